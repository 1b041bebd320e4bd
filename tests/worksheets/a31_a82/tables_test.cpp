#include "core/registry.h"
#include "support/worksheet_tables.h"
#include "worksheets/a31_a82/worksheet_a31_part_a.h"
#include "worksheets/a31_a82/worksheet_a31_part_b.h"
#include "worksheets/a31_a82/worksheet_a31_part_c.h"
#include "worksheets/a31_a82/worksheet_a82.h"
#include "worksheets/a31_a82/a31_a82_editor_rules.h"

#include <gtest/gtest.h>

using namespace brevane;
using test::fieldsText;
using test::indexesText;
using test::registryText;
using test::rowText;

TEST(A31A82Tables, CatalogueMakesRegisterLiveAtTheirLevels) {
    test::NewReport n;
    test::expectMadeAndRegistered(n.db(), {{"A31pA", 0, "A-31  Part-A"},
                                           {"A31pB", 0, "A-31  Part-B"},
                                           {"A31pC", 0, "A-31  Part-C"},
                                           {"A82", 0, "A-82"}});
}

TEST(A31A82Tables, A31PartsAAndC) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_A31pA();
    MAKE_A31pC();

    EXPECT_EQ(fieldsText(d, "A31pA"), "Question Text128, Answer Text1");
    EXPECT_EQ(indexesText(d, "A31pA"), "");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A31pA").toInt(), 1);
    EXPECT_EQ(rowText(d, "SELECT * FROM A31pA"),
              "\"Are there any costs included in Worksheet A which resulted from transactions with related "
              "organizations?\"|\"N\"");

    EXPECT_EQ(fieldsText(d, "A31pC"),
              "SeqNum Currency, Symbol Text1, Col_2 Text128, Col_3 Double, Col_4 Text128, Col_5 Double, Col_6 Text128");
    EXPECT_EQ(indexesText(d, "A31pC"), "");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A31pC").toInt(), 0);
    // No text cell of these tables takes an empty text.
    EXPECT_THROW(d.exec("INSERT INTO A31pC (SeqNum, Col_2) VALUES (1, '')"), db::DbError);
}

TEST(A31A82Tables, A31PartBTotalsRow) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_A31pB();
    EXPECT_EQ(fieldsText(d, "A31pB"),
              "SeqNum Currency, LineNum Currency, Col_2 Text128, Col_3 Double, Col_4 Double, Col_5 Double");
    EXPECT_EQ(indexesText(d, "A31pB"), "ndxA31pB unique (SeqNum)");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A31pB").toInt(), 1);
    EXPECT_EQ(rowText(d, "SELECT * FROM A31pB"), "999|5|\"TOTALS\"|0|0|0");
    EXPECT_THROW(d.exec("INSERT INTO A31pB (SeqNum, LineNum) VALUES (999, 4)"), db::DbError);
    // An entry row adjusting a sub-line is found again by its exact number.
    d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_3, Col_4) VALUES (1, 30.01, 500, 300)");
    EXPECT_EQ(rowText(d, "SELECT SeqNum, Col_3 FROM A31pB WHERE LineNum = ?", {30.01}), "1|500");
}

TEST(A31A82Tables, A82TotalLine) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_A82();
    // The field order is what the import copies by.
    EXPECT_EQ(fieldsText(d, "A82"),
              "LineNum Integer, A_Line# Currency, CC_Phys_ID Text40, Remuneration Double, Prof_Comp Double, "
              "Prov_Comp Double, RCE_Amount Double, Comp_Hours Double, Raw_RCE_Limit Double, 5Pct_Raw_RCE Double, "
              "Cont_Educ Double, Prov_Share_CE Double, Malprac_Ins Double, Prov_Share_MI Double, "
              "Adj_RCE_Limit Double, RCE_Disallow Double, Adjustment Double");
    EXPECT_EQ(indexesText(d, "A82"), "ndxA82 unique (LineNum)");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM A82").toInt(), 1);
    // Every amount 0 but the RCE amount, which has no total.
    EXPECT_EQ(rowText(d, "SELECT * FROM A82"), "101|0|\"TOTAL\"|0|0|0|Null|0|0|0|0|0|0|0|0|0|0");
    EXPECT_THROW(d.exec("INSERT INTO A82 (LineNum, CC_Phys_ID) VALUES (101, 'Dr. Second')"), db::DbError);
    EXPECT_THROW(d.exec("INSERT INTO A82 (LineNum, CC_Phys_ID) VALUES (1, '')"), db::DbError);
    d.exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID) VALUES (1, 4.01, 'Dr. Gray')");
    EXPECT_EQ(rowText(d, "SELECT CC_Phys_ID FROM A82 WHERE \"A_Line#\" = ?", {4.01}), "\"Dr. Gray\"");
}

TEST(A31A82Tables, AFailedMakeLeavesTheRegistryAsItWas) {
    test::NewReport n;
    auto& d = n.db();
    // A stray table of that name (the caller did not drop it): the make is refused whole.
    d.exec("CREATE TABLE A82 (LineNum INT16)");
    EXPECT_THROW(MAKE_A82(), db::DbError);
    EXPECT_EQ(registryText(d, "A82"), "no row");
    EXPECT_EQ(d.fieldNames("A82"), QStringList{"LineNum"});
}

// What the A-8-2 edit window does, without a window: new lines after the last, a gap left by a
// deleted line, and on closing the physician lines numbered 1 to n by worksheet A line and
// identifier, the total line kept.
TEST(A31A82Tables, A82LinesAddedAndNumberedInOrder) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_A82();
    EXPECT_EQ(NextA82LineNum(), 1);
    for (const char* id : {"Dr. Gray", "Dr. Abel", "Dr. Cole"}) {
        const int line = NextA82LineNum();
        InsertA82Line(line);
        d.exec("UPDATE A82 SET CC_Phys_ID = ?, \"A_Line#\" = ? WHERE LineNum = ?", {id, line == 3 ? 4.01 : 5, line});
    }
    d.exec("DELETE FROM A82 WHERE LineNum = 2");
    EXPECT_EQ(A82PhysicianLineCount(), 2);
    EXPECT_EQ(NextA82LineNum(), 4);
    NumberA82PhysicianLines();
    QStringList lines;
    for (const auto& r : d.query("SELECT LineNum, CC_Phys_ID FROM A82 ORDER BY LineNum"))
        lines << r[0].toString() + " " + r[1].toString();
    EXPECT_EQ(lines, (QStringList{"1 Dr. Cole", "2 Dr. Gray", "101 TOTAL"}));
    EXPECT_EQ(rowText(d, "SELECT Remuneration, Adjustment FROM A82 WHERE LineNum = 1"), "0|0");
}
