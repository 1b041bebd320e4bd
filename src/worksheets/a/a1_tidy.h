#pragma once

namespace brevane {

// Upkeep of the entry lines of worksheet A-1 (table A1) for its edit window.

// Empties the sides of the entry lines that name no cost center (number 0 or Null) and
// gives every side that names a cost center that cost center's current name. A side without
// a cost center that carries an amount other than 0 keeps the amount, with the number 0, so
// that the A-1 calculation reports the amount instead of it vanishing; such a side loses
// only its name. The total row is left alone. One transaction.
void TidyA1Entries();

// The line number of the last entry line (below 30); 0 without entry lines.
int LastA1EntryLine();

// Adds an empty entry line with that line number (both sides number 0 and amount 0). It takes
// its sequence number at once, the next after the entry lines' own, so that the cost-center
// changes, the calculation and the print meet it in its place; when the next would reach the
// total row's range, the entry lines first take their line numbers as sequence numbers.
void InsertA1Line(int lineNum);

// Numbers the entry lines 1 to n in the order of their line numbers, SeqNum equal to
// LineNum, in one transaction; the total row keeps its numbers. Returns the count n.
int RenumberA1Lines();

}  // namespace brevane
