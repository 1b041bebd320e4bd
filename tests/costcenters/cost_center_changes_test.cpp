#include "core/logs.h"
#include "core/progress.h"
#include "core/registry.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/cost_centers.h"
#include "core/print/print_engine.h"
#include "support/cost_centers_for_tests.h"
#include "support/holding_program.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a31_a82/worksheet_a31.h"
#include "worksheets/a31_a82/worksheet_a31_part_a.h"
#include "worksheets/a31_a82/worksheet_a31_part_c.h"
#include "worksheets/b/b_cost_center_changes.h"
#include "worksheets/b/worksheet_b1.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace brevane;

namespace {

// A report whose list may be given components first, with every worksheet a cost-center
// change touches made from that list.
struct Report {
    test::NewReport n;
    explicit Report(const std::vector<std::pair<double, QString>>& components = {}, bool line4Split = false) {
        auto& d = n.db();
        if (line4Split)
            d.exec("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, LineType = 'U' WHERE LineNum = 4");
        for (const auto& [num, type] : components)
            d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                   "VALUES (?, ?, ?, ?, ?, 'U', 1)",
                   {num, num, QStringLiteral("Unit %1").arg(num, 0, 'f', 2), GetCCGroup(num), type});
        for (const char* item : {"A", "A1", "A3", "A31pB", "A82", "B", "B1", "C"})
            EXPECT_TRUE(test::runCatalogueMake(item)) << item;
    }
    db::Database& db() { return n.db(); }
    QString col(const QString& sql, const db::Params& p = {}) { return test::rowsText(db(), sql, p); }
    QString ccColumns() { return test::b1CostCenterColumns(db()); }
    // What the edit commands do in the list before the worksheets follow: the rest of x's line
    // moves up and x is written.
    void insertIntoList(double x, const QString& type) {
        db().exec("UPDATE CostCenters SET LineNum = round(LineNum + 0.01, 2), CCNum = round(CCNum + 0.01, 2), "
                  "CCGroup = CCGroup + 1 WHERE LineNum >= ? AND LineNum < ?",
                  {x, std::floor(x) + 1});
        db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                  "VALUES (?, ?, 'New one', ?, ?, 'U', 1)",
                  {x, x, GetCCGroup(x), type});
    }
    QString dumpAll() {
        QStringList out;
        for (const auto& t : db().tableNames()) {
            if (t.endsWith("ErrLog")) continue;
            out << t + ": " + db().fieldNames(t).join(',') + " / " + test::indexesText(db(), t);
            out << col(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdent(t)));
        }
        return out.join('\n');
    }
};

const std::vector<std::pair<double, QString>> k13s = {{13.01, "G"}, {13.02, "G"}, {13.03, "G"}};

}  // namespace

TEST(AddCostCenter, Adding1302MovesTheLineAndEveryReference) {
    Report r(k13s);
    auto& d = r.db();
    d.exec("UPDATE A SET Salaries = 100 WHERE CCNum = 13.02");
    d.exec("UPDATE A SET Salaries = 200 WHERE CCNum = 13.03");
    d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCName, UpCCNum, UpAmount, DnCCName, DnCCNum, DnAmount) "
           "VALUES (1, 1, 'Unit 13.02', 13.02, 5, 'Unit 13.03', 13.03, 5)");
    d.exec("UPDATE A3 SET CCNum = 13.02, CCName = 'Unit 13.02', Amount = -40 WHERE LineNum = 8");
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_4) VALUES (1, 13.03, 'Unit 13.03', 70)");
    d.exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID) VALUES (1, 13.02, 'Dr. Ames')");
    d.exec("UPDATE B1 SET CC_1302 = 5, CC_1303 = 7 WHERE LineNum = 20");
    d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (20, 13.03, 9)");
    const int cRows = d.scalar("SELECT count(*) FROM C").toInt();

    r.insertIntoList(13.02, "G");
    r.n.r.scope.clock->advance(5);
    ASSERT_TRUE(AddCCToWorksheets(13.02));

    EXPECT_EQ(r.col("SELECT CCNum, LineNum, CCGroup, Salaries FROM A WHERE CCNum >= 13 AND CCNum < 14 ORDER BY CCNum"),
              "13|13|1300|0; 13.01|13.01|1301|0; 13.02|13.02|1302|0; 13.03|13.03|1303|100; 13.04|13.04|1304|200");
    EXPECT_EQ(r.col("SELECT UpCCNum, DnCCNum FROM A1 WHERE SeqNum = 1"), "13.03|13.04");
    EXPECT_EQ(r.col("SELECT CCNum FROM A3 WHERE LineNum = 8"), "13.03");
    EXPECT_EQ(r.col("SELECT LineNum FROM A31pB WHERE SeqNum = 1"), "13.04");
    EXPECT_EQ(r.col("SELECT \"A_Line#\" FROM A82 WHERE LineNum = 1"), "13.03");
    EXPECT_EQ(r.col("SELECT RowCCNum, ColumnCCNum FROM B1X"), "20|13.04");
    EXPECT_EQ(r.ccColumns(), "CC_100 CC_200 CC_300 Recon_400 CC_400 CC_500 CC_600 CC_700 CC_800 CC_900 CC_1000 "
                             "CC_1100 CC_1200 CC_1300 CC_1301 CC_1302 CC_1303 CC_1304 CC_1400");
    // The new column: Null above 13.02, 0 from its own row down; the old statistics moved with their columns.
    EXPECT_EQ(r.col("SELECT LineNum, CC_1302, CC_1303, CC_1304 FROM B1 WHERE LineNum IN (13.01, 13.02, 20) ORDER BY LineNum"),
              "13.01|Null|Null|Null; 13.02|0|Null|Null; 20|0|5|7");
    EXPECT_EQ(test::indexesText(d, "B1"), "ndxB1 unique (CCNum)");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM C").toInt(), cRows);
    EXPECT_TRUE(d.fieldNames("B").contains("CC_1304"));
    for (const char* item : {"A", "A1", "A3", "A31pB", "A82", "B1", "C"})
        EXPECT_EQ(d.scalar("SELECT ChngDate FROM Worksheets WHERE Item = ?", {item}).toString(),
                  QString(item) == "C" ? "2026-12-14 09:30:00" : "2026-12-14 09:30:05")
            << item;
}

TEST(AddCostCenter, RowsColumnsAndCRowsByWhereTheNumberLies) {
    struct Case {
        double x;
        const char* type;
        bool deleteFirst;       // a deleted standard line added again
        const char* lastColumn; // last B-1 column afterwards
        const char* cRow;       // C's new row, "no row" when none
    };
    const Case cases[] = {
        {14.01, "G", false, "CC_1401", "no row"},
        {45.01, "N", false, "CC_1400", "no row"},
        {35, "O", true, "CC_1400", "0|0|0|Null|0"},       // CMHC: no reduction
        {20.01, "I", false, "CC_1400", "0|0|0|0|0"},      // a CORF component gets its row too
        {30.01, "O", false, "CC_1400", "no row"},         // a CMHC component is carried on its line
    };
    for (const auto& c : cases) {
        Report r;
        auto& d = r.db();
        if (c.deleteFirst) {
            for (const char* t : {"A", "B1", "CostCenters"}) d.exec(QStringLiteral("DELETE FROM %1 WHERE LineNum = ?").arg(t), {c.x});
            d.exec("DELETE FROM C WHERE CCNum = ?", {c.x});
        }
        r.insertIntoList(c.x, c.type);
        ASSERT_TRUE(AddCCToWorksheets(c.x)) << c.x;
        EXPECT_EQ(d.scalar("SELECT count(*) FROM B1 WHERE LineNum = ?", {c.x}).toInt(), 1) << c.x;
        EXPECT_EQ(d.scalar("SELECT count(*) FROM A WHERE LineNum = ?", {c.x}).toInt(), 1) << c.x;
        EXPECT_EQ(r.ccColumns().split(' ').last(), c.lastColumn) << c.x;
        EXPECT_EQ(test::rowText(d, "SELECT Total_1, Total_2, Ratio, Reduction, Net FROM C WHERE CCNum = ?", {c.x}), c.cRow)
            << c.x;
    }
}

// Rows that a file holds for CMHC components move up with their cost centers when one is
// added before them; the new component gets none.
TEST(AddCostCenter, OlderCmhcComponentRowsFollowTheirCostCenters) {
    Report r({{30.01, "O"}});
    auto& d = r.db();
    d.exec("UPDATE C SET Total_2 = 7 WHERE CCNum = 30.01");
    r.insertIntoList(30.01, "O");
    r.n.r.scope.clock->advance(5);
    ASSERT_TRUE(AddCCToWorksheets(30.01));
    EXPECT_EQ(r.col("SELECT CCNum, CCName, Total_2 FROM C WHERE CCNum >= 30 AND CCNum < 31 ORDER BY CCNum"),
              "30|\"Occupational Therapy\"|0; 30.02|\"Unit 30.01\"|7");
    EXPECT_EQ(d.scalar("SELECT ChngDate FROM Worksheets WHERE Item = 'C'").toString(), "2026-12-14 09:30:05");
}

TEST(AddCostCenter, ReconColumnMovesWithItsCostCenter) {
    Report r({{13.01, "G"}});
    auto& d = r.db();
    d.exec("UPDATE CostCenters SET StatLabel1 = '(Accum', StatLabel2 = 'Cost)' WHERE LineNum = 13.01");
    AddReconColumn("B1", 1301);
    d.exec("UPDATE B1 SET Recon_1301 = 2, CC_1301 = 3 WHERE LineNum = 20");
    r.insertIntoList(13.01, "G");
    ASSERT_TRUE(AddCCToWorksheets(13.01));
    EXPECT_TRUE(r.ccColumns().contains("CC_1300 CC_1301 Recon_1302 CC_1302 CC_1400"));
    EXPECT_EQ(r.col("SELECT CC_1301, Recon_1302, CC_1302 FROM B1 WHERE LineNum = 20"), "0|2|3");
    // Asked twice, the column is added once; dropped, it is gone.
    AddReconColumn("B1", 1302);
    EXPECT_EQ(r.ccColumns().count("Recon_1302"), 1);
    DropReconColumn("B1", 1302);
    DropReconColumn("B1", 1302);
    EXPECT_FALSE(r.ccColumns().contains("Recon_1302"));
    EXPECT_EQ(test::indexesText(d, "B1"), "ndxB1 unique (CCNum)");
}

TEST(DeleteCostCenter, Deleting1302WithoutMergeClosesTheGap) {
    Report r({{13.01, "G"}, {13.02, "G"}, {13.03, "G"}, {13.04, "G"}});
    auto& d = r.db();
    d.exec("UPDATE A SET Salaries = 30 WHERE CCNum = 13.03");
    d.exec("UPDATE A SET Salaries = 40 WHERE CCNum = 13.04");
    // both sides 13.02 (removed); one side 13.02 and the other empty (removed); one side
    // 13.02 and the other 5 (kept with that side); a reference to 13.03 that moves down.
    d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES "
           "(1, 1, 13.02, 5, 13.02, 5), (2, 2, 13.02, 6, NULL, NULL), (3, 3, 13.02, 7, 5, 7), (4, 4, 13.03, 8, 13.04, 8)");
    d.exec("UPDATE A3 SET CCNum = 13.02, CCName = 'Unit 13.02', Amount = -40 WHERE LineNum = 8");
    d.exec("UPDATE A3 SET CCNum = 13.03, CCName = 'Unit 13.03', Amount = -50 WHERE LineNum = 9");
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2) VALUES (1, 13.02, 'x'), (2, 13.03, 'y')");
    d.exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID) VALUES (1, 13.03, 'Dr. Ames'), (2, 13.02, 'Dr. Bell')");
    d.exec("UPDATE B1 SET CC_1302 = 2, CC_1303 = 3, CC_1304 = 4 WHERE LineNum = 20");
    d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (20, 13.03, 9), (20, 13.02, 1), (13.02, 1, 6)");
    d.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (13.03, 13.04), (13.01, 13.02)");

    ASSERT_TRUE(DeleteCostCenter(13.02, 0));

    EXPECT_EQ(r.col("SELECT CCNum, CCGroup FROM CostCenters WHERE CCNum >= 13 AND CCNum < 14 ORDER BY CCNum"),
              "13|1300; 13.01|1301; 13.02|1302; 13.03|1303");
    EXPECT_EQ(r.col("SELECT CCNum, CCGroup, Salaries FROM A WHERE CCNum > 13.01 AND CCNum < 14 ORDER BY CCNum"),
              "13.02|1302|30; 13.03|1303|40");
    EXPECT_EQ(r.col("SELECT SeqNum, UpCCNum, DnCCNum, DnAmount FROM A1 WHERE SeqNum < 998 ORDER BY SeqNum"),
              "3|Null|5|7; 4|13.02|13.03|8");
    EXPECT_EQ(r.col("SELECT LineNum, CCNum, Amount FROM A3 WHERE LineNum IN (8, 9) ORDER BY LineNum"),
              "8|Null|Null; 9|13.02|-50");
    // Part B's remaining line takes sequence number 1: no gap before it.
    EXPECT_EQ(r.col("SELECT SeqNum, LineNum FROM A31pB WHERE SeqNum < 998"), "1|13.02");
    EXPECT_EQ(r.col("SELECT LineNum, \"A_Line#\" FROM A82 WHERE LineNum < 101 ORDER BY LineNum"), "1|13.02; 2|Null");
    EXPECT_EQ(r.col("SELECT RowCCNum, ColumnCCNum, Amount FROM B1X"), "20|13.02|9");
    EXPECT_EQ(r.col("SELECT FromCCNum, ToCCNum FROM StatLinks"), "13.02|13.03");
    EXPECT_TRUE(r.ccColumns().endsWith("CC_1300 CC_1301 CC_1302 CC_1303 CC_1400"));
    EXPECT_EQ(r.col("SELECT CC_1302, CC_1303 FROM B1 WHERE LineNum = 20"), "3|4");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM B1 WHERE LineNum >= 13 AND LineNum < 14").toInt(), 4);
    EXPECT_EQ(test::indexesText(d, "B1"), "ndxB1 unique (CCNum)");
    EXPECT_FALSE(d.fieldNames("B").contains("CC_1304"));
}

TEST(DeleteCostCenter, MergeSumsIntoTheTarget) {
    {   // 4.01 into 4.03: amounts, row and column in B-1, references; the target becomes 4.02.
        Report r({{4.02, "G"}, {4.03, "G"}}, true);
        auto& d = r.db();
        d.exec("UPDATE A SET Salaries = 1000, Other = NULL WHERE CCNum = 4.01");
        d.exec("UPDATE A SET Salaries = 50, Other = 7 WHERE CCNum = 4.03");
        d.exec("UPDATE B1 SET CC_100 = 10 WHERE LineNum = 4.01");
        d.exec("UPDATE B1 SET CC_100 = 3 WHERE LineNum = 4.03");
        d.exec("UPDATE B1 SET CC_401 = 11, CC_403 = 4 WHERE LineNum = 20");
        d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCName, UpCCNum, UpAmount) VALUES (1, 1, 'A&G', 4.01, 5)");
        ASSERT_TRUE(r.ccColumns().contains("CC_300 Recon_401 CC_401 CC_402 CC_403 CC_500"));
        ASSERT_TRUE(DeleteCostCenter(4.01, 4.03));
        EXPECT_EQ(r.col("SELECT CCNum, Salaries, Other FROM A WHERE CCNum >= 4 AND CCNum < 5 ORDER BY CCNum"),
                  "4.01|0|0; 4.02|1050|7");
        EXPECT_EQ(r.col("SELECT CC_100 FROM B1 WHERE LineNum = 4.02"), "13");
        EXPECT_TRUE(r.ccColumns().contains("CC_300 CC_401 CC_402 CC_500"));
        EXPECT_EQ(r.col("SELECT CC_402 FROM B1 WHERE LineNum = 20"), "15");
        EXPECT_EQ(r.col("SELECT UpCCNum, UpCCName, UpAmount FROM A1 WHERE SeqNum = 1"), "4.02|\"Unit 4.03\"|5");
        EXPECT_EQ(r.col("SELECT CCNum, CCGroup, CCName FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5 ORDER BY CCNum"),
                  "4.01|401|\"Unit 4.02\"; 4.02|402|\"Unit 4.03\"");
    }
    {   // 30 into 33: C's and B-1's rows; no column; a target cell keeps its statistic where 30's is Null.
        Report r;
        auto& d = r.db();
        d.exec("UPDATE C SET Total_2 = 500, Charges = 40 WHERE CCNum = 30");
        d.exec("UPDATE C SET Total_2 = 20, Charges = 1 WHERE CCNum = 33");
        d.exec("UPDATE B1 SET CC_100 = 2, CC_200 = NULL WHERE LineNum = 30");
        d.exec("UPDATE B1 SET CC_100 = 5, CC_200 = 8 WHERE LineNum = 33");
        const QString columns = r.ccColumns();
        ASSERT_TRUE(DeleteCostCenter(30, 33));
        EXPECT_EQ(r.col("SELECT Total_2, Charges, Reduction FROM C WHERE CCNum = 33"), "520|41|Null");
        EXPECT_EQ(d.scalar("SELECT count(*) FROM C WHERE CCNum = 30").toInt(), 0);
        EXPECT_EQ(r.col("SELECT CC_100, CC_200 FROM B1 WHERE LineNum = 33"), "7|8");
        EXPECT_EQ(r.ccColumns(), columns);
    }
}

TEST(DeleteCostCenter, DeletingALineWithComponentsRenumbersThem) {
    Report r({{20.01, "I"}, {20.02, "I"}});
    auto& d = r.db();
    d.exec("UPDATE C SET Total_2 = 1 WHERE CCNum = 20.01");
    d.exec("UPDATE C SET Total_2 = 2 WHERE CCNum = 20.02");
    d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, DnCCNum) VALUES (1, 1, 20.02, 20.01)");
    ASSERT_TRUE(DeleteCostCenter(20, 0));
    EXPECT_EQ(r.col("SELECT CCNum, CCGroup FROM CostCenters WHERE CCNum >= 20 AND CCNum < 21 ORDER BY CCNum"),
              "20|2000; 20.01|2001");
    EXPECT_EQ(r.col("SELECT CCNum, CCGroup FROM A WHERE CCNum >= 20 AND CCNum < 21 ORDER BY CCNum"), "20|2000; 20.01|2001");
    EXPECT_EQ(r.col("SELECT CCNum, Total_2 FROM C WHERE CCNum >= 20 AND CCNum < 21 ORDER BY CCNum"), "20|1; 20.01|2");
    EXPECT_EQ(r.col("SELECT LineNum FROM B1 WHERE LineNum >= 20 AND LineNum < 21 ORDER BY LineNum"), "20; 20.01");
    EXPECT_EQ(r.col("SELECT UpCCNum, DnCCNum FROM A1 WHERE SeqNum = 1"), "20.01|20");
}

// A CMHC line whose components C carries on it keeps its row when the line is deleted: its
// first component takes the line's number and the row, with the line's amounts when merged into
// a component the row carries. A merge into such a component lands on its line's row; rows a
// file holds for components are merged and renumbered as rows are.
TEST(DeleteCostCenter, CmhcLineRowsFollowTheComponentsTheyCarry) {
    struct Case {
        double x, t;
        bool olderRows;    // the file holds rows for 30.01 (Total_2 9) and 30.02 (3)
        const char* rows;  // CCNum, Total_2 and Reduction of C's rows 30 to 31.99 afterwards
        const char* name30;
    };
    const Case cases[] = {
        {30, 0, false, "30|0|Null; 31|20|Null", "Unit 30.01"},
        {30, 30.01, false, "30|500|Null; 31|20|Null", "Unit 30.01"},
        {30, 30.02, false, "30|500|Null; 31|20|Null", "Unit 30.01"},
        {30, 31, false, "30|0|Null; 31|520|Null", "Unit 30.01"},
        {31, 30.02, false, "30|520|Null", "Occupational Therapy"},
        {30.01, 0, false, "30|500|Null; 31|20|Null", "Occupational Therapy"},
        {30.01, 30, true, "30|509|Null; 30.01|3|Null; 31|20|Null", "Occupational Therapy"},
        {30, 0, true, "30|9|Null; 30.01|3|Null; 31|20|Null", "Unit 30.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 into %2, older rows %3").arg(c.x).arg(c.t).arg(c.olderRows).toStdString());
        Report r({{30.01, "O"}, {30.02, "O"}});
        auto& d = r.db();
        if (!c.olderRows) d.exec("DELETE FROM C WHERE CCNum IN (30.01, 30.02)");
        d.exec("UPDATE C SET Total_2 = 500 WHERE CCNum = 30");
        d.exec("UPDATE C SET Total_2 = 20 WHERE CCNum = 31");
        d.exec("UPDATE C SET Total_2 = 9 WHERE CCNum = 30.01");
        d.exec("UPDATE C SET Total_2 = 3 WHERE CCNum = 30.02");
        ASSERT_TRUE(DeleteCostCenter(c.x, c.t));
        EXPECT_EQ(r.col("SELECT CCNum, Total_2, Reduction FROM C WHERE CCNum >= 30 AND CCNum < 32 ORDER BY CCNum"),
                  c.rows);
        EXPECT_EQ(d.scalar("SELECT CCName FROM C WHERE CCNum = 30").toString(), c.name30);
    }
}

// A merge into a cost center that C has no row for cannot carry what was typed on the deleted
// line's row of C: the deletion's log says so, naming the amounts; without entries it says
// nothing.
TEST(DeleteCostCenter, TypedAmountsAMergeCannotCarryIntoCAreTold) {
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed);
        Report r;
        auto& d = r.db();
        if (typed) d.exec("UPDATE C SET Total_2 = 500, Charges = 40 WHERE CCNum = 30");
        auto window = std::make_shared<test::RecordingWindow>();
        test::WindowScope shown(window);
        ASSERT_TRUE(DeleteCostCenter(30, 14));
        EXPECT_EQ(d.scalar("SELECT count(*) FROM C WHERE CCNum = 30").toInt(), 0);
        if (!typed) {
            EXPECT_TRUE(window->shown.empty());
            continue;
        }
        ASSERT_EQ(window->shown.size(), 1u);
        ASSERT_EQ(window->shown[0].rows.size(), 1u);
        EXPECT_EQ(window->shown[0].rows[0].level, "W");
        EXPECT_EQ(window->shown[0].rows[0].message,
                  "Worksheet C: the amounts typed on line 30 (Total 1.02 (500), Title XVIII Charges 5 (40)) were not "
                  "summed into cost center 14, which has no line on worksheet C.");
    }
}

// A failure anywhere in a deletion undoes all of it, and is told: in the list, the last table
// changed after every worksheet, or in worksheet B, made again from the changed list at the end
// (B never keeps a cost center the list no longer has).
TEST(DeleteCostCenter, AFailureHalfwayLeavesEveryTableAsItWas) {
    const struct {
        const char* what;
        const char* trigger;
    } cases[] = {
        {"the list",
         "CREATE TRIGGER failing BEFORE DELETE ON CostCenters BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"},
        {"worksheet B made again", "CREATE TRIGGER failing BEFORE UPDATE OF KillDate ON Worksheets WHEN NEW.Item = 'B' "
                                   "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Report r(k13s);
        auto& d = r.db();
        d.exec("UPDATE A SET Salaries = 30 WHERE CCNum = 13.03");
        d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, UpAmount) VALUES (1, 1, 13.03, 5)");
        d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (20, 13.03, 9)");
        d.exec(QString::fromLatin1(c.trigger));
        const QString before = r.dumpAll();
        auto window = std::make_shared<test::RecordingWindow>();
        test::WindowScope ws(window);

        EXPECT_FALSE(DeleteCostCenter(13.02, 0));
        EXPECT_EQ(r.dumpAll(), before);
        ASSERT_EQ(window->shown.size(), 1u);
        ASSERT_EQ(window->shown[0].rows.size(), 1u);
        EXPECT_EQ(window->shown[0].rows[0].level, "E");
        EXPECT_TRUE(window->shown[0].rows[0].message.startsWith("Error: Cost center 13.02 could not be deleted"))
            << window->shown[0].rows[0].message.toStdString();
        EXPECT_TRUE(window->shown[0].rows[0].message.contains("disk trouble"));

        // Without a failure and without a message the log is not shown; B follows the list.
        d.exec("DROP TRIGGER failing");
        EXPECT_TRUE(DeleteCostCenter(13.02, 0));
        EXPECT_EQ(window->shown.size(), 1u);
        EXPECT_EQ(r.col("SELECT LineNum FROM B WHERE LineNum >= 13 AND LineNum < 14 ORDER BY LineNum"),
                  "13; 13.01; 13.02");
        EXPECT_FALSE(d.fieldNames("B").contains("CC_1303"));
    }
}

TEST(DeleteCostCenter, KilledB1IsLeftAlone) {
    Report r(k13s);
    auto& d = r.db();
    const QString before = r.dumpAll();
    r.n.r.scope.clock->advance(5);
    EditWorksheets("B1", "Kill");
    ASSERT_TRUE(DeleteCostCenter(13.02, 0));
    EXPECT_EQ(r.col("SELECT * FROM B1 ORDER BY rowid"), before.section("\nB1: ", 1).section('\n', 1, 1));
    EXPECT_EQ(d.scalar("SELECT ChngDate FROM Worksheets WHERE Item = 'B1'").toString(), "2026-12-14 09:30:00");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A WHERE LineNum >= 13 AND LineNum < 14").toInt(), 3);
}

TEST(MergeDialog, OffersOnlyListedCostCentersAndRefusesOthers) {
    Report r;
    auto& d = r.db();
    const auto choices = MergeIntoChoices(30);
    ASSERT_EQ(choices.size(), 61u);
    EXPECT_EQ(choices[0].text, "- No, Don't Merge -");
    EXPECT_EQ(choices[1].text, "  1    Cap Rel Costs-Bldg & Fixt");
    EXPECT_EQ(MergeIntoPrompt(30), "You are in the process of deleting Cost Center \"30 Occupational Therapy\". "
                                   "Do you wish to sum it's numbers into another cost center?");
    EXPECT_EQ(MergeTargetOf(30, " 33    Group Therapy"), std::optional<double>(33));
    EXPECT_EQ(MergeTargetOf(30, "- No, Don't Merge -"), std::optional<double>(0));
    EXPECT_FALSE(MergeTargetOf(30, " 30    Occupational Therapy"));  // itself
    EXPECT_FALSE(MergeTargetOf(30, "28"));                             // a typed number
    EXPECT_FALSE(ProceedMergeInto(30, "28"));
    EXPECT_EQ(r.n.r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 30").toInt(), 1);
    EXPECT_TRUE(ProceedMergeInto(30, " 33    Group Therapy"));
    EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 30").toInt(), 0);
}

// The question names the number as the merge list beside it shows it (13.10), without the
// list's column of six characters; a failure's message names it as every message does (13.2).
TEST(MergeDialog, TheQuestionNamesTheNumberAsTheListShowsIt) {
    Report r({{13.1, "G"}});
    EXPECT_EQ(MergeIntoPrompt(13.1), "You are in the process of deleting Cost Center \"13.10 Unit 13.10\". "
                                     "Do you wish to sum it's numbers into another cost center?");
    QStringList choices;
    for (const auto& c : MergeIntoChoices(30)) choices << c.text;
    EXPECT_TRUE(choices.contains(" 13.10 Unit 13.10")) << choices.join('|').toStdString();

    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope scope(window);
    EXPECT_FALSE(DeleteCostCenter(13.2, 0));
    ASSERT_EQ(window->shown.size(), 1u);
    ASSERT_EQ(window->shown[0].rows.size(), 1u);
    EXPECT_EQ(window->shown[0].rows[0].message,
              "Error: Cost center 13.2 could not be deleted; the report file is unchanged.\r\rCost center 13.2 is not "
              "in the list.");
}

TEST(AdministrativeAndGeneral, ComponentizeAndRevertCarryLine4AndItsReconColumn) {
    Report r;
    auto& d = r.db();
    d.exec("UPDATE A SET Salaries = 900 WHERE CCNum = 4");
    d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, DnCCNum) VALUES (1, 1, 4, 5)");
    d.exec("UPDATE A3 SET CCNum = 4 WHERE LineNum = 8");
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2) VALUES (1, 4, 'A&G')");
    d.exec("UPDATE B1 SET Recon_400 = 3, CC_400 = 6 WHERE LineNum = 20");

    ASSERT_TRUE(ComponentizeAG());
    EXPECT_EQ(r.col("SELECT CCNum, CCName, LineType, CCGroup FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5"),
              "4.01|\"Administrative & General\"|\"U\"|400");
    EXPECT_EQ(r.col("SELECT CCNum, CCGroup, Salaries FROM A WHERE CCNum >= 4 AND CCNum < 5"), "4.01|400|900");
    EXPECT_EQ(r.col("SELECT UpCCNum FROM A1 WHERE SeqNum = 1"), "4.01");
    EXPECT_EQ(r.col("SELECT CCNum FROM A3 WHERE LineNum = 8"), "4.01");
    EXPECT_EQ(r.col("SELECT LineNum FROM A31pB WHERE SeqNum = 1"), "4.01");
    EXPECT_TRUE(r.ccColumns().contains("CC_300 Recon_401 CC_401 CC_500"));
    EXPECT_EQ(r.col("SELECT Recon_401, CC_401 FROM B1 WHERE LineNum = 20"), "3|6");
    EXPECT_TRUE(d.fieldNames("B").contains("CC_401"));
    QString message;
    EXPECT_EQ(CheckAGCostCenters(message), 2);
    EXPECT_EQ(message, "There is only one Administrative And General cost center and it must be numbered 4.00");

    ASSERT_TRUE(RevertAGComponent());
    EXPECT_EQ(r.col("SELECT CCNum, LineType, ColLabel2, StatLabel1, CCGroup FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5"),
              "4|\"S\"|\"trative\"|\"(Accumulated\"|400");
    EXPECT_EQ(r.col("SELECT CCNum, Salaries FROM A WHERE CCNum >= 4 AND CCNum < 5"), "4|900");
    EXPECT_TRUE(r.ccColumns().contains("CC_300 Recon_400 CC_400 CC_500"));
    EXPECT_EQ(r.col("SELECT Recon_400, CC_400 FROM B1 WHERE LineNum = 20"), "3|6");
    EXPECT_EQ(CheckAGCostCenters(message), 0);

    // A component without a Recon column comes back with accumulated-cost labels and its column.
    ASSERT_TRUE(ComponentizeAG());
    DropReconColumn("B1", 401);
    ASSERT_TRUE(RevertAGComponent());
    EXPECT_TRUE(r.ccColumns().contains("CC_300 Recon_400 CC_400 CC_500"));
    EXPECT_EQ(r.col("SELECT Recon_400 FROM B1 WHERE LineNum IN (3, 4) ORDER BY LineNum"), "Null; 0");
}

TEST(AdministrativeAndGeneral, CheckTable) {
    struct Case {
        std::vector<double> numbers;
        int answer;
    };
    const Case cases[] = {{{4}, 0}, {{4.01, 4.02}, 0}, {{4, 4.01}, 0}, {{4.01}, 2}, {{}, 1}};
    for (const auto& c : cases) {
        test::NewReport n;
        n.db().exec("DELETE FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5");
        for (double v : c.numbers) n.db().exec("INSERT INTO CostCenters (LineNum, CCNum) VALUES (?, ?)", {v, v});
        QString m = "unchanged";
        EXPECT_EQ(CheckAGCostCenters(m), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(m, "unchanged");
        } else if (c.answer == 1) {
            EXPECT_EQ(m, "There must be at least one Administrative And General cost center (4.xx).");
        }
    }
}

TEST(RenameCostCenter, ANameWithAQuoteReachesEveryTableThatKeepsNames) {
    Report r;
    auto& d = r.db();
    d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, DnCCNum) VALUES (1, 1, 30, 5), (2, 2, 5, 30)");
    d.exec("UPDATE A3 SET CCNum = 30, CCName = 'Occupational Therapy' WHERE LineNum = 8");
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2) VALUES (1, 30, 'Occupational Therapy')");
    const QString name = "OT \"North\" Wing";
    r.n.r.scope.clock->advance(5);
    ASSERT_TRUE(RenameCostCenter(30, name));
    const QString q = "\"OT \"North\" Wing\"";
    EXPECT_EQ(r.col("SELECT CCName FROM CostCenters WHERE LineNum = 30"), q);
    for (const char* t : {"A", "B", "B1"})
        EXPECT_EQ(r.col(QStringLiteral("SELECT CCName FROM %1 WHERE LineNum = 30").arg(t)), q) << t;
    EXPECT_EQ(r.col("SELECT CCName FROM C WHERE CCNum = 30"), q);
    EXPECT_EQ(r.col("SELECT CCName FROM A3 WHERE LineNum = 8"), q);
    EXPECT_EQ(r.col("SELECT UpCCName, DnCCName FROM A1 WHERE SeqNum < 998 ORDER BY SeqNum"), q + "|Null; Null|" + q);
    EXPECT_EQ(r.col("SELECT Col_2 FROM A31pB WHERE SeqNum = 1"), q);
    EXPECT_EQ(r.col("SELECT Col_2 FROM A31pB WHERE SeqNum = 999"), "\"TOTALS\"");
    EXPECT_EQ(d.scalar("SELECT ChngDate FROM Worksheets WHERE Item = 'A'").toString(), "2026-12-14 09:30:00");
}

TEST(CostCenterCommands, CancellingTheCloseQuestionChangesNothing) {
    const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
        {"add", [] { return AddCCToWorksheets(13.03); }},
        {"delete", [] { return DeleteCostCenter(13.02, 13.01); }},
        {"rename", [] { return RenameCostCenter(13.02, "Other name"); }},
        {"componentize", [] { return ComponentizeAG(); }},
    };
    for (const auto& [what, command] : commands) {
        Report r(k13s);
        if (QString(what) == "add") r.insertIntoList(13.03, "G");
        r.n.r.scope.windows->names = {"frmMain", "frmEditCCs", "frmViewA"};
        r.n.r.scope.windows->bound = {"frmEditCCs", "frmViewA"};
        r.n.r.scope.user->answers = {mb::Cancel};
        const QString before = r.dumpAll();
        EXPECT_FALSE(command()) << what;
        EXPECT_EQ(r.n.r.scope.user->boxes.size(), 1u) << what;
        EXPECT_EQ(r.dumpAll(), before) << what;
    }
}

// A-1 lines a cost-center change meets are its entry lines, lines 1 to 29, whatever their
// sequence number holds: a line the edit window added had none until the window was opened
// again, and it follows its cost centers like every other.
TEST(CostCenterChanges, A1LinesWithoutASequenceNumberFollowTheirCostCenters) {
    {   // Splitting Administrative and General: the 500 moved out of line 4 stays with it as 4.01.
        Report r;
        auto& d = r.db();
        d.exec("UPDATE A SET Salaries = 900 WHERE CCNum = 4");
        d.exec("INSERT INTO A1 (LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
               "VALUES (1, 'Move', 'A', 5, 500, 4, 500)");
        ASSERT_TRUE(ComponentizeAG());
        EXPECT_EQ(r.col("SELECT UpCCNum, DnCCNum FROM A1 WHERE LineNum = 1"), "5|4.01");
        CALC_A();
        // 900 less the 500 reclassified to line 5.
        EXPECT_EQ(r.col("SELECT Reclasses, ReclassTB FROM A WHERE CCNum = 4.01"), "-500|400");
        EXPECT_EQ(r.col("SELECT Reclasses FROM A WHERE CCNum = 5"), "500");
    }
    {   // Inserting 13.02: the line that named the old 13.02 names it as 13.03, not the new one.
        Report r(k13s);
        auto& d = r.db();
        d.exec("INSERT INTO A1 (LineNum, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES (1, 13.02, 5, 13.01, 5)");
        r.insertIntoList(13.02, "G");
        ASSERT_TRUE(AddCCToWorksheets(13.02));
        EXPECT_EQ(r.col("SELECT UpCCNum, DnCCNum FROM A1 WHERE LineNum = 1"), "13.03|13.01");
        // Deleting it again brings the line back to 13.02; the total row is never touched.
        ASSERT_TRUE(DeleteCostCenter(13.02, 0));
        EXPECT_EQ(r.col("SELECT UpCCNum, DnCCNum FROM A1 WHERE LineNum = 1"), "13.02|13.01");
        EXPECT_EQ(r.col("SELECT LineNum, UpCCNum, UpAmount FROM A1 WHERE SeqNum = 999"), "30|Null|0");
    }
}

// Deleting a cost center without merging removes its A-3-1 part B lines and numbers the rest
// 1, 2, 3 again, so that the print follows on and the next line added finds its number free.
TEST(DeleteCostCenter, PartBLinesAreNumberedWithoutAGap) {
    Report r(k13s);
    auto& d = r.db();
    MAKE_HeaderLines();
    MAKE_A31pA();
    MAKE_A31pC();
    d.exec("UPDATE A31pA SET Answer = 'Y'");  // part B prints only after a yes
    auto printer = std::make_shared<test::RecordingPrinter>();
    test::PrinterScope printerScope(printer);
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_3, Col_4) VALUES "
           "(1, 30, 10, 0), (2, 13.02, 20, 0), (3, 16, 30, 0), (4, 13.02, 40, 0), (5, 13.03, 50, 0)");

    ASSERT_TRUE(DeleteCostCenter(13.02, 0));
    EXPECT_EQ(r.col("SELECT SeqNum, LineNum, Col_3 FROM A31pB ORDER BY SeqNum"),
              "1|30|10; 2|16|30; 3|13.02|50; 999|5|0");

    PRINT_A31x(0);
    QFile f(PrintFilePath("A31x"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Part B's entry lines: the form line number, then the cost center's.
    static const QRegularExpression entry(QStringLiteral("^(\\d\\S*)\\s+(30|16|13\\.02)\\s"));
    QStringList numbers;
    const QStringList all = ReadPrintFileLines(f.readAll());
    for (const QString& line : all)
        if (const auto m = entry.match(line); m.hasMatch()) numbers << m.captured(1) + "/" + m.captured(2);
    EXPECT_EQ(numbers, QStringList({"1/30", "2/16", "3/13.02"}));
}

// Another program that holds the file just after a change of the list was made, as the
// worksheets that follow the list are read again: the change stands, and that they could not be
// read is told once, as held; nothing read before the change is kept of them.
TEST(CostCenterChanges, AFileHeldAsTheFollowersAreReadAgainIsToldAndKeepsNothingStale) {
    const struct {
        const char* what;
        std::function<bool()> run;
        const char* made;  // a query that is true once the change is made
    } cases[] = {
        {"Adding the cost center", [] { return InsertCostCenter(13.04); },
         "SELECT count(*) FROM CostCenters WHERE LineNum = 13.04"},
        {"Deleting the cost center", [] { return DeleteCostCenter(13.02, 0); },
         "SELECT count(*) = 0 FROM CostCenters WHERE CCName = 'Unit 13.02'"},
        {"Renaming the cost center", [] { return RenameCostCenter(13.02, "Chapel"); },
         "SELECT count(*) FROM A WHERE CCName = 'Chapel'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::BusyTimeout shortWait(20);
        Report r(k13s);
        ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
        SetB1ColumnKinds();
        ASSERT_FALSE(ws().B1ColumnKinds.empty());
        db::Database::allowHeldFileWaitAgain();
        {
            test::WriterTakingFileAt other(ws().db(), "SELECT DISTINCT ColumnCCNum FROM B1X");
            EXPECT_TRUE(c.run());
            ASSERT_TRUE(other.taken());
        }
        EXPECT_EQ(r.db().scalar(c.made).toInt(), 1);
        const auto& boxes = r.n.r.scope.user->boxes;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Error: CRF In Use");
        EXPECT_EQ(boxes[0].prompt, QString(c.what) + " was completed, but the worksheets that follow the cost centers "
                                                      "could not be read again afterwards; their windows read them "
                                                      "again when they open.\n\nThe file " + ws().CrfPath +
                                       " is in use by another program (a backup or a database browser, for "
                                       "instance), which held it longer than Brevane 2088 waits.");
        EXPECT_TRUE(ws().B1ColumnKinds.empty());
    }
}

// A deletion made whose messages another program then keeps from being read back says so, once,
// as held, and that the cost center was deleted; nothing read before it is kept of the worksheets
// that follow the list.
TEST(CostCenterChanges, ADeletionWhoseMessagesAreHeldUpSaysItWasMade) {
    const test::BusyTimeout shortWait(20);
    Report r(k13s);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    db::Database::allowHeldFileWaitAgain();
    {
        test::WriterTakingFileAt other(ws().db(), "AS Cnt FROM");
        EXPECT_TRUE(DeleteCostCenter(13.02, 0));
        ASSERT_TRUE(other.taken());
    }
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM CostCenters WHERE CCName = 'Unit 13.02'").toInt(), 0);
    // Told once.
    const auto& boxes = r.n.r.scope.user->boxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error: CRF In Use");
    EXPECT_TRUE(boxes[0].prompt.startsWith("Cost center 13.02 was deleted, but the messages of the deletion could not "
                                           "be read back from the report file to be shown."))
        << boxes[0].prompt.toStdString();
    EXPECT_FALSE(boxes[0].prompt.contains("Nothing was changed")) << boxes[0].prompt.toStdString();
    EXPECT_TRUE(ws().B1ColumnKinds.empty());
}

// A full disk: deleting or adding a cost center is refused with a message that says so in the
// words every command uses, the program goes on and the report file is as it was.
TEST(CostCenterChanges, AFullDiskIsToldAndChangesNothing) {
    const struct {
        const char* change;
        std::function<bool()> run;
        const char* title;
        const char* told;
    } cases[] = {
        {"delete", [] { return DeleteCostCenter(13.02, 0); }, "Delete Cost Center Error",
         "Error: Cost center 13.02 could not be deleted; the report file is unchanged."},
        {"add", [] { return InsertCostCenter(13.04); }, "Cost Center Error",
         "Adding the cost center could not be completed; the report file is unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Report r(k13s);
        auto& d = r.db();
        d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, UpAmount) VALUES (1, 1, 13.03, 5)");
        const QString before = r.dumpAll();
        d.exec("VACUUM");  // no free page left inside the file either
        const int pages = d.scalar("PRAGMA page_count").toInt();
        d.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));

        bool changed = true;
        EXPECT_NO_THROW(changed = c.run());
        EXPECT_FALSE(changed);
        EXPECT_EQ(r.dumpAll(), before);
        const auto& boxes = r.n.r.scope.user->boxes;
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().title, c.title);
        const QString prompt = boxes.back().prompt;
        EXPECT_TRUE(prompt.startsWith(c.told) && prompt.endsWith("The disk that holds the report file is full.  Free "
                                                                 "room on that disk, then try again."))
            << prompt.toStdString();
        EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    }
}

// A cost-center change says on the status line which allocation table it is working on (at the
// largest lists each takes a second or so) and hides the line when it ends, failed or not.
TEST(CostCenterChanges, ProgressIsShownOnTheStatusLineAndHiddenAtTheEnd) {
    Report r(k13s);
    test::StatusLineRecorded status;
    QStringList& shown = status.shown;
    r.insertIntoList(13.04, "G");
    EXPECT_TRUE(AddCCToWorksheets(13.04));
    EXPECT_EQ(shown, QStringList({" Adding the cost center", " Adding the cost center: worksheet B-1",
                                  " Adding the cost center: worksheet B", ""}));

    shown.clear();
    r.db().exec("CREATE TRIGGER failLast BEFORE DELETE ON CostCenters BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope scope(window);
    EXPECT_FALSE(DeleteCostCenter(13.02, 0));
    EXPECT_EQ(shown, QStringList({" Deleting the cost center", " Deleting the cost center: worksheet B-1", ""}));
}
