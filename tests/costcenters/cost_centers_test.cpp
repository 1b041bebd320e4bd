/*
 * Checks the cost center list a new report starts with, then the functions that find a line's last
 * component, its group number and its six-character text. Each test makes its own fixture, and the
 * rows it reads or changes go through that fixture's database. The functions under test take no
 * database, yet their answers follow the rows the test inserts and deletes.
 */
#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;

namespace {

struct NewList {
    test::TempReport r;
    // The member r is constructed before this body runs, so the report is there when the MAKE_
    // calls, which are handed no database, need one.
    NewList() {
        MAKE_Worksheets();
        MAKE_Master({"2088", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy"});
        MAKE_CostCenters();
    }
};

}  // namespace

TEST(CostCenterList, DefaultList) {
    NewList n;
    auto& d = n.r.db();
    EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters").toInt(), 61);
    // Lines run to 64; leaving out these three gives the 61 above.
    EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters WHERE LineNum IN (28, 39, 44)").toInt(), 0);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters WHERE LineNum <> CCNum OR CCGroup <> LineNum * 100 "
                       "OR LineType <> 'S'").toInt(), 0);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM DeletedCCs").toInt(), 0);
    EXPECT_EQ(d.fieldNames("DeletedCCs"), d.fieldNames("CostCenters"));
    for (const char* item : {"CostCenters", "DeletedCCs"}) {
        const auto row = d.queryOne("SELECT Calc_Lvl, ItemName FROM Worksheets WHERE Item = ?", {item});
        // Stops the test here, since the row is dereferenced next.
        ASSERT_TRUE(row) << item;
        EXPECT_EQ((*row)[0].toInt(), 999);
        EXPECT_TRUE((*row)[1].isNull());
    }
    // Master counts: 61 typed, 14 general service, 2 capital (lines 1, 2), 1 employee benefits (3).
    const auto m = d.queryOne("SELECT AllCCs, GenSvcCCs, CapitalCCs, EmpBenCCs FROM Master");
    EXPECT_EQ((*m)[0].toInt(), 61);
    EXPECT_EQ((*m)[1].toInt(), 14);
    EXPECT_EQ((*m)[2].toInt(), 2);
    EXPECT_EQ((*m)[3].toInt(), 1);

    auto name = [&](int line) { return d.scalar("SELECT CCName FROM CostCenters WHERE LineNum = ?", {line}).toString(); };
    EXPECT_EQ(name(13), name(14));
    // The trailing blank is part of the stored name.
    EXPECT_EQ(name(27), QStringLiteral("Other CORF "));
    EXPECT_EQ(name(38), QStringLiteral("Other CMHC "));
    EXPECT_EQ(name(43), QStringLiteral("Other Other Providers "));
    EXPECT_EQ(name(60), QStringLiteral("Other Non-Reimbursable "));

    const auto four = d.queryOne("SELECT * FROM CostCenters WHERE LineNum = 4");
    EXPECT_EQ((*four)["StatLabel1"].toString(), QStringLiteral("(Accum"));
    EXPECT_EQ((*four)["ColLabel2"].toString(), QStringLiteral("trative &"));
    EXPECT_EQ((*four)["StatCode"].toInt(), 3);
    EXPECT_EQ((*four)["MaxLines"].toInt(), 100);
    const auto nine = d.queryOne("SELECT ColLabel2, ColLabel3 FROM CostCenters WHERE LineNum = 9");
    // An unused label is NULL, not an empty text.
    EXPECT_TRUE((*nine)[0].isNull());
    EXPECT_TRUE((*nine)[1].isNull());
    const auto forty = d.queryOne("SELECT CCType, MaxLines, StatCode, StatLabel1 FROM CostCenters WHERE LineNum = 40");
    EXPECT_EQ((*forty)[0].toString(), QStringLiteral("R"));
    EXPECT_TRUE((*forty)[1].isNull());
    EXPECT_TRUE((*forty)[2].isNull());
    EXPECT_TRUE((*forty)[3].isNull());
    const std::pair<int, const char*> types[] = {{15, "I"}, {20, "I"}, {21, "A"}, {29, "A"}, {33, "A"},
                                                 {34, "O"}, {36, "O"}, {37, "R"}, {43, "R"}, {45, "N"}, {64, "N"}};
    for (auto [line, type] : types)
        EXPECT_EQ(d.scalar("SELECT CCType FROM CostCenters WHERE LineNum = ?", {line}).toString(),
                  QString::fromLatin1(type)) << line;
}

TEST(CostCenterList, LastComponentGroupAndFormat) {
    NewList n;
    auto& d = n.r.db();
    // 4.04 is left out so that the run of components breaks before 4.05.
    for (double c : {4.01, 4.02, 4.03, 4.05})
        d.exec("INSERT INTO CostCenters (LineNum, CCNum) VALUES (?, ?)", {c, c});
    EXPECT_DOUBLE_EQ(GetLastComponent(4.01, false), 4.03);
    EXPECT_DOUBLE_EQ(GetLastComponent(4, false), 4.03);
    // With true the answer is the highest number a component could have, whatever rows exist.
    EXPECT_DOUBLE_EQ(GetLastComponent(4.01, true), 4.99);
    EXPECT_DOUBLE_EQ(GetLastComponent(13, true), 13.99);
    d.exec("DELETE FROM CostCenters WHERE CCNum = 4.02");
    // The run now breaks straight after 4.01, though 4.03 is still there.
    EXPECT_DOUBLE_EQ(GetLastComponent(4.01, false), 4.01);
    EXPECT_DOUBLE_EQ(GetLastComponent(7.5, false), 7.5);  // x itself need not exist

    EXPECT_EQ(GetCCGroup(4.01), 401);
    EXPECT_EQ(GetCCGroup(64), 6400);
    // In binary floating point 4.35 * 100 falls just below 435, so cutting off the fraction would
    // give 434.
    EXPECT_EQ(GetCCGroup(4.35), 435);
    // Blanks stand in for the point and decimals of a whole number, keeping the digits aligned.
    EXPECT_EQ(FormatCCNum(4), QStringLiteral("  4   "));
    EXPECT_EQ(FormatCCNum(4.01), QStringLiteral("  4.01"));
    EXPECT_EQ(FormatCCNum(64), QStringLiteral(" 64   "));
    EXPECT_EQ(FormatCCNum(13), QStringLiteral(" 13   "));
    EXPECT_EQ(FormatCCNum(13.5), QStringLiteral(" 13.50"));
}

