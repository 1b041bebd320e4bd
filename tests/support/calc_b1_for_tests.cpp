/*
 * Calls CalcB1Runs with a fixed count of 1, keeping no state.
 */
#include "support/calc_b1_for_tests.h"

#include "worksheets/b/calc_b1.h"

namespace brevane {

void CALC_B1() { CalcB1Runs(1); }

}  // namespace brevane
