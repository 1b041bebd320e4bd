#pragma once

namespace brevane {

// Worksheet S Part I, the provider's identification (table Sp1).

// Creates table Sp1 with its nine lines, fills the identity cells from the working state
// (ProviderName, the fiscal-year dates as mm/dd/yyyy, ProviderNumber), type of control "4"
// "Proprietary, Corporation", provider type "5", the malpractice amounts "0" and the answer
// "N", creates the unique index ndxSp1 on LineNum, sets ws().ProviderType to 5 and registers
// "Make" for "Sp1". The caller drops an existing table first.
void MAKE_Sp1();

}  // namespace brevane
