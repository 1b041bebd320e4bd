#pragma once

#include "core/db/value.h"

#include <QString>

#include <optional>

namespace brevane {

// The amount columns of worksheets B and B-1 are named after general-service cost centers:
// "CC_" (and, in B-1, "Recon_") followed by 100 times the cost-center number as a whole
// number, so cost center 4 gives CC_400 and 4.01 gives CC_401.

// 100 times the number, from the rounded number (4.35 gives 435, never 434). Throws
// db::DbError for a number that cannot name a column: not above 0, or with more than two
// decimals.
int CCColumnSuffix(double ccNum);

// "CC_" + suffix and "Recon_" + suffix, checked as CCColumnSuffix checks the number.
QString CCColumnName(double ccNum);
QString ReconColumnName(double ccNum);

// The suffix of a "CC_" or "Recon_" column name (CC_401 gives 401); empty for any other name.
std::optional<int> ColumnSuffixOf(const QString& field);

// The most columns a table of the report file can have (SQLite's limit).
constexpr int kMostTableColumns = 2000;

// Refuses, with a message that says why, a worksheet table of more columns than a table can
// have: called before a make or a cost-center change builds one, so that such a change is
// refused whole instead of failing part-way. worksheet is the name the preparer knows ("B-1").
void RefuseTooManyColumns(const QString& worksheet, qsizetype columns);

// True for a column name of the form "CC_" or "Recon_" and a whole number without a leading 0.
bool IsCostCenterColumnName(const QString& field);

// The column name checked against its pattern and quoted for SQL text; throws db::DbError
// for a name that is not a cost-center column, "SubTotal_1" or "Total".
QString QuotedAmountColumn(const QString& field);

// A cost center's statistic is accumulated cost when its first statistic label contains
// "ACCUM" and its second "COST", case ignored; a Null label never matches.
bool IsAccumulatedCost(const db::Value& statLabel1, const db::Value& statLabel2);

// In every "CC_" and "Recon_" column of the table: Null on the lines above the column's own
// cost center, and 0 in place of Null on its own line and below.
void ApplyStepDownPattern(const QString& table);

// The pattern's parts, for a make or a rebuild that writes the cells in place at once: the
// first line of a "CC_" or "Recon_" column (its suffix / 100; empty for another name or suffix
// 0), and the SQL of a cell of such a column: Null above the first line (bound as value
// ?param), else the value of valueSql, 0 in place of Null.
std::optional<double> StepDownFirstLine(const QString& field);
QString StepDownCellSql(const QString& valueSql, qsizetype param);

}  // namespace brevane
