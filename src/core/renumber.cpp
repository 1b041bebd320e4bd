#include "core/renumber.h"

#include "core/rounding.h"

#include <QRegularExpression>

namespace brevane {

namespace {

// The parking place: far above every number a run holds, and the line that tells parked rows
// from the others (no number of a run reaches it, none parked falls below it).
constexpr double kPark = 10000;
constexpr double kParkedAbove = 9000;

// A table or column name of the program's own ("A_Line#" has the sign), quoted.
QString checkedName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*#?\\z"));
    if (!re.match(name).hasMatch())
        throw db::DbError(QStringLiteral("The name '%1' is not one of a table or field of this program.").arg(name));
    return db::quoteIdent(name);
}

double hundredths(double v) { return RoundHalfAway(v, 2); }

QStringList checkedNames(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << checkedName(n);
    return out;
}

// Brings every parked row of the column back below the parking place, the followers (checked
// names) with it.
void unpark(db::Database& d, const QString& table, const QString& column, const QStringList& follow) {
    const QString back = SqlRoundHalfAway(QStringLiteral("%1 - %2").arg(column).arg(kPark), 2);
    QString sets = QStringLiteral("%1 = %2").arg(column, back);
    for (const QString& f : follow) sets += QStringLiteral(", %1 = %2").arg(f, back);
    d.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 > %4").arg(table, sets, column).arg(kParkedAbove));
}

}  // namespace

QString NumberedRun::whereSql(db::Params& params) const {
    const QString c = checkedName(rangeColumn_.isEmpty() ? column_ : rangeColumn_);
    QStringList conditions;
    if (from_) {
        conditions << QStringLiteral("%1 %2 ?").arg(c, from_->included ? QStringLiteral(">=") : QStringLiteral(">"));
        params.push_back(hundredths(from_->number));
    }
    if (to_) {
        conditions << QStringLiteral("%1 %2 ?").arg(c, to_->included ? QStringLiteral("<=") : QStringLiteral("<"));
        params.push_back(hundredths(to_->number));
    }
    if (!where_.isEmpty()) conditions << QStringLiteral("(%1)").arg(where_);
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

void ShiftNumbers(db::Database& d, const NumberedRun& run, double step) {
    const QString table = checkedName(run.table_), column = checkedName(run.column_);
    const QStringList follow = checkedNames(run.follow_);
    // A unique column's rows are parked as they move; the others move where they stand.
    db::Params params{hundredths(run.uniqueIndex_ ? kPark + step : step)};
    const QString moved = SqlRoundHalfAway(column + QStringLiteral(" + ?1"), 2);
    QString sets = QStringLiteral("%1 = %2").arg(column, moved);
    if (!run.uniqueIndex_)
        for (const QString& f : follow) sets += QStringLiteral(", %1 = %2").arg(f, moved);
    if (!run.alsoSet_.isEmpty()) sets += QStringLiteral(", ") + run.alsoSet_;
    const QString where = run.whereSql(params);
    const QString move = QStringLiteral("UPDATE %1 SET %2%3").arg(table, sets, where);
    if (!run.uniqueIndex_) return d.exec(move, params);
    db::Transaction tx(d);
    d.exec(move, params);
    unpark(d, table, column, follow);
    tx.commit();
}

void NumberInOrder(db::Database& d, const NumberedRun& run, const QStringList& orderBy) {
    const QString table = checkedName(run.table_), column = checkedName(run.column_);
    const QStringList order = checkedNames(orderBy);
    db::Params params;
    const QString where = run.whereSql(params);
    db::Transaction tx(d);
    const QString select = QStringLiteral("SELECT rowid FROM %1%2 ORDER BY %3").arg(table, where, order.join(", "));
    const db::Rows rows = d.query(select, params);
    auto place = static_cast<long long>(kPark);
    for (const auto& r : rows)
        d.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column), {db::Value(++place), r[0]});
    unpark(d, table, column, {});
    tx.commit();
}

}  // namespace brevane
