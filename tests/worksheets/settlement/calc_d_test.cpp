#include "settlement_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

QDate ymd(int y, int m, int d) { return QDate(y, m, d); }

// A calendar fiscal year.
struct Year {
    QDate start, end;
};
Year calendar(int y) { return {ymd(y, 1, 1), ymd(y, 12, 31)}; }

}  // namespace

// The CMHC transitional corridor by period and payment-to-cost band, lower bounds inside
// their band; a CMHC from August 2000 takes the corridor and its payments into line 3.
TEST(CalcD, CmhcCorridorBands) {
    struct Case {
        int year;
        double cost, payments, ratio, corridor;
    };
    const Case cases[] = {
        {2001, 100000, 85000, 0.85, 11500},  // 71,000 - 59,500
        {2001, 100000, 100000, 1, 0},
        {2001, 100000, 90000, 0.9, 8000},    // 0.8 x 10,000
        {2001, 100000, 80000, 0.8, 15000},   // 71,000 - 56,000
        {2001, 100000, 70000, 0.7, 21000},   // 63,000 - 42,000
        {2001, 100000, 69990, 0.6999, 21000},  // 0.21 x 100,000
        {2002, 100000, 95000, 0.95, 3500},   // 0.7 x 5,000
        {2002, 100000, 85000, 0.85, 10000},  // 61,000 - 51,000
        {2002, 100000, 75000, 0.75, 13000},
        {2003, 100000, 95000, 0.95, 3000},
        {2003, 100000, 85000, 0.85, 6000},
        {2001, 0, 5000, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(k.year).arg(k.payments).toStdString());
        SettlementReport r(5, calendar(k.year).start, calendar(k.year).end);
        r.setC(39, "Costs", k.cost);
        r.setD(1.01, k.payments);
        r.setD(2, 100);
        const auto log = r.calc(CALC_D);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(num(r.d1(1)), k.cost);
        EXPECT_EQ(num(r.d1(1.01)), k.payments);
        EXPECT_EQ(num(r.d1(1.02)), 1);
        EXPECT_EQ(num(r.d1(1.03)), k.cost);
        EXPECT_DOUBLE_EQ(num(r.d1(1.04)), k.ratio);
        EXPECT_EQ(num(r.d1(1.05)), k.corridor);
        EXPECT_EQ(num(r.d1(3)), k.corridor + k.payments - 100);
        EXPECT_EQ(num(r.d1(6)), 0);
        EXPECT_EQ(num(r.d1(8)), 0);
        // Outside a split year column 1.01 is empty, but for a CMHC's line 12.
        EXPECT_TRUE(r.d101(3).isNull());
        EXPECT_EQ(r.d101(12), Value(0.0));
    }
}

// The band is taken from the ratio even when line 1.04 is not there to show it.
TEST(CalcD, CorridorRatioWithoutLine104) {
    SettlementReport r(5, calendar(2001).start, calendar(2001).end);
    r.setC(39, "Costs", 100000);
    r.setD(1.01, 100000);
    r.db().exec("DELETE FROM D WHERE LineNum = 1.04");
    r.calc(CALC_D);
    EXPECT_EQ(num(r.d1(1.05)), 0);
    EXPECT_EQ(num(r.d1(3)), 100000);
}

// Split years: column 1.01 carries the part of the year on or after the change date.
TEST(CalcD, SplitYears) {
    {
        // Across 1 August 2000: column 1 of lines 1.01 to 1.05 is empty; 1.01 has the 2000-2001 rates.
        SettlementReport r(5, ymd(2000, 7, 1), ymd(2001, 6, 30));
        r.setC(39, "Net", 50000);
        r.setC(39, "Costs", 40000);
        r.setD(1.01, 777, 34000);
        r.calc(CALC_D);
        EXPECT_EQ(num(r.d1(1)), 50000);
        EXPECT_EQ(num(r.d101(1)), 40000);
        for (double l : {1.01, 1.02, 1.03, 1.04, 1.05}) EXPECT_TRUE(r.d1(l).isNull()) << l;
        EXPECT_EQ(num(r.d101(1.03)), 40000);
        EXPECT_DOUBLE_EQ(num(r.d101(1.04)), 0.85);
        EXPECT_EQ(num(r.d101(1.05)), 4600);  // 28,400 - 23,800
        EXPECT_EQ(num(r.d1(3)), 50000);
        EXPECT_EQ(num(r.d101(3)), 38600);  // 4,600 + 34,000
        EXPECT_EQ(num(r.d1(8)), 40000);
        EXPECT_TRUE(r.d101(8).isNull());
        EXPECT_EQ(num(r.d1(12)), 50000);  // the lesser of lines 7 and 10
        EXPECT_EQ(num(r.d101(12)), 38600);
        EXPECT_EQ(num(r.d1(15)), 88600);
        EXPECT_EQ(num(r.d1(19)), 88600);
    }
    {
        // Across 31 December 2001: column 1 has the 2000-2001 rates, column 1.01 those of 2002.
        SettlementReport r(5, ymd(2001, 7, 1), ymd(2002, 6, 30));
        r.setC(39, "Net", 100000);
        r.setC(39, "Costs", 100000);
        r.setD(1.01, 85000, 85000);
        r.calc(CALC_D);
        EXPECT_EQ(num(r.d1(1.02)), 1);
        EXPECT_EQ(num(r.d101(1.02)), 1);
        EXPECT_DOUBLE_EQ(num(r.d1(1.04)), 0.85);
        EXPECT_DOUBLE_EQ(num(r.d101(1.04)), 0.85);
        EXPECT_EQ(num(r.d1(1.05)), 11500);
        EXPECT_EQ(num(r.d101(1.05)), 10000);
    }
}

// A CORF: lines 1.01 to 1.05 empty in column 1 and 0 in column 1.01, line 1.1 0; the cost
// is the period's costs less the reduction.
TEST(CalcD, CorfCost) {
    SettlementReport r(4, calendar(2026).start, calendar(2026).end);
    r.setC(28, "Costs", 3370);
    r.setC(28, "Reduction", 337);
    r.calc(CALC_D);
    EXPECT_EQ(num(r.d1(1)), 3033);
    for (double l : {1.01, 1.02, 1.03, 1.04, 1.05}) {
        EXPECT_TRUE(r.d1(l).isNull()) << l;
        EXPECT_EQ(r.d101(l), Value(0.0)) << l;
    }
    EXPECT_EQ(r.d1(1.1), Value(0.0));
    EXPECT_EQ(num(r.d1(17)), 2426);     // 80 percent of 3,033 = 2,426.4
    EXPECT_EQ(num(r.d1(17.01)), 49);    // 2 percent: 48.52
    EXPECT_EQ(num(r.d1(19)), 2377);
}

// Line 8 rounds half to even.
TEST(CalcD, EightyPercentRoundsHalfToEven) {
    const std::pair<double, double> cases[] = {{13.125, 10}, {14.375, 12}, {13.75, 11}};
    for (const auto& [line7, line8] : cases) {
        SettlementReport r(2, calendar(2026).start, calendar(2026).end);
        r.setC(44, "Net", line7);
        r.calc(CALC_D);
        EXPECT_EQ(num(r.d1(7)), line7);
        EXPECT_EQ(num(r.d1(8)), line8) << line7;
        EXPECT_EQ(num(r.d1(12)), line8);
    }
}

// The adjusted bad debts by the fiscal year's start; a CMHC from October 2012 adds them in
// line 12, the other provider types still add line 11.
TEST(CalcD, BadDebtRates) {
    struct Case {
        QDate start;
        int type;
        double line1102, line12;
    };
    const Case cases[] = {
        {ymd(2012, 9, 30), 5, 0, 12345},
        {ymd(2012, 10, 1), 5, 10864, 10864},  // 12,345 x 0.88 = 10,863.6
        {ymd(2013, 10, 1), 5, 9382, 9382},    // x 0.76 = 9,382.2
        {ymd(2014, 10, 1), 5, 8024, 8024},    // x 0.65 = 8,024.25
        {ymd(2012, 10, 1), 2, 10864, 12345},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.start.toString().toStdString());
        SettlementReport r(k.type, k.start, k.start.addYears(1).addDays(-1));
        r.setD(11, 12345);
        r.calc(CALC_D);
        EXPECT_EQ(num(r.d1(11.02)), k.line1102);
        EXPECT_EQ(num(r.d1(12)), k.line12);
    }
}

// Sequestration prorated by the days from 1 April 2013, then interim payments, down to the
// balance due.
TEST(CalcD, SequestrationAndBalanceDue) {
    struct Case {
        QDate start, end;
        double otherAdjustments, line1701, line19;
    };
    const Case cases[] = {
        {ymd(2013, 1, 1), ymd(2013, 12, 31), 0, 1510, 48490},   // 275 of 365 days: 0.0151
        {ymd(2012, 7, 1), ymd(2013, 6, 30), 0, 500, 49500},     // 91 of 365: 0.005
        {ymd(2013, 4, 1), ymd(2014, 3, 31), 0, 2000, 48000},    // 0.02
        {ymd(2012, 4, 1), ymd(2013, 3, 31), 0, 0, 50000},
        {ymd(2013, 4, 1), ymd(2014, 3, 31), 200000, 0, -150000},  // negative line 17
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.start.toString().toStdString());
        SettlementReport r(2, k.start, k.end);
        r.setC(44, "Net", 125000);  // 80 percent: 100,000
        r.setD(16.5, k.otherAdjustments);
        r.db().exec("UPDATE S1 SET Amount = 50000 WHERE LineNum = 4");
        r.calc(CALC_D);
        EXPECT_EQ(num(r.d1(15)), 100000);
        EXPECT_EQ(num(r.d1(17)), 100000 - k.otherAdjustments);
        EXPECT_EQ(num(r.d1(17.01)), k.line1701);
        EXPECT_EQ(num(r.d1(18)), 50000);
        EXPECT_EQ(num(r.d1(19)), k.line19);
    }
}

// Part II, the lesser of cost or customary charges, for a year that takes its entries; for
// a later year its lines stay 0 and line 6 takes nothing from it.
TEST(CalcD, LesserOfCostOrCharges) {
    struct Case {
        int year;
        double line22, line24, line25;
        double ratio, line27, line28, line29;
    };
    const Case cases[] = {
        {1999, 4000, 1, 3, 0.333333, 1333, 0, 3667},
        {1999, 2500.5, 0, 0, 1, 2501, 0, 2499},
        {1999, 3000, 5, 4, 1, 3000, 0, 2000},
        {1999, 5000, 0, 0, 1, 5000, 0, 0},
        {1999, 6000, 0, 0, 1, 6000, 1000, 0},
        {2026, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line22 + k.year);
        SettlementReport r(2, calendar(k.year).start, calendar(k.year).end);
        r.setC(44, "Net", 5000);
        r.setD(22, k.line22);
        r.setD(24, k.line24);
        r.setD(25, k.line25);
        r.calc(CALC_D);
        EXPECT_EQ(num(r.d1(21)), k.year == 1999 ? 5000 : 0);
        EXPECT_DOUBLE_EQ(num(r.d1(26)), k.ratio);
        EXPECT_EQ(num(r.d1(27)), k.line27);
        EXPECT_EQ(num(r.d1(28)), k.line28);
        EXPECT_EQ(num(r.d1(29)), k.line29);
        EXPECT_EQ(num(r.d1(6)), k.line29);
        EXPECT_EQ(num(r.d1(7)), 5000 - k.line29);
    }
}

// A CMHC before August 2000 compares its cost with the Medicare charges of worksheet C.
TEST(CalcD, CmhcChargesFromWorksheetC) {
    SettlementReport r(5, calendar(1999).start, calendar(1999).end);
    r.setC(39, "Title18_2", 9000);
    r.setC(39, "Charges", 1000);
    r.setC(39, "Costs", 5000);
    r.setD(22, 123);
    r.calc(CALC_D);
    EXPECT_EQ(num(r.d1(22)), 8000);
    EXPECT_EQ(num(r.d1(27)), 8000);
    EXPECT_EQ(num(r.d1(28)), 3000);
    EXPECT_EQ(num(r.d1(29)), 0);
    EXPECT_EQ(num(r.d1(3)), 5000);
}

// A second calculation leaves D as the first left it, the tentative settlement included.
TEST(CalcD, SecondCalculationChangesNothing) {
    SettlementReport r(5, ymd(2002, 7, 1), ymd(2003, 6, 30));
    r.setC(39, "Net", 60000);
    r.setC(39, "Costs", 40000);
    r.setD(1.01, 50000, 30000);
    r.setD(2, 300, 200);
    r.setD(11, 900, 50);
    r.setD(18.5, 777);
    r.calc(CALC_D);
    const QString first = r.dump("D");
    r.calc(CALC_D);
    EXPECT_EQ(r.dump("D"), first);
    EXPECT_EQ(num(r.d1(18.5)), 777);
    EXPECT_EQ(num(r.d1(1.01)), 50000);
    EXPECT_EQ(num(r.d101(2)), 200);
}

// What CALC_D reports: a missing line 1 or 1.1, a report without a provider type, and a
// fiscal year that does not end after it starts (D left as it was).
TEST(CalcD, Messages) {
    {
        SettlementReport r(2, calendar(2026).start, calendar(2026).end);
        r.db().exec("DELETE FROM D WHERE LineNum IN (1, 1.1)");
        r.setC(44, "Net", 1000);
        EXPECT_EQ(logText(r.calc(CALC_D)), (std::vector<QString>{"I|CRF|CALC_D: No record found with LineNum=1.",
                                                                  "I|CRF|CALC_D: No record found with LineNum=1.1."}));
        EXPECT_EQ(num(r.d1(3)), 1000);
    }
    {
        SettlementReport r(0, calendar(2026).start, calendar(2026).end);
        r.setC(44, "Net", 1000);
        EXPECT_EQ(logText(r.calc(CALC_D)),
                  (std::vector<QString>{"W|D|CALC_D: No provider type is chosen on worksheet S Part I, so worksheet D "
                                        "takes no cost from worksheet C."}));
        EXPECT_EQ(num(r.d1(1)), 0);
    }
    {
        SettlementReport r(2, ymd(2026, 12, 31), ymd(2026, 12, 31));
        r.setC(44, "Net", 1000);
        r.setD(19, 55);
        const QString before = r.dump("D");
        EXPECT_EQ(logText(r.calc(CALC_D)),
                  (std::vector<QString>{"E|D|CALC_D: The fiscal year of this report (12/31/2026 to 12/31/2026) does "
                                        "not end after it starts, so worksheet D was not calculated.  Correct the "
                                        "fiscal year and calculate again."}));
        EXPECT_EQ(r.dump("D"), before);
    }
}
