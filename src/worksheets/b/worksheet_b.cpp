#include "worksheets/b/worksheet_b.h"

#include "core/catalogue.h"
#include "core/line_key.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

#include <algorithm>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The fields of B before the columns of the general-service cost centers, which follow the
// cost-center list.
db::TableSchema leadingFieldsOfB() {
    db::TableSchema t;
    t.name = QStringLiteral("B");
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::dbl(QStringLiteral("CCNum")),
                FieldSpec::text(QStringLiteral("CCName"), 40, true), FieldSpec::text(QStringLiteral("CCType"), 1, true),
                FieldSpec::text(QStringLiteral("LineType"), 1, true)};
    return t;
}

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("B"), MAKE_B) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("B"), leadingFieldsOfB);

}  // namespace

int BStartLine(double lineNum) {
    const LineKey line = lineKey(lineNum);
    if (line == 100) return 3;
    return static_cast<int>(RoundHalfEven(lineOfKey(line), 0));
}

namespace {

// The rows of a new B in the order they are written, with the fixed fields first: the
// narrow rows are put in order alone, so that the wide ones are never sorted. Takes the name
// of line 65 as parameter ?N.
QString newRowsCte(qsizetype nameParameter) {
    return QStringLiteral("WITH rows AS MATERIALIZED ("
                          "SELECT 0 AS k, LineNum, CCNum, CCName, CCType, LineType FROM CostCenters "
                          "UNION ALL SELECT 1, 65, 65.0, ?%1, 'S', 'N' "
                          "UNION ALL SELECT 2, 66, 66.0, 'TOTAL', NULL, 'T' ORDER BY k, LineNum) ")
        .arg(nameParameter);
}

const QString kNegativeCostCenter = QStringLiteral("Negative Cost Center");

// Drops B and makes the table again for the list's general-service cost centers, without rows.
std::vector<BColumn> makeTable(db::Database& d, db::TableSchema& t) {
    d.dropTable(QStringLiteral("B"));
    t = leadingFieldsOfB();
    // Every general-service column is 0 from its start line down (the column of line 1 also on
    // row 1) and Null above; SubTotal_1 is 0 from line 3, Total on lines 16 to 65; NetExpenses
    // stays Null.
    std::vector<BColumn> columns{{QStringLiteral("NetExpenses"), std::nullopt}};
    const auto general =
        d.query(QStringLiteral("SELECT CCNum, LineNum FROM CostCenters WHERE CCType = 'G' ORDER BY LineNum"));
    bool subTotalPlaced = false;
    const BColumn subTotal{QStringLiteral("SubTotal_1"), BColumn::Zeros{300, INT_MAX, false}};
    for (const auto& cc : general) {
        const double n = cc[0].toDouble(), line = cc[1].toDouble();
        if (!subTotalPlaced && CCRound(n) >= 4) {
            columns.push_back(subTotal);
            subTotalPlaced = true;
        }
        columns.push_back({CCColumnName(n), BColumn::Zeros{100 * BStartLine(line), INT_MAX, CCRound(line) == 1.0}});
    }
    // The cost centers of lines 7, 9 and 10 always exist, so this only keeps the table's
    // shape whole should every general-service line be below 4.
    if (!subTotalPlaced) columns.push_back(subTotal);
    columns.push_back({QStringLiteral("Total"), BColumn::Zeros{1600, 6500, false}});
    for (const auto& c : columns) t.fields.push_back(FieldSpec::dbl(c.name));
    RefuseTooManyColumns(QStringLiteral("B"), static_cast<qsizetype>(t.fields.size()));
    d.createTable(t);
    return columns;
}

void finishTable(db::Database& d) {
    d.createIndex(QStringLiteral("B"), {QStringLiteral("ndxB"), {QStringLiteral("CCNum")}, true, false});
    EditWorksheets(QStringLiteral("B"), QStringLiteral("Make"), 8);
}

}  // namespace

void MAKE_B() {
    auto& d = ws().db();
    db::Transaction tx(d);
    db::TableSchema t;
    const std::vector<BColumn> columns = makeTable(d, t);

    // Every row is written once, with its zeros in place.
    QStringList targets, sources;
    db::Params params;
    for (const auto& f : t.fields) {
        if (f.name == QLatin1String("NetExpenses")) continue;
        const auto c = std::find_if(columns.begin(), columns.end(), [&](const BColumn& b) { return b.name == f.name; });
        if (c == columns.end()) {
            targets << db::quoteIdent(f.name);
            sources << db::quoteIdent(f.name);
            continue;
        }
        targets << QuotedAmountColumn(f.name);
        QString when;
        params.push_back(lineOfKey(c->zeros->from));
        when = QStringLiteral("LineNum >= ?%1").arg(params.size());
        if (c->zeros->to != INT_MAX) {
            params.push_back(lineOfKey(c->zeros->to));
            when += QStringLiteral(" AND LineNum <= ?%1").arg(params.size());
        }
        if (c->zeros->alsoLine1) when += QStringLiteral(" OR LineNum = 1");
        sources << QStringLiteral("CASE WHEN %1 THEN 0 END").arg(when);
    }
    params.push_back(Value(kNegativeCostCenter));
    {
        // The cells are 0 and Null, the texts copied from the cost-center list under the same rules.
        db::RowsMeetTheirChecks known(d);
        d.exec(QStringLiteral("INSERT INTO B (%1) %2SELECT %3 FROM rows")
                   .arg(targets.join(QStringLiteral(", ")), newRowsCte(params.size()), sources.join(QStringLiteral(", "))),
               params);
    }
    finishTable(d);
    tx.commit();
}

std::vector<BColumn> MakeEmptyB() {
    auto& d = ws().db();
    db::Transaction tx(d);
    db::TableSchema t;
    std::vector<BColumn> columns = makeTable(d, t);
    finishTable(d);
    tx.commit();
    return columns;
}

void ForEachNewBRow(db::Database& d, const std::function<void(const db::RowView&)>& f) {
    d.forEachRow(newRowsCte(1) + QStringLiteral("SELECT LineNum, CCNum, CCName, CCType, LineType FROM rows"),
                 {Value(kNegativeCostCenter)}, f);
}

}  // namespace brevane
