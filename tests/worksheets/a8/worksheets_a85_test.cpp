// Worksheet A-8-5 in the program: its tables as made, with the sub-lines of the SNF-based home
// health agencies, the new-report builder and the rebuild, and the excess of each therapy
// letter reaching worksheet A-3 through Calculate Entire CRF.

#include "a85_report.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "shell/rebuild.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;

namespace {

// One text for the whole table, rows parted by "; " and columns by "|", with labels in quotes. The
// ORDER BY is needed because SQL promises no row order without it, and the tests compare the text
// as a whole.
QString linesAndLabels(db::Database& d, const QString& table) {
    return rowsText(d, "SELECT LineNum, LineLabel FROM " + db::quoteIdent(table) + " ORDER BY LineNum");
}

}  // namespace

TEST(A85Tables, MadeWithTheirLinesAndCells) {
    struct Case {
        const char* item;
        int level;
        const char* name;
        const char* fields;
        const char* rows;
    };
    const char* five = ", Col_1 Double, Col_2 Double, Col_3 Double, Col_4 Double, Col_5 Double";
    const Case cases[] = {
        {"A85p1O", 0, "A-85  Occupational  Part-1", "LineNum Currency, LineLabel Text128",
         "1|\"Total number of weeks worked\"|0|Null|Null|Null|Null; "
         "2|\"Line 1 multiplied by 15 hours per week\"|0|Null|Null|Null|Null; "
         "3|\"# unduplicated days supervisor or therapist on provider site\"|0|Null|Null|Null|Null; "
         "4|\"# days therapy assistant on site but not supervisor or therapist\"|0|Null|Null|Null|Null; "
         "5|\"# offsite HHA visits - supervisors or therapists\"|0|Null|Null|Null|Null; "
         "6|\"# offsite HHA visits - therapy assistant visits with no supervisor or therapist\"|0|Null|Null|Null|Null; "
         "7|\"Standard travel expense rate\"|0|Null|Null|Null|Null; "
         "8|\"Optional travel expense rate per mile\"|0|Null|Null|Null|Null; "
         "9|\"Total hours worked\"|0|0|0|0|0; "
         "10|\"A H S E A\"|0|0|0|0|0; "
         "11|\"Standard travel allowance\"|0|0|0|Null|Null; "
         "12|\"Number of travel hours - provider on site\"|0|0|0|Null|Null; "
         "12.01|\"Number of travel hours - provider off site\"|0|0|0|Null|Null; "
         "13|\"Number of miles driven - provider on site\"|0|0|0|Null|Null; "
         "13.01|\"Number of miles driven - provider off site\"|0|0|0|Null|Null"},
        {"A85p2O", 0, "A-85  Occupational  Part-2", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "14|\"Supervisors\"|0; 15|\"Therapists\"|0; 16|\"Assistants\"|0; 17|\"Subtotal Allowance Amount\"|0; "
         "18|\"Aides\"|0; 19|\"Trainees\"|0; 20|\"Total Allowance Amount\"|0; "
         "21|\"Weighted average rate excluding aides\"|0; 22|\"Weighted allowance excluding aides\"|0; "
         "23|\"Total Salary Equivalency\"|0"},
        {"A85p3O", 1, "A-85  Occupational  Part-3", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "24|\"Supervisor and Therapists\"|0; 25|\"Assistants\"|0; 26|\"Subtotal\"|0; "
         "27|\"Standard Travel Expenses\"|0; "
         "28|\"Total Standard Travel Allowance and Standard Travel Expense ...\"|0; "
         "29|\"Supervisor and Therapists\"|0; 30|\"Assistants\"|0; 31|\"Subtotal\"|0; "
         "32|\"Optional Travel Expense\"|0; 33|\"Standard Travel Allowance and Standard Travel Expense\"|0; "
         "34|\"Optional Travel Allowance and Standard Travel Expense\"|0; "
         "35|\"Optional Travel Allowance and Optional Travel Expense\"|0"},
        {"A85p4O", 1, "A-85  Occupational  Part-4", "LineNum Currency, LineLabel Text128, Col_1 Double",
         "36|\"Therapists\"|0; 37|\"Assistants\"|0; 38|\"Subtotal\"|0; 39|\"Standard Travel Expenses\"|0; "
         "40|\"Therapists\"|0; 41|\"Assistants\"|0; 42|\"Subtotal\"|0; 43|\"Optional Travel Expenses\"|0; "
         "44|\"Standard Travel Allowance and Standard Travel Expense\"|0; "
         "45|\"Optional Travel Allowance and Standard Travel Expense\"|0; "
         "46|\"Optional Travel Allowance and Optional Travel Expense\"|0"},
        {"A85p5O", 1, "A-85  Occupational  Part-5", "LineNum Integer, LineLabel Text128",
         "47|\"Overtime hours worked during reporting period\"|0|0|0|0|0; 48|\"Overtime rate\"|0|0|0|0|Null; "
         "49|\"Total overtime\"|0|0|0|0|Null; 50|\"Percentage of overtime hours by category\"|0|0|0|0|100; "
         "51|\"Allocation of provider's standard workyear for one FTE\"|0|0|0|0|2080; "
         "52|\"Adjusted hourly salary equivalency amount\"|0|0|0|0|Null; "
         "53|\"Overtime cost limitation\"|0|0|0|0|Null; 54|\"Maximum overtime cost\"|0|0|0|0|Null; "
         "55|\"Portion of overtime already included in hourly computation at AHSEA\"|0|0|0|0|Null; "
         "56|\"Overtime allowance\"|0|0|0|0|0"},
        {"A85p6O", 2, "A-85  Occupational  Part-6", "LineNum Currency, LineLabel Text128, Col_1 Double",
         "57|\"Salary equivalency amount\"|0; 58|\"Travel allowance and expense - provider site\"|0; "
         "59|\"Travel allowance and expense - HHA services\"|0; 60|\"Overtime allowance\"|0; "
         "61|\"Equipment cost\"|0; 62|\"Supplies\"|0; 63|\"Total allowance\"|0; "
         "64|\"Total cost of outside supplier services\"|0; 65|\"Excess over limitation\"|0"},
    };
    // This report has no SNF-based agencies, so the only sub-lines expected are 12.01 and 13.01,
    // which belong to the form itself.
    NewReport n;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        expectMadeAndRegistered(n.db(), {{c.item, c.level, c.name}});
        QString fields = c.fields;
        if (QString(c.item).contains("p1") || QString(c.item).contains("p5")) fields += five;
        EXPECT_EQ(fieldsText(n.db(), c.item), fields);
        // The index is unique, so a table cannot hold the same line twice, and a lookup by LineNum
        // finds one row at most.
        EXPECT_EQ(indexesText(n.db(), c.item), QString("ndx%1 unique (LineNum)").arg(c.item));
        EXPECT_EQ(allRows(n.db(), c.item), c.rows);
    }
    // The respiratory letter is a table of its own, named for it.
    expectMadeAndRegistered(n.db(), {{"A85p6R", 2, "A-85  Respiratory  Part-6"}});
    // A make never replaces a table.
    n.db().exec("UPDATE A85p6O SET Col_1 = 5 WHERE LineNum = 64");
    EXPECT_ANY_THROW(runCatalogueMake("A85p6O"));
    EXPECT_EQ(n.db().scalar("SELECT Col_1 FROM A85p6O WHERE LineNum = 64").toInt(), 5);
}

TEST(A85Tables, EachSnfAgencyGivesItsSubLines) {
    // The numbers leave out 37.03 on purpose. A sub-line takes the fraction of its cost center,
    // not a running count, so 37.04 gives 5.04 and no 5.03 appears.
    A85Report r({"O"}, {37.01, 37.02, 37.04});
    auto& d = r.db();
    EXPECT_EQ(rowsText(d, "SELECT LineNum FROM A85p1O WHERE LineNum BETWEEN 5 AND 6.99 ORDER BY LineNum"),
              "5; 5.01; 5.02; 5.04; 6; 6.01; 6.02; 6.04");
    EXPECT_EQ(rowsText(d, "SELECT LineLabel, Col_1, Col_2, Col_5 FROM A85p1O WHERE LineNum = 6.04"),
              "\"SNF-based H.H.A.\"|0|Null|Null");
    EXPECT_EQ(linesAndLabels(d, "A85p4O"),
              "36|\"Therapists\"; 36.01|\"SNF-based HHA - Therapists\"; 36.02|\"SNF-based HHA - Therapists\"; "
              "36.04|\"SNF-based HHA - Therapists\"; "
              "37|\"Assistants\"; 37.01|\"SNF-based HHA - Assistants\"; 37.02|\"SNF-based HHA - Assistants\"; "
              "37.04|\"SNF-based HHA - Assistants\"; "
              "38|\"Subtotal\"; 38.01|\"SNF-based HHA - Subtotal\"; 38.02|\"SNF-based HHA - Subtotal\"; "
              "38.04|\"SNF-based HHA - Subtotal\"; "
              "39|\"Standard Travel Expenses\"; 39.01|\"SNF-based HHA - Std. Travel Exp.\"; "
              "39.02|\"SNF-based HHA - Std. Travel Exp.\"; 39.04|\"SNF-based HHA - Std. Travel Exp.\"; "
              "40|\"Therapists\"; 41|\"Assistants\"; 42|\"Subtotal\"; 43|\"Optional Travel Expenses\"; "
              "44|\"Standard Travel Allowance and Standard Travel Expense\"; "
              "44.01|\"*SNF-based HHA - STA and STE\"; 44.02|\"*SNF-based HHA - STA and STE\"; "
              "44.04|\"*SNF-based HHA - STA and STE\"; "
              "45|\"Optional Travel Allowance and Standard Travel Expense\"; 45.01|\"SNF-based HHA - OTA and STE\"; "
              "45.02|\"SNF-based HHA - OTA and STE\"; 45.04|\"SNF-based HHA - OTA and STE\"; "
              "46|\"Optional Travel Allowance and Optional Travel Expense\"");
    EXPECT_EQ(rowsText(d, "SELECT LineNum, LineLabel, Col_1 FROM A85p6O WHERE LineNum BETWEEN 59 AND 59.99 "
                          "ORDER BY LineNum"),
              "59|\"Travel allowance and expense - HHA services\"|0; 59.01|\"SNF-based H.H.A.\"|0; "
              "59.02|\"SNF-based H.H.A.\"|0; 59.04|\"SNF-based H.H.A.\"|0");
    // A sub-line is found by its number exactly, as the calculations look for it.
    for (const auto& [table, line] : std::vector<std::pair<QString, double>>{
             {"A85p1O", 5.04}, {"A85p1O", 6.02}, {"A85p4O", 44.02}, {"A85p4O", 36.04}, {"A85p6O", 59.04}})
        EXPECT_EQ(d.scalar("SELECT Count(*) FROM " + table + " WHERE LineNum = ?", {line}).toInt(), 1)
            << table.toStdString() << " " << line;
    // Parts without sub-lines are as without agencies.
    EXPECT_EQ(d.scalar("SELECT Count(*) FROM A85p2O").toInt(), 10);
    // Ten lines each: 14 to 23 in Part II and 47 to 56 in Part V.
    EXPECT_EQ(d.scalar("SELECT Count(*) FROM A85p5O").toInt(), 10);
}

// The two dates are neighbours on either side of the limit, so a comparison that is off by one day
// fails in one of the two runs.
TEST(A85Tables, NewReportMakesThemBeforeNineteenNinetyNine) {
    ServicesScope scope;
    QTemporaryDir dir;
    for (const auto& [start, made] : std::vector<std::pair<QDate, bool>>{{QDate(1998, 12, 31), true},
                                                                          {QDate(1999, 1, 1), false}}) {
        SCOPED_TRACE(start.toString(Qt::ISODate).toStdString());
        // Both reports are created through the same shared services, one after the other, and the
        // fiscal year's start is the only thing that differs between them.
        const NewReportResult res = createReportStarting(dir, start);
        ASSERT_TRUE(res.created) << res.problem.toStdString();
        for (const char* letter : {"O", "P", "R", "S"})
            for (const QString& p : a85Parts(QString::fromLatin1(letter))) {
                // The database and the builder's own list are checked separately: a table made but
                // not listed, or listed but not made, fails for either date.
                EXPECT_EQ(ws().db().tableExists(p), made) << p.toStdString();
                EXPECT_EQ(res.itemsMade.contains(p), made) << p.toStdString();
            }
        if (made) {
            EXPECT_EQ(registryText(ws().db(), "A85p4S"), "level 1, live, \"A-85  Speech  Part-4\"");
        }
        // ws() is shared, so the first report is let go before the next round creates its own;
        // otherwise the checks for 1999 could meet the tables of 1998.
        ws().releaseReport();
    }
}

TEST(A85Tables, RebuildMakesAPartAgainWithTheAgenciesAddedSince) {
    // Made without agencies, so that every sub-line found later must come from the rebuild.
    A85Report r({"P"});
    // A value typed into Part I, which a rebuild of Part IV must not touch.
    r.set("A85p1P", 5, {{1, 7}});
    // The agency arrives after the tables exist; adding it does not change them by itself.
    addSnfAgencies(r.db(), {37.03});
    EXPECT_TRUE(RebuildEntries().contains("Worksheet A85p4P"));
    QString why;
    ASSERT_TRUE(RebuildWorksheet("A85p4P", &why)) << why.toStdString();
    // Eleven lines, 36 to 46, and one sub-line each for 36, 37, 38, 39, 44 and 45: 11 + 6 = 17.
    EXPECT_EQ(r.db().scalar("SELECT Count(*) FROM A85p4P").toInt(), 17);
    EXPECT_EQ(r.db().scalar("SELECT LineLabel FROM A85p4P WHERE LineNum = 44.03").toString(),
              "*SNF-based HHA - STA and STE");
    EXPECT_EQ(registryText(r.db(), "A85p4P"), "level 1, live, \"A-85  Physical  Part-4\"");
    // The other parts are left as they were: Part I has no sub-line until it is made again.
    EXPECT_EQ(r.cell("A85p1P", 5).toInt(), 7);
    EXPECT_EQ(r.db().scalar("SELECT Count(*) FROM A85p1P").toInt(), 15);
}

namespace {

// A new report of a fiscal year after 10 April 1998 and before 1999: A-8-5 only.
class A85WholeReport : public WholeA8Report {
protected:
    // The cost center is set on four A-3 lines, one for each therapy letter: 17 for R, 17.1 for P,
    // 17.2 for O and 17.3 for S.
    A85WholeReport() : WholeA8Report(QDate(1998, 6, 1)) {
        // The adjustments need their cost centers, as any A-3 line with an amount does.
        for (double line : {17.0, 17.1, 17.2, 17.3}) db().exec("UPDATE A3 SET CCNum = 30 WHERE LineNum = ?", {line});
    }
};

}  // namespace

// Occupational therapy with the salary example: one calculation works out Part I's line 2
// and Part II weighs the hours against it in the same run; Part VI's excess goes to A-3.
TEST_F(A85WholeReport, OneCalculationCarriesPartIIntoTheExcess) {
    set("A85p1O", 1, 1, 52);
    // In the order of the five columns: supervisors, therapists, assistants, aides, trainees. The
    // first three give 100 x 40 + 500 x 38.5 + 100 x 25.25 = 25,775 for 700 hours, an average of
    // 36.82.
    const double hours[] = {100, 500, 100, 200, 40}, ahsea[] = {40, 38.5, 25.25, 12.10, 9.75};
    for (int c = 1; c <= 5; ++c) {
        set("A85p1O", 9, c, hours[c - 1]);
        set("A85p1O", 10, c, ahsea[c - 1]);
    }
    set("A85p6O", 64, 1, 40000);
    ws().ProviderType = 1;
    ASSERT_TRUE(CalcAll({}));
    EXPECT_EQ(db().scalar("SELECT Col_1 FROM A85p2O WHERE LineNum = 22").toDouble(), 28719.6);
    // The 28,719.60 and the aides' 200 x 12.10 = 2,420 make 31,139.60; the trainees' 40 x 9.75 =
    // 390 is not in it. The excess of cost over this allowance arrives in A-3 with a minus sign,
    // as a reduction.
    EXPECT_EQ(db().scalar("SELECT Col_1 FROM A85p6O WHERE LineNum = 57").toDouble(), 31139.6);
    // 40,000 less 31,139.60 (the other allowances are 0).
    EXPECT_DOUBLE_EQ(a3(17.2), -8860.4);
}

// Each letter's excess reaches its own A-3 line as the provider type allows: respiratory and
// physical for a CORF only, occupational always, speech unless a mental health center.
TEST_F(A85WholeReport, EachLettersExcessReachesItsA3LineByProviderType) {
    // No hours or rates are entered, so each allowance is 0 and the whole cost is excess. The four
    // amounts differ, so an excess that lands on another letter's line is noticed.
    const std::pair<const char*, double> costs[] = {{"A85p6R", 1000}, {"A85p6P", 2000}, {"A85p6O", 3000}, {"A85p6S", 4000}};
    for (const auto& [table, cost] : costs) set(table, 64, 1, cost);
    struct Case {
        int type;
        double l17, l171, l172, l173;
    };
    // The order matters. Type 4 comes first and fills all four lines; the zeros expected for types
    // 5 and 1 then show that an excess no longer allowed is taken out of A-3 again, not merely
    // left unwritten. Type 1 after type 5 shows the speech amount coming back.
    for (const Case& c : {Case{4, -1000, -2000, -3000, -4000}, Case{5, 0, 0, -3000, 0}, Case{1, 0, 0, -3000, -4000}}) {
        SCOPED_TRACE(c.type);
        // Only the provider type changes between the runs; the costs stay as entered above, so
        // each difference in A-3 comes from the type.
        ws().ProviderType = c.type;
        ASSERT_TRUE(CalcAll({}));
        EXPECT_EQ(a3(17), c.l17);
        EXPECT_EQ(a3(17.1), c.l171);
        EXPECT_EQ(a3(17.2), c.l172);
        EXPECT_EQ(a3(17.3), c.l173);
    }
}
