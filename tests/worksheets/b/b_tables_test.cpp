#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"
#include "worksheets/b/W_B.h"
#include "worksheets/b/W_B1.h"
#include "worksheets/b/b_columns.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

// A new report file with its registry, identity and the default cost-center list.
struct NewReport : test::NewReport {
    db::Database& d = db();
    // Adds a copy of standard line `from` as cost center n, with the given statistic labels.
    void addCostCenter(double n, int from, const Value& stat1, const Value& stat2) {
        InsertDefaultCostCenter(QStringLiteral("CostCenters"), from);
        d.exec("UPDATE CostCenters SET LineNum = ?, CCNum = ?, StatLabel1 = ?, StatLabel2 = ? "
               "WHERE rowid = (SELECT max(rowid) FROM CostCenters)",
               {n, n, stat1, stat2});
    }
    // Administrative and General as two components, 4.01 and 4.02, in place of line 4.
    void splitAdministrative() {
        d.exec("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01 WHERE LineNum = 4");
        addCostCenter(4.02, 4, "(Accum", "Cost)");
    }
    Value cell(const QString& table, const QString& column, double line) {
        const auto row = d.queryOne(QStringLiteral("SELECT %1 FROM %2 WHERE LineNum = ?")
                                        .arg(db::quoteIdent(column), db::quoteIdent(table)),
                                    {line});
        if (!row) {
            ADD_FAILURE() << table.toStdString() << " has no line " << line;
            return Value(-999);
        }
        return (*row)[0];
    }
    bool isLive(const QString& item, int level) {
        return d.scalar(QStringLiteral("SELECT count(*) FROM Worksheets WHERE Item = ? AND Calc_Lvl = ? AND ") +
                            kLiveRowCondition,
                        {item, level})
                   .toInt() == 1;
    }
};

struct Cell {
    const char* column;
    double line;
    bool null;  // else 0
};

void expectCells(NewReport& n, const QString& table, std::initializer_list<Cell> cells) {
    for (const auto& c : cells) {
        const Value v = n.cell(table, QString::fromLatin1(c.column), c.line);
        if (c.null)
            EXPECT_TRUE(v.isNull()) << c.column << " line " << c.line << " holds " << v.debugText().toStdString();
        else
            EXPECT_EQ(v, Value(0.0)) << c.column << " line " << c.line << " holds " << v.debugText().toStdString();
    }
}

QStringList names(std::initializer_list<const char*> l) {
    QStringList out;
    for (const char* s : l) out << QString::fromLatin1(s);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- column names

TEST(BColumnNames, FromRoundedWholeNumbers) {
    EXPECT_EQ(CCColumnName(4), "CC_400");
    EXPECT_EQ(CCColumnName(4.01), "CC_401");
    EXPECT_EQ(CCColumnName(4.35), "CC_435");  // 100 x 4.35 is 434.999... in binary
    EXPECT_EQ(CCColumnName(1.13), "CC_113");
    EXPECT_EQ(ReconColumnName(10), "Recon_1000");
    EXPECT_EQ(ColumnSuffixOf("Recon_401"), 401);
    EXPECT_FALSE(ColumnSuffixOf("SubTotal_1"));
    for (double bad : {0.0, -4.0, 4.355}) EXPECT_THROW(CCColumnName(bad), db::DbError) << bad;
    EXPECT_THROW(QuotedAmountColumn("CC_4; DROP TABLE B"), db::DbError);
    EXPECT_EQ(QuotedAmountColumn("CC_401"), "\"CC_401\"");
}

TEST(BColumnNames, AccumulatedCostTest) {
    EXPECT_TRUE(IsAccumulatedCost("(Accum", "Cost)"));
    EXPECT_TRUE(IsAccumulatedCost("accumulated", "cost"));
    EXPECT_FALSE(IsAccumulatedCost("(Accum", Value()));
    EXPECT_FALSE(IsAccumulatedCost(Value(), "Cost)"));
    EXPECT_FALSE(IsAccumulatedCost("(Square", "Feet)"));
}

// ---------------------------------------------------------------- B-1

TEST(MakeB1, DefaultListShapeRowsAndRegistry) {
    NewReport n;
    MAKE_B1();
    EXPECT_EQ(n.d.fieldNames("B1"),
              names({"LineNum", "CCNum", "CCName", "CCType", "LineType", "CC_100", "CC_200", "CC_300", "Recon_400",
                     "CC_400", "CC_500", "CC_600", "CC_700", "CC_800", "CC_900", "CC_1000", "CC_1100", "CC_1200",
                     "CC_1300", "CC_1400"}));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM B1").toInt(), 64);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM B1 WHERE LineNum IN (28, 39, 44)").toInt(), 0);
    const auto rows = n.d.query("SELECT LineNum, CCNum, CCName, CCType, LineType FROM B1 WHERE LineNum >= 65 "
                                "ORDER BY LineNum");
    ASSERT_EQ(rows.size(), 3u);
    const char* texts[] = {"Negative Cost Center", "Cost to be Allocated", "Unit Cost Multiplier"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][1].toDouble(), 65 + i);
        EXPECT_EQ(rows[i][2].toString(), QString::fromLatin1(texts[i]));
        EXPECT_EQ(rows[i][3].toString(), "S");
        EXPECT_EQ(rows[i][4].toString(), "N");
    }
    const auto nine = n.d.queryOne("SELECT CCName, CCType FROM B1 WHERE LineNum = 9");
    EXPECT_EQ((*nine)[0].toString(), "Cafeteria");
    EXPECT_EQ((*nine)[1].toString(), "G");

    EXPECT_TRUE(n.isLive("B1", 8));
    EXPECT_TRUE(n.isLive("B1X", 999));
    EXPECT_TRUE(n.isLive("StatLinks", 999));
    EXPECT_EQ(n.d.fieldNames("B1X"), names({"RowCCNum", "ColumnCCNum", "Amount"}));
    EXPECT_EQ(n.d.fieldNames("StatLinks"), names({"FromCCNum", "ToCCNum"}));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM B1X").toInt() + n.d.scalar("SELECT count(*) FROM StatLinks").toInt(), 0);
    EXPECT_THROW(n.d.exec("INSERT INTO B1 (LineNum, CCNum) VALUES (3, 3)"), db::DbError);  // ndxB1
    EXPECT_TRUE(n.r.scope.user->boxes.empty());
}

TEST(MakeB1, StepDownCellPattern) {
    NewReport n;
    MAKE_B1();
    expectCells(n, "B1",
                {{"CC_100", 1, false}, {"CC_100", 2, false}, {"CC_100", 67, false},
                 {"CC_200", 1, true}, {"CC_200", 2, false}, {"CC_200", 67, false},
                 {"Recon_400", 3, true}, {"Recon_400", 4, false}, {"Recon_400", 66, false},
                 {"CC_400", 3, true}, {"CC_400", 4, false}, {"CC_400", 64, false},
                 {"CC_1400", 13, true}, {"CC_1400", 14, false}, {"CC_1400", 15, false}, {"CC_1400", 65, false}});
}

TEST(MakeB1, ReconColumnsFollowTheStatisticLabels) {
    NewReport n;
    n.d.exec("UPDATE CostCenters SET StatLabel1 = 'accumulated', StatLabel2 = 'cost' WHERE LineNum = 5");
    n.d.exec("UPDATE CostCenters SET StatLabel1 = '(Accum', StatLabel2 = NULL WHERE LineNum = 6");
    MAKE_B1();
    const QStringList f = n.d.fieldNames("B1");
    EXPECT_EQ(f.indexOf("Recon_500") + 1, f.indexOf("CC_500"));
    EXPECT_FALSE(f.contains("Recon_600"));
    EXPECT_EQ(f.filter("Recon_").size(), 2);
}

TEST(MakeB1, AdministrativeComponents) {
    NewReport n;
    n.splitAdministrative();
    MAKE_B1();
    const QStringList f = n.d.fieldNames("B1");
    EXPECT_EQ(f.mid(7, 6), names({"CC_300", "Recon_401", "CC_401", "Recon_402", "CC_402", "CC_500"}));
    expectCells(n, "B1",
                {{"Recon_402", 4.01, true}, {"CC_402", 4.01, true}, {"CC_402", 4.02, false},
                 {"CC_401", 4.01, false}, {"Recon_401", 3, true}});
}

TEST(MakeB1, ExistingTableFailsAndKeepsLinksAndOverrides) {
    NewReport n;
    MAKE_B1();
    n.d.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 3)");
    n.d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (5, 3, 12)");
    EXPECT_THROW(MAKE_B1(), db::DbError);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM StatLinks").toInt(), 1);
    EXPECT_EQ(n.d.scalar("SELECT Amount FROM B1X").toDouble(), 12.0);
}

TEST(MakeB1, EmptiesLinksAndMakesMissingSupportTables) {
    NewReport n;
    MAKE_B1();
    n.d.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 3)");
    n.d.dropTable("B1");
    n.d.dropTable("B1X");
    MAKE_B1();
    EXPECT_TRUE(n.d.tableExists("B1X"));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM StatLinks").toInt(), 0);
    EXPECT_TRUE(n.r.scope.user->boxes.empty());
}

TEST(MakeB1, NumberThatCannotNameAColumnLeavesNothingHalfMade) {
    NewReport n;
    n.addCostCenter(5.555, 5, "(Square", "Feet)");
    EXPECT_THROW(MAKE_B1(), db::DbError);
    EXPECT_FALSE(n.d.tableExists("B1"));
    EXPECT_FALSE(n.d.tableExists("B1X"));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Worksheets WHERE Item IN ('B1', 'B1X', 'StatLinks')").toInt(), 0);
}

TEST(MakeB1, TwoDecimalComponentNamesItsColumnByTheRoundedNumber) {
    NewReport n;
    n.addCostCenter(4.35, 5, "(Square", "Feet)");
    MAKE_B1();
    MAKE_B();
    for (const char* t : {"B1", "B"}) {
        const QStringList f = n.d.fieldNames(t);
        EXPECT_EQ(f.indexOf("CC_435"), f.indexOf("CC_400") + 1) << t;
        EXPECT_FALSE(f.contains("CC_434")) << t;
    }
    expectCells(n, "B1", {{"CC_435", 4, true}, {"CC_435", 4.35, false}});
}

// ---------------------------------------------------------------- column kinds and headings

TEST(B1ColumnKinds, AfterMakeAndWithLinksAndOverrides) {
    NewReport n;
    MAKE_B1();
    const std::map<int, int> fresh = {{5, 1},  {6, 1},  {7, 1},  {8, 5},  {9, 6},  {10, 1}, {11, 1}, {12, 1},
                                      {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}};
    EXPECT_EQ(ws().B1ColumnKinds, fresh);

    // Place 7 is CC_300, 8 Recon_400, 9 CC_400, 10 CC_500.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> links;
        std::vector<double> overrideColumns;
        std::map<int, int> expect;
    };
    const Case cases[] = {
        {"salaries to 3, 3 to 5", {{0, 3}, {3, 5}}, {}, {{7, 4}, {10, 3}, {8, 5}, {9, 6}}},
        {"links and an override in 5", {{0, 3}, {3, 5}}, {5}, {{7, 4}, {10, 13}}},
        {"override in 5 without links", {}, {5}, {{7, 1}, {10, 11}}},
        {"exclusion in the accumulated-cost column", {}, {4}, {{8, 5}, {9, 16}}},
        {"link into the accumulated-cost column", {{3, 4}}, {}, {{7, 2}, {8, 5}, {9, 6}}},
        {"link into it with an exclusion", {{3, 4}}, {4}, {{8, 5}, {9, 16}}},
    };
    for (const auto& c : cases) {
        n.d.exec("DELETE FROM StatLinks");
        n.d.exec("DELETE FROM B1X");
        for (const auto& [from, to] : c.links)
            n.d.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (?, ?)", {from, to});
        for (double col : c.overrideColumns)
            n.d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (12, ?, -1)", {col});
        SetB1ColumnKinds();
        EXPECT_EQ(ws().B1ColumnKinds.size(), 15u) << c.name;
        for (const auto& [place, kind] : c.expect) EXPECT_EQ(ws().B1ColumnKinds[place], kind) << c.name << " place " << place;
    }
}

TEST(B1ColumnKinds, ComponentsAndAMissingTable) {
    NewReport n;
    n.splitAdministrative();
    MAKE_B1();
    n.d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (12, 4.02, -1)");
    SetB1ColumnKinds();
    // CC_300 at 7, then Recon_401, CC_401, Recon_402, CC_402.
    EXPECT_EQ(ws().B1ColumnKinds[8], 5);
    EXPECT_EQ(ws().B1ColumnKinds[9], 6);
    EXPECT_EQ(ws().B1ColumnKinds[10], 5);
    EXPECT_EQ(ws().B1ColumnKinds[11], 16);

    const auto before = ws().B1ColumnKinds;
    n.d.dropTable("StatLinks");
    EXPECT_THROW(SetB1ColumnKinds(), db::DbError);
    EXPECT_EQ(ws().B1ColumnKinds, before);
}

TEST(B1ColumnHeadings, DefaultCostCenters) {
    NewReport n;
    const std::pair<int, const char*> cases[] = {
        {1, "Cap Rel Bldgs & Fixtures (Square Feet)"},
        {3, "Employee Benefits  (Gross Salaries)"},
        {4, "Adminis- trative & General ACCUM COST"},
        {9, "Cafeteria   (Meals Served)"},
        {13, "    "},
    };
    for (const auto& [line, heading] : cases) {
        const auto row = n.d.queryOne("SELECT * FROM CostCenters WHERE CCNum = ?", {line});
        ASSERT_TRUE(row);
        EXPECT_EQ(CCColumnHeading(*row), QString::fromLatin1(heading)) << line;
    }
}

// ---------------------------------------------------------------- B

TEST(MakeB, DefaultListShapeRowsAndRegistry) {
    NewReport n;
    MAKE_B();
    EXPECT_EQ(n.d.fieldNames("B"),
              names({"LineNum", "CCNum", "CCName", "CCType", "LineType", "NetExpenses", "CC_100", "CC_200", "CC_300",
                     "SubTotal_1", "CC_400", "CC_500", "CC_600", "CC_700", "CC_800", "CC_900", "CC_1000", "CC_1100",
                     "CC_1200", "CC_1300", "CC_1400", "Total"}));
    EXPECT_EQ(n.d.tableSchema("B").field("CCNum")->type, db::FieldType::Double);
    EXPECT_EQ(n.d.tableSchema("B").field("LineNum")->type, db::FieldType::Currency);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM B").toInt(), 63);
    const auto total = n.d.queryOne("SELECT CCName, CCType, LineType FROM B WHERE LineNum = 66");
    EXPECT_EQ((*total)[0].toString(), "TOTAL");
    EXPECT_TRUE((*total)[1].isNull());
    EXPECT_EQ((*total)[2].toString(), "T");
    const auto negative = n.d.queryOne("SELECT CCName, CCType, LineType FROM B WHERE LineNum = 65");
    EXPECT_EQ((*negative)[0].toString(), "Negative Cost Center");
    EXPECT_EQ((*negative)[1].toString(), "S");
    EXPECT_EQ((*negative)[2].toString(), "N");
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM B WHERE NetExpenses IS NOT NULL").toInt(), 0);
    EXPECT_TRUE(n.isLive("B", 8));
    EXPECT_THROW(n.d.exec("INSERT INTO B (LineNum, CCNum) VALUES (3, 3)"), db::DbError);  // ndxB
    EXPECT_TRUE(n.r.scope.user->boxes.empty());
}

TEST(MakeB, CellPattern) {
    NewReport n;
    MAKE_B();
    expectCells(n, "B",
                {{"CC_100", 1, false}, {"CC_100", 2, true}, {"CC_100", 3, false}, {"CC_100", 66, false},
                 {"CC_200", 1, true}, {"CC_200", 2, false},
                 {"CC_700", 6, true}, {"CC_700", 7, false}, {"CC_700", 65, false},
                 {"SubTotal_1", 1, true}, {"SubTotal_1", 2, true}, {"SubTotal_1", 3, false}, {"SubTotal_1", 66, false},
                 {"Total", 14, true}, {"Total", 15, true}, {"Total", 16, false}, {"Total", 65, false},
                 {"Total", 66, true}});
}

TEST(MakeB, ComponentsAndStartLines) {
    NewReport n;
    n.splitAdministrative();
    n.addCostCenter(4.5, 5, "(Square", "Feet)");
    n.addCostCenter(5.5, 5, "(Square", "Feet)");
    n.addCostCenter(5.6, 5, "(Square", "Feet)");
    MAKE_B();
    const QStringList f = n.d.fieldNames("B");
    EXPECT_EQ(f.mid(8, 5), names({"CC_300", "SubTotal_1", "CC_401", "CC_402", "CC_450"}));
    expectCells(n, "B",
                {{"CC_402", 4.01, false}, {"CC_402", 3, true},
                 {"CC_450", 3, true}, {"CC_450", 4.01, false},
                 {"CC_550", 5.5, true}, {"CC_550", 5.6, true}, {"CC_550", 6, false},
                 {"CC_560", 5.6, true}, {"CC_560", 6, false}});
    const std::pair<double, int> starts[] = {{1, 3}, {2, 2}, {4.02, 4}, {4.5, 4}, {5.5, 6}, {5.6, 6}, {6.49, 6}, {14, 14}};
    for (const auto& [line, start] : starts) EXPECT_EQ(BStartLine(line), start) << line;
}

TEST(MakeB, ReplacesAnExistingTable) {
    NewReport n;
    MAKE_B();
    n.d.exec("UPDATE B SET NetExpenses = 500, CC_100 = 7 WHERE LineNum = 20");
    MAKE_B();
    expectCells(n, "B", {{"NetExpenses", 20, true}, {"CC_100", 20, false}});
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Worksheets WHERE Item = 'B'").toInt(), 1);
}
