#pragma once

// Print tests: a report set up to print, and golden print files (a print file's lines compared
// with a reviewed copy kept beside the test).

#include "core/identity.h"
#include "core/print/print_engine.h"
#include "core/working_state.h"
#include "support/recorders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace brevane::test {

// A test report of the given kind made ready to print: header lines, the print identity and a
// printer that records its jobs; lines() reads a print file the report wrote in its folder.
template <class Report>
struct Printing : Report {
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope{printer};
    template <class... Args>
    explicit Printing(Args&&... args) : Report(std::forward<Args>(args)...) {
        MAKE_HeaderLines();
        ws().PrintTitleFirm = "Test Firm";
        ws().LastOrientation = 0;
    }
    QStringList lines(const QString& base) {
        QFile f(QDir(this->n.r.folder()).filePath(base + ".prt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << base.toStdString();
        return ReadPrintFileLines(f.readAll());
    }
};

// The first print line that starts with the text; empty when none does.
inline QString lineStarting(const QStringList& lines, const QString& start) {
    for (const auto& l : lines)
        if (l.startsWith(start)) return l;
    return {};
}

// The text standing in a print line from a 1-based column on.
inline QString columnText(const QString& line, int column, int width) { return line.mid(column - 1, width); }

// A print routine run into a print file the caller opened and wrote "before" into, as the report
// print does: the file must still be open when the routine returns, and nothing goes to the
// printer. Gives the file's lines once the caller has closed it.
inline QStringList printedIntoOpenFile(const RecordingPrinter& printer, const std::function<void(int)>& print) {
    const QString path = PrintFilePath("Whole");
    const int f = OpenPrintFile(path);
    PrintLine(f, "before");
    print(f);
    EXPECT_TRUE(PrintFileIsOpen(f));
    ClosePrintFile(f);
    EXPECT_TRUE(printer.jobs.empty());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return ReadPrintFileLines(file.readAll());
}

// Print lines as readable text: control characters as <12>, <1>, <2>, each line ended by "|"
// so that trailing blanks show.
inline QString readablePrintLines(const QStringList& lines) {
    QString out;
    for (const auto& l : lines) {
        for (const QChar c : l) out += c.unicode() < 32 ? QString("<%1>").arg(c.unicode()) : QString(c);
        out += "|\n";
    }
    return out;
}

// The file of that name in the folder "golden" beside the test source (pass __FILE__).
// Compares the lines with the golden file name + ".txt" in the folder "golden" beside the
// test source (pass __FILE__), the program's version put in for "{VERSION}".
// BREVANE_UPDATE_GOLDEN=1 writes the file instead (for a layout change, to be reviewed).
inline QString goldenFilePath(const char* testSource, const QString& fileName) {
    return QFileInfo(QString::fromUtf8(testSource)).dir().filePath("golden/" + fileName);
}

inline void expectGolden(const char* testSource, const QString& name, const QStringList& lines) {
    const QString path = goldenFilePath(testSource, name + ".txt");
    const QString version = QString("%1.%2").arg(BREVANE_VERSION_MAJOR).arg(BREVANE_VERSION_MINOR);
    QString got = readablePrintLines(lines);
    QFile f(path);
    if (qEnvironmentVariableIntValue("BREVANE_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(got.replace("[Version: " + version + "]", "[Version: {VERSION}]").toUtf8());
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QString want = QString::fromUtf8(f.readAll());
    want.replace("{VERSION}", version);
    EXPECT_EQ(got.toStdString(), want.toStdString());
}

// Compares a file byte for byte with the golden file of that name (no version put in);
// BREVANE_UPDATE_GOLDEN=1 writes the golden file instead (to be reviewed).
inline void expectGoldenBytes(const char* testSource, const QString& name, const QByteArray& bytes) {
    const QString path = goldenFilePath(testSource, name);
    QFile f(path);
    if (qEnvironmentVariableIntValue("BREVANE_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray want = f.readAll();
    EXPECT_EQ(bytes.toStdString(), want.toStdString()) << name.toStdString();
}

}  // namespace brevane::test
