/*
 * Checks the tables of worksheets C, D and G as they are first made: their rows, texts, starting
 * values, unique line numbers and entry in the registry of worksheets. The tests of a table start
 * from a new report, call the MAKE function and then query the database directly, because the
 * pattern of 0 and Null shows which cells exist on a line. Other tests cover the fiscal years that
 * split worksheet D and the sub-lines of G. The last one makes the settlement and allocation
 * worksheets in catalogue order and compares the catalogue with the registry.
 */
#include "core/catalogue.h"
#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"
#include "worksheets/settlement/worksheet_c.h"
#include "worksheets/settlement/worksheet_d.h"
#include "worksheets/settlement/worksheet_g.h"
#include "worksheets/settlement/settlement_editor_rules.h"

#include <gtest/gtest.h>

#include <set>

using namespace brevane;
using db::Value;

namespace {

// A new report file with its registry, identity and the default cost-center list.
struct NewReport : test::NewReport {
    db::Database& d = db();
    // Returns the first row of the result. A query that finds none fails the test with its SQL in
    // the message, and the caller then gets an empty row.
    db::Row row(const QString& sql, const db::Params& p) {
        const auto r = d.queryOne(sql, p);
        if (!r) {
            ADD_FAILURE() << "no row for " << sql.toStdString();
            return {};
        }
        return *r;
    }
    // True only when exactly one registry row has this item, this calculation level and the live
    // condition, so a wrong level or a doubled entry fails as a missing one does.
    bool isLive(const QString& item, int level) {
        return d.scalar(QStringLiteral("SELECT count(*) FROM Worksheets WHERE Item = ? AND Calc_Lvl = ? AND ") +
                            kLiveRowCondition,
                        {item, level})
                   .toInt() == 1;
    }
};

// 0 or Null, as a cell of a new worksheet holds it.
const Value Z(0.0);
const Value N;

}  // namespace

// ---------------------------------------------------------------- C

TEST(MakeC, DefaultRows) {
    NewReport n;
    MAKE_C();
    std::vector<double> expected;
    for (int l = 15; l <= 44; ++l) expected.push_back(l);  // every cost center 15 to 43, and the TOTAL rows between
    std::vector<double> got;
    for (const auto& r : n.d.query("SELECT CCNum FROM C ORDER BY CCNum")) got.push_back(r[0].toDouble());
    // The whole lists are compared, so a missing, extra or doubled row fails here and not only a
    // wrong count.
    EXPECT_EQ(got, expected);
    for (int total : {28, 39, 44})
        EXPECT_EQ(n.row("SELECT CCName FROM C WHERE CCNum = ?", {total})[0].toString(), "TOTAL");
    EXPECT_EQ(n.row("SELECT CCName FROM C WHERE CCNum = 15", {})[0].toString(), "Skilled Nursing Care");
    EXPECT_EQ(n.row("SELECT CCName FROM C WHERE CCNum = 43", {})[0].toString(), "Other Other Providers ");
    // Thirteen are CCNum and CCName plus eleven number fields: two columns each of Total, Title18
    // and Other, then Ratio, Charges, Costs, Reduction and Net.
    EXPECT_EQ(n.d.fieldNames("C").size(), 13);
    EXPECT_TRUE(n.isLive("C", 9));
    EXPECT_THROW(n.d.exec("INSERT INTO C (CCNum, CCName) VALUES (28, 'x')"), db::DbError);  // ndxC
}

TEST(MakeC, ZeroAndNullPattern) {
    NewReport n;
    // Components of a CORF, a CMHC and an other-providers line, made before C.
    for (double c : {15.01, 30.01, 43.01}) {
        // The default entry is added under the whole number, 15 for 15.01, and the newest row is
        // then renumbered to the component. This has to come before MAKE_C, which takes its rows
        // from the cost-center list.
        InsertDefaultCostCenter("CostCenters", static_cast<int>(c));
        n.d.exec("UPDATE CostCenters SET LineNum = ?, CCNum = ? WHERE rowid = (SELECT max(rowid) FROM CostCenters)",
                 {c, c});
    }
    MAKE_C();
    // The 30 default rows and the three components.
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM C").toInt(), 33);
    // Amount columns that are 0 on every row, TOTAL rows included.
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM C WHERE Total_1 IS NOT 0 OR Total_2 IS NOT 0 OR Title18_1 IS NOT 0 "
                         "OR Title18_2 IS NOT 0 OR Other_1 IS NOT 0 OR Other_2 IS NOT 0 OR Net IS NOT 0")
                  .toInt(),
              0);
    struct Case {
        double cc;
        Value ratio, charges, costs, reduction;
    };
    // TOTAL rows 28, 39 and 44 have no ratio, charges or costs. Reduction is Null on rows 29 to 39
    // and on 43, but 0 on TOTAL row 44. A component follows its whole line: 43.01 has the pattern
    // of 43.
    const Case cases[] = {
        {15, Z, Z, Z, Z},    {15.01, Z, Z, Z, Z}, {27, Z, Z, Z, Z},    {28, N, N, N, Z},
        {29, Z, Z, Z, N},    {30.01, Z, Z, Z, N}, {38, Z, Z, Z, N},    {39, N, N, N, N},
        {40, Z, Z, Z, Z},    {42, Z, Z, Z, Z},    {43, Z, Z, Z, N},    {43.01, Z, Z, Z, N},
        {44, N, N, N, Z},
    };
    for (const auto& c : cases) {
        const auto r = n.row("SELECT Ratio, Charges, Costs, Reduction FROM C WHERE CCNum = ?", {c.cc});
        EXPECT_EQ(r[0], c.ratio) << c.cc << " Ratio";
        EXPECT_EQ(r[1], c.charges) << c.cc << " Charges";
        EXPECT_EQ(r[2], c.costs) << c.cc << " Costs";
        EXPECT_EQ(r[3], c.reduction) << c.cc << " Reduction";
    }
}

TEST(MakeC, ExistingTableIsRefusedAndKept) {
    NewReport n;
    MAKE_C();
    n.d.exec("UPDATE C SET Charges = 250 WHERE CCNum = 30");
    // The second call must fail without touching the table: the 250 shows that the rows were not
    // made anew, and the count of 30 that none were added.
    EXPECT_THROW(MAKE_C(), db::DbError);
    EXPECT_EQ(n.row("SELECT Charges FROM C WHERE CCNum = 30", {})[0].toDouble(), 250.0);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM C").toInt(), 30);
}

// ---------------------------------------------------------------- D

TEST(MakeD, DefaultLines) {
    NewReport n;
    MAKE_D();
    EXPECT_EQ(n.d.fieldNames("D"), QStringList({"LineNum", "Description", "Col_1", "Col_101"}));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM D").toInt(), 43);
    // Headings 13, 14, 20 and 23 have no cells; lines 1.01 to 1.05 only column 1.01; column
    // 1.01 applies on lines 1 to 5, 7 and 9 to 12 but 11.02 (16 lines).
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM D WHERE Col_1 IS NULL").toInt(), 9);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM D WHERE Col_101 IS NOT NULL").toInt(), 16);
    // Here <> 0 is the right test, because a Null cell is allowed in D and such a comparison
    // leaves it out of the count.
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM D WHERE Col_1 <> 0 OR Col_101 <> 0").toInt(), 0);
    struct Case {
        double line;
        const char* text;
        Value col1, col101;
    };
    const Case cases[] = {
        {1, "Cost of provider services", Z, Z},
        {1.02, "1996 CMHC specific payment to cost ratio (obtain this ratio from your intermediary)", N, Z},
        {1.1, "Cost of CORF prior to 1/1/1998", Z, N},
        {11.01, "Reimbursable bad debts for duel eligible beneficiaries", Z, Z},
        {11.02, "Adjusted reimbursable bad debts", Z, N},
        {13, "Recovery of unreimbursed cost ...", N, N},
        {16.5, "Other adjustments", Z, N},
        {17.01, "Sequestration adjustment", Z, N},
        {19, "Balance due Provider/Program", Z, N},
        {23, "Customary charges", N, N},
        {29, "Excess of reasonable cost ...", Z, N},
    };
    for (const auto& c : cases) {
        const auto r = n.row("SELECT Description, Col_1, Col_101 FROM D WHERE LineNum = ?", {c.line});
        // The texts are compared letter for letter, spelling and dots included, so changing a
        // description in the table means changing it here too.
        EXPECT_EQ(r[0].toString(), QString::fromLatin1(c.text)) << c.line;
        EXPECT_EQ(r[1], c.col1) << c.line << " Col_1";
        EXPECT_EQ(r[2], c.col101) << c.line << " Col_101";
    }
    const auto rows = n.d.query("SELECT LineNum FROM D");
    EXPECT_EQ(rows.front()[0].toDouble(), 1.0);
    EXPECT_EQ(rows.back()[0].toDouble(), 29.0);
    EXPECT_TRUE(n.isLive("D", 10));
    EXPECT_THROW(n.d.exec("INSERT INTO D (LineNum, Description) VALUES (17.01, 'x')"), db::DbError);  // ndxD
}

TEST(MakeD, SplitPeriodTests) {
    test::TempReport r;
    struct Case {
        QDate start, end;
        bool split2000, splitYearEnd;
    };
    // A year is split only when the change date lies strictly between its start and end. The dates
    // are 1 August 2000 for the first flag, and 31 December of 2002 or 2003 for the second. The
    // year from 1 July 2000 also spans 31 December 2000, yet its second flag stays false.
    const Case cases[] = {
        {QDate(2000, 7, 1), QDate(2001, 6, 30), true, false},
        {QDate(2002, 1, 1), QDate(2002, 12, 31), false, false},
        {QDate(2002, 7, 1), QDate(2003, 6, 30), false, true},
        {QDate(2000, 8, 1), QDate(2001, 7, 31), false, false},   // starts on the change date
        {QDate(1999, 8, 2), QDate(2000, 8, 1), false, false},    // ends on it
        {QDate(2003, 12, 31), QDate(2004, 12, 30), false, false},
        {QDate(2003, 1, 1), QDate(2004, 1, 1), false, true},
        {QDate(2025, 1, 1), QDate(2025, 12, 31), false, false},
    };
    for (const auto& c : cases) {
        // Both functions read the period from the shared working state, so it is set anew for each
        // case and no worksheet has to be made.
        ws().FiscalYearStart = c.start;
        ws().FiscalYearEnd = c.end;
        EXPECT_EQ(SplitPeriod2000(), c.split2000) << c.start.toString().toStdString();
        EXPECT_EQ(SplitPeriodYearEnd(), c.splitYearEnd) << c.start.toString().toStdString();
    }
}

// ---------------------------------------------------------------- G

TEST(MakeG, DefaultLines) {
    NewReport n;
    MAKE_G();
    EXPECT_EQ(n.d.fieldNames("G"), QStringList({"LineNum", "Description", "Col_1"}));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM G").toInt(), 32);
    // A Null would be counted too, so in G, unlike D, every line starts with a zero amount.
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM G WHERE Col_1 IS NOT 0").toInt(), 0);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM G WHERE Description = 'Other'").toInt(), 6);
    const std::pair<int, const char*> texts[] = {
        {1, "Total patient revenues"},
        {2, "Allowances and discounts ..."},
        {14, "Sale of workshp products or services"},
        {15, "Coffe shops & canteen"},
        {20, "Other"},
        {26, "Gift, coffe shops, and canteen"},
        {30, "Other"},
        {31, "Total other expenses (lines 25-30)"},
        {32, "Net income (or loss) for the period"},
    };
    for (const auto& [line, text] : texts)
        EXPECT_EQ(n.row("SELECT Description FROM G WHERE LineNum = ?", {line})[0].toString(), QString::fromLatin1(text))
            << line;
    EXPECT_TRUE(n.isLive("G", 8));
    EXPECT_THROW(n.d.exec("INSERT INTO G (LineNum, Description, Col_1) VALUES (20, 'x', 0)"), db::DbError);  // ndxG
    // A sub-line needs a text: an empty one is refused, a single blank taken.
    EXPECT_THROW(n.d.exec("INSERT INTO G (LineNum, Description, Col_1) VALUES (20.01, '', 0)"), db::DbError);
    // Taking the same number 20.01 shows that the insert before it was refused for its empty text
    // and not for its line.
    n.d.exec("INSERT INTO G (LineNum, Description, Col_1) VALUES (20.01, ' ', 0)");
    EXPECT_THROW(n.d.exec("INSERT INTO G (LineNum, Description) VALUES (20.02, ?)", {QString(41, QLatin1Char('x'))}),
                 db::DbError);
}

// What the G edit window does, without a window: a sub-line after line 20 and one after it,
// the group's last line, and the full group's last possible line.
TEST(MakeG, SubLinesOfAnOtherGroup) {
    NewReport n;
    MAKE_G();
    EXPECT_EQ(LastGLineOfGroup(20), 2000);
    n.d.exec("UPDATE G SET Col_1 = 5 WHERE LineNum = 20");
    AddGSubLine(2000);
    n.d.exec("UPDATE G SET Col_1 = 7 WHERE LineNum = 20.01");
    AddGSubLine(2000);
    QStringList rows;
    for (const auto& r : n.d.query("SELECT LineNum, Description, Col_1 FROM G WHERE LineNum >= 20 AND LineNum < 21 "
                                   "ORDER BY LineNum"))
        rows << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
    EXPECT_EQ(rows, (QStringList{"20|Other|5", "20.01| |0", "20.02| |7"}));
    EXPECT_EQ(LastGLineOfGroup(20), 2002);
    // A group without sub-lines ends on its own whole line.
    EXPECT_EQ(LastGLineOfGroup(21), 2100);
    EXPECT_FALSE(GLineExists(2099));
    n.d.exec("INSERT INTO G (LineNum, Description, Col_1) VALUES (20.99, ' ', 0)");
    EXPECT_TRUE(GLineExists(2099));
}

// ---------------------------------------------------------------- the catalogue

TEST(SettlementAndAllocationCatalogue, EachItemOnceInLevelOrder) {
    NewReport n;
    const std::set<QString> mine = {"B", "B1", "C", "D", "G"};
    std::vector<const WorksheetEntry*> walked;
    for (const auto* e : WorksheetCatalogue::instance().entries())
        if (mine.count(e->item)) walked.push_back(e);
    // With five entries found for five names and no name seen twice below, each item is present
    // exactly once. Stopping here also keeps front() and back() from being used on an empty list.
    ASSERT_EQ(walked.size(), mine.size());
    std::set<QString> seen;
    int previous = -1;
    for (const auto* e : walked) {
        EXPECT_TRUE(seen.insert(e->item).second) << e->item.toStdString();
        // Equal levels may follow each other, but a level may not drop; -1 lets the first entry
        // pass.
        EXPECT_GE(e->level, previous) << e->item.toStdString();
        previous = e->level;
        ASSERT_TRUE(e->make) << e->item.toStdString();
        e->make();  // as the new-report builder would, in catalogue order
        EXPECT_TRUE(TableIsLive(e->item)) << e->item.toStdString();
        // The level written to the new report must match the registered one. An item with no
        // registered level gives -1 and fails the comparison.
        EXPECT_EQ(n.d.scalar("SELECT Calc_Lvl FROM Worksheets WHERE Item = ?", {e->item}).toInt(),
                  RegisteredCalcLevel(e->item).value_or(-1))
            << e->item.toStdString();
    }
    EXPECT_EQ(walked.front()->level, 8);
    EXPECT_EQ(walked.back()->item, "D");
    // The registry, walked by level, meets the items in the same level order.
    std::vector<int> registryLevels;
    // Only levels are compared, because ordering by Calc_Lvl leaves the order of the items within
    // one level open.
    for (const auto& r : n.d.query("SELECT Calc_Lvl FROM Worksheets WHERE Item IN ('B', 'B1', 'C', 'D', 'G') "
                                   "ORDER BY Calc_Lvl"))
        registryLevels.push_back(static_cast<int>(r[0].toInt()));
    std::vector<int> catalogueLevels;
    for (const auto* e : walked) catalogueLevels.push_back(e->level);
    EXPECT_EQ(registryLevels, catalogueLevels);
    // B, B1 and G share level 8, C follows at 9 and D at 10.
    EXPECT_EQ(registryLevels, (std::vector<int>{8, 8, 8, 9, 10}));
    // Support tables are made by their owners and are not catalogue worksheets.
    for (const char* support : {"B1X", "StatLinks", "Error"})
        EXPECT_EQ(WorksheetCatalogue::instance().find(support), nullptr) << support;
}
