/*
 * Runs the S worksheet calculations against a freshly made report and checks the stored results,
 * the calculation log and the error count. Each test makes its own SReport, changes table rows
 * with SQL, runs one CALC routine and reads the tables back, so the database is the only channel
 * between setup and check. The make routines have to run before a test changes rows, and the log
 * is opened before the first calculation writes to it. The last tests cover the code tables, the
 * stored provider type and the catalogue entries.
 */
#include "core/catalogue.h"
#include "core/logs.h"
#include "support/recorders.h"
#include "support/s_part1_for_tests.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/worksheet_s1.h"
#include "worksheets/s/worksheet_s_part1.h"
#include "worksheets/s/worksheet_s_part3.h"
#include "worksheets/s/worksheet_s_part4.h"
#include "worksheets/settlement/worksheet_d.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;
using test::rowText;

namespace {

// A new report with the S worksheets, calculated under an open "Calc" log as the
// whole-report calculation runs them.
struct SReport {
    // Declared as a member so that the report exists before the constructor body calls the make
    // routines, which take no argument naming a report.
    test::NewReport n;
    SReport() {
        MAKE_Sp1();
        MAKE_Sp3();
        MAKE_Sp4();
        MAKE_S1();
        StartProcessLog("Calc");
    }
    db::Database& db() { return n.db(); }
    // The error count of the item's last calculation; Null when it was never calculated.
    Value calcErrors(const QString& item) {
        // An item whose CalcDate still holds the zero date matches no row. A test that expects 0
        // therefore also proves that the calculation ran and stamped its date.
        return db().scalar("SELECT CalcErrs FROM Worksheets WHERE Item = ? AND CalcDate <> ?",
                           {item, db::zeroDateText()});
    }
    // Level, form and message are joined with bars, so one list comparison checks the content,
    // number and order of the entries.
    QStringList logged() {
        QStringList out;
        for (const auto& r : test::logRows("CalcErrLog")) out << r.level + "|" + r.form + "|" + r.message;
        return out;
    }
};

// Only changes lines that exist: an UPDATE for a LineNum without a row does nothing and reports
// nothing.
void setS1(db::Database& d, double line, const Value& amount) {
    d.exec("UPDATE S1 SET Amount = ? WHERE LineNum = ?", {amount, line});
}

Value s1(db::Database& d, double line) { return d.scalar("SELECT Amount FROM S1 WHERE LineNum = ?", {line}); }

}  // namespace

// ---------------------------------------------------------------- S-1

TEST(CalcS1, InterimPaymentsAndLumpSums) {
    SReport r;
    auto& d = r.db();
    setS1(d, 1, 5000);
    setS1(d, 2, 200);
    setS1(d, 3.01, 1000);
    setS1(d, 3.5, 300);
    setS1(d, 3.99, 99999);  // a stale subtotal never feeds its own sum
    setS1(d, 4, 88888);
    CALC_S1();
    EXPECT_EQ(s1(d, 3.99), Value(700.0));
    EXPECT_EQ(s1(d, 4), Value(5900.0));
    EXPECT_EQ(s1(d, 5.99), Value(0.0));
    EXPECT_EQ(r.calcErrors("S1"), Value(0));
    EXPECT_TRUE(r.logged().isEmpty());
}

TEST(CalcS1, SubLineRangesAreUnroundedAndBoundedByTheirEnds) {
    SReport r;
    auto& d = r.db();
    // 3.49 still pays the provider, 3.98 still pays the program; 5.49 and 5.98 likewise.
    d.exec("INSERT INTO S1 (LineNum, Description, Amount) VALUES (3.49, 'x', 10), (3.98, 'y', 2), "
           "(5.49, 'z', 7), (5.98, 'w', 1.5)");
    setS1(d, 3.01, 0.4);
    setS1(d, 3.02, 0.4);
    setS1(d, 5.01, 100);
    setS1(d, 5.5, 40);
    setS1(d, 5.51, Value());  // a Null amount is left out of the sum
    setS1(d, 6.01, 5);        // entered lines below are not calculated
    CALC_S1();
    EXPECT_DOUBLE_EQ(s1(d, 3.99).toDouble(), 0.4 + 0.4 + 10 - 2);
    EXPECT_DOUBLE_EQ(s1(d, 4).toDouble(), 8.8);
    EXPECT_EQ(s1(d, 5.99), Value(65.5));  // 100 + 7 - 40 - 1.5
    EXPECT_EQ(s1(d, 6.01).toDouble(), 5.0);
    // 0.4 + 0.4 alone, as a sum of the database, is 0.8.
    d.exec("DELETE FROM S1 WHERE LineNum IN (3.49, 3.98)");
    // A second run replaces the earlier subtotal of 8.8 instead of adding to it.
    CALC_S1();
    EXPECT_EQ(s1(d, 3.99), Value(0.8));
}

TEST(CalcS1, MissingResultLinesAreReportedAndCounted) {
    SReport r;
    auto& d = r.db();
    setS1(d, 1, 5000);
    setS1(d, 2, 200);
    setS1(d, 3.01, 1000);
    d.exec("DELETE FROM S1 WHERE LineNum IN (3.99, 5.99)");
    CALC_S1();
    EXPECT_EQ(s1(d, 4), Value(5200.0));  // lines 1 and 2 alone
    EXPECT_EQ(r.logged(), (QStringList{"I|CRF|CALC_S1: No record found with LineNum = 3.99",
                                       "I|CRF|CALC_S1: No record found with LineNum = 5.99"}));
    EXPECT_EQ(r.calcErrors("S1"), Value(2));
}

// ---------------------------------------------------------------- S Part IV

TEST(CalcSp4, RowTotalsAndLine28) {
    SReport r;
    auto& d = r.db();
    d.exec("UPDATE Sp4 SET Col_1 = 120, Col_2 = 30, Col_4 = 12, Col_5 = 3, Col_8 = 2.25 WHERE LineNum = 5");
    d.exec("UPDATE Sp4 SET Col_1 = 7, Col_2 = NULL, Col_8 = 0.75 WHERE LineNum = 16");
    d.exec("UPDATE Sp4 SET Col_4 = 40, Col_5 = 60 WHERE LineNum = 29");
    d.exec("UPDATE Sp4 SET Col_10 = NULL");  // a column Null on every line totals Null
    CALC_Sp4();
    EXPECT_EQ(rowText(d, "SELECT Col_3, Col_6 FROM Sp4 WHERE LineNum = 5"), "150|15");
    // 7 plus Null is Null in SQL, so the row total is lost, while the untouched patient columns
    // still give 0 + 0 = 0.
    EXPECT_EQ(rowText(d, "SELECT Col_3, Col_6 FROM Sp4 WHERE LineNum = 16"), "Null|0");
    EXPECT_EQ(rowText(d, "SELECT Col_1, Col_2, Col_3, Col_4, Col_5, Col_6, Col_7, Col_8, Col_9, Col_10 FROM Sp4 "
                         "WHERE LineNum = 28"),
              "127|30|150|Null|Null|Null|0|3|0|Null");
    EXPECT_EQ(rowText(d, "SELECT Col_1, Col_3, Col_6 FROM Sp4 WHERE LineNum = 29"), "Null|Null|100");
    EXPECT_EQ(r.calcErrors("Sp4"), Value(0));
}

TEST(CalcSp4, MissingLine28StillTotalsTheRows) {
    SReport r;
    auto& d = r.db();
    d.exec("DELETE FROM Sp4 WHERE LineNum = 28");
    d.exec("UPDATE Sp4 SET Col_1 = 4, Col_2 = 5 WHERE LineNum = 1");
    CALC_Sp4();
    EXPECT_EQ(rowText(d, "SELECT Col_3 FROM Sp4 WHERE LineNum = 1"), "9");
    EXPECT_EQ(r.logged(), QStringList{"I|CRF|CALC_Sp4: No record found with LineNum=28."});
    EXPECT_EQ(r.calcErrors("Sp4"), Value(1));
}

// ---------------------------------------------------------------- S Part III

TEST(CalcSp3, LabelFollowsTheProviderType) {
    SReport r;
    auto& d = r.db();
    MAKE_D();
    struct Case {
        Value code;
        Value label;
    };
    const Case cases[] = {
        {"1", "REHABILITATION PROVIDER"}, {"2", "PUBLIC HEALTH PROVIDER"}, {"3", "CLINIC PROVIDER"},
        {"4", "OUTPATIENT REHAB. PROVIDER"}, {"5", "MENTAL HEALTH PROVIDER"},
        // No provider type: the label takes no empty text and is left Null.
        {"0", Value()}, {"7", Value()}, {Value(), Value()},
    };
    // All cases share one report, so the Null cases also prove that a label left by the case
    // before is cleared.
    for (const auto& c : cases) {
        d.exec("UPDATE Sp1 SET Col_4 = ? WHERE LineNum = 2", {c.code});
        CALC_Sp3();
        EXPECT_EQ(d.scalar("SELECT LineLabel FROM Sp3 WHERE LineNum = 6"), c.label) << c.code.debugText().toStdString();
        EXPECT_EQ(r.calcErrors("Sp3"), Value(0));
    }
    EXPECT_TRUE(r.logged().isEmpty());
}

TEST(CalcSp3, TakesTheBalanceDueOfDLine19Unchanged) {
    SReport r;
    auto& d = r.db();
    MAKE_D();
    d.exec("UPDATE D SET Col_1 = -1234.5 WHERE LineNum = 19");
    CALC_Sp3();
    // The label comes from provider type 5, which the make routine stores.
    EXPECT_EQ(rowText(d, "SELECT * FROM Sp3"), "6|\"MENTAL HEALTH PROVIDER\"|-1234.5");
    d.exec("UPDATE D SET Col_1 = NULL WHERE LineNum = 19");
    CALC_Sp3();
    EXPECT_EQ(d.scalar("SELECT Title18 FROM Sp3"), Value());
    EXPECT_EQ(r.calcErrors("Sp3"), Value(0));
}

TEST(CalcSp3, AMissingBalanceDueIsReportedNotTakenAsSuccess) {
    SReport r;
    auto& d = r.db();
    d.exec("UPDATE Sp3 SET Title18 = 250");
    d.exec("UPDATE Sp1 SET Col_4 = '3' WHERE LineNum = 2");
    // Worksheet D not built yet.
    CALC_Sp3();
    // The label is still updated, but the old amount of 250 stays because there was nothing to
    // take in its place.
    EXPECT_EQ(rowText(d, "SELECT * FROM Sp3"), "6|\"CLINIC PROVIDER\"|250");
    EXPECT_EQ(r.calcErrors("Sp3"), Value(1));
    // D without line 19.
    MAKE_D();
    d.exec("DELETE FROM D WHERE LineNum = 19");
    CALC_Sp3();
    // Still 1 after the second failure: the count belongs to the last calculation, whereas the log
    // keeps the entries of both runs.
    EXPECT_EQ(r.calcErrors("Sp3"), Value(1));
    EXPECT_EQ(r.logged(),
              (QStringList{"E|Sp3|CALC_Sp3: Worksheet D is missing, so the balance due of D line 19 could not be taken "
                           "into S Part III line 6.",
                           "E|Sp3|CALC_Sp3: No D record found with LineNum=19, so the balance due could not be taken "
                           "into S Part III line 6."}));
}

TEST(CalcSp3, MissingLine6) {
    SReport r;
    auto& d = r.db();
    MAKE_D();
    d.exec("DELETE FROM Sp3");
    CALC_Sp3();
    EXPECT_EQ(r.logged(), QStringList{"I|CRF|CALC_Sp3: No record found with LineNum=6."});
    EXPECT_EQ(r.calcErrors("Sp3"), Value(1));
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM Sp3"), Value(0));
}

// ---------------------------------------------------------------- S Part I rules

TEST(Sp1Rules, ProviderTypeIsReadAgainFromTheTable) {
    SReport r;
    auto& d = r.db();
    // An imported S Part I fills the table that the make routine has just made with type 5.
    d.exec("UPDATE Sp1 SET Col_4 = '4' WHERE LineNum = 2");
    // The SQL update does not touch the value held by ws(); it stays 5 until ReloadProviderType
    // reads the table and stores the 4.
    EXPECT_EQ(ws().ProviderType, 5);
    EXPECT_EQ(ReloadProviderType(), 4);
    EXPECT_EQ(ws().ProviderType, 4);
    d.exec("UPDATE Sp1 SET Col_4 = 'x' WHERE LineNum = 2");
    EXPECT_EQ(ReloadProviderType(), 0);
    d.exec("DELETE FROM Sp1 WHERE LineNum = 2");
    // Set back to 5 so that the 0 below can only come from the missing row, not from the call
    // before.
    ws().ProviderType = 5;
    EXPECT_EQ(ReloadProviderType(), 0);
}

TEST(Sp1Rules, CertificationDateThatIsNoDateCountsAsNone) {
    SReport r;
    auto& d = r.db();
    struct Case {
        Value stored;
        QDate want;
    };
    // Month comes first and leading zeros are optional. Text, an impossible month or day, and Null
    // all give the null date.
    const Case cases[] = {{"03/05/1998", QDate(1998, 3, 5)}, {"3/5/1998", QDate(1998, 3, 5)},
                          {"none", QDate()},                 {"13/45/1998", QDate()},
                          {Value(), QDate()}};
    for (const auto& c : cases) {
        d.exec("UPDATE Sp1 SET Col_5 = ? WHERE LineNum = 2", {c.stored});
        EXPECT_EQ(CertificationDate(), c.want) << c.stored.debugText().toStdString();
    }
}

TEST(Sp1Rules, CodeTables) {
    QStringList selectable;
    for (const auto& c : ProviderTypeChoices())
        if (c.selectable) selectable << c.caption;
    EXPECT_EQ(ProviderTypeChoices().size(), 5u);
    EXPECT_EQ(selectable, QStringList{"5 - CMHC: Community Mental Health Center"});
    EXPECT_EQ(ControlTypeChoices().size(), 12u);
    EXPECT_EQ(ControlTypeChoices()[11].description, "Governmental, Other");
    // A leading blank is accepted, as " 6" shows, while empty text, letters and numbers beyond the
    // twelve codes are not "Other".
    for (const char* code : {"2", "6", "12", " 6"}) EXPECT_TRUE(ControlTypeIsOther(code)) << code;
    for (const char* code : {"1", "4", "11", "", "x", "13"}) EXPECT_FALSE(ControlTypeIsOther(code)) << code;
}

TEST(SCatalogue, CalculationsAndPrintsAreRegistered) {
    const auto& c = WorksheetCatalogue::instance();
    for (const char* item : {"Sp3", "Sp4", "S1"}) EXPECT_TRUE(c.find(item) && c.find(item)->calc) << item;
    EXPECT_FALSE(c.find("Sp1")->calc);
    for (const char* item : {"Sp1", "Sp3", "Sp4", "S1"}) EXPECT_TRUE(c.find(item)->print) << item;
    EXPECT_EQ(c.find("Sp1")->printGroup, "Spx");
    EXPECT_EQ(c.find("Sp3")->printGroup, "Spx");
}
