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

// True while a whole-report calculation runs.
bool CalcAllRunning();

}  // namespace brevane
