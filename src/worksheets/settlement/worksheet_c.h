#pragma once

namespace brevane {

// Worksheet C, apportionment of patient service costs (table C): one row per cost center
// from 15 to 43.99 (components included) and the group TOTAL rows 28, 39 and 44.

// Creates and fills C: every amount 0, except Ratio, Charges and Costs on the TOTAL rows and
// Reduction on the rows of groups without a reduction (29 to 39.99 and 43 to 43.99), which
// stay Null. Unique index ndxC on CCNum; records "Make" for C with level 9. Expects no table C.
void MAKE_C();

// Apportions the group of the report's provider type: each row takes its total cost from
// worksheet B (a whole CMHC line also the cost of its components that have no row of their
// own), the ratio of cost to charges, the Title XVIII and other shares, the period's costs,
// reduction and net; the group's TOTAL row takes the sums; the rows of the other groups are
// set to 0. Logs rows whose shares or charges do not add up. One transaction; records
// "Calc" for C with the count of missing TOTAL rows.
void CALC_C();

// Prints worksheet C on the wide page, each provider group under its own heading. A file
// number below 1 writes C.prt beside the report and prints it; 1 or more appends to that file.
void PRINT_C(int fileNumber);

}  // namespace brevane
