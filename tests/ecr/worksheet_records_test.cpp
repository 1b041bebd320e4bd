#include "core/logs.h"
#include "ecr/ecr_records.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace brevane::test {

namespace {

// Blanks for padding: b(12) + "5000" fills the 16 characters of an amount, and "MOVE RENT" + b(27)
// the 36 of a description.
QString b(int n) { return QString(n, ' '); }

// A new report whose worksheets a test makes and fills with the rows it needs.
class EcrRecords : public ::testing::Test {
protected:
    // Makes the item's table as a new report has it, without its rows.
    void emptyTable(const QString& item) {
        // A failed ASSERT leaves only this function, not the test that called it. It keeps the
        // DELETE from running on a table that was not made, but the test goes on and may report
        // further failures after this one.
        ASSERT_TRUE(runCatalogueMake(item)) << item.toStdString();
        n.db().exec("DELETE FROM " + db::quoteIdent(item));
    }
    void insert(const QString& table, const QString& fields, std::initializer_list<db::Params> rows) {
        // The fields are counted by their commas, so no field name may contain one. Names go into
        // the statement as they are written: a name such as "A_Line#" must bring its own quotes.
        const int count = static_cast<int>(fields.split(',').size());
        QStringList marks;
        for (int i = 0; i < count; ++i) marks << "?";
        // Values are bound and not pasted into the text, so each row must hold as many values as
        // there are marks.
        for (const auto& r : rows)
            n.db().exec(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(table, fields, marks.join(",")), r);
    }
    // The records the item's writer gives, each without its CR LF.
    QStringList records(const QString& item) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        // A fixed date and time keeps the writer's input the same in every run.
        EcrWriter w(buf, QDateTime(QDate(2005, 6, 15), QTime(14, 5)));
        WriteEcrWorksheetRecords(w, item);
        // Latin-1 turns each byte into one character, so the widths compared are widths in bytes.
        const QString text = QString::fromLatin1(buf.data());
        // Without this check, a last record lacking its CR LF would be dropped unseen by
        // removeLast() below. It is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n"));
        QStringList out = text.split("\r\n");
        // Text that ends in CR LF splits into its records and one empty string after them. Empty
        // text splits into a single empty string, so a worksheet without records gives an empty
        // list.
        out.removeLast();
        return out;
    }
    // Googletest builds a new fixture object for each test, so the rows and label changes of one
    // test are made in its own NewReport.
    NewReport n;
};

// A cell without a value. The rows also use 0, so that both kinds of empty amount are seen to give
// no record.
const db::Value null;

}  // namespace

TEST_F(EcrRecords, S1ReportsPaymentAmountsAndTheDatesOfLumpSumsOnly) {
    emptyTable("S1");
    insert("S1", "LineNum, Description, \"Date\", Amount",
           {{1, "Total interim payments", QDate(2005, 1, 1), 5000},
            {3.01, "Lump sum", null, 0},
            {3.5, "Lump sum", QDate(2004, 6, 30), 1200},
            {3.99, "Subtotal", null, 7},
            {5, "Later", null, 8}});
    EXPECT_EQ(records("S1"), QStringList({"3S100000    1    2  " + b(12) + "5000",
                                          "3S100000    350  1  06/30/2004",
                                          "3S100000    350  2  " + b(12) + "1200"}));
}

TEST_F(EcrRecords, AReportsThreePassesOfItsCostCentersAndItsTotalLine) {
    emptyTable("A");
    insert("A", "LineNum, CCNum, Salaries, Other, NetExpenses",
           {{1, 1, 100, 200, null},
            {4.01, 4.01, 52000, 0.0005, 0.4},
            {16, 16, 5, 6, 7},
            {65, null, 1, 2, 3}});
    EXPECT_EQ(records("A"), QStringList({"3A000000    4 1  1  " + b(11) + "52000",
                                         "3A000000   65    1  " + b(15) + "1",
                                         "3A000000    1    2  " + b(13) + "200",
                                         "3A000000   65    2  " + b(15) + "2",
                                         "3A000000    4 1  7  " + b(15) + "0",
                                         "3A000000   65    7  " + b(15) + "3"}));
}

TEST_F(EcrRecords, A1ReportsAnExplanationOnceForTheRowsOfOneEntry) {
    emptyTable("A1");
    insert("A1", "SeqNum, LineNum, Explanation, Code, UpCCName, UpCCNum, UpAmount, DnCCName, DnCCNum, DnAmount",
           {{1, 1, "Move rent", "A", "Admin", 4.01, 1000, "Plant", 7, 1000},
            {2, 2, "Move rent", "A", null, null, null, null, null, null},
            {3, 3, " Move rent", "A", null, null, null, null, null, null},
            {4, 4, "Move rent", "A", null, null, null, null, null, null},
            {5, 5, "Move rent", "B", null, null, null, null, null, null},
            {6, 30, "Total", "A", null, null, 1000, null, null, 1000}});
    EXPECT_EQ(records("A1"), QStringList({"3A100010    1    0  MOVE RENT" + b(27),
                                          "3A100010    1    1  A ",
                                          "3A100010    1    3  " + b(12) + "4.01",
                                          "3A100010    1    4  " + b(12) + "1000",
                                          "3A100010    1    6  " + b(12) + "7.00",
                                          "3A100010    1    7  " + b(12) + "1000",
                                          "3A100010    2    1  A ",
                                          // Blanks stored around it make it another explanation...
                                          "3A100010    3    0   MOVE RENT" + b(26),
                                          "3A100010    3    1  A ",
                                          // ... which is remembered without them.
                                          "3A100010    4    1  A ",
                                          "3A100010    5    0  MOVE RENT" + b(27),
                                          "3A100010    5    1  B "}));
}

TEST_F(EcrRecords, A3ReportsOnlyTheCellsItsLinesTakeAndDescriptionsWithABasis) {
    emptyTable("A3");
    insert("A3", "LineNum, Description, Basis, Amount, CCName, CCNum",
           {{1, "Investment income", "A", 500, "Admin", 4},
            {2, "Trade discounts", "B", 0, null, null},
            {15, "From A-8-4", null, 300, null, null},
            {18.01, "Other", null, 50, null, 7},
            {18.02, "Misc", "A", 60, null, null},
            {22, "Total", null, 999, null, null}});
    EXPECT_EQ(records("A3"), QStringList({"3A300000    1    2  " + b(13) + "500",
                                          "3A300000    1    4  " + b(12) + "4.00",
                                          "3A300000    2    1  B",
                                          "3A300000   18 1  2  " + b(14) + "50",
                                          "3A300000   18 1  4  " + b(12) + "7.00",
                                          "3A300000   18 2  0  MISC" + b(32),
                                          "3A300000   18 2  1  A",
                                          "3A300000   18 2  2  " + b(14) + "60"}));
}

TEST_F(EcrRecords, A31PartsNumberTheirRowsOneToFourThenBySubLines) {
    emptyTable("A31pA");
    // An unanswered question still gives its record, with one blank as the value.
    insert("A31pA", "Question, Answer", {{"Related organizations?", null}});
    EXPECT_EQ(records("A31pA"), QStringList({"3A31000A    1    1   "}));

    emptyTable("A31pB");
    insert("A31pB", "SeqNum, LineNum, Col_2, Col_3, Col_4, Col_5",
           {{1, 11, "Admin", null, 10, 0},
            {2, 12, null, null, 20, 0},
            {3, 13, null, 5, 0, 0},
            {4, 14, null, null, 40, 0},
            {5, 15, null, null, 0, -3},
            {6, 16, null, null, 60, 0},
            {999, null, "TOTALS", null, 150, 0}});
    EXPECT_EQ(records("A31pB"), QStringList({"3A31000B    1    1  " + b(11) + "11.00",
                                             "3A31000B    1    4  " + b(14) + "10",
                                             "3A31000B    2    1  " + b(11) + "12.00",
                                             "3A31000B    2    4  " + b(14) + "20",
                                             "3A31000B    4    1  " + b(11) + "14.00",
                                             "3A31000B    4    4  " + b(14) + "40",
                                             "3A31000B    4 1  1  " + b(11) + "15.00",
                                             "3A31000B    4 2  1  " + b(11) + "16.00",
                                             "3A31000B    4 2  4  " + b(14) + "60"}));

    emptyTable("A31pC");
    insert("A31pC", "SeqNum, Symbol, Col_2, Col_3, Col_4, Col_5, Col_6",
           {{1, "A", "Ann Lee", 50, "Lee Holdings", 100, "Leasing"},
            {3, "G", null, null, null, 0, " "},
            // A share so small that its text carries a power of ten is written as the share it is.
            {4, "B", null, 0.00001, null, 0.004, null}});
    EXPECT_EQ(records("A31pC"), QStringList({"3A31000C    1    1  A",
                                             "3A31000C    1    2  ANN LEE" + b(29),
                                             "3A31000C    1    3  " + b(11) + "50.00",
                                             "3A31000C    1    4  LEE HOLDINGS" + b(24),
                                             "3A31000C    1    5  " + b(10) + "100.00",
                                             "3A31000C    1    6  LEASING" + b(29),
                                             "3A31000C    2    0  3" + b(35),
                                             "3A31000C    2    1  G",
                                             "3A31000C    3    1  B",
                                             "3A31000C    3    3  " + b(13) + ".00",
                                             "3A31000C    3    5  " + b(13) + ".00"}));
}

TEST_F(EcrRecords, A82CarriesItsSheetNumberAndReportsFewerColumnsOnItsTotalLine) {
    emptyTable("A82");
    insert("A82", "LineNum, \"A_Line#\", CC_Phys_ID, Remuneration, RCE_Amount, Raw_RCE_Limit, Malprac_Ins",
           {{1, 29, "Dr. Ames", 1000, 50, 7, null}, {101, 0, "TOTAL", 1000, 50, 7, 5}});
    EXPECT_EQ(records("A82"), QStringList({"3A820010    1    1  " + b(11) + "29.00",
                                           "3A820010    1    2  DR. AMES" + b(28),
                                           "3A820010    1    3  " + b(12) + "1000",
                                           "3A820010    1    6  " + b(14) + "50",
                                           "3A820010  101    3  " + b(12) + "1000",
                                           "3A820010  101   14  " + b(15) + "5"}));
}

TEST_F(EcrRecords, BReportsItsTotalsOfTheCmhcAndNonReimbursableLines) {
    n.db().exec("CREATE TABLE B (LineNum, CCNum, Total)");
    insert("B", "LineNum, CCNum, Total",
           {{16, 16, 5}, {29.01, 29.01, 1500}, {30, 30, 0.4}, {31, 31, null}, {65, null, 9}, {66, null, 2000}});
    EXPECT_EQ(records("B"), QStringList({"3B000000   29 1 17  " + b(12) + "1500",
                                         "3B000000   30   17  " + b(15) + "0",
                                         "3B000000   66   17  " + b(12) + "2000"}));
}

TEST_F(EcrRecords, B1MarksAccumulatedCostColumnsAndGoesColumnByColumn) {
    n.db().exec("UPDATE CostCenters SET StatLabel1 = '(Accum', StatLabel2 = 'Cost)' WHERE LineNum = 4");
    n.db().exec("CREATE TABLE B1 (LineNum, CCNum, CCName, CCType, LineType, Recon_400, CC_400, CC_401, CC_700, "
                "Other_500)");
    // Written out of line order, as rows added by a cost-center change stand: the records go by line.
    insert("B1", "LineNum, CCNum, Recon_400, CC_400, CC_401, CC_700, Other_500",
           {{30, 30, 77, 88, null, 7, null},
            {16, 16, null, null, null, 5, null},
            {65, null, null, null, null, 8, null},
            {29.01, 29.01, null, null, 3, 1200, null},
            {4, 4, 52000, 999, null, null, 1}});
    EXPECT_EQ(records("B1"), QStringList({"3B100000    0    4  X",
                                          "3B100000    4   4A  " + b(11) + "52000",
                                          "3B100000   30    4  " + b(14) + "-1",
                                          "3B100000   29 1  4 1" + b(15) + "3",
                                          "3B100000   29 1  7  " + b(12) + "1200",
                                          "3B100000   30    7  " + b(15) + "7"}));

    // With half of the label gone the column is no longer one of accumulated cost. Marks come
    // before amounts, so looking at the first record is enough.
    n.db().exec("UPDATE CostCenters SET StatLabel1 = NULL WHERE LineNum = 4");
    EXPECT_FALSE(records("B1").front().endsWith("X"));
}

TEST_F(EcrRecords, CReportsWholeCmhcLinesByTheirSubLinesAndOnlyWarnsOfComponents) {
    emptyTable("C");
    insert("C", "CCNum, CCName, Total_1, Total_2, Ratio, Title18_1, Charges, Costs, Net",
           {{30, "Clinic", 5000, 6000, 0.5, null, 900, null, 3},
            // A component's calculated cells are no entries; what was typed on it is.
            {30.01, "Clinic annex", 100, null, 0.5, 50, null, 50, null},
            {30.02, "Clinic garden", null, null, null, null, 40, null, null},
            {38.5, "Unused", null, null, null, null, null, null, null},
            {39, "TOTAL", 7000, 8000, null, 1, null, 50, null},
            {44, "TOTAL", null, 1, null, null, null, null, null}});
    // The warning can be read from TestErrLog only because the records are written between the
    // start and the end of the process log.
    StartProcessLog("Test");
    const QStringList got = records("C");
    EndProcessLog("Test", false);
    EXPECT_EQ(got, QStringList({"3C000000   30 2  1  " + b(12) + "6000",
                                "3C000000   30    5  " + b(13) + "900",
                                "3C000000   39 1  1  " + b(12) + "7000",
                                "3C000000   39 2  1  " + b(12) + "8000",
                                "3C000000   39 1  3  " + b(15) + "1",
                                "3C000000   39    6  " + b(14) + "50"}));
    const auto log = logRows("TestErrLog");
    // An ASSERT, since log[0] below must not be read from an empty list.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, "W");
    EXPECT_EQ(log[0].message, "Worksheet C line 30.02 is a component of line 30; the ECR file reports line 30 only, "
                              "which does not carry the entries of line 30.02.");
}

TEST_F(EcrRecords, DReportsItsListedLinesWithTheRatioInThreeDecimals) {
    emptyTable("D");
    insert("D", "LineNum, Description, Col_1, Col_101",
           {{1.01, "Charges", 0.4, 2},
            {1.02, "Ratio", null, 0.85},
            {3, "Not listed", 5, null},
            {4, "Listed", 3, 7},
            {16.5, "Other adjustments", 10, null},
            {19, "Balance due", -2500, null}});
    EXPECT_EQ(records("D"), QStringList({"3D000000    1 1  1  " + b(15) + "0",
                                         "3D000000    1 1  1 1" + b(15) + "2",
                                         "3D000000    1 2  1 1" + b(12) + ".850",
                                         "3D000000    4    1  " + b(15) + "3",
                                         "3D000000   1650  1  " + b(14) + "10",
                                         "3D000000   19    1  " + b(11) + "-2500"}));
}

TEST_F(EcrRecords, GReportsOtherLinesDescriptionsOnlyWithTheirAmounts) {
    emptyTable("G");
    insert("G", "LineNum, Description, Col_1",
           {{1, "Opening", 100}, {5, "Computed", 7}, {20, "Refund", 0}, {20.01, "Refund", 300}, {23, "Computed", 50},
            {32, "Closing", 75}});
    EXPECT_EQ(records("G"), QStringList({"3G000000    1    2  " + b(13) + "100",
                                         "3G000000   20 1  0  REFUND" + b(30),
                                         "3G000000   20 1  1  " + b(13) + "300",
                                         "3G000000   32    2  " + b(14) + "75"}));
}

// Texts are put in capitals, and the provider number loses its hyphen: 12-3456 becomes 123456. The
// description in Col_3 is left out while Col_2 is 4 and written once it is 6. A premium of 0 gives
// no record.
TEST_F(EcrRecords, SPartIReportsItsTrimmedTextsAndTheOtherControlDescriptionOnly) {
    emptyTable("Sp1");
    insert("Sp1", "LineNum, LineLabel, Col_1, Col_2, Col_3, Col_4, Col_5",
           {{1, "Name", " Lakeside ", null, null, null, null},
            {1.01, "Street", "12 Main St", "Box 5", null, null, null},
            {1.02, "City", "Springfield", "il", "62701", null, null},
            {1.03, "Period", "01/01/2026", "12/31/2026", null, null, null},
            {2, "Provider", "12-3456", "4", "Church group", "5", "03/15/1999"},
            {3.01, "Premiums", "0", null, null, null, null},
            {4, "Question", "n", null, null, null, null}});
    const QStringList expected = {"3S000001    1    1  LAKESIDE" + b(28),
                                  "3S000001    1 1  1  12 MAIN ST" + b(26),
                                  "3S000001    1 1  2  BOX 5" + b(4),
                                  "3S000001    1 2  1  SPRINGFIELD" + b(25),
                                  "3S000001    1 2  2  IL",
                                  "3S000001    1 2  3  62701" + b(5),
                                  "3S000001    1 3  1  01/01/2026",
                                  "3S000001    1 3  2  12/31/2026",
                                  "3S000001    2    1  123456",
                                  "3S000001    2    2  " + b(15) + "4",
                                  "3S000001    2    4  " + b(15) + "5",
                                  "3S000001    2    5  03/15/1999",
                                  "3S000001    4    1  N"};
    EXPECT_EQ(records("Sp1"), expected);
    n.db().exec("UPDATE Sp1 SET Col_2 = '6' WHERE LineNum = 2");
    EXPECT_TRUE(records("Sp1").contains("3S000001    2    3  CHURCH GROUP" + b(24)));
}

TEST_F(EcrRecords, SPartsIIIAndIVReportTheBalanceDueAndTheCmhcStatistics) {
    emptyTable("Sp3");
    // The half dollar does not add one: -1234.5 is written as -1234, not as -1235.
    insert("Sp3", "LineNum, LineLabel, Title18", {{6, "Balance due", -1234.5}});
    EXPECT_EQ(records("Sp3"), QStringList({"3S000003    6    1  " + b(11) + "-1234"}));

    emptyTable("Sp4");
    insert("Sp4", "LineNum, Description, Col_1, Col_4, Col_8",
           {{13, "CORF", 4, null, null}, {15, "Visits", 10, null, 2.5}, {28, "Total", 5, null, null},
            {29, "Census", 9, 3, 1}});
    EXPECT_EQ(records("Sp4"), QStringList({"3S000004   15    1  " + b(14) + "10",
                                           "3S000004   15    8  " + b(12) + "2.50",
                                           "3S000004   29    4  " + b(12) + "3.00"}));
}

}  // namespace brevane::test
