#include "core/logs.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "editchecks/ecr_gate.h"
#include "core/working_state.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "support/fixtures.h"
#include "support/recorders.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace brevane::test {

namespace {

// A new report file as the preparer gets it, with the amounts a test enters, calculated by
// Calculate Entire CRF.
class WholeReport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath("config"));
        ws() = WorkingState{};
        NewReportRequest req;
        req.path = dir_.filePath("Report.CRF");
        req.identity = {"2088", "45-6789", QDate(2026, 1, 1), QDate(2026, 12, 31), "Lakeside Rehab Center"};
        const NewReportResult made = CreateNewCrf(req);
        ASSERT_TRUE(made.created) << made.problem.toStdString();
    }
    void TearDown() override { ws() = WorkingState{}; }

    db::Database& db() { return ws().db(); }
    void set(const QString& table, const QString& field, const QString& key, double line, double v) {
        db().exec(QString("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, field, key), {v, line});
    }
    double get(const QString& table, const QString& field, const QString& key, double line) {
        const db::Value v = db().scalar(QString("SELECT %1 FROM %2 WHERE %3 = ?").arg(field, table, key), {line});
        return v.isNull() ? std::nan("") : v.toDouble();
    }
    void providerType(int type) {
        db().exec("UPDATE Sp1 SET Col_4 = ? WHERE LineNum = 2", {QString::number(type)});
        ws().ProviderType = type;
    }
    // Lines of a worksheet with the amounts worked by hand.
    void expectLines(const QString& table, const QString& field, const QString& key,
                     std::initializer_list<std::pair<double, double>> lines) {
        for (const auto& [line, v] : lines)
            EXPECT_EQ(get(table, field, key, line), v) << table.toStdString() << " " << line;
    }
    void calculate() {
        ASSERT_TRUE(CalcAll({}));
        const auto log = logRows("CalcErrLog");
        EXPECT_TRUE(log.empty()) << log.front().message.toStdString();
    }

    ServicesScope scope_;
    QTemporaryDir dir_;
};

}  // namespace

// A current CMHC: C apportions the cost that the step-down gave its lines; D settles from
// its PPS payments (no corridor after 2003) with the bad-debt rate of 2026 and the full
// sequestration; S Part III takes the balance due.
TEST_F(WholeReport, CurrentCmhcDownToTheBalanceDue) {
    providerType(5);
    set("A", "Salaries", "LineNum", 5, 1000);
    set("A", "Salaries", "LineNum", 30, 50000);
    set("B1", "CC_500", "LineNum", 30, 1);
    set("B1", "CC_500", "LineNum", 31, 1);
    set("C", "Total_2", "CCNum", 30, 101000);
    set("C", "Title18_2", "CCNum", 30, 60600);
    set("C", "Other_2", "CCNum", 30, 40400);
    set("C", "Charges", "CCNum", 30, 5000);
    set("C", "Total_2", "CCNum", 31, 1000);
    set("C", "Title18_2", "CCNum", 31, 400);
    set("C", "Other_2", "CCNum", 31, 600);
    for (const auto& [line, v] :
         {std::pair{1.01, 28000.0}, {2, 1000.0}, {4, 2000.0}, {9, 3000.0}, {11, 1000.0}, {16.5, 150.0}})
        set("D", "Col_1", "LineNum", line, v);
    set("S1", "Amount", "LineNum", 1, 20000);
    calculate();

    expectLines("B", "Total", "LineNum", {{30, 50500}, {31, 500}});
    // Ratio 0.5 on both lines; from 2004 a CMHC has no period charges, costs or net.
    expectLines("C", "Total_1", "CCNum", {{30, 50500}, {31, 500}, {39, 51000}});
    expectLines("C", "Ratio", "CCNum", {{30, 0.5}, {31, 0.5}});
    expectLines("C", "Title18_1", "CCNum", {{30, 30300}, {31, 200}, {39, 30500}});
    expectLines("C", "Other_1", "CCNum", {{30, 20200}, {31, 300}, {39, 20500}});
    expectLines("C", "Charges", "CCNum", {{30, 0}, {39, 0}});
    expectLines("C", "Net", "CCNum", {{30, 0}, {39, 0}});
    expectLines("D", "Col_1", "LineNum",
                {{1, 0},      {1.01, 28000}, {1.02, 1},     {1.03, 0},     {1.04, 0},     {1.05, 0},
                 {3, 27000},  {5, 25000},    {6, 0},        {7, 25000},    {8, 0},        {10, 22000},
                 {11.02, 650}, {12, 22650},  {15, 22650},   {17, 22500},   {17.01, 450},  {18, 20000},
                 {19, 2050},  {21, 0},       {29, 0}});
    EXPECT_EQ(get("D", "Col_101", "LineNum", 12), 0);
    EXPECT_EQ(get("Sp3", "Title18", "LineNum", 6), 2050);
    EXPECT_EQ(get("G", "Col_1", "LineNum", 4), 51000);
}

// The plain day of a new report (a CMHC): a component added to line 30 in the cost-center list,
// amounts entered, Calculate Entire CRF. The component's cost is apportioned on line 30 by its
// ratio, the checks find nothing to keep the report from being filed, and the ECR file is
// offered.
TEST_F(WholeReport, ACmhcWithAComponentCalculatesCleanAndIsOffered) {
    ASSERT_EQ(ws().ProviderType, 5);
    ASSERT_TRUE(InsertCostCenter(30.01));
    ASSERT_TRUE(RenameCostCenter(30.01, "Day Program"));
    EXPECT_EQ(db().scalar("SELECT count(*) FROM C WHERE CCNum > 30 AND CCNum < 31").toInt(), 0);
    set("A", "Salaries", "LineNum", 30, 50000);
    set("A", "Salaries", "LineNum", 30.01, 20000);
    set("C", "Total_2", "CCNum", 30, 100000);
    set("C", "Title18_2", "CCNum", 30, 40000);
    set("C", "Other_2", "CCNum", 30, 60000);
    // What S Part I asks of every report before it can be filed.
    db().exec("UPDATE Sp1 SET Col_1 = '12 Main Street' WHERE LineNum = 1.01");
    db().exec("UPDATE Sp1 SET Col_1 = 'Springfield', Col_2 = 'IL', Col_3 = '62701' WHERE LineNum = 1.02");
    db().exec("UPDATE Sp1 SET Col_5 = '03/05/2001' WHERE LineNum = 2");

    const CalcCheckOutcome outcome = CalcAllAndCheck({}, [] {});
    ASSERT_TRUE(outcome.done);
    EXPECT_LT(outcome.severity, 3);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM Error WHERE Level = 'Non-Fatal Error' OR Message LIKE 'Worksheet C:%'")
                  .toInt(),
              0)
        << db().scalar("SELECT group_concat(Level || ': ' || Message, ' | ') FROM Error").toString().toStdString();
    // 70,000 / 100,000 = 0.7: 40,000 x 0.7 = 28,000 and 60,000 x 0.7 = 42,000.
    expectLines("B", "Total", "LineNum", {{30, 50000}, {30.01, 20000}});
    expectLines("C", "Total_1", "CCNum", {{30, 70000}, {39, 70000}});
    expectLines("C", "Title18_1", "CCNum", {{30, 28000}, {39, 28000}});
    expectLines("C", "Other_1", "CCNum", {{30, 42000}, {39, 42000}});
    EcrGate::open();
    EXPECT_TRUE(EcrGate::isOpen()) << EcrGate::closedText().toStdString();
    EcrGate::close();
}

// A public health agency with charges in the period of the cost reduction.
TEST_F(WholeReport, ProviderOfTypeTwoWithChargesDownToTheBalanceDue) {
    providerType(2);
    set("A", "Salaries", "LineNum", 5, 1000);
    set("A", "Salaries", "LineNum", 41, 30000);
    set("B1", "CC_500", "LineNum", 41, 3);
    set("B1", "CC_500", "LineNum", 42, 1);
    set("C", "Total_2", "CCNum", 41, 61500);
    set("C", "Title18_2", "CCNum", 41, 41000);
    set("C", "Other_2", "CCNum", 41, 20500);
    set("C", "Charges", "CCNum", 41, 20000);
    set("C", "Total_2", "CCNum", 42, 500);
    set("C", "Title18_2", "CCNum", 42, 100);
    set("C", "Other_2", "CCNum", 42, 400);
    for (const auto& [line, v] : {std::pair{2, 500.0}, {4, 1000.0}, {9, 2000.0}, {11, 600.0}})
        set("D", "Col_1", "LineNum", line, v);
    set("S1", "Amount", "LineNum", 1, 10000);
    calculate();

    expectLines("B", "Total", "LineNum", {{41, 30750}, {42, 250}});
    expectLines("C", "Ratio", "CCNum", {{41, 0.5}, {42, 0.5}});
    expectLines("C", "Title18_1", "CCNum", {{41, 20500}, {42, 50}, {44, 20550}});
    expectLines("C", "Other_1", "CCNum", {{41, 10250}, {42, 200}, {44, 10450}});
    expectLines("C", "Costs", "CCNum", {{41, 10000}, {42, 0}, {44, 10000}});
    expectLines("C", "Reduction", "CCNum", {{41, 1000}, {42, 0}, {44, 1000}});
    expectLines("C", "Net", "CCNum", {{41, 19500}, {42, 0}, {44, 19500}});
    expectLines("D", "Col_1", "LineNum",
                {{1, 19500},  {1.03, 19500}, {3, 19000},   {5, 18000},    {6, 0},        {7, 18000},
                 {8, 14400},  {10, 16000},   {11.02, 390}, {12, 15000},   {15, 15000},   {17, 15000},
                 {17.01, 300}, {18, 10000},  {19, 4700},   {27, 0},       {29, 0}});
    EXPECT_TRUE(std::isnan(get("D", "Col_1", "LineNum", 1.1)));
    EXPECT_EQ(get("Sp3", "Title18", "LineNum", 6), 4700);
}

}  // namespace brevane::test
