/*
 * Creates, calculates and prints the table of interim payments and settlements, one row per form
 * line. Line numbers carry the logic: sub-lines below .50 are payments to the provider and add,
 * those from .50 on go to the program and subtract, and .99 holds the subtotal. The make and
 * calculate routines each work in one transaction and record their run through EditWorksheets
 * before committing. Printing reads the stored amounts without recalculating, so CALC_S1 has to
 * run first if entries have changed. The routines are reached through the worksheet catalogue,
 * where they are registered at start-up.
 */
#include "worksheets/s/worksheet_s1.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

struct DefaultLine {
    double line;
    const char* description;
};

const DefaultLine kDefaultLines[] = {
    {1, "Total interim payments ..."},
    {2, "Interim payments payable ..."},
    {3.01, "Lump sums ... to Provider"},
    {3.02, "Lump sums ... to Provider"},
    {3.03, "Lump sums ... to Provider"},
    {3.04, "Lump sums ... to Provider"},
    {3.05, "Lump sums ... to Provider"},
    {3.5, "Lump sums ... to Program"},
    {3.51, "Lump sums ... to Program"},
    {3.52, "Lump sums ... to Program"},
    {3.53, "Lump sums ... to Program"},
    {3.54, "Lump sums ... to Program"},
    {3.99, "SUBTOTAL"},
    {4, "TOTAL INTERIM PAYMENTS"},
    {5, "Items Below for INTERMEDIARIES:"},
    {5.01, "Settlement ... to Provider"},
    {5.02, "Settlement ... to Provider"},
    {5.03, "Settlement ... to Provider"},
    {5.5, "Settlement ... to Program"},
    {5.51, "Settlement ... to Program"},
    {5.52, "Settlement ... to Program"},
    {5.99, "SUBTOTAL"},
    {6.01, "Net settlement ... to Provider"},
    {6.02, "Net settlement ... to Program"},
    {7, "TOTAL MEDICARE PROGRAM LIABILITY"},
    {8, ""},  // the intermediary's name, entered later
    {9, ""},  // the intermediary's number, entered later
};

}  // namespace

namespace {

// The fields of S-1 as it is made.
db::TableSchema schemaOfS1() {
    // This function is also registered with setFields, so a field changed here changes both the
    // table that is made and the field list the catalogue gives out.
    db::TableSchema t;
    t.name = QStringLiteral("S1");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("Description", 40, true), FieldSpec::date("Date"),
                FieldSpec::dbl("Amount")};
    return t;
}

}  // namespace

void MAKE_S1() {
    auto& d = ws().db();
    // The table, its rows, the index and the Make entry are committed together at the end of the
    // routine.
    db::Transaction tx(d);

    d.createTable(schemaOfS1());

    for (const auto& l : kDefaultLines)
        d.exec(QStringLiteral("INSERT INTO S1 (LineNum, Description) VALUES (?, ?)"), {l.line, l.description});
    // Line 5 is a heading and line 8 holds a name: neither carries an amount.
    d.exec(QStringLiteral("UPDATE S1 SET Amount = 0 WHERE LineNum NOT IN (5, 8)"));
    // The index is unique, so a line number listed twice in kDefaultLines would make this step
    // fail.
    d.createIndex(QStringLiteral("S1"), {QStringLiteral("ndxS1"), {QStringLiteral("LineNum")}, true, false});

    EditWorksheets(QStringLiteral("S1"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {

// The sum of the amounts of a range of lines; no rows, or Null amounts only, count as 0.
double sumOf(db::Database& d, double from, double to) {
    return NzNumber(d.scalar(QStringLiteral("SELECT SUM(Amount) AS TotAmt FROM S1 WHERE LineNum BETWEEN ? AND ?"),
                             {from, to}))
        .toDouble();
}

// Writes a result line; a missing line is reported and counted instead.
void setResult(db::Database& d, double line, double amount, int& errors) {
    // changes() refers to the statement just run, so no other statement may come between the
    // update and the test.
    d.exec(QStringLiteral("UPDATE S1 SET Amount = ? WHERE LineNum = ?"), {amount, line});
    if (d.changes() == 0) {
        LogMessage(QStringLiteral("CALC_S1: No record found with LineNum = ") + QString::number(line), mb::OkOnly,
                   QString());
        ++errors;
    }
}

}  // namespace

void CALC_S1() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;

    // The result lines start from 0, so that a stale subtotal never feeds its own sum.
    d.exec(QStringLiteral("UPDATE S1 SET Amount = 0 WHERE LineNum IN (3.99, 4, 5.99)"));

    // Lump sums: program to provider less provider to program.
    setResult(d, 3.99, sumOf(d, 3.01, 3.49) - sumOf(d, 3.5, 3.98), errors);
    const double interim = NzNumber(d.scalar(QStringLiteral("SELECT SUM(Amount) AS TotAmt FROM S1 "
                                                            "WHERE LineNum IN (1, 2, 3.99)")))
                               .toDouble();
    setResult(d, 4, interim, errors);
    setResult(d, 5.99, sumOf(d, 5.01, 5.49) - sumOf(d, 5.5, 5.98), errors);

    // Missing result lines do not stop the calculation; the lines that do exist are still updated
    // and committed, together with the error count.
    EditWorksheets(QStringLiteral("S1"), QStringLiteral("Calc"), errors);
    tx.commit();
}

namespace {

void printS1Heading(int f) {
    PrintCentered(f, QStringLiteral("Analysis of Payments to Outpatient Rehabilitation Providers"));
    PrintCentered(f, QStringLiteral("for Services Rendered to Program Beneficiaries"));
    PrintLine(f);
    PrintLine(f, TabLine().at(79, QStringLiteral("Part B")).text());
    PrintLine(f, TabLine()
                     .at(1, QStringLiteral("CMS"))
                     .at(8, QStringLiteral("DESCRIPTION"))
                     .at(69, QStringLiteral("Mo/Dy/Year"))
                     .at(86, QStringLiteral("Amount"))
                     .text());
    PrintLine(f, TabLine().at(1, QStringLiteral(" #")).at(75, QStringLiteral("1")).at(87, QStringLiteral("2")).text());
}

// S-1's pages, into the print file f.
void printS1Pages(int f) {
    // Must equal the number of lines printS1Heading prints: two centred titles, a blank line and
    // three caption lines.
    constexpr int kHeadingLines = 6;
    // Must equal the lines of the foot: four blank, the intermediary line, three blank and the
    // signature line.
    constexpr int kFootLines = 9;

    // Starts above the page length so that the first row opens the first page. With no rows at
    // all, page stays 0.
    int lines = 999;
    int page = 0;
    auto newPage = [&] {
        PrintPageHeader(f, QStringLiteral("S-1"), page, lines);
        printS1Heading(f);
        lines += kHeadingLines;
    };

    QString name;
    QString number;
    for (const auto& row : ws().db().query(QStringLiteral("SELECT * FROM S1 ORDER BY LineNum"))) {
        // Every printed line counts, so that many sub-lines break onto pages of their own.
        if (lines > ws().LinesPerPage) newPage();
        // Comparing whole hundredths avoids testing fractions such as 3.99 for equality.
        const long long n = lineKey(row["LineNum"]);
        if (n == 399 || n == 400 || n == 599 || n == 700) {
            // The rule starts at column 79 and is 13 wide, exactly the place of the amounts it
            // stands above.
            PrintLine(f, TabLine().at(79, QString(13, QLatin1Char('-'))).text());
            ++lines;
        } else if (n == 500) {
            PrintLine(f);
            PrintLine(f);
            lines += 2;
        } else if (n == 800) {
            name = row["Description"].toString();
        } else if (n == 900) {
            number = row["Description"].toString();
        }
        if (n < 800) {
            const db::Value date = row["Date"];
            // Each field ends before the next begins: the description fills 8 to 67, the date 69
            // to 78 and the amount 79 to 91. In the date pattern MM is the month; lower-case mm
            // would print minutes.
            PrintLine(f, TabLine()
                             .at(1, FormatLineNumber(row["LineNum"], 6))
                             .at(8, LeftAlignText(row["Description"], 60))
                             .at(69, RightAlignText(date.isNull() ? db::Value()
                                                                  : db::Value(date.toDate().toString(
                                                                        QStringLiteral("MM/dd/yyyy"))),
                                                    10))
                             .at(79, RightAlignText(FormatPrintNumber(row["Amount"], QStringLiteral("#,##0")), 13))
                             .text());
            ++lines;
        }
        if (n == 599) {
            PrintLine(f);
            ++lines;
        }
    }

    // The foot stays together on the last page.
    if (page > 0 && lines + kFootLines > ws().LinesPerPage) newPage();
    for (int i = 0; i < 4; ++i) PrintLine(f);
    PrintLine(f, QStringLiteral("Name of Intermediary: ") + LeftAlignText(name, 40) +
                     QStringLiteral("  Intermediary Number: ") + number);
    for (int i = 0; i < 3; ++i) PrintLine(f);
    PrintLine(f, QStringLiteral("Signature of Authorized Person: ") + QString(45, QLatin1Char('_')) +
                     QStringLiteral("  Date: ") + QString(20, QLatin1Char('_')));
}

}  // namespace

void PRINT_S1(int fileNumber) {
    SetPortraitLayout();
    // RunPrint calls printS1Pages with the print file to write to, so the page routine itself
    // neither opens nor closes a file.
    RunPrint(fileNumber, QStringLiteral("S1"), printS1Pages);
}

namespace {
// The && chain stops at the first call that returns false, and the registrations after it would
// then not be made.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("S1"), MAKE_S1) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("S1"), schemaOfS1) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("S1"), CALC_S1) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("S1"), PRINT_S1);
}

}  // namespace brevane
