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
};

// Calculates every live worksheet in ascending calculation level (B-1 twice) under the "Calc"
// log, reloads the open windows, shows the log and tells the preparer whether errors were
// found, only warnings were logged, or nothing. The whole run, the log and what the windows put
// in order as they reload included, is one transaction: a failure leaves the report file and its
// last log as they were, and the windows show it so. While it runs the open worksheet windows
// take no input, so that nothing is written beside it. It cannot start inside itself: a second
// call while one runs returns false at once. Whatever fails inside it, the menus, the windows
// and the status line are put back and the failure is reported in plain words.
bool CalcAll(const CalcAllSurroundings& around);

// What Calculate Entire CRF came to.
struct CalcCheckOutcome {
    // The calculation and its checks were written. False when the run could not start or
    // stopped on a failure (another program holding the file, say): it was undone whole and
    // changed nothing, so that what the checks before it found still holds.
    bool done = false;
    // The checks' worst finding: 0 none, 1 warning, 2 potential error, 3 non-fatal error; 3
    // when not done.
    int severity = 3;
};

// Calculate Entire CRF: the whole-report calculation followed by the edit checks, the two one
// transaction, so that the report holds either the last run's worksheets and findings or this
// run's, never this run's worksheets beside the last run's findings. The open windows reload
// before the checks read the report, so that nothing the run writes comes after them; once both
// are written the "Calc" log and the checks' results (showCheckResults) are shown, and then the
// preparer is told the outcome: "submitable" only when the calculation reported nothing and the
// checks found no non-fatal error.
CalcCheckOutcome CalcAllAndCheck(const CalcAllSurroundings& around, const std::function<void()>& showCheckResults);

// True while a whole-report calculation runs.
bool CalcAllRunning();

}  // namespace brevane
