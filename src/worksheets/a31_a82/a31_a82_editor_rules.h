#pragma once

namespace brevane {

// What the edit windows of A-3-1 parts B and C and of A-8-2 do to their tables, beside the
// worksheets' make and calculation.

// A-3-1 part B: the sequence number after the last entry line's (below 998), so that a table
// with a gap in its numbers still takes a new line; and a new entry line of that number.
int NextA31pBSeqNum();
void InsertA31pBLine(int seqNum);

// A-3-1 part C: a new line of that sequence number, both percentages 0.
void InsertA31pCLine(int seqNum);

// A-8-2: the physician lines (0 to 100), the number after the last of them, a new line of
// that number with every amount 0, and the physician lines numbered 1 to n again in the order
// of their worksheet A line, identifier and remuneration.
int A82PhysicianLineCount();
int NextA82LineNum();
void InsertA82Line(int lineNum);
void NumberA82PhysicianLines();

}  // namespace brevane
