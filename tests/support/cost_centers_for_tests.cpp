/*
 * Each function hands RunCostCenterCommand a text naming the command and a lambda making the
 * change, and returns that call's bool as its own.
 */
#include "support/cost_centers_for_tests.h"

#include "costcenters/cost_center_changes.h"

#include <QString>

namespace brevane {

bool AddCCToWorksheets(double x) {
    return RunCostCenterCommand(QStringLiteral("Adding the cost center"), [&] { CarryAddedCostCenter(x); });
}

bool ComponentizeAG() {
    return RunCostCenterCommand(QStringLiteral("Dividing Administrative and General into components"),
                                [] { CarryComponentizeAG(); });
}

}  // namespace brevane
