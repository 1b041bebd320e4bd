#pragma once

#include "core/db/schema.h"
#include "core/db/value.h"

#include <QString>

namespace brevane {

// Worksheet A, the reclassified and adjusted trial balance of expenses (table A).

// Creates table A with one row per cost center of CostCenters and the TOTAL row 65, every
// amount 0, the unique index ndxA on CCNum, and registers "Make" for "A". The caller drops
// an existing table first.
void MAKE_A();
// The fields of table A.
db::TableSchema SchemaOfA();

// Recomputes Reclasses (from A-1), Adjustments (from A-3, A-3-1 part B and A-8-2), the sums
// of the TOTAL row and Total, ReclassTB and NetExpenses of every row; every posting is
// rounded to whole dollars, halves away from zero. Messages go through LogMessage. A posting
// whose amount is empty is posted as 0 and reported. Records "Calc" for "A" with the number
// of messages it logged.
void CALC_A();

// The locked-cell test of the A edit window: "The cell you are attempting to input or modify
// does not accept changes." for the Name column (2) of cost centers 1 and 2 and their
// sub-lines; otherwise the empty text.
QString CheckLockedCell(const db::Value& ccNum, int column);

// Prints worksheet A on the landscape page. A file number below 1 writes and prints "A.prt";
// 1 or more appends to that open print file.
void PRINT_A(int fileNumber);

}  // namespace brevane
