/*
 * Checks how the tables B1 and B are made from the list in CostCenters: their column names, rows,
 * registry entries, and which cells start Null and which start 0. The tests create a report, often
 * edit its cost centers, then call MAKE_B1 or MAKE_B. Those calls take no arguments and work on
 * the current report, so list edits have to come before the make. Later sections cover the column
 * kinds kept in ws(), lists of 610 and more cost centers, inserting and deleting a cost center in
 * finished tables, and the refusal of a B1 that would be too wide.
 */
#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/cost_centers.h"
#include "support/cost_centers_for_tests.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"
#include "worksheets/b/worksheet_b.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/b/b_columns.h"
#include "worksheets/b/b_editor_rules.h"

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
            // A missing line is reported as a failure without ending the test. The -999 returned
            // is neither Null nor 0, so expectCells fails on it whichever of the two it wanted.
            ADD_FAILURE() << table.toStdString() << " has no line " << line;
            return Value(-999);
        }
        return (*row)[0];
    }
    bool isLive(const QString& item, int level) {
        // The count must be exactly 1, so an item registered twice fails just as one with another
        // level or no live row does.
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
        // A cell that should be 0 must hold the number 0. Null does not pass for it, because the
        // difference between the two is what these patterns are about.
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
    // SubTotal_1 also ends in a number but yields no suffix. Code that walks all the fields of a
    // table relies on this to pick out the CC_ and Recon_ columns.
    EXPECT_FALSE(ColumnSuffixOf("SubTotal_1"));
    // A number must be positive and have at most two decimals: 4.355 times 100 is 435.5, which is
    // no whole number, so it throws instead of being rounded to a neighbour's name.
    for (double bad : {0.0, -4.0, 4.355}) EXPECT_THROW(CCColumnName(bad), db::DbError) << bad;
    // A column name cannot be bound as an SQL parameter and has to go into the statement as text,
    // so a name with anything after its digits throws before it is quoted.
    EXPECT_THROW(QuotedAmountColumn("CC_4; DROP TABLE B"), db::DbError);
    EXPECT_EQ(QuotedAmountColumn("CC_401"), "\"CC_401\"");
}

TEST(BColumnNames, AccumulatedCostTest) {
    // Both labels have to match. Case, the parentheses and the longer word "accumulated" make no
    // difference, but a Null in either label makes the answer false.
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

    // B1 is registered at level 8, while the two tables that support it, for overrides and links,
    // are registered at 999.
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
    // The test fails if both columns are missing too: indexOf then gives -1 for each, and -1 + 1
    // is not -1.
    EXPECT_EQ(f.indexOf("Recon_500") + 1, f.indexOf("CC_500"));
    EXPECT_FALSE(f.contains("Recon_600"));
    EXPECT_EQ(f.filter("Recon_").size(), 2);
}

TEST(MakeB1, AdministrativeComponents) {
    NewReport n;
    n.splitAdministrative();
    MAKE_B1();
    const QStringList f = n.d.fieldNames("B1");
    // Field 7 is CC_300, after the five descriptive fields, CC_100 and CC_200. Each component
    // brings its own pair, so the Recon_ columns alternate with the CC_ columns instead of
    // standing together.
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
    // MAKE_B1 does not replace an existing B1, unlike MAKE_B with B. The failed call must also
    // leave the links and overrides alone, although a successful make empties the links.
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
    // StatLinks was not dropped, so its old link is still there when B1 is made again and has to
    // be emptied. B1X is missing and has to be created.
    MAKE_B1();
    EXPECT_TRUE(n.d.tableExists("B1X"));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM StatLinks").toInt(), 0);
    EXPECT_TRUE(n.r.scope.user->boxes.empty());
}

TEST(MakeB1, NumberThatCannotNameAColumnLeavesNothingHalfMade) {
    NewReport n;
    n.addCostCenter(5.555, 5, "(Square", "Feet)");
    // 5.555 gives 555.5, which cannot name a column. The throw must leave neither tables nor
    // registry rows behind, or the registry would list items that do not exist.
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
        // 4.35 follows 4 in line order, so its column stands right after CC_400. The check for
        // CC_434 catches a number that was cut off instead of rounded.
        EXPECT_EQ(f.indexOf("CC_435"), f.indexOf("CC_400") + 1) << t;
        EXPECT_FALSE(f.contains("CC_434")) << t;
    }
    expectCells(n, "B1", {{"CC_435", 4, true}, {"CC_435", 4.35, false}});
}

// ---------------------------------------------------------------- column kinds and headings

TEST(B1ColumnKinds, AfterMakeAndWithLinksAndOverrides) {
    NewReport n;
    MAKE_B1();
    // The keys are field positions in B1, from 5, the first after the descriptive fields, to 19.
    // With no links or overrides a plain column has kind 1, a Recon_ column 5 and an
    // accumulated-cost column 6.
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
    // A plain column that is a link's source has kind 2, a recipient 3, and one that is both 4. An
    // override adds 10, so a recipient with one is 13. Links do not change an accumulated-cost
    // column: it stays 6, or 16 with an override. In the first case CC_300 takes from 0 and gives
    // to 5, hence 4, and CC_500 is 3.
    const Case cases[] = {
        {"salaries to 3, 3 to 5", {{0, 3}, {3, 5}}, {}, {{7, 4}, {10, 3}, {8, 5}, {9, 6}}},
        {"links and an override in 5", {{0, 3}, {3, 5}}, {5}, {{7, 4}, {10, 13}}},
        {"override in 5 without links", {}, {5}, {{7, 1}, {10, 11}}},
        {"exclusion in the accumulated-cost column", {}, {4}, {{8, 5}, {9, 16}}},
        {"link into the accumulated-cost column", {{3, 4}}, {}, {{7, 2}, {8, 5}, {9, 6}}},
        {"link into it with an exclusion", {{3, 4}}, {4}, {{8, 5}, {9, 16}}},
    };
    for (const auto& c : cases) {
        // Both tables are emptied so that links and overrides of the previous case do not count in
        // this one. B1 itself is not made again, so the positions stay the same.
        n.d.exec("DELETE FROM StatLinks");
        n.d.exec("DELETE FROM B1X");
        for (const auto& [from, to] : c.links)
            n.d.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (?, ?)", {from, to});
        for (double col : c.overrideColumns)
            n.d.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (12, ?, -1)", {col});
        // The kinds are held in ws() and do not follow SQL changes to the links or overrides, so
        // they have to be set again after each case is written.
        SetB1ColumnKinds();
        // The size is checked before the lookups on the next line, because operator[] on the map
        // adds a missing position with kind 0 and would change the count.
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
    // The override belongs to 4.02, so 4.01 keeps the plain accumulated-cost kind 6 while CC_402
    // at position 11 becomes 16.
    EXPECT_EQ(ws().B1ColumnKinds[9], 6);
    EXPECT_EQ(ws().B1ColumnKinds[10], 5);
    EXPECT_EQ(ws().B1ColumnKinds[11], 16);

    // A table missing: the kinds of before are no longer true of B-1, and none are kept.
    n.d.dropTable("StatLinks");
    EXPECT_THROW(SetB1ColumnKinds(), db::DbError);
    EXPECT_TRUE(ws().B1ColumnKinds.empty());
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
    // Both typed values are gone: NetExpenses is Null again and CC_100 is back to 0. The registry
    // row is replaced too and not added a second time.
    expectCells(n, "B", {{"NetExpenses", 20, true}, {"CC_100", 20, false}});
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Worksheets WHERE Item = 'B'").toInt(), 1);
}

// ---------------------------------------------------------------- whole tables on a long list

namespace {

// Nine components on every line of the default list (line 4 divided into 4.01 to 4.10), the
// general-service ones with the statistic labels of their line: 610 cost centers.
void addNineComponentsToEveryLine(db::Database& d) {
    d.exec("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, LineType = 'U' WHERE LineNum = 4");
    for (const auto& r : d.query("SELECT LineNum, CCType, StatLabel1, StatLabel2 FROM CostCenters ORDER BY LineNum")) {
        // Cutting off the decimals turns 4.01 back into 4, which selects the different component
        // range for that line.
        const int line = static_cast<int>(r[0].toDouble());
        for (int c = line == 4 ? 2 : 1; c <= (line == 4 ? 10 : 9); ++c) {
            // The sum of a line and a fraction can be slightly off in binary, so it is rounded
            // before it serves as a key that other code compares and turns into a column name.
            const double n = CCRound(line + c / 100.0);
            d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines, StatLabel1, "
                   "StatLabel2) VALUES (?, ?, ?, ?, ?, 'U', 1, ?, ?)",
                   {n, n, QStringLiteral("Part %1").arg(n), GetCCGroup(n), r[1], r[2], r[3]});
        }
    }
}

// The general-service cost centers: column name and line.
std::vector<std::pair<QString, double>> generalColumns(db::Database& d) {
    std::vector<std::pair<QString, double>> out;
    for (const auto& r : d.query("SELECT CCNum, LineNum FROM CostCenters WHERE CCType = 'G' ORDER BY LineNum"))
        out.emplace_back(CCColumnName(r[0].toDouble()), r[1].toDouble());
    return out;
}

// Every cell of B against the rules of its make; the rows in line order, 65 and 66 last.
void expectWholeB(db::Database& d) {
    std::vector<double> lines;
    for (const auto& r : d.query("SELECT LineNum FROM CostCenters ORDER BY LineNum")) lines.push_back(r[0].toDouble());
    lines.push_back(65);
    lines.push_back(66);
    // The rows are read in the order they were inserted and compared with the sorted list, so a B
    // filled out of line order fails even if its cells are right.
    const auto rows = d.query("SELECT * FROM B ORDER BY rowid");
    // The sizes must match before the loop, which indexes lines by the row's position.
    ASSERT_EQ(rows.size(), lines.size());
    const auto general = generalColumns(d);
    const QStringList fields = d.fieldNames("B");
    int wrong = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const double line = row["LineNum"].toDouble();
        EXPECT_EQ(line, lines[i]);
        auto expect = [&](const QString& column, bool zero) {
            const Value v = row[static_cast<int>(fields.indexOf(column))];
            if (zero ? v != Value(0.0) : !v.isNull()) {
                // Wrong cells are all counted but only the first five are described. On the long
                // list there are more than 85,000 cells, and one broken rule would otherwise flood
                // the output.
                if (++wrong <= 5) ADD_FAILURE() << column.toStdString() << " line " << line << " holds " << v.debugText().toStdString();
            }
        };
        for (const auto& [column, ccLine] : general)
            expect(column, line >= BStartLine(ccLine) || (CCRound(ccLine) == 1 && line == 1));
        expect("SubTotal_1", line >= 3);
        expect("Total", line >= 16 && line <= 65);
        expect("NetExpenses", false);
    }
    EXPECT_EQ(wrong, 0);
}

// Every statistic cell of B-1: Null above its column's line, else a number (0 unless typed).
void expectStepDownPattern(db::Database& d) {
    const QStringList fields = d.fieldNames("B1");
    int wrong = 0;
    for (const auto& row : d.query("SELECT * FROM B1")) {
        const double line = row["LineNum"].toDouble();
        for (int i = 0; i < fields.size(); ++i) {
            const QString& f = fields[i];
            const auto k = ColumnSuffixOf(f);
            if (!k) continue;
            const Value v = row[i];
            // The suffix is a hundred times the number, so 1305 stands for 13.05. This takes a
            // cost center's number to be the same as its line, which holds in the lists used here.
            const bool above = line < CCRound(*k / 100.0);
            // From its line down a cell only has to be a number, because the caller types 42 into
            // one of them before checking again.
            if (above ? !v.isNull() : !v.isNumber())
                if (++wrong <= 5) ADD_FAILURE() << f.toStdString() << " line " << line << " holds " << v.debugText().toStdString();
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(MakeB, EveryCellOnAListOf610) {
    NewReport n;
    addNineComponentsToEveryLine(n.d);
    ASSERT_EQ(n.d.scalar("SELECT count(*) FROM CostCenters").toInt(), 610);
    MAKE_B();
    EXPECT_EQ(n.d.fieldNames("B").size(), 6u + 140 + 2);  // 14 general-service lines of 10
    expectWholeB(n.d);
    {
        // Making this second report after the first makes it the current one, so MAKE_B fills its
        // B. The same cell rules are thereby checked on the default list.
        NewReport small;
        MAKE_B();
        expectWholeB(small.d);
    }
}

TEST(MakeB1, StepDownPatternOnAListOf610AndThroughChanges) {
    NewReport n;
    addNineComponentsToEveryLine(n.d);
    MAKE_B1();
    MAKE_B();
    // 140 general-service columns and a Recon_ column for each of line 4's ten components.
    EXPECT_EQ(n.d.fieldNames("B1").size(), 5u + 140 + 10);
    expectStepDownPattern(n.d);
    // A statistic typed in stays with its cost center through the changes.
    n.d.exec("UPDATE B1 SET CC_1305 = 42 WHERE LineNum = 20");

    // 13.01 is already taken, so the components from there on move up by one: 13.05 becomes 13.06,
    // and the 42 has to turn up in CC_1306. Deleting 13.01 afterwards moves it back to CC_1305.
    ASSERT_TRUE(InsertCostCenter(13.01));
    EXPECT_EQ(n.d.fieldNames("B1").size(), 5u + 141 + 10);
    EXPECT_EQ(n.cell("B1", "CC_1306", 20), Value(42.0));
    EXPECT_EQ(n.cell("B1", "CC_1301", 13.01), Value(0.0));
    EXPECT_TRUE(n.cell("B1", "CC_1301", 13).isNull());
    expectStepDownPattern(n.d);
    // B has to follow the change as well, with its new row in line order and its start lines kept.
    expectWholeB(n.d);

    ASSERT_TRUE(DeleteCostCenter(13.01, 0));
    EXPECT_EQ(n.d.fieldNames("B1").size(), 5u + 140 + 10);
    EXPECT_EQ(n.cell("B1", "CC_1305", 20), Value(42.0));
    expectStepDownPattern(n.d);
    expectWholeB(n.d);
}

// B-1 has a column per general-service cost center and one more per accumulated-cost one; a
// table holds at most 2000. A make or a change that would pass that is refused whole, in words.
TEST(MakeB1, MoreColumnsThanATableHoldsAreRefusedWhole) {
    NewReport n;
    // 14 general-service lines and 983 components, all accumulated cost: 5 + 2 x 997 = 1999 columns.
    for (int line = 1; line <= 14; ++line)
        for (int c = 1; c <= (line == 1 ? 73 : 70); ++c) {
            const double x = CCRound(line + c / 100.0);
            n.d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                     "VALUES (?, ?, 'Part', ?, 'G', 'U', 1)",
                     {x, x, GetCCGroup(x)});
        }
    n.d.exec("UPDATE CostCenters SET StatLabel1 = '(Accum', StatLabel2 = 'Cost)' WHERE CCType = 'G'");
    MAKE_B1();
    ASSERT_EQ(n.d.fieldNames("B1").size(), 1999u);

    const QString refusal = "Worksheet B-1 would need 2001 columns, and a worksheet can have at most 2000";
    // One more accumulated-cost cost center: the change is refused before anything moves.
    n.d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines, StatLabel1, "
             "StatLabel2) VALUES (2.71, 2.71, 'One more', 271, 'G', 'U', 1, '(Accum', 'Cost)')");
    // The cost center is already in the list when it is added to the worksheets. It would need two
    // columns, 5 + 2 x 998 = 2001, so the call returns false and shows one message box.
    EXPECT_FALSE(AddCCToWorksheets(2.71));
    ASSERT_EQ(n.r.scope.user->boxes.size(), 1u);
    EXPECT_TRUE(n.r.scope.user->boxes[0].prompt.contains(refusal)) << n.r.scope.user->boxes[0].prompt.toStdString();
    EXPECT_EQ(n.d.fieldNames("B1").size(), 1999u);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM B1 WHERE LineNum = 2.71").toInt(), 0);

    // Made anew from that list, B-1 is refused the same way and the links are kept.
    n.d.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 5)");
    n.d.dropTable("B1");
    // The exception is caught by hand because its text is checked too. Here the refusal is thrown
    // to the caller, whereas AddCCToWorksheets shows it in a box.
    try {
        MAKE_B1();
        ADD_FAILURE() << "B-1 was made with more than 2000 columns";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().startsWith(refusal)) << e.message().toStdString();
    }
    EXPECT_FALSE(n.d.tableExists("B1"));
    // A successful make empties the links, so this one surviving shows that a refused make does
    // not.
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM StatLinks").toInt(), 1);
}

// What the statistics links dialog and the B-1 window write, without a window: a recipient
// taken from another source leaves it in the same change; clearing a source removes its links
// only; a B-1 cell's override is replaced, or removed when none is given.
TEST(MakeB1, LinksAndOverridesAsTheWindowsWriteThem) {
    NewReport n;
    MAKE_B1();
    AddStatLink(0, 3, std::nullopt);
    AddStatLink(0, 5, std::nullopt);
    AddStatLink(2, 6, std::nullopt);
    EXPECT_EQ(StatLinkRecipients(0), (std::vector<double>{3, 5}));
    // Source 0 is a real source and differs from no source at all, so a caller has to test whether
    // there is a value, not whether it is zero.
    EXPECT_EQ(StatLinkSourceOf(5), 0.0);
    EXPECT_EQ(StatLinkSourceOf(4), std::nullopt);

    // The third argument is the source the recipient leaves. Cost center 5 moves from 0 to 2,
    // which keeps it from having two sources at once.
    AddStatLink(2, 5, StatLinkSourceOf(5));
    EXPECT_EQ(StatLinkRecipients(0), (std::vector<double>{3}));
    EXPECT_EQ(StatLinkRecipients(2), (std::vector<double>{5, 6}));
    RemoveStatLinksOf(2);
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM StatLinks").toInt(), 1);

    WriteB1XEntry(5, 3, 12);
    WriteB1XEntry(5, 3, -1);
    // This call takes the two cost centers in the opposite order to WriteB1XEntry.
    EXPECT_TRUE(B1XEntryExists(3, 5));
    // group_concat joins the amounts of all rows, so a leftover first entry would give both 12 and
    // -1 in the text and the comparison would fail.
    EXPECT_EQ(n.d.scalar("SELECT group_concat(Amount) FROM B1X").toDouble(), -1.0);
    WriteB1XEntry(5, 3, std::nullopt);
    EXPECT_FALSE(B1XEntryExists(3, 5));
}

TEST(BColumnNames, StepDownPatternOfAnyTable) {
    test::TempReport r;
    auto& d = r.db();
    d.exec("CREATE TABLE T (LineNum CURRENCY, Other DOUBLE, CC_400 DOUBLE, Recon_401 DOUBLE, CC_401 DOUBLE)");
    for (double line : {2.0, 4.0, 4.01, 5.0})
        d.exec("INSERT INTO T (LineNum, Other, CC_400, Recon_401, CC_401) VALUES (?, NULL, ?, NULL, 7)",
               {line, line == 5.0 ? db::Value() : db::Value(9.0)});
    ApplyStepDownPattern("T");
    auto col = [&](const char* c) {
        QStringList out;
        for (const auto& row : d.query(QStringLiteral("SELECT %1 FROM T ORDER BY LineNum").arg(c)))
            out << row[0].debugText();
        return out.join(',');
    };
    EXPECT_EQ(col("CC_400"), QStringLiteral("Null,9,9,0"));
    EXPECT_EQ(col("Recon_401"), QStringLiteral("Null,Null,0,0"));
    EXPECT_EQ(col("CC_401"), QStringLiteral("Null,Null,7,7"));
    EXPECT_EQ(col("Other"), QStringLiteral("Null,Null,Null,Null"));

    d.exec("CREATE TABLE Plain (LineNum CURRENCY, Amount DOUBLE)");
    d.exec("INSERT INTO Plain VALUES (1, NULL)");
    // A table without any CC_ or Recon_ column is accepted and left unchanged.
    ApplyStepDownPattern("Plain");
    EXPECT_TRUE(d.scalar("SELECT Amount FROM Plain").isNull());
}
