/*
 * Runs the calculation of worksheet G and compares its result lines, and the messages for missing
 * rows, with amounts worked by hand. Each block builds its own report, enters amounts in G and the
 * total of worksheet A, then calls calc and reads the cells back from the database.
 */
#include "settlement_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

struct GReport : SettlementReport {
    GReport() : SettlementReport(5, QDate(2026, 1, 1), QDate(2026, 12, 31)) {}
    void setG(double line, double amount) {
        db().exec("INSERT INTO G (LineNum, Description) SELECT ?, 'Other' WHERE NOT EXISTS "
                  "(SELECT 1 FROM G WHERE LineNum = ?)",
                  {line, line});
        db().exec("UPDATE G SET Col_1 = ? WHERE LineNum = ?", {amount, line});
    }
    double g(double line) { return test::num(db().scalar("SELECT Col_1 FROM G WHERE LineNum = ?", {line})); }
    void aTotal(double amount) { db().exec("UPDATE A SET Total = ? WHERE LineNum = 65", {amount}); }
};

}  // namespace

TEST(CalcG, StatementOfRevenuesAndExpenses) {
    GReport r;
    r.setG(1, 1000);
    r.setG(2, 200);
    r.aTotal(500);
    r.setG(6, 50);
    r.setG(20, 10);
    r.setG(20.01, 5);
    r.setG(25, 30);
    r.setG(28.01, 0);
    r.setG(28.02, 7);
    r.setG(3, 99);  // calculated lines are written over
    const auto log = r.calc(CALC_G);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(r.g(3), 800);
    EXPECT_EQ(r.g(4), 500);
    EXPECT_EQ(r.g(5), 300);
    EXPECT_EQ(r.g(23), 65);
    EXPECT_EQ(r.g(24), 365);
    EXPECT_EQ(r.g(31), 37);
    EXPECT_EQ(r.g(32), 328);
    EXPECT_EQ(r.calcErrors("G"), Value(0));
}

// A missing line is reported and counts as 0; the other lines keep their rules.
TEST(CalcG, MissingLines) {
    {
        GReport r;
        r.setG(1, 1000);
        r.setG(6, 40);
        r.aTotal(300);
        // Deleted after the amounts are entered, since setG would put back a missing line it is
        // given.
        r.db().exec("DELETE FROM G WHERE LineNum = 23");
        EXPECT_EQ(logText(r.calc(CALC_G)), (std::vector<QString>{"I|CRF|CALC_G: No record found with LineNum = 23"}));
        EXPECT_EQ(r.g(5), 700);
        EXPECT_EQ(r.g(24), 700);
        EXPECT_EQ(r.g(32), 700);
        EXPECT_EQ(r.calcErrors("G"), Value(1));
    }
    {
        GReport r;
        r.setG(1, 1000);
        r.db().exec("DELETE FROM A WHERE LineNum = 65");
        r.db().exec("DELETE FROM G WHERE LineNum = 2");
        EXPECT_EQ(logText(r.calc(CALC_G)),
                  (std::vector<QString>{"I|CRF|CALC_G: No A record found with LineNum=65.",
                                        "I|CRF|CALC_G: No record found with LineNum = 2"}));
        EXPECT_EQ(r.g(4), 0);
        EXPECT_EQ(r.g(32), 1000);
        EXPECT_EQ(r.calcErrors("G"), Value(2));
    }
    {
        // Expenses above revenues: a loss.
        GReport r;
        r.aTotal(1500);
        r.setG(1, 1000);
        r.calc(CALC_G);
        EXPECT_EQ(r.g(32), -500);
    }
}
