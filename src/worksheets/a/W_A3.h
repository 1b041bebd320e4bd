#pragma once

namespace brevane {

// Worksheet A-3, the adjustments to expenses (table A3).

// Creates table A3 with its 25 default lines (1 to 22 with 17.1 to 17.3, every Amount 0),
// the unique index ndxA3 on LineNum, and registers "Make" for "A3". The caller drops an
// existing table first.
void MAKE_A3();

}  // namespace brevane
