#pragma once

namespace brevane {

// Worksheet A, the reclassified and adjusted trial balance of expenses (table A).

// Creates table A with one row per cost center of CostCenters and the TOTAL row 65, every
// amount 0, the unique index ndxA on CCNum, and registers "Make" for "A". The caller drops
// an existing table first.
void MAKE_A();

}  // namespace brevane
