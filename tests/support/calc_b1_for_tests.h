#pragma once

// Worksheet B's allocation run once, as the tests run each worksheet's calculation alone.

namespace brevane {

// CalcB1Runs(1): worksheet B remade and the general-service cost centers allocated once.
void CALC_B1();

}  // namespace brevane
