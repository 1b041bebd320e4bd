#include "core/registry.h"
#include "import/import_copy.h"
#include "import/import_run.h"
#include "import_fixture.h"
#include "support/holding_program.h"
#include "shell/report_file.h"
#include "worksheets/b/worksheet_b1.h"

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <map>
#include <optional>

namespace brevane::test {
namespace {

using Shade = CostCenterMapping::Shade;

// ---------------------------------------------------------------- the mapping

TEST(CostCenterDisplay, NumberFieldHasTheUnitsDigitSecond) {
    struct Case {
        double n;
        const char* name;
        const char* text;
    };
    for (const Case& c :
         {Case{1.01, "Bldg", " 1.01 Bldg"}, Case{10.01, "Annex", "10.01 Annex"}, Case{1, "Bldg", " 1    Bldg"},
          Case{10, "Central", "10    Central"}, Case{64.01, "Gift", "64.01 Gift"}}) {
        EXPECT_EQ(CostCenterDisplayText({c.n, c.name}), QString(c.text)) << c.n;
        EXPECT_EQ(DisplayTextNumber(c.text), c.n) << c.n;
    }
    // A name that begins with digits does not touch the number.
    EXPECT_EQ(DisplayTextNumber("10.01 2nd floor clinic"), 10.01);
    EXPECT_FALSE(DisplayTextNumber("      (None)").has_value());
}

TEST(CostCenterMapping, PairsEqualNumbersAndOffersTheRestAboveTheLastLineToo) {
    const std::vector<ImportCostCenter> mine = {{1, "Bldg"}, {4.01, "Admin"}, {30, "CMHC"}, {64, "Gift Shop"}};
    const std::vector<ImportCostCenter> other = {
        {1, "Bldg"}, {4.01, "Administration"}, {4.02, "Fiscal"}, {64, "Gift Shop"}, {64.01, "Annex"}};
    CostCenterMapping m = CostCenterMapping::Propose(mine, other);
    ASSERT_EQ(m.rows().size(), 4u);
    EXPECT_EQ(m.shade(0), Shade::Same);
    EXPECT_EQ(m.shade(1), Shade::SameNumber);  // 4.01 under another name
    EXPECT_EQ(m.shade(2), Shade::Empty);       // 30 that the other file lacks
    EXPECT_EQ(m.shade(3), Shade::Same);
    auto offered = [&] {
        QStringList out;
        for (const auto& c : m.offered()) out << CostCenterDisplayText(c);
        return out.join('|');
    };
    // 64.01 lies above this file's last line and can still be chosen.
    EXPECT_EQ(offered(), " 4.02 Fiscal|64.01 Annex");

    // 4.02 chosen on the row of 4.01: red, and the 4.01 it held is offered again.
    ASSERT_TRUE(m.assign(1, 4.02));
    EXPECT_EQ(m.shade(1), Shade::OtherNumber);
    EXPECT_EQ(offered(), " 4.01 Administration|64.01 Annex");
    EXPECT_EQ(m.rowReceiving(4.02)->current.number, 4.01);
    EXPECT_EQ(m.rowReceiving(4.01), nullptr);
    // A number that is not offered is refused; "(None)" frees the row's cost center.
    EXPECT_FALSE(m.assign(2, 4.02));
    ASSERT_TRUE(m.assign(0, std::nullopt));
    EXPECT_EQ(m.shade(0), Shade::Empty);
    EXPECT_EQ(offered(), " 1    Bldg| 4.01 Administration|64.01 Annex");
    EXPECT_TRUE(m.anyMapped());
    m.assign(1, std::nullopt);
    m.assign(3, std::nullopt);
    EXPECT_FALSE(m.anyMapped());
}

// ---------------------------------------------------------------- the copies, worksheet by worksheet

// The other file's A: Salaries = 100 x the line number, Other = 7, and a group code that is
// not this file's on 4.02.
void fillOtherA(db::Database& o) {
    o.exec("UPDATE A SET Salaries = round(LineNum * 100, 2), Other = 7 WHERE LineNum < 65");
    o.exec("UPDATE A SET CCGroup = 999 WHERE LineNum = 4.02");
}

TEST(ImportA, MappedRowsTakeTheOtherFilesAmountsAndKeepTheirOwnNumberNameAndGroup) {
    TwoReports t(fillOtherA, [](db::Database& m) {
        // A cost center that the mapping still shows but the list has lost since.
        m.exec("UPDATE A SET Salaries = 5");
    });
    CostCenterMapping map = t.proposed();
    const int row401 = 3;  // 1, 2, 3, 4.01
    ASSERT_EQ(map.rows()[row401].current.number, 4.01);
    ASSERT_TRUE(map.assign(row401, 4.02));
    // This file's 1 loses its cost center: the mapping walks on past it.
    t.db().exec("DELETE FROM CostCenters WHERE LineNum = 1");
    // The other file's A lacks line 2.
    t.tamperWithOther([](db::Database& o) { o.exec("DELETE FROM A WHERE LineNum = 2"); });
    const auto log = t.run({"A"}, map);

    struct Case {
        double line;
        const char* row;  // CCNum|CCName|CCGroup|Salaries|Other
    };
    for (const Case& c : {
             Case{3, "3|\"Employee Benefits\"|300|300|7"},
             Case{4.01, "4.01|\"Admin\"|401|402|7"},              // from 4.02, group code this file's
             Case{2, "2|\"Cap Rel Costs-Mvble Equip\"|200|0|0"},  // nothing to take: the make's zeros
             Case{30, "30|\"Occupational Therapy\"|3000|3000|7"},
             Case{65, "Null|\"TOTAL\"|Null|0|0"},
         }) {
        EXPECT_EQ(rowText(t.db(), "SELECT CCNum, CCName, CCGroup, Salaries, Other FROM A WHERE LineNum = ?", {c.line}),
                  QString(c.row))
            << c.line;
    }
    EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM A WHERE LineNum = 1"), "0");
    // The other file's rows that no mapping row takes, 4.01 among them now, are named too.
    QStringList messages;
    for (const auto& r : log) messages << r.level + " " + r.form + " " + r.message;
    EXPECT_EQ(messages.join('\n'),
              "E A Unable to find line number 1 in the current CRF.  This cost center was not imported.  Not "
              "imported: worksheet A, line 1, cost center 1, Salaries 100, Other 7.\n"
              "E A Unable to find line number 2 in the CRF being imported.\n"
              "W A Warning: The cost center '4.01' was not mapped into the current CRF.  Not imported: worksheet A, "
              "line 4.01, cost center 4.01, Salaries 401, Other 7.\n"
              "W A Warning: The cost center '30.01' was not mapped into the current CRF.  Not imported: worksheet A, "
              "line 30.01, cost center 30.01, Salaries 3001, Other 7.\n"
              "W A Warning: The cost center '64.01' was not mapped into the current CRF.  Not imported: worksheet A, "
              "line 64.01, cost center 64.01, Salaries 6401, Other 7.");
    EXPECT_EQ(registryText(t.db(), "A"), "level 7, live, \"A\"");
}

TEST(ImportA82, LinesOfMappedCostCentersAreRenumberedAndKeepTheirIdentifier) {
    TwoReports t([](db::Database& o) {
        o.exec(
            "INSERT INTO A82 (LineNum, [A_Line#], CC_Phys_ID, Remuneration) VALUES "
            "(1, 30, 'Dr. Smith', 1000), (2, 31, 'Dr. Jones', 2000), (3, 4.02, 'Dr. O''Neil \"Jr\"', 3000)");
        o.exec("UPDATE A82 SET [A_Line#] = 65, Remuneration = 6000 WHERE LineNum = 101");
    });
    CostCenterMapping map = t.proposed();
    map.assign(3, 4.02);  // 4.01 <- 4.02
    for (int r = 0; r < static_cast<int>(map.rows().size()); ++r)
        if (map.rows()[r].current.number == 31) map.assign(r, std::nullopt);
    const auto log = t.run({"A82"}, map);
    EXPECT_EQ(rowsText(t.db(), "SELECT LineNum, [A_Line#], CC_Phys_ID, Remuneration FROM A82 ORDER BY LineNum"),
              "1|30|\"Dr. Smith\"|1000; 2|4.01|\"Dr. O'Neil \"Jr\"\"|3000; 101|0|\"TOTAL\"|6000");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message,
              "Warning: The cost center '31' was not mapped into the current CRF.  Not imported: worksheet A82, line "
              "2, cost center 31, Remuneration 2000.");
    EXPECT_EQ(log[0].level, "W");
    EXPECT_EQ(log[0].form, "A82");
}

TEST(ImportB1, StatisticsMoveToTheMappedRowAndColumnAndTheLinksAreCleared) {
    TwoReports t(
        [](db::Database& o) {
            o.exec("UPDATE B1 SET CC_402 = round(LineNum * 10, 2), CC_100 = 11 WHERE LineNum >= 5");
            o.exec("UPDATE B1 SET CC_402 = 555 WHERE LineNum = 66");
        },
        [](db::Database& m) {
            m.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (1, 2)");
            m.exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (30, 1, 5)");
        });
    ASSERT_TRUE(t.db().fieldNames("B1").contains("CC_401"));
    CostCenterMapping map = t.proposed();
    map.assign(3, 4.02);  // 4.01 <- 4.02
    const auto log = t.run({"B1"}, map);
    struct Case {
        double line;
        const char* cells;  // CC_100|CC_401
    };
    for (const Case& c : {Case{30, "11|300"}, Case{5, "11|50"}, Case{66, "11|555"}, Case{64, "11|640"}})
        EXPECT_EQ(rowText(t.db(), "SELECT CC_100, CC_401 FROM B1 WHERE LineNum = ?", {c.line}), QString(c.cells))
            << c.line;
    EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM StatLinks"), "0");
    EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM B1X"), "0");
    QStringList messages;
    for (const auto& r : log) messages << r.level + " " + r.form + " " + r.message;
    // The other file's 4.01 is left unmapped, and its 30.01 and 64.01 have no row here.
    EXPECT_EQ(messages.join('\n'),
              "W B1 Warning: The cost center '4.01' was not mapped into the current CRF.  Not imported: worksheet "
              "B1, line 4.01, cost center 4.01, no amount.\n"
              "W B1 Warning: The cost center '30.01' was not mapped into the current CRF.  Not imported: worksheet "
              "B1, line 30.01, cost center 30.01, CC_100 11, CC_402 300.1.\n"
              "W B1 Warning: The cost center '64.01' was not mapped into the current CRF.  Not imported: worksheet "
              "B1, line 64.01, cost center 64.01, CC_100 11, CC_402 640.1.");
}

// A general-service cost center of the other file mapped onto one of this file's that has no
// B-1 column: its statistics have no place here, and the lines holding them are named.
TEST(ImportB1, AColumnWithoutAPlaceHereIsNamedWithItsLines) {
    TwoReports t(
        [](db::Database& o) { o.exec("UPDATE B1 SET CC_402 = round(LineNum / 10.0, 2) WHERE LineNum IN (30, 66)"); });
    CostCenterMapping map = t.proposed();
    ASSERT_TRUE(map.assign(t.rowOf(map, 64), 4.02));
    const auto log = t.run({"B1"}, map);
    QStringList messages;
    for (const auto& r : log)
        if (r.message.contains("column")) messages << r.level + " " + r.form + " " + r.message;
    EXPECT_EQ(messages.join('\n'),
              "W B1 Warning: The cost center '4.02' is mapped onto '64', which has no column in worksheet B1 of the "
              "current CRF.  Not imported: worksheet B1, column CC_402, cost center 4.02, line 30 3, line 66 6.6.");
    EXPECT_EQ(t.tally.rowsLeftOut, 1);
}

TEST(ImportC, TotalRowsAndMappedRowsAreCopiedAndARowWithoutAPlaceIsSaid) {
    TwoReports t(
        [](db::Database& o) { o.exec("UPDATE C SET Total_1 = round(CCNum * 10, 2), CCName = 'Their ' || CCName"); });
    CostCenterMapping map = t.proposed();
    int row20 = -1, row45 = -1;
    for (int r = 0; r < static_cast<int>(map.rows().size()); ++r) {
        if (map.rows()[r].current.number == 20) row20 = r;
        if (map.rows()[r].current.number == 45) row45 = r;
    }
    map.assign(row20, std::nullopt);
    map.assign(row45, 20);  // C holds no row of 45
    const auto log = t.run({"C"}, map);
    EXPECT_EQ(rowsText(t.db(), "SELECT CCNum, CCName, Total_1 FROM C WHERE CCNum IN (20, 21, 28, 39) ORDER BY CCNum"),
              "20|\"Medical Social Services\"|0; 21|\"Psychological Services\"|210; 28|\"Their TOTAL\"|280; 39|\"Their "
              "TOTAL\"|390");
    QStringList messages;
    for (const auto& r : log) messages << r.level + " " + r.form + " " + r.message;
    EXPECT_EQ(messages.join('\n'),
              "E C Unable to find line number 45 in the current CRF.  This cost center was not mapped.  Not imported: "
              "worksheet C, line 20, cost center 20, Total_1 200.\n"
              "W C Warning: The cost center '30.01' was not mapped into the current CRF.  Not imported: worksheet C, "
              "line 30.01, cost center 30.01, Total_1 300.1.");
}

// The plain worksheets: the default lines take the other file's values by their keys, the
// other file's extra lines are added.
TEST(ImportMerge, EveryPlainWorksheetTakesTheOtherFilesLinesByTheirKeys) {
    TwoReports t([](db::Database& o) {
        o.exec("UPDATE D SET Col_1 = round(LineNum * 3, 2) WHERE LineNum IN (11.02, 17.01, 12)");
        o.exec("INSERT INTO S1 (LineNum, Description, Amount) VALUES (3.06, 'Lump sum \"six\"', 306)");
        o.exec("UPDATE G SET Description = 'Vending', Col_1 = 20 WHERE LineNum = 20");
        o.exec("UPDATE Sp4 SET Col_1 = 14 WHERE LineNum = 14");
        o.exec(
            "INSERT INTO A31pC (SeqNum, Symbol, Col_2, Col_3) VALUES (1, 'A', 'Owner''s Trust', 50), (2, 'B', 'X', 5)");
        o.exec("INSERT INTO A31pA (Question, Answer) VALUES ('Another question?', 'Y')");
        o.exec("UPDATE A31pA SET Answer = 'Y'");
        // A-3 lines without a cost center, and one added by the preparer.
        o.exec("UPDATE A3 SET Amount = -round(LineNum * 100, 2) WHERE LineNum IN (2, 8, 18)");
        o.exec("INSERT INTO A3 (LineNum, Description, Amount) VALUES (18.01, 'Misc', -5)");
        // Line 5 under another cost center: the line takes it, through the mapping.
        o.exec("UPDATE A3 SET Amount = -55, CCNum = 8 WHERE LineNum = 5");
    });
    const auto log = t.run({"A3", "A31pA", "A31pC", "D", "G", "S1", "Sp4"}, t.proposed());
    EXPECT_TRUE(log.empty()) << log.front().message.toStdString();
    EXPECT_TRUE(t.window->shown.empty());
    EXPECT_FALSE(t.tally.anyLeftOut());
    struct Case {
        const char* sql;
        const char* rows;
    };
    for (const Case& c : {
             Case{"SELECT LineNum, Col_1 FROM D WHERE LineNum IN (11.02, 12, 17.01) ORDER BY LineNum",
                  "11.02|33.06; 12|36; 17.01|51.03"},
             Case{"SELECT Description, Amount FROM S1 WHERE LineNum = 3.06", "\"Lump sum \"six\"\"|306"},
             Case{"SELECT Description, Col_1 FROM G WHERE LineNum = 20", "\"Vending\"|20"},
             Case{"SELECT Col_1 FROM Sp4 WHERE LineNum = 14", "14"},
             Case{"SELECT SeqNum, Symbol, Col_2, Col_3 FROM A31pC ORDER BY SeqNum",
                  "1|\"A\"|\"Owner's Trust\"|50; 2|\"B\"|\"X\"|5"},
             Case{"SELECT Answer FROM A31pA ORDER BY rowid", "\"Y\"; \"Y\""},
             Case{"SELECT LineNum, Amount FROM A3 WHERE LineNum IN (2, 5, 8, 18, 18.01) ORDER BY LineNum",
                  "2|-200; 5|-55; 8|-800; 18|-1800; 18.01|-5"},
             Case{"SELECT CCNum FROM A3 WHERE LineNum = 5", "8"},
         })
        EXPECT_EQ(rowsText(t.db(), c.sql), QString(c.rows)) << c.sql;
    for (const char* item : {"A3", "D", "G", "S1", "Sp4"}) EXPECT_TRUE(TableIsLive(item)) << item;
}

TEST(ImportMerge, SPartIKeepsThisFilesIdentityAndTakesTheProviderType) {
    TwoReports t([](db::Database& o) {
        o.exec("UPDATE Sp1 SET Col_2 = '2', Col_4 = '4', Col_5 = '01/02/1990' WHERE LineNum = 2");
        o.exec("UPDATE Sp1 SET Col_1 = '12 Elm St' WHERE LineNum = 1.01");
    });
    const auto master = rowText(t.db(), "SELECT * FROM Master");
    const auto log = t.run({"Sp1"}, t.proposed());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rowsText(t.db(),
                       "SELECT Col_1, Col_2, Col_4, Col_5 FROM Sp1 WHERE LineNum IN (1, 1.01, 1.03, 2) "
                       "ORDER BY LineNum"),
              "\"Mercy Outpatient\"|Null|Null|Null; \"12 Elm St\"|Null|Null|Null; "
              "\"01/01/2026\"|\"12/31/2026\"|Null|Null; \"12-3456\"|\"2\"|\"4\"|\"01/02/1990\"");
    EXPECT_EQ(ws().ProviderType, 4);
    EXPECT_EQ(rowText(t.db(), "SELECT * FROM Master"), master);
}

// The A-8 parts are plain worksheets too: the part is made again and takes the other file's
// lines by their numbers (a line the other file left as made holds its 0 over this file's 5).
TEST(ImportMerge, AnA8PartTakesTheOtherFilesLines) {
    struct Case {
        const char* item;
        double filled, left;
    };
    for (const Case& c : {Case{"A84p2", 17, 11}, Case{"A85p2R", 20, 15}}) {
        SCOPED_TRACE(c.item);
        const QString table = c.item;
        TwoReports t(
            [&](db::Database& o) {
                ASSERT_TRUE(runCatalogueMake(table));
                o.exec(QStringLiteral("UPDATE %1 SET Col_1 = LineNum * 100 WHERE LineNum = ?").arg(table), {c.filled});
            },
            [&](db::Database& m) {
                ASSERT_TRUE(runCatalogueMake(table));
                m.exec(QStringLiteral("UPDATE %1 SET Col_1 = 5 WHERE LineNum = ?").arg(table), {c.left});
            });
        const auto log = t.run({table}, t.proposed());
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(rowsText(t.db(), QStringLiteral("SELECT LineNum, Col_1 FROM %1 WHERE LineNum IN (%2, %3) ORDER BY "
                                                  "LineNum")
                                       .arg(table)
                                       .arg(c.left)
                                       .arg(c.filled)),
                  QStringLiteral("%1|0; %2|%3").arg(c.left).arg(c.filled).arg(c.filled * 100));
        EXPECT_TRUE(TableIsLive(table));
    }
}

TEST(ImportDispatch, BIsDroppedAndKilledAOneAndUnknownItemsAreLeftAlone) {
    TwoReports t;
    const QString a1Registry = rowText(t.db(), "SELECT * FROM Worksheets WHERE Item = 'A1'");
    const auto a1 = digestsButLogs(t.db())["A1"];
    t.mine->r.scope.clock->advance(60);
    const auto log = t.run({"B", "A1", "A31pB", "Nonsense"}, t.proposed());
    EXPECT_FALSE(t.db().tableExists("B"));
    EXPECT_EQ(registryText(t.db(), "B"), QString("level %1, dead, \"B\"").arg(*RegisteredCalcLevel("B")));
    EXPECT_EQ(rowText(t.db(), "SELECT * FROM Worksheets WHERE Item = 'A1'"), a1Registry);
    EXPECT_EQ(digestsButLogs(t.db())["A1"], a1);
    // A-1 and A-3-1 part B are said not to be imported (this file's hold nothing to name).
    QStringList messages;
    for (const auto& r : log) messages << r.level + " " + r.form + " " + r.message;
    EXPECT_EQ(messages.join('\n'),
              "W A1 Warning: Worksheet A1 is not imported; this CRF's A1 was left as it was.\n"
              "W A31pB Warning: Worksheet A31pB is not imported; this CRF's A31pB was left as it was.\n"
              "W Nonsense Warning: Unrecognized Worksheet (Nonsense) in routine ImpWkshts");
    EXPECT_EQ(t.tally.rowsLeftOut, 0);
    EXPECT_EQ(t.tally.worksheetsLeftAsTheyWere, 1);
}

// B dropped in the very second it was made, or with the clock set back an hour since (the
// autumn change of a local clock), is dead all the same: the report opens again.
TEST(ImportDispatch, BDroppedInTheSecondOfItsMakingOrWithTheClockSetBackLeavesAReportThatOpens) {
    for (const int back : {0, 3600}) {
        SCOPED_TRACE(back);
        TwoReports t;
        const QDateTime made = t.db().scalar("SELECT MakeDate FROM Worksheets WHERE Item = 'B'").toDateTime();
        ASSERT_TRUE(made.isValid());
        t.mine->r.scope.clock->set(made.addSecs(-back));
        t.run({"B"}, t.proposed());
        EXPECT_FALSE(t.db().tableExists("B"));
        EXPECT_EQ(registryText(t.db(), "B"), QString("level %1, dead, \"B\"").arg(*RegisteredCalcLevel("B")));
        const QString path = ws().CrfPath;
        ws().ImportDatabase.reset();
        t.mine->r.close();
        const OpenResult opened = OpenReportFile(path, "Brevane");
        EXPECT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
        EXPECT_FALSE(ws().db().tableExists("B"));
    }
}

// ---------------------------------------------------------------- nothing left behind without a word

// The other file has cost centers this file lacks (the components 4.02 and 64.01, and 30.01,
// which the preparer maps onto this file's own component 33.01), an A-3 adjustment on a
// component line and an A-1 reclassification. Every amount of the chosen worksheets of the
// other file lands on its line here or is named by a line of the "Import" log.
TEST(ImportLeftOut, EveryAmountOfTheOtherFileLandsOrIsNamedInTheLog) {
    TwoReports t(
        [](db::Database& o) {
            o.exec("UPDATE A SET Salaries = 1000 WHERE LineNum = 1");
            o.exec("UPDATE A SET Salaries = 4010 WHERE LineNum = 4.01");
            o.exec("UPDATE A SET Other = 4020 WHERE LineNum = 4.02");
            o.exec("UPDATE A SET Salaries = 3000 WHERE LineNum = 30");
            o.exec("UPDATE A SET Salaries = 30010 WHERE LineNum = 30.01");
            o.exec("UPDATE A SET Other = 640 WHERE LineNum = 64.01");
            o.exec("UPDATE A3 SET Basis = 'A', Amount = -2000, CCNum = 4.01 WHERE LineNum = 2");
            o.exec("UPDATE A3 SET Amount = -55 WHERE LineNum = 5");
            o.exec("UPDATE A3 SET CCNum = 30 WHERE LineNum = 17.2");
            o.exec("UPDATE A3 SET Description = 'Misc', Basis = 'B', Amount = -300, CCNum = 4.02 WHERE LineNum = 18");
            o.exec("UPDATE A3 SET Description = 'Night rent', Basis = 'A', Amount = -700, CCNum = 30.01 "
                   "WHERE LineNum = 19");
            o.exec("INSERT INTO A3 (LineNum, Description, Amount) VALUES (18.01, 'Refund', -5)");
            o.exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
                   "VALUES (1, 1, 'Rent of the night clinic', 'A', 30.01, 5000, 4.02, 5000)");
            o.exec("INSERT INTO A82 (LineNum, [A_Line#], CC_Phys_ID, Remuneration) VALUES "
                   "(1, 30, 'Dr. Smith', 1000), (2, 4.02, 'Dr. Jones', 2000)");
            o.exec("UPDATE A82 SET Remuneration = 3000 WHERE LineNum = 101");
            o.exec("UPDATE B1 SET CC_100 = 11, CC_402 = 7 WHERE LineNum = 30");
            o.exec("UPDATE B1 SET CC_100 = 5 WHERE LineNum = 30.01");
            o.exec("UPDATE B1 SET CC_100 = 3 WHERE LineNum = 64.01");
            o.exec("UPDATE C SET Total_1 = 300 WHERE CCNum = 30");
            o.exec("UPDATE C SET Total_1 = 3001 WHERE CCNum = 30.01");
            o.exec("UPDATE C SET Total_1 = 3301 WHERE CCNum = 39");
        },
        {}, [](db::Database& m) { addCostCenters(m, {{33.01, "Day Treatment Eve", "R"}}); });
    CostCenterMapping map = t.proposed();
    ASSERT_TRUE(map.assign(t.rowOf(map, 33.01), 30.01));
    const QStringList items = {"A", "A1", "A3", "A82", "B1", "C"};
    const QByteArray ownA1 = digestsButLogs(t.db())["A1"];
    const auto log = t.run(items, map);

    const QString unmapped = "Warning: The cost center '%1' was not mapped into the current CRF.  Not imported: ";
    const QStringList expectedLog = {
        "W A " + unmapped.arg("4.02") + "worksheet A, line 4.02, cost center 4.02, Other 4020.",
        "W A " + unmapped.arg("64.01") + "worksheet A, line 64.01, cost center 64.01, Other 640.",
        "W A1 Warning: Worksheet A1 is not imported; this CRF's A1 was left as it was.",
        "W A1 Warning: Worksheet A1 is not imported.  Not imported: worksheet A1, line 1, cost centers 30.01 and "
        "4.02, UpAmount 5000, DnAmount 5000.",
        "W A3 " + unmapped.arg("4.02") + "worksheet A3, line 18, cost center 4.02, Amount -300.",
        "W A82 " + unmapped.arg("4.02") + "worksheet A82, line 2, cost center 4.02, Remuneration 2000.",
        "W B1 " + unmapped.arg("4.02") + "worksheet B1, line 4.02, cost center 4.02, no amount.",
        "W B1 " + unmapped.arg("64.01") + "worksheet B1, line 64.01, cost center 64.01, CC_100 3.",
        "W B1 " + unmapped.arg("4.02") + "worksheet B1, column CC_402, cost center 4.02, line 30 7.",
    };
    QStringList logged;
    for (const auto& r : log) logged << r.level + " " + r.form + " " + r.message;
    EXPECT_EQ(logged.join('\n'), expectedLog.join('\n'));

    // Where each amount went, worked from the mapping: its line here, or the log line naming it.
    struct Account {
        const char* item;
        double line;  // the other file's line (its cost center in C)
        const char* field;
        double amount;
        double landsOn;     // this file's line that holds it now
        int logLine;        // or the log line that names it (-1: it landed)
        const char* named;  // the words of that line that name it
    };
    const std::vector<Account> accounts = {
        {"A", 1, "Salaries", 1000, 1, -1, nullptr},
        {"A", 4.01, "Salaries", 4010, 4.01, -1, nullptr},
        {"A", 4.02, "Other", 4020, 0, 0, "line 4.02, cost center 4.02, Other 4020"},
        {"A", 30, "Salaries", 3000, 30, -1, nullptr},
        {"A", 30.01, "Salaries", 30010, 33.01, -1, nullptr},
        {"A", 64.01, "Other", 640, 0, 1, "line 64.01, cost center 64.01, Other 640"},
        {"A1", 1, "UpAmount", 5000, 0, 3, "line 1, cost centers 30.01 and 4.02, UpAmount 5000"},
        {"A1", 1, "DnAmount", 5000, 0, 3, "DnAmount 5000"},
        {"A3", 2, "Amount", -2000, 2, -1, nullptr},
        {"A3", 5, "Amount", -55, 5, -1, nullptr},
        {"A3", 18, "Amount", -300, 0, 4, "line 18, cost center 4.02, Amount -300"},
        {"A3", 18.01, "Amount", -5, 18.01, -1, nullptr},
        {"A3", 19, "Amount", -700, 19, -1, nullptr},
        {"A82", 1, "Remuneration", 1000, 1, -1, nullptr},
        {"A82", 2, "Remuneration", 2000, 0, 5, "line 2, cost center 4.02, Remuneration 2000"},
        {"A82", 101, "Remuneration", 3000, 101, -1, nullptr},
        {"B1", 30, "CC_100", 11, 30, -1, nullptr},
        {"B1", 30, "CC_402", 7, 0, 8, "column CC_402, cost center 4.02, line 30 7"},
        {"B1", 30.01, "CC_100", 5, 33.01, -1, nullptr},
        {"B1", 64.01, "CC_100", 3, 0, 7, "line 64.01, cost center 64.01, CC_100 3"},
        {"C", 30, "Total_1", 300, 30, -1, nullptr},
        {"C", 30.01, "Total_1", 3001, 33.01, -1, nullptr},
        {"C", 39, "Total_1", 3301, 39, -1, nullptr},
    };
    const auto keyOf = [](const QString& item) { return item == "C" ? QString("CCNum") : QString("LineNum"); };

    // Every amount the other file holds in these worksheets has its account.
    const QStringList identity = {"LineNum", "CCNum", "SeqNum", "CCGroup", "A_Line#", "UpCCNum", "DnCCNum"};
    size_t amounts = 0;
    for (const QString& item : items) {
        db::Database& o = *ws().ImportDatabase;
        const db::TableSchema schema = o.tableSchema(item);
        for (const auto& row : o.query("SELECT * FROM " + db::quoteIdent(item))) {
            for (const auto& f : schema.fields) {
                const bool number = f.type == db::FieldType::Currency || f.type == db::FieldType::Double ||
                                    f.type == db::FieldType::Integer || f.type == db::FieldType::Long;
                const auto v = row[f.name].asNumber();
                if (!number || identity.contains(f.name, Qt::CaseInsensitive) || !v || *v == 0) continue;
                ++amounts;
                const double line = *row[keyOf(item)].asNumber();
                const auto a = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) {
                    return item == a.item && sameLineNumber(line, a.line) && f.name == a.field;
                });
                if (a == accounts.end())
                    ADD_FAILURE() << "unaccounted: " << item.toStdString() << " line " << line << " "
                                  << f.name.toStdString() << " " << *v;
                else
                    EXPECT_EQ(*v, a->amount) << a->item << " " << a->line << " " << a->field;
            }
        }
    }
    EXPECT_EQ(amounts, accounts.size());
    for (const Account& a : accounts) {
        SCOPED_TRACE(QString("%1 line %2 %3").arg(a.item).arg(a.line).arg(a.field).toStdString());
        if (a.logLine < 0) {
            EXPECT_EQ(rowText(t.db(),
                              QString("SELECT %1 FROM %2 WHERE %3 = ?")
                                  .arg(db::quoteIdent(a.field), db::quoteIdent(a.item), keyOf(a.item)),
                              {a.landsOn}),
                      QString::number(a.amount, 'g', 15));
        } else {
            ASSERT_LT(static_cast<size_t>(a.logLine), log.size());
            EXPECT_TRUE(log[static_cast<size_t>(a.logLine)].message.contains(a.named))
                << log[static_cast<size_t>(a.logLine)].message.toStdString();
        }
    }

    // A-3's lines carry their cost centers through the mapping, the component 4.01 among them;
    // the line whose cost center is not mapped keeps what the make routine gave it.
    EXPECT_EQ(rowsText(t.db(), "SELECT LineNum, Description, Basis, Amount, CCNum FROM A3 "
                               "WHERE LineNum IN (2, 5, 17.2, 18, 18.01, 19) ORDER BY LineNum"),
              "2|\"Investment income\"|\"A\"|-2000|4.01; 5|\"Laundry & linen service\"|Null|-55|7; "
              "17.2|\"Occupational therapy limit adj.\"|\"A-8-5\"|0|30; 18|Null|Null|0|Null; "
              "18.01|\"Refund\"|Null|-5|Null; 19|\"Night rent\"|\"A\"|-700|33.01");
    EXPECT_EQ(digestsButLogs(t.db())["A1"], ownA1);

    // The end of the run says how many rows were left out.
    EXPECT_EQ(t.tally.rowsLeftOut, 7);
    EXPECT_EQ(t.tally.worksheetsLeftAsTheyWere, 0);
    SayImportFinished(t.tally);
    ASSERT_EQ(t.user().boxes.size(), 1u);
    EXPECT_EQ(t.user().boxes[0].prompt,
              "The import finished with rows left out: 7 rows holding amounts in the CRF being imported were not "
              "copied.  Each is named in the View Messages window.");
    EXPECT_EQ(t.user().boxes[0].title, "Import Finished");
    EXPECT_EQ(t.user().boxes[0].buttons, mb::Exclamation);
}

// A worksheet's copy and the lines its log names are written together, in one commit, however many
// rows the log names; a worksheet the import copies nothing of is one commit of its lines; one
// whose copy is undone leaves its one line, written after the undoing.
TEST(ImportLeftOut, AWorksheetAndTheLinesItsLogNamesAreOneCommit) {
    TwoReports t([](db::Database& o) {
        fillOtherA(o);
        o.exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
               "VALUES (1, 1, 'Rent', 'A', 30.01, 5000, 4.02, 5000)");
    });
    t.tamperWithOther([](db::Database& o) { o.exec("UPDATE D SET Col_1 = 'abc' WHERE LineNum = 12"); });
    int commits = 0;
    std::map<QString, int> commitsOf;
    QString item;
    sqlite3_commit_hook(
        ws().db().handle(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
    t.tally = RunImport({"A", "A1", "D"}, t.proposed(), {[&](int, const QString& next) {
                                                            if (!item.isEmpty()) commitsOf[item] = commits;
                                                            item = next;
                                                            commits = 0;
                                                        },
                                                        {}});
    sqlite3_commit_hook(ws().db().handle(), nullptr, nullptr);
    QStringList lines;
    for (const auto& r : logRows("ImportErrLog")) lines << r.form;
    // A: 4.02, 30.01 and 64.01 not mapped; A-1: the word that it is not imported, and its line;
    // D: refused whole.
    EXPECT_EQ(lines, QStringList({"A", "A", "A", "A1", "A1", "D"}));
    EXPECT_EQ(rowText(t.db(), "SELECT Salaries FROM A WHERE LineNum = 30"), "3000");
    EXPECT_EQ(commitsOf, (std::map<QString, int>{{"A", 1}, {"A1", 1}, {"D", 1}}));
}

TEST(ImportLeftOut, TheClosingMessageCountsRowsAndWorksheets) {
    TwoReports t;
    struct Case {
        int rows, worksheets;
        int buttons;
        const char* text;
    };
    for (const Case& c : {
             Case{0, 0, mb::Information,
                  "The import finished.  No row holding an amount in the CRF being imported was left out."},
             Case{1, 0, mb::Exclamation,
                  "The import finished with rows left out: 1 row holding an amount in the CRF being imported was not "
                  "copied.  Each is named in the View Messages window."},
             Case{0, 2, mb::Exclamation,
                  "The import finished with rows left out: 2 worksheets were left as they were.  Each is named in the "
                  "View Messages window."},
             Case{3, 1, mb::Exclamation,
                  "The import finished with rows left out: 3 rows holding amounts in the CRF being imported were not "
                  "copied, and 1 worksheet was left as it was.  Each is named in the View Messages window."},
         }) {
        t.user().boxes.clear();
        ImportTally tally;
        tally.rowsLeftOut = c.rows;
        tally.worksheetsLeftAsTheyWere = c.worksheets;
        SayImportFinished(tally);
        ASSERT_EQ(t.user().boxes.size(), 1u);
        EXPECT_EQ(t.user().boxes[0].prompt, QString(c.text));
        EXPECT_EQ(t.user().boxes[0].buttons, c.buttons);
        EXPECT_EQ(t.user().boxes[0].title, "Import Finished");
    }
}

// A line the database refuses while a worksheet is copied is named in the log: A-8-2 has room
// for 100 lines below its TOTAL line 101, so the other file's 101st mapped line is refused by the
// line index and the others are copied.
TEST(ImportLeftOut, ALineTheDatabaseRefusesIsNamedAndTheOthersAreCopied) {
    TwoReports t([](db::Database& o) {
        for (int line = 1; line <= 102; ++line)
            if (line != 101)
                o.exec("INSERT INTO A82 (LineNum, [A_Line#], CC_Phys_ID, Remuneration) VALUES (?, 30, ?, ?)",
                       {line, QString("Dr. %1").arg(line), line * 10});
    });
    const auto log = t.run({"A82"}, t.proposed());
    EXPECT_EQ(rowText(t.db(), "SELECT count(*), sum(Remuneration) FROM A82 WHERE LineNum < 101"), "100|50500");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message,
              "Error: The current CRF refused a line of the CRF being imported.  Table A82 already has a row with "
              "this LineNum.  Not imported: worksheet A82, line 102, cost center 30, Remuneration 1020.");
    EXPECT_EQ(log[0].level, "E");
    EXPECT_EQ(log[0].form, "A82");
    EXPECT_EQ(t.tally.rowsLeftOut, 1);
}

// ---------------------------------------------------------------- untrusted files

TEST(ImportHostileFile, AWorksheetTheOtherFileCannotGiveWholeIsLeftAsItWas) {
    struct Case {
        const char* what;
        const char* item;
        std::function<void(db::Database&)> tamper;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a field named with a quote", "D",
         [](db::Database& o) { o.exec("ALTER TABLE D ADD COLUMN \"x\"\"); DROP TABLE A; --\" DOUBLE"); },
         "Error: Table D of the CRF being imported does not have the layout of this worksheet (field \"x\"); DROP "
         "TABLE A; --\").  Worksheet D was not imported."},
        {"a field named with brackets", "G", [](db::Database& o) { o.exec("ALTER TABLE G ADD COLUMN \"[Col_1]\""); },
         "Error: Table G of the CRF being imported does not have the layout of this worksheet (field \"[Col_1]\").  "
         "Worksheet G was not imported."},
        {"a B-1 column that is no statistic", "B1",
         [](db::Database& o) { o.exec("ALTER TABLE B1 ADD COLUMN \"CC_1]x\""); },
         "Error: Table B1 of the CRF being imported does not have the layout of this worksheet (field \"CC_1]x\").  "
         "Worksheet B1 was not imported."},
        {"the table missing", "S1", [](db::Database& o) { o.exec("DROP TABLE S1"); },
         "Error: Table S1 was not found in the CRF being imported.  Worksheet S1 was not imported."},
        {"the key field missing", "Sp4",
         [](db::Database& o) {
             // Without the triggers that keep the field exact, which a renamed field would turn into
             // triggers the program does not make (and the whole file would be refused).
             o.exec("DROP TRIGGER cur_Sp4_LineNum_ins");
             o.exec("DROP TRIGGER cur_Sp4_LineNum_upd");
             o.exec("ALTER TABLE Sp4 RENAME COLUMN LineNum TO Line");
         },
         "Error: Table Sp4 of the CRF being imported does not have the layout of this worksheet (field \"Line\").  "
         "Worksheet Sp4 was not imported."},
        {"text in a number field half-way down", "D",
         [](db::Database& o) { o.exec("UPDATE D SET Col_1 = 'abc' WHERE LineNum = 12"); },
         "Error: Worksheet D could not be imported and was left as it was.  The value for field Col_1 of table D is "
         "not a number.  Refused: worksheet D, line 12, Col_1 abc."},
        {"text in a mapped worksheet", "A",
         [](db::Database& o) { o.exec("UPDATE A SET Other = 'x' WHERE LineNum = 30"); },
         "Error: Worksheet A could not be imported and was left as it was.  The value for field Other of table A is "
         "not a number.  Refused: worksheet A, line 30, cost center 30, Salaries 3000, Other x."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoReports t(
            [](db::Database& o) {
                o.exec("UPDATE D SET Col_1 = 1");
                fillOtherA(o);
            },
            [](db::Database& m) { m.exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (1, 2)"); });
        t.tamperWithOther(c.tamper);
        const auto before = digestsButLogs(t.db());
        const auto log = t.run({c.item}, t.proposed());
        EXPECT_EQ(digestsButLogs(t.db()), before);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].message, QString(c.message));
        EXPECT_EQ(log[0].level, "E");
        EXPECT_EQ(log[0].form, QString(c.item));
    }
}

TEST(ImportHostileFile, AFailureHalfWayThroughAWorksheetLeavesItAsItWasAndTheNextOneIsCopied) {
    for (const char* item : {"D", "A", "B1"}) {
        SCOPED_TRACE(item);
        TwoReports t([](db::Database& o) {
            o.exec("UPDATE D SET Col_1 = 1");
            o.exec("UPDATE G SET Col_1 = 2");
            fillOtherA(o);
            o.exec("UPDATE B1 SET CC_100 = 3 WHERE LineNum >= 5");
        });
        const auto before = digestsButLogs(t.db());
        int rows = 0;
        // The fourth row of the first worksheet fails; the run then goes on.
        const auto log = t.run({item, "G"}, t.proposed(), [&] {
            if (++rows == 5) throw std::runtime_error("disk unplugged");
        });
        auto after = digestsButLogs(t.db());
        EXPECT_NE(after["G"], before.at("G"));
        after["G"] = before.at("G");
        after["Worksheets"] = before.at("Worksheets");
        EXPECT_EQ(after, before);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].message, QStringLiteral("Error: Worksheet %1 could not be imported and was left as it was.  "
                                                 "disk unplugged")
                                      .arg(item));
        EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM G WHERE Col_1 = 2 AND LineNum = 1"), "1");
    }
}

// Another program that holds the report once a worksheet is imported stops the run there: the
// worksheet imported stays, and the message says so rather than that nothing was changed.
TEST(ImportHostileFile, AFileHeldAfterAWorksheetWasImportedKeepsThatWorksheetAndSaysSo) {
    TwoReports t([](db::Database& o) {
        o.exec("UPDATE D SET Col_1 = 1");
        o.exec("UPDATE G SET Col_1 = 2");
    });
    bool held = false;
    const auto log = t.run({"D", "G"}, t.proposed(), [&] {
        // Between worksheets (no copy's transaction open), once D is in: the file is held.
        const bool between = sqlite3_get_autocommit(ws().db().handle()) != 0;
        if (held || !between || rowText(t.db(), "SELECT count(*) FROM D WHERE Col_1 = 1") == "0") return;
        held = true;
        throw db::DbError(db::Database::heldFileText(ws().CrfPath), SQLITE_BUSY);
    });
    ASSERT_TRUE(held);
    EXPECT_NE(rowText(t.db(), "SELECT count(*) FROM D WHERE Col_1 = 1"), "0");
    EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM G WHERE Col_1 = 2"), "0");
    EXPECT_EQ(t.tally.worksheetsLeftAsTheyWere, 1);
    // Said in the import's log, which View Messages shows at its end.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Error: The import stopped: the file " + ws().CrfPath +
                                      " is in use by another program (a backup or a database browser, for instance), "
                                      "which held it longer than Brevane 2088 waits.  The worksheets imported before "
                                      "it are kept: 1 of 2.");
}

// Another program that holds the report just as B-1, written whole, is read again stops the run
// there, once, with B-1 imported; the worksheet after it is untouched, even when the file is let
// go at once, and nothing read of B-1 before the import is kept.
TEST(ImportHostileFile, AFileHeldAsAWrittenWorksheetIsReadAgainKeepsItAndStopsTheRun) {
    const BusyTimeout shortWait(20);
    db::Database::allowHeldFileWaitAgain();
    TwoReports t([](db::Database& o) {
        o.exec("UPDATE B1 SET CC_100 = 11 WHERE LineNum = 30");
        o.exec("UPDATE G SET Col_1 = 2");
    });
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    SetB1ColumnKinds();
    ASSERT_FALSE(ws().B1ColumnKinds.empty());
    std::optional<WriterTakingFileAt> other;
    other.emplace(ws().db(), "SELECT DISTINCT ColumnCCNum FROM B1X");
    bool taken = false;
    t.tally = RunImport({"B1", "G"}, t.proposed(), {{}, [&] {
                            // Let go as soon as it was taken.
                            if (!other || !other->taken()) return;
                            taken = true;
                            other.reset();
                        }});
    if (other) taken = other->taken();
    other.reset();
    ASSERT_TRUE(taken);
    EXPECT_EQ(rowText(t.db(), "SELECT CC_100 FROM B1 WHERE LineNum = 30"), "11");
    EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM G WHERE Col_1 = 2"), "0");
    EXPECT_TRUE(t.tally.stoppedByHeldFile);
    EXPECT_EQ(t.tally.worksheetsLeftAsTheyWere, 1);
    ASSERT_EQ(t.user().boxes.size(), 1u);
    EXPECT_EQ(t.user().boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(t.user().boxes[0].prompt, "Error: The import stopped: the file " + ws().CrfPath +
                                            " is in use by another program (a backup or a database browser, for "
                                            "instance), which held it longer than Brevane 2088 waits.  The worksheets "
                                            "imported before it are kept: 1 of 2.");
    EXPECT_TRUE(ws().B1ColumnKinds.empty());
}

// Held just as a worksheet's lines go to the log, with its rows: the run stops there. A worksheet
// the import copies (A) is left as it was, with its lines: nothing was imported, and the stop says
// only that the report is held. The lines of one it copies nothing of (A-1), which name the rows
// to enter again, are counted in what is said and shown in View Messages all the same.
TEST(ImportHostileFile, AFileHeldAsAWorksheetsLinesAreLoggedStopsAndShowsThoseThatNameRowsToEnter) {
    const QString a1 = "Warning: Worksheet A1 is not imported";
    struct Case {
        const char* item;
        QString tail;         // what the stop says after the held file; empty: the held file alone
        QStringList shown;    // View Messages, level, worksheet and message
    };
    const Case cases[] = {
        {"A", {}, {}},
        // A-1 is never imported: its two lines holding amounts are named, after the word that it is not.
        {"A1",
         "  Nothing was imported.  Worksheet A1 is not imported; 3 of its messages, which name the rows to enter "
         "again, could not be written to the log: the View Messages window shows them.",
         {"W A1 " + a1 + "; this CRF's A1 was left as it was.",
          "W A1 " + a1 + ".  Not imported: worksheet A1, line 1, cost centers 30.01 and 4.02, UpAmount 5000, "
                         "DnAmount 5000.",
          "W A1 " + a1 + ".  Not imported: worksheet A1, line 2, cost centers 1 and 4.01, UpAmount 300, DnAmount "
                         "300."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const BusyTimeout shortWait(20);
        db::Database::allowHeldFileWaitAgain();
        TwoReports t([](db::Database& o) {
            o.exec("UPDATE A SET Salaries = round(LineNum * 100, 2) WHERE LineNum < 65");
            o.exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
                   "VALUES (1, 1, 'Rent of the night clinic', 'A', 30.01, 5000, 4.02, 5000), "
                   "(2, 2, 'Phones', 'B', 1, 300, 4.01, 300)");
            o.exec("UPDATE G SET Col_1 = 2");
        });
        ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
        const auto before = digestsButLogs(t.db());
        std::optional<WriterTakingFileAt> other;
        other.emplace(ws().db(), "(ErrLevel, ErrForm, ErrMessage) VALUES");
        t.tally = RunImport({c.item, "G"}, t.proposed(), {});
        ASSERT_TRUE(other->taken());
        other.reset();
        SayImportFinished(t.tally);

        EXPECT_EQ(digestsButLogs(t.db()), before);
        EXPECT_TRUE(logRows("ImportErrLog").empty());
        // One box, the stop's, and no closing message after it.
        ASSERT_EQ(t.user().boxes.size(), 1u);
        EXPECT_EQ(t.user().boxes[0].title, "Error: CRF In Use");
        EXPECT_EQ(t.user().boxes[0].prompt,
                  c.tail.isEmpty() ? db::Database::heldFileText(ws().CrfPath)
                                   : "Error: The import stopped: the file " + ws().CrfPath +
                                         " is in use by another program (a backup or a database browser, for "
                                         "instance), which held it longer than Brevane 2088 waits." +
                                         c.tail);
        QStringList shown;
        for (const auto& v : t.window->shown)
            for (const auto& r : v.rows) shown << r.level + " " + r.form + " " + r.message;
        EXPECT_EQ(shown, c.shown);
    }
}

// A run that stops as its log opens (the report cannot be written) says so, once, and that nothing
// was imported: it did not finish, and no closing message sends the preparer to a View Messages
// window that holds nothing of it.
TEST(ImportHostileFile, ARunThatStopsAsItsLogOpensSaysSoAndNothingMore) {
    TwoReports t([](db::Database& o) { o.exec("UPDATE D SET Col_1 = 1"); });
    const auto before = digestsButLogs(t.db());
    ws().db().exec("PRAGMA query_only = 1");  // the report takes no write
    t.tally = RunImport({"D", "G"}, t.proposed(), {});
    ws().db().exec("PRAGMA query_only = 0");
    SayImportFinished(t.tally);
    EXPECT_EQ(digestsButLogs(t.db()), before);
    QStringList said;
    for (const auto& b : t.user().boxes) said << b.title + ": " + b.prompt;
    EXPECT_EQ(said, QStringList{"Import Error: Error: The import stopped: The report file cannot be changed: the file "
                                "or its folder is read-only.  Nothing was imported."});
    EXPECT_TRUE(t.window->shown.empty());
    EXPECT_FALSE(ws().ImportRunning);
}

// A run whose log is open when the report stops taking writes says where it stopped all the same:
// the stop, which its log does not take either, is shown with the log.
TEST(ImportHostileFile, AStopTheLogDoesNotTakeIsShownWithTheLog) {
    TwoReports t([](db::Database& o) { o.exec("UPDATE D SET Col_1 = 1"); });
    const auto before = digestsButLogs(t.db());
    EXPECT_NO_THROW(t.tally = RunImport({"D", "G"}, t.proposed(),
                                        {{}, [] { ws().db().exec("PRAGMA query_only = 1"); }}));  // once the log is open
    ws().db().exec("PRAGMA query_only = 0");
    SayImportFinished(t.tally);
    EXPECT_EQ(digestsButLogs(t.db()), before);
    EXPECT_TRUE(t.user().boxes.empty());
    QStringList shown;
    for (const auto& v : t.window->shown)
        for (const auto& r : v.rows) shown << r.level + " " + r.form + " " + r.message;
    EXPECT_EQ(shown, QStringList{"E CRF Error: The import stopped: The report file cannot be changed: the file or its "
                                 "folder is read-only.  Nothing was imported."});
}

// Another program that holds a file for longer than the program waits stops the run there, once:
// the message names the file held, the report or the file imported from, and says what was kept.
// It goes into the import's log when the report can take it, else into a box; the run's closing
// message adds nothing. The worksheet imported before stays, the one it stopped at is untouched.
TEST(ImportHostileFile, AHeldFileStopsTheRunOnceAndIsNamed) {
    struct Case {
        const char* what;
        const char* first;  // the worksheet before G: D, or A-1, which is never imported
        bool report;        // the report is held, else the file imported from
        bool afterTheFirst; // from once the first is gone through, else from the start
    };
    for (const Case c : {Case{"the file imported from, once D is in", "D", false, true},
                         Case{"the report, once D is in", "D", true, true},
                         Case{"the file imported from, from the start", "D", false, false},
                         Case{"the file imported from, once A-1 is gone through", "A1", false, true}}) {
        SCOPED_TRACE(c.what);
        const BusyTimeout shortWait(20);
        db::Database::allowHeldFileWaitAgain();
        TwoReports t([](db::Database& o) {
            o.exec("UPDATE D SET Col_1 = 1");
            o.exec("UPDATE G SET Col_1 = 2");
        });
        // Both connections take the short wait.
        ws().CrfDatabase = db::Database::openReport(ws().CrfPath);
        t.openOther();
        const QString held = c.report ? ws().CrfPath : t.otherPath;
        int waits = 0;
        const auto shownBefore = db::Database::setHeldFileWait({[](const QString&, int) {}, [&waits] { ++waits; }});
        std::unique_ptr<db::Database> other;
        QString starting;  // the worksheet the run is at
        t.tally = RunImport({c.first, "G"}, t.proposed(),
                            {[&starting](int, const QString& item) { starting = item; }, [&] {
                                 // Between worksheets (no copy's transaction open).
                                 if (other || sqlite3_get_autocommit(ws().db().handle()) == 0) return;
                                 if (c.afterTheFirst && starting != "G") return;
                                 other = db::Database::openReport(held);
                                 other->exec("BEGIN EXCLUSIVE");
                             }});
        ASSERT_TRUE(other);
        other->exec("ROLLBACK");
        other.reset();
        db::Database::setHeldFileWait(shownBefore);
        SayImportFinished(t.tally);

        EXPECT_EQ(waits, 1);
        // D whole (every line holds the other file's 1) or untouched; G untouched.
        const bool dIn = c.afterTheFirst && QString(c.first) == "D";
        EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM D WHERE Col_1 IS NOT 1") == "0", dIn);
        EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM D WHERE Col_1 = 1") == "0", !dIn);
        EXPECT_EQ(rowText(t.db(), "SELECT count(*) FROM G WHERE Col_1 = 2"), "0");
        const QString stopped = "Error: The import stopped: the file " + held +
                                " is in use by another program (a backup or a database browser, for instance), "
                                "which held it longer than Brevane 2088 waits.  ";
        const QString kept = stopped + "The worksheets imported before it are kept: 1 of 2.";
        QStringList said;
        for (const auto& b : t.user().boxes) said << b.title + ": " + b.prompt;
        for (const auto& l : logRows("ImportErrLog")) said << "log: " + l.message;
        if (!c.afterTheFirst)
            EXPECT_EQ(said, QStringList{"Error: CRF In Use: " + db::Database::heldFileText(held)});
        else if (!dIn)
            EXPECT_EQ(said, QStringList({"log: Warning: Worksheet A1 is not imported; this CRF's A1 was left as it was.",
                                         "log: " + stopped + "Nothing was imported."}));
        else if (c.report)
            EXPECT_EQ(said, QStringList{"Error: CRF In Use: " + kept});
        else
            EXPECT_EQ(said, QStringList{"log: " + kept});
    }
}

// ---------------------------------------------------------------- choosing the file

struct Entry : ::testing::Test {
    TwoReports t;
    QStringList shown;
    // Runs the entry with the dialog giving these paths in turn (then cancelling).
    bool choose(QStringList paths) {
        return ChooseImportFile([this, paths]() mutable {
            shown << "dialog";
            return paths.isEmpty() ? QString() : paths.takeFirst();
        });
    }
    QString copyOfOther(const QString& name) {
        const QString p = QFileInfo(t.otherPath).dir().filePath(name);
        QFile::remove(p);
        EXPECT_TRUE(QFile::copy(t.otherPath, p));
        return p;
    }
};

TEST_F(Entry, TheOpenReportUnderAnyOfItsNamesIsRefusedAndTheDialogShownAgain) {
    const QString mine = ws().CrfPath;
    const QFileInfo info(mine);
    const QString link = info.dir().filePath("link.CRF");
    const QString hard = info.dir().filePath("hard.CRF");
    ASSERT_EQ(::symlink(QFile::encodeName(mine).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(mine).constData(), QFile::encodeName(hard).constData()), 0);
    const QString dotted = info.dir().filePath("../" + info.dir().dirName() + "/" + info.fileName());
    const auto before = digestsButLogs(t.db());
    ws().ImportDatabase.reset();
    ASSERT_FALSE(choose({link, hard, dotted}));
    EXPECT_EQ(shown.size(), 4);  // three refusals, each with OK, then Cancel
    ASSERT_EQ(t.user().boxes.size(), 3u);
    EXPECT_EQ(t.user().boxes[0].prompt, "The import file (\"" + link +
                                            "\") is the same file that is currently being used.  Please select another "
                                            "CRF file.");
    EXPECT_EQ(t.user().boxes[0].title, "Invalid CRF");
    EXPECT_EQ(t.user().boxes[0].buttons, mb::Information | mb::OkCancel);
    EXPECT_FALSE(ws().ImportDatabase);
    EXPECT_EQ(digestsButLogs(t.db()), before);
}

TEST_F(Entry, AFileOfAnotherFormIsClosedAndAFileThatIsNoReportEndsTheEntry) {
    const QString form = copyOfOther("form2552.CRF");
    {
        auto d = db::Database::openReport(form);
        d->exec("UPDATE Master SET FormNum = '2552'");
    }
    const auto before = digestsButLogs(t.db());
    t.user().answers = {mb::Cancel};
    ws().ImportDatabase.reset();
    EXPECT_FALSE(choose({form}));
    ASSERT_EQ(t.user().boxes.size(), 1u);
    EXPECT_EQ(t.user().beeps, 1);
    EXPECT_EQ(t.user().boxes[0].prompt,
              "This program is for use only in producing CMS 2088 Cost Reports.  You have just attempted to open a CRF "
              "file (form2552.CRF) containing data for a CMS 2552 Cost Report.  Your request is being aborted.  Please "
              "select a valid CRF.");
    EXPECT_FALSE(ws().ImportDatabase);

    // Not a database, a truncated report, and a damaged page: refused once, no dialog again.
    const QString text = QFileInfo(t.otherPath).dir().filePath("notes.CRF");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some text\n");
    f.close();
    const QString cut = copyOfOther("cut.CRF");
    QFile::resize(cut, QFileInfo(cut).size() / 2);
    for (const QString& bad : {text, cut}) {
        shown.clear();
        t.user().boxes.clear();
        EXPECT_FALSE(choose({bad, t.otherPath}));
        EXPECT_EQ(shown.size(), 1);
        ASSERT_EQ(t.user().boxes.size(), 1u);
        // The refusal ends with its cause.
        const QString refused = "The CRF file that was selected (\"" + bad + "\") is not a valid CRF file.";
        if (bad == text)
            EXPECT_EQ(t.user().boxes[0].prompt, refused + "  The file " + bad + " is not a Brevane 2088 cost report file.");
        else
            EXPECT_TRUE(t.user().boxes[0].prompt.startsWith(refused)) << t.user().boxes[0].prompt.toStdString();
        EXPECT_EQ(t.user().boxes[0].buttons, mb::Critical);
        EXPECT_FALSE(ws().ImportDatabase);
    }
    EXPECT_EQ(digestsButLogs(t.db()), before);
}

// The wizard reads the other file's registry and cost-center list before any copy: a file whose
// tables lack the fields it reads is no report file of ours, and is refused at once.
TEST_F(Entry, AFileWhoseRegistryOrCostCentersAreNotOursIsRefused) {
    struct Case {
        const char* name;
        const char* change;
        const char* lacks;  // table and field
    };
    for (const Case& c : {Case{"noname.CRF", "ALTER TABLE CostCenters RENAME COLUMN CCName TO Name",
                               "Table CostCenters of the file %1 has no field CCName"},
                          // Without the field's triggers, which the rename would turn into triggers the
                          // program does not make.
                          Case{"noline.CRF", "DROP TRIGGER cur_CostCenters_LineNum_ins; DROP TRIGGER "
                                             "cur_CostCenters_LineNum_upd; ALTER TABLE CostCenters RENAME COLUMN "
                                             "LineNum TO Line", "Table CostCenters of the file %1 has no field LineNum"},
                          Case{"nolevel.CRF", "ALTER TABLE Worksheets RENAME COLUMN Calc_Lvl TO Level",
                               "Table Worksheets of the file %1 has no field Calc_Lvl"},
                          Case{"nokill.CRF", "ALTER TABLE Worksheets RENAME COLUMN KillDate TO Killed",
                               "Table Worksheets of the file %1 has no field KillDate"}}) {
        SCOPED_TRACE(c.change);
        const QString bad = copyOfOther(c.name);
        {
            auto d = db::Database::openReport(bad);
            for (const QString& statement : QString(c.change).split(';')) d->exec(statement);
        }
        shown.clear();
        t.user().boxes.clear();
        ws().ImportDatabase.reset();
        EXPECT_FALSE(choose({bad, t.otherPath}));
        EXPECT_EQ(shown.size(), 1);
        ASSERT_EQ(t.user().boxes.size(), 1u);
        EXPECT_EQ(t.user().boxes[0].prompt,
                  "The CRF file that was selected (\"" + bad + "\") is not a valid CRF file.  " +
                      QString(c.lacks).arg(bad) +
                      ", which every cost report file holds, so it cannot be opened as a cost report file; it is left "
                      "as it is.");
        EXPECT_FALSE(ws().ImportDatabase);
    }
}

// A report reached through a symbolic link is read where the link leads, as Open reads it; a
// link that leads nowhere is refused with its cause.
TEST_F(Entry, AFileReachedThroughALinkIsReadWhereItLeads) {
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath("Shortcut.CRF");
    ASSERT_TRUE(QFile::link(t.otherPath, link));
    ws().ImportDatabase.reset();
    ASSERT_TRUE(choose({link}));
    EXPECT_TRUE(t.user().boxes.empty());
    ASSERT_TRUE(ws().ImportDatabase);
    EXPECT_EQ(ws().ImportDatabase->scalar("SELECT ProviderNumber FROM Master").toString(), "98-7654");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    const QString nowhere = elsewhere.filePath("Gone.CRF");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("Moved.CRF"), nowhere));
    ws().ImportDatabase.reset();
    EXPECT_FALSE(choose({nowhere}));
    ASSERT_EQ(t.user().boxes.size(), 1u);
    EXPECT_EQ(t.user().boxes[0].prompt, "The CRF file that was selected (\"" + nowhere +
                                            "\") is not a valid CRF file.  The file " + nowhere + " does not exist.");
    EXPECT_FALSE(ws().ImportDatabase);
}

// A file that another program holds while it is chosen is said as held, named as chosen, under
// the held file's own title; nothing opens, and the dialog is not offered again.
TEST_F(Entry, AFileAnotherProgramHoldsIsToldAsHeld) {
    const BusyTimeout shortWait(20);
    db::Database::allowHeldFileWaitAgain();
    ws().ImportDatabase.reset();
    auto other = db::Database::openReport(t.otherPath);
    other->exec("BEGIN EXCLUSIVE");
    EXPECT_FALSE(choose({t.otherPath, t.otherPath}));
    other->exec("ROLLBACK");
    EXPECT_EQ(shown.size(), 1);
    ASSERT_EQ(t.user().boxes.size(), 1u);
    EXPECT_EQ(t.user().boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(t.user().boxes[0].prompt, db::Database::heldFileText(t.otherPath));
    EXPECT_FALSE(ws().ImportDatabase);
}

TEST_F(Entry, AnAcceptedFileIsOpenForReadingOnly) {
    ws().ImportDatabase.reset();
    ASSERT_TRUE(choose({t.otherPath}));
    ASSERT_TRUE(ws().ImportDatabase);
    EXPECT_EQ(ws().ImportPath, t.otherPath);
    EXPECT_THROW(ws().ImportDatabase->exec("DELETE FROM A"), db::DbError);
    EXPECT_TRUE(t.user().boxes.empty());
}

TEST_F(Entry, OnlyWorksheetsLiveInBothFilesAreOffered) {
    t.tamperWithOther([](db::Database& o) {
        o.exec("UPDATE Worksheets SET KillDate = '2099-01-01 00:00:00' WHERE Item = 'G'");
        o.exec("UPDATE Worksheets SET KillDate = NULL WHERE Item = 'D'");
        o.exec("INSERT INTO Worksheets (Item, Calc_Lvl, MakeDate) VALUES ('Zed', 1, '2020-01-01 00:00:00')");
    });
    t.db().exec("DELETE FROM Worksheets WHERE Item = 'S1'");
    EXPECT_EQ(WorksheetsLiveInBoth(t.db(), *ws().ImportDatabase).join(' '),
              "A A1 A3 A31pA A31pB A31pC A82 B B1 C D Sp1 Sp3 Sp4");
}

}  // namespace
}  // namespace brevane::test
