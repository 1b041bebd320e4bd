#pragma once

namespace brevane {

// Worksheet A-3-1 part A, the question on related organizations (table A31pA).

// Creates table A31pA with its one question answered "N" (no index) and registers "Make"
// for "A31pA". The caller drops an existing table first.
void MAKE_A31pA();

}  // namespace brevane
