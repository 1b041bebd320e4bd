#pragma once

#include <QString>

namespace brevane {

// Worksheet G, statement of revenues and expenses (table G): 32 fixed lines; lines 20, 21,
// 22, 28, 29 and 30 ("Other") take sub-lines n.01 to n.99 in the edit window.

// The text of fixed line 1 to 32 as stored; empty for any other number.
QString GFixedLineText(int line);

// Creates G with its 32 lines, every amount 0, unique index ndxG on LineNum; records "Make"
// for G with level 8. Expects no table G.
void MAKE_G();

// Calculates lines 3, 4 (worksheet A's line 65 total), 5, 23, 24, 31 and 32. A missing line
// is logged and counted as 0. One transaction; records "Calc" for G with the messages' count.
void CALC_G();

// Prints worksheet G on the narrow page. A file number below 1 writes G.prt beside the report
// and prints it; 1 or more appends to that file.
void PRINT_G(int fileNumber);

}  // namespace brevane
