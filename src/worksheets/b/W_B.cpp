#include "worksheets/b/W_B.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

#include <map>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("B"), MAKE_B);

}  // namespace

int BStartLine(double lineNum) {
    const int hundredths = GetCCGroup(lineNum);
    if (hundredths == 100) return 3;
    int whole = hundredths / 100;
    const int fraction = hundredths % 100;
    if (fraction > 50 || (fraction == 50 && whole % 2 != 0)) ++whole;
    return whole;
}

void MAKE_B() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.dropTable(QStringLiteral("B"));

    db::TableSchema t;
    t.name = QStringLiteral("B");
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::dbl(QStringLiteral("CCNum")),
                FieldSpec::text(QStringLiteral("CCName"), 40, true), FieldSpec::text(QStringLiteral("CCType"), 1, true),
                FieldSpec::text(QStringLiteral("LineType"), 1, true), FieldSpec::dbl(QStringLiteral("NetExpenses"))};
    const auto general =
        d.query(QStringLiteral("SELECT CCNum, LineNum FROM CostCenters WHERE CCType = 'G' ORDER BY LineNum"));
    bool subTotalPlaced = false;
    for (const auto& cc : general) {
        const double n = cc[0].toDouble();
        if (!subTotalPlaced && CCRound(n) >= 4) {
            t.fields.push_back(FieldSpec::dbl(QStringLiteral("SubTotal_1")));
            subTotalPlaced = true;
        }
        t.fields.push_back(FieldSpec::dbl(CCColumnName(n)));
    }
    // The cost centers of lines 7, 9 and 10 always exist, so this only keeps the table's
    // shape whole should every general-service line be below 4.
    if (!subTotalPlaced) t.fields.push_back(FieldSpec::dbl(QStringLiteral("SubTotal_1")));
    t.fields.push_back(FieldSpec::dbl(QStringLiteral("Total")));
    RefuseTooManyColumns(QStringLiteral("B"), static_cast<qsizetype>(t.fields.size()));
    d.createTable(t);

    // Every row is written once, with its zeros in place: a cell of a general-service column
    // is 0 from the column's start line down (the column of line 1 also on row 1) and Null
    // above; SubTotal_1 is 0 from line 3, Total on lines 16 to 65. NetExpenses stays Null.
    std::map<QString, QString> zeroFrom;
    db::Params params;
    for (const auto& cc : general) {
        const double line = cc[1].toDouble();
        params.push_back(BStartLine(line));
        zeroFrom[CCColumnName(cc[0].toDouble())] =
            QStringLiteral("CASE WHEN LineNum >= ?%1%2 THEN 0 END")
                .arg(params.size())
                .arg(CCRound(line) == 1.0 ? QStringLiteral(" OR LineNum = 1") : QString());
    }
    zeroFrom[QStringLiteral("SubTotal_1")] = QStringLiteral("CASE WHEN LineNum > 2.99 THEN 0 END");
    zeroFrom[QStringLiteral("Total")] = QStringLiteral("CASE WHEN LineNum BETWEEN 16 AND 65 THEN 0 END");
    QStringList targets, sources;
    for (const auto& f : t.fields) {
        if (f.name == QLatin1String("NetExpenses")) continue;
        const auto z = zeroFrom.find(f.name);
        targets << (z == zeroFrom.end() ? db::quoteIdent(f.name) : QuotedAmountColumn(f.name));
        sources << (z == zeroFrom.end() ? db::quoteIdent(f.name) : z->second);
    }
    params.push_back(Value(QStringLiteral("Negative Cost Center")));
    {
        // The rows in the order of their lines, 65 and 66 last. The cells are 0 and Null, the
        // texts copied from the cost-center list under the same rules.
        db::RowsMeetTheirChecks known(d);
        // The narrow rows are put in order first, so that the wide ones are never sorted.
        d.exec(QStringLiteral("INSERT INTO B (%1) WITH rows AS MATERIALIZED ("
                              "SELECT 0 AS k, LineNum, CCNum, CCName, CCType, LineType FROM CostCenters "
                              "UNION ALL SELECT 1, 65, 65.0, ?%3, 'S', 'N' "
                              "UNION ALL SELECT 2, 66, 66.0, 'TOTAL', NULL, 'T' ORDER BY k, LineNum) "
                              "SELECT %2 FROM rows")
                   .arg(targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")))
                   .arg(params.size()),
               params);
    }
    d.createIndex(QStringLiteral("B"), {QStringLiteral("ndxB"), {QStringLiteral("CCNum")}, true, false});

    EditWorksheets(QStringLiteral("B"), QStringLiteral("Make"), 8);
    tx.commit();
}

}  // namespace brevane
