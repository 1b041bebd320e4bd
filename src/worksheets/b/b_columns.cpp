/*
 * Turns cost-center numbers into column names for worksheets B and B-1, reads such names back, and
 * keeps the cells of those columns Null above their first line and filled from there down. A
 * strict name pattern guards names that go into SQL text, while a looser one finds a column's
 * first line. ApplyStepDownPattern builds on that second reading: it counts the deviating cells of
 * each column in one query, then updates only the columns that need it. The only shared state it
 * uses is the open report database.
 */
#include "worksheets/b/b_columns.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"

#include <QRegularExpression>

#include <cmath>

namespace brevane {

namespace {

// Compiled once and shared by the name checks. The anchors tie the match to the whole string, and
// the match is case-sensitive, so "cc_400" and "CC_0400" both fail.
const QRegularExpression& columnPattern() {
    static const QRegularExpression p(QStringLiteral("\\A(CC|Recon)_([1-9][0-9]*)\\z"));
    return p;
}

}  // namespace

int CCColumnSuffix(double ccNum) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(ccNum > 0) || !HasNoExtraDecimals(ccNum, 2))
        throw db::DbError(QStringLiteral("The cost-center number %1 cannot name a worksheet column.")
                              .arg(NumberText(ccNum)));
    return GetCCGroup(ccNum);
}

QString CCColumnName(double ccNum) { return QStringLiteral("CC_%1").arg(CCColumnSuffix(ccNum)); }

QString ReconColumnName(double ccNum) { return QStringLiteral("Recon_%1").arg(CCColumnSuffix(ccNum)); }

bool IsCostCenterColumnName(const QString& field) { return columnPattern().match(field).hasMatch(); }

std::optional<int> ColumnSuffixOf(const QString& field) {
    const auto m = columnPattern().match(field);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on the number of digits, so a name can pass it and still overflow
    // an int; such a name has no suffix.
    const int k = m.captured(2).toInt(&ok);
    if (!ok) return std::nullopt;
    return k;
}

QString QuotedAmountColumn(const QString& field) {
    if (!IsCostCenterColumnName(field) && field != QLatin1String("SubTotal_1") && field != QLatin1String("Total"))
        throw db::DbError(QStringLiteral("%1 is not a column name of worksheet B or B-1.").arg(field));
    return db::quoteIdent(field);
}

void RefuseTooManyColumns(const QString& worksheet, qsizetype columns) {
    // Exactly kMostTableColumns columns still pass.
    if (columns <= kMostTableColumns) return;
    throw db::DbError(QStringLiteral("Worksheet %1 would need %2 columns, and a worksheet can have at most %3: one "
                                     "for each general-service cost center, one more for each whose statistic is "
                                     "accumulated cost, and its fixed columns.  Remove general-service cost centers "
                                     "or accumulated-cost statistics first.")
                          .arg(worksheet)
                          .arg(columns)
                          .arg(kMostTableColumns));
}

bool IsAccumulatedCost(const db::Value& statLabel1, const db::Value& statLabel2) {
    if (statLabel1.isNull() || statLabel2.isNull()) return false;
    return statLabel1.toString().toUpper().contains(QLatin1String("ACCUM")) &&
           statLabel2.toString().toUpper().contains(QLatin1String("COST"));
}

namespace {

// "a OR b OR ..." as a balanced tree, so that a condition over a thousand columns stays within
// the depth SQLite allows an expression.
QString anyOf(const QStringList& conditions, qsizetype from, qsizetype to) {
    // The range must hold at least one condition, because an empty one would never reach this
    // return. Halving keeps 1000 conditions about 10 levels deep.
    if (to - from == 1) return conditions.at(from);
    const qsizetype mid = from + (to - from) / 2;
    return QLatin1Char('(') + anyOf(conditions, from, mid) + QStringLiteral(" OR ") + anyOf(conditions, mid, to) +
           QLatin1Char(')');
}

}  // namespace

std::optional<double> StepDownFirstLine(const QString& field) {
    static const QRegularExpression column(QStringLiteral("\\A(CC_|Recon_)(.*)\\z"), QRegularExpression::CaseInsensitiveOption);
    const auto m = column.match(field);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double raw = m.captured(2).toDouble(&ok);
    if (!ok) return std::nullopt;
    const long n = std::lround(raw);
    if (n == 0) return std::nullopt;
    return CCRound(lineOfKey(n));
}

QString StepDownCellSql(const QString& valueSql, qsizetype param) {
    return QStringLiteral("CASE WHEN LineNum < ?%2 THEN NULL ELSE coalesce(%1, 0) END").arg(valueSql).arg(param);
}

void ApplyStepDownPattern(const QString& table) {
    auto& d = ws().db();
    const QString t = db::quoteIdent(d.actualTableName(table));
    QStringList columns;
    std::vector<double> firstLines;
    for (const QString& field : d.fieldNames(table))
        if (const auto first = StepDownFirstLine(field)) {
            columns << db::quoteIdent(field);
            firstLines.push_back(*first);
        }
    if (columns.isEmpty()) return;
    // A cell is out of the pattern when it holds a value above its column's first line, or
    // Null from that line down.
    auto outOfPattern = [](const QString& c, qsizetype param) {
        // Yields 1 or 0, so the same text can be summed as a count or used as a condition. Its
        // outer parentheses also serve as the call parentheses after "total".
        return QStringLiteral("(CASE WHEN LineNum < ?%2 THEN %1 IS NOT NULL ELSE %1 IS NULL END)").arg(c).arg(param);
    };
    // One pass reads which columns have cells out of the pattern ...
    QStringList counts;
    db::Params all;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        all.push_back(firstLines[static_cast<size_t>(i)]);
        counts << QStringLiteral("total") + outOfPattern(columns[i], i + 1);
    }
    // total() gives 0 rather than Null over no rows, so an empty table counts as in pattern.
    const auto found = d.queryOne(QStringLiteral("SELECT %1 FROM %2").arg(counts.join(QStringLiteral(", ")), t), all);
    // ... and one writes those columns, on the rows where one of them is out of the pattern.
    QStringList sets, conditions;
    db::Params used;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!found || (*found)[static_cast<int>(i)].toDouble() == 0) continue;
        used.push_back(firstLines[static_cast<size_t>(i)]);
        // Parameters are numbered afresh, since only the chosen columns bind a value: if just the
        // third column deviates, it was ?3 in the count and is ?1 here. The assignment and its
        // condition share that one value.
        const qsizetype k = static_cast<qsizetype>(used.size());
        sets << columns[i] + QStringLiteral(" = ") + StepDownCellSql(columns[i], k);
        conditions << outOfPattern(columns[i], k);
    }
    // With nothing to set, the UPDATE would be malformed and anyOf would get an empty range.
    if (sets.isEmpty()) return;
    // The cells written are 0, Null or the number they held.
    db::RowsMeetTheirChecks known(d);
    d.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
               .arg(t, sets.join(QStringLiteral(", ")), anyOf(conditions, 0, conditions.size())),
           used);
}

}  // namespace brevane
