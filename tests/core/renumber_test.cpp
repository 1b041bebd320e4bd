#include "core/db/database.h"
#include "core/renumber.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::FieldSpec;

namespace {

// A worksheet-like table: numbered lines under a unique index, a code that follows them.
void makeLines(db::Database& d, const QString& name, FieldSpec number, const std::vector<double>& lines) {
    db::TableSchema t;
    t.name = name;
    t.fields = {std::move(number), FieldSpec::currency("CCNum"), FieldSpec::integer("CCGroup"), FieldSpec::dbl("Rank")};
    d.createTable(t);
    for (double l : lines) d.exec("INSERT INTO " + name + " (LineNum, CCNum, CCGroup, Rank) VALUES (?, ?, 0, ?)", {l, l, -l});
    d.createIndex(name, {"ndx" + name, {"LineNum"}, true, false});
}

std::vector<double> column(db::Database& d, const QString& sql) {
    std::vector<double> out;
    for (const auto& r : d.query(sql)) out.push_back(r[0].toDouble());
    return out;
}

}  // namespace

// One statement cannot move 4.01 and 4.02 up by 0.01 under a unique index; the routine can,
// and the moved numbers are found again by equality.
TEST(Renumber, AShiftUnderAUniqueIndexLandsOnExactNumbers) {
    test::TempReport r;
    auto& d = r.db();
    makeLines(d, "Lines", FieldSpec::currency("LineNum"), {4, 4.01, 4.02, 4.03, 5});
    EXPECT_THROW(d.exec("UPDATE Lines SET LineNum = round(LineNum + 0.01, 2) WHERE LineNum > 4 AND LineNum < 5"),
                 db::DbError);

    ShiftNumbers(d, NumberedRun("Lines", "LineNum").above(4).below(5).followedBy({"CCNum"}).alsoSet("CCGroup = 1"),
                 0.01);
    EXPECT_EQ(column(d, "SELECT LineNum FROM Lines ORDER BY LineNum"), (std::vector<double>{4, 4.02, 4.03, 4.04, 5}));
    EXPECT_EQ(column(d, "SELECT CCNum FROM Lines WHERE LineNum = 4.04"), (std::vector<double>{4.04}));
    EXPECT_EQ(column(d, "SELECT LineNum FROM Lines WHERE CCGroup = 1 ORDER BY LineNum"),
              (std::vector<double>{4.02, 4.03, 4.04}));

    // Back down, the run chosen by the other column and a condition of its own.
    ShiftNumbers(d, NumberedRun("Lines", "LineNum").chosenBy("CCNum").from(4.02).upTo(4.03).where("CCGroup = 1"), -0.01);
    EXPECT_EQ(column(d, "SELECT LineNum FROM Lines ORDER BY LineNum"), (std::vector<double>{4, 4.01, 4.02, 4.04, 5}));
}

// Deleting line 2 of five whole-numbered lines closes the gap; a line past the run (999) stays.
TEST(Renumber, ClosingAGapOfWholeNumbersKeepsThemWhole) {
    test::TempReport r;
    auto& d = r.db();
    makeLines(d, "Seq", FieldSpec::integer("LineNum"), {1, 3, 4, 5, 999});
    ShiftNumbers(d, NumberedRun("Seq", "LineNum").above(2).below(999), -1);
    EXPECT_EQ(column(d, "SELECT LineNum FROM Seq ORDER BY LineNum"), (std::vector<double>{1, 2, 3, 4, 999}));
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Seq WHERE typeof(LineNum) = 'integer'").toInt(), 5);
}

TEST(Renumber, NumbersARunInTheOrderGiven) {
    test::TempReport r;
    auto& d = r.db();
    // Rank is minus the line: the order given turns the run round; the total line 101 stays.
    makeLines(d, "Phys", FieldSpec::integer("LineNum"), {1, 2, 5, 101});
    NumberInOrder(d, NumberedRun("Phys", "LineNum").below(101), {"Rank"});
    EXPECT_EQ(column(d, "SELECT Rank FROM Phys ORDER BY LineNum"), (std::vector<double>{-5, -2, -1, -101}));
    EXPECT_EQ(column(d, "SELECT LineNum FROM Phys ORDER BY LineNum"), (std::vector<double>{1, 2, 3, 101}));
}

TEST(Renumber, ANameThatIsNoFieldNameIsRefusedBeforeAnythingMoves) {
    test::TempReport r;
    auto& d = r.db();
    makeLines(d, "Lines", FieldSpec::currency("LineNum"), {1, 2});
    EXPECT_THROW(ShiftNumbers(d, NumberedRun("Lines", "LineNum").from(1).followedBy({"CCNum = 0, Rank"}), 1), db::DbError);
    EXPECT_THROW(NumberInOrder(d, NumberedRun("Lines", "LineNum"), {"Rank; DROP TABLE Lines"}), db::DbError);
    EXPECT_EQ(column(d, "SELECT LineNum FROM Lines ORDER BY LineNum"), (std::vector<double>{1, 2}));
}
