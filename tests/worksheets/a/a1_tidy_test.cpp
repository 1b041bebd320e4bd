#include "a_report.h"
#include "worksheets/a/a1_tidy.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace brevane;
using db::Value;

namespace {

QString sides(test::AReport& r, int line) {
    return test::rowText(r.db(), "SELECT UpCCName, UpCCNum, UpAmount, DnCCName, DnCCNum, DnAmount FROM A1 WHERE LineNum = ?",
                         {line});
}

}  // namespace

// A side without a cost center is emptied when it carries nothing, and keeps a typed amount
// (number 0) for the calculation to report; a side with a cost center takes its name.
TEST(TidyA1Entries, EmptiesBareSidesKeepsAmountsAndCopiesNames) {
    test::AReport r;
    r.a1(1, 0.0, 0.0, 5.0, 250.0);        // nothing on the increase side
    r.a1(2, 4.0, 250.0, 0.0, 100.0);      // a decrease amount typed with cost center 0
    r.a1(3, Value(), 100.0, Value(), Value());  // an increase amount without any number
    TidyA1Entries();

    EXPECT_EQ(sides(r, 1), "Null|Null|Null|\"Maintenance & Repairs\"|5|250");
    EXPECT_EQ(sides(r, 2), "\"Administrative & General\"|4|250|Null|0|100");
    EXPECT_EQ(sides(r, 3), "Null|0|100|Null|Null|Null");
    EXPECT_EQ(test::rowText(r.db(), "SELECT SeqNum, UpCCNum, UpAmount, DnAmount FROM A1 WHERE LineNum = 30"),
              "999|Null|0|0");

    // The kept amounts are reported by the calculation (the sides balance at 350), with the
    // 2 and 3 joined to the text.
    const auto logged = test::logText(r.calc(CALC_A1));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "E|CRF|There is a decrease amount entered on line 2which does not have a corresponding cost "
                         "center number entry.");
    EXPECT_EQ(logged[1], "E|CRF|There is an increase amount entered on line 3which does not have a corresponding cost "
                         "center number entry.");
}

TEST(RenumberA1Lines, NumbersTheLinesOneToNInTheirOrder) {
    test::AReport r;
    EXPECT_EQ(RenumberA1Lines(), 0);  // only the total row
    r.db().exec("INSERT INTO A1 (SeqNum, LineNum, Explanation) VALUES (9, 9, 'c'), (2, 2, 'a'), (NULL, 5, 'b')");
    EXPECT_EQ(RenumberA1Lines(), 3);
    QStringList rows;
    for (const auto& row : r.db().query("SELECT LineNum, SeqNum, Explanation FROM A1 ORDER BY LineNum"))
        rows << row[0].debugText() + "/" + row[1].debugText() + "/" + row[2].toString();
    EXPECT_EQ(rows.join(' '), "1/1/a 2/2/b 3/3/c 30/999/TOTAL RECLASSIFICATIONS");
}

// Another program that adds a line to A-1 just after the lines were read to be numbered cannot
// come between the reading and the numbering: the lines read are numbered 1 to n, and no line is
// left without its number.
TEST(RenumberA1Lines, NoOtherProgramWritesBetweenTheReadingAndTheNumbering) {
    test::AReport r;
    r.db().exec("INSERT INTO A1 (SeqNum, LineNum, Explanation) VALUES (9, 9, 'c'), (2, 2, 'a')");
    const test::BusyTimeout shortWait(20);
    // The other program writes as the statement after the reading within the transaction starts.
    struct Other {
        QString path;
        sqlite3* watched;
        bool read = false, tried = false;
    } other{r.n.r.path(), r.db().handle()};
    sqlite3_trace_v2(
        r.db().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* self, void* statement, void*) {
            auto* o = static_cast<Other*>(self);
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            if (o->tried || !sql) return 0;
            if (!o->read) {
                o->read = sqlite3_get_autocommit(o->watched) == 0 &&
                          QString::fromUtf8(sql).contains("SELECT rowid, LineNum, SeqNum FROM A1");
                return 0;
            }
            o->tried = true;
            try {
                db::Database::openReport(o->path)->exec(
                    "INSERT INTO A1 (SeqNum, LineNum, Explanation) VALUES (4, 4, 'd')");
            } catch (const std::exception&) {
                // Held: the line is not added.
            }
            return 0;
        },
        &other);
    EXPECT_EQ(RenumberA1Lines(), 2);
    sqlite3_trace_v2(r.db().handle(), 0, nullptr, nullptr);
    ASSERT_TRUE(other.tried);
    EXPECT_EQ(test::rowsText(r.db(), "SELECT LineNum, SeqNum, Explanation FROM A1 ORDER BY LineNum"),
              "1|1|\"a\"; 2|2|\"c\"; 30|999|\"TOTAL RECLASSIFICATIONS\"");
}

// A line added in the edit window takes its sequence number at once: the next after the
// entry lines', so that it comes last as its line number does.
TEST(InsertA1Line, TakesTheNextSequenceNumberAtOnce) {
    test::AReport r;
    r.a1(1, Value(), Value(), Value(), Value());
    r.a1(2, Value(), Value(), Value(), Value(), 4);  // a line deleted before it left a gap
    InsertA1Line(3);
    EXPECT_EQ(test::rowsText(r.db(), "SELECT LineNum, SeqNum, UpCCNum, UpAmount, DnCCNum, DnAmount FROM A1 ORDER BY SeqNum"),
              "1|1|Null|Null|Null|Null; 2|4|Null|Null|Null|Null; 3|5|0|0|0|0; 30|999|Null|0|Null|0");

    // Once the next number would reach the total row's range, the entry lines first take
    // their line numbers as sequence numbers.
    r.db().exec("UPDATE A1 SET SeqNum = 997 WHERE LineNum = 3");
    InsertA1Line(4);
    EXPECT_EQ(test::rowsText(r.db(), "SELECT LineNum, SeqNum FROM A1 ORDER BY SeqNum"), "1|1; 2|2; 3|3; 4|4; 30|999");
}
