#pragma once

// One heading line of a column of worksheet B's print at a time, for the tests that read the
// headings line by line.

#include "worksheets/b/print_b.h"

#include <QString>

namespace brevane {

// Heading line 1 to 5 (top to bottom) of the amount column of that field name, as
// ColumnHeadingLines gives it; a line below 1 reads as line 1, above 5 as line 5.
QString ColumnHeadingLine(const HeadingCostCenters& costCenters, const QString& field, int line);

}  // namespace brevane
