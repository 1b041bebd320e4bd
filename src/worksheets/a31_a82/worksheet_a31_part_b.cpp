/*
 * Makes the table A31pB and recalculates it. The calculation goes over the table twice: each entry
 * row first gets its cost-center name and adjustment, then the sums are read back from the table
 * into row 999, so the second step relies on the first having been written. LookupCCName reports
 * an unknown number through its text, which is both stored as the name and tested to count the
 * error. Making and calculating each run in one transaction, with their entry in EditWorksheets
 * inside it.
 */
#include "worksheets/a31_a82/worksheet_a31_part_b.h"

#include "core/catalogue.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The fields of A-3-1 Part B as it is made.
db::TableSchema schemaOfA31pB() {
    db::TableSchema t;
    t.name = QStringLiteral("A31pB");
    t.fields = {FieldSpec::currency("SeqNum"), FieldSpec::currency("LineNum"), FieldSpec::text("Col_2", 128),
                FieldSpec::dbl("Col_3"),       FieldSpec::dbl("Col_4"),        FieldSpec::dbl("Col_5")};
    return t;
}

}  // namespace

void MAKE_A31pB() {
    auto& d = ws().db();
    db::Transaction tx(d);

    // SeqNum orders the entry rows (1, 2, 3, ...; 999 the TOTALS row); LineNum of an entry
    // row is the number of the cost center it adjusts.
    d.createTable(schemaOfA31pB());

    d.exec(QStringLiteral("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_4) VALUES (?, ?, ?, ?)"),
           {999, 5, "TOTALS", 0});
    // The insert names only Col_4 of the three amounts; this sets all of them to 0, so the new
    // total has no nulls.
    d.exec(QStringLiteral("UPDATE A31pB SET Col_3 = 0, Col_4 = 0, Col_5 = 0"));
    d.createIndex(QStringLiteral("A31pB"), {QStringLiteral("ndxA31pB"), {QStringLiteral("SeqNum")}, true, false});

    EditWorksheets(QStringLiteral("A31pB"), QStringLiteral("Make"), 0);
    tx.commit();
}

QString LookupCCName(double ccNum) {
    // The query compares for equality, so the number is passed through CCRound first.
    const auto row = ws().db().queryOne(QStringLiteral("SELECT CCName FROM CostCenters WHERE CCNum = ?"),
                                        {CCRound(ccNum)});
    // CALC_A31pB recognizes a failed lookup by the word " Invalid " with its spaces, so this text
    // and that test must change together.
    if (!row) return QStringLiteral("< Invalid CCNum >");
    return (*row)[0].toString();
}

void CALC_A31pB() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;

    d.exec(QStringLiteral("UPDATE A31pB SET Col_5 = 0"));
    const db::Rows rows =
        d.query(QStringLiteral("SELECT rowid, SeqNum, LineNum, Col_3, Col_4 FROM A31pB ORDER BY SeqNum"));

    // Entry rows: every row below the TOTALS row.
    for (const auto& r : rows) {
        // The rows are sorted by SeqNum, so the first one at 999 ends the entry rows.
        if (!r[1].isNull() && r[1].toDouble() >= 999) break;
        const double lineNum = r[2].toDouble();
        const QString name = LookupCCName(lineNum);
        Value adjustment;
        // The adjustment stays null when either amount is missing, and SUM then skips it. An
        // amount of 1000 with 800 allowable gives 200; 800 with 1000 gives -200 and the surplus
        // warning below.
        if (!r[3].isNull() && !r[4].isNull()) adjustment = Value(r[3].toDouble() - r[4].toDouble());
        d.exec(QStringLiteral("UPDATE A31pB SET Col_2 = ?, Col_5 = ? WHERE rowid = ?"), {name, adjustment, r[0]});
        if (name.contains(QLatin1String(" Invalid "))) {
            LogMessage(QStringLiteral("The cost center number [") + NumberText(lineNum) +
                           QStringLiteral("] was not found in the Cost Centers table."),
                       mb::Critical, QStringLiteral("Error: LineNum Not In Cost Centers Table"));
            ++errors;
        }
        if (!adjustment.isNull() && adjustment.toDouble() < 0)
            LogMessage(QStringLiteral("There is a Surplus of Allowable Expenses in column five on line ") +
                           NumberText(lineNum) + QStringLiteral("."),
                       mb::Exclamation, QStringLiteral("Warning: Surplus of Allowable Expenses"));
    }

    // The TOTALS row: a sum with nothing to add is 0, as the row was made, so that worksheet
    // A-3 and the prints never meet a blank total.
    const auto totals = d.queryOne(QStringLiteral("SELECT COALESCE(SUM(Col_3), 0), COALESCE(SUM(Col_4), 0), "
                                                  "COALESCE(SUM(Col_5), 0) FROM A31pB WHERE SeqNum < 999"));
    // Picks the row with the highest rowid if several carry 999, and the update by rowid then
    // touches that one alone.
    const auto totalsRow = d.queryOne(QStringLiteral("SELECT rowid FROM A31pB WHERE SeqNum = 999 ORDER BY rowid DESC"));
    if (totalsRow && totals) {
        d.exec(QStringLiteral("UPDATE A31pB SET Col_3 = ?, Col_4 = ?, Col_5 = ? WHERE rowid = ?"),
               {(*totals)[0], (*totals)[1], (*totals)[2], (*totalsRow)[0]});
    } else {
        LogMessage(QStringLiteral("CALC_A31pB: No record found with SeqNum = 999."), 0, QString());
        ++errors;
    }

    // Errors do not hold back the results: the names, adjustments and totals are committed along
    // with the error count.
    EditWorksheets(QStringLiteral("A31pB"), QStringLiteral("Calc"), errors);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A31pB"), MAKE_A31pB) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A31pB"), schemaOfA31pB) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("A31pB"), CALC_A31pB);
}

}  // namespace brevane
