// The A-8 worksheets in the program: their tables as made, the new-report builder by fiscal
// year, the rebuild of one part, and the excess reaching worksheet A-3 through Calculate
// Entire CRF.

#include "a8_report.h"
#include "core/print/print_engine.h"
#include "shell/calc_all.h"
#include "shell/print_all.h"
#include "shell/new_report.h"
#include "shell/rebuild.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;

namespace {

struct TableCase {
    const char* item;
    int level;
    const char* name;
    const char* fields;
    const char* rows;  // LineNum|LineLabel|Col_1.. of every line
};


}  // namespace

TEST(A8Tables, MadeWithTheirLinesAndCells) {
    const TableCase cases[] = {
        {"A83p1", 0, "A-83  Part-1", "LineNum Double, LineLabel Text128, Col_1 Double, Col_2 Double, Col_3 Double, Col_4 Double",
         "1|\"Total number of weeks worked\"|0|Null|Null|Null; "
         "2|\"Line 1 multiplied by 15 hours per week\"|0|Null|Null|Null; "
         "3|\"# days supervisor or therapist on site\"|0|Null|Null|Null; "
         "4|\"# days therapy assistant on site\"|0|Null|Null|Null; "
         "5|\"# supervisor or therapist offsite visits\"|Null|Null|Null|Null; "
         "6|\"# therapy assistant offsite visits\"|Null|Null|Null|Null; "
         "7|\"Standard travel expense rate\"|0|Null|Null|Null; "
         "8|\"Optional travel expense rate\"|0|Null|Null|Null; "
         "9|\"Total hours worked\"|0|0|0|0; "
         "10|\"AHSEA\"|0|0|0|0; "
         "11|\"Standard travel allowance\"|0|0|0|Null; "
         "12|\"Number of travel hours - Provider site\"|Null|0|0|Null; "
         "12.01|\"Number of travel hours - Provider offsite\"|Null|0|0|Null; "
         "13|\"Number of mile driven - Provider site\"|Null|0|0|Null; "
         "13.01|\"Number of mile driven - Provider offsite\"|Null|0|0|Null"},
        {"A83p2", 1, "A-83  Part-2", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "14|\"Supervisors\"|0; 15|\"Therapists\"|0; 16|\"Assistants\"|0; 17|\"Subtotal Allowance Amount\"|0; "
         "18|\"Aides\"|0; 19|\"Total Allowance Amount\"|0; 20|\"Weighted average rate excluding aides\"|0; "
         "21|\"Weighted allowance excluding aides\"|0; 22|\"Total Salary Equivalency\"|0"},
        {"A83p3", 2, "A-83  Part-3", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "23|\"Therapists\"|0; 24|\"Assistants\"|0; 25|\"Subtotal\"|0; 26|\"Standard Travel Expenses\"|0; "
         "27|\"Total Standard Travel Allowance and ...\"|0"},
        {"A83p4", 4, "A-83  Part-4", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "28|\"Therapists\"|0; 29|\"Assistants\"|0; 30|\"Subtotal\"|0; 31|\"Standard Travel Expenses\"|0; "
         "32|\"Therapists\"|0; 33|\"Assistants\"|0; 34|\"Subtotal\"|0; 35|\"Optional Travel Expenses\"|0; "
         "36|\"Standard Travel Allowance and Standard ...\"|0; 37|\"Optional Travel Allowance and Standard ...\"|0; "
         "38|\"Optional Travel Allowance and Optional ...\"|0"},
        {"A83p5", 4, "A-83  Part-5", "LineNum Integer, LineLabel Text128, Col_1 Double, Col_2 Double, Col_3 Double, Col_4 Double",
         "39|\"Overtime hours worked during ...\"|0|0|0|0; 40|\"Overtime rate\"|0|0|0|Null; "
         "41|\"Total overtime\"|0|0|0|Null; 42|\"Percentage of overtime hours by category\"|0|0|0|0; "
         "43|\"Allocation of provider's standard ...\"|0|0|0|2080; "
         "44|\"Adjusted hourly salary equivalency amount\"|0|0|0|Null; 45|\"Overtime cost limitation\"|0|0|0|Null; "
         "46|\"Maximum overtime cost\"|0|0|0|Null; 47|\"Portion of overtime already included ...\"|0|0|0|Null; "
         "48|\"Overtime allowance\"|0|0|0|0"},
        {"A83p6", 5, "A-83  Part-6", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "49|\"Salary equivalency amount\"|0; 50|\"Travel allowance and expense - provider\"|0; "
         "51|\"Travel allowance and expense - offsite\"|0; 52|\"Overtime allowance\"|0; 53|\"Equipment cost\"|0; "
         "54|\"Supplies\"|0; 55|\"Total allowance\"|0; 56|\"Total cost of outside supplier services\"|0; "
         "57|\"Excess over limitation\"|0"},
        {"A84p1", 0, "A-84  Part-1",
         "LineNum Integer, LineLabel Text128, Col_1 Double, Col_2 Double, Col_3 Double, Col_4 Double, Col_5 Double, "
         "Col_6 Double, Col_7 Double, Col_8 Double",
         "1|\"Total number of weeks worked\"|0|Null|Null|Null|Null|Null|Null|Null; "
         "2|\"Line 1 multiplied by 15 hours\"|0|Null|Null|Null|Null|Null|Null|Null; "
         "3|\"Registered Therapist\"|0|Null|Null|Null|Null|Null|Null|Null; "
         "4|\"Certified Therapist\"|0|Null|Null|Null|Null|Null|Null|Null; "
         "5|\"Nonregistered, Noncertified Therapist\"|0|Null|Null|Null|Null|Null|Null|Null; "
         "6|\"Standard travel expense rate\"|0|Null|Null|Null|Null|Null|Null|Null; "
         "7|\"Total hours worked\"|0|0|0|0|0|0|0|0; 8|\"A H S E A\"|0|0|0|0|0|0|0|0; "
         "9|\"Standard Travel Allowance\"|0|0|0|0|0|0|Null|Null"},
        {"A84p2", 1, "A-84  Part-2", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "10|\"Supervisory Registered Therapist\"|0; 11|\"Supervisory Certified Therapist\"|0; "
         "12|\"Supervisory Nonregistered, Noncertified Therapist\"|0; 13|\"Registered Therapists\"|0; "
         "14|\"Certified Therapists\"|0; 15|\"Nonregistered, Noncertified Therapists\"|0; "
         "16|\"Subtotal Allowance Amount\"|0; 17|\"Aides\"|0; 18|\"Trainees\"|0; 19|\"Total Allowance Amount\"|0; "
         "20|\"Weighted average rate excluding ...\"|0; 21|\"Weighted allowance excluding ...\"|0; "
         "22|\"Total Salary Equivalency\"|0"},
        {"A84p3", 2, "A-84  Part-3", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "23|\"Registered Therapists\"|0; 24|\"Certified Therapists\"|0; "
         "25|\"Nonregistered, Noncertified Therapists\"|0; 26|\"Subtotal\"|0; 27|\"Standard Travel Expense\"|0; "
         "28|\"Total Standard Travel Allowance and ...\"|0"},
        {"A84p4", 3, "A-84  Part-4",
         "LineNum Integer, LineLabel Text128, Col_1 Double, Col_2 Double, Col_3 Double, Col_4 Double, Col_5 Double, "
         "Col_6 Double",
         "29|\"Overtime hours worked during cost ...\"|0|0|0|0|0|0; 30|\"Overtime rate\"|0|0|0|0|0|Null; "
         "31|\"Total overtime\"|0|0|0|0|0|Null; 32|\"Percentage of overtime hours by category\"|0|0|0|0|0|100; "
         "33|\"Allocation of provider's standard ...\"|0|0|0|0|0|2080; 34|\"A H S E A\"|0|0|0|0|0|Null; "
         "35|\"Overtime cost limitation\"|0|0|0|0|0|Null; 36|\"Maximum overtime cost\"|0|0|0|0|0|Null; "
         "37|\"Portion of overtime already included ...\"|0|0|0|0|0|Null; 38|\"Overtime allowance\"|0|0|0|0|0|0"},
        {"A84p5", 4, "A-84  Part-5", "LineNum Integer, LineLabel Text128, Col_1 Double",
         "39|\"Salary equivalency amount\"|0; 40|\"Travel allowance and expense\"|0; 41|\"Overtime allowance\"|0; "
         "42|\"Equipment cost\"|0; 43|\"Supplies\"|0; 44|\"Total allowance\"|0; "
         "45|\"Total cost of outside supplier services\"|0; 46|\"Excess over limitation\"|0"},
    };
    NewReport n;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        expectMadeAndRegistered(n.db(), {{c.item, c.level, c.name}});
        EXPECT_EQ(fieldsText(n.db(), c.item), c.fields);
        EXPECT_EQ(indexesText(n.db(), c.item), QString("ndx%1 unique (LineNum)").arg(c.item));
        EXPECT_EQ(allRows(n.db(), c.item), c.rows);
    }
    // A make never replaces a table: the one there stays as it was.
    n.db().exec("UPDATE A83p6 SET Col_1 = 5 WHERE LineNum = 56");
    EXPECT_ANY_THROW(runCatalogueMake("A83p6"));
    EXPECT_EQ(n.db().scalar("SELECT Col_1 FROM A83p6 WHERE LineNum = 56").toInt(), 5);
}

TEST(A8Tables, NewReportMakesThemByFiscalYearStart) {
    ServicesScope scope;
    QTemporaryDir dir;
    struct Case {
        QDate start;
        bool a83;  // and A-8-4
    };
    for (const Case& c : {Case{QDate(1998, 4, 9), true}, Case{QDate(1998, 4, 10), false}}) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
        const NewReportResult res = createReportStarting(dir, c.start);
        ASSERT_TRUE(res.created) << res.problem.toStdString();
        for (const QString& p : a83Parts() + a84Parts()) {
            EXPECT_EQ(ws().db().tableExists(p), c.a83) << p.toStdString();
            EXPECT_EQ(res.itemsMade.contains(p), c.a83) << p.toStdString();
        }
        ws().releaseReport();
    }
}

TEST(A8Tables, RebuildMakesOnePartAgain) {
    A8Report r(a83Parts());
    r.set("A83p5", 39, {{1, 12}});
    r.set("A83p5", 43, {{4, 1950}});
    r.set("A83p6", 56, {{1, 9}});
    EXPECT_TRUE(RebuildEntries().contains("Worksheet A83p5"));
    QString why;
    ASSERT_TRUE(RebuildWorksheet("A83p5", &why)) << why.toStdString();
    EXPECT_EQ(r.line("A83p5", 39, 4), "0|0|0|0");
    EXPECT_EQ(r.line("A83p5", 43, 4), "0|0|0|2080");
    EXPECT_EQ(registryText(r.db(), "A83p5"), "level 4, live, \"A-83  Part-5\"");
    EXPECT_EQ(r.cell("A83p6", 56).toInt(), 9);  // the other parts are left alone
}

namespace {

// A new report of a fiscal year before 10 April 1998, made by the builder, calculated whole.
class A8WholeReport : public WholeA8Report {
protected:
    A8WholeReport() : WholeA8Report(QDate(1998, 1, 1)) {}
};

}  // namespace

// The figures of the worked examples entered in Parts I, V and VI; the calculation carries
// them through Parts II, III and V into the excess of Part VI, which A-3 line 16 takes negated
// for a provider of type 4 only.
TEST_F(A8WholeReport, TheA83ExcessReachesA3ForType4) {
    set("A83p1", 1, 1, 52);
    for (int c = 1; c <= 4; ++c) {
        set("A83p1", 9, c, std::vector<double>{100, 400, 200, 50}[c - 1]);
        set("A83p1", 10, c, std::vector<double>{30.123, 25.555, 18.5, 10.25}[c - 1]);
    }
    set("A83p1", 3, 1, 100);
    set("A83p1", 4, 1, 50);
    set("A83p1", 7, 1, 0.35);
    set("A83p6", 56, 1, 30000);

    // The adjustment needs its cost center, as any A-3 line with an amount does.
    db().exec("UPDATE A3 SET CCNum = 30 WHERE LineNum = 16");
    ws().ProviderType = 4;
    ASSERT_TRUE(CalcAll({}));
    // Part II 19,380.5 (salary equivalency), Part III 1,794 (travel: line 11 = 12.778 and 9.25
    // from Part I), Part V none (no overtime hours: the notice); 30,000 - 21,174.5 = 8,825.5.
    EXPECT_EQ(db().scalar("SELECT Col_1 FROM A83p6 WHERE LineNum = 55").toDouble(), 21174.5);
    EXPECT_EQ(a3(16), -8825.5);
    // The overtime notice is logged, not counted: warnings, not errors.
    EXPECT_EQ(lastBox().title, "CRF Calculated -- Warnings Logged")
        << rowsText(db(), "SELECT ErrLevel, ErrForm, ErrMessage FROM CalcErrLog").toStdString();

    ws().ProviderType = 5;
    ASSERT_TRUE(CalcAll({}));
    EXPECT_EQ(a3(16), 0);
}

// A-8-4 through every part. Part II: 100 h at 30 and 500 h at 25.5, weighted over 780 h at
// 15,750 / 600 = 26.25, 20,475, plus 500 for the aides: 20,975. Part III: 100 days at the half
// AHSEA 12.75 (1,275) and at the rate 21.25 (2,125): 3,400. Part IV: the worked example,
// 2,030. Part V: with 500 and 300, 27,205; a cost of 30,000 leaves 2,795, which A-3 line 15
// takes negated for a provider of type 4.
TEST_F(A8WholeReport, TheA84ExcessReachesA3ForType4) {
    set("A84p1", 1, 1, 52);
    const double hours[] = {100, 0, 0, 500, 0, 0, 50, 0}, ahsea[] = {30, 0, 0, 25.5, 22, 18.4, 10, 8};
    for (int c = 1; c <= 8; ++c) {
        set("A84p1", 7, c, hours[c - 1]);
        set("A84p1", 8, c, ahsea[c - 1]);
    }
    set("A84p1", 3, 1, 100);
    set("A84p1", 6, 1, 21.25);
    const double overtime[] = {100, 50, 0, 30, 20};
    for (int c = 1; c <= 5; ++c) set("A84p4", 29, c, overtime[c - 1]);
    set("A84p5", 42, 1, 500);
    set("A84p5", 43, 1, 300);
    set("A84p5", 45, 1, 30000);
    db().exec("UPDATE A3 SET CCNum = 30 WHERE LineNum = 15");
    ws().ProviderType = 4;
    ASSERT_TRUE(CalcAll({}));
    EXPECT_EQ(rowsText(db(), "SELECT Col_1 FROM A84p5 ORDER BY LineNum").replace("; ", "|"),
              "20975|3400|2030|500|300|27205|30000|2795");
    EXPECT_EQ(a3(15), -2795);

    ws().ProviderType = 5;
    ASSERT_TRUE(CalcAll({}));
    EXPECT_EQ(a3(15), 0);
}

// The report print holds each worksheet once, whichever of its parts it meets first.
TEST_F(A8WholeReport, TheReportPrintHoldsEachWorksheetOnce) {
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    PrintEntireCrf(0, {}, {});
    ASSERT_EQ(printer->jobs.size(), 1u);
    QFile f(PrintFilePath("12-3456").chopped(4) + ".PRT");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QStringList lines = ReadPrintFileLines(f.readAll());
    // A-8-3 and A-8-5's four letters (each a print of its own) carry a Part VI, A-8-4 its
    // respiratory Part V; all three worksheets a Part I.
    EXPECT_EQ(lines.filter("PART VI - COMPUTATION OF THERAPY LIMITATION AND EXCESS COST ADJUSTMENT").size(), 1 + 4);
    EXPECT_EQ(lines.filter("PART V - COMPUTATION OF RESPIRATORY THERAPY LIMITATION").size(), 1);
    EXPECT_EQ(lines.filter("PART I - GENERAL INFORMATION").size(), 2 + 4);
}
