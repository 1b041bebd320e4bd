#include "settlement_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

const QDate kStart2003(2003, 1, 1), kEnd2003(2003, 12, 31);

struct Apportioned {
    double total1, total2, title18_2, other2, charges;  // entered (total1 through worksheet B)
    double ratio, title18_1, other1, costs, net;         // worked by hand
};

}  // namespace

// A CMHC row before 2004: ratio, shares with the rounding difference on the larger share,
// period costs and the net Title XVIII cost before the period.
TEST(CalcC, ApportionsACmhcRow) {
    const Apportioned cases[] = {
        // 1000/3000; 1000 x 0.333333 = 333.333 -> 333, 666.666 -> 667; 1010 x 0.333333 = 336.67 -> 337
        {1000, 3000, 1000, 2000, 1010, 0.333333, 333, 667, 337, -4},
        // 10/4 = 2.5; 7.5 -> 8 and 2.5 -> 3 sum 11: the larger share takes the difference
        {10, 4, 3, 1, 0, 2.5, 7, 3, 0, 7},
        // 101/2 = 50.5; equal shares 51 and 51: Other takes the difference
        {101, 2, 1, 1, 0, 50.5, 51, 50, 0, 51},
        // cost without charges: the whole cost goes to Other
        {5000, 0, 0, 0, 0, 0, 0, 5000, 0, 0},
    };
    for (const auto& k : cases) {
        SettlementReport r(5, kStart2003, kEnd2003);
        r.bTotal(30, k.total1);
        r.setC(30, "Total_2", k.total2);
        r.setC(30, "Title18_2", k.title18_2);
        r.setC(30, "Other_2", k.other2);
        r.setC(30, "Charges", k.charges);
        const auto log = r.calc(CALC_C);
        SCOPED_TRACE(k.total1);
        EXPECT_TRUE(log.empty()) << logText(log).front().toStdString();
        EXPECT_EQ(num(r.c(30, "Total_1")), k.total1);
        EXPECT_DOUBLE_EQ(num(r.c(30, "Ratio")), k.ratio);
        EXPECT_EQ(num(r.c(30, "Title18_1")), k.title18_1);
        EXPECT_EQ(num(r.c(30, "Other_1")), k.other1);
        EXPECT_EQ(num(r.c(30, "Costs")), k.costs);
        EXPECT_EQ(num(r.c(30, "Net")), k.net);
        EXPECT_TRUE(r.c(30, "Reduction").isNull());
        EXPECT_EQ(r.calcErrors("C"), Value(0));
    }
}

// Without charges the ratio is 0, not the ratio an earlier calculation left.
TEST(CalcC, NoChargesGiveRatioZeroNotAnEarlierOne) {
    SettlementReport r(5, kStart2003, kEnd2003);
    r.bTotal(30, 1000);
    r.setC(30, "Ratio", 0.5);
    r.setC(30, "Charges", 400);
    r.calc(CALC_C);
    EXPECT_EQ(num(r.c(30, "Ratio")), 0);
    EXPECT_EQ(num(r.c(30, "Costs")), 0);
    EXPECT_EQ(num(r.c(30, "Other_1")), 1000);
}

// The reductions of the CORF and the other providers: a tenth of the period's costs, none on
// rows 43 to 43.99; no charges of the period give no net.
TEST(CalcC, ReductionsPerProviderType) {
    struct Case {
        int type;
        double row, charges;
        Value reduction;
        double net;
    };
    const Case cases[] = {
        {4, 16, 1010, Value(34.0), 299},  // costs 337, reduction 33.7 -> 34, net 333 - 34
        {4, 16, 0, Value(0.0), 0},
        {2, 42, 1010, Value(34.0), 299},
        {1, 43, 1010, Value(), 333},      // no reduction: the net is the Title XVIII share
        {3, 41, 0, Value(0.0), 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.row + 100 * k.type);
        SettlementReport r(k.type, QDate(2026, 1, 1), QDate(2026, 12, 31));
        r.bTotal(k.row, 1000);
        r.setC(k.row, "Total_2", 3000);
        r.setC(k.row, "Title18_2", 1000);
        r.setC(k.row, "Other_2", 2000);
        r.setC(k.row, "Charges", k.charges);
        r.calc(CALC_C);
        EXPECT_EQ(num(r.c(k.row, "Costs")), k.charges == 0 ? 0 : 337);
        EXPECT_EQ(r.c(k.row, "Reduction"), k.reduction);
        EXPECT_EQ(num(r.c(k.row, "Net")), k.net);
        // The group's TOTAL row holds the sums, without a ratio.
        const double total = k.type == 4 ? 28 : 44;
        EXPECT_EQ(num(r.c(total, "Total_1")), 1000);
        EXPECT_EQ(num(r.c(total, "Title18_1")), 333);
        EXPECT_EQ(num(r.c(total, "Net")), k.net);
        EXPECT_TRUE(r.c(total, "Ratio").isNull());
    }
}

// From 1 January 2004 a CMHC has no period charges, costs or net; the shares stay.
TEST(CalcC, CmhcFrom2004HasNoPeriodAmounts) {
    for (const QDate start : {QDate(2004, 1, 1), QDate(2003, 12, 31)}) {
        SettlementReport r(5, start, start.addYears(1).addDays(-1));
        r.bTotal(30, 1000);
        r.setC(30, "Total_2", 3000);
        r.setC(30, "Title18_2", 1000);
        r.setC(30, "Other_2", 2000);
        r.setC(30, "Charges", 1010);
        r.calc(CALC_C);
        const bool from2004 = start.year() == 2004;
        EXPECT_EQ(num(r.c(30, "Charges")), from2004 ? 0 : 1010);
        EXPECT_EQ(num(r.c(30, "Costs")), from2004 ? 0 : 337);
        EXPECT_EQ(num(r.c(30, "Net")), from2004 ? 0 : -4);
        EXPECT_EQ(num(r.c(30, "Title18_1")), 333);
        EXPECT_EQ(num(r.c(39, "Title18_1")), 333);
        EXPECT_TRUE(r.c(39, "Reduction").isNull());
    }
}

// A component's cost reaches C once in every group. A CMHC line carries its components' cost
// and apportions it by its own ratio: a component has no line in the ECR file, and a row a file
// holds for one takes no cost or share, keeping what was typed on it. The CORF and the other
// providers apportion a component on its own row by its own charges.
// Each group: a line costing 66,500 with charges 100,000 (Title XVIII 40,000, other 60,000),
// so a ratio of 0.665 alone and of 0.91 with a component costing 24,500.
TEST(CalcC, AComponentsCostReachesTheTotalOnce) {
    enum Component { None, CostOnly, TypedOnItsRow };
    struct Group {
        int type;
        double line, component, total;
    };
    struct Case {
        Group g;
        Component component;
        double lineTitle18, componentTotal;             // columns 3.01 and 1.01 of the two rows
        double total1, title18, other1, total2, title182;  // the TOTAL row
    };
    const Group cmhc{5, 38, 38.01, 39}, corf{4, 20, 20.01, 28}, others{2, 41, 41.01, 44};
    const Case cases[] = {
        // 40,000 x 0.665 = 26,600; 60,000 x 0.665 = 39,900
        {cmhc, None, 26600, 0, 66500, 26600, 39900, 100000, 40000},
        // line 38: 91,000 / 100,000 = 0.91; 40,000 x 0.91 = 36,400; 60,000 x 0.91 = 54,600
        {cmhc, CostOnly, 36400, 0, 91000, 36400, 54600, 100000, 40000},
        // the same shares; the TOTAL adds the component's typed charges 10,000 (1,000 and 9,000)
        {cmhc, TypedOnItsRow, 36400, 0, 91000, 36400, 54600, 110000, 41000},
        {corf, None, 26600, 0, 66500, 26600, 39900, 100000, 40000},
        // the component without charges has a ratio of 0: its 24,500 goes to other, 39,900 + 24,500
        {corf, CostOnly, 26600, 24500, 91000, 26600, 64400, 100000, 40000},
        // the component's ratio 24,500 / 10,000 = 2.45: 1,000 x 2.45 = 2,450, 9,000 x 2.45 = 22,050
        {corf, TypedOnItsRow, 26600, 24500, 91000, 29050, 61950, 110000, 41000},
        {others, None, 26600, 0, 66500, 26600, 39900, 100000, 40000},
        {others, CostOnly, 26600, 24500, 91000, 26600, 64400, 100000, 40000},
        {others, TypedOnItsRow, 26600, 24500, 91000, 29050, 61950, 110000, 41000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(QString("type %1, component case %2").arg(k.g.type).arg(k.component).toStdString());
        SettlementReport r(k.g.type, kStart2003, kEnd2003);
        r.bTotal(k.g.line, 66500);
        r.setC(k.g.line, "Total_2", 100000);
        r.setC(k.g.line, "Title18_2", 40000);
        r.setC(k.g.line, "Other_2", 60000);
        if (k.component != None) {
            r.db().exec("INSERT INTO B (LineNum, CCNum, CCName, CCType, LineType, Total) "
                        "VALUES (?, ?, 'Annex', 'R', 'N', 24500)",
                        {k.g.component, k.g.component});
            // A CMHC component has a row only in a file that holds one from before, with what an
            // earlier calculation gave it; the other groups' components have theirs.
            const bool row = k.g.type != 5 || k.component == TypedOnItsRow;
            if (row)
                r.db().exec("INSERT INTO C (CCNum, CCName, Total_1, Total_2, Ratio, Title18_1, Title18_2, Other_1, "
                            "Other_2, Charges, Costs, Reduction, Net) "
                            "VALUES (?, 'Annex', 24500, 0, 2.45, 2450, 0, 22050, 0, 0, 0, NULL, 2450)",
                            {k.g.component});
            if (k.component == TypedOnItsRow) {
                r.setC(k.g.component, "Total_2", 10000);
                r.setC(k.g.component, "Title18_2", 1000);
                r.setC(k.g.component, "Other_2", 9000);
            }
        }
        const auto log = r.calc(CALC_C);
        EXPECT_TRUE(log.empty()) << logText(log).front().toStdString();
        EXPECT_EQ(num(r.c(k.g.line, "Title18_1")), k.lineTitle18);
        if (k.component == TypedOnItsRow) {
            EXPECT_EQ(num(r.c(k.g.component, "Total_1")), k.componentTotal);
            EXPECT_EQ(num(r.c(k.g.component, "Total_2")), 10000);
        }
        EXPECT_EQ(num(r.c(k.g.total, "Total_1")), k.total1);
        EXPECT_EQ(num(r.c(k.g.total, "Title18_1")), k.title18);
        EXPECT_EQ(num(r.c(k.g.total, "Other_1")), k.other1);
        EXPECT_EQ(num(r.c(k.g.total, "Total_2")), k.total2);
        EXPECT_EQ(num(r.c(k.g.total, "Title18_2")), k.title182);
    }
}

// A CMHC component's row keeps no share, period cost or net of its own; the charges typed on it
// stay, but the period's charges go from 2004 as on every CMHC row.
TEST(CalcC, ACmhcComponentsRowKeepsOnlyWhatWasTyped) {
    for (const QDate start : {QDate(2003, 12, 31), QDate(2004, 1, 1)}) {
        SCOPED_TRACE(start.toString().toStdString());
        SettlementReport r(5, start, start.addYears(1).addDays(-1));
        r.db().exec("INSERT INTO C (CCNum, CCName, Total_1, Total_2, Ratio, Title18_1, Title18_2, Other_1, Other_2, "
                    "Charges, Costs, Net) VALUES (30.01, 'Day care', 200, 400, 0.5, 100, 100, 100, 300, 60, 30, 70)");
        r.db().exec("INSERT INTO B (LineNum, CCNum, CCName, CCType, LineType, Total) "
                    "VALUES (30.01, 30.01, 'Day care', 'R', 'N', 200)");
        r.bTotal(30, 1000);
        r.calc(CALC_C);
        const bool from2004 = start.year() == 2004;
        for (const char* f : {"Total_1", "Ratio", "Title18_1", "Other_1", "Costs", "Net"})
            EXPECT_EQ(num(r.c(30.01, f)), 0) << f;
        EXPECT_EQ(num(r.c(30.01, "Title18_2")), 100);
        EXPECT_EQ(num(r.c(30.01, "Charges")), from2004 ? 0 : 60);
        EXPECT_EQ(num(r.c(30, "Total_1")), 1200);
        // Line 30 has no charges: its 1,200 goes to other; the TOTAL counts the typed charges.
        EXPECT_EQ(num(r.c(39, "Other_1")), 1200);
        EXPECT_EQ(num(r.c(39, "Total_2")), 400);
        EXPECT_EQ(num(r.c(39, "Charges")), from2004 ? 0 : 60);
    }
}

// A calculation for one group sets every row of the other two, entries included, to 0.
TEST(CalcC, OtherGroupsAreZeroed) {
    SettlementReport r(5, kStart2003, kEnd2003);
    r.setC(16, "Total_2", 50);
    r.setC(41, "Charges", 7);
    r.bTotal(16, 900);
    r.calc(CALC_C);
    const char* fields[] = {"Total_1", "Total_2", "Title18_1", "Title18_2", "Other_1", "Other_2",
                            "Charges", "Costs",   "Reduction", "Net"};
    for (double row : {15.0, 16.0, 27.0, 28.0, 40.0, 41.0, 43.0, 44.0})
        for (const char* f : fields) EXPECT_EQ(r.c(row, f), Value(0.0)) << row << " " << f;
    EXPECT_TRUE(r.c(28, "Ratio").isNull());
    EXPECT_TRUE(r.c(44, "Ratio").isNull());
    EXPECT_EQ(r.c(16, "Ratio"), Value(0.0));
}

// The messages: entered amounts that do not add up (not counted), a missing TOTAL row
// (counted), and a report without a provider type (a warning; nothing apportioned).
TEST(CalcC, Messages) {
    {
        SettlementReport r(5, kStart2003, kEnd2003);
        r.setC(30, "Total_2", 5000);
        r.setC(30, "Title18_2", 3000);
        r.setC(30, "Other_2", 1500);
        r.db().exec("DELETE FROM C WHERE CCNum = 39");
        const auto log = r.calc(CALC_C);
        EXPECT_EQ(logText(log), (std::vector<QString>{
                                    "I|CRF|CALC_C: Line: 30 Total 1.02 (5000) does not equal the sum of Title XVIII "
                                    "3.02 (3000) and Other 4.02 (1500)",
                                    "I|CRF|CALC_C: No record found with CCNum=39."}));
        EXPECT_EQ(r.calcErrors("C"), Value(1));
    }
    {
        SettlementReport r(0, kStart2003, kEnd2003);
        r.setC(41, "Charges", 7);
        r.setC(30, "Total_2", 5);
        r.bTotal(30, 300);
        const auto log = r.calc(CALC_C);
        EXPECT_EQ(logText(log),
                  (std::vector<QString>{"I|CRF|CALC_C: Line: 30 Total 1.01 (300) does not equal the sum of Title "
                                        "XVIII 3.01 (0) and Other 4.01 (0)",
                                        "I|CRF|CALC_C: Line: 30 Total 1.02 (5) does not equal the sum of Title XVIII "
                                        "3.02 (0) and Other 4.02 (0)",
                                        "W|C|CALC_C: No provider type is chosen on worksheet S Part I, so no group of "
                                        "worksheet C was apportioned."}));
        EXPECT_EQ(num(r.c(41, "Charges")), 7);
        EXPECT_EQ(num(r.c(30, "Ratio")), 0);
        EXPECT_EQ(r.calcErrors("C"), Value(0));
    }
}
