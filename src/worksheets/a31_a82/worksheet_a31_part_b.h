#pragma once

#include <QString>

namespace brevane {

// Worksheet A-3-1 part B, costs of services from related organizations (table A31pB).

// Creates table A31pB with its TOTALS row (SeqNum 999, LineNum 5, "TOTALS", the three
// amounts 0), the unique index ndxA31pB on SeqNum, and registers "Make" for "A31pB". The
// caller drops an existing table first.
void MAKE_A31pB();

// The name of the cost center whose number is ccNum, or "< Invalid CCNum >" when the list
// has none.
QString LookupCCName(double ccNum);

// Writes the cost-center name and the adjustment (amount less allowable) of every entry row
// and their sums into the TOTALS row, logs unknown cost centers (counted) and surpluses of
// allowable expenses (not counted) and registers "Calc" with the count. A sum over no
// amounts is 0. A table without its TOTALS row is reported and counted.
void CALC_A31pB();

}  // namespace brevane
