#pragma once

#include <QString>

#include <functional>

namespace brevane {

// The one door every command passes, whatever starts it: a menu entry, its shortcut or F-key, a
// window's own button, a hook. Closed while a long command runs (a calculation, a print, the edit
// checks, the ECR build, the import's copies, a copy to a drive, Close's compaction): nothing may
// change or close the report under it. A command that a menu entry also starts (a window's
// ReCalculate is Calculate Entire CRF, its Print a print of worksheets, the results window's Build
// ECR is Build an ECR file) passes only while the menus, worked out for the windows open now,
// offer that entry; menuEntry names it ("mnuReportCalculate"), empty for a command that works
// inside its own window (Add, Delete, Next).
bool CommandMayStart(const QString& menuEntry = QString());

// The menus' rule: whether the menus, worked out for the windows and the report open now, offer
// the entry. The program's main window gives it; until then (and in a program without one) every
// entry is offered.
void SetMenuRule(std::function<bool(const QString& entry)> offersNow);

// The menu entries whose commands the windows' own buttons start as well.
inline const QString kCalculateEntry = QStringLiteral("mnuReportCalculate");        // ReCalculate
inline const QString kPrintWorksheetsEntry = QStringLiteral("mnuReportPrintSelect"); // a worksheet's Print
inline const QString kBuildEcrEntry = QStringLiteral("mnuReportSubmit");             // Build ECR
inline const QString kStatLinksEntry = QStringLiteral("mnuReportUtilitiesStats");    // B-1's StatLinks

}  // namespace brevane
