/*
 * Prints the three parts of worksheet A-3-1 as fixed-width text, read straight from their tables.
 * PRINT_A31x chooses the layout and hands printA31Pages to RunPrint, which runs it on the print
 * file. Page breaks rest on a line counter kept by hand: each block adds the number of lines it
 * has just printed, so a line added or removed needs its count changed as well. Headings are built
 * once with TabLine, and the rows repeat the same tab positions, so the two must be moved
 * together.
 */
#include "worksheets/a31_a82/worksheet_a31.h"

#include "core/catalogue.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/working_state.h"
#include "worksheets/a31_a82/amount_text.h"

namespace brevane {

using db::Value;

namespace {

const QString kName = QStringLiteral("A-3-1");
const QString kTitle = QStringLiteral("Statement of Costs of Services from Related Organizations");

QString dashes(int n, QChar c = QLatin1Char('-')) { return QString(n, c); }

// A percentage with two decimals and no leading zero: 50.00, .00.
QString percentText(const Value& v) {
    // Null or non-numeric input gives empty text, and the printed cell is then just the percent
    // sign.
    if (v.isNull() || !v.isNumeric()) return {};
    QString t = FormatGridNumber(v.toDouble(), QStringLiteral("#,##0.00"));
    // Only a lone zero before the point goes: 0.50 becomes .50, while 10.00 does not start with
    // "0." and stays. For a negative the zero is at index 1, so -0.50 becomes -.50.
    if (t.startsWith(QLatin1String("0."))) t.remove(0, 1);
    else if (t.startsWith(QLatin1String("-0."))) t.remove(1, 1);
    return t;
}

// The form's line number of the n-th row of a part whose numbered lines run to `last`:
// 1 to last, then last.01, last.02 and so on.
double formLine(double seq, int last) { return seq <= last ? seq : last + (seq - last) / 100.0; }

// Three lines, which printA31Pages adds to its counter as a fixed 3.
const QStringList kPartBHeadings = {
    TabLine().at(7, dashes(10) + " Location and Amount Included on Worksheet A, column 5 " + dashes(10))
        .at(89, "Amount").text(),
    TabLine().at(7, "Line COST CENTER").at(76, "Amount").at(86, "Allowable  Adjustments").text(),
    TabLine().add(" #").at(8, "1").at(16, "2").at(78, "3").at(91, "4").at(104, "5").text(),
};

// Ten lines with the blank ones, counted as a fixed 10 where they are printed.
const QStringList kPartCIntroduction = {
    "C. Interrelationship to related organization(s):",
    "",
    "The Secretary, by virtue of authority granted under section 1814 (b)(1) of the Social Security Act,",
    "requires that you furnish the information requested under Part C of this worksheet.",
    "",
    "This information is used by the Health Care Financing Administration and its intermediaries in determining that",
    "the costs applicable to services, facilities and supplies furnished by organizations related to you by common",
    "ownership or control, represent reasonable costs as determined under section 1861 of the Social Security Act.",
    "If you do not provide all or any part of the requested information, the cost report is considered incomplete",
    "and not acceptable for purposes of claiming reimbursement under title XVIII.",
};

// Five lines; with the blank line printed before them they make the 6 added to the counter.
const QStringList kPartCHeadings = {
    TabLine().at(43, dashes(23) + " Related Organization(s) " + dashes(22)).text(),
    TabLine().at(43, "Percentage").at(89, "Percent").at(99, "Type").text(),
    TabLine().at(51, "of").at(94, "of").at(99, "of").text(),
    TabLine().at(5, "Symbol").at(16, "Name").at(44, "Ownership Name").at(87, "Ownership   Business").text(),
    TabLine().add(" #").at(8, "1").at(18, "2").at(49, "3").at(55, "4").at(92, "5").at(100, "6").text(),
};

// Nine lines, printed after the last row of part C. The row loop there stops 20 lines early to
// leave room for them.
const QStringList kLegend = {
    TabLine().at(7, "A.  Individual has financial interest (stockholder, partner, etc.) in both related "
                    "organization and in provider").text(),
    TabLine().at(7, "B.  Corporation, partnership or other organization has financial interest in provider").text(),
    TabLine().at(7, "C.  Provider has financial interest in corporation, partnership, or other organization").text(),
    TabLine().at(7, "D.  Director, officer, administrator or key person of provider or relative of such person has "
                    "financial interest").text(),
    TabLine().at(11, "in related organization").text(),
    TabLine().at(7, "E.  Individual is director, officer, administrator, or key person of provider and related "
                    "organization").text(),
    TabLine().at(7, "F.  Director, officer, administrator or key person of related organization or relative of such "
                    "person has").text(),
    TabLine().at(11, "financial interest in provider").text(),
    TabLine().at(7, "G.  Other: (financial or non-financial -- specify:)").text(),
};

// A-3-1's pages, into the print file f.
void printA31Pages(int f) {
    auto& s = ws();
    auto& d = s.db();
    int lineCounter = 999, pageCounter = 0;
    auto line = [&](const QString& text = {}) { PrintLine(f, text); };
    // The title and the blank line are the 2 counted here; the page header gets the counters
    // themselves.
    auto pageTop = [&] {
        PrintPageHeader(f, kName, pageCounter, lineCounter);
        PrintCentered(f, kTitle);
        line();
        lineCounter += 2;
    };

    // Part A: always.
    const auto a = d.queryOne(QStringLiteral("SELECT Answer FROM A31pA"));
    // A missing row or a null answer counts as No. The comparison ignores case and looks at the
    // first letter only.
    const bool yes = a && (*a)[0].toString().left(1).toUpper() == QLatin1String("Y");
    PrintPageHeader(f, kName, pageCounter, lineCounter);
    PrintCentered(f, kTitle);
    line();
    line("A. Are there any costs included in Worksheet A which resulted from transactions with related");
    line(TabLine()
             .add("   organizations as defined in CMS Pub. 15-I, chapter 10?")
             .at(100, yes ? QStringLiteral("Yes") : QStringLiteral("No"))
             .text());
    line();
    line();
    // The title, the two lines of the question and three blank lines make 6.
    lineCounter += 6;

    if (yes) {
        // Part B.
        bool first = true;
        for (const auto& r : d.query(QStringLiteral("SELECT * FROM A31pB ORDER BY SeqNum"))) {
            // Headings come with the first row and again on each new page, so an empty table
            // prints none. A new page is started only when the current one is full, which lets
            // part B begin right below part A.
            if (first || lineCounter > s.LinesPerPage) {
                if (lineCounter > s.LinesPerPage) pageTop();
                if (first) {
                    line("B. Costs Incurred and Adjustment Required as Result of Transactions with Related "
                         "Organizations:");
                    line();
                    lineCounter += 2;
                }
                for (const QString& h : kPartBHeadings) line(h);
                lineCounter += 3;
                first = false;
            }
            // Takes the started line by value, pads it to position 69 and adds three fields of 13.
            // The first covers 69 to 81, so its last digit stands above the end of the 12 dashes
            // that start at 70.
            auto amounts = [&](TabLine t) {
                t.at(69, QString());
                for (const char* c : {"Col_3", "Col_4", "Col_5"}) t.add(RightAlignText(PrintAmountText(r[c]), 13));
                return t.text();
            };
            const double seq = r["SeqNum"].toDouble();
            // The TOTALS row, stored as 999 and so read last, prints its own LineNum between a
            // single and a double rule. Entry rows print a form line worked out from SeqNum,
            // followed by the cost center number.
            if (seq > 90) {
                const QString rule = TabLine().at(70, dashes(12) + " " + dashes(12) + " " + dashes(12)).text();
                line(rule);
                line(amounts(TabLine().add(FormatLineNumber(r["LineNum"], 4)).at(12, LeftAlignText(r["Col_2"], 56))));
                // The double rule is made from a copy, because replace changes the string it is
                // called on.
                line(QString(rule).replace(QLatin1Char('-'), QLatin1Char('=')));
                lineCounter += 3;
            } else {
                line(amounts(TabLine()
                                 .add(FormatLineNumber(Value(formLine(seq, 4)), 4))
                                 .add(FormatLineNumber(r["LineNum"], 6))
                                 .at(12, LeftAlignText(r["Col_2"], 56))));
                ++lineCounter;
            }
        }
        line();
        line();
        lineCounter += 2;

        // Part C.
        first = true;
        for (const auto& r : d.query(QStringLiteral("SELECT * FROM A31pC ORDER BY SeqNum"))) {
            // The 20 lines held back take the two blank lines and nine legend lines that follow
            // the last row, so the legend stays on the page with it.
            if (first || lineCounter > s.LinesPerPage - 20) {
                if (lineCounter > s.LinesPerPage - 20) pageTop();
                if (first) {
                    for (const QString& t : kPartCIntroduction) line(t);
                    lineCounter += 10;
                }
                line();
                for (const QString& h : kPartCHeadings) line(h);
                lineCounter += 6;
                first = false;
            }
            // Each text is cut to end before the next tab stop: the name starts at 16 with width
            // 27 and so leaves a gap before 44.
            line(TabLine()
                     .add(" ")
                     .add(FormatLineNumber(Value(formLine(r["SeqNum"].toDouble(), 5)), 5))
                     .add(" ")
                     .add(LeftAlignText(r["Symbol"], 3))
                     .at(16, LeftAlignText(r["Col_2"], 27))
                     .at(44, RightAlignText(percentText(r["Col_3"]), 8) + "%")
                     .at(54, LeftAlignText(r["Col_4"], 31))
                     .at(87, RightAlignText(percentText(r["Col_5"]), 8) + "%")
                     .at(99, LeftAlignText(r["Col_6"], 18))
                     .text());
            ++lineCounter;
        }
        // These lines are not counted, because nothing is printed after them.
        line();
        line();
        for (const QString& l : kLegend) line(l);
    }
}

}  // namespace

void PRINT_A31x(int fileNumber) {
    // The layout comes first, since the page breaks depend on the LinesPerPage in the working
    // state.
    SetPortraitLayout();
    RunPrint(fileNumber, QStringLiteral("A31x"), printA31Pages);
}

namespace {
// All three tables share one print function and one print name, so asking for any part prints the
// whole worksheet. The chain stops at the first registration that returns false.
const bool registered =
    WorksheetCatalogue::instance().setPrint(QStringLiteral("A31pA"), PRINT_A31x, QStringLiteral("A31x")) &&
    WorksheetCatalogue::instance().setPrint(QStringLiteral("A31pB"), PRINT_A31x, QStringLiteral("A31x")) &&
    WorksheetCatalogue::instance().setPrint(QStringLiteral("A31pC"), PRINT_A31x, QStringLiteral("A31x"));
}

}  // namespace brevane
