#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace brevane {

// The one door every command passes, whatever starts it: a menu entry, its shortcut or F-key, a
// window's own button, a hook. Closed while a long command runs (a calculation, a print, the edit
// checks, the ECR build, the import's copies, a copy to a drive, Close's compaction): nothing may
// change or close the report under it. A command that a menu entry also starts (a window's
// ReCalculate is Calculate Entire CRF, its Print a print of worksheets, its Open Edit or Open View
// Edit > Open or View > Open, the results window's Build ECR Build an ECR file) passes only while
// the menus, worked out for the windows open now, offer that entry; menuEntry names it
// ("mnuReportCalculate"), empty for a command that works inside its own window (Add, Delete).
bool CommandMayStart(const QString& menuEntry = QString());

// The menus' rule alone: whether the menus, worked out for the windows and the report open now,
// offer the entry. asking is the window whose own button starts the command: it is left out of
// the windows the rule looks at, since its command leaves it (the cost-center editor's Open View
// closes the editor) or it never keeps its own command off. Where the entry is off, why is given
// the reason its greyed menu entry gives. An empty entry is always offered.
bool MenuRuleOffers(const QString& menuEntry, const QWidget* asking = nullptr, QString* why = nullptr);

// The menus' rule, given by the program's main window; until then (and in a program without
// one) every entry is offered. It answers whether the entry is offered with asking left out,
// and when it is not, fills why (which may be null) with the reason.
using MenuRule = std::function<bool(const QString& entry, const QWidget* asking, QString* why)>;
void SetMenuRule(MenuRule offersNow);

// The menu entries whose commands the windows' own buttons start as well.
inline const QString kCalculateEntry = QStringLiteral("mnuReportCalculate");        // ReCalculate
inline const QString kPrintWorksheetsEntry = QStringLiteral("mnuReportPrintSelect"); // a window's Print
inline const QString kBuildEcrEntry = QStringLiteral("mnuReportSubmit");             // Build ECR
inline const QString kStatLinksEntry = QStringLiteral("mnuReportUtilitiesStats");    // B-1's StatLinks
inline const QString kEditOpenEntry = QStringLiteral("mnuEditOpen");                 // Open Edit, an edit window's Next
inline const QString kViewOpenEntry = QStringLiteral("mnuViewOpen");                 // Open View, a view window's Next

}  // namespace brevane
