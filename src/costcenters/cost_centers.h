#pragma once

#include "core/db/schema.h"
#include "core/db/value.h"

#include <QString>

#include <optional>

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

// The number in six characters, units digits of lines and components in one column:
// 4 gives "  4   ", 4.01 gives "  4.01", 64 gives " 64   ".
QString FormatCCNum(double ccNum);

// With lineEnd, the last possible component of x's line (4.01 gives 4.99). Otherwise the end
// of the unbroken run x + 0.01, x + 0.02, ... in CostCenters (x itself need not exist).
double GetLastComponent(double x, bool lineEnd);

// In every "CC_" and "Recon_" column of the table: Null on the lines above the column's own
// cost center, and 0 in place of Null on its own line and below.
void ApplyStepDownPattern(const QString& table);

// The pattern's parts, for a make or a rebuild that writes the cells in place at once: the
// first line of a "CC_" or "Recon_" column (its suffix / 100; empty for another name or suffix
// 0), and the SQL of a cell of such a column: Null above the first line (bound as value
// ?param), else the value of valueSql, 0 in place of Null.
std::optional<double> StepDownFirstLine(const QString& field);
QString StepDownCellSql(const QString& valueSql, qsizetype param);

// The assignment, for a NumberedRun's alsoSet, that takes a row's cost-center code (CCGroup)
// down by one as its line moves down by 0.01, where the code still is 100 times the line.
QString CodeFollowingLineDown();

// Rounds a line or cost-center number to its two decimals.
double CCRound(double n);

// The whole line a cost center lies on: 4.01 gives 4.
double WholeLineOf(double ccNum);

}  // namespace brevane
