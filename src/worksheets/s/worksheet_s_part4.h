#pragma once

namespace brevane {

// Worksheet S Part IV, the statistical data (table Sp4).

// Creates table Sp4 with its 29 lines (1 to 27 the services, 28 their total, 29 the
// unduplicated census count), 0 in the cells that hold counts and Null in those that do not
// apply (line 28's patient cells; every cell of line 29 but the patient cells), the unique
// index ndxSp4 on LineNum, and registers "Make" for "Sp4". The caller drops an existing
// table first.
void MAKE_Sp4();

// Forms the row totals (total visits on lines 1 to 27, total patients on every line but 28)
// and line 28's column totals of the visits and FTEs, as the database adds: a Null operand
// gives a Null row total, and a column sum leaves Null cells out. A missing line 28 is
// reported in the open log and counted; "Calc" is recorded for "Sp4" with the count.
void CALC_Sp4();

// Prints S Part IV on landscape pages under its own page header (55 lines; the later pages
// are marked ", continued"). A file number below 1 writes "Sp4.prt", prints it and records
// "Prnt"; 1 or more appends to that open print file and records nothing. A count or FTE
// wider than its six-character field prints as "******".
void PRINT_Sp4(int fileNumber);

}  // namespace brevane
