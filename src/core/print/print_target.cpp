#include "core/print/print_target.h"

#include "core/identity.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/working_state.h"

namespace brevane {

PrintRead::PrintRead() {
    read_.emplace(ws().db());
    // The read begins with the identity, which the page headers, the file names and the ECR file
    // show beside the figures.
    LoadIdentityIntoWorkingState();
}

PrintRead::~PrintRead() { endAfterFailure(); }

void PrintRead::endAfterFailure() noexcept {
    read_.reset();
    try {
        logged_.write();
    } catch (...) {
        // Kept as unwritten, for the caller to show.
    }
}

void PrintRead::end() {
    if (read_) {
        read_->commit();
        read_.reset();
    }
    logged_.write();
}

namespace {

PrintsAfterRead*& takingPrints() {
    static PrintsAfterRead* taking = nullptr;
    return taking;
}

}  // namespace

PrintsAfterRead::PrintsAfterRead() : outer_(takingPrints()) { takingPrints() = this; }

PrintsAfterRead::~PrintsAfterRead() {
    if (takingPrints() == this) takingPrints() = outer_;
}

PrintsAfterRead* PrintsAfterRead::active() { return takingPrints(); }

void PrintsAfterRead::add(int orientation, PrintFileMade made) { waiting_.push_back({orientation, std::move(made)}); }

void PrintsAfterRead::printAll() {
    if (takingPrints() == this) takingPrints() = outer_;
    for (Waiting& w : waiting_) printAndName(w.made, w.orientation);
    waiting_.clear();
}

void PrintsAfterRead::printAndName(PrintFileMade& made, int orientation) {
    // The print file is kept once the printer had it (or there was none, which the message names
    // it for); a failure PrintFile told leaves it to go with made, and an earlier one as it was.
    if (!PrintKeepsItsFile(PrintFile(made, orientation))) return;
    try {
        made.name();
    } catch (const PrintFileError& e) {
        LogMessage(e.message(), mb::Critical, QStringLiteral("Printing Error"));
    }
}

bool RunPrintTellingCaller(int fileNumber, const QString& baseName, const std::function<void(int file)>& body,
                           int orientation) {
    const PrintRun run;
    if (fileNumber >= 1) {
        PrintRead read;
        body(fileNumber);
        read.end();
        return false;
    }
    PrintFileMade made;
    {
        PrintRead read;
        made = MakePrintFile(PrintFilePath(baseName), body);
        read.end();
    }
    // The layout the body set is the one the file prints in, whenever it goes to the printer.
    if (orientation != kPortrait && orientation != kLandscape) orientation = ws().PageOrientation;
    if (PrintsAfterRead* later = PrintsAfterRead::active()) {
        later->add(orientation, std::move(made));
        return true;
    }
    // The file takes its name once its pages have gone to the printer: a print that fails before,
    // or there (which PrintFile tells), leaves none, and an earlier one as it was.
    if (!PrintKeepsItsFile(PrintFile(made, orientation))) return false;
    made.name();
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
