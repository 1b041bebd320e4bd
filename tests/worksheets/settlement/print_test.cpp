#include "core/identity.h"
#include "core/print/print_engine.h"
#include "settlement_report.h"
#include "support/golden.h"

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

static_assert(BREVANE_VERSION_MAJOR < 10 && BREVANE_VERSION_MINOR < 10,
              "the golden page headers assume a one-digit major and minor version");

namespace {

using PrintReport = Printing<SettlementReport>;

int indexOf(const QStringList& lines, const QString& text) {
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text)) return i;
    return -1;
}

}  // namespace

// The three groups, each on a page of its own under its heading, after a CMHC calculation.
TEST(PrintC, ThreeGroups) {
    PrintReport r(5, QDate(2003, 1, 1), QDate(2003, 12, 31));
    r.bTotal(30, 1000);
    r.setC(30, "Total_2", 3000);
    r.setC(30, "Title18_2", 1000);
    r.setC(30, "Other_2", 2000);
    r.setC(30, "Charges", 1010);
    r.db().exec("INSERT INTO C (CCNum, CCName, Total_1, Total_2, Ratio, Title18_1, Title18_2, Other_1, Other_2, "
                "Charges, Costs, Net) VALUES (30.01, 'Day care', 0,0,0,0,0,0,0,0,0,0)");
    CALC_C();
    PRINT_C(0);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages.size(), 3u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kLandscape);
    const QStringList lines = r.lines("C");
    // Row 30 line .01: the amounts from column 74, 13 characters each; a Null reduction is blank.
    const QString row30 = lineStarting(lines, " 30   ");
    EXPECT_EQ(columnText(row30, 74, 13), "        1,000");
    EXPECT_EQ(columnText(row30, 87, 13), "     0.333333");
    EXPECT_EQ(columnText(row30, 152, 13), "             ");
    EXPECT_EQ(columnText(row30, 165, 13), "           -4");
    EXPECT_FALSE(lineStarting(lines, " 30.01 Day care").isEmpty());
    expectGolden(__FILE__, "C", lines);
}

// A group starts its own page under its heading at its first row, even when the group's
// first line was deleted.
TEST(PrintC, GroupWithoutItsFirstLineStillStartsAPage) {
    PrintReport r(5, QDate(2003, 1, 1), QDate(2003, 12, 31));
    r.db().exec("DELETE FROM C WHERE CCNum IN (29, 40)");
    PRINT_C(0);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages.size(), 3u);
    const QStringList lines = r.lines("C");
    const int cmhc = indexOf(lines, "CMHC REIMBURSABLE SERVICE COST CENTERS");
    const int other = indexOf(lines, "OTHER REIMBURSABLE SERVICE COST CENTERS");
    ASSERT_GE(cmhc, 0);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(lines[cmhc + 3].startsWith(" 30   ")) << lines[cmhc + 3].toStdString();
    EXPECT_TRUE(lines[other + 3].startsWith(" 41   ")) << lines[other + 3].toStdString();
}

// Worksheet D of a fiscal year split by 31 December 2002 and of one split by no change date.
TEST(PrintD, SplitAndWholeYears) {
    {
        PrintReport r(5, QDate(2002, 7, 1), QDate(2003, 6, 30));
        r.setC(39, "Net", 60000);
        r.setC(39, "Costs", 40000);
        r.setD(1.01, 50000, 30000);
        r.setD(2, 300, 200);
        r.db().exec("UPDATE S1 SET Amount = 45000 WHERE LineNum = 4");
        CALC_D();
        PRINT_D(0);
        ASSERT_EQ(r.printer->jobs.size(), 1u);
        EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kPortrait);
        const QStringList lines = r.lines("D");
        EXPECT_EQ(columnText(lineStarting(lines, "  #"), 124, 4), "1.01");
        EXPECT_EQ(columnText(lineStarting(lines, "  2   "), 105, 26), "          300          200");
        expectGolden(__FILE__, "D_split", lines);
    }
    {
        PrintReport r(2, QDate(2026, 1, 1), QDate(2026, 12, 31));
        r.setC(44, "Net", 125000);
        r.setD(11, 500);
        r.db().exec("UPDATE S1 SET Amount = 50000 WHERE LineNum = 4");
        CALC_D();
        PRINT_D(0);
        const QStringList lines = r.lines("D");
        EXPECT_EQ(lineStarting(lines, "  #").size(), 112);  // the heading ends after "1"
        expectGolden(__FILE__, "D", lines);
    }
}

// The formats of D: six decimals on line 26, a percentage on line 1.04, a minus sign.
TEST(PrintD, Formats) {
    PrintReport r(5, QDate(2026, 1, 1), QDate(2026, 12, 31));
    r.setD(26, 0.875);
    r.setD(1.04, 0.9512);
    r.setD(1, -1234);
    PRINT_D(0);
    const QStringList lines = r.lines("D");
    EXPECT_EQ(columnText(lineStarting(lines, " 26   "), 105, 14), "     0.875000");
    EXPECT_EQ(columnText(lineStarting(lines, "  1.04 "), 105, 13), "       95.12%");
    EXPECT_EQ(columnText(lineStarting(lines, "  1   "), 105, 13), "       -1,234");
}

// Worksheet G calculated, with sub-lines of other income and expenses in the inner column.
TEST(PrintG, StatementOfRevenuesAndExpenses) {
    PrintReport r(5, QDate(2026, 1, 1), QDate(2026, 12, 31));
    const std::pair<double, double> amounts[] = {{1, 1000}, {2, 200}, {6, 50},   {20, 10},
                                                 {20.01, 5}, {25, 30}, {28.01, 0}, {28.02, 7}};
    for (const auto& [line, v] : amounts) {
        r.db().exec("INSERT INTO G (LineNum, Description) SELECT ?, 'Other item' WHERE NOT EXISTS "
                    "(SELECT 1 FROM G WHERE LineNum = ?)",
                    {line, line});
        r.db().exec("UPDATE G SET Col_1 = ? WHERE LineNum = ?", {v, line});
    }
    r.db().exec("UPDATE A SET Total = 1500 WHERE LineNum = 65");
    CALC_G();
    PRINT_G(0);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    const QStringList lines = r.lines("G");
    EXPECT_EQ(columnText(lineStarting(lines, " 20.01"), 69, 13), "           5 ");
    EXPECT_EQ(columnText(lineStarting(lines, " 32   "), 85, 13), "        (672)");  // 1,000 - 200 - 1,500 + 65 - 37
    EXPECT_EQ(columnText(lineStarting(lines, "  2   "), 8, 45), "Allowances and discounts on patients accounts");
    expectGolden(__FILE__, "G", lines);

    // Into the caller's open file: appended, neither closed nor printed.
    const int f = OpenPrintFile(QDir(r.n.r.folder()).filePath("all.prt"));
    PrintLine(f, "before");
    PRINT_G(f);
    EXPECT_TRUE(PrintFileIsOpen(f));
    ClosePrintFile(f);
    EXPECT_EQ(r.printer->jobs.size(), 1u);
    QStringList all = r.lines("all");
    EXPECT_EQ(all.front(), "before");
    all.removeFirst();
    EXPECT_EQ(all, lines);
}
