#include "core/db/database.h"
#include "core/db/table_records.h"
#include "support/fixtures.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::db;

namespace {

constexpr int kAmounts = 600;

// A wide table as the allocation tables are: a line number and a name, then number fields,
// the last ten of them whole (Long) and the others real (Double).
void makeWide(Database& d) {
    TableSchema t;
    t.name = QStringLiteral("Wide");
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::text(QStringLiteral("CCName"), 40)};
    for (int k = 1; k <= kAmounts; ++k)
        t.fields.push_back(k > kAmounts - 10 ? FieldSpec::longInt(QStringLiteral("L_%1").arg(k))
                                             : FieldSpec::dbl(QStringLiteral("D_%1").arg(k)));
    d.createTable(t);
}

// A cell as a test names it: "null", "'text'", or the number to 17 digits.
QString shown(const NumberCells& row, size_t k) {
    const NumberCell c = row.cells.at(k);
    if (c.isNumber()) return QString::number(c.value(), 'g', 17);
    if (c.otherPlace() < 0) return QStringLiteral("null");
    return QLatin1Char('\'') + row.others.at(static_cast<size_t>(c.otherPlace())).toString() + QLatin1Char('\'');
}

// The rows read, each as its cells show, or "missing" when none was handed for it.
struct Read {
    CellsReadFrom from;
    std::vector<QStringList> cells;
};

Read readRows(Database& d, const std::vector<std::int64_t>& rowids, int first = 2,
              const QString& table = QStringLiteral("Wide")) {
    Read r;
    r.cells.assign(rowids.size(), {QStringLiteral("missing")});
    NumberCellsReader reader(d, table, first);
    r.from = reader.read(rowids, [&](size_t place, const NumberCells& row) {
        QStringList& cells = r.cells.at(place);
        cells.clear();
        for (size_t k = 0; k < row.cells.size(); ++k) cells << shown(row, k);
    });
    return r;
}

class NumberCellsReading : public ::testing::Test {
protected:
    void SetUp() override {
        auto& d = r.db();
        makeWide(d);
        Transaction tx(d);
        // 300 rows of zeros (several rows to a leaf page, the tree a few levels deep), their line
        // numbers running down as the rows are added, so that line order is not rowid order.
        QStringList zeros;
        for (int k = 1; k <= kAmounts; ++k) zeros << QStringLiteral("0");
        for (int i = 0; i < 300; ++i)
            d.exec(QStringLiteral("INSERT INTO Wide VALUES (?, 'Zeros', %1)").arg(zeros.join(",")), {1000 - i});
        // A row of reals, too long for its page: most of it stands on a chain of overflow pages.
        d.exec(QStringLiteral("INSERT INTO Wide (LineNum, CCName) VALUES (5, 'Reals')"));
        d.exec(QStringLiteral("UPDATE Wide SET %1 WHERE LineNum = 5").arg([] {
            QStringList set;
            for (int k = 1; k <= kAmounts - 10; ++k) set << QStringLiteral("D_%1 = %1.25").arg(k);
            return set.join(",");
        }()));
        // A row of Nulls but for whole numbers of every width the file keeps, a few reals, and a
        // text and a blob where only another program puts them.
        d.exec("PRAGMA ignore_check_constraints = ON");
        d.exec("INSERT INTO Wide (LineNum, CCName, D_1, D_2, D_3, D_4, D_5, D_6, D_7, D_8, D_9, D_10, L_591, "
               "L_592, L_593, L_594, L_595, L_600) VALUES (7, 'Mixed', 1, -1, 127, -300, 70000, 0.5, 1e308, -2.5, "
               "'abc', x'4142', 3000000000, -140737488355329, 1152921504606846976, 0, 1, 12345)");
        d.exec("PRAGMA ignore_check_constraints = OFF");
        tx.commit();
        reals = d.scalar("SELECT rowid FROM Wide WHERE LineNum = 5").toInt();
        mixed = d.scalar("SELECT rowid FROM Wide WHERE LineNum = 7").toInt();
    }

    QStringList realsCells() const {
        QStringList c;
        for (int k = 1; k <= kAmounts; ++k)
            c << (k > kAmounts - 10 ? QStringLiteral("null") : QString::number(k + 0.25, 'g', 17));
        return c;
    }
    QStringList mixedCells() const {
        QStringList c;
        for (int k = 1; k <= kAmounts; ++k) c << QStringLiteral("null");
        const char* set[] = {"1",   "-1", "127",  "-300",  "70000", "0.5", "1e+308",
                             "-2.5", "'abc'", "'AB'"};
        for (int k = 0; k < 10; ++k) c[k] = set[k];
        c[590] = "3000000000";
        c[591] = "-140737488355329";
        c[592] = "1.152921504606847e+18";
        c[593] = "0";
        c[594] = "1";
        c[599] = "12345";
        return c;
    }
    QStringList zerosCells() const { return QStringList(kAmounts, QStringLiteral("0")); }

    test::TempReport r;
    std::int64_t reals = 0, mixed = 0;
};

}  // namespace

// Rows asked for in any order, the rows of a page out of rowid order above all, are read from
// the pages of the file cell for cell as the engine reads them: Null, whole numbers of every
// width, reals, a text and a blob's bytes, and a row most of whose cells
// stand on overflow pages.
TEST_F(NumberCellsReading, RowsInAnyOrderFromThePages) {
    const std::vector<std::int64_t> rowids{mixed, 250, reals, 3, 120, 1, 300};
    const Read read = readRows(r.db(), rowids);
    EXPECT_EQ(read.from, CellsReadFrom::Pages);
    const std::vector<QStringList>& cells = read.cells;
    EXPECT_EQ(cells[0], mixedCells());
    EXPECT_EQ(cells[2], realsCells());
    for (size_t i : {1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(cells[i], zerosCells()) << "row " << rowids[i];

    // From a later field on: the name read as the other value it is.
    const Read named = readRows(r.db(), {mixed}, 1);
    EXPECT_EQ(named.cells[0], QStringList{"'Mixed'"} + mixedCells());
}

// A rowid that no row has is told as missing, by either reading; within a change of the
// connection's own not yet committed, the engine reads the rows, as that change has them.
TEST_F(NumberCellsReading, MissingRowsAndTheEnginesReadingWithinAnUnfinishedChange) {
    const std::vector<std::int64_t> rowids{reals, 999999, mixed};
    const Read pages = readRows(r.db(), rowids);
    EXPECT_EQ(pages.from, CellsReadFrom::Pages);
    EXPECT_EQ(pages.cells, (std::vector<QStringList>{realsCells(), {"missing"}, mixedCells()}));

    Transaction tx(r.db());
    r.db().exec("UPDATE Wide SET D_1 = 4 WHERE rowid = ?", {static_cast<long long>(mixed)});
    const Read engine = readRows(r.db(), rowids);
    EXPECT_EQ(engine.from, CellsReadFrom::Engine);
    QStringList changed = mixedCells();
    changed[0] = "4";
    EXPECT_EQ(engine.cells, (std::vector<QStringList>{realsCells(), {"missing"}, changed}));
}

// A field added to a table after its rows were written stands in none of their records: the
// engine reads those rows, the field Null in each.
TEST_F(NumberCellsReading, RowsWrittenBeforeAFieldWasAddedAreReadByTheEngine) {
    // The engine checks the rows already there against the new field's rules, which the row of
    // another program's values would fail.
    r.db().exec("PRAGMA ignore_check_constraints = ON");
    r.db().addColumn(QStringLiteral("Wide"), FieldSpec::dbl(QStringLiteral("Added")));
    r.db().exec("PRAGMA ignore_check_constraints = OFF");
    const Read read = readRows(r.db(), {mixed, 2});
    EXPECT_EQ(read.from, CellsReadFrom::Engine);
    EXPECT_EQ(read.cells, (std::vector<QStringList>{mixedCells() << "null", zerosCells() << "null"}));
}

// Pages that keep bytes reserved at their end (as a file made by another program may) hold less
// of a row, and a long row stands on more overflow pages: the rows are read from them as before.
TEST_F(NumberCellsReading, PagesWithBytesReservedAtTheirEnd) {
    int reserved = 40;
    ASSERT_EQ(sqlite3_file_control(r.db().handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved), SQLITE_OK);
    r.db().exec("VACUUM");
    reserved = -1;
    ASSERT_EQ(sqlite3_file_control(r.db().handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved), SQLITE_OK);
    ASSERT_EQ(reserved, 40);
    const Read read = readRows(r.db(), {reals, mixed, 17});
    EXPECT_EQ(read.from, CellsReadFrom::Pages);
    EXPECT_EQ(read.cells, (std::vector<QStringList>{realsCells(), mixedCells(), zerosCells()}));
}

// A field named "rowid" is what the engine reads by that name: the rows are those whose field
// holds the numbers asked for, read by the engine, never the rows the file keeps under those
// rowids. The rowid's other names taken by fields leave "rowid" the rowid.
TEST_F(NumberCellsReading, AFieldNamedRowidFindsTheRows) {
    struct Case {
        const char* name;
        CellsReadFrom from;
        std::vector<QStringList> cells;
    };
    for (const Case& c : {Case{"rowid", CellsReadFrom::Engine, {{"20"}, {"10"}}},
                          Case{"RowId", CellsReadFrom::Engine, {{"20"}, {"10"}}},
                          Case{"oid", CellsReadFrom::Pages, {{"10"}, {"20"}}},
                          Case{"_rowid_", CellsReadFrom::Pages, {{"10"}, {"20"}}}}) {
        SCOPED_TRACE(c.name);
        auto& d = r.db();
        d.exec(QStringLiteral("CREATE TABLE Shadow (LineNum REAL, \"%1\" REAL, Amount REAL)").arg(c.name));
        // Stored under rowids 1 and 2, the field holding the other's.
        d.exec(QStringLiteral("INSERT INTO Shadow VALUES (1, 2, 10), (2, 1, 20)"));
        const Read read = readRows(d, {1, 2}, 2, QStringLiteral("Shadow"));
        EXPECT_EQ(read.from, c.from);
        EXPECT_EQ(read.cells, c.cells);
        d.exec("DROP TABLE Shadow");
    }
}
