/*
 * Supplies the starting contents of worksheet D and tells whether the open report's fiscal year
 * runs past certain dates. During static initialization the catalogue receives the make and the
 * field list under the name D. When the make runs, it builds the table from that same field list,
 * fills it from the fixed lines and records itself, all in one transaction. The date questions
 * read the fiscal year from the working state at each call and touch no table.
 */
#include "worksheets/settlement/worksheet_d.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The fields of D as it is made.
db::TableSchema schemaOfD() {
    db::TableSchema t;
    t.name = QStringLiteral("D");
    // The names here must match the columns that MAKE_D's INSERT spells out; renaming one means
    // changing both.
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::text(QStringLiteral("Description"), 255, true),
                FieldSpec::dbl(QStringLiteral("Col_1")), FieldSpec::dbl(QStringLiteral("Col_101"))};
    return t;
}

// Runs as the program initializes its statics. The && chain hands over the fields only if setting
// the make returned true. The schema goes in as a function, so the same definition serves the
// catalogue and MAKE_D.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("D"), MAKE_D) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("D"), schemaOfD);

// Both comparisons are strict: a year that begins or ends on the day itself does not run across
// it. For 1 August 2000, the year 1/1/2000 to 12/31/2000 does, but one that starts on 8/1/2000
// does not.
bool runsAcross(const QDate& day) { return ws().FiscalYearStart < day && ws().FiscalYearEnd > day; }

}  // namespace

const std::vector<DDefaultLine>& DefaultDLines() {
    static const std::vector<DDefaultLine> lines = {
        {1, "Cost of provider services", true, true},
        {1.01, "CMHC PPS payments including outlier payments", false, true},
        {1.02, "1996 CMHC specific payment to cost ratio (obtain this ratio from your intermediary)", false, true},
        {1.03, "Line 1, column 1 times 1.02", false, true},
        {1.04, "Line 1.01 divided by line 1.03", false, true},
        {1.05, "CMHC transitional corridor payment", false, true},
        {1.1, "Cost of CORF prior to 1/1/1998", true, false},
        {2, "Adj. for services covered by ...", true, true},
        {3, "Subtotal", true, true},
        {4, "Deductible billed to program patients", true, true},
        {5, "Total amount reimbursable to provider ...", true, true},
        {6, "Excess of reasonable cost over ...", true, false},
        {7, "Subtotal", true, true},
        {8, "80 percent of costs", true, false},
        {9, "Coinsurance billed to prog. patients", true, true},
        {10, "Net cost for comparison", true, true},
        {11, "Reimbursable bad debts", true, true},
        {11.01, "Reimbursable bad debts for duel eligible beneficiaries", true, true},
        {11.02, "Adjusted reimbursable bad debts", true, false},
        {12, "TOTAL COST", true, true},
        {13, "Recovery of unreimbursed cost ...", false, false},
        {14, "80 percent of unreimbursed cost ...", false, false},
        {15, "Total cost", true, false},
        {16, "Sequestration adjustment", true, false},
        {16.5, "Other adjustments", true, false},
        {17, "Adjusted total cost", true, false},
        {17.01, "Sequestration adjustment", true, false},
        {18, "Interim payments", true, false},
        {18.5, "Tentative settlement (For intermediary use only)", true, false},
        {19, "Balance due Provider/Program", true, false},
        {20, "Reasonable cost of services", false, false},
        {21, "Cost of services", true, false},
        {21.1, "Cost of services for CORFs", true, false},
        {22, "TOTAL charges for medicare services", true, false},
        {22.1, "TOTAL CORF charges for medicare", true, false},
        {23, "Customary charges", false, false},
        {24, "Aggregate amount actually collected ...", true, false},
        {25, "Amount that would have been ...", true, false},
        {26, "Ratio ...", true, false},
        {27, "Total customary charges", true, false},
        {27.1, "Total customary CORF charges", true, false},
        {28, "Excess of customary charges over ...", true, false},
        {29, "Excess of reasonable cost ...", true, false},
    };
    return lines;
}

void MAKE_D() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfD());
    for (const auto& line : DefaultDLines())
        d.exec(QStringLiteral("INSERT INTO D (LineNum, Description, Col_1, Col_101) VALUES (?, ?, ?, ?)"),
               {line.lineNum, line.description, line.col1 ? Value(0) : Value(), line.col101 ? Value(0) : Value()});
    // A line number entered twice in the default list would make this unique index fail, and with
    // it the make.
    d.createIndex(QStringLiteral("D"), {QStringLiteral("ndxD"), {QStringLiteral("LineNum")}, true, false});
    EditWorksheets(QStringLiteral("D"), QStringLiteral("Make"), 10);
    tx.commit();
}

bool SplitPeriod2000() { return runsAcross(QDate(2000, 8, 1)); }

// A calendar year ends on 31 December itself, so it gives false; a year from 7/1/2001 to 6/30/2002
// gives true through the first date.
bool SplitPeriodYearEnd() {
    return runsAcross(QDate(2001, 12, 31)) || runsAcross(QDate(2002, 12, 31)) || runsAcross(QDate(2003, 12, 31));
}

}  // namespace brevane
