#pragma once

#include <QString>

#include <functional>

namespace brevane {

// What the whole-report calculation does to the windows around it; the main window fills
// these in, tests record them.
struct CalcAllSurroundings {
    std::function<void(bool enabled)> setTopMenusEnabled;  // Edit, Help, Report File, View
    std::function<void(const QString& text)> showStatus;   // the status line; empty text hides it
    std::function<void()> refreshOpenForms;                // reload every open worksheet window
    std::function<void()> yield;                           // let waiting window events run
    std::function<void(bool enabled)> setWindowsEnabled;   // the open worksheet windows take input
};

// Calculates every live worksheet in ascending calculation level (B-1 twice) under the "Calc"
// log, reloads the open windows, shows the log and tells the preparer whether errors were
// found, only warnings were logged, or nothing. The whole run, the log included, is one
// transaction: a failure leaves the report file and its last log as they were. While it runs
// the open worksheet windows take no input, so that nothing is written beside it. It cannot
// start inside itself: a second call while one runs returns false at once. Whatever fails
// inside it, the menus, the windows and the status line are put back and the failure is
// reported in plain words.
bool CalcAll(const CalcAllSurroundings& around);

// Calculate Entire CRF: the whole-report calculation followed by the edit checks, the two one
// transaction, so that the report holds either the last run's worksheets and findings or this
// run's, never this run's worksheets beside the last run's findings. Once both are written the
// open windows reload, the "Calc" log and the checks' results (showCheckResults) are shown, and
// then the preparer is told the outcome: "submitable" only when the calculation reported
// nothing and the checks found no non-fatal error. Returns the checks' worst finding (0 none,
// 1 warning, 2 potential error, 3 non-fatal error); 3 when it could not start or stopped on a
// failure, which changes nothing.
int CalcAllAndCheck(const CalcAllSurroundings& around, const std::function<void()>& showCheckResults);

// True while a whole-report calculation runs.
bool CalcAllRunning();

}  // namespace brevane
