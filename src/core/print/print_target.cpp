#include "core/print/print_target.h"

#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"

namespace brevane {

PrintTarget::PrintTarget(int fileNumber, const QString& baseName) : own_(fileNumber < 1), number_(fileNumber) {
    if (own_) {
        path_ = PrintFilePath(baseName);
        number_ = OpenPrintFile(path_);
    }
}

PrintTarget::~PrintTarget() {
    if (own_ && !finished_) {
        try {
            ClosePrintFile(number_);
        } catch (...) {
            // The failure that brought us here is the one the caller hears of.
        }
    }
}

bool PrintTarget::finish(int orientation) {
    if (!own_) return false;
    finished_ = true;
    ClosePrintFile(number_);
    PrintFile(path_, orientation);
    return true;
}

void RunPrint(int fileNumber, const QString& baseName, const std::function<void(int file)>& body) {
    const PrintRun run;
    if (fileNumber >= 1) {
        body(fileNumber);
        return;
    }
    try {
        PrintTarget target(fileNumber, baseName);
        body(target.number());
        target.finish(0);  // the layout's orientation
    } catch (const PrintFileError& e) {
        LogMessage(e.message(), mb::Critical, QStringLiteral("Printing Error"));
    }
}

}  // namespace brevane
