#include "core/print/print_target.h"

#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"

namespace brevane {

bool RunPrintTellingCaller(int fileNumber, const QString& baseName, const std::function<void(int file)>& body,
                           int orientation) {
    const PrintRun run;
    if (fileNumber >= 1) {
        body(fileNumber);
        return false;
    }
    const QString path = PrintFilePath(baseName);
    WritePrintFile(path, body);
    PrintFile(path, orientation);
    return true;
}

bool RunPrint(int fileNumber, const QString& baseName, const std::function<void(int file)>& body, int orientation) {
    // A failure in the caller's file is the caller's to tell.
    if (fileNumber >= 1) return RunPrintTellingCaller(fileNumber, baseName, body, orientation);
    try {
        return RunPrintTellingCaller(fileNumber, baseName, body, orientation);
    } catch (const PrintFileError& e) {
        LogMessage(e.message(), mb::Critical, QStringLiteral("Printing Error"));
        return false;
    }
}

}  // namespace brevane
