#pragma once

#include <QString>

namespace brevane {

// Before an operation that rewrites the report file or changes which report is open: when a
// window bound to the open report is loaded (a worksheet window, edit or view, the cost-center
// and edit-check windows, the header lines, the import or print-selection container), asks once
// whether all windows may be closed and closes every window but the main window (and the window
// named keepWindow: the one the operation runs in). With keepCostCenterEditor (the cost-center
// changes, which rewrite the worksheets alone) the cost-center editor stays, and the question is
// asked only when a worksheet window other than the editor is open. Returns true when the
// preparer cancelled, or a window could not be closed because it holds a row that cannot be
// written: the caller then abandons its operation.
bool CloseWorksheetForms(bool keepCostCenterEditor, const QString& keepWindow = QString());

}  // namespace brevane
