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
// log, reloads the open windows, shows the log and tells the preparer whether any message was
// logged. It cannot start inside itself: a second call while one runs returns false at once.
// Whatever fails inside it, the menus, the status line and the log are put back and the
// failure is reported.
bool CalcAll(const CalcAllSurroundings& around);

// True while a whole-report calculation runs.
bool CalcAllRunning();

}  // namespace brevane
