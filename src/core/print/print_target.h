#pragma once

#include "core/db/database.h"
#include "core/logs.h"
#include "core/print/print_engine.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace brevane {

// One print reads one state of the report. While one lives, the report's connection holds one
// read of the file, begun at once: every table the print reads, the custom header lines and the
// report's identity (the provider's number and name and the period, read again within the read,
// since another program may have changed them after Open) come from one state, and another
// program that commits a change meanwhile waits until the read ends (the print's composing, not
// its pages' way to the printer). What the print logs meanwhile is kept back and written once the
// read has ended: a write of the program's own within it could not wait for such a program. One
// begun within another (a worksheet of a whole-report print) is part of it.
class PrintRead {
public:
    // Throws what the read meets: a file another program holds longer than the program waits, an
    // identity record that cannot be read.
    PrintRead();
    // Ends as endAfterFailure when it was not ended.
    ~PrintRead();
    PrintRead(const PrintRead&) = delete;
    PrintRead& operator=(const PrintRead&) = delete;
    // Ends the read, then writes what was logged; throws when the report does not take it.
    void end();
    // A print ended by a failure, which is the one its caller tells: the read ends, and what was
    // logged is written as far as the report takes it.
    void endAfterFailure() noexcept;
    // What was logged and could not be written.
    std::vector<ProcessLogRow> unwritten() const { return logged_.unwritten(); }

private:
    LogRowsKeptBack logged_;
    std::optional<db::ReadTransaction> read_;
};

// While one lives, a worksheet print that writes a file of its own (RunPrint with no file number)
// hands it to the printer only once printAll() is called: a command that prints several
// worksheets, each to its own file, composes them all within one read of the report (PrintRead)
// and prints them after it. A file it never printed (the command failed first) goes with it, and
// leaves an earlier one of its name as it was.
class PrintsAfterRead {
public:
    PrintsAfterRead();
    ~PrintsAfterRead();
    PrintsAfterRead(const PrintsAfterRead&) = delete;
    PrintsAfterRead& operator=(const PrintsAfterRead&) = delete;
    // The one that takes files now; null when none lives.
    static PrintsAfterRead* active();
    // Takes a file made whole beside its name, to be printed in that orientation (1 or 2).
    void add(int orientation, PrintFileMade made);
    // Prints the files in the order they came, each as PrintFile prints it (which tells what
    // becomes of each) and then named where PrintFile's outcome keeps it (PrintKeepsItsFile), and
    // takes no more. A file the printer or the PDF failed on, or that cannot take its name, leaves
    // an earlier one of its name as it was and is told in the message log ("Printing Error"), and
    // the others still print.
    void printAll();

private:
    static void printAndName(PrintFileMade& made, int orientation);
    struct Waiting {
        int orientation;
        PrintFileMade made;
    };
    std::vector<Waiting> waiting_;
    PrintsAfterRead* outer_;
};

// Every worksheet print goes one road. Its body writes into the caller's open print file (a
// file number of 1 or more: a whole-report print, the ECR's print image), which is left open,
// or into a file of its own (baseName + ".prt" in the report's folder, an earlier one
// replaced), which is handed to the printer once it is closed whole. An own file that cannot
// be made or written is closed and never printed. All its pages show one printed-at time and
// read the custom header lines once (one PrintRun), and it reads one state of the report (one
// PrintRead).

// Reports an own file that cannot be made or written in the message log ("Printing Error":
// the open process log, else a box) and ends the print there; a failure in the caller's file
// goes to the caller, which knows what the file is for, and so does a failure of anything else
// (the report's tables). orientation: that of the printed own file, 0 the layout's. True when
// an own file was printed, or kept for want of a printer; an own file the printer or the PDF failed
// on (told by PrintFile) leaves an earlier one of its name as it was, and answers false.
bool RunPrint(int fileNumber, const QString& baseName, const std::function<void(int file)>& body,
              int orientation = 0);

// The same road for a print whose caller tells every failure itself: an own file that cannot
// be made or written throws PrintFileError.
bool RunPrintTellingCaller(int fileNumber, const QString& baseName, const std::function<void(int file)>& body,
                           int orientation = 0);

}  // namespace brevane
