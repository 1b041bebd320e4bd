/*
 * Checks the printed text of A-3-1 and A-8-2 line by line, with the expected lines put together
 * from counted blanks, dashes and 13-wide amount fields. A test fills a report and calls the print
 * routine with 0, which writes a print file and sends a job to a recording printer; the file or
 * the recorded pages are then compared. Given the number of an open file instead, the A-3-1 print
 * appends to it and starts no job. Printing does not calculate, so tests that expect computed
 * amounts run the calculation first.
 */
#include "core/identity.h"
#include "core/logs.h"
#include "core/print/print_engine.h"
#include "support/golden.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a31_a82/worksheet_a31.h"
#include "worksheets/a31_a82/worksheet_a31_part_a.h"
#include "worksheets/a31_a82/worksheet_a31_part_b.h"
#include "worksheets/a31_a82/worksheet_a31_part_c.h"
#include "worksheets/a31_a82/worksheet_a82.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

QString blanks(int n) { return QString(n, ' '); }
// Passing '=' gives the double rule that closes a totals line.
QString dashes(int n, char c = '-') { return QString(n, QLatin1Char(c)); }
// An amount field of the prints: right-aligned in 13.
QString f13(const QString& s) { return blanks(13 - static_cast<int>(s.size())) + s; }

// A small filled report: worksheet A, the three parts of A-3-1 and A-8-2, a printer that
// records, and the header lines.
struct Report : test::NewReport {
    // The printer must stay declared above the scope that takes it: members are built in this
    // order and destroyed in reverse, so the scope ends while the printer still exists.
    std::shared_ptr<test::RecordingPrinter> printer = std::make_shared<test::RecordingPrinter>();
    test::PrinterScope printerScope{printer};
    Report() {
        MAKE_HeaderLines();
        MAKE_A();
        MAKE_A31pA();
        MAKE_A31pB();
        MAKE_A31pC();
        MAKE_A82();
        ws().PrintTitleFirm = "The Fennrow Systems, Inc.";
        // Starting from 0 makes the orientation of 1 that a test expects on its page differ from
        // the starting value.
        ws().LastOrientation = 0;
    }
    // An ASSERT cannot be used in a function that returns a value, so a file that does not open is
    // recorded as a failure and the test goes on without its lines.
    QStringList printed(const QString& base) {
        QFile f(PrintFilePath(base));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << base.toStdString();
        return ReadPrintFileLines(f.readAll());
    }
};

// The lines after the ten-line page header, which the print engine's own tests cover.
QStringList body(const QStringList& lines, const QString& worksheet) {
    // A short list is recorded as a failure but does not stop the run: value() gives an empty
    // string beyond the end, where operator[] would be out of range. The blanks after the
    // worksheet name keep a longer name from matching, so "A-3" would not pass for "A-3-1".
    EXPECT_GE(lines.size(), 10);
    EXPECT_TRUE(lines.value(8).contains("Worksheet " + worksheet + "        ")) << lines.value(8).toStdString();
    return lines.mid(10);
}

const QString kQuestion = "A. Are there any costs included in Worksheet A which resulted from transactions with related";
// The length matters because the answer is printed after 42 more blanks, 99 characters into the
// line.
const QString kQuestion2 = "   organizations as defined in CMS Pub. 15-I, chapter 10?";  // 57 characters
const QString kA31Title = blanks(40) + "Statement of Costs of Services from Related Organizations";

}  // namespace

TEST(A31Print, AnsweredNoPrintsOnlyPartA) {
    Report r;
    // The test sets no answer, so this also shows that a newly made part A prints as No. Parts B
    // and C are then left out together with their headings.
    PRINT_A31x(0);
    const QStringList b = body(r.printed("A31x"), "A-3-1");
    EXPECT_EQ(b, (QStringList{kA31Title, "", kQuestion, kQuestion2 + blanks(42) + "No", "", ""}));
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, 1);
}

TEST(A31Print, GoldenThreeParts) {
    Report r;
    auto& d = r.db();
    // The small letter is deliberate: both 'y' here and 'Y' in a later test must count as yes.
    d.exec("UPDATE A31pA SET Answer = 'y'");
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_3, Col_4) VALUES (1, 30, 1000, 1200), (2, 16, 12345, 10000)");
    d.exec("INSERT INTO A31pC (SeqNum, Symbol, Col_2, Col_3, Col_4, Col_5, Col_6) "
           "VALUES (1, 'B', 'Jane Roe', 50, 'Roe Holdings', 0, 'Management')");
    // Without this run the names and adjustments of part B would print empty and the totals would
    // not include the two entries.
    StartProcessLog("Calc");
    CALC_A31pB();
    EndProcessLog("Calc", false);
    PRINT_A31x(0);

    // The amounts start after 68 characters in fields of 13. A group of 12 dashes after 69 blanks
    // therefore ends where its amount ends, with one blank between the groups.
    const QString rule = blanks(69) + dashes(12) + " " + dashes(12) + " " + dashes(12);
    // The text before the amounts fills 68 characters: 4 for the form line, 6 for the cost center,
    // a blank, 56 for the name and another blank. "Occupational Therapy" has 20 characters and so
    // gets 36 blanks, "Physical Therapy" has 16 and gets 40. The totals are 1,000 + 12,345, 1,200
    // + 10,000 and -200 + 2,345. A percentage of 0 prints as ".00%", without a leading zero. The
    // double rule is made from a copy because replace() changes the string it is called on.
    const QStringList want = {
        kA31Title,
        "",
        kQuestion,
        kQuestion2 + blanks(42) + "Yes",
        "",
        "",
        "B. Costs Incurred and Adjustment Required as Result of Transactions with Related Organizations:",
        "",
        blanks(6) + dashes(10) + " Location and Amount Included on Worksheet A, column 5 " + dashes(10) + blanks(7) +
            "Amount",
        blanks(6) + "Line COST CENTER" + blanks(53) + "Amount" + blanks(4) + "Allowable  Adjustments",
        " #" + blanks(5) + "1" + blanks(7) + "2" + blanks(61) + "3" + blanks(12) + "4" + blanks(12) + "5",
        "1   " + QString(" 30   ") + " " + "Occupational Therapy" + blanks(36) + " " + f13("1,000") + f13("1,200") +
            f13("-200"),
        "2   " + QString(" 16   ") + " " + "Physical Therapy" + blanks(40) + " " + f13("12,345") + f13("10,000") +
            f13("2,345"),
        rule,
        "5   " + blanks(7) + "TOTALS" + blanks(50) + " " + f13("13,345") + f13("11,200") + f13("2,145"),
        QString(rule).replace('-', '='),
        "",
        "",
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
        "",
        blanks(42) + dashes(23) + " Related Organization(s) " + dashes(22),
        blanks(42) + "Percentage" + blanks(36) + "Percent" + blanks(3) + "Type",
        blanks(50) + "of" + blanks(41) + "of" + blanks(3) + "of",
        blanks(4) + "Symbol" + blanks(5) + "Name" + blanks(24) + "Ownership Name" + blanks(29) + "Ownership   Business",
        " #" + blanks(5) + "1" + blanks(9) + "2" + blanks(30) + "3" + blanks(5) + "4" + blanks(36) + "5" + blanks(7) + "6",
        "  1    B  " + blanks(5) + "Jane Roe" + blanks(19) + " " + "   50.00%" + " " + "Roe Holdings" + blanks(19) +
            blanks(2) + "     .00%" + blanks(3) + "Management" + blanks(8),
        "",
        "",
        blanks(6) + "A.  Individual has financial interest (stockholder, partner, etc.) in both related organization "
                    "and in provider",
        blanks(6) + "B.  Corporation, partnership or other organization has financial interest in provider",
        blanks(6) + "C.  Provider has financial interest in corporation, partnership, or other organization",
        blanks(6) + "D.  Director, officer, administrator or key person of provider or relative of such person has "
                    "financial interest",
        blanks(10) + "in related organization",
        blanks(6) + "E.  Individual is director, officer, administrator, or key person of provider and related "
                    "organization",
        blanks(6) + "F.  Director, officer, administrator or key person of related organization or relative of such "
                    "person has",
        blanks(10) + "financial interest in provider",
        blanks(6) + "G.  Other: (financial or non-financial -- specify:)",
    };
    const QStringList got = body(r.printed("A31x"), "A-3-1");
    // The sizes must agree before the loop, which indexes both lists. The line numbers in its
    // messages count from 0 after the page header.
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
}

TEST(A31Print, FormLineNumbersAfterFourAndAnEmptyPartC) {
    Report r;
    auto& d = r.db();
    d.exec("UPDATE A31pA SET Answer = 'Y'");
    for (int i = 1; i <= 5; ++i) d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_3, Col_4) VALUES (?, 16, 0, 0)", {i});
    // Appended to an open file: nothing goes to the printer and the file stays open.
    const QStringList all = test::printedIntoOpenFile(*r.printer, [](int f) { PRINT_A31x(f); });
    // The helper's own first line is still in front of the print. It is cut off below so that
    // body() finds the header at its usual place.
    EXPECT_EQ(all.value(0), "before");
    const QStringList b = body(all.mid(1), "A-3-1");
    // Form lines 1 to 4, then 4.01; before a calculation the names and adjustments are empty.
    EXPECT_EQ(b.value(11).left(10), "1    16   ");
    // Entries start at index 11, after the six lines of part A and five of part B's title and
    // headings, so the fifth one is at 15.
    EXPECT_EQ(b.value(15).left(10), "4.01 16   ");
    // An amount of 0 prints as "0" but the adjustment, not yet calculated, prints as blanks.
    EXPECT_EQ(b.value(15).mid(68), f13("0") + f13("0") + blanks(13));
    EXPECT_TRUE(b.value(17).startsWith("5          TOTALS")) << b.value(17).toStdString();
    // No part C rows: two empty lines after part B, two more, then the legend.
    EXPECT_EQ(b.mid(19, 4), (QStringList{"", "", "", ""}));
    EXPECT_TRUE(b.value(23).startsWith(blanks(6) + "A.  Individual")) << b.value(23).toStdString();
    // The legend takes nine lines from index 23, which gives 32 and leaves no room for the heading
    // or the text of part C.
    EXPECT_EQ(b.size(), 32);
}

namespace {

// Headings of the first block, columns 1 to 9. They are shared by the golden test and the page
// break test, since a continuation page must repeat them unchanged.
QStringList a82HeadingsOne() {
    return {blanks(101) + "Physician/" + blanks(21) + "5% of",
            blanks(15) + "Cost Center /" + blanks(26) + "Total" + blanks(5) + "Profess-" + blanks(31) + "Provider" +
                blanks(3) + "Unadjusted" + blanks(3) + "Unadjusted",
            blanks(5) + "Wkst A" + blanks(4) + "Physician" + blanks(27) + "Remuner-" + blanks(8) + "ional" + blanks(5) +
                "Provider" + blanks(10) + "RCE" + blanks(4) + "Component" + blanks(10) + "RCE" + blanks(10) + "RCE",
            blanks(5) + "line no" + blanks(3) + "Identifier" + blanks(29) + "ation" + blanks(4) + "Component" +
                blanks(4) + "Component" + blanks(7) + "Amount" + blanks(8) + "Hours" + blanks(8) + "Limit" +
                blanks(8) + "Limit",
            blanks(8) + "1" + blanks(10) + "2" + blanks(35) + "3" + blanks(12) + "4" + blanks(12) + "5" + blanks(12) +
                "6" + blanks(12) + "7" + blanks(12) + "8" + blanks(12) + "9"};
}

// The second block repeats the line number and identifier as columns 10 and 11, so its amounts run
// from 12 to 18. The "Col 12" and "Col 14" in the headings refer to this numbering.
QStringList a82HeadingsTwo() {
    return {blanks(52) + "Cost of" + blanks(5) + "Provider" + blanks(4) + "Physician" + blanks(5) + "Provider",
            blanks(15) + "Cost Center /" + blanks(20) + "Memberships" + blanks(4) + "Component" + blanks(6) +
                "Cost of" + blanks(4) + "Component" + blanks(5) + "Adjusted" + blanks(10) + "RCE",
            blanks(5) + "Wkst A" + blanks(4) + "Physician" + blanks(23) + "& Continuing" + blanks(5) + "Share of" +
                blanks(2) + "Malpractice" + blanks(5) + "Share of" + blanks(10) + "RCE" + blanks(9) + "Dis-",
            blanks(5) + "line no" + blanks(3) + "Identifier" + blanks(25) + "Education" + blanks(7) + "Col 12" +
                blanks(4) + "Insurance" + blanks(7) + "Col 14" + blanks(8) + "Limit" + blanks(4) + "allowance" +
                blanks(3) + "Adjustment",
            blanks(8) + "10" + blanks(9) + "11" + blanks(34) + "12" + blanks(11) + "13" + blanks(11) + "14" +
                blanks(11) + "15" + blanks(11) + "16" + blanks(11) + "17" + blanks(11) + "18"};
}

const QString kA82Title = blanks(50) + "Provider-Based Physicians Adjustments";

// Seven groups of 12 joined by single blanks line up with seven 13-wide amounts that start after
// 46 characters. The fourth group, index 3, can be left blank because the RCE amount has no total.
QString groups(char c, bool blankFourth) {
    QStringList g;
    for (int i = 0; i < 7; ++i) g << (blankFourth && i == 3 ? blanks(12) : dashes(12, c));
    return blanks(47) + g.join(' ');
}

}  // namespace

TEST(A82Print, GoldenOnePhysicianAfterACalculation) {
    Report r;
    r.db().exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID, Remuneration, Prof_Comp, Prov_Comp, RCE_Amount, "
                "Comp_Hours, Cont_Educ, Malprac_Ins) VALUES (1, 30, 'Dr. Ames', 200000, 150000, 50000, 100000, 1040, "
                "2000, 4000)");
    StartProcessLog("Calc");
    // The INSERT gives inputs alone, so the limits, shares and adjustment expected below all come
    // from this run.
    CALC_A82();
    EndProcessLog("Calc", false);
    PRINT_A82(0);

    // The start of a physician line and the start of the TOTAL line must both be 46 characters
    // long, or their amounts would not stand under each other: 6 + 1 + 5 + 3 + 8 + 23 and 7 + 5 +
    // 34.
    const QString start = "  1   " + QString(" ") + "30   " + blanks(3) + "Dr. Ames" + blanks(23);
    const QString total = blanks(7) + "TOTAL" + blanks(34);
    const QString one = f13("200,000") + f13("150,000") + f13("50,000");
    const QString two = f13("1,040") + f13("50,000") + f13("2,500");
    const QString three = f13("2,000") + f13("500") + f13("4,000") + f13("1,000") + f13("51,500") + f13("0") +
                          f13("150,000");
    QStringList want{kA82Title, ""};
    want << a82HeadingsOne();
    // With a single physician the totals repeat the line's own amounts, except for the RCE amount,
    // where the total has 13 blanks.
    want << start + one + f13("100,000") + two << groups('-', true) << total + one + blanks(13) + two
         << groups('=', true) << "" << "" << "";
    want << a82HeadingsTwo();
    want << start + three << groups('-', false) << total + three << groups('=', false);

    const QStringList got = body(r.printed("A82"), "A-8-2");
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;
    ASSERT_EQ(r.printer->jobs.size(), 1u);
}

TEST(A82Print, ANewReportPrintsZerosAndABlankRceAmount) {
    Report r;
    PRINT_A82(0);
    const QStringList b = body(r.printed("A82"), "A-8-2");
    // Title and empty line, headings, two rules, the TOTAL line, three empty lines, then headings,
    // two rules and the TOTAL line of the second block.
    ASSERT_EQ(b.size(), 2 + 5 + 2 + 1 + 3 + 5 + 2 + 1);
    const QString zeros3 = f13("0") + f13("0") + f13("0");
    EXPECT_EQ(b[8], blanks(7) + "TOTAL" + blanks(34) + zeros3 + blanks(13) + zeros3);
    // Index 19 follows from that order: the second block's headings are at 13 to 17 and its single
    // rule at 18.
    EXPECT_EQ(b[19], blanks(7) + "TOTAL" + blanks(34) + zeros3 + zeros3 + f13("0"));
}

TEST(A82Print, ContinuationPagesRepeatTheirHeadingsWithCustomHeaderLines) {
    Report r;
    // With these two texts the page header is 12 lines long instead of 10, so this test reads the
    // recorded pages directly and does not use body().
    r.db().exec("UPDATE HeaderLines SET LineText = 'Prepared by Jane Doe, CPA' WHERE LineNum = 1");
    r.db().exec("UPDATE HeaderLines SET LineText = 'Draft' WHERE LineNum = 2");
    // The 74 lines fill page 1 exactly, 12 + 7 + 74 = 93. A different number of lines would move
    // the page breaks checked below.
    for (int i = 1; i <= 74; ++i)
        r.db().exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID, Remuneration) VALUES (?, 30, ?, -5)",
                    {i, QString("Dr. %1").arg(i)});
    PRINT_A82(0);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    const auto& pages = r.printer->jobs[0].pages;
    // Page 1: 12 header lines and 7 of title and headings leave room for the 74 lines (to 93);
    // the TOTAL line goes to page 2, block 2 starts there (25 + 5 headings = 30) and runs to
    // its 63rd line (93); its 64th opens page 3.
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& p : pages) EXPECT_TRUE(p.lines.value(8).endsWith("Draft"));
    const QStringList p2 = pages[1].lines, p3 = pages[2].lines;
    // Page 2 repeats the first block's headings although just the totals of that block are left to
    // print.
    EXPECT_EQ(p2.mid(12, 7), (QStringList{kA82Title, ""} + a82HeadingsOne()));
    EXPECT_EQ(p3.mid(12, 7), (QStringList{kA82Title, ""} + a82HeadingsTwo()));
    // The physician line follows 12 header lines and 7 of title and headings, hence index 19. Its
    // number is right-aligned in three characters.
    EXPECT_TRUE(p3.value(19).startsWith(" 64   ")) << p3.value(19).toStdString();
    // A negative amount prints with a leading minus.
    EXPECT_TRUE(pages[0].lines.value(19).contains(f13("-5"))) << pages[0].lines.value(19).toStdString();
}
