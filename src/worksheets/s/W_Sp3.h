#pragma once

namespace brevane {

// Worksheet S Part III, the settlement summary (table Sp3).

// Creates table Sp3 with its one line 6, labelled with the upper-case provider-type title of
// S Part I (empty when S Part I names no type 1 to 5), Title18 0, the unique index ndxSp3 on
// LineNum, and registers "Make" for "Sp3". The caller drops an existing table first.
void MAKE_Sp3();

}  // namespace brevane
