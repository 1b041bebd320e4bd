#pragma once

namespace brevane {

// Worksheet A-3-1 part C, the interrelationships with related organizations (table A31pC).

// Creates the empty table A31pC (no index) and registers "Make" for "A31pC". The caller
// drops an existing table first.
void MAKE_A31pC();

}  // namespace brevane
