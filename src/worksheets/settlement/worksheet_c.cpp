#include "worksheets/settlement/worksheet_c.h"

#include "core/catalogue.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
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

// The cost centers that have a place in C: 15 to 43.99 but the TOTAL lines.
bool inC(double x) {
    const int n = static_cast<int>(WholeLineOf(x));
    return n >= 15 && n <= 43 && n != 28 && n != 39;
}

// C makes a row for every cost center of its range but the components that it carries on
// their whole line.
bool hasRow(double x) { return inC(x) && !CarriedOnItsLine(x); }

bool rowExists(double x) {
    return reportDb().queryOne(QStringLiteral("SELECT 1 FROM C WHERE CCNum = ?"), {CCRound(x)}).has_value();
}

// The amounts of a row as the make leaves them: 0, the reduction Null in the groups that have
// none.
const QString kNewRowAmounts = QStringLiteral("Total_1 = 0, Total_2 = 0, Ratio = 0, Title18_1 = 0, Title18_2 = 0, "
                                              "Other_1 = 0, Other_2 = 0, Charges = 0, Costs = 0, Reduction = ?, Net = 0");
Value newRowReduction(double x) {
    const int n = static_cast<int>(WholeLineOf(x));
    return (n >= 15 && n <= 27) || (n >= 40 && n <= 42) ? Value(0) : Value();
}

// The rows of x's line from x onward move up with their cost centers (a file may hold rows of
// components that C now carries on their line); x gets its row unless C carries it on its line.
void addToC(double x) {
    if (!inC(x)) return;
    auto& d = reportDb();
    const bool moves = d.queryOne(QStringLiteral("SELECT 1 FROM C WHERE CCNum >= ? AND CCNum < ?"),
                                  {CCRound(x), WholeLineOf(x) + 1})
                           .has_value();
    if (moves) ShiftNumbers(d, RestOfLineFrom("C", "CCNum", x), 0.01);
    if (hasRow(x)) {
        d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName) SELECT CCNum, CCName FROM CostCenters WHERE LineNum = ?"),
               {x});
        d.exec(QStringLiteral("UPDATE C SET %1 WHERE CCNum = ?").arg(kNewRowAmounts), {newRowReduction(x), x});
    }
    if (moves || hasRow(x)) EditWorksheets(QStringLiteral("C"), QStringLiteral("Chng"), 0);
}

// The row of C that carries cost center t: its own, or for a component carried on its line,
// the whole line's. 0 when C has none.
double carrierOf(double t) {
    if (rowExists(t)) return CCRound(t);
    if (CarriedOnItsLine(t) && rowExists(WholeLineOf(t))) return WholeLineOf(t);
    return 0;
}

// What was typed on x's row cannot follow a merge into a cost center that C has no row for
// (below line 15, from line 44 on): the deletion's log says so rather than lose it unsaid.
void tellNotMerged(double x, double t) {
    QStringList fields;
    for (const auto& c : CEnteredCells()) fields << QLatin1String(c.field);
    const auto row = reportDb().queryOne(
        QStringLiteral("SELECT %1 FROM C WHERE CCNum = ?").arg(fields.join(QStringLiteral(", "))), {CCRound(x)});
    if (!row) return;
    const QStringList entries = CEntriesOf(*row);
    if (entries.isEmpty()) return;
    LogMessage(QStringLiteral("Worksheet C: the amounts typed on line %1 (%2) were not summed into cost center %3, "
                              "which has no line on worksheet C.")
                   .arg(LineMessageText(lineKey(x)), entries.join(QStringLiteral(", ")), LineMessageText(lineKey(t))),
               mb::Exclamation, QStringLiteral("Warning: Worksheet C"));
}

void deleteFromC(double x, double t) {
    const double n = WholeLineOf(x);
    if (n == 28 || n == 39 || n == 44) return;
    auto& d = reportDb();
    // Deleting a whole line makes its first component the line. Where that component has no row
    // of its own (C carries it on its line), the line's row stays for it, so that its cost and
    // charges keep a place in C.
    const double first = CCRound(x + 0.01);
    const bool handOver = x == n && inC(x) && rowExists(x) && !rowExists(first) && CostCenterRow(first).has_value();
    const double into = t > 0 ? carrierOf(t) : 0;
    if (into > 0 && into != CCRound(x)) SumCostCenterRowInto("C", "CCNum", x, into, kAmounts);
    if (t > 0 && into == 0) tellNotMerged(x, t);
    if (handOver) {
        // Merged into a component this row carries (the one that takes the line's number, or
        // another of the line's), the line's amounts stay on it; otherwise it starts afresh.
        if (into != CCRound(x))
            d.exec(QStringLiteral("UPDATE C SET %1 WHERE CCNum = ?").arg(kNewRowAmounts), {newRowReduction(x), x});
        d.exec(QStringLiteral("UPDATE C SET CCName = (SELECT CCName FROM CostCenters WHERE LineNum = ?) WHERE CCNum = ?"),
               {first, x});
    } else {
        d.exec(QStringLiteral("DELETE FROM C WHERE CCNum = ?"), {x});
    }
    ShiftNumbers(d, RestOfLineAfter("C", "CCNum", x), -0.01);
    EditWorksheets(QStringLiteral("C"), QStringLiteral("Chng"), 0);
}

void renameInC(double x, const QString& name) {
    if (inC(x)) reportDb().exec(QStringLiteral("UPDATE C SET CCName = ? WHERE CCNum = ?"), {name, x});
}

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("C"), MAKE_C) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("C"), schemaOfC) &&
                        RegisterCostCenterFollower(QStringLiteral("C"), {.added = addToC, .deleted = deleteFromC,
                                                                         .renamed = renameInC});

}  // namespace

bool CarriedOnItsLine(double ccNum) {
    const LineKey key = lineKey(ccNum);
    return key % 100 != 0 && key / 100 >= 29 && key / 100 <= 38;
}

const std::vector<CEnteredCell>& CEnteredCells() {
    static const std::vector<CEnteredCell> cells = {{"Total_2", "Total 1.02"},
                                                    {"Title18_2", "Title XVIII 3.02"},
                                                    {"Other_2", "Other 4.02"},
                                                    {"Charges", "Title XVIII Charges 5"}};
    return cells;
}

QStringList CEntriesOf(const db::Row& row) {
    QStringList out;
    for (const auto& c : CEnteredCells()) {
        const Value& v = row[c.field];
        if (!v.isNull() && v.toDouble() != 0)
            out << QStringLiteral("%1 (%2)").arg(QLatin1String(c.name), NumberText(v));
    }
    return out;
}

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
