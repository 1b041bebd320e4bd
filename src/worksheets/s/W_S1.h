#pragma once

namespace brevane {

// Worksheet S-1, the analysis of payments to the provider (table S1).

// Creates table S1 with its 27 default lines (interim payments, the lump-sum and settlement
// sub-lines 3.01, 3.50, 5.01 and 5.50 with their first followers, the subtotals 3.99 and
// 5.99, the total line 4, and the intermediary's lines 8 and 9 with empty text), Amount 0
// on every line but 5 and 8 (Null), the unique index ndxS1 on LineNum, and registers "Make"
// for "S1". The caller drops an existing table first.
void MAKE_S1();

}  // namespace brevane
