#include "worksheets/a/worksheet_a1.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"

#include <unordered_map>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The fields of A-1 as it is made.
db::TableSchema schemaOfA1() {
    db::TableSchema t;
    t.name = QStringLiteral("A1");
    // Line and sequence numbers are whole, while cost center numbers are doubles because sub-lines
    // carry a fraction, as the two decimals in print show.
    t.fields = {FieldSpec::integer("SeqNum"),        FieldSpec::integer("LineNum"), FieldSpec::text("Explanation", 240),
                FieldSpec::text("Code", 1),          FieldSpec::text("UpCCName", 240), FieldSpec::dbl("UpCCNum"),
                FieldSpec::dbl("UpAmount"),          FieldSpec::text("DnCCName", 240), FieldSpec::dbl("DnCCNum"),
                FieldSpec::dbl("DnAmount")};
    return t;
}

}  // namespace

void MAKE_A1() {
    auto& d = ws().db();
    db::Transaction tx(d);

    d.createTable(schemaOfA1());

    d.exec(QStringLiteral("INSERT INTO A1 (SeqNum, LineNum, Explanation, UpAmount, DnAmount) VALUES (?, ?, ?, ?, ?)"),
           {999, 30, "TOTAL RECLASSIFICATIONS", 0, 0});
    // Two numbered lines cannot share a SeqNum; lines still without one are accepted, since a
    // unique index does not treat Nulls as duplicates.
    d.createIndex(QStringLiteral("A1"), {QStringLiteral("ndxA1"), {QStringLiteral("SeqNum")}, true, false});

    EditWorksheets(QStringLiteral("A1"), QStringLiteral("Make"), 0);
    tx.commit();
}

// ---------------------------------------------------------------- calculation

namespace {

// An entry line: the walks over the entry lines stop at the first row that is not below 30.
bool isEntryLine(const db::Row& r) {
    const auto line = r["LineNum"].asNumber();
    // A row without a line number counts as no entry line and so ends a walk too.
    return line && *line < 30;
}

// The column names of one half of an entry, so that the name refresh runs the same code for
// increases and decreases.
struct Side {
    const char* name;    // UpCCName / DnCCName
    const char* number;  // UpCCNum / DnCCNum
    const char* amount;  // UpAmount / DnAmount
};
const Side kSides[] = {{"UpCCName", "UpCCNum", "UpAmount"}, {"DnCCName", "DnCCNum", "DnAmount"}};

}  // namespace

// The rows are read once, before any update, and both walks use that snapshot. The totals must
// therefore be read again from the table before they are compared.
void CALC_A1() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;

    // In SeqNum order, the total row (999) last. A line without a SeqNum (files where the edit
    // window numbered new lines only when it was opened again) takes its line number's place.
    const db::Rows rows =
        d.query(QStringLiteral("SELECT rowid, * FROM A1 ORDER BY COALESCE(SeqNum, LineNum), LineNum, rowid"));

    // The total row: the last row of line 30.
    const db::Row* total = nullptr;
    for (const auto& r : rows)
        if (r["LineNum"].asNumber() == 30.0) total = &r;
    if (!total) {
        // The names and entries are still checked without a total row; only the summing and the
        // balance test are left out, and this message is not counted in errors.
        LogMessage(QStringLiteral("CALC_A1: No total record found."));
    } else {
        // Value 0 is the rowid, because the query selects it ahead of the table's own columns.
        d.exec(QStringLiteral("UPDATE A1 SET UpAmount = 0, DnAmount = 0 WHERE rowid = ?"), {total->values()[0]});
    }

    // Names: a side that names a cost center shows the cost center's current name. An empty
    // stored name is left for the edit window's tidy to fill.
    std::unordered_map<std::int64_t, Value> names;
    for (const auto& c : d.query(QStringLiteral("SELECT CCNum, CCName FROM CostCenters ORDER BY LineNum"))) {
        // The first center with a given key wins, as emplace keeps an existing entry; with the
        // query's order that is the one with the lowest LineNum.
        if (const auto n = c[0].asNumber()) names.emplace(lineKey(*n), c[1]);
    }
    for (const auto& r : rows) {
        if (!isEntryLine(r)) break;
        for (const auto& side : kSides) {
            const auto number = r[side.number].asNumber();
            // A side with an empty, zero or negative number names no cost center, so whatever name
            // it holds stays.
            if (!number || *number <= 0) continue;
            const auto it = names.find(lineKey(*number));
            if (it == names.end() || it->second.isNull() || it->second.toString().isEmpty()) continue;
            const Value stored = r[side.name];
            if (stored.isNull() || stored.toString() == it->second.toString()) continue;
            // A column name cannot be bound as a parameter, so it is spliced in from the fixed
            // names of kSides; the name and the rowid are bound.
            d.exec(QStringLiteral("UPDATE A1 SET %1 = ? WHERE rowid = ?").arg(QLatin1String(side.name)),
                   {it->second, r.values()[0]});
        }
    }

    // Entries: an amount on a side whose cost-center number is 0 goes nowhere.
    for (const auto& r : rows) {
        if (!isEntryLine(r)) break;
        const QString line = NumberText(r["LineNum"]);
        // An empty number does not compare equal to 0, so this reports only a stored 0. An empty
        // amount counts as 0 and is not reported.
        if (r["UpCCNum"].asNumber() == 0.0 && r["UpAmount"].asNumber().value_or(0) != 0) {
            ++errors;
            LogMessage(QStringLiteral("There is an increase amount entered on line %1which does not have a "
                                      "corresponding cost center number entry.")
                           .arg(line),
                       mb::Critical, QStringLiteral("Error: UpAmount Without Cost Center Entry"));
        }
        if (r["DnCCNum"].asNumber() == 0.0 && r["DnAmount"].asNumber().value_or(0) != 0) {
            ++errors;
            LogMessage(QStringLiteral("There is a decrease amount entered on line %1which does not have a "
                                      "corresponding cost center number entry.")
                           .arg(line),
                       mb::Critical, QStringLiteral("Error: DnAmount Without Cost Center Entry"));
        }
    }

    if (total) {
        const Value rowid = total->values()[0];
        // With the total row alone, SUM would give Null, so the zeros written earlier are kept.
        if (rows.size() > 1) {
            const auto sums = d.queryOne(QStringLiteral(
                "SELECT SUM(UpAmount) AS UpTot, SUM(DnAmount) AS DnTot FROM A1 WHERE LineNum < 30"));
            d.exec(QStringLiteral("UPDATE A1 SET UpAmount = ?, DnAmount = ? WHERE rowid = ?"),
                   {(*sums)[0], (*sums)[1], rowid});
        }
        const auto saved = d.queryOne(QStringLiteral("SELECT UpAmount, DnAmount FROM A1 WHERE rowid = ?"), {rowid});
        // A side with no amounts at all sums to Null, and the comparison is then skipped.
        // Otherwise 0.1 + 0.2 against 0.3 passes, as both round to 0.30, while 100.00 against
        // 100.01 is reported.
        const Value up = (*saved)[0], dn = (*saved)[1];
        // Compared to the cent, so that sums of amounts with cents do not differ by a
        // binary rounding residue.
        if (!up.isNull() && !dn.isNull() && RoundHalfAway(up.toDouble(), 2) != RoundHalfAway(dn.toDouble(), 2)) {
            ++errors;
            LogMessage(QStringLiteral("Federal regulations require that the sum of Worksheet A1's increases equals the "
                                      "sum of its deceases.  [Currently, the increases sum to %1 while the decreases "
                                      "sum to %2.]")
                           .arg(NumberText(up), NumberText(dn)),
                       mb::Critical, QStringLiteral("Error: Worksheet A1 Not In Balance"));
        }
    }

    EditWorksheets(QStringLiteral("A1"), QStringLiteral("Calc"), errors);
    tx.commit();
}

// ---------------------------------------------------------------- print

namespace {

// Each segment lies under the last twelve columns of a 13-wide amount: 75 to 87 gives 76 to 87,
// and 117 to 129 gives 118 to 129.
QString rule(QChar c) { return TabLine().at(76, QString(12, c)).at(118, QString(12, c)).text(); }

void printA1Pages(int f) {
    // Starting at 999 lines makes the first row open a page with its headings.
    int lines = 999, page = 0;
    const QString amount = QStringLiteral("#,##0");
    // A line without a SeqNum (files where the edit window numbered new lines only when it was
    // opened again) prints ahead of the numbered lines, in the order it was added.
    for (const auto& r : ws().db().query(QStringLiteral("SELECT * FROM A1 ORDER BY SeqNum, rowid"))) {
        if (lines > ws().LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("A-1"), page, lines);
            PrintCentered(f, QStringLiteral("Reclassifications"), 0);
            PrintLine(f);
            PrintLine(f);
            // Each banner is 15 + 11 + 14 = 40 columns wide, so they span 48 to 87 and 90 to 129,
            // exactly the increase and decrease columns below.
            PrintLine(f, TabLine()
                             .at(8, "EXPLANATION OF")
                             .at(48, QString(15, '-') + " Increases " + QString(14, '-') + "  " + QString(15, '-') +
                                         " Decreases " + QString(14, '-'))
                             .text());
            PrintLine(f, TabLine()
                             .at(1, "CMS")
                             .at(8, "RECLASSIFICATION")
                             .at(42, "Code")
                             .at(48, "COST CENTER")
                             .at(71, "LINE")
                             .at(82, "AMOUNT")
                             .at(90, "COST CENTER")
                             .at(113, "LINE")
                             .at(124, "AMOUNT")
                             .text());
            PrintLine(f, TabLine()
                             .at(1, " #")
                             .at(8, "ENTRY")
                             .at(44, "1")
                             .at(52, "2")
                             .at(72, "3")
                             .at(85, "4")
                             .at(94, "5")
                             .at(114, "6")
                             .at(127, "7")
                             .text());
            // The title, two blank lines and three heading lines.
            lines += 6;
        }
        const bool isTotal = r["LineNum"].asNumber() == 30.0;
        // The page test has already run for this row, so both rules stay on the same page as the
        // total they enclose.
        if (isTotal) {
            PrintLine(f, rule(QLatin1Char('-')));
            lines += 1;
        }
        TabLine t;
        // Positions reached by add depend on the widths before them: the one-character code at 44
        // and three blanks put the name at 48, and the increase amount ending at 87 plus two
        // blanks puts the other name at 90.
        t.at(1, FormatLineNumber(r["LineNum"], 6))
            .at(8, LeftAlignText(r["Explanation"], 36))
            .at(44, NzText(r["Code"]).toString())
            .add(QStringLiteral("   "))
            .add(LeftAlignText(NzText(r["UpCCName"]), 20))
            .at(68, RightAlignText(FormatPrintNumber(r["UpCCNum"], QStringLiteral("0.00")), 7))
            .at(75, RightAlignText(FormatPrintNumber(r["UpAmount"], amount), 13))
            .add(QStringLiteral("  "))
            .add(LeftAlignText(r["DnCCName"], 20))
            .at(110, RightAlignText(FormatPrintNumber(r["DnCCNum"], QStringLiteral("##0.00")), 7))
            .add(RightAlignText(FormatPrintNumber(r["DnAmount"], amount), 13));
        PrintLine(f, t.text());
        lines += 1;
        if (isTotal) {
            PrintLine(f, rule(QLatin1Char('=')));
            lines += 1;
        }
    }
}

}  // namespace

void PRINT_A1(int fileNumber) {
    // PRINT_A selects landscape, so the layout is set here before the pages are produced.
    SetPortraitLayout();
    RunPrint(fileNumber, QStringLiteral("A1"), printA1Pages);
}

namespace {
// Initializing this constant is what enters the four routines in the catalogue; the chain stops at
// the first registration that returns false.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A1"), MAKE_A1) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A1"), schemaOfA1) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("A1"), CALC_A1) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("A1"), PRINT_A1);
}

}  // namespace brevane
