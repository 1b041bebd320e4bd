/*
 * Makes the Error table in a fresh report and reads it back through SQL, checking that it starts
 * empty, is registered as live, bounds Level and Code while taking a long Message, and loses its
 * rows when made again.
 */
#include "core/identity.h"
#include "core/registry.h"
#include "editchecks/error_table.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"

#include <gtest/gtest.h>

using namespace brevane;

namespace {

// A new report file with its registry, identity and the default cost-center list.
struct NewReport : test::NewReport {
    // The base is constructed before this member, so db() can already be called here.
    db::Database& d = db();
};

const char* kInsert = "INSERT INTO Error (Level, Code, Message) VALUES (?, ?, ?)";

}  // namespace

TEST(ErrorTable, MadeEmptyAndRegisteredAsSupportTable) {
    NewReport n;
    MAKE_Error();
    EXPECT_EQ(n.d.fieldNames("Error"), QStringList({"Level", "Code", "Message"}));
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Error").toInt(), 0);
    const auto reg = n.d.queryOne(QStringLiteral("SELECT Calc_Lvl, ItemName FROM Worksheets WHERE Item = 'Error' AND ") +
                                  kLiveRowCondition);
    ASSERT_TRUE(reg);
    EXPECT_EQ((*reg)[0].toInt(), 999);
    EXPECT_TRUE((*reg)[1].isNull());
    EXPECT_TRUE(TableIsLive("Error"));

    // The findings a run writes: the longest level, a code-less finding, and the one-blank row.
    n.d.exec(kInsert, {"Non-Fatal Error", "1075", "Worksheet A: the 4.01 cost center is not defined"});
    n.d.exec(kInsert, {"Warning", "", ""});
    n.d.exec(kInsert, {" ", " ", "No errors found"});
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Error").toInt(), 3);
    // Level took the 15 characters of "Non-Fatal Error" above and refuses 17, so its limit is 15
    // or 16.
    EXPECT_THROW(n.d.exec(kInsert, {"Non-Fatal Error!!", "1075", "x"}), db::DbError);  // 17 characters
    // The next insert's 5-character code is accepted, which puts the limit for Code at exactly 5.
    EXPECT_THROW(n.d.exec(kInsert, {"Warning", "2050GX", "x"}), db::DbError);          // 6 characters
    n.d.exec(kInsert, {"Warning", "2050G", QString(5000, QLatin1Char('m'))});
}

TEST(ErrorTable, MakingAgainEmptiesIt) {
    NewReport n;
    MAKE_Error();
    n.d.exec(kInsert, {"Warning", "2000A", "old finding"});
    n.r.scope.clock->advance(60);
    MAKE_Error();
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Error").toInt(), 0);
    // Counted without kLiveRowCondition, so a dead row left over from the first make would also be
    // caught.
    EXPECT_EQ(n.d.scalar("SELECT count(*) FROM Worksheets WHERE Item = 'Error'").toInt(), 1);
    EXPECT_TRUE(TableIsLive("Error"));
}
