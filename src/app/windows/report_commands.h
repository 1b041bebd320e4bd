#pragma once

#include "app/windows/main_window.h"

namespace brevane {

// Connects the main window's Print Select Worksheets, ReBuild A Worksheet, Set/Change Custom
// Header Lines and Printer Setup to their windows.
void AddReportCommands(frmMain& w);

// Printer Setup: the platform's printer dialog for the printer the prints go to. The chosen
// printer is used by every print from then on; cancelling changes nothing.
void PrinterSetupCommand(frmMain& w);

}  // namespace brevane
