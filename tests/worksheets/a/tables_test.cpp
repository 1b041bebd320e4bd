/*
 * Checks the tables of worksheets A, A1 and A3 as they stand right after being made, before any
 * window has touched them. Each test builds a new report of its own, runs a MAKE_ step and
 * compares the field list, indexes and rows, as text, with fixed expectations. Inserts that must
 * be refused or accepted then probe the unique indexes and the text rules. Order matters for A,
 * whose rows come from CostCenters: changes to that list have to precede MAKE_A.
 */
#include "core/registry.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a/worksheet_a1.h"
#include "worksheets/a/worksheet_a3.h"

#include <gtest/gtest.h>

using namespace brevane;
using test::fieldsText;
using test::indexesText;
using test::registryText;
using test::rowText;

TEST(WorksheetATables, CatalogueMakesRegisterLiveAtTheirLevels) {
    test::NewReport n;
    const test::MadeItem cases[] = {{"A1", 0, "A-1"}, {"A3", 6, "A-3"}, {"A", 7, "A"}};
    // Each item goes in as a list of one, so it is made and checked before the next, all in the
    // same report.
    for (const auto& c : cases) test::expectMadeAndRegistered(n.db(), {c});
}

TEST(WorksheetATables, AHasEveryCostCenterAndTheTotalRow) {
    test::NewReport n;
    auto& d = n.db();
    // A sub-line and a cost center without a name, added before the worksheet is made.
    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType) VALUES (4.01, 4.01, 'Billing', 401, 'G')");
    // The empty name given here comes out as Null in A, which the row check for 45.01 below relies
    // on.
    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType) VALUES (45.01, 45.01, '', 4501, 'N')");
    MAKE_A();

    EXPECT_EQ(fieldsText(d, "A"),
              "LineNum Currency, CCNum Currency, CCName Text40, CCGroup Double, Salaries Double, Other Double, "
              "Total Double, Reclasses Double, ReclassTB Double, Adjustments Double, NetExpenses Double");
    EXPECT_EQ(indexesText(d, "A"), "ndxA unique (CCNum)");
    // 61 default cost centers, the two added and the TOTAL row.
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A").toInt(), 64);
    // The line number is bound to the placeholder. In the expected text, strings are quoted and
    // Null is bare, so an empty string and a missing value can't be confused.
    const QString sel = "SELECT * FROM A WHERE LineNum = ?";
    EXPECT_EQ(rowText(d, sel, {4}), "4|4|\"Administrative & General\"|400|0|0|0|0|0|0|0");
    EXPECT_EQ(rowText(d, sel, {4.01}), "4.01|4.01|\"Billing\"|401|0|0|0|0|0|0|0");
    EXPECT_EQ(rowText(d, sel, {45.01}), "45.01|45.01|Null|4501|0|0|0|0|0|0|0");
    EXPECT_EQ(rowText(d, sel, {64}), "64|64|\"Vocational Training\"|6400|0|0|0|0|0|0|0");
    // TOTAL has no cost center number, so CCNum and CCGroup are Null while its amounts start at 0
    // like the others.
    EXPECT_EQ(rowText(d, sel, {65}), "65|Null|\"TOTAL\"|Null|0|0|0|0|0|0|0");
    EXPECT_EQ(rowText(d, sel, {28}), "no row");
    // Every cost-center row has its line in CCNum, so each posting finds its row by line.
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A WHERE LineNum <> CCNum").toInt(), 0);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A WHERE Salaries IS NULL OR NetExpenses IS NULL").toInt(), 0);

    // The index refuses a second row of one cost center but takes rows without a number.
    EXPECT_THROW(d.exec("INSERT INTO A (LineNum, CCNum) VALUES (4, 4)"), db::DbError);
    // Nulls count as distinct in a SQLite unique index, so this row fits beside TOTAL, whose CCNum
    // is Null too.
    EXPECT_NO_THROW(d.exec("INSERT INTO A (LineNum, CCName) VALUES (66, 'Spare')"));
}

TEST(WorksheetATables, AFailedMakeLeavesNothingBehind) {
    test::NewReport n;
    auto& d = n.db();
    // Two cost centers with one number: the unique index cannot be made.
    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName) VALUES (7.5, 7, 'Twin')");
    EXPECT_THROW(MAKE_A(), db::DbError);
    // An index needs its table first, so the table has to be taken back when the index fails, and
    // no registry row may name it.
    EXPECT_FALSE(d.tableExists("A"));
    EXPECT_EQ(registryText(d, "A"), "no row");
    // Once the list is sound the worksheet is made as usual.
    d.exec("DELETE FROM CostCenters WHERE LineNum = 7.5");
    MAKE_A();
    EXPECT_EQ(registryText(d, "A"), "level 7, live, \"A\"");
}

TEST(WorksheetATables, A1HoldsOnlyItsTotalRow) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_A1();
    EXPECT_EQ(fieldsText(d, "A1"),
              "SeqNum Integer, LineNum Integer, Explanation Text240, Code Text1, UpCCName Text240, UpCCNum Double, "
              "UpAmount Double, DnCCName Text240, DnCCNum Double, DnAmount Double");
    EXPECT_EQ(indexesText(d, "A1"), "ndxA1 unique (SeqNum)");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A1").toInt(), 1);
    EXPECT_EQ(rowText(d, "SELECT * FROM A1"), "999|30|\"TOTAL RECLASSIFICATIONS\"|Null|Null|Null|0|Null|Null|0");
    EXPECT_THROW(d.exec("INSERT INTO A1 (SeqNum, LineNum) VALUES (999, 1)"), db::DbError);
    // Entry lines added by the window may wait without a sequence number.
    EXPECT_NO_THROW(d.exec("INSERT INTO A1 (LineNum) VALUES (1)"));
    // A second Null SeqNum shows that the unique index lets several unnumbered lines wait
    // together.
    EXPECT_NO_THROW(d.exec("INSERT INTO A1 (LineNum) VALUES (2)"));
    EXPECT_THROW(d.exec("INSERT INTO A1 (LineNum, Explanation) VALUES (3, '')"), db::DbError);
}

TEST(WorksheetATables, A3DefaultLines) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_A3();
    EXPECT_EQ(fieldsText(d, "A3"),
              "LineNum Currency, Description Text64z, Basis Text5z, Amount Double, CCName Text40z, CCNum Currency");
    EXPECT_EQ(indexesText(d, "A3"), "ndxA3 unique (LineNum)");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A3").toInt(), 25);
    // Null needs its own test: Amount <> 0 yields Null for a Null amount, and such a row would go
    // uncounted.
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A3 WHERE Amount IS NULL OR Amount <> 0").toInt(), 0);

    struct Case {
        double line;
        const char* row;  // LineNum|Description|Basis|Amount|CCName|CCNum
    };
    const Case cases[] = {
        {1, "1|\"Payments received ...\"|\"B\"|0|Null|Null"},
        {2, "2|\"Investment income\"|Null|0|Null|Null"},
        {5, "5|\"Laundry & linen service\"|Null|0|\"Laundry & linen service\"|7"},
        {6, "6|\"Cafeteria--employees ...\"|\"A\"|0|\"Cafeteria\"|9"},
        {7, "7|\"Sale of medical and surgical ...\"|Null|0|\"Central Services and Supply\"|10"},
        {13, "13|\"Related organization transactions\"|\"A-3-1\"|0|Null|Null"},
        {14, "14|\"Provider-based physician adj.\"|\"A-8-2\"|0|Null|Null"},
        {15, "15|\"Respiratory therapy limit adj.\"|\"A-8-4\"|0|Null|Null"},
        {16, "16|\"Physical therapy limit adj.\"|\"A-8-3\"|0|Null|Null"},
        {17, "17|\"Respiratory therapy limit adj.\"|\"A-8-5\"|0|Null|Null"},
        {17.1, "17.1|\"Physical therapy limit adj.\"|\"A-8-5\"|0|Null|Null"},
        {17.3, "17.3|\"Speech pathology limit adj.\"|\"A-8-5\"|0|Null|Null"},
        {18, "18|Null|Null|0|Null|Null"},
        {19, "19|Null|Null|0|Null|Null"},
        {20, "20|\"Capital related costs-buildings\"|\"A\"|0|\"Capital related costs-buildings\"|1"},
        {21, "21|\"Capital related costs-equipment\"|\"A\"|0|\"Capital related costs-equipment\"|2"},
        {22, "22|\"TOTAL\"|Null|0|Null|Null"},
    };
    // A line that is absent reads as "no row" and fails the comparison; the streamed number tells
    // which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(rowText(d, "SELECT * FROM A3 WHERE LineNum = ?", {c.line}), QString::fromUtf8(c.row)) << c.line;
    // The lines come in order, the three sub-lines of 17 between 17 and 18.
    QStringList order;
    // Sorting by rowid gives the order in which the rows were inserted. Sorting by LineNum would
    // pass even if they had been added out of order.
    for (const auto& r : d.query("SELECT LineNum FROM A3 ORDER BY rowid")) order << r[0].toString();
    EXPECT_EQ(order.join(' '), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 17.1 17.2 17.3 18 19 20 21 22");

    // Sub-lines are held to the unique index just like whole lines, and 17.1 is already a default
    // line.
    EXPECT_THROW(d.exec("INSERT INTO A3 (LineNum) VALUES (17.1)"), db::DbError);
    // The preparer's own sub-lines may carry an empty description.
    EXPECT_NO_THROW(d.exec("INSERT INTO A3 (LineNum, Description, Basis, CCName) VALUES (18.01, '', '', '')"));
}
