#pragma once

#include "app/windows/main_window.h"
#include "core/ports.h"

#include <functional>
#include <memory>

namespace brevane {

// Connects the main window's commands to the operations of the program: the report-file
// lifecycle, the whole-report calculation and print, and the worksheet windows. Also points
// every worksheet window's Recalculate at the whole-report calculation.
void InstallMainWindowCommands(frmMain& w);

// The whole-report calculation as the main window runs it: status line, menus, reload of the
// open windows. Returns false when it could not start or stopped on a failure.
bool RunCalcAll(frmMain& w);

// Calculate Entire CRF: the whole-report calculation, then the edit checks, as one change of
// the report (CalcAllAndCheck); the checks' severity decides whether "Build an ECR file" is
// offered (not after a non-fatal error; always in debug mode). The offer lasts until the next
// change written to the report; a run that was undone (another program held the file, say)
// leaves it, and the last run's results, as they were.
void CalculateEntireCrf(frmMain& w);
// "Just run the edit checks": the checks and their window; the menus are left as they are.
void RunEditChecksFrom(frmMain& w);
// Utilities > View Last Edit Check Entries (Ctrl+F8): what the last Calculate Entire CRF showed,
// again. Ends the "Calc" log and shows its messages in View Messages (no window when it holds
// none), then the results window over the last run's findings; when the checks have never run
// on the report file, says so instead.
void ViewLastEditCheckEntries(frmMain& w);

// Open, Close and Save As with their dialogs and messages. Open and Close (and New, which closes
// first) let the report open until then go only once it is on disk: one that left its path is
// put back, and one that exists only in the program is offered to Save As first (declined, it
// stays open and nothing else is opened or closed).
void OpenReportCommand(frmMain& w);
// Open once the file is chosen (the file behind links, ReportFileBehindLinks, from here on): the
// checks, the upgrades and the main window's face.
void OpenReportPath(frmMain& w, const QString& path);
void CloseReportCommand(frmMain& w);
void SaveAsCommand(frmMain& w);

// What Exit and closing the main window ask before the program ends: a report that left its
// path is put back (or, when it exists only in the program, offered to Save As until it is
// written somewhere or the preparer gives it up), the rows typed into grids are written, and
// every other window is closed. False, with the window that refused in front, when the
// program stays.
bool ReadyToEnd(frmMain& w);

// The file dialog of Save As: returns the name as the preparer typed it, empty when cancelled.
// start is the folder it starts in, or the file name it offers there. Tests replace it.
struct SaveAsDialog {
    static inline std::function<QString(frmMain&, const QString& start)> choose;
};

// The file dialog of Open, when set (tests): returns the file chosen, empty when cancelled.
struct OpenReportDialog {
    static inline std::function<QString(frmMain&, const QString& startFolder)> choose;
};

// What tests replace in the main window's "Build an ECR file": the save dialog (returns the
// chosen path, empty when cancelled), the clock the build reads and how often it looks at it
// while it waits.
struct EcrCommandHooks {
    static inline std::function<QString(frmMain&, const QString& title, const QString& folder,
                                        const QString& proposal, const QString& filter)>
        chooseFile;
    static inline std::shared_ptr<Clock> clock;
    static inline int waitTickMs = 250;
};

// Puts the main window in the report-open face for the open report file.
void ShowOpenReport(frmMain& w, const QString& caption);

}  // namespace brevane
