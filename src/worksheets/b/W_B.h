#pragma once

namespace brevane {

// Worksheet B (table B): per cost center its net expenses, the cost allocated to it by each
// general-service cost center ("CC_" columns, with SubTotal_1 before the first one numbered
// 4 or more) and its Total; lines 65 "Negative Cost Center" and 66 "TOTAL".

// Drops B if it exists and makes it again from the cost-center list, empty of amounts:
// NetExpenses Null; each "CC_" column 0 from its start line down (line 3 and row 1 for the
// column of line 1); SubTotal_1 0 from line 3; Total 0 on lines 16 to 65. Unique index ndxB
// on CCNum; records "Make" for B with level 8.
void MAKE_B();

// The first line whose row holds 0 in the column of the general-service cost center on
// line L: 3 for line 1, otherwise L rounded to a whole number with halves to the even
// neighbour (4.50 gives 4, 5.50 gives 6).
int BStartLine(double lineNum);

}  // namespace brevane
