/*
 * Checks the printed pages of worksheets A, A1 and A3 down to single character columns, then
 * calculation and printing through the shell. A test fills a report, runs a PRINT routine, reads
 * back the lines of its print file and compares them with a golden file or with expected columns.
 * Called with 0, a PRINT routine makes its own file and print job; called with the number of an
 * open file it appends and leaves the closing to the caller. The fixture's printer records jobs,
 * pages and orientation for the tests to read.
 */
#include "core/identity.h"
#include "core/print/cp1252.h"
#include "shell/calc_all.h"
#include "shell/print_all.h"
#include "support/golden.h"
#include "worksheets/a/a_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;
using test::AReport;

static_assert(BREVANE_VERSION_MAJOR < 10 && BREVANE_VERSION_MINOR < 10,
              "the golden page headers assume a one-digit major and minor version");

namespace {

const Value null;

// A report with its header lines and print identity, filled with a few entries.
using PrintReport = test::Printing<AReport>;

void fillA(PrintReport& r) {
    r.db().exec("INSERT INTO A (LineNum, CCNum, CCName, CCGroup, Salaries, Other) VALUES (4.01, 4.01, 'Billing', 401, 0, 0)");
    r.db().exec("UPDATE A SET Salaries = 1250, Other = 300 WHERE LineNum = 4");
    r.db().exec("UPDATE A SET Salaries = 2000, Other = 150 WHERE LineNum = 30");
    r.a1(1, 30, 1250, 4, 1250);
    r.a3(5, -1500, 7);
    CALC_A();
}

// The four rows stand for four layouts: a complete line, one without a code, one with a decrease
// side alone, and one without a SeqNum.
void fillA1(PrintReport& r) {
    auto& d = r.db();
    const QString insert = "INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCName, UpCCNum, UpAmount, DnCCName, "
                           "DnCCNum, DnAmount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    d.exec(insert, {1, 1, "Reclassify therapy salaries to the CMHC line", "A", "Occupational Therapy", 30, 1250,
                    "Administrative & General", 4, 1250});
    d.exec(insert, {2, 2, "Therapy aides", null, "Physical Therapy", 16, 500, "Skilled Nursing Care", 15, 500});
    d.exec(insert, {3, 3, "Repairs charged to plant", "C", null, null, null, "Maintenance & Repairs", 5.01, 75});
    // Added in the edit window, not yet renumbered.
    d.exec(insert, {null, 4, "Added line", "B", "Psychiatric/Psychological Services", 31, 100,
                    "Individual Therapy", 32, 100});
    CALC_A1();
}

void fillA3(PrintReport& r) {
    r.a3(5, -1500, 7);
    r.a3(18, -200, 4);
    r.db().exec("UPDATE A3 SET Description = 'Telephone for personal use of staff members', Basis = 'B' "
                "WHERE LineNum = 18");
    r.a3(18.01, 75, 30);
    r.a3(19, 0, null);
    CALC_A3();
}

// The 1-based column where a text ends in a line; 0 when it is not there.
int endColumn(const QString& line, const QString& text) {
    const auto at = line.indexOf(text);
    return at < 0 ? 0 : static_cast<int>(at + text.size());
}

// Counts from 1 like endColumn, and gives 0 for a text that is not there, so a missing text fails
// a column check. If the text occurs twice, the first place counts.
int startColumn(const QString& line, const QString& text) {
    const auto at = line.indexOf(text);
    return at < 0 ? 0 : static_cast<int>(at + 1);
}

QString lineStarting(const QStringList& lines, const QString& start) {
    for (const auto& l : lines)
        if (l.startsWith(start)) return l;
    return {};
}

}  // namespace

TEST(PrintA, GoldenWidePage) {
    PrintReport r;
    fillA(r);
    PRINT_A(0);
    const QStringList lines = r.lines("A");
    test::expectGolden(__FILE__, "A", lines);

    // Stops the test on a wrong count, because jobs[0] is read next.
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages.size(), 2u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kLandscape);
    // A page starts with a form feed; the character after it is the landscape code.
    EXPECT_EQ(lines[0], QString("\f\x02"));

    // Line 4: its digit in column 2, then the seven amounts each ending at its field's edge.
    const QString l4 = lineStarting(lines, " 4   ");
    EXPECT_EQ(startColumn(l4, "Administrative & General"), 8);
    // The search stops at the first 1,250, which is the one in Salaries. The Reclasses amount is
    // looked for with its minus sign.
    EXPECT_EQ(endColumn(l4, "1,250"), 76);       // Salaries, 64 to 76
    EXPECT_EQ(endColumn(l4, "1,550"), 102);      // Total, 90 to 102
    EXPECT_EQ(endColumn(l4, "-1,250"), 115);     // Reclasses, 103 to 115
    // 63 columns of text and seven amount fields of 13 columns: 63 + 7 x 13 = 154.
    EXPECT_EQ(l4.size(), 154);
    EXPECT_FALSE(lineStarting(lines, " 4.01").isEmpty());
    EXPECT_EQ(endColumn(lineStarting(lines, " 7   "), "-1,500"), 141);  // Adjustments, 129 to 141
    for (const auto& l : lines) EXPECT_FALSE(l.mid(63).contains('(')) << l.toStdString();  // never in parentheses
}

TEST(PrintA, GroupHeadingsFollowTheRowsThatExist) {
    PrintReport r;
    r.db().exec("DELETE FROM A WHERE LineNum >= 45 AND LineNum < 61");
    PRINT_A(0);
    const QStringList lines = r.lines("A");
    const QString all = lines.join('\n');
    // The CMHC heading writes NON-REIMBURSABLE with a hyphen, so it cannot match this text.
    EXPECT_FALSE(all.contains("     NONREIMBURSABLE COST CENTERS"));
    const auto at = lines.indexOf("     CMHC NON-REIMBURSABLE COST CENTERS");
    // For a missing heading indexOf gives -1, and lines[at + 1] would then quietly read the first
    // line of the file.
    ASSERT_GT(at, 0);
    EXPECT_TRUE(lines[at + 1].startsWith("61   "));

    r.db().exec("DELETE FROM A WHERE LineNum >= 61 AND LineNum < 65");
    // The second print replaces the first one's lines, so the CMHC heading found above must be
    // gone from what is read next.
    PRINT_A(0);
    const QStringList again = r.lines("A");
    EXPECT_FALSE(again.join('\n').contains("CMHC NON-REIMBURSABLE"));
    const auto total = again.indexOf(lineStarting(again, "65   "));
    ASSERT_GT(total, 0);
    // One blank and 12 dashes make 13 characters, the width of an amount field, so the rule lines
    // up with the seven columns. It must stand directly above the total line, even with both
    // groups gone.
    EXPECT_EQ(again[total - 1], QString(63, ' ') + QString(" ------------").repeated(7));
    EXPECT_EQ(again.last(), QString(63, ' ') + QString(" ============").repeated(7));
}

TEST(PrintA1, GoldenPage) {
    PrintReport r;
    fillA1(r);
    PRINT_A1(0);
    const QStringList lines = r.lines("A1");
    test::expectGolden(__FILE__, "A1", lines);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kPortrait);

    const QString l1 = lineStarting(lines, "  1   ");
    EXPECT_EQ(startColumn(l1, "Reclassify therapy salaries to the C"), 8);
    EXPECT_FALSE(l1.contains("CMHC"));  // the explanation is cut to 36 characters
    // The 36 characters of the explanation fill columns 8 to 43, which puts the code in column 44.
    EXPECT_EQ(startColumn(l1, "A   Occupational"), 44);
    EXPECT_EQ(startColumn(l1, "Occupational Therapy"), 48);
    EXPECT_EQ(endColumn(l1, "30.00"), 74);
    // The decrease side repeats the increase side 42 columns further right: the name starts at 48
    // and 90, the number ends at 74 and 116, the amount at 87 and 129.
    EXPECT_EQ(startColumn(l1, "Administrative & Gen"), 90);
    EXPECT_EQ(endColumn(l1, "4.00"), 116);
    EXPECT_EQ(l1.size(), 129);
    // Without a code the increase name moves one column left; the numbers stay.
    const QString l2 = lineStarting(lines, "  2   ");
    EXPECT_EQ(startColumn(l2, "Physical Therapy"), 47);
    EXPECT_EQ(endColumn(l2, "16.00"), 74);
    EXPECT_EQ(endColumn(l2, "500"), 87);
    // Only a decrease side: the increase side is blank.
    const QString l3 = lineStarting(lines, "  3   ");
    // mid counts from 0, so this covers columns 48 to 87, the increase side from name to amount.
    EXPECT_EQ(l3.mid(47, 40).trimmed(), "");
    EXPECT_EQ(endColumn(l3, "5.01"), 116);
    // The line added without a SeqNum is not renumbered yet: it prints ahead of line 1.
    EXPECT_EQ(lines.indexOf(lineStarting(lines, "  4   ")) + 1, lines.indexOf(l1));
}

TEST(PrintA1, LongWorksheetBreaksPages) {
    PrintReport r;
    for (int i = 1; i <= 100; ++i) r.a1((i - 1) % 29 + 1, 4, 10, 5, 10, i);  // lines 1 to 29, again and again
    PRINT_A1(0);
    const QStringList lines = r.lines("A1");
    // A page holds the header (10 lines), the title block (6) and 77 rows: after the 77th row
    // (line 19 of the third run) the count is 93, above 92, so the 78th row opens page 2.
    EXPECT_EQ(lines[93], QString("\f"));
    EXPECT_TRUE(lines[92].startsWith(" 19   "));
    EXPECT_EQ(lines[95], QString(49, ' ') + "In lieu of Form CMS 2088-92, continued");
    EXPECT_EQ(lines[93 + 10], QString(60, ' ') + "Reclassifications");  // 17 characters centred on 69
    // The header with its form feed takes 10 lines and the title block 6, so the first row of page
    // 2 is at 93 + 16. It is the 78th entry, and 78 - 2 x 29 = 20. The remaining 23 rows fit on
    // this page.
    EXPECT_TRUE(lines[93 + 16].startsWith(" 20   "));
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages.size(), 2u);
}

TEST(PrintA3, GoldenPage) {
    PrintReport r;
    fillA3(r);
    PRINT_A3(0);
    const QStringList lines = r.lines("A3");
    test::expectGolden(__FILE__, "A3", lines);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages.size(), 1u);

    const QString l5 = lineStarting(lines, "  5   ");
    EXPECT_EQ(l5.at(2), '5');
    EXPECT_EQ(endColumn(l5, "-1,500"), 65);
    EXPECT_EQ(startColumn(l5, "Laundry & Linen Service"), 68);
    EXPECT_EQ(l5.size(), 128);
    // at counts from 0, so the cost center number ends in column 128, the last one of the line.
    EXPECT_EQ(l5.at(127), '7');
    // Sub-lines print with two decimals, and they appear although nothing was carried into them.
    EXPECT_FALSE(lineStarting(lines, " 17.10").isEmpty());
    EXPECT_FALSE(lineStarting(lines, " 17.30").isEmpty());
    // A description is cut to 34 characters.
    EXPECT_EQ(lineStarting(lines, " 18   ").mid(7, 35), "Telephone for personal use of staf ");
    // An amount of 0 prints as a digit and is not left blank.
    EXPECT_EQ(endColumn(lineStarting(lines, " 19   "), "0"), 65);
    const QString total = lineStarting(lines, " 22   ");
    EXPECT_EQ(endColumn(total, "-1,625"), 65);
    // 53 blanks and 12 dashes end in column 65, the right edge of the amounts.
    EXPECT_EQ(lines[lines.indexOf(total) - 1], QString(53, ' ') + "------------");
    EXPECT_EQ(lines.last(), QString(53, ' ') + "============");
}

TEST(PrintA3, AppendedToAnOpenFileNothingIsPrinted) {
    PrintReport r;
    const QString path = PrintFilePath("Whole");
    // The routines below need this number; with 0 they would make files and print jobs of their
    // own.
    const int f = OpenPrintFile(path);
    PRINT_A3(f);
    PRINT_A1(f);
    PRINT_A(f);
    EXPECT_TRUE(PrintFileIsOpen(f));
    // Closed before the file is read back, so that everything written is in it.
    ClosePrintFile(f);
    EXPECT_TRUE(r.printer->jobs.empty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Collects just the lines that begin a page: one for A3, one for A1 and two for A.
    QStringList controls;
    for (const auto& l : ReadPrintFileLines(file.readAll()))
        if (l.startsWith('\f')) controls << test::readablePrintLines({l}).trimmed();
    // on portrait pages, then A on landscape: the code only where it changes.
    EXPECT_EQ(controls, (QStringList{"<12><1>|", "<12>|", "<12><2>|", "<12>|"}));
}

// A folder that does not exist makes opening the print file fail. The routine must then show one
// box that names the file, and send no job.
TEST(PrintA3, UnwritableFolderIsReported) {
    PrintReport r;
    ws().CrfFolder = r.n.r.folder() + "/no such folder";
    PRINT_A3(0);
    EXPECT_TRUE(r.printer->jobs.empty());
    ASSERT_EQ(r.n.r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.n.r.scope.user->boxes[0].title, "Printing Error");
    EXPECT_TRUE(r.n.r.scope.user->boxes[0].prompt.contains("A3.prt"));
}

TEST(WorksheetACatalogue, CalculateAndPrintReachTheWorksheets) {
    PrintReport r;
    r.a1(1, 4, 500, 5, 500);
    r.a31pB(1, 4, 1500);
    r.db().exec("UPDATE A31pB SET Col_5 = 1500 WHERE SeqNum = 999");
    r.a3(18, 40, 6);
    // A physician on cost center 30: remuneration 200,000, provider component 50,000 against a
    // limit of 1,040 x 100,000 / 2,080 = 50,000 plus shares 2,000 and 4,000 x 50,000 / 200,000:
    // nothing disallowed, the adjustment 200,000 - 50,000 = 150,000.
    r.db().exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID, Remuneration, Prof_Comp, Prov_Comp, RCE_Amount, "
                "Comp_Hours, Cont_Educ, Malprac_Ins) VALUES (1, 30, 'Dr. Ames', 200000, 150000, 50000, 100000, 1040, "
                "2000, 4000)");
    ASSERT_TRUE(CalcAll({}));
    EXPECT_EQ(r.cell("A82", "Adjustment", 101).debugText(), "150000");
    EXPECT_EQ(r.cell("A3", "Amount", 14).debugText(), "-150000");
    EXPECT_EQ(r.cell("A", "Adjustments", 30).debugText(), "-150000");
    // A-1 (level 0) before A-3 (6) before A (7).
    EXPECT_EQ(r.cell("A1", "UpAmount", 30).debugText(), "500");
    EXPECT_EQ(r.cell("A3", "Amount", 13).debugText(), "-1500");
    EXPECT_EQ(r.cell("A3", "Amount", 22).debugText(), "-151460");
    EXPECT_EQ(r.cell("A", "Reclasses", 4).debugText(), "500");
    EXPECT_EQ(r.cell("A", "Adjustments", 4).debugText(), "-1500");
    EXPECT_EQ(r.cell("A", "Adjustments", 6).debugText(), "40");
    EXPECT_EQ(r.cell("A", "Adjustments", 65).debugText(), "-151460");

    EXPECT_TRUE(PrintSelectionEntries().contains("A-1 (A1)"));
    for (const char* item : {"A", "A1", "A3"}) EXPECT_TRUE(PrintWorksheet(item, 0, true)) << item;
    // Each call made its own job, in the order of the loop, so jobs[0] is A and jobs[1] is A1.
    ASSERT_EQ(r.printer->jobs.size(), 3u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kLandscape);
    EXPECT_EQ(r.printer->jobs[1].pages[0].orientation, kPortrait);
}
