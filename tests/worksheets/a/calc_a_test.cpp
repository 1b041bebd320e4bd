#include "worksheets/a/a_report.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace brevane;
using db::Value;
using test::AReport;
using test::logText;

namespace {

const Value null;

// A cell of worksheet A as text ("1000", "-101", "Null").
struct Want {
    double line;
    const char* field;
    const char* value;
};

}  // namespace

TEST(CalcA, NewReportIsAllZeroAndQuiet) {
    AReport r;
    const auto log = r.calc(CALC_A);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM A WHERE NOT (Salaries = 0 AND Other = 0 AND Total = 0 AND "
                            "Reclasses = 0 AND ReclassTB = 0 AND Adjustments = 0 AND NetExpenses = 0)")
                  .toInt(),
              0);
    EXPECT_EQ(r.cell("A", "NetExpenses", 65).debugText(), "0");
    EXPECT_EQ(r.calcErrors("A").toInt(), 0);
}

TEST(CalcA, PostingsFromA1A3A31pBAndA82) {
    struct Case {
        const char* name;
        std::function<void(AReport&)> enter;
        std::vector<Want> want;
        // The whole log in order, so an unexpected message fails the case just as a missing one
        // does.
        std::vector<QString> log;
    };
    const std::vector<Case> cases = {
        {"A-1 increase and decrease",
         [](AReport& r) {
             r.db().exec("UPDATE A SET Salaries = 300, Other = 200 WHERE LineNum = 4");
             r.a1(1, 4, 1000, 5, 1000);
         },
         {{4, "Reclasses", "1000"},
          {5, "Reclasses", "-1000"},
          {65, "Reclasses", "0"},
          {4, "Total", "500"},
          {4, "ReclassTB", "1500"},
          {4, "NetExpenses", "1500"},
          {5, "NetExpenses", "-1000"},
          {65, "Salaries", "300"},
          {65, "Other", "200"},
          {65, "Total", "500"},
          {65, "ReclassTB", "500"},
          {65, "NetExpenses", "500"}},
         {}},
        {"A-1 entries add up; no cost center and lines from 30 are not posted",
         [](AReport& r) {
             r.a1(1, 4, 300, 5, 300);
             r.a1(2, 4, 200, 5, 200);
             r.a1(3, 0, 50, 5, 50);
             r.a1(4, null, 60, 5, 60);
             r.a1(31, 6, 70, 7, 70);
         },
         {{4, "Reclasses", "500"},
          {5, "Reclasses", "-610"},
          {6, "Reclasses", "0"},
          {7, "Reclasses", "0"},
          {65, "Reclasses", "-110"}},
         {}},
        {"every posting is rounded to dollars, halves away from zero",
         [](AReport& r) {
             // 100.5 becomes 101 on one side and -101 on the other, so the entry still balances.
             r.a1(1, 6, 100.5, 7, 100.5);
             // Rounding comes before adding: 101 + 101 = 202. Adding first would give 100.5 +
             // 100.5 = 201.
             r.a1(2, 8, 100.5, 9, 100.5);
             r.a1(3, 8, 100.5, 9, 100.5);
         },
         {{6, "Reclasses", "101"},
          {7, "Reclasses", "-101"},
          {8, "Reclasses", "202"},
          {9, "Reclasses", "-202"},
          {65, "Reclasses", "0"}},
         {}},
        {"A-3 adjustments by cost center",
         [](AReport& r) {
             r.a3(18, -500, 7);
             // An amount without a cost center is passed over quietly here; CALC_A3 is the
             // calculation that reports it.
             r.a3(19, 80, null);
             r.a3(18.01, 40, 99);
             // Cost center 98 has no row in A either, but an amount of 0 brings no message, unlike
             // the 40 for cost center 99.
             r.a3(18.02, 0, 98);
         },
         {{7, "Adjustments", "-500"},
          {7, "NetExpenses", "-500"},
          {65, "Adjustments", "-500"}},
         {"I|CRF|No A record found matching the A3 record with line number: 99."}},
        {"A-3-1 part B entries lower the adjustments; the TOTALS row is not posted",
         [](AReport& r) {
             r.a31pB(1, 4, 200);
             r.db().exec("UPDATE A31pB SET Col_5 = 200 WHERE SeqNum = 999");  // its LineNum is 5
             r.a31pB(2, 99, 10);
         },
         {{4, "Adjustments", "-200"}, {5, "Adjustments", "0"}, {65, "Adjustments", "-200"}},
         {"I|CRF|No A record found matching the rst record with line number: 99."}},
        {"A-8-2 physician lines lower the adjustments; line 101 is not posted",
         [](AReport& r) {
             r.a82(1, 31, 300);
             r.db().exec("UPDATE A82 SET \"A_Line#\" = 32, Adjustment = 300 WHERE LineNum = 101");
             r.a82(2, 99, 5);
         },
         {{31, "Adjustments", "-300"}, {32, "Adjustments", "0"}, {65, "Adjustments", "-300"}},
         {"I|CRF|No A record found matching the A82 record with line number: 99."}},
        {"sub-lines are posted, summed and derived like whole lines",
         [](AReport& r) {
             r.db().exec("INSERT INTO A (LineNum, CCNum, CCName, CCGroup, Salaries, Other, Total, Reclasses, "
                         "ReclassTB, Adjustments, NetExpenses) VALUES (4.01, 4.01, 'Billing', 401, 10, 0, 0, 0, 0, 0, 0)");
             r.a1(1, 4.01, 250, 4, 250);
         },
         {{4.01, "Reclasses", "250"},
          {4, "Reclasses", "-250"},
          {4.01, "NetExpenses", "260"},
          {65, "Salaries", "10"},
          {65, "Reclasses", "0"}},
         {}},
        {"an empty amount on a filled line is posted as 0 and reported",
         [](AReport& r) {
             // The increase is empty and gets a warning. The decrease of 0 is an amount that was
             // given, so it brings none.
             r.a1(1, 4, null, 5, 0);
             r.a3(18.01, null, 7);
             r.a3(18.02, null, 99);
             r.a31pB(1, 4, null);
             // The reverse gap, an amount without a cost center, is reported with the amount that
             // was left out of A. The A-8-2 line below is treated in the same way.
             r.a31pB(2, null, 75);
             r.a82(1, 31, null);
             r.a82(2, null, 40);
         },
         {{4, "Reclasses", "0"},
          {4, "NetExpenses", "0"},
          {7, "Adjustments", "0"},
          {31, "NetExpenses", "0"},
          {65, "NetExpenses", "0"}},
         {"W|A1|The increase of cost center 4 on line 1 of worksheet A-1 has no amount; it was posted to worksheet "
          "A as 0.",
          "W|A3|Line 18.01 of worksheet A-3 (cost center 7) has no amount; it was posted to worksheet A as 0.",
          "W|A31pB|The A-3-1 part B entry for cost center 4 has no amount; it was posted to worksheet A as 0.",
          "W|A31pB|The A-3-1 part B entry 2 has no cost center number, so its adjustment of 75 was not posted to "
          "worksheet A.",
          "W|A82|Line 1 of worksheet A-8-2 (worksheet A line 31) has no amount; it was posted to worksheet A as 0.",
          "W|A82|Line 2 of worksheet A-8-2 has no worksheet A line number, so its adjustment of 40 was not posted "
          "to worksheet A."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new report, so rows and log entries do not pass on to the next
        // one.
        AReport r;
        c.enter(r);
        const auto log = r.calc(CALC_A);
        for (const auto& w : c.want)
            EXPECT_EQ(r.cell("A", w.field, w.line).debugText(), w.value) << "line " << w.line << " " << w.field;
        EXPECT_EQ(logText(log), c.log);
        // Warnings and information entries count here too; the last case expects six.
        EXPECT_EQ(r.calcErrors("A").toInt(), static_cast<int>(c.log.size()));
    }
}

TEST(CalcA, ARerunRebuildsRatherThanAccumulates) {
    AReport r;
    r.a1(1, 4, 1000, 5, 1000);
    r.db().exec("UPDATE A SET Reclasses = 777, Adjustments = 888 WHERE LineNum = 6");
    r.calc(CALC_A);
    r.calc(CALC_A);
    EXPECT_EQ(r.cell("A", "Reclasses", 4).debugText(), "1000");
    EXPECT_EQ(r.cell("A", "Reclasses", 6).debugText(), "0");
    EXPECT_EQ(r.cell("A", "Adjustments", 6).debugText(), "0");
}

// The messages name Salaries and Other; the NetExpenses of -10 - 25 = -35 brings no message of its
// own. The amounts are reported but not set to zero.
TEST(CalcA, NegativeTotalsAreReportedAndKept) {
    AReport r;
    r.db().exec("UPDATE A SET Salaries = -10, Other = -25 WHERE LineNum = 3");
    const auto log = r.calc(CALC_A);
    EXPECT_EQ(logText(log),
              (std::vector<QString>{
                  "E|CRF|The total Salaries [on line 65] cannot be less than zero.  Presently, this amount is -10.",
                  "E|CRF|The total Other [on line 65] cannot be less than zero.  Presently, this amount is -25."}));
    EXPECT_EQ(r.cell("A", "Salaries", 65).debugText(), "-10");
    EXPECT_EQ(r.cell("A", "NetExpenses", 65).debugText(), "-35");
}

TEST(CalcA, MissingTotalLineIsReportedAndRowsStillDerived) {
    AReport r;
    r.db().exec("DELETE FROM A WHERE LineNum = 65");
    r.db().exec("UPDATE A SET Salaries = 100, Other = 50 WHERE LineNum = 4");
    r.a3(18, 25, 4);
    const auto log = r.calc(CALC_A);
    EXPECT_EQ(logText(log), (std::vector<QString>{"I|CRF|No records found with line number: 65."}));
    EXPECT_EQ(r.cell("A", "Total", 4).debugText(), "150");
    EXPECT_EQ(r.cell("A", "NetExpenses", 4).debugText(), "175");
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM A WHERE LineNum = 65").toInt(), 0);
}

TEST(CalcA, WithoutALogMessagesAreShownAsBoxes) {
    AReport r;  // the A-1 edit window recalculates A with no log open
    r.a1(1, 99, 10, 4, 10);
    // Called directly and not through r.calc. The box then shows the bare sentence, without the
    // I|CRF| that stands in front of it in the log.
    CALC_A();
    ASSERT_EQ(r.n.r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.n.r.scope.user->boxes[0].prompt, "No A record found matching the A1 record with line number: 99.");
}

TEST(CheckLockedCell, NameColumnOfCapitalCostCenters) {
    const QString locked = "The cell you are attempting to input or modify does not accept changes.";
    // In column 2 the cost centers from 1 up to, but not including, 3 are locked. The values 0.99
    // and 1 test the lower edge, 2.5 and 3 the upper one. A null cost center is not locked, nor is
    // column 3.
    const std::vector<std::tuple<Value, int, QString>> cases = {
        {1, 2, locked}, {1.01, 2, locked}, {2.5, 2, locked}, {3, 2, ""}, {1, 3, ""}, {0.99, 2, ""}, {null, 2, ""}};
    for (const auto& [cc, column, want] : cases)
        EXPECT_EQ(CheckLockedCell(cc, column), want) << cc.debugText().toStdString() << " column " << column;
}
