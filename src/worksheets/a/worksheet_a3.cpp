/*
 * Creates, calculates and prints table A3, whose rows hold one adjustment line each. MAKE_A3 lays
 * down the default rows, CALC_A3 fills in names and amounts from the cost centers and from other
 * worksheets' tables, and PRINT_A3 only reads the result. Make and calculation each work inside
 * one transaction and record themselves through EditWorksheets just before the commit. The
 * calculation updates rows and inserts none, so a line that is gone from the table is reported
 * instead of being made again. The entry points reach the rest of the program through the
 * worksheet catalogue.
 */
#include "worksheets/a/worksheet_a3.h"

#include "core/catalogue.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"

#include <cmath>
#include <unordered_map>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// One row of A3 as MAKE_A3 inserts it. A null pointer or a ccNum of 0 is stored as Null, not as
// empty text or zero, because the calculation tests CCNum for Null.
struct DefaultLine {
    double line;
    const char* description;
    const char* basis;
    const char* ccName;
    int ccNum;  // 0: the line adjusts no cost center
};

// Lines 13 to 17.3 are carried in from other worksheets by the calculation; 18 and 19 are
// blank lines for the preparer's own adjustments; 22 is the total.
const DefaultLine kDefaultLines[] = {
    {1, "Payments received ...", "B", nullptr, 0},
    {2, "Investment income", nullptr, nullptr, 0},
    {3, "Trade, quantity and time ...", "B", nullptr, 0},
    {4, "Refunds and rebates ...", "B", nullptr, 0},
    {5, "Laundry & linen service", nullptr, "Laundry & linen service", 7},
    {6, "Cafeteria--employees ...", "A", "Cafeteria", 9},
    {7, "Sale of medical and surgical ...", nullptr, "Central Services and Supply", 10},
    {8, "Sale of workshop products or ...", nullptr, nullptr, 0},
    {9, "Coffee shops & canteen", nullptr, nullptr, 0},
    {10, "Vending machines", nullptr, nullptr, 0},
    {11, "Rental of building or office ...", nullptr, nullptr, 0},
    {12, "Sale of scrap, waste, etc.", nullptr, nullptr, 0},
    {13, "Related organization transactions", "A-3-1", nullptr, 0},
    {14, "Provider-based physician adj.", "A-8-2", nullptr, 0},
    {15, "Respiratory therapy limit adj.", "A-8-4", nullptr, 0},
    {16, "Physical therapy limit adj.", "A-8-3", nullptr, 0},
    {17, "Respiratory therapy limit adj.", "A-8-5", nullptr, 0},
    {17.1, "Physical therapy limit adj.", "A-8-5", nullptr, 0},
    {17.2, "Occupational therapy limit adj.", "A-8-5", nullptr, 0},
    {17.3, "Speech pathology limit adj.", "A-8-5", nullptr, 0},
    {18, nullptr, nullptr, nullptr, 0},
    {19, nullptr, nullptr, nullptr, 0},
    {20, "Capital related costs-buildings", "A", "Capital related costs-buildings", 1},
    {21, "Capital related costs-equipment", "A", "Capital related costs-equipment", 2},
    {22, "TOTAL", nullptr, nullptr, 0},
};

// Gives an empty Value for a null pointer, so that a column without a default is stored as Null.
Value text(const char* s) { return s ? Value(QString::fromUtf8(s)) : Value(); }

}  // namespace

namespace {

// The fields of A-3 as it is made.
db::TableSchema schemaOfA3() {
    // Both MAKE_A3 and the catalogue's field list take the schema from here, so a field changed in
    // this one place changes in both.
    db::TableSchema t;
    t.name = QStringLiteral("A3");
    t.fields = {FieldSpec::currency("LineNum"),         FieldSpec::text("Description", 64, true),
                FieldSpec::text("Basis", 5, true),      FieldSpec::dbl("Amount"),
                FieldSpec::text("CCName", 40, true),    FieldSpec::currency("CCNum")};
    return t;
}

}  // namespace

void MAKE_A3() {
    auto& d = ws().db();
    db::Transaction tx(d);

    d.createTable(schemaOfA3());

    for (const auto& l : kDefaultLines)
        d.exec(QStringLiteral("INSERT INTO A3 (LineNum, Description, Basis, CCName, CCNum) VALUES (?, ?, ?, ?, ?)"),
               {l.line, text(l.description), text(l.basis), text(l.ccName), l.ccNum ? Value(l.ccNum) : Value()});
    // The unique index allows one row per LineNum, which the calculation relies on when it looks
    // up a single rowid for a line.
    d.createIndex(QStringLiteral("A3"), {QStringLiteral("ndxA3"), {QStringLiteral("LineNum")}, true, false});
    d.exec(QStringLiteral("UPDATE A3 SET Amount = 0"));

    EditWorksheets(QStringLiteral("A3"), QStringLiteral("Make"), 6);
    tx.commit();
}

// ---------------------------------------------------------------- calculation

namespace {

// Which provider types a carried line is filled for; applies() turns each value into a test of the
// type number.
enum class When { Always, Corf, NotCmhc };

// A line carried in from another worksheet, negated.
struct Carried {
    // Matches A3.LineNum and must be the exact number of the line, since the row is looked up by
    // equality.
    double line;
    const char* lineText;  // as the "No record found" message names it
    When when;
    const char* table;
    const char* keyField;
    int key;
    const char* field;
    bool liveTest;  // read only while the worksheet is live (the A-8-3, A-8-4, A-8-5 parts)
};

const Carried kCarried[] = {
    {13, "13", When::Always, "A31pB", "SeqNum", 999, "Col_5", false},
    {14, "14", When::Always, "A82", "LineNum", 101, "Adjustment", false},
    {15, "15", When::Corf, "A84p5", "LineNum", 46, "Col_1", true},
    {16, "16", When::Corf, "A83p6", "LineNum", 57, "Col_1", true},
    {17, "17", When::Corf, "A85p6R", "LineNum", 65, "Col_1", true},
    {17.1, "17.10", When::Corf, "A85p6P", "LineNum", 65, "Col_1", true},
    {17.2, "17.2", When::Always, "A85p6O", "LineNum", 65, "Col_1", true},
    {17.3, "17.3", When::NotCmhc, "A85p6S", "LineNum", 65, "Col_1", true},
};

// Provider type 4 gets all eight carried lines, type 5 gets only 13, 14 and 17.2, and other types
// get those three and 17.3.
bool applies(When when, int providerType) {
    switch (when) {
    case When::Always: return true;
    case When::Corf: return providerType == 4;
    case When::NotCmhc: return providerType != 5;
    }
    return false;
}

}  // namespace

void CALC_A3() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;
    // Logs a message and counts it, so the error count recorded at the end covers just the
    // messages sent through here. A direct call of LogMessage leaves the count alone.
    auto log = [&](const QString& text, int buttons = 0, const QString& title = {}) {
        LogMessage(text, buttons, title);
        ++errors;
    };

    // A cost-center number stays on its line whatever the amount: the carried lines need the
    // one the preparer entered even while their amount is 0. The carried lines start at 0.
    d.exec(QStringLiteral("UPDATE A3 SET CCName = NULL WHERE CCNum IS NULL"));
    // Int cuts 17.1, 17.2 and 17.3 down to 17, so the sub-lines are cleared too. A line that the
    // provider type rules out is skipped by the loop below and therefore stays at 0, not at the
    // amount of an earlier calculation.
    d.exec(QStringLiteral("UPDATE A3 SET Amount = 0 WHERE Int(LineNum) IN (13, 14, 15, 16, 17)"));

    // Cost-center names by number, keyed through lineKey so that lookups compare integers and not
    // doubles. emplace keeps the first entry of a key, so of two rows with the same number the one
    // with the lower rowid gives the name; rows without a number are left out.
    std::unordered_map<std::int64_t, Value> names;
    for (const auto& c : d.query(QStringLiteral("SELECT CCNum, CCName FROM CostCenters ORDER BY rowid")))
        if (const auto n = c[0].asNumber()) names.emplace(lineKey(*n), c[1]);

    // Cost-center names of the lines below 22.
    for (const auto& r : d.query(QStringLiteral("SELECT rowid, LineNum, CCNum, CCName, Amount FROM A3 "
                                                "WHERE LineNum < 22 ORDER BY LineNum"))) {
        const auto number = r[2].asNumber();
        // A line without a number has nothing to look up, and its name was cleared above.
        if (!number) continue;
        const auto it = names.find(lineKey(*number));
        if (it != names.end()) {
            // The row is written only when the name differs from the one stored.
            if (r[3] != it->second)
                d.exec(QStringLiteral("UPDATE A3 SET CCName = ? WHERE rowid = ?"), {it->second, r[0]});
        } else if (!r[4].isNull() && r[4].toDouble() != 0) {
            // An unknown number is an error only on a line with a nonzero amount; on an empty or
            // zero one it passes without a message. The name already on the line is kept in both
            // cases.
            log(QStringLiteral("The cost center number [%1] was not found in the Cost Centers table.rst")
                    .arg(NumberText(r[2])),
                mb::Critical, QStringLiteral("Error: CCNum Not In Cost Centers Table"));
        }
    }

    // The carried lines.
    const int providerType = ws().ProviderType;
    // Each carried line is worked out alone: find its row in A3, decide whether the source can be
    // read, then write the negated amount or 0.
    for (const auto& c : kCarried) {
        if (!applies(c.when, providerType)) continue;
        const Value rowid = d.scalar(QStringLiteral("SELECT rowid FROM A3 WHERE LineNum = ?"), {c.line});
        if (rowid.isNull()) {
            log(QStringLiteral("CALC_A3: No record found with LineNum=%1.").arg(QLatin1String(c.lineText)));
            continue;
        }
        const QString table = QLatin1String(c.table);
        // Stays 0 on every path that finds no source row, so the update at the end of the loop can
        // run in all cases.
        Value amount = 0;
        bool readable = d.tableExists(table);
        // Asked before the live test, which deletes the table of a worksheet that is not live.
        const bool registered =
            readable && !d.scalar(QStringLiteral("SELECT 1 FROM Worksheets WHERE Item = ?"), {table}).isNull();
        if (readable && c.liveTest && !TableIsLive(table)) {
            // The registry's check has just deleted the table of a worksheet that is not live
            // (killed and not made again, or never registered): the preparer is told what went.
            readable = false;
            // Sent directly and not through log, so this warning does not add to the error count.
            LogMessage(QStringLiteral("CALC_A3: Table %1 was deleted because its worksheet is not live in this report "
                                      "file (%2); line %3 takes nothing from it.")
                           .arg(table,
                                registered ? QStringLiteral("it was killed and not made again")
                                           : QStringLiteral("the file's list of worksheets has no entry for it"),
                                QLatin1String(c.lineText)),
                       mb::Exclamation, QStringLiteral("Warning: Worksheet A3 Table Deleted"));
        }
        if (readable) {
            const auto source =
                d.queryOne(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                               .arg(QLatin1String(c.field), table, QLatin1String(c.keyField)),
                           {c.key});
            // A missing row and an empty field are different cases: the missing row is an error
            // and leaves 0, while an empty field is carried on as Null.
            if (source) {
                const auto v = (*source)[0].asNumber();
                // A source value of 1500 becomes -1500 on the line.
                amount = v ? Value(0.0 - *v) : Value();  // 0 stays 0, not -0
            } else {
                // Taking a missing row as 0 would pass a wrong adjustment for a right one.
                log(QStringLiteral("CALC_A3: Line %1 takes its amount from %2 %3=%4, which was not found; the line is "
                                   "left at 0.")
                        .arg(QLatin1String(c.lineText), table, QLatin1String(c.keyField))
                        .arg(c.key),
                    mb::Critical, QStringLiteral("Error: Worksheet A3 Source Record Missing"));
            }
        } else if (!c.liveTest) {
            log(QStringLiteral("CALC_A3: Line %1 takes its amount from table %2, which this report file does not "
                               "have; the line is left at 0.")
                    .arg(QLatin1String(c.lineText), table),
                mb::Critical, QStringLiteral("Error: Worksheet A3 Source Record Missing"));
        }
        d.exec(QStringLiteral("UPDATE A3 SET Amount = ? WHERE rowid = ?"), {amount, rowid});
    }

    // The total of every line below 22, sub-lines included (empty amounts left out).
    const Value total = d.scalar(QStringLiteral("SELECT rowid FROM A3 WHERE LineNum = 22"));
    if (total.isNull()) {
        log(QStringLiteral("CALC_A3: No record found with LineNum=22."));
    } else {
        d.exec(QStringLiteral("UPDATE A3 SET Amount = (SELECT SUM(Amount) FROM A3 WHERE LineNum < 22) WHERE rowid = ?"),
               {total});
    }

    // An amount must name the cost center it adjusts; lines 13 and 14 post to worksheet A by
    // their own worksheets, and the total posts nowhere.
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, CCNum, Amount FROM A3 ORDER BY LineNum"))) {
        const auto line = r[0].asNumber();
        if (!line || RoundHalfAway(*line, 4) == 22) continue;
        const double whole = std::floor(RoundHalfAway(*line, 4));
        if (whole == 13 || whole == 14 || r[2].isNull()) continue;
        // Null amounts were passed over above, so this reports only a nonzero amount without a
        // number.
        if (r[1].isNull() && r[2].toDouble() != 0)
            log(QStringLiteral("There is an amount on line %1 which does not have a corresponding cost center number "
                               "entry.")
                    .arg(NumberText(r[0])),
                mb::Critical, QStringLiteral("Error: Amount Without Cost Center Entry"));
    }

    // The count is complete only here, after the last check; 0 means that no error was logged.
    EditWorksheets(QStringLiteral("A3"), QStringLiteral("Calc"), errors);
    tx.commit();
}

// ---------------------------------------------------------------- print

namespace {

void printA3Pages(int f) {
    // The line count starts high so that the first row already opens a page with its headings. An
    // empty table therefore prints no heading, just the closing rule.
    int lines = 999, page = 0;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT * FROM A3 ORDER BY LineNum"))) {
        if (lines > ws().LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("A-3"), page, lines);
            PrintCentered(f, QStringLiteral("Adjustments to Expenses"), 0);
            PrintLine(f);
            PrintLine(f, TabLine().at(68, "Expense classification on Worksheet A").text());
            PrintLine(f, TabLine().at(68, "to/from which the amount").text());
            PrintLine(f, TabLine().at(68, "is to be adjusted").text());
            PrintLine(f, TabLine()
                             .at(1, "CMS")
                             .at(6, "DESCRIPTION")
                             .at(43, "Basis")
                             .at(60, "Amount")
                             .at(68, "Cost center")
                             .at(122, "Line No.")
                             .text());
            PrintLine(f, TabLine().at(1, " #").at(44, "1").at(64, "2").at(69, "3").at(127, "4").text());
            lines += 7;
        }
        // The amount takes 13 columns from 53 and the rules 12 columns from 54, so both end at
        // column 65 and the rule sits under the figures.
        const QString amount = RightAlignText(FormatPrintNumber(r["Amount"], QStringLiteral("#,##0")), 13);
        const auto line = r["LineNum"].asNumber();
        // The total row prints a rule and then its figures, two lines in the page count. Having no
        // basis or cost center, it gives the description 44 columns in place of 34.
        if (line && RoundHalfAway(*line, 4) == 22) {
            PrintLine(f, TabLine().at(54, QString(12, QLatin1Char('-'))).text());
            PrintLine(f, TabLine()
                             .at(1, FormatLineNumber(r["LineNum"], 6))
                             .at(8, LeftAlignText(r["Description"], 44))
                             .at(53, amount)
                             .text());
            lines += 2;
        } else {
            PrintLine(f, TabLine()
                             .at(1, FormatLineNumber(r["LineNum"], 6))
                             .at(8, LeftAlignText(r["Description"], 34))
                             .at(43, LeftAlignText(r["Basis"], 9))
                             .at(53, amount)
                             .at(68, LeftAlignText(r["CCName"], 50))
                             .at(120, RightAlignText(NumberText(r["CCNum"]), 9))
                             .text());
            lines += 1;
        }
    }
    PrintLine(f, TabLine().at(54, QString(12, QLatin1Char('='))).text());
}

}  // namespace

// The layout is set before RunPrint, which is given printA3Pages to write the rows.
void PRINT_A3(int fileNumber) {
    SetPortraitLayout();
    RunPrint(fileNumber, QStringLiteral("A3"), printA3Pages);
}

namespace {
// Registration happens as this constant is initialized at program start. The calls are chained
// with &&, so one that returns false keeps the later ones from running.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A3"), MAKE_A3) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A3"), schemaOfA3) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("A3"), CALC_A3) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("A3"), PRINT_A3);
}

}  // namespace brevane
