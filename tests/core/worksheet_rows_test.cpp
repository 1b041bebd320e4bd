#include "core/worksheet_rows.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Cell;

namespace {

// A small worksheet table: a line number typed in a Double field, a label and two amounts.
class WorksheetRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        db::TableSchema t;
        t.name = QStringLiteral("W");
        t.fields = {db::FieldSpec::dbl(QStringLiteral("LineNum")), db::FieldSpec::text(QStringLiteral("Label"), 20, true),
                    db::FieldSpec::dbl(QStringLiteral("Amount")), db::FieldSpec::dbl(QStringLiteral("Other"))};
        d().createTable(t);
        // Read in rowid order: line 7 before line 2, line 2 twice, and a row without a line.
        insert(7, "seven", 70, 71);
        insert(2, "two", 20, {});
        insert(db::Value(), "none", 1, 1);
        insert(2, "two again", 22, 22);
        insert(4.0100000001, "four-one", {}, 0);
    }
    void insert(const db::Value& line, const char* label, const db::Value& amount, const db::Value& other) {
        d().exec("INSERT INTO W (LineNum, Label, Amount, Other) VALUES (?, ?, ?, ?)", {line, label, amount, other});
    }
    WorksheetRows read() {
        return WorksheetRows(d(), {.table = QStringLiteral("W"),
                                   .lineField = QStringLiteral("LineNum"),
                                   .amounts = {QStringLiteral("Amount"), QStringLiteral("Other")},
                                   .label = QStringLiteral("Label")});
    }
    db::Database& d() { return report.db(); }
    db::Value at(const char* sql) { return d().scalar(sql); }

    test::TempReport report;
};

TEST_F(WorksheetRowsTest, FindsTheFirstRowOfEachLineAndKeepsEmptyApartFromZero) {
    const WorksheetRows w = read();
    EXPECT_EQ(w.rowCount(), 5);
    EXPECT_EQ(w.row(7), 0);
    EXPECT_EQ(w.row(2), 1);  // the first of the two rows of line 2
    EXPECT_EQ(w.label(w.row(2)), QStringLiteral("two"));
    // A line is found by its key: 4.01 finds the number typed a hair above it.
    EXPECT_EQ(w.row(4.01), 4);
    EXPECT_FALSE(w.has(0));  // the row without a line is not line 0
    EXPECT_EQ(w.line(2), 0);
    EXPECT_EQ(w.get(2, 1), Cell());
    EXPECT_EQ(w.get(4.01, 0), Cell());
    EXPECT_EQ(w.get(4.01, 1), Cell(0.0));
    EXPECT_EQ(w.number(4.01, 0), 0);
    EXPECT_EQ(w.number(99, 0), 0);
    EXPECT_EQ(w.get(99, 0), Cell());
    // The lines in their order, not the table's.
    EXPECT_EQ(w.lineRows(), (std::vector<int>{1, 4, 0}));
}

TEST_F(WorksheetRowsTest, WritesBackTheRowsThatChangedWithEveryAmount) {
    WorksheetRows w = read();
    EXPECT_TRUE(w.set(7, 0, 700.0));
    EXPECT_TRUE(w.set(2, 1, Cell()));          // already empty: the row is as read
    EXPECT_TRUE(w.set(4.01, 1, Cell()));       // 0 made empty
    EXPECT_FALSE(w.set(99, 0, 1.0));
    w.cells(2)[0] = 5.0;                       // the row without a line, by its place
    // What another statement writes after the read stays where the rows were not changed.
    d().exec("UPDATE W SET Amount = 21 WHERE rowid = 2");
    d().exec("UPDATE W SET Other = 72 WHERE rowid = 1");
    w.write(d());

    EXPECT_EQ(at("SELECT Amount FROM W WHERE rowid = 1").toDouble(), 700);
    EXPECT_EQ(at("SELECT Other FROM W WHERE rowid = 1").toDouble(), 71);  // written whole
    EXPECT_EQ(at("SELECT Amount FROM W WHERE rowid = 2").toDouble(), 21);  // not written
    EXPECT_EQ(at("SELECT Amount FROM W WHERE rowid = 3").toDouble(), 5);
    EXPECT_TRUE(at("SELECT Other FROM W WHERE rowid = 5").isNull());
    EXPECT_TRUE(at("SELECT Amount FROM W WHERE rowid = 5").isNull());
    EXPECT_EQ(at("SELECT Amount FROM W WHERE rowid = 4").toDouble(), 22);
}

}  // namespace
