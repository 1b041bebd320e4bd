#pragma once

namespace brevane {

// Worksheet A-8-2, provider-based physicians adjustments (table A82).

// Creates table A82 with its 17 fields in their fixed order and the TOTAL line 101 (A_Line#
// 0, "TOTAL", every amount 0 but RCE_Amount, which has no total and stays Null), the unique
// index ndxA82 on LineNum, and registers "Make" for "A82". The caller drops an existing
// table first.
void MAKE_A82();

}  // namespace brevane
