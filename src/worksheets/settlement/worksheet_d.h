#pragma once

#include "core/db/value.h"

#include <QString>

#include <vector>

namespace brevane {

// Worksheet D, calculation of the reimbursement settlement (table D): Part I, lines 1 to 19,
// and Part II, lines 20 to 29, each a row with column 1 (Col_1) and column 1.01 (Col_101).

struct DDefaultLine {
    double lineNum;
    const char* description;
    bool col1;    // the cell starts at 0; false: it does not apply and stays Null
    bool col101;
};

// The 43 lines of a new worksheet D, in ascending order.
const std::vector<DDefaultLine>& DefaultDLines();

// Creates D with its 43 lines and unique index ndxD on LineNum; records "Make" for D with
// level 10. Expects no table D.
void MAKE_D();

// True when the fiscal year of the open report runs across 1 August 2000 (starts before it
// and ends after it).
bool SplitPeriod2000();

// True when the fiscal year runs across one of 31 December 2001, 2002 and 2003.
bool SplitPeriodYearEnd();

// Calculates the reimbursement settlement from the TOTAL row of worksheet C of the provider
// type and the interim payments of S-1 line 4: Part I down to the balance due on line 19,
// and Part II (the lesser of reasonable cost or customary charges) for the fiscal years that
// take its entries. Keeps the preparer's entries, line 18.5 included. One transaction.
void CALC_D();

// Prints worksheet D, both parts, on the narrow page. A file number below 1 writes D.prt
// beside the report and prints it; 1 or more appends to that file.
void PRINT_D(int fileNumber);

}  // namespace brevane
