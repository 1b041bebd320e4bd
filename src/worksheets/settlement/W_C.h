#pragma once

namespace brevane {

// Worksheet C, apportionment of patient service costs (table C): one row per cost center
// from 15 to 43.99 (components included) and the group TOTAL rows 28, 39 and 44.

// Creates and fills C: every amount 0, except Ratio, Charges and Costs on the TOTAL rows and
// Reduction on the rows of groups without a reduction (29 to 39.99 and 43 to 43.99), which
// stay Null. Unique index ndxC on CCNum; records "Make" for C with level 9. Expects no table C.
void MAKE_C();

}  // namespace brevane
