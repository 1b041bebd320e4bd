#pragma once

#include "core/print/print_engine.h"

#include <QString>

#include <functional>

namespace brevane {

// Every worksheet print goes one road. Its body writes into the caller's open print file (a
// file number of 1 or more: a whole-report print, the ECR's print image), which is left open,
// or into a file of its own (baseName + ".prt" in the report's folder, an earlier one
// replaced), which is handed to the printer once it is closed whole. An own file that cannot
// be made or written is closed and never printed. All its pages show one printed-at time and
// read the custom header lines once (one PrintRun).

// Reports an own file that cannot be made or written in the message log ("Printing Error":
// the open process log, else a box) and ends the print there; a failure in the caller's file
// goes to the caller, which knows what the file is for, and so does a failure of anything else
// (the report's tables). orientation: that of the printed own file, 0 the layout's. True when
// an own file was printed.
bool RunPrint(int fileNumber, const QString& baseName, const std::function<void(int file)>& body,
              int orientation = 0);

// The same road for a print whose caller tells every failure itself: an own file that cannot
// be made or written throws PrintFileError.
bool RunPrintTellingCaller(int fileNumber, const QString& baseName, const std::function<void(int file)>& body,
                           int orientation = 0);

}  // namespace brevane
