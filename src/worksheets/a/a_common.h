#pragma once

// Small helpers shared by the calculations and prints of worksheets A, A-1 and A-3.

#include "core/cell_validation.h"
#include "core/db/value.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"

#include <QString>

#include <functional>

namespace brevane::worksheet_a {

// A number in messages: its shortest text form (7, 4.01, -1250); Null gives empty text.
inline QString numberText(const db::Value& v) { return v.isNull() ? QString() : v.toString(); }

// A number in a print format ("#,##0", "0.00"); Null prints as nothing.
inline QString formatted(const db::Value& v, const QString& format) {
    const auto n = v.asNumber();
    return n ? FormatGridNumber(*n, format) : QString();
}

// The print protocol of a worksheet print: with a file number of 1 or more the pages are
// appended to that open file, which stays open; otherwise the routine writes its own file
// (baseName + ".prt" in the report's folder, replacing an older one) and prints it. A print
// file that cannot be made or written is reported, not left half-written and unmentioned.
inline void runPrint(int fileNumber, const QString& baseName, const std::function<void(int)>& body) {
    if (fileNumber >= 1) {
        body(fileNumber);
        return;
    }
    int file = 0;
    QString path;
    try {
        path = PrintFilePath(baseName);
        file = OpenPrintFile(path);
        body(file);
        ClosePrintFile(file);
    } catch (const PrintFileError& e) {
        if (file >= 1) ClosePrintFile(file);
        LogMessage(e.message(), mb::Critical, QStringLiteral("Printing Error"));
        return;
    } catch (...) {
        if (file >= 1) ClosePrintFile(file);
        throw;
    }
    int orientation = 0;  // the layout's own
    PrintFile(path, orientation);
}

}  // namespace brevane::worksheet_a
