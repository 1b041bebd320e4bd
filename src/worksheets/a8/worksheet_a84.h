#pragma once

// Worksheet A-8-4, the reasonable cost determination for respiratory therapy furnished by
// outside suppliers before 10 April 1998: five part tables A84p1 to A84p5 on the A-8 framework.

namespace brevane {

// Each makes its part's table with its default lines and registers "Make" at the part's
// level; the table must not exist.
void MAKE_A84p1();
void MAKE_A84p2();
void MAKE_A84p3();
void MAKE_A84p4();
void MAKE_A84p5();

// Part I: line 2 (15 hours a week) and line 9 (half the therapists' AHSEA, unrounded).
void CALC_A84p1();
// Part II: the salary equivalency of lines 10 to 22.
void CALC_A84p2();
// Part III: the standard travel allowance and expense, lines 23 to 28.
void CALC_A84p3();
// Part IV: the overtime allowance, lines 29 to 38 (whole-dollar rates, percentages).
void CALC_A84p4();
// Part V: the total allowance and the excess over the limitation (line 46), which A-3 line 15
// takes for a provider of type 4.
void CALC_A84p5();

// Prints all five parts. A file number below 1 writes "A84.prt" in the report's folder and
// prints it; 1 or more appends to that open print file.
void PRINT_A84(int fileNumber);

}  // namespace brevane
