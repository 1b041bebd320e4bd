#pragma once

namespace brevane {

// Worksheet A-3-1 part B, costs of services from related organizations (table A31pB).

// Creates table A31pB with its TOTALS row (SeqNum 999, LineNum 5, "TOTALS", the three
// amounts 0), the unique index ndxA31pB on SeqNum, and registers "Make" for "A31pB". The
// caller drops an existing table first.
void MAKE_A31pB();

}  // namespace brevane
