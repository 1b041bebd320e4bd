#pragma once

#include "core/db/database.h"
#include "worksheets/b/print_b.h"

#include <QString>

#include <optional>
#include <vector>

namespace brevane {

// What the B and B-1 windows and the statistics links dialog do to the report file, beside
// the worksheets' make, calculation and print. Cost-center numbers are compared to two
// decimals, as the links and overrides store them.

// The general-service cost centers, whose columns B and B-1 head.
HeadingCostCenters GeneralServiceHeadings();

// ---- B-1 overrides and exclusions (table B1X)

// The place of a field among B-1's fields, the key of its column in ws().B1ColumnKinds; -1
// for a field B-1 does not have. Counted among the fields the kinds were worked out from
// (ws().B1ColumnFields), read from B-1 only when there are none.
int B1FieldPlace(const QString& field);
// True when B-1's cell of that row and column cost center holds an override or an exclusion.
bool B1XEntryExists(double columnCC, const db::Value& rowCC);
// Removes the cell's override or exclusion and writes the amount given in its place (an
// override, or -1 for an exclusion).
void WriteB1XEntry(double rowCC, double columnCC, std::optional<double> amount);

// ---- statistics links (table StatLinks)

// Every link once: FromCCNum, ToCCNum.
db::Rows StatLinkPairs();

// A general-service cost center as the links dialog offers it.
struct LinkableCostCenter {
    double number;     // to two decimals
    QString name;
    bool accumulated;  // its statistic is accumulated cost
};
std::vector<LinkableCostCenter> LinkableCostCenters();

// The recipients of a source (0: the salaries of worksheet A), ascending.
std::vector<double> StatLinkRecipients(double source);
// The source a recipient takes its statistic from (to two decimals); none when it has none.
std::optional<double> StatLinkSourceOf(double recipient);
// Links the recipient to the source, in one change taking it from the source it had.
void AddStatLink(double source, double recipient, std::optional<double> previousSource);
void RemoveStatLink(double source, double recipient);
// Removes every link of the source.
void RemoveStatLinksOf(double source);

}  // namespace brevane
