#include "worksheets/a/worksheet_a.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/long_operation.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "core/worksheet_rows.h"

#include <cmath>
#include <iterator>

namespace brevane {

using db::FieldSpec;

db::TableSchema SchemaOfA() {
    db::TableSchema t;
    t.name = QStringLiteral("A");
    t.fields = {FieldSpec::currency("LineNum"),    FieldSpec::currency("CCNum"), FieldSpec::text("CCName", 40),
                FieldSpec::dbl("CCGroup"),         FieldSpec::dbl("Salaries"),   FieldSpec::dbl("Other"),
                FieldSpec::dbl("Total"),           FieldSpec::dbl("Reclasses"),  FieldSpec::dbl("ReclassTB"),
                FieldSpec::dbl("Adjustments"),     FieldSpec::dbl("NetExpenses")};
    return t;
}

void MAKE_A() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(SchemaOfA());

    // Every cost center, whatever its group. A cost center may carry an empty name, which
    // this table does not take: it becomes an empty (Null) cell instead.
    d.exec(QStringLiteral("INSERT INTO A (LineNum, CCNum, CCName, CCGroup) "
                          "SELECT LineNum, CCNum, NULLIF(CCName, ''), CCGroup FROM CostCenters"));
    d.exec(QStringLiteral("INSERT INTO A (LineNum, CCName) VALUES (?, ?)"), {65, "TOTAL"});
    // Nulls are allowed, so the TOTAL row (no cost-center number) is indexed too.
    d.createIndex(QStringLiteral("A"), {QStringLiteral("ndxA"), {QStringLiteral("CCNum")}, true, false});
    d.exec(QStringLiteral("UPDATE A SET Salaries = 0, Other = 0, Total = 0, Reclasses = 0, ReclassTB = 0, "
                          "Adjustments = 0, NetExpenses = 0"));

    EditWorksheets(QStringLiteral("A"), QStringLiteral("Make"), 7);
    tx.commit();
}

// ---------------------------------------------------------------- calculation

namespace {

// The columns of A that the postings rebuild from 0: they are kept in memory while the
// postings run and written once at the end.
enum Posted { Reclasses, Adjustments };

// Adds the amount to the column of the row of that line, rounded to whole dollars; false when
// A has no such line.
bool post(WorksheetRows& a, double line, double amount, Posted column) {
    const int r = a.row(line);
    if (r < 0) return false;
    db::Cell& cell = a.cells(r)[column];
    cell = RoundHalfAway(db::nz(cell) + amount, 0);
    return true;
}

}  // namespace

void CALC_A() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int messages = 0;
    auto log = [&](const QString& text, int buttons = 0, const QString& title = {}) {
        LogMessage(text, buttons, title);
        ++messages;
    };
    // An empty amount on a filled line would empty the cost center's column and with it its
    // net expenses; it is posted as 0 and the preparer is told where it is missing.
    auto amountOf = [&](const db::Value& amount, const QString& item, const QString& where) {
        if (!amount.isNull()) return amount.toDouble();
        log(where + QStringLiteral(" has no amount; it was posted to worksheet A as 0."), mb::Exclamation,
            QStringLiteral("Warning: Worksheet ") + item + QStringLiteral(" Amount Missing"));
        return 0.0;
    };
    auto noMatch = [&](const QString& source, const db::Value& key) {
        log(QStringLiteral("No A record found matching the %1 record with line number: %2.").arg(source, NumberText(key)));
    };

    d.exec(QStringLiteral("UPDATE A SET Reclasses = 0, Adjustments = 0"));
    WorksheetRows a(d, {.table = QStringLiteral("A"),
                        .lineField = QStringLiteral("LineNum"),
                        .amounts = {QStringLiteral("Reclasses"), QStringLiteral("Adjustments")}});

    // Reclassifications of A-1: increases, then decreases (entry lines only, not the total).
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, UpCCNum, UpAmount FROM A1 "
                                                "WHERE UpCCNum > 0 AND LineNum < 30 ORDER BY rowid"))) {
        const double amount = amountOf(r[2], QStringLiteral("A1"),
                                       QStringLiteral("The increase of cost center %1 on line %2 of worksheet A-1")
                                           .arg(NumberText(r[1]), NumberText(r[0])));
        if (!post(a, r[1].toDouble(), amount, Reclasses)) noMatch(QStringLiteral("A1"), r[1]);
    }
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, DnCCNum, DnAmount FROM A1 "
                                                "WHERE DnCCNum > 0 AND LineNum < 30 ORDER BY rowid"))) {
        const double amount = amountOf(r[2], QStringLiteral("A1"),
                                       QStringLiteral("The decrease of cost center %1 on line %2 of worksheet A-1")
                                           .arg(NumberText(r[1]), NumberText(r[0])));
        if (!post(a, r[1].toDouble(), -amount, Reclasses)) noMatch(QStringLiteral("A1"), r[1]);
    }

    // Adjustments of A-3: every line that names a cost center. A line whose cost center A
    // lacks is reported only when it would change something.
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, CCNum, Amount FROM A3 "
                                                "WHERE CCNum IS NOT NULL ORDER BY rowid"))) {
        const double ccNum = r[1].toDouble();
        // An empty amount on a line whose cost center A lacks changes nothing anywhere.
        if (r[2].isNull() && !a.has(ccNum)) continue;
        const double amount = amountOf(r[2], QStringLiteral("A3"),
                                       QStringLiteral("Line %1 of worksheet A-3 (cost center %2)")
                                           .arg(NumberText(r[0]), NumberText(r[1])));
        if (!post(a, ccNum, amount, Adjustments) && amount != 0) noMatch(QStringLiteral("A3"), r[1]);
    }

    // Costs of related organizations, A-3-1 part B: entry rows, not the TOTALS row.
    for (const auto& r : d.query(QStringLiteral("SELECT SeqNum, LineNum, Col_5 FROM A31pB "
                                                "WHERE SeqNum < 999 ORDER BY rowid"))) {
        if (r[1].isNull()) {
            // No cost center to post to: worth a word only when there is something to post.
            if (!r[2].isNull() && r[2].toDouble() != 0)
                log(QStringLiteral("The A-3-1 part B entry %1 has no cost center number, so its adjustment of %2 "
                                   "was not posted to worksheet A.")
                        .arg(NumberText(r[0]), NumberText(r[2])),
                    mb::Exclamation, QStringLiteral("Warning: Worksheet A31pB Cost Center Missing"));
            continue;
        }
        const double amount = amountOf(r[2], QStringLiteral("A31pB"),
                                       QStringLiteral("The A-3-1 part B entry for cost center %1").arg(NumberText(r[1])));
        // The message names the source as it always has.
        if (!post(a, r[1].toDouble(), -amount, Adjustments)) noMatch(QStringLiteral("rst"), r[1]);
    }

    // Provider-based physicians, A-8-2: the physician lines, not the total line 101.
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, \"A_Line#\", Adjustment FROM A82 "
                                                "WHERE LineNum > 0 AND LineNum < 75 ORDER BY rowid"))) {
        if (r[1].isNull()) {
            if (!r[2].isNull() && r[2].toDouble() != 0)
                log(QStringLiteral("Line %1 of worksheet A-8-2 has no worksheet A line number, so its adjustment of %2 "
                                   "was not posted to worksheet A.")
                        .arg(NumberText(r[0]), NumberText(r[2])),
                    mb::Exclamation, QStringLiteral("Warning: Worksheet A82 Line Number Missing"));
            continue;
        }
        const double amount = amountOf(r[2], QStringLiteral("A82"),
                                       QStringLiteral("Line %1 of worksheet A-8-2 (worksheet A line %2)")
                                           .arg(NumberText(r[0]), NumberText(r[1])));
        if (!post(a, r[1].toDouble(), -amount, Adjustments)) noMatch(QStringLiteral("A82"), r[1]);
    }
    a.write(d);

    // The TOTAL row sums the cost-center lines (empty cells left out, not rounded).
    const db::Value total = d.scalar(QStringLiteral("SELECT rowid FROM A WHERE LineNum = 65 ORDER BY rowid DESC LIMIT 1"));
    if (total.isNull()) {
        log(QStringLiteral("No records found with line number: 65."));
    } else {
        const auto sums = d.queryOne(QStringLiteral(
            "SELECT SUM(Salaries) AS TotSal, SUM(Other) AS TotOth, SUM(Reclasses) AS TotRec, "
            "SUM(Adjustments) AS TotAdj FROM A WHERE LineNum BETWEEN 1 AND 64.99"));
        d.exec(QStringLiteral("UPDATE A SET Salaries = ?, Other = ?, Reclasses = ?, Adjustments = ? WHERE rowid = ?"),
               {(*sums)[0], (*sums)[1], (*sums)[2], (*sums)[3], total});
        const auto saved = d.queryOne(QStringLiteral("SELECT Salaries, Other FROM A WHERE rowid = ?"), {total});
        if (!(*saved)[0].isNull() && (*saved)[0].toDouble() < 0)
            log(QStringLiteral("The total Salaries [on line 65] cannot be less than zero.  Presently, this amount is "
                               "%1.")
                    .arg(NumberText((*saved)[0])),
                mb::Critical, QStringLiteral("Error: Total Salaries Less Than Zero"));
        if (!(*saved)[1].isNull() && (*saved)[1].toDouble() < 0)
            log(QStringLiteral("The total Other [on line 65] cannot be less than zero.  Presently, this amount is %1.")
                    .arg(NumberText((*saved)[1])),
                mb::Critical, QStringLiteral("Error: Total Other Less Than Zero"));
    }

    // The derived columns of every row, the TOTAL row included.
    d.exec(QStringLiteral("UPDATE A SET Total = Salaries + Other"));
    d.exec(QStringLiteral("UPDATE A SET ReclassTB = Total + Reclasses"));
    d.exec(QStringLiteral("UPDATE A SET NetExpenses = ReclassTB + Adjustments"));

    EditWorksheets(QStringLiteral("A"), QStringLiteral("Calc"), messages);
    tx.commit();
}

QString CheckLockedCell(const db::Value& ccNum, int column) {
    const auto n = ccNum.asNumber();
    if (n && column == 2) {
        const double whole = std::floor(RoundHalfAway(*n, 4));
        if (whole == 1 || whole == 2)
            return QStringLiteral("The cell you are attempting to input or modify does not accept changes.");
    }
    return {};
}

// ---------------------------------------------------------------- print

namespace {

struct Group {
    double from, to;
    QStringList heading;
};

const Group kGroups[] = {
    {0, 14.99, {QStringLiteral("GENERAL SERVICE COST CENTERS")}},
    {15, 27.99, {QStringLiteral("REIMBURSABLE SERVICE COST CENTERS"), QStringLiteral("CORF")}},
    {29, 38.99, {QStringLiteral("CMHC")}},
    {40, 43.99, {QStringLiteral("OTHER PROVIDERS")}},
    {45, 60.99, {QStringLiteral("NONREIMBURSABLE COST CENTERS")}},
    {61, 64.99, {QStringLiteral("CMHC NON-REIMBURSABLE COST CENTERS")}},
};

const char* const kAmountFields[] = {"Salaries",  "Other",       "Total",      "Reclasses",
                                     "ReclassTB", "Adjustments", "NetExpenses"};

// Seven segments under the amount fields (columns 64 to 154), each over the last twelve
// columns of its field.
QString amountRule(QChar c) {
    QString s;
    for (int i = 0; i < 7; ++i) s += QLatin1Char(' ') + QString(12, c);
    return TabLine().at(64, s).text();
}

void printAPages(int f) {
    int lines = 999, page = 0;
    bool printed[std::size(kGroups)] = {};
    // The fields a line prints, by place: LineNum, CCName, then the amounts in kAmountFields' order.
    static const QString sql = [] {
        QStringList fields{QStringLiteral("LineNum"), QStringLiteral("CCName")};
        for (const char* field : kAmountFields) fields << QString::fromLatin1(field);
        return QStringLiteral("SELECT %1 FROM A ORDER BY LineNum").arg(fields.join(QStringLiteral(", ")));
    }();
    for (const auto& r : ws().db().query(sql)) {
        if (lines > ws().LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("A"), page, lines);
            PrintCentered(f, QStringLiteral("Reclassification and Adjustment of Trial Balance of Expenses"), 0);
            PrintLine(f);
            PrintLine(f, TabLine().at(152, "Net").text());
            PrintLine(f, TabLine().at(117, "Reclassified").at(135, "Adjust-").at(147, "Expenses").text());
            PrintLine(f, TabLine().at(107, "Reclassi-").at(124, "Trial").at(134, "ments to").at(147, "for Cost").text());
            PrintLine(f, TabLine()
                             .at(1, "CMS")
                             .at(8, "COST CENTER DESCRIPTION")
                             .at(69, "Salaries")
                             .at(85, "Other")
                             .at(98, "Total")
                             .at(107, "fications")
                             .at(122, "Balance")
                             .at(134, "Expenses")
                             .at(145, "Allocation")
                             .text());
            PrintLine(f, TabLine()
                             .at(1, " #")
                             .at(73, "1")
                             .at(86, "2")
                             .at(99, "3")
                             .at(112, "4")
                             .at(125, "5")
                             .at(138, "6")
                             .at(151, "7")
                             .text());
            lines += 7;
        }

        const auto line = r[0].asNumber();
        bool headed = false;
        for (size_t g = 0; line && g < std::size(kGroups); ++g) {
            const double l = RoundHalfAway(*line, 4);
            if (printed[g] || l < kGroups[g].from || l > kGroups[g].to) continue;
            for (const auto& h : kGroups[g].heading) PrintLine(f, TabLine().at(6, h).text());
            lines += static_cast<int>(kGroups[g].heading.size());
            printed[g] = headed = true;
            break;
        }
        if (!headed && line && RoundHalfAway(*line, 4) == 65) {
            PrintLine(f, amountRule(QLatin1Char('-')));
            lines += 1;
        }

        TabLine t;
        t.at(1, FormatLineNumber(r[0], 5)).at(8, LeftAlignText(r[1], 55)).at(64, QString());
        for (int k = 0; k < static_cast<int>(std::size(kAmountFields)); ++k)
            t.add(RightAlignText(FormatPrintNumber(r[2 + k], QStringLiteral("#,##0")), 13));
        PrintLine(f, t.text());
        lines += 1;
        YieldToWindows();
    }
    PrintLine(f, amountRule(QLatin1Char('=')));
}

}  // namespace

void PRINT_A(int fileNumber) {
    SetLandscapeLayout();
    RunPrint(fileNumber, QStringLiteral("A"), printAPages);
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A"), MAKE_A) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A"), SchemaOfA) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("A"), CALC_A) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("A"), PRINT_A);
}

}  // namespace brevane
