#pragma once

namespace brevane {

// The step-down cost allocation of worksheets B-1 and B.

// Refreshes the B-1 statistics that the preparer does not type: each column that receives a
// statistics link is filled from its source (the salaries of worksheet A with the A-1
// reclassifications, or another general-service column), the overrides and exclusion marks
// of B1X are laid over every column, and the zero-and-empty pattern of B-1 is restored. A
// link or override whose column or line no longer exists is skipped with a warning. One
// transaction; writes only B1.
void ApplyStatLinks();

// Remakes worksheet B and allocates the general-service cost centers one after another, in
// cost-center order, over the cost centers after them, in proportion to their B-1
// statistics. Writes B1's total statistics, lines 66 and 67 and the reconciliation columns,
// and every amount of B. One transaction: a failure leaves B-1 and B as they were and reaches
// the caller, whose whole run it stops. Run several times in a row, B-1 is read once and B-1
// and B are written once, as the last run leaves them.
void CalcB1Runs(int runs);

// The whole-report calculation's allocation: CalcB1Runs once, or twice in a row (written once)
// when a statistic is filled from cells the first run changes (a link from an accumulated-cost
// column above all), so that it follows the costs of the current calculation. Without such a
// statistic the second run would repeat the first. Returns the runs made.
int CalcB1AsNeeded();

}  // namespace brevane
