/*
 * Checks the calculations of A-3-1 part B and A-8-2 against figures worked out by hand. A test
 * builds a fresh report, inserts input rows by SQL, runs a calculation inside a "Calc" log session
 * and then compares computed columns, logged messages and the error count kept in Worksheets. Both
 * tables hold their sums in a row with a fixed key, 999 in A31pB and 101 in A82, which has to
 * exist before the calculation runs. The last two tests check the catalogue entries and that the
 * whole-report run reaches both calculations.
 */
#include "core/logs.h"
#include "core/registry.h"
#include "shell/calc_all.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a/worksheet_a1.h"
#include "worksheets/a/worksheet_a3.h"
#include "worksheets/a31_a82/worksheet_a31_part_a.h"
#include "worksheets/a31_a82/worksheet_a31_part_b.h"
#include "worksheets/a31_a82/worksheet_a31_part_c.h"
#include "worksheets/a31_a82/worksheet_a82.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;
using test::rowText;

namespace {

// A new report with worksheet A, the three parts of A-3-1 and A-8-2, as the builder makes them.
struct Report : test::NewReport {
    // A has to be there for A-8-2, whose calculation looks the physicians' line numbers up in it.
    // The tests never insert the rows 999 and 101 themselves: they count on finding them once this
    // constructor is done.
    Report() {
        MAKE_A();
        MAKE_A31pA();
        MAKE_A31pB();
        MAKE_A31pC();
        MAKE_A82();
    }
    // Runs one calculation under the "Calc" log, as the whole-report calculation does.
    std::vector<test::LoggedRow> calc(void (*routine)()) {
        // The log is read after EndProcessLog, so the rows returned are those of the finished
        // session. The tests index them by position, which makes the order of the messages part of
        // what is checked.
        StartProcessLog("Calc");
        routine();
        EndProcessLog("Calc", false);
        return test::logRows("CalcErrLog");
    }
    // The count can be lower than the number of log rows, because a warning is logged without
    // being counted.
    int calcErrors(const QString& item) {
        return db().scalar("SELECT CalcErrs FROM Worksheets WHERE Item = ?", {item}).toInt();
    }
    // Col_2 and Col_5 are left unset, since the name and the adjustment are what the calculation
    // fills in. Passing Value() stores a Null amount.
    void entryB(int seq, const Value& line, const Value& amount, const Value& allowable) {
        db().exec("INSERT INTO A31pB (SeqNum, LineNum, Col_3, Col_4) VALUES (?, ?, ?, ?)", {seq, line, amount, allowable});
    }
    // The tests fill this with plain brace lists, so a change in the order of the fields silently
    // shifts their figures. The amounts are Values so that a Null can be given.
    struct Physician {
        int line;
        double aLine;
        const char* id;
        Value remuneration, profComp, provComp, rceAmount, hours, contEduc, malpractice;
    };
    // The two shares start at 0 and the other computed columns are not set. "A_Line#" needs its
    // quotes because # cannot stand in a bare SQL name.
    void physician(const Physician& p) {
        db().exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID, Remuneration, Prof_Comp, Prov_Comp, RCE_Amount, "
                  "Comp_Hours, Cont_Educ, Malprac_Ins, Prov_Share_CE, Prov_Share_MI) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)",
                  {p.line, p.aLine, p.id, p.remuneration, p.profComp, p.provComp, p.rceAmount, p.hours, p.contEduc,
                   p.malpractice});
    }
    // The computed columns of a physician line: raw limit, 5%, CE share, MI share, adjusted
    // limit, disallowance, adjustment.
    QString computed(int line) {
        // The tests pick results out of this row by position with section('|', from, to), so the
        // order of the columns must not change.
        return rowText(db(), "SELECT Raw_RCE_Limit, \"5Pct_Raw_RCE\", Prov_Share_CE, Prov_Share_MI, Adj_RCE_Limit, "
                             "RCE_Disallow, Adjustment FROM A82 WHERE LineNum = ?",
                       {line});
    }
};

}  // namespace

// ---------------------------------------------------------------- A-3-1 part B

TEST(A31pBCalc, WithoutEntryRowsTheTotalsStayZero) {
    Report r;
    EXPECT_TRUE(r.calc(CALC_A31pB).empty());
    // The totals are expected as 0 and not as Null, which is what an SQL SUM over no rows would
    // give.
    EXPECT_EQ(rowText(r.db(), "SELECT SeqNum, LineNum, Col_2, Col_3, Col_4, Col_5 FROM A31pB"), "999|5|\"TOTALS\"|0|0|0");
    EXPECT_EQ(r.calcErrors("A31pB"), 0);
    // What worksheet A-3 takes into line 13.
    EXPECT_EQ(r.db().scalar("SELECT Col_5 FROM A31pB WHERE SeqNum = 999;"), Value(0.0));
}

TEST(A31pBCalc, NamesAdjustmentsTotalsAndMessages) {
    Report r;
    r.entryB(1, 30, 1000, 1200);           // surplus of allowable expenses: -200
    r.entryB(2, 16, 12345, 10000);         // 2345
    r.entryB(3, 0, 0, 0);                  // a new row not filled in
    r.entryB(4, 28, 100, 40);              // no cost center 28: still adjusted by 60
    r.entryB(5, 17, Value(), 50);          // no amount: no adjustment, left out of the sums
    // The calculation owns Col_2: the typed text must give way to the cost center's name. Renaming
    // center 16 as well shows that the name comes from the CostCenters table at calculation time.
    r.db().exec("UPDATE A31pB SET Col_2 = 'typed by hand' WHERE SeqNum = 2");
    r.db().exec("UPDATE CostCenters SET CCName = 'Physical Therapy Dept' WHERE CCNum = 16");

    const auto log = r.calc(CALC_A31pB);
    // The messages follow the entries: the warning for entry 1, then the errors for entries 3 and
    // 4. Entry 5 has a known center and no adjustment, so it logs nothing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].level, "W");
    EXPECT_EQ(log[0].message, "There is a Surplus of Allowable Expenses in column five on line 30.");
    EXPECT_EQ(log[1].level, "E");
    EXPECT_EQ(log[1].message, "The cost center number [0] was not found in the Cost Centers table.");
    EXPECT_EQ(log[2].message, "The cost center number [28] was not found in the Cost Centers table.");
    EXPECT_EQ(r.calcErrors("A31pB"), 2);  // the warning is not counted

    const char* sql = "SELECT LineNum, Col_2, Col_5 FROM A31pB WHERE SeqNum = ?";
    EXPECT_EQ(rowText(r.db(), sql, {1}), "30|\"Occupational Therapy\"|-200");
    EXPECT_EQ(rowText(r.db(), sql, {2}), "16|\"Physical Therapy Dept\"|2345");
    EXPECT_EQ(rowText(r.db(), sql, {3}), "0|\"< Invalid CCNum >\"|0");
    EXPECT_EQ(rowText(r.db(), sql, {4}), "28|\"< Invalid CCNum >\"|60");
    EXPECT_EQ(rowText(r.db(), sql, {5}), "17|\"Speech Pathology\"|Null");
    // 1000 + 12345 + 0 + 100; 1200 + 10000 + 0 + 40 + 50; -200 + 2345 + 0 + 60.
    EXPECT_EQ(rowText(r.db(), "SELECT Col_3, Col_4, Col_5 FROM A31pB WHERE SeqNum = 999"), "13445|11290|2205");

    // What worksheets A and A-3 read: each entry's adjustment by cost center, and the total.
    const auto entries = r.db().query("SELECT LineNum, Col_5 FROM A31pB WHERE SeqNum < 999;");
    // Entries with an unknown cost center or a Null adjustment are returned too, so a reader of
    // this query gets five rows, one of them with Null.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(r.db().scalar("SELECT Col_5 FROM A31pB WHERE SeqNum = 999;").toDouble(), 2205);
}

TEST(A31pBCalc, ATableWithoutItsTotalsRowIsReported) {
    Report r;
    r.entryB(1, 30, 500, 100);
    r.db().exec("DELETE FROM A31pB WHERE SeqNum = 999");
    const auto log = r.calc(CALC_A31pB);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "CALC_A31pB: No record found with SeqNum = 999.");
    EXPECT_EQ(r.calcErrors("A31pB"), 1);
    // The entry is still named and adjusted, 500 - 100 = 400, although there is no row to take the
    // totals.
    EXPECT_EQ(rowText(r.db(), "SELECT Col_2, Col_5 FROM A31pB WHERE SeqNum = 1"), "\"Occupational Therapy\"|400");
}

TEST(A31pBCalc, LookupCCName) {
    Report r;
    EXPECT_EQ(LookupCCName(30), "Occupational Therapy");
    // The number is not cut down to a whole one: 30.01 does not fall back to center 30 and is
    // found once a center with exactly that number exists.
    EXPECT_EQ(LookupCCName(30.01), "< Invalid CCNum >");
    r.db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType) VALUES (30.01, 30.01, 'OT Annex', 3001, 'A')");
    EXPECT_EQ(LookupCCName(30.01), "OT Annex");
    EXPECT_EQ(LookupCCName(-1), "< Invalid CCNum >");
}

// ---------------------------------------------------------------- A-8-2

TEST(A82Calc, WorkedExamples) {
    Report r;
    // Remuneration, professional, provider component, RCE amount, hours, education, malpractice.
    r.physician({1, 30, "Dr. Ames", 200000, 150000, 50000, 100000, 1040, 2000, 4000});
    r.physician({2, 30, "Dr. Baker", 200000, 140000, 60000, 100000, 1040, 2000, 4000});
    r.physician({3, 16, "Rounding", 100000, 50000, 50000, 100001, 1000, 0, 0});
    // 104 x 1,000 / 2080 is exactly 50, so 5% falls exactly on the half at 2.5. Rounding half to
    // even would give 2 here.
    r.physician({4, 16, "Half", 100000, 50000, 50000, 1000, 104, 0, 0});
    // 5% of the raw limit (2,500) equal to the education share (2,500): the share is added.
    r.physician({5, 16, "Equal", 100000, 50000, 50000, 100000, 1040, 5000, 0});
    EXPECT_TRUE(r.calc(CALC_A82).empty());
    EXPECT_EQ(r.calcErrors("A82"), 0);

    // Raw limit 1040 x 100,000 / 2080; shares 50,000 x 2,000 / 200,000 and x 4,000; the
    // adjusted limit 50,000 + 1,000 + 500; disallowance -1,500 raised to 0; 200,000 - 50,000.
    EXPECT_EQ(r.computed(1), "50000|2500|500|1000|51500|0|150000");
    // Shares 600 and 1,200; 50,000 + 1,200 + 600; 60,000 - 51,800; 200,000 - 51,800.
    EXPECT_EQ(r.computed(2), "50000|2500|600|1200|51800|8200|148200");
    // 48,077.40 and 2,403.85 round to 48,077 and 2,404.
    EXPECT_EQ(r.computed(3).section('|', 0, 1), "48077|2404");
    // 50 and 2.5, which rounds away from zero to 3.
    EXPECT_EQ(r.computed(4).section('|', 0, 1), "50|3");
    // 50,000 + 0 + 2,500.
    EXPECT_EQ(r.computed(5).section('|', 2, 4), "2500|0|52500");
}

// The shares are divided by the remuneration, so 0 has to be handled apart from the normal
// formula.
TEST(A82Calc, NoRemunerationGivesNoSharesAndNullInputsGiveNullResults) {
    Report r;
    r.physician({1, 30, "Unpaid", 0, 0, 50000, 100000, 1040, 2000, 4000});
    r.physician({2, 30, "No RCE", 200000, 150000, 50000, Value(), 1040, 2000, 4000});
    // An earlier calculation's shares do not survive a remuneration of 0.
    r.db().exec("UPDATE A82 SET Prov_Share_CE = 700, Prov_Share_MI = 900 WHERE LineNum = 1");
    r.calc(CALC_A82);
    // 50,000 + 0 + the lesser of 2,500 and 0; 50,000 - 50,000; 0 - 50,000.
    EXPECT_EQ(r.computed(1), "50000|2500|0|0|50000|0|-50000");
    // The shares do not depend on the RCE amount and are still worked out: 50,000 x 2,000 /
    // 200,000 = 500. The raw limit does, and its Null carries through to the adjustment.
    EXPECT_EQ(r.computed(2), "Null|Null|500|1000|Null|Null|Null");
}

TEST(A82Calc, UnknownWorksheetALinesAreCountedAndTheTotalLineSums) {
    Report r;
    r.physician({1, 30, "Dr. Ames", 200000, 150000, 50000, 100000, 1040, 2000, 4000});
    r.physician({2, 28, "Dr. Baker", 200000, 140000, 60000, 100000, 1040, 2000, 4000});  // no line 28 on A
    // A row that is not filled in is reported as well, because 0 is no line of worksheet A.
    r.physician({3, 0, "New", 0, 0, 0, 0, 0, 0, 0});
    const auto log = r.calc(CALC_A82);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, "E");
    EXPECT_EQ(log[0].form, "A");
    EXPECT_EQ(log[0].message, "The cost center number [28] was not found in Worksheet A.");
    EXPECT_EQ(log[1].message, "The cost center number [0] was not found in Worksheet A.");
    EXPECT_EQ(r.calcErrors("A82"), 2);
    EXPECT_EQ(r.computed(2), "50000|2500|600|1200|51800|8200|148200");  // still calculated

    // The line with the unknown number 28 is part of the sums: 150,000 + 148,200 + 0 = 298,200.
    // The RCE amount is not summed and stays Null. The 2080 is the sum of the hours, 1040 + 1040 +
    // 0, and not the divisor of the limit.
    EXPECT_EQ(rowText(r.db(), "SELECT \"A_Line#\", CC_Phys_ID, Remuneration, Prof_Comp, Prov_Comp, RCE_Amount, "
                              "Comp_Hours, Raw_RCE_Limit, \"5Pct_Raw_RCE\", Cont_Educ, Prov_Share_CE, Malprac_Ins, "
                              "Prov_Share_MI, Adj_RCE_Limit, RCE_Disallow, Adjustment FROM A82 WHERE LineNum = 101"),
              "0|\"TOTAL\"|400000|290000|110000|Null|2080|100000|5000|4000|1100|8000|2200|103300|8200|298200");
    // What worksheets A and A-3 read.
    EXPECT_EQ(r.db().scalar("SELECT Adjustment FROM A82 WHERE LineNum = 101;").toDouble(), 298200);
    EXPECT_EQ(r.db().query("SELECT \"A_Line#\", Adjustment FROM A82 WHERE LineNum > 0 AND LineNum < 75;").size(), 3u);
}

TEST(A82Calc, WithoutPhysicianLinesTheTotalLineStaysZero) {
    Report r;
    EXPECT_TRUE(r.calc(CALC_A82).empty());
    EXPECT_EQ(r.calcErrors("A82"), 0);
    EXPECT_EQ(rowText(r.db(), "SELECT Remuneration, Comp_Hours, RCE_Amount, Adjustment FROM A82 WHERE LineNum = 101"),
              "0|0|Null|0");
}

TEST(A82Calc, ATableWithoutItsTotalLineIsReported) {
    Report r;
    r.physician({1, 30, "Dr. Ames", 200000, 150000, 50000, 100000, 1040, 2000, 4000});
    r.db().exec("DELETE FROM A82 WHERE LineNum = 101");
    const auto log = r.calc(CALC_A82);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "CALC_A82: No record found with LineNum = 101.");
    EXPECT_EQ(r.calcErrors("A82"), 1);
    // The physician line gets the same results as with a total line, so the error concerns the
    // sums alone.
    EXPECT_EQ(r.computed(1), "50000|2500|500|1000|51500|0|150000");
}

TEST(A31A82Calc, CalculationsAreInTheCatalogue) {
    for (const char* item : {"A31pB", "A82"}) {
        const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
        // An ASSERT ends the test here, since the next lines would otherwise dereference a null
        // entry.
        ASSERT_NE(e, nullptr) << item;
        EXPECT_TRUE(e->calc) << item;
        EXPECT_TRUE(e->print) << item;
    }
    for (const char* item : {"A31pA", "A31pC"}) {
        const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
        ASSERT_NE(e, nullptr);
        // Parts A and C have no calculation of their own, and their print group has the name under
        // which the joint print writes its file.
        EXPECT_FALSE(e->calc) << item;
        EXPECT_EQ(e->printGroup, "A31x") << item;
    }
}

TEST(A31A82Calc, TheWholeReportCalculationRunsBoth) {
    Report r;
    r.entryB(1, 30, 1000, 400);
    r.physician({1, 30, "Dr. Baker", 200000, 140000, 60000, 100000, 1040, 2000, 4000});
    // Worksheet A reads too: the run is whole only with them.
    MAKE_A1();
    MAKE_A3();
    // CalcAll is called directly and not through calc(), so the test opens no log session around
    // it.
    ASSERT_TRUE(CalcAll({}));
    // What worksheet A-3 takes into lines 13 and 14, and worksheet A by cost center.
    EXPECT_EQ(r.db().scalar("SELECT Col_5 FROM A31pB WHERE SeqNum = 999;").toDouble(), 600);
    // Same figures as Dr. Baker in the worked examples: 200,000 - 51,800.
    EXPECT_EQ(r.db().scalar("SELECT Adjustment FROM A82 WHERE LineNum = 101;").toDouble(), 148200);
    EXPECT_EQ(rowText(r.db(), "SELECT \"A_Line#\", Adjustment FROM A82 WHERE LineNum > 0 AND LineNum < 75;"),
              "30|148200");
    EXPECT_EQ(r.calcErrors("A31pB"), 0);
    EXPECT_EQ(r.calcErrors("A82"), 0);
}
