#include "worksheets/a/a_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;
using test::AReport;
using test::logText;

namespace {
// Null and 0 are different inputs here: an amount on cost center 0 is logged as an error, an
// amount on a Null number is not.
const Value null;
}

TEST(CalcA1, NewReportKeepsZeroTotalsAndLogsNothing) {
    AReport r;
    const auto log = r.calc(CALC_A1);
    EXPECT_TRUE(log.empty());
    // rowText reads just the first row, which is enough without a WHERE because a new A1 holds
    // only its total row.
    EXPECT_EQ(test::rowText(r.db(), "SELECT LineNum, Explanation, UpAmount, DnAmount FROM A1"),
              "30|\"TOTAL RECLASSIFICATIONS\"|0|0");
    EXPECT_EQ(r.calcErrors("A1").toInt(), 0);
}

TEST(CalcA1, TotalsAndChecks) {
    struct Case {
        const char* name;
        std::function<void(AReport&)> enter;
        const char* totals;  // UpAmount|DnAmount of line 30
        std::vector<QString> log;
        int counted;
    };
    const QString noCC = "which does not have a corresponding cost center number entry.";
    const std::vector<Case> cases = {
        {"balanced entry", [](AReport& r) { r.a1(1, 4, 500, 5, 500); }, "500|500", {}, 0},
        {"increases above decreases",
         [](AReport& r) {
             // The increases are 300 + 200 = 500 against 400, so the imbalance is logged once,
             // under A1 and not CRF.
             r.a1(1, 4, 300, 5, 400);
             r.a1(2, 6, 200, null, null);
         },
         "500|400",
         {"E|A1|Federal regulations require that the sum of Worksheet A1's increases equals the sum of its "
          "deceases.  [Currently, the increases sum to 500 while the decreases sum to 400.]"},
         1},
        {"an increase amount on cost center 0",
         [](AReport& r) {
             // The 100 on cost center 0 still counts: 100 + 100 = 200 balances, leaving only the
             // entry error.
             r.a1(1, 4, 100, 5, 200);
             r.a1(3, 0, 100, null, null);
         },
         "200|200",
         {"E|CRF|There is an increase amount entered on line 3" + noCC},
         1},
        {"a decrease amount on cost center 0, and the balance",
         [](AReport& r) { r.a1(2, 4, 250, 0, 200); },
         "250|200",
         {"E|CRF|There is a decrease amount entered on line 2" + noCC,
          "E|A1|Federal regulations require that the sum of Worksheet A1's increases equals the sum of its "
          "deceases.  [Currently, the increases sum to 250 while the decreases sum to 200.]"},
         2},
        {"an amount without any cost-center number is not an entry error",
         [](AReport& r) {
             // Covers both halves of the condition: an amount with a Null number, then number 0
             // with a Null amount. Neither is logged.
             r.a1(1, null, 100, 5, 100);
             r.a1(2, 0, null, 5, 0);
         },
         "100|100",
         {},
         0},
        {"cents that sum to the same amount balance",
         [](AReport& r) {
             r.a1(1, 4, 0.1, 5, 0.3);
             r.a1(2, 4, 0.2, null, null);
         },
         "0.3|0.3",
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AReport r;
        c.enter(r);
        const QString entries = "SELECT group_concat(quote(UpCCNum) || quote(UpAmount) || quote(DnCCNum) || "
                                "quote(DnAmount), ';') FROM A1 WHERE LineNum < 30";
        const QString before = r.db().scalar(entries).toString();
        const auto log = r.calc(CALC_A1);
        const QString totals = r.cell("A1", "UpAmount", 30).debugText() + "|" + r.cell("A1", "DnAmount", 30).debugText();
        // 0.1 + 0.2 is not 0.3 in binary; the stored sum shows to the cent.
        EXPECT_EQ(QString::number(r.cell("A1", "UpAmount", 30).toDouble(), 'g', 10) + "|" +
                      QString::number(r.cell("A1", "DnAmount", 30).toDouble(), 'g', 10),
                  c.totals)
            << totals.toStdString();
        EXPECT_EQ(logText(log), c.log);
        EXPECT_EQ(r.calcErrors("A1").toInt(), c.counted);
        // The calculation changes neither entry amounts nor cost-center numbers.
        EXPECT_EQ(r.db().scalar(entries).toString(), before);
    }
}

TEST(CalcA1, NamesFollowTheCostCenters) {
    AReport r;
    r.db().exec("UPDATE CostCenters SET CCName = 'Admin and General' WHERE CCNum = 4");
    r.a1(1, 4, 10, 99, 10);
    // Both sides sum to 15 over the three lines.
    r.a1(2, 0, 0, 4, 5);
    r.a1(3, 4, 5, null, null);
    r.db().exec("UPDATE A1 SET UpCCName = 'Old name', DnCCName = 'Kept' WHERE LineNum = 1");
    r.db().exec("UPDATE A1 SET DnCCName = 'Old name' WHERE LineNum = 2");
    r.calc(CALC_A1);
    EXPECT_EQ(r.cell("A1", "UpCCName", 1).debugText(), "\"Admin and General\"");
    // A number that is no cost center keeps its name; an empty name is not filled in here.
    EXPECT_EQ(r.cell("A1", "DnCCName", 1).debugText(), "\"Kept\"");
    EXPECT_EQ(r.cell("A1", "DnCCName", 2).debugText(), "\"Admin and General\"");
    EXPECT_EQ(r.cell("A1", "UpCCName", 3).debugText(), "Null");
}

TEST(CalcA1, WithoutTotalRowEntriesAreStillChecked) {
    AReport r;
    r.db().exec("DELETE FROM A1 WHERE LineNum = 30");
    r.a1(1, 0, 40, 5, 40);
    const auto log = r.calc(CALC_A1);
    EXPECT_EQ(logText(log),
              (std::vector<QString>{"I|CRF|CALC_A1: No total record found.",
                                    "E|CRF|There is an increase amount entered on line 1which does not have a "
                                    "corresponding cost center number entry."}));
    EXPECT_EQ(r.calcErrors("A1").toInt(), 1);  // the missing total is not counted
}

TEST(CalcA1, LineAddedWithoutSeqNumIsAnEntryLine) {
    AReport r;
    r.a1(1, 4, 100, 5, 100);
    // Plain SQL is needed because a1() would replace a Null SeqNum with the line number. Were the
    // line passed over, the total would stay at 100 instead of 150.
    r.db().exec("INSERT INTO A1 (LineNum, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES (2, 6, 50, 0, 50)");
    const auto log = r.calc(CALC_A1);
    EXPECT_EQ(r.cell("A1", "UpAmount", 30).debugText(), "150");
    EXPECT_EQ(logText(log), (std::vector<QString>{"E|CRF|There is a decrease amount entered on line 2which does not "
                                                  "have a corresponding cost center number entry."}));
}
