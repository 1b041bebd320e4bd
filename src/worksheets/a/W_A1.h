#pragma once

namespace brevane {

// Worksheet A-1, the reclassifications of expenses (table A1).

// Creates table A1 with its total row (SeqNum 999, line 30, "TOTAL RECLASSIFICATIONS", both
// amounts 0), the unique index ndxA1 on SeqNum, and registers "Make" for "A1". The caller
// drops an existing table first.
void MAKE_A1();

}  // namespace brevane
