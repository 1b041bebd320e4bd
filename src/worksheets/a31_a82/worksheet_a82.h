#pragma once

namespace brevane {

// Worksheet A-8-2, provider-based physicians adjustments (table A82).

// Creates table A82 with its 17 fields in their fixed order and the TOTAL line 101 (A_Line#
// 0, "TOTAL", every amount 0 but RCE_Amount, which has no total and stays Null), the unique
// index ndxA82 on LineNum, and registers "Make" for "A82". The caller drops an existing
// table first.
void MAKE_A82();

// Works out the RCE limits, the provider shares, the disallowance and the adjustment of every
// physician line (LineNum below 101) and sums them into the TOTAL line 101; checks each
// line's A_Line# against the cost centers of worksheet A (an unknown one is logged and
// counted, the line still calculated) and registers "Calc" with the count. A Null input
// gives Null results. A remuneration of 0 or less gives provider shares of 0. A sum over no
// lines is 0. A table without its TOTAL line is reported and counted.
void CALC_A82();

// Prints worksheet A-8-2 in two blocks over its lines (columns 1 to 9, then 10 to 18) on the
// portrait page. A file number below 1 writes "A82.prt" in the report's folder and prints
// it; 1 or more appends to that open print file.
void PRINT_A82(int fileNumber);

}  // namespace brevane
