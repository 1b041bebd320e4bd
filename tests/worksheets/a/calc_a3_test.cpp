#include "worksheets/a/a_report.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::FieldSpec;
using db::Value;
using test::AReport;
using test::logText;

namespace {

const Value null;

// A small stand-in for a part of A-8-3, A-8-4 or A-8-5: the line and column that A-3 reads.
void a8Table(AReport& r, const QString& name, const Value& line, const Value& col1) {
    db::TableSchema t;
    t.name = name;
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::dbl("Col_1")};
    r.db().createTable(t);
    // A null line leaves the table registered but without rows. That is how
    // MissingSourceRowsAndLinesAreReported gets a live source that lacks its line.
    if (!line.isNull()) r.db().exec("INSERT INTO " + db::quoteIdent(name) + " (LineNum, Col_1) VALUES (?, ?)", {line, col1});
    // Creating the table is not enough: without an entry in the list of worksheets CALC_A3 deletes
    // the table and carries nothing from it. A name that has no registered level is entered at
    // level 0.
    EditWorksheets(name, "Make", RegisteredCalcLevel(name).value_or(0));
}

const double kCarried[] = {13, 14, 15, 16, 17, 17.1, 17.2, 17.3, 22};

// Amounts of lines 13 to 17.3 and 22, "13:0 14:0 ...".
QString carried(AReport& r) {
    QStringList out;
    for (double l : kCarried) out << QString::number(l) + ":" + r.cell("A3", "Amount", l).debugText();
    return out.join(' ');
}

}  // namespace

TEST(CalcA3, NewReportCarriesZeroQuietly) {
    AReport r;
    const auto log = r.calc(CALC_A3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(carried(r), "13:0 14:0 15:0 16:0 17:0 17.1:0 17.2:0 17.3:0 22:0");
    EXPECT_EQ(r.calcErrors("A3").toInt(), 0);
}

TEST(CalcA3, RelatedOrganizationsAndPhysiciansNeedNoCostCenter) {
    AReport r;
    r.db().exec("UPDATE A31pB SET Col_5 = 1500 WHERE SeqNum = 999");
    r.db().exec("UPDATE A82 SET Adjustment = 300 WHERE LineNum = 101");
    r.a3(13, 999, null);  // typed into a carried line: replaced
    const auto log = r.calc(CALC_A3);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(carried(r), "13:-1500 14:-300 15:0 16:0 17:0 17.1:0 17.2:0 17.3:0 22:-1800");
}

TEST(CalcA3, ProviderTypeDecidesWhichLimitationExcessesCarry) {
    struct Case {
        int providerType;
        const char* want;
    };
    // The six source amounts differ, so a line that reads the wrong table shows up in the string.
    // Type 4 carries them all: 800 + 600 + 100 + 200 + 300 + 400 = 2400. Types 1 to 3 keep 300 and
    // 400, which makes 700, and type 5 keeps just the 300 from A85p6O.
    const Case cases[] = {
        {1, "13:0 14:0 15:0 16:0 17:0 17.1:0 17.2:-300 17.3:-400 22:-700"},
        {2, "13:0 14:0 15:0 16:0 17:0 17.1:0 17.2:-300 17.3:-400 22:-700"},
        {3, "13:0 14:0 15:0 16:0 17:0 17.1:0 17.2:-300 17.3:-400 22:-700"},
        {4, "13:0 14:0 15:-800 16:-600 17:-100 17.1:-200 17.2:-300 17.3:-400 22:-2400"},
        {5, "13:0 14:0 15:0 16:0 17:0 17.1:0 17.2:-300 17.3:0 22:-300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.providerType);
        AReport r;
        // CALC_A3 takes no arguments; it finds the provider type in the working state.
        ws().ProviderType = c.providerType;
        // The six tables exist for every provider type, so a 0 in the expected string comes from
        // the type and not from a missing source.
        a8Table(r, "A84p5", 46, 800);
        a8Table(r, "A83p6", 57, 600);
        a8Table(r, "A85p6R", 65, 100);
        a8Table(r, "A85p6P", 65, 200);
        a8Table(r, "A85p6O", 65, 300);
        a8Table(r, "A85p6S", 65, 400);
        // The preparer names the cost center of each carried line, whatever its amount.
        r.db().exec("UPDATE A3 SET CCNum = 30 WHERE LineNum BETWEEN 15 AND 17.3");
        const auto log = r.calc(CALC_A3);
        EXPECT_EQ(carried(r), c.want);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(r.db().scalar("SELECT count(*) FROM A3 WHERE CCNum = 30 AND CCName = 'Occupational Therapy'").toInt(), 6);
    }
}

TEST(CalcA3, CorfExcessWithoutCostCenterAndWithoutA85Tables) {
    AReport r;
    ws().ProviderType = 4;
    a8Table(r, "A84p5", 46, 800);
    const auto log = r.calc(CALC_A3);
    EXPECT_EQ(carried(r), "13:0 14:0 15:-800 16:0 17:0 17.1:0 17.2:0 17.3:0 22:-800");
    EXPECT_EQ(logText(log), (std::vector<QString>{"E|CRF|There is an amount on line 15 which does not have a "
                                                  "corresponding cost center number entry."}));
    EXPECT_EQ(r.calcErrors("A3").toInt(), 1);
}

TEST(CalcA3, AKilledSourceIsNotRead) {
    AReport r;
    ws().ProviderType = 4;
    a8Table(r, "A84p5", 46, 800);
    // Puts the kill at a later clock time than the registration made by a8Table.
    r.n.r.scope.clock->advance(5);
    EditWorksheets("A84p5", "Kill");
    const auto log = r.calc(CALC_A3);
    EXPECT_EQ(r.cell("A3", "Amount", 15).debugText(), "0");
    // The registry's check deletes the killed worksheet's table; the log says what went, as a
    // warning that the calculation does not count.
    EXPECT_FALSE(r.db().tableExists("A84p5"));
    EXPECT_EQ(logText(log), (std::vector<QString>{"W|A3|CALC_A3: Table A84p5 was deleted because its worksheet is not "
                                                  "live in this report file (it was killed and not made again); line "
                                                  "15 takes nothing from it."}));
    EXPECT_EQ(r.calcErrors("A3").toInt(), 0);
}

TEST(CalcA3, AnUnregisteredSourceIsNotReadAndSaidSo) {
    AReport r;
    ws().ProviderType = 4;
    a8Table(r, "A84p5", 46, 800);
    // Removes the entry that a8Table made and leaves the table itself behind. The table then goes
    // the same way as after a kill, but the log gives another reason.
    r.db().exec("DELETE FROM Worksheets WHERE Item = 'A84p5'");
    const auto log = r.calc(CALC_A3);
    EXPECT_EQ(r.cell("A3", "Amount", 15).debugText(), "0");
    EXPECT_FALSE(r.db().tableExists("A84p5"));
    EXPECT_EQ(logText(log), (std::vector<QString>{"W|A3|CALC_A3: Table A84p5 was deleted because its worksheet is not "
                                                  "live in this report file (the file's list of worksheets has no "
                                                  "entry for it); line 15 takes nothing from it."}));
}

// A missing source row leaves its A3 line at 0 and is an error; a missing A3 line is logged as
// information. The messages follow the line order 13, 14, 15, 17.1, 22, and a sub-line number is
// written with two decimals.
TEST(CalcA3, MissingSourceRowsAndLinesAreReported) {
    AReport r;
    ws().ProviderType = 4;
    a8Table(r, "A84p5", null, null);  // live, without its line 46
    r.db().exec("UPDATE A3 SET CCNum = 30 WHERE LineNum = 15");
    r.db().exec("DELETE FROM A82 WHERE LineNum = 101");
    r.db().exec("DELETE FROM A3 WHERE LineNum IN (13, 17.1, 22)");
    const auto log = r.calc(CALC_A3);
    EXPECT_EQ(logText(log),
              (std::vector<QString>{
                  "I|CRF|CALC_A3: No record found with LineNum=13.",
                  "E|A3|CALC_A3: Line 14 takes its amount from A82 LineNum=101, which was not found; the line is left "
                  "at 0.",
                  "E|A3|CALC_A3: Line 15 takes its amount from A84p5 LineNum=46, which was not found; the line is "
                  "left at 0.",
                  "I|CRF|CALC_A3: No record found with LineNum=17.10.",
                  "I|CRF|CALC_A3: No record found with LineNum=22.",
              }));
    // The three information entries and the two errors both count here: 3 + 2 = 5.
    EXPECT_EQ(r.calcErrors("A3").toInt(), 5);
    EXPECT_EQ(r.cell("A3", "Amount", 14).debugText(), "0");
    EXPECT_EQ(r.cell("A3", "Amount", 15).debugText(), "0");
}

TEST(CalcA3, CostCenterEntries) {
    AReport r;
    r.db().exec("UPDATE CostCenters SET CCName = 'Laundry' WHERE CCNum = 7");
    r.a3(8, 0, 30);      // a number entered ahead of its amount stays
    r.a3(9, 0, 99);      // unknown, nothing to post: quiet
    r.a3(10, 50, 99);    // unknown with an amount: reported, kept
    r.a3(11, 70, null);  // an amount without a cost center
    r.a3(18.01, 100, 4);
    r.a3(19.01, 50, 4);
    r.db().exec("UPDATE A3 SET CCName = 'Stale' WHERE LineNum = 12");
    const auto log = r.calc(CALC_A3);
    EXPECT_EQ(logText(log),
              (std::vector<QString>{
                  "E|CRF|The cost center number [99] was not found in the Cost Centers table.rst",
                  "E|CRF|There is an amount on line 11 which does not have a corresponding cost center number entry.",
              }));
    EXPECT_EQ(r.calcErrors("A3").toInt(), 2);
    const QString sel = "SELECT CCNum, CCName FROM A3 WHERE LineNum = ?";
    EXPECT_EQ(test::rowText(r.db(), sel, {5}), "7|\"Laundry\"");
    EXPECT_EQ(test::rowText(r.db(), sel, {8}), "30|\"Occupational Therapy\"");
    EXPECT_EQ(test::rowText(r.db(), sel, {9}), "99|Null");
    EXPECT_EQ(test::rowText(r.db(), sel, {10}), "99|Null");
    EXPECT_EQ(test::rowText(r.db(), sel, {12}), "Null|Null");
    EXPECT_EQ(test::rowText(r.db(), sel, {18.01}), "4|\"Administrative & General\"");
    // Line 22 sums every line below it, sub-lines included.
    EXPECT_EQ(r.cell("A3", "Amount", 22).debugText(), "270");
}
