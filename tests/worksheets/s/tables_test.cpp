#include "core/helpers.h"
#include "core/registry.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/worksheet_s1.h"
#include "worksheets/s/worksheet_s_part1.h"
#include "worksheets/s/worksheet_s_part3.h"
#include "worksheets/s/worksheet_s_part4.h"
#include "worksheets/s/s_editor_rules.h"

#include <gtest/gtest.h>

using namespace brevane;
using test::fieldsText;
using test::indexesText;
using test::registryText;
using test::rowText;

namespace {

// The column of a table in its line order, cells joined by blanks.
QString column(db::Database& d, const QString& sql) {
    QStringList out;
    // Only the first cell of each row is taken, so a count(*) query comes back as its bare number,
    // and a query without rows gives an empty string.
    for (const auto& r : d.query(sql)) out << r[0].debugText();
    return out.join(' ');
}

}  // namespace

TEST(SWorksheetTables, CatalogueMakesRegisterLiveAtTheirLevels) {
    test::NewReport n;
    // In the builder's order: S Part III reads the provider type of S Part I.
    const test::MadeItem cases[] = {{"Sp1", 0, "S  Part-1"}, {"Sp3", 11, "S  Part-3"}, {"Sp4", 0, "S  Part-4"}, {"S1", 0, "S-1"}};
    // All items are made in the one report, one call each, so the tables made earlier are there
    // for the later ones.
    for (const auto& c : cases) test::expectMadeAndRegistered(n.db(), {c});
}

TEST(SWorksheetTables, Sp1TakesTheIdentityAndTheDefaults) {
    test::NewReport n({"2088", "45-6789", QDate(2006, 7, 1), QDate(2007, 6, 30), "Lakeside CMHC"});
    auto& d = n.db();
    // Starts from 0 so that the 5 read after MAKE_Sp1 must have been set by it.
    ws().ProviderType = 0;
    MAKE_Sp1();
    EXPECT_EQ(ws().ProviderType, 5);

    EXPECT_EQ(fieldsText(d, "Sp1"),
              "LineNum Currency, LineLabel Text250, Col_1 Text36, Col_2 Text16, Col_3 Text36, Col_4 Text16, "
              "Col_5 Text16");
    EXPECT_EQ(indexesText(d, "Sp1"), "ndxSp1 unique (LineNum)");
    // Sorting by rowid gives the order in which the lines were inserted, so this checks the
    // sequence of the lines as well as their numbers.
    EXPECT_EQ(column(d, "SELECT LineNum FROM Sp1 ORDER BY rowid"), "1 1.01 1.02 1.03 2 3.01 3.02 3.03 4");

    struct Case {
        double line;
        const char* row;  // LineNum|LineLabel|Col_1|...|Col_5
    };
    const Case cases[] = {
        {1, "1|\"Name:\"|\"Lakeside CMHC\"|Null|Null|Null|Null"},
        {1.01, "1.01|\"Street / P.O. Box:\"|Null|Null|Null|Null|Null"},
        {1.02, "1.02|\"City / State / Zip:\"|Null|Null|Null|Null|Null"},
        {1.03, "1.03|\"Cost Reporting Period (mm/dd/yyyy) / To:\"|\"07/01/2006\"|\"06/30/2007\"|Null|Null|Null"},
        {2, "2|\"Prov. # / Cntrl Type # / Descr. / Prov. Type / Date Cert''d.:\"|\"45-6789\"|\"4\"|"
            "\"Proprietary, Corporation\"|\"5\"|Null"},
        {3.01, "3.01|\"Malpractice Premiums\"|\"0\"|Null|Null|Null|Null"},
        {3.02, "3.02|\"Malpractice Paid Losses\"|\"0\"|Null|Null|Null|Null"},
        {3.03, "3.03|\"Malpractice Self Insurance\"|\"0\"|Null|Null|Null|Null"},
        {4, "4|\"Are malpractice premiums and/or paid losses reported in other than ...\"|\"N\"|Null|Null|Null|Null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowText(d, "SELECT * FROM Sp1 WHERE LineNum = ?", {c.line}), QString::fromUtf8(c.row)) << c.line;
    // Type 5 as words, the same words that MAKE_Sp3 puts in its label for code 5.
    EXPECT_EQ(ProviderTypeText(false), "MENTAL HEALTH PROVIDER");
    EXPECT_THROW(d.exec("INSERT INTO Sp1 (LineNum) VALUES (2)"), db::DbError);
}

TEST(SWorksheetTables, Sp1FailsWhenTheTableExistsAndLeavesTheProviderTypeAlone) {
    test::NewReport n;
    MAKE_Sp1();
    // A value other than the 5 that MAKE_Sp1 sets, so a second call that wrote the type before it
    // failed would be noticed.
    ws().ProviderType = 3;
    EXPECT_THROW(MAKE_Sp1(), db::DbError);
    EXPECT_EQ(ws().ProviderType, 3);
    // Still the nine lines of the first call, neither doubled nor lost.
    EXPECT_EQ(n.db().scalar("SELECT count(*) FROM Sp1").toInt(), 9);
}

TEST(SWorksheetTables, Sp3LabelFollowsTheProviderTypeOfSp1) {
    struct Case {
        const char* code;  // S Part I line 2 Col_4; null: no S Part I at all
        const char* row;   // LineNum|LineLabel|Title18
    };
    const Case cases[] = {
        {"5", "6|\"MENTAL HEALTH PROVIDER\"|0"},
        {"4", "6|\"OUTPATIENT REHAB. PROVIDER\"|0"},
        {"1", "6|\"REHABILITATION PROVIDER\"|0"},
        {"0", "6|Null|0"},  // none chosen: no title, the label stays empty
        {"9", "6|Null|0"},
        {nullptr, "6|Null|0"},
    };
    for (const auto& c : cases) {
        // Each case needs its own report: the tables are made anew, and the last case must have no
        // Sp1 left over from an earlier one.
        test::NewReport n;
        auto& d = n.db();
        if (c.code) {
            MAKE_Sp1();
            // Changes the code in the table only. ws().ProviderType is not touched, so a label
            // that follows the code shows that MAKE_Sp3 reads the table.
            d.exec("UPDATE Sp1 SET Col_4 = ? WHERE LineNum = 2", {c.code});
        }
        MAKE_Sp3();
        EXPECT_EQ(fieldsText(d, "Sp3"), "LineNum Currency, LineLabel Text250, Title18 Double");
        EXPECT_EQ(indexesText(d, "Sp3"), "ndxSp3 unique (LineNum)");
        EXPECT_EQ(d.scalar("SELECT count(*) FROM Sp3").toInt(), 1);
        // With a single row the query needs no WHERE. The message names the missing table instead
        // of streaming a null pointer.
        EXPECT_EQ(rowText(d, "SELECT * FROM Sp3"), QString::fromUtf8(c.row)) << (c.code ? c.code : "no Sp1");
        EXPECT_EQ(registryText(d, "Sp3"), "level 11, live, \"S  Part-3\"");
    }
}

TEST(SWorksheetTables, Sp4ZeroAndNullCells) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_Sp4();
    EXPECT_EQ(fieldsText(d, "Sp4"),
              "LineNum Currency, Description Text40z, Col_1 Double, Col_2 Double, Col_3 Double, Col_4 Double, "
              "Col_5 Double, Col_6 Double, Col_7 Double, Col_8 Double, Col_9 Double, Col_10 Double");
    EXPECT_EQ(indexesText(d, "Sp4"), "ndxSp4 unique (LineNum)");
    EXPECT_EQ(column(d, "SELECT count(*) FROM Sp4"), "29");
    struct Case {
        int line;
        const char* row;  // LineNum|Description|Col_1|...|Col_10
    };
    const Case cases[] = {
        {1, "1|\"Skilled Nursing Care\"|0|0|0|0|0|0|0|0|0|0"},
        {13, "13|\"Other Services\"|0|0|0|0|0|0|0|0|0|0"},
        {14, "14|\"Drugs and Biologicals\"|0|0|0|0|0|0|0|0|0|0"},
        {16, "16|\"Psychiatric/Psychological Services\"|0|0|0|0|0|0|0|0|0|0"},
        {19, "19|\"Individual Activity Therapies\"|0|0|0|0|0|0|0|0|0|0"},
        {24, "24|\"Physical Therapy\"|0|0|0|0|0|0|0|0|0|0"},
        {27, "27|\"Other Services\"|0|0|0|0|0|0|0|0|0|0"},
        {28, "28|\"Total (of lines 1-27)\"|0|0|0|Null|Null|Null|0|0|0|0"},
        {29, "29|\"Unduplicated Census Count\"|Null|Null|Null|0|0|0|Null|Null|Null|Null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowText(d, "SELECT * FROM Sp4 WHERE LineNum = ?", {c.line}), QString::fromUtf8(c.row)) << c.line;
    EXPECT_EQ(column(d, "SELECT count(*) FROM Sp4 WHERE LineNum < 28 AND (Col_1 + Col_2 + Col_3 + Col_4 + Col_5 + "
                        "Col_6 + Col_7 + Col_8 + Col_9 + Col_10) IS NULL"),
              "0");
    EXPECT_EQ(column(d, "SELECT LineNum FROM Sp4 ORDER BY rowid"),
              "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29");
}

TEST(SWorksheetTables, S1DefaultLines) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_S1();
    EXPECT_EQ(fieldsText(d, "S1"), "LineNum Currency, Description Text40z, Date Date, Amount Double");
    EXPECT_EQ(indexesText(d, "S1"), "ndxS1 unique (LineNum)");
    EXPECT_EQ(column(d, "SELECT LineNum FROM S1 ORDER BY rowid"),
              "1 2 3.01 3.02 3.03 3.04 3.05 3.5 3.51 3.52 3.53 3.54 3.99 4 5 5.01 5.02 5.03 5.5 5.51 5.52 5.99 "
              "6.01 6.02 7 8 9");
    struct Case {
        double line;
        const char* row;  // LineNum|Description|Date|Amount
    };
    const Case cases[] = {
        {1, "1|\"Total interim payments ...\"|Null|0"},
        {2, "2|\"Interim payments payable ...\"|Null|0"},
        {3.05, "3.05|\"Lump sums ... to Provider\"|Null|0"},
        {3.5, "3.5|\"Lump sums ... to Program\"|Null|0"},
        {3.99, "3.99|\"SUBTOTAL\"|Null|0"},
        {4, "4|\"TOTAL INTERIM PAYMENTS\"|Null|0"},
        {5, "5|\"Items Below for INTERMEDIARIES:\"|Null|Null"},
        {5.5, "5.5|\"Settlement ... to Program\"|Null|0"},
        {5.99, "5.99|\"SUBTOTAL\"|Null|0"},
        {6.02, "6.02|\"Net settlement ... to Program\"|Null|0"},
        {7, "7|\"TOTAL MEDICARE PROGRAM LIABILITY\"|Null|0"},
        {8, "8|\"\"|Null|Null"},
        {9, "9|\"\"|Null|0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowText(d, "SELECT * FROM S1 WHERE LineNum = ?", {c.line}), QString::fromUtf8(c.row)) << c.line;
    EXPECT_EQ(column(d, "SELECT LineNum FROM S1 WHERE Amount IS NULL ORDER BY LineNum"), "5 8");
    EXPECT_EQ(column(d, "SELECT count(*) FROM S1 WHERE Date IS NOT NULL"), "0");
    EXPECT_THROW(d.exec("INSERT INTO S1 (LineNum) VALUES (3.5)"), db::DbError);
}

// What the S-1 windows do, without a window: a sub-line goes in after its line and the later
// ones move up with their amounts; deleting one closes the gap; the group is full once its
// last possible line (3.49) exists; a missing intermediary line is added when it is written.
TEST(SWorksheetTables, S1SubLinesAndIntermediaryLines) {
    test::NewReport n;
    auto& d = n.db();
    MAKE_S1();
    const auto g = S1GroupOf(302);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->first, 301);
    EXPECT_EQ(g->end, 349);
    EXPECT_FALSE(S1GroupOf(400));
    const QString group = "SELECT LineNum FROM S1 WHERE LineNum > 3 AND LineNum < 3.5 ORDER BY LineNum";

    d.exec("UPDATE S1 SET Amount = 7 WHERE LineNum = 3.03");
    // The new line goes in after 3.02 and becomes 3.03 with amount 0; the marked line moves to
    // 3.04 with its 7.
    AddS1SubLine(302, *g);
    EXPECT_EQ(column(d, group), "3.01 3.02 3.03 3.04 3.05 3.06");
    EXPECT_EQ(column(d, "SELECT Amount FROM S1 WHERE LineNum IN (3.03, 3.04) ORDER BY LineNum"), "0 7");
    // Takes out the line just added, so the marked line gets its number 3.03 back.
    DeleteS1SubLine(303, *g);
    EXPECT_EQ(column(d, group), "3.01 3.02 3.03 3.04 3.05");
    EXPECT_EQ(column(d, "SELECT Amount FROM S1 WHERE LineNum = 3.03"), "7");

    EXPECT_FALSE(S1GroupIsFull(*g));
    // There are only six lines now, but 3.49 is one of them: the last number decides whether the
    // group is full, not the count of lines.
    d.exec("INSERT INTO S1 (LineNum) VALUES (3.49)");
    EXPECT_TRUE(S1GroupIsFull(*g));

    d.exec("DELETE FROM S1 WHERE LineNum = 9");
    EXPECT_EQ(ReadS1Intermediary().number, std::nullopt);
    SaveS1IntermediaryLine(8, "Noridian");
    SaveS1IntermediaryLine(9, "12345");
    const S1Intermediary i = ReadS1Intermediary();
    EXPECT_EQ(i.name, "Noridian");
    EXPECT_EQ(i.number, "12345");
}
