/*
 * Prints worksheets C, D and G as fixed-column forms from their stored tables, without changing an
 * amount. Each entry point sets the page layout and hands its body function to RunPrint, which
 * also gets the file number. A body reads its table in line order and keeps its own count of
 * printed lines; once the count passes LinesPerPage, the next row starts a page with the page
 * header and the column headings. The rules and blank lines hang on particular line numbers,
 * compared through lineKey, so a row that the table lacks takes its rule or heading with it.
 */
#include "worksheets/settlement/worksheet_c.h"
#include "worksheets/settlement/worksheet_d.h"
#include "worksheets/settlement/worksheet_g.h"

#include "core/catalogue.h"
#include "core/cell_validation.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/working_state.h"

#include <array>

namespace brevane {


namespace {

// The 13-character width sets the column grid of C and D: cells chained with add() land 13 columns
// apart, and the headings and rules are placed to match. A change of width must be carried through
// to those positions.
QString cell13(const db::Value& v, const QString& format) { return RightAlignText(FormatPrintNumber(v, format), 13); }

// ---------------------------------------------------------------- C

enum class CGroup { Corf, Cmhc, Other };

// The fraction is cut off before the comparison, so a subscripted line stays with its whole line:
// 39.5 becomes 39 and belongs to Cmhc, while 40 is the first line of Other.
CGroup cGroupOf(double ccNum) {
    const int whole = static_cast<int>(ccNum);
    return whole <= 28 ? CGroup::Corf : whole <= 39 ? CGroup::Cmhc : CGroup::Other;
}

// The heading texts of form columns 5, 6 and 8, five lines, per group.
using CHeading = std::array<std::array<const char*, 3>, 5>;
const CHeading kCorfHeading = {{{"", "", "Title XVIII"},
                                {"", "", "Costs Net of"},
                                {"Title XVIII", "Title XVIII", "Applicable"},
                                {"Charges", "Costs", "Reasonable"},
                                {"1/98-3/31/01", "1/98-3/31/01", "Cost Reduct."}}};
const CHeading kCmhcHeading = {{{"Title XVIII", "Title XVIII", "Title XVIII"},
                                {"Charges", "Costs", "Costs"},
                                {"on or After", "on or After", "Prior to"},
                                {"8/00, 1/02,", "8/00, 1/02,", "8/00, 1/02,"},
                                {"1/03 or 1/04", "1/03 or 1/04", "1/03 or 1/04"}}};
const CHeading kOtherHeading = {{{"", "", "Title XVIII"},
                                 {"", "", "Costs Net of"},
                                 {"Title XVIII", "Title XVIII", "Applicable"},
                                 {"Charges", "Costs", "Reasonable"},
                                 {"1/98-6/30/03", "1/98-6/30/03", "Cost Reduct."}}};

// Draws a rule under the amount columns of C. Each run is 12 characters, one less than a cell, so
// neighbouring columns stay apart: the cell at 74 to 86 gets its run at 75 to 86. Columns 87 to 99
// stay empty because the ratio is not added up.
QString cRule(QChar c) {
    const QString run(12, c);
    TabLine t;
    t.at(75, run).at(101, run);
    for (int i = 0; i < 5; ++i) t.add(QLatin1Char(' ') + run);
    return t.text();
}

void printCHeading(int f, CGroup group) {
    const CHeading& h = group == CGroup::Corf ? kCorfHeading : group == CGroup::Cmhc ? kCmhcHeading : kOtherHeading;
    // Form lines count from 1 and the array from 0, hence line - 1. The texts are centred in 13
    // characters at 126, 139 and 165, over the cells of Charges, Costs and Net. The reduction
    // column between them reads the same for every group and is written out directly.
    auto cell = [&](int line, int column) { return CenterText(QString::fromLatin1(h[line - 1][column]), 13); };
    PrintLine(f, TabLine().at(1, QStringLiteral("APPORTIONMENT OF PATIENT SERVICE COSTS")).text());
    for (int line = 1; line <= 2; ++line)
        PrintLine(f, TabLine().at(126, cell(line, 0)).at(139, cell(line, 1)).at(165, cell(line, 2)).text());
    PrintLine(f, TabLine()
                     .at(90, QStringLiteral("Ratio of"))
                     .at(126, cell(3, 0))
                     .at(139, cell(3, 1))
                     .at(157, QStringLiteral("Cost"))
                     .at(165, cell(3, 2))
                     .text());
    PrintLine(f, TabLine()
                     .at(90, QStringLiteral("Cost to"))
                     .at(104, QStringLiteral("Title"))
                     .at(118, QStringLiteral("All"))
                     .at(126, cell(4, 0))
                     .at(139, cell(4, 1))
                     .at(154, QStringLiteral("Reduction"))
                     .at(165, cell(4, 2))
                     .text());
    const QString word = group == CGroup::Corf   ? QStringLiteral("CORF")
                         : group == CGroup::Cmhc ? QStringLiteral("CMHC")
                                                 : QStringLiteral("OTHER");
    PrintLine(f, TabLine()
                     .at(1, QStringLiteral("CMS"))
                     .at(8, word + QStringLiteral(" REIMBURSABLE SERVICE COST CENTERS"))
                     .at(78, QStringLiteral("Totals"))
                     .at(90, QStringLiteral("Charges"))
                     .at(104, QStringLiteral("XVIII"))
                     .at(117, QStringLiteral("Other"))
                     .at(126, cell(5, 0))
                     .at(139, cell(5, 1))
                     .at(156, QStringLiteral("Amount"))
                     .at(165, cell(5, 2))
                     .text());
    TabLine numbers;
    numbers.at(3, QStringLiteral("#")).at(8, QStringLiteral("DESCRIPTION"));
    // The form's column numbers step by the cell width: column 1 stands at 80, column 2 at 93 and
    // column 8 at 171.
    for (int k = 1; k <= 8; ++k) numbers.at(80 + 13 * (k - 1), QString::number(k));
    PrintLine(f, numbers.text());
    PrintLine(f);
}

void printCBody(int f) {
    const QString amount = QStringLiteral("#,##0"), ratio = QStringLiteral("0.000000");
    // 999 stands for a full page: it makes the first row print the headings, and setting it again
    // at a change of group forces the next page in the same way.
    int page = 0, lines = 999;
    bool first = true;
    CGroup previous = CGroup::Corf;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT * FROM C ORDER BY CCNum"))) {
        const double cc = r["CCNum"].toDouble();
        const std::int64_t k = lineKey(cc);
        const CGroup group = cGroupOf(cc);
        // A group starts a page of its own at its first row, whichever line that is.
        if (!first && group != previous) {
            // The closing rule is printed before the page check below, so it ends the old group on
            // its own page and does not open the new one.
            PrintLine(f, cRule(QLatin1Char('=')));
            lines = 999;
        } else if (k == lineKey(28) || k == lineKey(39) || k == lineKey(44)) {
            // The single rule separates the cost centers from the TOTAL row that adds them up. It
            // counts as a printed line, so it can itself bring on the page break before that row.
            PrintLine(f, cRule(QLatin1Char('-')));
            lines += 1;
        }
        first = false;
        previous = group;
        if (lines > ws().LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("C"), page, lines);
            printCHeading(f, group);
            lines += 7;
        }
        // A row of C takes two printed lines: .01 with the costs, the ratio and the amounts
        // derived from them, and .02 with Total_2, Title18_2 and Other_2 beneath their
        // counterparts. The second line jumps from 74 to 100 because the ratio at 87 has no .02
        // value.
        TabLine l1;
        l1.at(1, FormatLineNumber(r["CCNum"], 6)).at(8, LeftAlignText(r["CCName"], 61)).at(69, QStringLiteral(".01"));
        l1.at(74, cell13(r["Total_1"], amount)).add(cell13(r["Ratio"], ratio));
        for (const char* field : {"Title18_1", "Other_1", "Charges", "Costs", "Reduction", "Net"})
            l1.add(cell13(r[field], amount));
        PrintLine(f, l1.text());
        PrintLine(f, TabLine()
                         .at(69, QStringLiteral(".02"))
                         .at(74, cell13(r["Total_2"], amount))
                         .at(100, cell13(r["Title18_2"], amount))
                         .add(cell13(r["Other_2"], amount))
                         .text());
        lines += 2;
        // No blank line follows 27, 38 or 43, so the rule and the TOTAL row come directly below
        // them, nor does one follow the TOTAL rows themselves. The match is exact: a subscripted
        // row such as 38.01 does get its blank line.
        if (k != lineKey(27) && k != lineKey(28) && k != lineKey(38) && k != lineKey(39) && k != lineKey(43) &&
            k != lineKey(44)) {
            PrintLine(f);
            lines += 1;
        }
        lines += 1;
    }
}

// ---------------------------------------------------------------- D

void printDPartIHeading(int f, bool twoColumns) {
    PrintCentered(f, QStringLiteral("Calculation of Reimbursement Settlement of Outpatient Rehabilitation Services - "
                                    "Title XVIII"));
    PrintLine(f);
    PrintLine(f, QStringLiteral("PART I - COMPUTATION OF REIMBURSEMENT SETTLEMENT"));
    PrintLine(f, QStringLiteral("CMS"));
    TabLine t;
    t.at(3, QStringLiteral("#")).at(8, QStringLiteral("DESCRIPTION")).at(112, QStringLiteral("1"));
    if (twoColumns) t.at(124, QStringLiteral("1.01"));
    PrintLine(f, t.text());
}

// Line 1.04 holds a ratio that prints as a percentage.
QString percent(const db::Value& v, const QString& format) {
    // A Null ratio gives an empty text, so a column that does not apply shows no stray percent
    // sign. A stored 0.8512 prints as 85.12%.
    const auto n = v.asNumber();
    return n ? FormatGridNumber(*n * 100, format) + QLatin1Char('%') : QString();
}

void printDBody(int f) {
    // The same two tests decide in CALC_D whether column 1.01 is filled, so the second heading and
    // the second rule appear just in the years that use that column.
    const bool twoColumns = SplitPeriod2000() || SplitPeriodYearEnd();
    const QString dashes(12, QLatin1Char('-'));
    int page = 0, lines = 999;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT * FROM D ORDER BY LineNum"))) {
        const std::int64_t k = lineKey(r["LineNum"].toDouble());
        auto is = [&](std::initializer_list<double> set) {
            for (double l : set)
                if (k == lineKey(l)) return true;
            return false;
        };
        if (lines > ws().LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("D"), page, lines);
            printDPartIHeading(f, twoColumns);
            lines += 5;
        }
        QString text = NzText(r["Description"]).toString();
        if (k == lineKey(2))
            text = QStringLiteral("Adjustment for the cost of services covered by Workers' Compensation, and other "
                                  "primary payers");
        else if (k == lineKey(6))
            text = QStringLiteral("Excess of reasonable cost over customary charges");
        TabLine t;
        t.at(1, FormatLineNumber(r["LineNum"], 6)).at(8, LeftAlignText(text, 97));
        if (k == lineKey(26)) {
            t.at(105, cell13(r["Col_1"], QStringLiteral("0.000000")));
        } else if (k == lineKey(1.04)) {
            t.at(105, RightAlignText(percent(r["Col_1"], QStringLiteral("#,##0.00")), 13))
                .add(RightAlignText(percent(r["Col_101"], QStringLiteral("0.00")), 13));
        } else {
            const bool ratio = k == lineKey(1.02);
            t.at(105, cell13(r["Col_1"], ratio ? QStringLiteral("#,##0.000") : QStringLiteral("#,##0")))
                .add(cell13(r["Col_101"], ratio ? QStringLiteral("0.000") : QStringLiteral("#,##0")));
        }
        PrintLine(f, t.text());
        lines += 1;
        // These rules close a group of amounts before the line that takes their result. They cover
        // column 1.01 only in a split year; the next set draws under column 1 alone. Each branch
        // must add to the count as many lines as it prints, or the page break shifts.
        if (is({2, 4, 6, 9, 11})) {
            PrintLine(f, TabLine().at(106, twoColumns ? dashes + QLatin1Char(' ') + dashes : dashes).text());
            lines += 1;
        } else if (is({14, 16, 18, 21.1, 22, 26, 27})) {
            PrintLine(f, TabLine().at(106, dashes).text());
            lines += 1;
        } else if (is({1, 1.05, 3, 7, 12, 15, 17, 27.1})) {
            PrintLine(f);
            lines += 1;
        } else if (k == lineKey(19)) {
            PrintLine(f, TabLine().at(106, QString(12, QLatin1Char('='))).text());
            PrintLine(f);
            PrintLine(f, QStringLiteral("PART II - COMPUTATION OF THE LESSER OF REASONABLE COST OR CUSTOMARY CHARGES"));
            PrintLine(f, QStringLiteral("CMS"));
            PrintLine(f, TabLine()
                             .at(3, QStringLiteral("#"))
                             .at(8, QStringLiteral("DESCRIPTION  Note: For CORF services rendered prior to 1/1/198 "
                                                   "CORFs complete line 22 only"))
                             .at(109, QStringLiteral("Amount"))
                             .text());
            lines += 5;
        } else if (k == lineKey(22.1)) {
            PrintLine(f, TabLine().at(106, QString(12, QLatin1Char('='))).text());
            PrintLine(f);
            lines += 2;
        }
    }
}

// ---------------------------------------------------------------- G

void printGBody(int f) {
    // A negative amount prints in parentheses. The space after the positive form takes the place
    // of the closing parenthesis, so the digits line up: "1,234 " above "(1,234)".
    const QString format = QStringLiteral("#,##0 ;(#,##0)");
    int page = 0, lines = 999;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT * FROM G ORDER BY LineNum"))) {
        const double n = r["LineNum"].toDouble();
        const std::int64_t k = lineKey(n);
        auto is = [&](std::initializer_list<int> set) {
            for (int l : set)
                if (k == lineKey(l)) return true;
            return false;
        };
        if (lines > ws().LinesPerPage) {
            PrintPageHeader(f, QStringLiteral("G"), page, lines);
            PrintCentered(f, QStringLiteral("Statement of Revenues and Expenses"));
            PrintLine(f);
            PrintLine(f, QStringLiteral("CMS"));
            PrintLine(f, QStringLiteral(" #"));
            lines += 5;
        }
        if (is({3, 5, 23, 24, 31, 32})) {
            PrintLine(f, TabLine().at(85, QString(13, QLatin1Char('-'))).text());
            lines += 1;
        }
        const bool outer = (k >= lineKey(1) && k <= lineKey(5)) || (k >= lineKey(23) && k <= lineKey(24)) ||
                           (k >= lineKey(31) && k <= lineKey(99.99));
        const bool inner =
            (k >= lineKey(5.01) && k <= lineKey(22.99)) || (k >= lineKey(24.01) && k <= lineKey(30.99));
        if (outer || inner) {
            const QString text = k == lineKey(2) ? QStringLiteral("Allowances and discounts on patients accounts")
                                                 : NzText(r["Description"]).toString();
            PrintLine(f, TabLine()
                             .at(1, FormatLineNumber(r["LineNum"], 6))
                             .at(8, LeftAlignText(text, 60))
                             .at(outer ? 85 : 69, cell13(r["Col_1"], format))
                             .text());
            lines += 1;
        }
        if (is({5, 24, 32})) {
            PrintLine(f, TabLine().at(85, QString(13, QLatin1Char('='))).text());
            PrintLine(f);
            lines += 2;
        }
    }
}

// The calls are joined with &&, so D and G are registered only if the call before them returned
// true. This runs when the program's static objects are initialised, before any print is asked for
// through the catalogue.
const bool registered = WorksheetCatalogue::instance().setPrint(QStringLiteral("C"), PRINT_C) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("D"), PRINT_D) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("G"), PRINT_G);

}  // namespace

// C needs the landscape page because its last cell ends at column 177; the cells of D end at
// column 130 and those of G at 97, which is why both use portrait. The layout is set before
// RunPrint starts the body.
void PRINT_C(int fileNumber) {
    SetLandscapeLayout();
    RunPrint(fileNumber, QStringLiteral("C"), printCBody);
}

void PRINT_D(int fileNumber) {
    SetPortraitLayout();
    RunPrint(fileNumber, QStringLiteral("D"), printDBody);
}

void PRINT_G(int fileNumber) {
    SetPortraitLayout();
    RunPrint(fileNumber, QStringLiteral("G"), printGBody);
}

}  // namespace brevane
