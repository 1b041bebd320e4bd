#include "worksheets/settlement/worksheet_c.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/renumber.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_followers.h"
#include "costcenters/cost_centers.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

db::Database& reportDb() { return ws().db(); }

// The amounts of a row, in the table's order.
const QStringList kAmounts = {"Total_1", "Total_2", "Ratio",  "Title18_1", "Title18_2", "Other_1",
                              "Other_2", "Charges", "Costs", "Reduction", "Net"};

// The fields of C as it is made.
db::TableSchema schemaOfC() {
    db::TableSchema t;
    t.name = QStringLiteral("C");
    t.fields = {FieldSpec::currency(QStringLiteral("CCNum")), FieldSpec::text(QStringLiteral("CCName"), 255, true)};
    for (const QString& f : kAmounts) t.fields.push_back(FieldSpec::dbl(f));
    return t;
}

// C keeps a row for every cost center from 15 to 43.99 but the TOTAL lines.
bool hasRow(double x) {
    const int n = static_cast<int>(WholeLineOf(x));
    return n >= 15 && n <= 43 && n != 28 && n != 39;
}

// The new row takes the pattern of the make: the entered and computed amounts 0, the
// reduction Null in the groups that have none.
void addToC(double x) {
    if (!hasRow(x)) return;
    auto& d = reportDb();
    ShiftNumbers(d, RestOfLineFrom("C", "CCNum", x), 0.01);
    const int n = static_cast<int>(WholeLineOf(x));
    const bool reduction = (n >= 15 && n <= 27) || (n >= 40 && n <= 42);
    d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName, Total_1, Total_2, Ratio, Title18_1, Title18_2, Other_1, Other_2, "
                          "Charges, Costs, Reduction, Net) SELECT CCNum, CCName, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0 "
                          "FROM CostCenters WHERE LineNum = ?"),
           {reduction ? Value(0) : Value(), x});
    EditWorksheets(QStringLiteral("C"), QStringLiteral("Chng"), 0);
}

void deleteFromC(double x, double t) {
    const double n = WholeLineOf(x);
    if (n == 28 || n == 39 || n == 44) return;
    auto& d = reportDb();
    if (t > 0) SumCostCenterRowInto("C", "CCNum", x, t, kAmounts);
    d.exec(QStringLiteral("DELETE FROM C WHERE CCNum = ?"), {x});
    ShiftNumbers(d, RestOfLineAfter("C", "CCNum", x), -0.01);
    EditWorksheets(QStringLiteral("C"), QStringLiteral("Chng"), 0);
}

void renameInC(double x, const QString& name) {
    if (hasRow(x)) reportDb().exec(QStringLiteral("UPDATE C SET CCName = ? WHERE CCNum = ?"), {name, x});
}

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("C"), MAKE_C) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("C"), schemaOfC) &&
                        RegisterCostCenterFollower(QStringLiteral("C"), {.added = addToC, .deleted = deleteFromC,
                                                                         .renamed = renameInC});

}  // namespace

void MAKE_C() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfC());

    // The TOTAL lines belong to no cost center; the list never holds them, and C takes
    // them only as its own TOTAL rows.
    d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName) SELECT CCNum, CCName FROM CostCenters "
                          "WHERE CCNum BETWEEN 15 AND 43.99 AND CCNum NOT IN (28, 39, 44) ORDER BY CCNum"));
    for (int total : {28, 39, 44}) d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName) VALUES (?, 'TOTAL')"), {total});
    d.createIndex(QStringLiteral("C"), {QStringLiteral("ndxC"), {QStringLiteral("CCNum")}, true, false});

    d.exec(QStringLiteral("UPDATE C SET Total_1 = 0, Total_2 = 0, Title18_1 = 0, Title18_2 = 0, Other_1 = 0, "
                          "Other_2 = 0, Net = 0"));
    d.exec(QStringLiteral("UPDATE C SET Ratio = 0, Charges = 0, Costs = 0 WHERE CCNum NOT IN (28, 39, 44)"));
    d.exec(QStringLiteral("UPDATE C SET Reduction = 0 WHERE Int(CCNum) BETWEEN 1 AND 28 "
                          "OR Int(CCNum) BETWEEN 40 AND 42 OR Int(CCNum) = 44"));

    EditWorksheets(QStringLiteral("C"), QStringLiteral("Make"), 9);
    tx.commit();
}

}  // namespace brevane
