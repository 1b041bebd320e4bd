#pragma once

#include "app/windows/main_window.h"

namespace brevane {

class frmCreateNewCRF;

// Report File > New: closes the windows and the open report file, then shows the new-report
// dialog; a file made there becomes the open report file shown by the main window.
void NewReportCommand(frmMain& w);

// Sets the main window's New command.
void AddNewReportCommand(frmMain& w);

// Tests reach the dialog before it runs modally (to fill it and press its buttons).
struct NewReportHooks {
    static inline std::function<void(frmCreateNewCRF&)> beforeShow;
};

}  // namespace brevane
