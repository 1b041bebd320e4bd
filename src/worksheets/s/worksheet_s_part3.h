#pragma once

namespace brevane {

// Worksheet S Part III, the settlement summary (table Sp3).

// Creates table Sp3 with its one line 6, labelled with the upper-case provider-type title of
// S Part I (empty when S Part I names no type 1 to 5), Title18 0, the unique index ndxSp3 on
// LineNum, and registers "Make" for "Sp3". The caller drops an existing table first.
void MAKE_Sp3();

// Refreshes line 6: its label from the provider type of S Part I (Null when there is none)
// and its amount from the balance due of worksheet D line 19, copied unchanged (a Null stays
// Null). A missing line 6, a missing worksheet D or a D without line 19 is reported in the
// open log and counted (the amount then keeps its value); "Calc" is recorded for "Sp3" with
// the count.
void CALC_Sp3();

}  // namespace brevane
