#pragma once

namespace brevane {

// Worksheet A-1, the reclassifications of expenses (table A1).

// Creates table A1 with its total row (SeqNum 999, line 30, "TOTAL RECLASSIFICATIONS", both
// amounts 0), the unique index ndxA1 on SeqNum, and registers "Make" for "A1". The caller
// drops an existing table first.
void MAKE_A1();

// Refreshes the cost-center names of the entry lines, checks that every amount has a cost
// center, totals both sides into the total row (line 30), checks that they balance, and
// records "Calc" for "A1" with the number of errors found. Messages go through LogMessage.
void CALC_A1();

// Prints worksheet A-1 on the portrait page. A file number below 1 writes and prints
// "A1.prt"; 1 or more appends to that open print file.
void PRINT_A1(int fileNumber);

}  // namespace brevane
