#include "worksheets/b/b_columns.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/line_text.h"
#include "core/rounding.h"
#include "costcenters/cost_centers.h"

#include <QRegularExpression>

namespace brevane {

namespace {

const QRegularExpression& columnPattern() {
    static const QRegularExpression p(QStringLiteral("\\A(CC|Recon)_([1-9][0-9]*)\\z"));
    return p;
}

}  // namespace

int CCColumnSuffix(double ccNum) {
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

}  // namespace brevane
