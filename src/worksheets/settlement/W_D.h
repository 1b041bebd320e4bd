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

}  // namespace brevane
