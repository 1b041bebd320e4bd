/*
 * Runs the small reads and writes on B1X and StatLinks that the editing windows need, each
 * straight against the open report's database with no copy kept here. Stored numbers are matched
 * through SqlSameLineNumber, not by plain equality. Replacing a row is a delete and an insert in
 * one transaction. The B-1 calculation reads both tables afresh at each run, so a change made here
 * reaches the figures at the next one.
 */
#include "worksheets/b/b_editor_rules.h"

#include "core/line_key.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

namespace brevane {

HeadingCostCenters GeneralServiceHeadings() {
    return HeadingCostCenters(ws().db().query(QStringLiteral("SELECT * FROM CostCenters WHERE CCType = 'G' ORDER BY CCNum")));
}

int B1FieldPlace(const QString& field) {
    // Counted among the fields the column kinds were worked out from, which they are keyed by.
    const QStringList& known = ws().B1ColumnFields;
    // A field missing from a filled list gives -1 without a look at the table: a column added
    // since would shift the places after it away from their kinds.
    if (!known.isEmpty()) return static_cast<int>(known.indexOf(field));
    return static_cast<int>(ws().db().fieldNames(QStringLiteral("B1")).indexOf(field));
}

// Takes the column first and the row second, the reverse of WriteB1XEntry.
bool B1XEntryExists(double columnCC, const db::Value& rowCC) {
    return ws().db()
               .scalar(QStringLiteral("SELECT Count(*) FROM B1X WHERE %1 AND %2")
                           .arg(SqlSameLineNumber("ColumnCCNum", "?"), SqlSameLineNumber("RowCCNum", "?")),
                       {columnCC, rowCC})
               .toInt() > 0;
}

void WriteB1XEntry(double rowCC, double columnCC, std::optional<double> amount) {
    auto& d = ws().db();
    db::Transaction tx(d);
    // Deleting first keeps one entry per cell; with two, the calculation would lay both and the
    // later row would win. Without an amount, the deletion is the whole change.
    d.exec(QStringLiteral("DELETE FROM B1X WHERE %1 AND %2")
               .arg(SqlSameLineNumber("RowCCNum", "?"), SqlSameLineNumber("ColumnCCNum", "?")),
           {rowCC, columnCC});
    if (amount)
        d.exec(QStringLiteral("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (?, ?, ?)"),
               {rowCC, columnCC, *amount});
    tx.commit();
}

db::Rows StatLinkPairs() { return ws().db().query(QStringLiteral("SELECT DISTINCT FromCCNum, ToCCNum FROM StatLinks")); }

std::vector<LinkableCostCenter> LinkableCostCenters() {
    std::vector<LinkableCostCenter> out;
    for (const auto& r : ws().db().query(QStringLiteral(
             "SELECT CCNum, CCName, StatLabel1, StatLabel2 FROM CostCenters WHERE CCType='G' ORDER BY CCNum")))
        out.push_back({CCRound(r["CCNum"].toDouble()), r["CCName"].toString(),
                       IsAccumulatedCost(r["StatLabel1"], r["StatLabel2"])});
    return out;
}

std::vector<double> StatLinkRecipients(double source) {
    std::vector<double> out;
    for (const auto& r : ws().db().query(
             QStringLiteral("SELECT ToCCNum FROM StatLinks WHERE %1 ORDER BY ToCCNum").arg(SqlSameLineNumber("FromCCNum", "?")),
             {source}))
        out.push_back(r[0].toDouble());
    return out;
}

std::optional<double> StatLinkSourceOf(double recipient) {
    // Should a recipient have several links, the oldest row is taken, the order in which the
    // calculation also picks.
    const auto r = ws().db().queryOne(
        QStringLiteral("SELECT FromCCNum FROM StatLinks WHERE %1 ORDER BY rowid").arg(SqlSameLineNumber("ToCCNum", "?")),
        {recipient});
    if (!r) return std::nullopt;
    return CCRound((*r)[0].toDouble());
}

void AddStatLink(double source, double recipient, std::optional<double> previousSource) {
    auto& d = ws().db();
    db::Transaction tx(d);
    // Only the source passed in is unlinked. With none given, an earlier link of the recipient
    // stays and comes before the new one.
    if (previousSource) RemoveStatLink(*previousSource, recipient);
    d.exec(QStringLiteral("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (?, ?)"), {source, recipient});
    tx.commit();
}

void RemoveStatLink(double source, double recipient) {
    ws().db().exec(QStringLiteral("DELETE FROM StatLinks WHERE %1 AND %2")
                       .arg(SqlSameLineNumber("FromCCNum", "?"), SqlSameLineNumber("ToCCNum", "?")),
                   {source, recipient});
}

void RemoveStatLinksOf(double source) {
    ws().db().exec(QStringLiteral("DELETE FROM StatLinks WHERE ") + SqlSameLineNumber("FromCCNum", "?"), {source});
}

}  // namespace brevane
