#pragma once

// Worksheet A-8-5, the reasonable cost determination for therapy services furnished by
// outside suppliers on or after 10 April 1998: six parts for each therapy letter ("O"
// occupational, "P" physical, "R" respiratory, "S" speech), tables "A85p" + part + letter, on
// the A-8 framework. Every routine takes the letter; each part reads only tables of its own
// letter.

#include <QString>

namespace brevane {

// Each makes its part's table for the letter with its default lines (Parts I, IV and VI with
// a sub-line for each SNF-based home health agency, cost centers 37.01 to 37.99) and
// registers "Make" at the part's level; the table must not exist.
void MAKE_A85p1x(const QString& letter);
void MAKE_A85p2x(const QString& letter);
void MAKE_A85p3x(const QString& letter);
void MAKE_A85p4x(const QString& letter);
void MAKE_A85p5x(const QString& letter);
void MAKE_A85p6x(const QString& letter);

// Part I: line 2 (15 hours a week) and line 11 (half the therapists' and assistants' AHSEA).
void CALC_A85p1x(const QString& letter);
// Part II: the salary equivalency of lines 14 to 23.
void CALC_A85p2x(const QString& letter);
// Part III: the travel allowance and expense at the provider site, lines 24 to 35.
void CALC_A85p3x(const QString& letter);
// Part IV: the travel allowance and expense of the off-site visits, lines 36 to 46, a row for
// each SNF-based home health agency in the standard lines and the combinations.
void CALC_A85p4x(const QString& letter);
// Part V: the overtime allowance, lines 47 to 56, with a notice when it does not apply.
void CALC_A85p5x(const QString& letter);
// Part VI: the total allowance and the excess over the limitation (line 65), which A-3
// lines 17 to 17.3 take.
void CALC_A85p6x(const QString& letter);

// Prints the six parts of the letter. A file number below 1 writes "A85px" + letter + ".prt"
// in the report's folder and prints it; 1 or more appends to that open print file.
void PRINT_A85px(const QString& letter, int fileNumber);

// The therapy word of a letter: "Occupational", "Physical", "Respiratory", "Speech".
QString A85TherapyWord(const QString& letter);

}  // namespace brevane
