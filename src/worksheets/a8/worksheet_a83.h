#pragma once

// Worksheet A-8-3, the reasonable cost determination for physical therapy furnished by
// outside suppliers before 10 April 1998: six part tables A83p1 to A83p6 on the A-8 framework.

namespace brevane {

// Each makes its part's table with its default lines and registers "Make" at the part's
// level; the table must not exist.
void MAKE_A83p1();
void MAKE_A83p2();
void MAKE_A83p3();
void MAKE_A83p4();
void MAKE_A83p5();
void MAKE_A83p6();

// Part I: line 2 (15 hours a week) and line 11 (half the AHSEA, 3 decimals).
void CALC_A83p1();
// Part II: the salary equivalency of lines 14 to 22.
void CALC_A83p2();
// Part III: the travel allowance and expense at the provider site, lines 23 to 27.
void CALC_A83p3();
// Part IV is carried but never worked: only "Calc" is recorded.
void CALC_A83p4();
// Part V: the overtime allowance, lines 39 to 48, with a notice when it does not apply.
void CALC_A83p5();
// Part VI: the total allowance and the excess over the limitation (line 57), which A-3
// line 16 takes for a provider of type 4.
void CALC_A83p6();

// Prints all six parts. A file number below 1 writes "A83.prt" in the report's folder and
// prints it; 1 or more appends to that open print file.
void PRINT_A83(int fileNumber);

}  // namespace brevane
