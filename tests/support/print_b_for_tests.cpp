/*
 * Picks one heading line out of the set ColumnHeadingLines gives.
 */
#include "support/print_b_for_tests.h"

#include <algorithm>
#include <cstddef>

namespace brevane {

QString ColumnHeadingLine(const HeadingCostCenters& costCenters, const QString& field, int line) {
    return ColumnHeadingLines(costCenters, field)[static_cast<size_t>(std::clamp(line, 1, 5) - 1)];
}

}  // namespace brevane
