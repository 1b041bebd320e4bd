#pragma once

namespace brevane {

// Worksheet A-3, the adjustments to expenses (table A3).

// Creates table A3 with its 25 default lines (1 to 22 with 17.1 to 17.3, every Amount 0),
// the unique index ndxA3 on LineNum, and registers "Make" for "A3". The caller drops an
// existing table first.
void MAKE_A3();

// Refreshes the cost-center names of the lines below 22, carries lines 13 to 17.3 in from
// worksheets A-3-1 part B, A-8-2 and (by provider type, when live) A-8-3, A-8-4 and A-8-5,
// totals line 22, checks the cost-center entries and records "Calc" for "A3" with the
// number of messages logged. A cost-center number the preparer entered is kept whatever the
// amount; a carried line whose source row is missing is reported.
void CALC_A3();

// Prints worksheet A-3 on the portrait page. A file number below 1 writes and prints
// "A3.prt"; 1 or more appends to that open print file.
void PRINT_A3(int fileNumber);

}  // namespace brevane
