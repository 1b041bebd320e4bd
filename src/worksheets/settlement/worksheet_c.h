#pragma once

#include "core/db/database.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace brevane {

// Worksheet C, apportionment of patient service costs (table C): one row per cost center
// from 15 to 43.99 and the group TOTAL rows 28, 39 and 44. The components of the CMHC lines
// (29.01 to 38.99) are carried on their whole line: the ECR file addresses a CMHC line's cells
// by the line and its .01 and .02 sub-lines, so it has no line for a component. Adding a cost
// center makes no row for one; a row that a file already holds for one (made before, or by a
// rebuild or an import) takes no cost of its own.

// Creates and fills C: every amount 0, except Ratio, Charges and Costs on the TOTAL rows and
// Reduction on the rows of groups without a reduction (29 to 39.99 and 43 to 43.99), which
// stay Null. Unique index ndxC on CCNum; records "Make" for C with level 9. Expects no table C.
void MAKE_C();

// True for a component of a CMHC line of C (29.01 to 38.99), which C carries on its whole line.
bool CarriedOnItsLine(double ccNum);

// The cells of C that the preparer types, with the names the form gives them; the calculation
// writes every other amount.
struct CEnteredCell {
    const char* field;
    const char* name;
};
const std::vector<CEnteredCell>& CEnteredCells();

// The entered cells of a row of C (read with those fields by name) that hold an amount, each
// as its name and the amount: "Total 1.02 (5000)". On a row carried on its line these are what
// the ECR file cannot carry.
QStringList CEntriesOf(const db::Row& row);

// Apportions the group of the report's provider type: each row takes its total cost from
// worksheet B (a whole CMHC line also the cost of its components, so that the line's ratio
// apportions it), the ratio of cost to charges, the Title XVIII and other shares, the period's
// costs, reduction and net; a row carried on its line takes no cost and no share of its own,
// and keeps what was typed on it (but the period's charges, which no CMHC row keeps from 2004).
// The group's TOTAL row takes the sums; the rows of the other groups are set to 0. Logs rows
// whose shares or charges do not add up. One transaction; records "Calc" for C with the count
// of missing TOTAL rows.
void CALC_C();

// Prints worksheet C on the wide page, each provider group under its own heading. A file
// number below 1 writes C.prt beside the report and prints it; 1 or more appends to that file.
void PRINT_C(int fileNumber);

}  // namespace brevane
