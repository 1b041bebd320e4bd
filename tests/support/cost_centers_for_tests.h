#pragma once

// Changes of the cost-center list as one command each, for the tests that drive them without the
// editor: the close-all question, then the change in one transaction (RunCostCenterCommand). The
// program makes them through the editor's own commands (cost_center_editor_rules.h).

namespace brevane {

// Adds cost center x, whose row is already written into CostCenters, to the live worksheets
// (CarryAddedCostCenter).
bool AddCCToWorksheets(double x);

// Turns line 4 into component 4.01 (CarryComponentizeAG).
bool ComponentizeAG();

}  // namespace brevane
