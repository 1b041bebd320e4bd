#pragma once

#include "core/db/schema.h"
#include "core/db/value.h"

#include <QString>

namespace brevane {

// The cost-center list of a report file (table CostCenters) and the standard lines the
// preparer deleted (table DeletedCCs).

// Creates and fills CostCenters with the 61 default lines, creates the empty DeletedCCs,
// registers both and recounts the cost centers into Master.
void MAKE_CostCenters();
// The fields of CostCenters.
db::TableSchema SchemaOfCostCenters();

// Inserts the default row of a standard line (1 to 64, not 28, 39 or 44) into a table with
// the fields of CostCenters. Returns false for a number that is not a standard line.
bool InsertDefaultCostCenter(const QString& table, int line);

// True when a cost center of that number (to two decimals) is in the list.
bool CostCenterExists(const db::Value& ccNum);

// The number's key (line_key.h) as the whole number the CCGroup code and the cost-center column
// names ("CC_401") hold: 4.01 gives 401.
int GetCCGroup(double ccNum);

// The number in six characters, units digits of lines and components in one column, for a
// list (the add list, the merge list): 4 gives "  4   ", 4.01 gives "  4.01", 64 gives " 64   ".
// A sentence names a cost center as every message does (LineMessageText).
QString FormatCCNum(double ccNum);

// With lineEnd, the last possible component of x's line (4.01 gives 4.99). Otherwise the end
// of the unbroken run x + 0.01, x + 0.02, ... in CostCenters (x itself need not exist).
double GetLastComponent(double x, bool lineEnd);

// The assignment, for a NumberedRun's alsoSet, that takes a row's cost-center code (CCGroup)
// down by one as its line moves down by 0.01, where the code still is 100 times the line.
QString CodeFollowingLineDown();

// Rounds a line or cost-center number to its two decimals.
double CCRound(double n);

// The whole line a cost center lies on: 4.01 gives 4.
double WholeLineOf(double ccNum);

}  // namespace brevane
