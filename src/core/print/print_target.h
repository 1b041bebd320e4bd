#pragma once

#include "core/print/print_engine.h"

#include <QString>

#include <functional>

namespace brevane {

// Every worksheet print writes either into the caller's open print file (a file number of 1 or
// more: a whole-report print, the ECR's print image) or into a file of its own that it prints
// when it is done. PrintTarget is that choice; a print whose own file cannot be made or
// written lets the failure go to its caller, RunPrint reports it itself.

// The print file a print routine writes into: its own file (opened here, replacing an
// earlier one) when the caller passed a file number below 1, otherwise the caller's open
// file, which is left open. An own file that a failure leaves half written is closed.
class PrintTarget {
public:
    PrintTarget(int fileNumber, const QString& baseName);
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    int number() const { return number_; }
    bool ownFile() const { return own_; }
    // Closes an own file and hands it to the printer in the orientation (0: the layout's).
    // Returns true when the file was the routine's own.
    bool finish(int orientation);

private:
    PrintRun run_;  // the routine's pages show one printed-at time
    bool own_;
    int number_;
    QString path_;
    bool finished_ = false;
};

// Runs a print's body into its PrintTarget (baseName + ".prt" in the report's folder for a file
// of its own) and prints an own file when the body is done. An own file that cannot be made or
// written is reported in the message log ("Printing Error") and the print ends there, nothing
// half written left open; a failure in the caller's file goes to the caller, which knows what
// the file is for.
void RunPrint(int fileNumber, const QString& baseName, const std::function<void(int file)>& body);

}  // namespace brevane
