#include "core/catalogue.h"
#include "shell/calc_all.h"
#include "worksheets/a/windows/a_windows.h"
#include "worksheets/b/b_report.h"
#include "support/statement_counter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace brevane;
using db::Value;
using test::StepDownReport;

namespace {

const Value null;

bool logged(const std::vector<test::LoggedRow>& rows, const QString& level, const QString& text) {
    for (const auto& r : rows)
        if (r.level == level && r.message.contains(text)) return true;
    return false;
}

QString logDump(const std::vector<test::LoggedRow>& rows) {
    QString out;
    for (const auto& r : rows) out += r.level + "|" + r.form + "|" + r.message + "\n";
    return out;
}

using Cells = std::vector<std::pair<double, std::optional<double>>>;  // line, value (nullopt: empty)

void expectColumn(StepDownReport& r, const QString& table, const QString& column, const Cells& cells,
                  const std::string& context) {
    for (const auto& [line, want] : cells) {
        const auto got = r.at(table, column, line);
        if (!want)
            EXPECT_FALSE(got.has_value()) << context << ": " << table.toStdString() << "." << column.toStdString()
                                          << " line " << line << " holds " << got.value_or(0);
        else
            EXPECT_TRUE(got && *got == *want)
                << context << ": " << table.toStdString() << "." << column.toStdString() << " line " << line
                << " holds " << (got ? QString::number(*got, 'f', 6).toStdString() : "empty") << ", expected "
                << *want;
    }
}

}  // namespace

// ---------------------------------------------------------------- one column

// Cost center 5 (Maintenance & Repairs) allocates its net expenses over reimbursable lines
// 16 to 18; every other statistic is 0, so nothing else moves.
TEST(StepDownColumn, SharesMultiplierAndRemainder) {
    struct Case {
        const char* name;
        double cost;
        std::vector<std::pair<double, double>> stats;  // line, statistic
        double total, multiplier;
        Cells shares;  // B's CC_500
        double line65, line66;
    };
    const Case cases[] = {
        {"two shares", 1000, {{16, 1}, {17, 2}}, 3, 333.333333, {{16, 333}, {17, 667}, {18, 0}}, 0, 1000},
        // 4 x 16.666667 is 66.666668: the shares come to 101 and the largest gives one back.
        {"remainder", 100, {{16, 1}, {17, 1}, {18, 4}}, 6, 16.666667, {{16, 17}, {17, 17}, {18, 66}}, 0, 100},
        // Halves away from zero give 13 and 13; of two equal shares the first line gives one back.
        {"tie", 25, {{16, 1}, {17, 1}}, 2, 12.5, {{16, 12}, {17, 13}}, 0, 25},
        // In a plain column -1 is an ordinary statistic: -12.5 rounds to -13, 37.5 to 38.
        {"negative statistic", 25, {{16, -1}, {17, 3}}, 2, 12.5, {{16, -13}, {17, 38}}, 0, 25},
        {"nothing to allocate", 0, {{16, 1}, {17, 2}}, 3, 0, {{16, 0}, {17, 0}}, 0, 0},
        // A negative cost stands on lines 65 and 66; the multiplier is negative, no line shares.
        {"negative cost", -500, {{16, 20}, {17, 30}}, 50, -10, {{16, 0}, {17, 0}}, -500, -500},
        // Cents of the cost to be allocated are dropped: 1000.49 allocates 1000.
        {"whole dollars", 1000.49, {{16, 1}, {17, 2}}, 3, 333.333333, {{16, 333}, {17, 667}}, 0, 1000},
    };
    for (const auto& c : cases) {
        StepDownReport r;
        r.net(5, c.cost);
        for (const auto& [line, v] : c.stats) r.stat("CC_500", line, v);
        const auto log = r.run();
        EXPECT_TRUE(log.empty()) << c.name << "\n" << logDump(log).toStdString();
        const double k = c.cost == 1000.49 ? 1000 : c.cost;
        expectColumn(r, "B1", "CC_500", {{4, std::nullopt}, {5, c.total}, {66, k}, {67, c.multiplier}}, c.name);
        Cells b = c.shares;
        b.push_back({4, std::nullopt});
        b.push_back({5, k});
        b.push_back({65, c.line65});
        b.push_back({66, c.line66});
        expectColumn(r, "B", "CC_500", b, c.name);
    }
}

TEST(StepDownColumn, WithoutStatisticsTheWholeCostGoesToTheFirstLineAndIsReported) {
    StepDownReport r;
    r.net(5, 700);
    r.stat("CC_600", 16, 1);  // cost center 6 passes what it receives on to line 16
    const auto log = r.run();
    expectColumn(r, "B1", "CC_500", {{5, 0}, {66, 700}, {67, 0}}, "no statistics");
    expectColumn(r, "B", "CC_500", {{6, 700}, {7, 0}, {16, 0}, {66, 700}}, "no statistics");
    expectColumn(r, "B", "CC_600", {{6, 700}, {16, 700}}, "passed on");
    ASSERT_EQ(log.size(), 1u) << logDump(log).toStdString();
    EXPECT_EQ(log[0].level, "W");
    EXPECT_EQ(log[0].form, "B1");
    EXPECT_TRUE(log[0].message.contains("no statistics for CC_500")) << log[0].message.toStdString();
}

// Statistics of +3 and -3 are statistics that total 0, not missing ones: the whole cost still
// goes to the first line, and the warning says why.
TEST(StepDownColumn, StatisticsThatTotalZeroAreToldAsSuch) {
    StepDownReport r;
    r.net(5, 700);
    r.stat("CC_500", 16, 3);
    r.stat("CC_500", 17, -3);
    r.stat("CC_600", 16, 1);
    const auto log = r.run();
    expectColumn(r, "B1", "CC_500", {{5, 0}, {66, 700}, {67, 0}}, "total 0");
    expectColumn(r, "B", "CC_500", {{6, 700}, {16, 0}, {17, 0}, {66, 700}}, "total 0");
    ASSERT_EQ(log.size(), 1u) << logDump(log).toStdString();
    EXPECT_EQ(log[0].level, "W");
    EXPECT_EQ(log[0].message, "CALC_B1: The statistics for CC_500 (cost center 5) total 0, so its whole cost to be "
                              "allocated, 700, was put on line 6.");
}

// Administrative & General (line 4) allocates by accumulated cost: each line's net expenses
// plus what the columns before it gave the line.
TEST(StepDownColumn, AccumulatedCostWithAndWithoutAnExclusion) {
    for (const bool exclude : {false, true}) {
        const std::string context = exclude ? "line 17 excluded" : "no exclusion";
        StepDownReport r;
        r.net(4, 1000);
        r.net(5, 200);
        r.net(16, 300);
        r.net(17, 500);
        r.stat("CC_500", 16, 1);
        if (exclude) r.override(17, 4, -1);
        const auto log = r.run();
        EXPECT_TRUE(log.empty()) << logDump(log).toStdString();
        if (!exclude) {
            // Statistics 200, 300, 500: total 1000, multiplier 1.
            expectColumn(r, "B1", "CC_400", {{4, 1000}, {5, 200}, {16, 300}, {17, 500}, {66, 1000}, {67, 1}}, context);
            expectColumn(r, "B1", "Recon_400", {{3, std::nullopt}, {4, -1000}, {5, 0}, {17, 0}, {65, 0}}, context);
            expectColumn(r, "B", "CC_400", {{4, 1000}, {5, 200}, {16, 300}, {17, 500}, {66, 1000}}, context);
            // Cost center 5 allocates 200 + 200 to line 16.
            expectColumn(r, "B", "CC_500", {{5, 400}, {16, 400}, {17, 0}}, context);
            expectColumn(r, "B", "Total", {{16, 1000}, {17, 1000}, {66, 2000}}, context);
        } else {
            // Line 17 leaves the column: total statistic 1000 - 500, multiplier 2.
            expectColumn(r, "B1", "CC_400", {{4, 500}, {5, 200}, {16, 300}, {17, -1}, {66, 1000}, {67, 2}}, context);
            expectColumn(r, "B1", "Recon_400", {{4, -1000}, {5, 0}, {16, 0}, {17, -500}}, context);
            expectColumn(r, "B", "CC_400", {{5, 400}, {16, 600}, {17, 0}, {66, 1000}}, context);
            expectColumn(r, "B", "CC_500", {{5, 600}, {16, 600}}, context);
            expectColumn(r, "B", "Total", {{16, 1500}, {17, 500}, {66, 2000}}, context);

            // Taking the exclusion away gives the line its statistic back at the next calculation.
            r.db().exec("DELETE FROM B1X");
            r.run();
            expectColumn(r, "B1", "CC_400", {{4, 1000}, {17, 500}}, "exclusion removed");
            expectColumn(r, "B1", "Recon_400", {{17, 0}}, "exclusion removed");
            expectColumn(r, "B", "CC_400", {{17, 500}}, "exclusion removed");
        }
    }
}

TEST(StepDownColumn, AccumulatedCostBelowLineFourUsesNetExpensesAndIsReported) {
    StepDownReport r;
    r.db().exec("UPDATE CostCenters SET StatLabel1 = 'Accum', StatLabel2 = 'Cost' WHERE LineNum = 3");
    r.db().dropTable("B1");
    MAKE_B1();
    MAKE_B();
    r.net(3, 600);
    r.net(16, 100);
    r.net(17, 200);
    const auto log = r.run();
    // Statistics 100 and 200: multiplier 2.
    expectColumn(r, "B1", "CC_300", {{3, 300}, {16, 100}, {17, 200}, {67, 2}}, "accumulated cost below 4");
    expectColumn(r, "B1", "Recon_300", {{3, -600}, {16, 0}}, "accumulated cost below 4");
    expectColumn(r, "B", "CC_300", {{16, 200}, {17, 400}, {66, 600}}, "accumulated cost below 4");
    ASSERT_EQ(log.size(), 1u) << logDump(log).toStdString();
    EXPECT_EQ(log[0].level, "W");
    EXPECT_TRUE(log[0].message.contains("numbered below 4")) << log[0].message.toStdString();
}

TEST(StepDownColumn, CapitalColumnsSkipTheCapitalLinesAfterTheirOwn) {
    StepDownReport r(false);
    // A component of line 2 after the building cost center.
    InsertDefaultCostCenter("CostCenters", 2);
    r.db().exec("UPDATE CostCenters SET LineNum = 2.01, CCNum = 2.01 WHERE rowid = (SELECT max(rowid) FROM CostCenters)");
    r.db().exec("INSERT INTO A (LineNum, CCNum, NetExpenses) VALUES (2.01, 2.01, 0)");
    MAKE_B1();
    MAKE_B();
    r.net(1, 90);
    r.stat("CC_100", 2, 5);
    r.stat("CC_100", 2.01, 5);
    r.stat("CC_100", 16, 1);
    r.stat("CC_100", 17, 2);
    r.run();
    // Lines 2 and 2.01 take no statistic and no share; lines 16 and 17 take 30 and 60.
    expectColumn(r, "B1", "CC_100", {{1, 3}, {2, std::nullopt}, {2.01, std::nullopt}, {67, 30}}, "capital");
    expectColumn(r, "B", "CC_100", {{1, 90}, {2, std::nullopt}, {2.01, std::nullopt}, {16, 30}, {17, 60}}, "capital");
}

// ---------------------------------------------------------------- the run

TEST(StepDownRun, SmallReportBalancesToWorksheetA) {
    StepDownReport r;
    // General-service costs in whole dollars, so that the only rounding is that of the shares,
    // which the remainder rule makes good: what worksheet A holds is what B allocates.
    const std::vector<std::pair<double, double>> netExpenses = {
        {1, 12000},    {2, 3000},    {3, 4500},      {4, 25000},     {5, 1800},  {6, 2200},     {7, 950},
        {8, -5000},     {9, 1300},    {10, 700},      {11, 640},      {12, 0},    {15, 5200.25}, {16, 8000.5},
        {17, 3000.75}, {30, 9100.1}, {32, 4400.35},  {40, 1250.05},  {45, 600},  {61, 333.33},
    };
    double totalNet = 0;
    for (const auto& [line, v] : netExpenses) {
        r.net(line, v);
        totalNet += v;
    }
    // A statistic on every receiving line of every column.
    const QStringList plain = {"CC_100", "CC_200", "CC_300", "CC_500", "CC_600", "CC_700", "CC_800",
                               "CC_900", "CC_1000", "CC_1100", "CC_1200", "CC_1300", "CC_1400"};
    int n = 0;
    db::Transaction entering(r.db());
    for (const auto& row : r.db().query("SELECT LineNum FROM B1 WHERE LineNum < 65 ORDER BY LineNum"))
        for (const auto& column : plain) r.stat(column, row[0].toDouble(), 10 + (n++ % 37));
    entering.commit();
    r.override(30, 4, -1);
    r.run();
    const auto log = r.run();
    EXPECT_TRUE(log.empty()) << logDump(log).toStdString();

    double negative = 0;
    const QStringList allColumns = QStringList(plain) << "CC_400";
    for (const QString& column : allColumns) {
        const double k = r.num("B1", column, 66);
        const auto line65 = r.at("B", column, 65);
        if (k < 0) {
            EXPECT_EQ(r.num("B", column, 66), k) << column.toStdString();
            negative += k;
        } else {
            // B-1 line 66 is the sum of the column's shares in B.
            const auto sum = r.db().scalar("SELECT SUM(" + column + ") FROM B WHERE LineNum > ? AND LineNum < 65",
                                           {column.mid(3).toDouble() / 100});
            EXPECT_EQ(sum.toDouble(), k) << column.toStdString();
            EXPECT_EQ(r.num("B", column, 66), k) << column.toStdString();
            EXPECT_EQ(line65, std::optional<double>(0)) << column.toStdString();
        }
    }
    // Housekeeping (line 8) has a negative cost even after what it receives.
    EXPECT_LT(negative, 0);
    // Line 66's total and the negative cost center hold A's total net expenses to the cent.
    EXPECT_NEAR(r.num("B", "Total", 66) + negative, totalNet, 0.005);
    EXPECT_NEAR(r.num("B", "NetExpenses", 66), totalNet, 0.005);
    // Line 15 has its total like every reimbursable line; line 65 has none.
    expectColumn(r, "B", "NetExpenses", {{65, std::nullopt}}, "line 65");
    expectColumn(r, "B", "SubTotal_1", {{2, std::nullopt}, {3, 0}, {65, std::nullopt}}, "subtotal");
    expectColumn(r, "B", "Total", {{14, std::nullopt}, {65, std::nullopt}}, "totals");
    const auto row15 = r.db().queryOne("SELECT * FROM B WHERE LineNum = 15");
    double want15 = 0;
    for (int i = 5; i < row15->size() - 1; ++i)
        if (row15->names()[i] != "SubTotal_1") want15 += (*row15)[i].toDouble();
    EXPECT_GT(want15, 5200.25);
    EXPECT_NEAR(r.num("B", "Total", 15), want15, 1e-6);
    // SubTotal_1 is the net expenses plus the capital and employee-benefit columns.
    EXPECT_NEAR(r.num("B", "SubTotal_1", 16),
                8000.5 + r.num("B", "CC_100", 16) + r.num("B", "CC_200", 16) + r.num("B", "CC_300", 16), 1e-6);
}

TEST(StepDownRun, LinesThatWorksheetALacksHaveNoNetExpenses) {
    StepDownReport r;
    r.net(16, 75);
    r.db().exec("DELETE FROM A WHERE LineNum = 17");
    r.run();
    expectColumn(r, "B", "NetExpenses", {{16, 75}, {17, 0}, {65, std::nullopt}, {66, 75}}, "net expenses");
}

TEST(StepDownRun, AWorksheetBDroppedByAnImportIsMadeAgain) {
    StepDownReport r;
    r.db().dropTable("B");
    r.net(5, 90);
    r.stat("CC_500", 16, 1);
    const auto log = r.run();
    EXPECT_TRUE(log.empty()) << logDump(log).toStdString();
    expectColumn(r, "B", "CC_500", {{5, 90}, {16, 90}, {66, 90}}, "made again");
}

// The run makes B again and writes each row once: the rows are those of a new B, in its
// order, with its fixed fields and index, and the cells the run leaves alone are a new B's.
TEST(StepDownRun, BIsMadeAgainWithTheRowsOfANewB) {
    StepDownReport r;
    r.net(4, 1000);
    r.net(16, 300);
    r.net(17, 500);
    r.stat("CC_500", 16, 1);
    const QString fixed = "SELECT rowid, LineNum, CCNum, CCName, CCType, LineType FROM B ORDER BY rowid";
    const QString made = test::rowsText(r.db(), fixed);
    r.db().exec("DELETE FROM B WHERE LineNum > 60");  // the run does not rely on the old table
    const auto log = r.run();
    EXPECT_TRUE(log.empty()) << logDump(log).toStdString();
    EXPECT_EQ(test::rowsText(r.db(), fixed), made);
    EXPECT_EQ(test::indexesText(r.db(), "B"), "ndxB unique (CCNum)");
    // Above their start lines the columns stay empty; line 1 holds 0 in the column of line 1,
    // line 2 does not; Total is empty above line 15. Line 4 allocates by accumulated cost, 300
    // and 500: multiplier 1.25, so lines 16 and 17 receive 375 and 625; line 5 has nothing.
    expectColumn(r, "B", "CC_500", {{4, std::nullopt}, {5, 0}, {16, 0}}, "new cells");
    expectColumn(r, "B", "CC_100", {{1, 0}, {2, std::nullopt}, {3, 0}}, "new cells");
    expectColumn(r, "B", "Total", {{14, std::nullopt}, {16, 675}, {17, 1125}, {66, 1800}}, "new cells");
    expectColumn(r, "B", "SubTotal_1", {{2, std::nullopt}, {3, 0}}, "new cells");
}

// Amounts beyond 32-bit whole numbers, many statistics with fractions and negative costs come
// out exact: the allocation holds whole numbers compactly and the rest as they are.
TEST(StepDownRun, LargeFractionalAndNegativeAmountsComeOutExact) {
    StepDownReport r;
    r.net(5, 3000000000.0);
    r.net(6, -7);
    // Twenty lines from 15 on with a statistic of 0.5 each: total 10, multiplier 300,000,000.
    std::vector<double> lines;
    for (const auto& row : r.db().query("SELECT LineNum FROM B1 WHERE LineNum >= 15 AND LineNum < 65 AND "
                                        "LineType <> 'T' ORDER BY LineNum LIMIT 20"))
        lines.push_back(row[0].toDouble());
    ASSERT_EQ(lines.size(), 20u);
    for (double line : lines) r.stat("CC_500", line, 0.5);
    const auto log = r.run();
    EXPECT_TRUE(log.empty()) << logDump(log).toStdString();
    expectColumn(r, "B1", "CC_500", {{5, 10}, {lines[0], 0.5}, {lines[19], 0.5}, {66, 3000000000.0}, {67, 300000000}},
                 "statistics");
    Cells shares{{5, 3000000000.0}, {66, 3000000000.0}};
    for (double line : lines) shares.push_back({line, 150000000});
    expectColumn(r, "B", "CC_500", shares, "shares");
    // A negative cost stands on the negative cost center's line and is not spread.
    expectColumn(r, "B", "CC_600", {{6, -7}, {65, -7}, {66, -7}, {lines[19], 0}}, "negative cost");
}

TEST(StepDownRun, TwoRunsAgreeUnlessALinkReadsAnAccumulatedCostColumn) {
    {
        StepDownReport r;
        r.net(4, 1000);
        r.net(5, 100);
        r.net(16, 300);
        r.salary(16, 40);
        r.link(0, 5);
        r.run();
        const QString b1 = r.dump("B1"), b = r.dump("B");
        r.run();
        EXPECT_EQ(r.dump("B1"), b1);
        EXPECT_EQ(r.dump("B"), b);
    }
    StepDownReport r;
    r.net(4, 1000);
    r.net(5, 100);
    r.net(16, 300);
    r.net(17, 100);
    r.link(4, 5);
    // Accumulated costs 100, 300, 100: multiplier 2, so line 5 receives 200 and allocates 300.
    // The first run finds no statistics from an earlier calculation: all 300 go to line 6.
    const auto first = r.run();
    EXPECT_TRUE(logged(first, "W", "no statistics for CC_500")) << logDump(first).toStdString();
    expectColumn(r, "B", "CC_500", {{5, 300}, {6, 300}, {16, 0}}, "first run");
    // The second run takes the accumulated costs of the first: 300 and 100 give 225 and 75.
    r.run();
    expectColumn(r, "B1", "CC_500", {{5, 400}, {16, 300}, {17, 100}, {67, 0.75}}, "second run");
    expectColumn(r, "B", "CC_500", {{6, 0}, {16, 225}, {17, 75}}, "second run");
    const QString b = r.dump("B");
    r.run();
    EXPECT_EQ(r.dump("B"), b);
}

TEST(StepDownRun, TheWholeReportCalculationsTwoRunsInOneEqualTwoRunsApart) {
    // An accumulated-cost source, an exclusion and a salary link: the second run differs from the first.
    auto enter = [](StepDownReport& r) {
        r.net(4, 1000);
        r.net(5, 100);
        r.net(16, 300);
        r.net(17, 100);
        r.salary(16, 40);
        r.salary(18, 60);
        r.link(4, 5);
        r.link(0, 6);
        r.override(17, 4, 0);
    };
    StepDownReport apart;
    enter(apart);
    const auto firstLog = apart.run();
    const QString firstB = apart.dump("B");
    const auto secondLog = apart.run();
    ASSERT_NE(apart.dump("B"), firstB) << "the fixture must make the second run differ";
    // The first run finds line 5's statistics empty; the second spreads its cost.
    ASSERT_TRUE(logged(firstLog, "W", "no statistics for CC_500")) << logDump(firstLog).toStdString();

    StepDownReport together;
    enter(together);
    const auto log = together.calc([] { WorksheetCatalogue::instance().find("B1")->calc(); });
    EXPECT_EQ(together.dump("B1"), apart.dump("B1"));
    EXPECT_EQ(together.dump("B"), apart.dump("B"));
    // The log is the second run's alone.
    EXPECT_EQ(test::logText(log), test::logText(secondLog)) << logDump(log).toStdString();
}

// The whole-report calculation runs the allocation a second time only when a statistic comes
// from cells the first run changes; either way B-1 and B come out as two runs leave them.
TEST(StepDownRun, TheWholeReportCalculationRunsTheAllocationAgainOnlyWhenAStatisticNeedsIt) {
    struct Case {
        const char* what;
        std::function<void(StepDownReport&)> enter;
        int runs;
    };
    const Case cases[] = {
        {"statistics, a link from an earlier column, a salary link and an override",
         [](StepDownReport& r) {
             r.net(4, 1000);
             r.net(5, 100);
             r.net(6, 50);
             r.net(16, 300);
             r.net(17, 100);
             r.stat("CC_500", 16, 3);
             r.stat("CC_500", 17, 1);
             r.salary(16, 40);
             r.salary(18, 60);
             r.link(5, 6);
             r.link(0, 7);
             r.override(17, 6, 9);
         },
         1},
        // Line 5 takes the accumulated costs of this calculation only from the second run on.
        {"a link from an accumulated-cost column",
         [](StepDownReport& r) {
             r.net(4, 1000);
             r.net(5, 100);
             r.net(16, 300);
             r.net(17, 100);
             r.link(4, 5);
             r.override(17, 4, 0);
         },
         2},
        // Line 5 copies line 7's statistics, its own line among them: the first run finds there
        // the total of an earlier calculation (none), the second the total of 10.
        {"a link from a later column",
         [](StepDownReport& r) {
             r.net(5, 100);
             r.net(16, 300);
             r.stat("CC_700", 16, 10);
             r.link(7, 5);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = [&](const std::function<void()>& allocate, int* statLinkReads = nullptr) {
            StepDownReport r;
            c.enter(r);
            test::StatementCounter reads(r.db(), "FROM StatLinks");
            r.calc(allocate);
            if (statLinkReads) *statLinkReads = reads.count();
            return std::make_pair(r.dump("B1"), r.dump("B"));
        };
        const auto twice = result([] { CalcB1Runs(2); });
        const auto once = result([] { CalcB1Runs(1); });
        int runs = 0;
        const auto whole = result([] { WorksheetCatalogue::instance().find("B1")->calc(); }, &runs);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(whole.first, twice.first);
        EXPECT_EQ(whole.second, twice.second);
        if (c.runs == 2)
            EXPECT_NE(once.second, twice.second) << "the second run must matter here";
        else
            EXPECT_EQ(once, twice);
    }
}

TEST(StepDownRun, MissingLinesAreReported) {
    struct Case {
        const char* remove;
        const char* message;
    };
    const Case cases[] = {
        {"DELETE FROM B1 WHERE LineNum = 66", "CALC_B1: No record found with LineNum = 66."},
        {"DELETE FROM B1 WHERE LineNum = 67", "CALC_B1: No record found with LineNum = 67."},
        {"DELETE FROM B1 WHERE LineNum = 4", "CALC_B1: No record found with LineNum = 4."},
    };
    for (const auto& c : cases) {
        StepDownReport r;
        r.net(5, 90);
        r.stat("CC_500", 16, 1);
        r.db().exec(c.remove);
        const auto log = r.run();
        EXPECT_TRUE(logged(log, "I", c.message)) << c.message << "\n" << logDump(log).toStdString();
        // The rest of the report is allocated all the same.
        expectColumn(r, "B", "CC_500", {{16, 90}}, c.remove);
    }
}

TEST(StepDownRun, AColumnThatWorksheetBLacksIsPassedOver) {
    StepDownReport r;
    r.db().addColumn("B1", db::FieldSpec::dbl("CC_1501"));
    r.net(5, 90);
    r.stat("CC_500", 16, 1);
    const auto log = r.run();
    ASSERT_EQ(log.size(), 1u) << logDump(log).toStdString();
    EXPECT_EQ(log[0].level, "W");
    EXPECT_TRUE(log[0].message.contains("no column CC_1501")) << log[0].message.toStdString();
    expectColumn(r, "B", "CC_500", {{16, 90}}, "drift");
}

// An allocation that cannot be finished stops the whole calculation: nothing of the run stays,
// worksheet A's part of it included, and the preparer is told why.
TEST(StepDownRun, AFailureStopsTheWholeCalculationAndChangesNothing) {
    StepDownReport r;
    r.salary(5, 90);
    r.stat("CC_500", 16, 1);
    ASSERT_TRUE(CalcAll({}));
    r.salary(5, 180);
    r.stat("CC_500", 17, 1);
    const QString a = r.dump("A"), b1 = r.dump("B1"), b = r.dump("B");
    r.db().exec("CREATE TRIGGER failB BEFORE UPDATE ON B1 BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");

    EXPECT_FALSE(CalcAll({}));
    EXPECT_EQ(r.dump("A"), a);
    EXPECT_EQ(r.dump("B1"), b1);
    EXPECT_EQ(r.dump("B"), b);
    const auto& boxes = r.n.r.scope.user->boxes;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, QStringLiteral("Error: Calculation Stopped"));
    EXPECT_TRUE(boxes.back().prompt.contains("disk trouble")) << boxes.back().prompt.toStdString();

    r.db().exec("DROP TRIGGER failB");
    ASSERT_TRUE(CalcAll({}));
    expectColumn(r, "B", "CC_500", {{5, 180}, {16, 90}, {17, 90}}, "after the failure");
}

TEST(StepDownRun, WholeReportCalculationAllocatesWhatWorksheetACalculates) {
    StepDownReport r;
    ASSERT_TRUE(WorksheetCatalogue::instance().find("B1")->calc);
    r.salary(5, 800);
    r.salary(16, 300);
    r.stat("CC_500", 16, 1);
    r.stat("CC_500", 17, 3);
    r.link(0, 13.5);  // no such column
    ASSERT_TRUE(CalcAll({}));
    // 800 over statistics 1 and 3.
    expectColumn(r, "B", "CC_500", {{5, 800}, {16, 200}, {17, 600}, {66, 800}}, "whole report");
    expectColumn(r, "B", "Total", {{16, 500}, {17, 600}, {66, 1100}}, "whole report");
    // Both runs skip the link; the log tells it once.
    const auto log = test::logRows(ProcessLogTable("Calc"));
    int skipped = 0;
    for (const auto& row : log) skipped += row.message.contains("cost center 13.5") ? 1 : 0;
    EXPECT_EQ(skipped, 1) << logDump(log).toStdString();
}

// Calculate Entire CRF runs the allocation twice here and keeps the second run: its log names
// what the second run decided, once, and nothing the first run decided that no figure shows.
TEST(StepDownRun, TheWholeReportCalculationLogsOnlyTheRunItKeeps) {
    StepDownReport r;
    for (const auto& [line, other] : std::vector<std::pair<double, double>>{
             {4, 1000}, {5, 100}, {7, 100}, {16, 200}, {17, 100}})
        r.db().exec("UPDATE A SET Other = ? WHERE LineNum = ?", {other, line});
    r.link(4, 5);            // line 5 allocates by line 4's accumulated costs
    r.stat("CC_800", 16, 1);  // line 8 passes what it receives on to line 16
    r.link(0, 13.5);         // no such column: skipped at every run
    ASSERT_TRUE(CalcAll({}));

    // Line 4: accumulated costs 100, 100, 200 and 100 on lines 5, 7, 16 and 17, total 500,
    // multiplier 2. The first run finds line 5's statistics empty and puts its 100 + 200 on line
    // 6, which has none either and puts 300 on line 7, which puts 100 + 200 + 300 on line 8. The
    // second run copies line 4's statistics of lines 7, 16 and 17: 300 over 400 at 0.75 gives
    // 75, 150 and 75; line 6 receives nothing, and line 7 has 100 + 200 + 75 to put on line 8.
    expectColumn(r, "B1", "CC_500", {{5, 400}, {7, 100}, {16, 200}, {17, 100}, {66, 300}, {67, 0.75}}, "kept run");
    expectColumn(r, "B", "CC_500", {{5, 300}, {6, 0}, {7, 75}, {16, 150}, {17, 75}, {66, 300}}, "kept run");
    expectColumn(r, "B", "CC_600", {{6, 0}, {7, 0}, {66, 0}}, "kept run");
    expectColumn(r, "B", "CC_700", {{7, 375}, {8, 375}, {16, 0}, {66, 375}}, "kept run");
    expectColumn(r, "B", "CC_800", {{8, 375}, {16, 375}, {66, 375}}, "kept run");
    // 200 + 400 + 150 + 375 and 100 + 200 + 75: the 1,500 of worksheet A.
    expectColumn(r, "B", "Total", {{16, 1125}, {17, 375}, {66, 1500}}, "kept run");

    std::vector<test::LoggedRow> b1Rows;
    for (const auto& row : test::logRows(ProcessLogTable("Calc")))
        if (row.form == "B1") b1Rows.push_back(row);
    const std::vector<QString> want = {
        "W|B1|The statistics link from the salaries of worksheet A to cost center 13.5 was skipped: worksheet B-1 has "
        "no column for cost center 13.5.",
        "W|B1|CALC_B1: There are no statistics for CC_700 (cost center 7), so its whole cost to be allocated, 375, was "
        "put on line 8.",
    };
    EXPECT_EQ(test::logText(b1Rows), want) << logDump(b1Rows).toStdString();
}

// A salary-linked column is filled from nothing at every run: the reclassifications into line 65
// (a row of a file from elsewhere, which no cost center takes) and into the cost-center lines
// count once however often the report is calculated, and line 66 keeps the cost to be allocated.
TEST(StepDownRun, ASalaryLinkedColumnComesOutTheSameAtEveryCalculation) {
    StepDownReport r;
    r.db().exec("UPDATE A SET Other = 300 WHERE LineNum = 5");
    r.salary(16, 2000);
    r.salary(17, 100);
    r.a1(1, 17, 400, 16, 400);
    r.a1(2, 65, 40, null, null);
    r.a1(3, 66, 7, null, null);
    r.link(0, 5);
    // Statistics 2000 - 400 and 100 + 400 total 2100; line 5 allocates its 300 at 0.142857:
    // 1600 x 0.142857 = 228.5712 and 500 x 0.142857 = 71.4285 give 229 and 71, 300 in all.
    const Cells b1 = {{5, 2100}, {16, 1600}, {17, 500}, {65, 40}, {66, 300}, {67, 0.142857}};
    const Cells b = {{5, 300}, {16, 229}, {17, 71}, {65, 0}, {66, 300}};
    const Cells total = {{16, 1600 + 229}, {17, 500 + 71}, {66, 2400}};
    for (const char* when : {"first calculation", "second calculation"}) {
        ASSERT_TRUE(CalcAll({})) << when;
        expectColumn(r, "B1", "CC_500", b1, when);
        expectColumn(r, "B", "CC_500", b, when);
        expectColumn(r, "B", "Total", total, when);
    }
    // The fill that a saved salary starts puts line 5's own salaries (none) on its line until the
    // next calculation and leaves the rest as the calculation did.
    AWindowHooks::applyStatLinks();
    expectColumn(r, "B1", "CC_500", {{5, 0}, {16, 1600}, {17, 500}, {65, 40}, {66, 300}, {67, 0.142857}},
                 "links filled again");
}

// ---------------------------------------------------------------- the links fill

TEST(StatLinksFill, SalariesWithReclassificationsAndCostCenterSources) {
    StepDownReport r;
    r.salary(2, 99);
    r.salary(3, 50);
    r.salary(4, 1000);
    r.salary(16, 2000);
    r.a1(1, 16, 500, 4, 500);  // salaries moved from A&G to physical therapy
    r.a1(2, 16, 0, 17, -5);    // nothing: only amounts above 0 count
    r.a1(3, 2, 70, null, null);  // a line above the recipient's own is emptied again
    r.a1(4, 17, 25, null, null);
    r.a1(5, 17, 10, null, null);  // two increases of one line both count
    r.link(0, 3);
    r.link(3, 5);
    r.stat("CC_500", 5, 8);
    ApplyStatLinks();
    expectColumn(r, "B1", "CC_300",
                 {{2, std::nullopt}, {3, 50}, {4, 500}, {5, 0}, {16, 2500}, {17, 35}, {65, 0}}, "salaries");
    // The source's statistics from the line after the recipient's own; its own line keeps its entry.
    expectColumn(r, "B1", "CC_500", {{4, std::nullopt}, {5, 8}, {16, 2500}, {17, 35}}, "cost-center source");
}

TEST(StatLinksFill, OverridesStayOverTheLinkAndMissingTargetsAreSkipped) {
    StepDownReport r;
    r.salary(16, 2000);
    r.salary(17, 100);
    r.link(0, 5);
    r.override(16, 5, 7);    // a fixed statistic over the linked one
    r.override(2, 5, 9);     // above the column's own line: emptied again
    r.override(28, 5, 3);    // no line 28
    r.override(16, 13.5, 1); // no such column
    r.link(0, 13.5);         // no such column
    r.db().exec("UPDATE A1 SET UpAmount = 0, DnAmount = 0");
    StartProcessLog("Calc");
    ApplyStatLinks();
    const auto log = test::logRows(ProcessLogTable("Calc"));
    EndProcessLog("Calc", false);
    expectColumn(r, "B1", "CC_500", {{2, std::nullopt}, {16, 7}, {17, 100}}, "overrides");
    EXPECT_EQ(log.size(), 3u) << logDump(log).toStdString();
    EXPECT_TRUE(logged(log, "W", "no line 28")) << logDump(log).toStdString();
    EXPECT_TRUE(logged(log, "W", "no column for cost center 13.5")) << logDump(log).toStdString();

    // Changing the link's source leaves the override in force.
    r.db().exec("UPDATE StatLinks SET FromCCNum = 3 WHERE ToCCNum = 5");
    r.stat("CC_300", 17, 44);
    ApplyStatLinks();
    expectColumn(r, "B1", "CC_500", {{16, 7}, {17, 44}}, "source changed");
}

TEST(StatLinksFill, AnAccumulatedCostSourceGivesExcludedLinesNothing) {
    StepDownReport r;
    r.net(4, 1000);
    r.net(16, 300);
    r.net(17, 500);
    r.override(17, 4, -1);
    r.link(4, 5);
    r.run();
    ApplyStatLinks();
    expectColumn(r, "B1", "CC_400", {{16, 300}, {17, -1}}, "source");
    expectColumn(r, "B1", "CC_500", {{16, 300}, {17, 0}}, "recipient");
}

TEST(StatLinksFill, ASavedSalaryInWorksheetAReachesTheLinkedStatistics) {
    StepDownReport r;
    ASSERT_TRUE(AWindowHooks::applyStatLinks);
    r.salary(16, 640);
    r.link(0, 5);
    AWindowHooks::applyStatLinks();
    expectColumn(r, "B1", "CC_500", {{16, 640}}, "hook");
}
