#pragma once

namespace brevane {

// Worksheet S-1, the analysis of payments to the provider (table S1).

// Creates table S1 with its 27 default lines (interim payments, the lump-sum and settlement
// sub-lines 3.01, 3.50, 5.01 and 5.50 with their first followers, the subtotals 3.99 and
// 5.99, the total line 4, and the intermediary's lines 8 and 9 with empty text), Amount 0
// on every line but 5 and 8 (Null), the unique index ndxS1 on LineNum, and registers "Make"
// for "S1". The caller drops an existing table first.
void MAKE_S1();

// Recomputes the subtotal of the lump sums (3.99 = lines 3.01-3.49 less 3.50-3.98), the
// total interim payments (4 = 1 + 2 + 3.99) and the subtotal of the settlements (5.99 =
// 5.01-5.49 less 5.50-5.98). An empty sum counts as 0. Each missing result line is
// reported in the open log and counted; "Calc" is recorded for "S1" with the count.
void CALC_S1();

// Prints S-1 in the portrait layout: the lines below 8 with dates and amounts, then the
// intermediary's name and number (lines 8 and 9) and a signature line. A file number below
// 1 writes and prints "S1.prt"; 1 or more appends to that open print file.
void PRINT_S1(int fileNumber);

}  // namespace brevane
