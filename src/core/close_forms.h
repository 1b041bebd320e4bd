#pragma once

namespace brevane {

// Before an operation that rewrites the report file: when a worksheet window (edit or view,
// the cost-center and edit-check windows included) is open, asks once whether all windows may
// be closed and closes every window but the main window (and the cost-center editor when
// keepCostCenterEditor). Returns true when the preparer cancelled, or a window could not be
// closed because it holds a row that cannot be written: the caller then abandons its operation.
bool CloseWorksheetForms(bool keepCostCenterEditor);

}  // namespace brevane
