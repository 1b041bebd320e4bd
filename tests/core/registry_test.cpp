/*
 * Exercises the worksheet registry, the report's identity tables and the worksheet catalogue
 * through gtest. Registry tests create the Worksheets table with MAKE_Worksheets, drive it with
 * EditWorksheets and read the stored row back, so the table has to exist before an action word is
 * recorded. The fixture's database is the same one ws() hands to the code under test, and its
 * clock stands at 2026-12-14 09:30:00 until a test moves it, which is why whole timestamps can be
 * compared. The catalogue test works on a process-wide singleton instead of a database.
 */
#include "core/db/value.h"
#include "core/identity.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

// A missing row is recorded as a non-fatal failure naming the item, and an empty Row is returned
// so the calling test carries on instead of dereferencing an empty optional.
db::Row registryRow(const QString& item) {
    auto r = ws().db().queryOne("SELECT * FROM Worksheets WHERE Item = ?", {item});
    EXPECT_TRUE(r.has_value()) << item.toStdString();
    return r.value_or(db::Row());
}

// Applies the shared kLiveRowCondition inside SQL, so the tests judge liveness by the same rule
// text as the core code. An item with no row counts 0 and is therefore not live. It only reads,
// unlike TableIsLive, which can remove a table.
bool isLive(const QString& item) {
    return ws().db().scalar(QStringLiteral("SELECT count(*) FROM Worksheets WHERE Item = ? AND ") +
                                QLatin1String(kLiveRowCondition),
                            {item}).toInt() == 1;
}

}  // namespace

TEST(Registry, OwnRowAndIndex) {
    test::TempReport r;
    MAKE_Worksheets();
    const auto row = registryRow("Worksheets");
    EXPECT_EQ(row["Calc_Lvl"].toInt(), 999);
    EXPECT_TRUE(row["ItemName"].isNull());
    EXPECT_EQ(row["ReCalc"].toInt(), 0);
    EXPECT_EQ(row["MakeDate"].toString(), QStringLiteral("2026-12-14 09:30:00"));
    EXPECT_THROW(r.db().exec("INSERT INTO Worksheets (Item) VALUES (NULL)"), db::DbError);
    // The table's own row is spelled 'Worksheets', so this insert fails only because the unique
    // index ignores case.
    EXPECT_THROW(r.db().exec("INSERT INTO Worksheets (Item) VALUES ('worksheets')"), db::DbError);
}

TEST(Registry, ActionWords) {
    test::TempReport r;
    MAKE_Worksheets();
    EditWorksheets("A1", "Make", 0);
    auto row = registryRow("A1");
    EXPECT_EQ(row["ItemName"].toString(), QStringLiteral("A-1"));
    EXPECT_EQ(row["ReCalc"].toInt(), 1);
    // Events that have not happened yet hold the zero date text, not NULL.
    EXPECT_EQ(row["KillDate"].toString(), QString::fromLatin1(db::zeroDateText()));
    EXPECT_EQ(row["CalcDate"].toString(), QString::fromLatin1(db::zeroDateText()));

    r.scope.clock->advance(60);
    // With "Calc" the third argument is the error count. Three errors stamp CalcDate but leave
    // ReCalc at 1; only the later call with 0 errors clears it.
    EditWorksheets("A1", "Calc", 3);
    row = registryRow("A1");
    EXPECT_EQ(row["CalcErrs"].toInt(), 3);
    EXPECT_EQ(row["ReCalc"].toInt(), 1);
    EXPECT_EQ(row["CalcDate"].toString(), QStringLiteral("2026-12-14 09:31:00"));
    EditWorksheets("A1", "Calc", 0);
    EXPECT_EQ(registryRow("A1")["ReCalc"].toInt(), 0);

    // "Make" again keeps level and name, resets the rest, leaves a set KillDate alone.
    r.db().exec("UPDATE Worksheets SET Calc_Lvl = 5, ItemName = 'Kept' WHERE Item = 'A1'");
    // The clock goes from 09:31 to 09:32 for the "Kill", then to 09:33 for the "Prnt" and the
    // second "Make". KillDate must therefore still read 09:32, while PrntDate, just set to 09:33,
    // must be back at the zero date.
    r.scope.clock->advance(60);
    EditWorksheets("A1", "Kill", 0);
    r.scope.clock->advance(60);
    EditWorksheets("A1", "Prnt", 0);
    EditWorksheets("A1", "Make", 0);
    row = registryRow("A1");
    EXPECT_EQ(row["Calc_Lvl"].toInt(), 5);
    EXPECT_EQ(row["ItemName"].toString(), QStringLiteral("Kept"));
    EXPECT_EQ(row["MakeDate"].toString(), QStringLiteral("2026-12-14 09:33:00"));
    EXPECT_EQ(row["ChngDate"].toString(), QStringLiteral("2026-12-14 09:33:00"));
    EXPECT_EQ(row["SaveDate"].toString(), QStringLiteral("2026-12-14 09:33:00"));
    EXPECT_EQ(row["PrntDate"].toString(), QString::fromLatin1(db::zeroDateText()));
    EXPECT_EQ(row["KillDate"].toString(), QStringLiteral("2026-12-14 09:32:00"));
    EXPECT_EQ(row["CalcErrs"].toInt(), 0);
    EXPECT_EQ(row["ReCalc"].toInt(), 1);

    // Unknown item: beeps, adds nothing. Lower-case words are not understood.
    EditWorksheets("Q9", "Chng", 0);
    EXPECT_EQ(r.scope.user->beeps, 1);
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM Worksheets WHERE Item = 'Q9'").toInt(), 0);
    EditWorksheets("Q9", "make", 0);
    EXPECT_EQ(r.scope.user->beeps, 2);
    r.scope.clock->advance(60);
    // The clock now reads 09:34, so an unchanged 09:33 in ChngDate proves that the lower-case word
    // wrote nothing; the capitalised one then moves it to 09:34.
    EditWorksheets("A1", "chng", 0);
    EXPECT_EQ(registryRow("A1")["ChngDate"].toString(), QStringLiteral("2026-12-14 09:33:00"));
    EditWorksheets("A1", "Chng", 0);
    EXPECT_EQ(registryRow("A1")["ChngDate"].toString(), QStringLiteral("2026-12-14 09:34:00"));

    // Support tables get no display name.
    EditWorksheets("B1X", "Make", 999);
    EXPECT_TRUE(registryRow("B1X")["ItemName"].isNull());
    EditWorksheets("B1", "Make", 8);
    EXPECT_EQ(registryRow("B1")["ItemName"].toString(), QStringLiteral("B-1"));
}

TEST(Registry, KillThenMakeIsLiveKillAloneIsNot) {
    test::TempReport r;
    MAKE_Worksheets();
    EditWorksheets("G", "Make", 8);
    EXPECT_TRUE(isLive("G"));
    r.scope.clock->advance(5);
    EditWorksheets("G", "Kill", 0);
    EXPECT_FALSE(isLive("G"));
    // The clock has not moved since the "Kill", so the order of the two calls has to decide, not
    // the time of day.
    EditWorksheets("G", "Make", 8);  // the same second
    EXPECT_TRUE(isLive("G"));
    // A plain SQL comparison with NULL is never true, so the live condition has to allow for a
    // missing KillDate explicitly.
    r.db().exec("UPDATE Worksheets SET KillDate = NULL WHERE Item = 'G'");
    EXPECT_TRUE(isLive("G"));
}

// The order of a making and an ending is the order they were recorded in, whatever the clock
// says: in the same second as the making, or with the clock set back an hour (the autumn
// change of a local clock), a killed worksheet is dead and one made again is live.
TEST(Registry, MakingAndEndingKeepTheirOrderWhateverTheClockSays) {
    // With 0 all the calls fall at 09:30:00. With 3600 the "Kill" comes at 08:30 and the second
    // "Make" at 07:30. Both runs must give the same stamps: made 09:30:00, killed 09:30:01, made
    // again 09:30:02.
    for (const int back : {0, 3600}) {
        SCOPED_TRACE(back);
        test::TempReport r;
        MAKE_Worksheets();
        auto& d = r.db();
        // A real table is needed to show that TableIsLive drops it once its registry row is dead.
        d.exec("CREATE TABLE B (x)");
        EditWorksheets("B", "Make", 8);
        EXPECT_EQ(registryRow("B")["MakeDate"].toString(), QStringLiteral("2026-12-14 09:30:00"));
        r.scope.clock->advance(-back);
        EditWorksheets("B", "Kill", 0);
        EXPECT_FALSE(isLive("B"));
        EXPECT_EQ(registryRow("B")["KillDate"].toString(), QStringLiteral("2026-12-14 09:30:01"));
        EXPECT_FALSE(TableIsLive("B"));
        EXPECT_FALSE(d.tableExists("B"));
        // Made again, still before the clock reaches the ending: live, a second after it.
        r.scope.clock->advance(-back);
        EditWorksheets("B", "Make", 8);
        EXPECT_TRUE(isLive("B"));
        EXPECT_EQ(registryRow("B")["MakeDate"].toString(), QStringLiteral("2026-12-14 09:30:02"));
        // Once the clock is past both, the stamps are the clock's again.
        r.scope.clock->set(QDateTime(QDate(2026, 12, 14), QTime(11, 0, 0)));
        // 11:00:00 is later than the last making at 09:30:02, so the clock's time is used
        // unaltered.
        EditWorksheets("B", "Kill", 0);
        EXPECT_EQ(registryRow("B")["KillDate"].toString(), QStringLiteral("2026-12-14 11:00:00"));
        EXPECT_FALSE(isLive("B"));
    }
}

// The second after a stamp is counted on the stamp's figures: across the end of a year, and in
// the hour a local clock skips in spring, it is one second on.
TEST(Registry, AnEndingAtTheTurnOfAYearOrInASkippedHourIsTheNextSecond) {
    // Each pair is a MakeDate and the KillDate expected from it. The fixture's clock is earlier
    // than all three, so the ending has to be derived from the making. Converting through local
    // time could move the March stamps by an hour.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-31 23:59:59", "2027-01-01 00:00:00"},
        {"2027-03-14 02:30:00", "2027-03-14 02:30:01"},
        {"2027-03-28 01:59:59", "2027-03-28 02:00:00"},
    };
    for (const auto& [made, killed] : cases) {
        SCOPED_TRACE(made);
        test::TempReport r;
        MAKE_Worksheets();
        EditWorksheets("G", "Make", 8);
        // Written straight into the row, because EditWorksheets would stamp the clock's time.
        r.db().exec("UPDATE Worksheets SET MakeDate = ? WHERE Item = 'G'", {QString::fromLatin1(made)});
        EditWorksheets("G", "Kill", 0);
        EXPECT_EQ(registryRow("G")["KillDate"].toString(), QString::fromLatin1(killed));
        EXPECT_FALSE(isLive("G"));
    }
}

TEST(Registry, DisplayNames) {
    test::ServicesScope scope;
    // A letter after the part number picks a word that goes before the part: A85p1O becomes "A-85
    // Occupational  Part-1". The part itself may be a letter, as in A31pB, and the number may be
    // absent, as in Sp1. Double spaces separate the pieces.
    const std::pair<const char*, const char*> cases[] = {
        {"A", "A"},
        {"A1", "A-1"},
        {"A31pB", "A-31  Part-B"},
        {"A83p1", "A-83  Part-1"},
        {"A85p1O", "A-85  Occupational  Part-1"},
        {"A85p6S", "A-85  Speech  Part-6"},
        {"A85p3P", "A-85  Physical  Part-3"},
        {"A85p2R", "A-85  Respiratory  Part-2"},
        {"Sp1", "S  Part-1"},
        {"Sp4", "S  Part-4"},
        {"S1", "S-1"},
        {"B1", "B-1"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(WorksheetDisplayName(code), QString::fromLatin1(name)) << code;
    EXPECT_TRUE(scope.user->boxes.empty());
    // A tail that cannot be read does not empty the result: the readable "A-1" is returned and one
    // message box is shown.
    EXPECT_EQ(WorksheetDisplayName("A1x"), QStringLiteral("A-1"));
    // Fatal on purpose, since the next lines index the first box.
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, QStringLiteral("Unknown Worksheet name (A1x), please call Fennrow."));
    EXPECT_EQ(scope.user->boxes[0].buttons, 16);
}

TEST(Registry, TableIsLive) {
    test::TempReport r;
    MAKE_Worksheets();
    auto& d = r.db();
    EXPECT_FALSE(TableIsLive("Error"));  // no table: nothing deleted
    d.exec("CREATE TABLE Error (x)");
    EditWorksheets("Error", "Make", 999);
    EXPECT_TRUE(TableIsLive("ERROR"));
    EXPECT_TRUE(TableIsLive("error"));
    r.scope.clock->advance(1);
    EditWorksheets("Error", "Kill", 0);
    EXPECT_FALSE(TableIsLive("Error"));
    EXPECT_FALSE(d.tableExists("Error"));
    // Having no registry row is treated like being killed: asking about the table removes it. Call
    // TableIsLive only where losing an unregistered table is acceptable.
    d.exec("CREATE TABLE Stray (x)");  // not registered at all
    EXPECT_FALSE(TableIsLive("Stray"));
    EXPECT_FALSE(d.tableExists("Stray"));
}

TEST(Registry, CalculationLevels) {
    // The level belongs to the part, not the whole worksheet: A83p2 is at 1 while A83p6 is at 5.
    // No report is opened, so the lookup needs no registry table.
    const std::pair<const char*, int> cases[] = {
        {"A1", 0},  {"A82", 0},  {"A85p2S", 0}, {"Sp4", 0}, {"A83p2", 1}, {"A85p5O", 1}, {"A85p6R", 2},
        {"A84p4", 3}, {"A83p5", 4}, {"A83p6", 5}, {"A3", 6}, {"A", 7}, {"G", 8}, {"C", 9}, {"D", 10},
        {"Sp3", 11}, {"StatLinks", 999},
    };
    for (const auto& [item, level] : cases) EXPECT_EQ(RegisteredCalcLevel(item), level) << item;
    // An unknown code gives an empty optional, which keeps it apart from the valid level 0.
    EXPECT_FALSE(RegisteredCalcLevel("A85p7O").has_value());
}

TEST(Identity, MasterRowAndCounts) {
    test::TempReport r;
    auto& d = r.db();
    MAKE_Worksheets();
    MAKE_Master({"2088-92", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy Outpatient Rehab"});
    auto row = d.queryOne("SELECT * FROM Master");
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["FormNum"].toString(), QStringLiteral("2088"));
    EXPECT_EQ((*row)["ProviderName"], (*row)["FacilityName"]);
    EXPECT_EQ((*row)["FYEnd"].toString(), QStringLiteral("2026-12-31 00:00:00"));
    EXPECT_TRUE((*row)["AllCCs"].isNull());
    // Master stays out of the registry even though the Worksheets table already exists when it is
    // made.
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Worksheets WHERE Item = 'Master'").toInt(), 0);

    // A name too long for the page headers is refused by the table, naming the field.
    try {
        // A try block is used instead of EXPECT_THROW because the message is checked too;
        // ADD_FAILURE covers the case where nothing is thrown.
        d.exec("UPDATE Master SET ProviderName = ?", {QString(37, 'x')});
        ADD_FAILURE();
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains("ProviderName of table Master")) << e.message().toStdString();
    }

    LoadIdentityIntoWorkingState();
    EXPECT_EQ(ws().ProviderNumber, QStringLiteral("12-3456"));
    EXPECT_EQ(ws().FiscalYearStart, QDate(2026, 1, 1));

    d.exec("CREATE TABLE CostCenters (LineNum CURRENCY, CCType TEXT(1))");
    for (auto [n, t] : std::initializer_list<std::pair<double, const char*>>{
             {1, "G"}, {2, "G"}, {2.01, "G"}, {2.99, "G"}, {3, "G"}, {3.01, "G"}, {3.99, "G"}, {4, "G"},
             {15, "I"}, {20, nullptr}})
        d.exec("INSERT INTO CostCenters (LineNum, CCType) VALUES (?, ?)", {n, t ? Value(t) : Value()});
    UpdateMasterCCCounts();
    row = d.queryOne("SELECT AllCCs, GenSvcCCs, CapitalCCs, EmpBenCCs FROM Master");
    EXPECT_EQ((*row)[0].toInt(), 9);  // the cost center without a type is not counted
    EXPECT_EQ((*row)[1].toInt(), 8);
    EXPECT_EQ((*row)[2].toInt(), 4);  // 1, 2, 2.01, 2.99
    EXPECT_EQ((*row)[3].toInt(), 3);  // 3, 3.01, 3.99
}

TEST(Identity, HeaderLinesStartEmptyAndRegistered) {
    test::TempReport r;
    MAKE_Worksheets();
    MAKE_HeaderLines();
    auto& d = r.db();
    EXPECT_EQ(d.scalar("SELECT count(*) FROM HeaderLines WHERE LineText IS NULL").toInt(), 3);
    EXPECT_EQ(d.scalar("SELECT group_concat(LineNum) FROM HeaderLines").toString(), QStringLiteral("1,2,3"));
    EXPECT_EQ(d.scalar("SELECT Calc_Lvl FROM Worksheets WHERE Item = 'HeaderLines'").toInt(), 999);
    // Empty text and NULL are different here: rows start as NULL, yet a zero-length string is
    // accepted, while 141 characters are refused.
    d.exec("UPDATE HeaderLines SET LineText = '' WHERE LineNum = 1");  // zero length allowed
    EXPECT_THROW(d.exec("UPDATE HeaderLines SET LineText = ? WHERE LineNum = 2", {QString(141, 'x')}), db::DbError);
}

#include "core/catalogue.h"

TEST(Catalogue, EachItemOnceInLevelOrder) {
    auto& c = WorksheetCatalogue::instance();
    // The catalogue is shared by the whole process, so clearing it affects other tests; the
    // snapshot holds what restore needs to put back.
    const auto saved = c.snapshot();
    c.clear();
    int made = 0;
    c.setMake("Sp3", [&] { ++made; });
    c.setMake("A1", [] {});
    // Differs from "A1" only in case, so it must add a calc to the existing entry and not create a
    // second one.
    c.setCalc("a1", [] {});
    c.setMake("A", [] {});
    c.setPrint("A31pA", [](int) {}, "A31x");
    EXPECT_THROW(c.setMake("Q9", [] {}), std::logic_error);
    QStringList order;
    for (const auto* e : c.entries()) order << e->item + ":" + QString::number(e->level);
    // Sp3 was registered first but comes last, because entries are ordered by level, 0, 0, 7, 11,
    // and not by registration.
    EXPECT_EQ(order, QStringList({"A1:0", "A31pA:0", "A:7", "Sp3:11"}));
    ASSERT_NE(c.find("a1"), nullptr);
    EXPECT_TRUE(c.find("A1")->calc != nullptr);
    EXPECT_EQ(c.find("A31PA")->printGroup, QStringLiteral("A31x"));
    c.find("Sp3")->make();
    EXPECT_EQ(made, 1);
    c.restore(saved);
}
