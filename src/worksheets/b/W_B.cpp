#include "worksheets/b/W_B.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

namespace brevane {

using db::FieldSpec;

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
    d.createTable(t);

    d.exec(QStringLiteral("INSERT INTO B (LineNum, CCNum, CCName, CCType, LineType) "
                          "SELECT LineNum, CCNum, CCName, CCType, LineType FROM CostCenters ORDER BY LineNum"));
    d.exec(QStringLiteral("INSERT INTO B (LineNum, CCNum, CCName, CCType, LineType) VALUES (65, 65.0, ?, 'S', 'N')"),
           {"Negative Cost Center"});
    d.exec(QStringLiteral("INSERT INTO B (LineNum, CCNum, LineType, CCName) VALUES (66, 66.0, 'T', 'TOTAL')"));
    d.createIndex(QStringLiteral("B"), {QStringLiteral("ndxB"), {QStringLiteral("CCNum")}, true, false});

    for (const auto& cc : general) {
        const QString column = QuotedAmountColumn(CCColumnName(cc[0].toDouble()));
        const double line = cc[1].toDouble();
        d.exec(QStringLiteral("UPDATE B SET %1 = 0 WHERE LineNum >= ?").arg(column), {BStartLine(line)});
        if (CCRound(line) == 1.0) d.exec(QStringLiteral("UPDATE B SET %1 = 0 WHERE LineNum = 1").arg(column));
    }
    d.exec(QStringLiteral("UPDATE B SET SubTotal_1 = 0 WHERE LineNum > 2.99"));
    d.exec(QStringLiteral("UPDATE B SET Total = 0 WHERE LineNum BETWEEN 16 AND 65"));

    EditWorksheets(QStringLiteral("B"), QStringLiteral("Make"), 8);
    tx.commit();
}

}  // namespace brevane
