#include "worksheets/b/column_store.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace brevane;
using db::Cell;
using stepdown::Column;
using stepdown::Sheet;

namespace {

constexpr size_t kRows = 200;

// The three forms a column takes: the rows from 100 on are filled so that the column holds
// zeros and a few others, whole numbers and a few others, or doubles.
enum class Form { Sparse, Whole, Doubles };

struct Packed {
    explicit Packed(Form form) : changed(kRows, 0), column(&changed) {
        column.resize(kRows);
        for (size_t r = 100; r < 120; ++r) {
            if (form == Form::Whole) column.load(r, static_cast<double>(r));
            if (form == Form::Doubles) column.load(r, r + 0.25);
        }
    }
    std::vector<char> changed;
    Column column;
};

const char* name(Form f) { return f == Form::Sparse ? "sparse" : f == Form::Whole ? "whole" : "doubles"; }

// The same cell: both empty, or the same number with the same sign (so that -0 is not 0).
::testing::AssertionResult same(const Cell& got, const Cell& want) {
    if (got.has_value() == want.has_value() && (!got || (*got == *want && std::signbit(*got) == std::signbit(*want))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "holds " << (got ? QString::number(*got, 'g', 17).toStdString() : "empty")
                                         << ", expected "
                                         << (want ? QString::number(*want, 'g', 17).toStdString() : "empty");
}

}  // namespace

// Each cell gives back exactly the number put in while the column changes form: -0, the ends
// of 32 bits and fractions among zeros, whole numbers past a few, fractions past a few more.
TEST(ColumnStore, EveryNumberComesBackExactlyThroughEachForm) {
    std::vector<char> changed(kRows, 0);
    Column c(&changed);
    c.resize(kRows);
    std::vector<Cell> want(kRows);
    auto check = [&](const char* stage) {
        for (size_t r = 0; r < kRows; ++r) EXPECT_TRUE(same(c.get(r), want[r])) << stage << ", row " << r;
    };
    auto load = [&](size_t r, Cell v) {
        c.load(r, v);
        want[r] = v;
    };
    for (size_t r = 0; r < 50; ++r) load(r, 0.0);
    load(3, -0.0);
    load(4, 2147483647.0);
    load(5, -2147483648.0);
    load(6, 3e9);
    load(7, 0.1);
    check("sparse");
    for (size_t r = 60; r < 80; ++r) load(r, static_cast<double>(r) * 1000);  // past a few others
    check("whole");
    for (size_t r = 80; r < 100; ++r) load(r, r / 3.0);
    load(60, -0.0);
    check("doubles");
    EXPECT_FALSE(c.changed());
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 1), 0);  // reading changes nothing
}

// A cell given another value marks its row and the column for the write-back; the same value
// or the same emptiness marks nothing, and -0 in place of 0 neither (it is the same number),
// though the cell gives back -0.
TEST(ColumnStore, OnlyAnotherValueMarksTheRow) {
    for (Form f : {Form::Sparse, Form::Whole, Form::Doubles}) {
        Packed p(f);
        p.column.load(1, 0.0);
        p.column.load(2, 7.0);
        p.column[0] = Cell();
        p.column[1] = 0.0;
        p.column[2] = 7.0;
        EXPECT_FALSE(p.column.changed()) << name(f);
        p.column[1] = -0.0;
        p.column[3] = 5.5;
        EXPECT_TRUE(p.column.changed()) << name(f);
        EXPECT_EQ(std::vector<char>(p.changed.begin(), p.changed.begin() + 5), (std::vector<char>{0, 0, 0, 1, 0}))
            << name(f) << ": -0 equals 0 as a number";
        EXPECT_TRUE(same(p.column.get(1), -0.0)) << name(f);
        p.column[2].reset();
        EXPECT_EQ(p.changed[2], 1) << name(f);
        EXPECT_TRUE(same(p.column.get(2), Cell())) << name(f);
    }
}

// Sums, the largest share and the zero-and-empty pattern agree in every form. Rows 0 to 9:
// empty, 0, -3, 5, 5, empty, 0, -0, empty, 2.
TEST(ColumnStore, SumsLargestAndPatternInEveryForm) {
    for (Form f : {Form::Sparse, Form::Whole, Form::Doubles}) {
        Packed p(f);
        Column& c = p.column;
        const Cell cells[] = {{}, 0.0, -3.0, 5.0, 5.0, {}, 0.0, -0.0, {}, 2.0};
        for (size_t r = 0; r < 10; ++r) c.load(r, cells[r]);

        EXPECT_TRUE(same(c.sum(0, 10), 9.0)) << name(f);
        EXPECT_TRUE(same(c.sum(5, 6), Cell())) << name(f) << ": only empty cells sum to empty";
        EXPECT_TRUE(same(c.sum(6, 8), 0.0)) << name(f);
        EXPECT_TRUE(same(c.sum(20, 90), Cell())) << name(f);

        EXPECT_EQ(c.firstLargest(0, 10), 3) << name(f) << ": the first of two equal shares";
        EXPECT_EQ(c.firstLargest(0, 3), 1) << name(f) << ": 0 is larger than -3";
        EXPECT_EQ(c.firstLargest(6, 8), 6) << name(f) << ": 0 and -0 are equal, the first wins";
        EXPECT_EQ(c.firstLargest(5, 6), -1) << name(f);
        EXPECT_EQ(c.firstLargest(8, 10), 9) << name(f);

        // Two columns added row by row: a row with an empty cell in either is marked.
        std::vector<char> changed2(kRows, 0);
        Column other(&changed2);
        other.resize(kRows);
        for (size_t r = 0; r < 10; ++r) other.load(r, 1.0);
        other.load(9, Cell());
        std::vector<double> sums(kRows, 0.0);
        std::vector<std::uint64_t> empty(stepdown::words(kRows), 0);
        c.addTo(sums, empty);
        other.addTo(sums, empty);
        EXPECT_EQ(std::vector<double>(sums.begin(), sums.begin() + 5), (std::vector<double>{1, 1, -2, 6, 6})) << name(f);
        for (size_t r : {0, 5, 8, 9}) EXPECT_TRUE(stepdown::bit(empty, r)) << name(f) << ", row " << r;
        for (size_t r : {1, 2, 3, 4, 6, 7}) EXPECT_FALSE(stepdown::bit(empty, r)) << name(f) << ", row " << r;

        // Empty above row 4, 0 where empty from it on; numbers stay.
        c.pattern(4);
        const Cell after[] = {{}, {}, {}, {}, 5.0, 0.0, 0.0, -0.0, 0.0, 2.0};
        for (size_t r = 0; r < 10; ++r) EXPECT_TRUE(same(c.get(r), after[r])) << name(f) << ", row " << r;
        EXPECT_EQ(std::vector<char>(p.changed.begin(), p.changed.begin() + 10),
                  (std::vector<char>{0, 1, 1, 1, 0, 1, 0, 0, 1, 0}))
            << name(f);
        EXPECT_TRUE(same(c.get(150), 0.0)) << name(f) << ": the empty rows below are 0 too";
    }
}

namespace {

// A small B-1 in the sheet's shape: five fixed fields, then the amount columns.
struct SheetTable {
    SheetTable() {
        db::TableSchema t;
        t.name = QStringLiteral("B1");
        t.fields = {db::FieldSpec::currency(QStringLiteral("LineNum")), db::FieldSpec::currency(QStringLiteral("CCNum")),
                    db::FieldSpec::text(QStringLiteral("CCName"), 40, true), db::FieldSpec::text(QStringLiteral("CCType"), 1, true),
                    db::FieldSpec::text(QStringLiteral("LineType"), 1, true)};
        for (const char* f : {"Recon_400", "CC_400", "CC_500", "CC_401"}) t.fields.push_back(db::FieldSpec::dbl(f));
        d().createTable(t);
        // Out of line order; line 66 is a TOTAL line.
        row(5, 1, 2, 3, 4);
        row(1, {}, 10, {}, 0);
        row(66, 0, 0, 0, 0, "T");
        row(4.01, -1, 7, 0.5, 1e12);
    }
    void row(double line, const db::Value& recon, const db::Value& cc400, const db::Value& cc500,
             const db::Value& cc401, const char* type = "") {
        d().exec("INSERT INTO B1 (LineNum, CCNum, LineType, Recon_400, CC_400, CC_500, CC_401) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {line, line, *type ? db::Value(type) : db::Value(), recon, cc400, cc500, cc401});
    }
    db::Database& d() { return report.db(); }
    db::Value at(const char* field, double line) {
        return d().scalar(QStringLiteral("SELECT %1 FROM B1 WHERE LineNum = ?").arg(QLatin1String(field)), {line});
    }
    test::TempReport report;
};

}  // namespace

TEST(ColumnStore, ASheetHoldsItsTableInLineOrder) {
    SheetTable t;
    const Sheet s(t.d(), QStringLiteral("B1"));
    EXPECT_EQ(s.lines, (std::vector<int>{100, 401, 500, 6600}));
    EXPECT_EQ(s.total, (std::vector<char>{0, 0, 0, 1}));
    EXPECT_EQ(s.row(401), 1);
    EXPECT_EQ(s.row(400), -1);
    EXPECT_EQ(s.column(QStringLiteral("cc_500")), 2);
    EXPECT_EQ(s.kind, (std::vector<Sheet::Kind>{Sheet::Recon, Sheet::CC, Sheet::CC, Sheet::CC}));
    EXPECT_EQ(s.suffix, (std::vector<int>{400, 400, 500, 401}));
    EXPECT_TRUE(s.accumulated(1));   // CC_400 follows Recon_400
    EXPECT_FALSE(s.accumulated(3));  // CC_401 does not
    EXPECT_TRUE(same(s.cols[0][0], Cell()));
    EXPECT_TRUE(same(s.cols[3][1], 1e12));
    // Lines 1 to 5 of CC_400: 10 + 7 + 2; of Recon_400 the empty line 1 is left out.
    EXPECT_TRUE(same(s.sum(1, 100, 500), 19.0));
    EXPECT_TRUE(same(s.sum(0, 100, 100), Cell()));
    EXPECT_TRUE(same(s.sum(0, 100, 6600), 0.0));
    EXPECT_EQ(s.rowsOf(401, 600), (std::pair<int, int>{1, 3}));
}

// The write-back touches the lines and columns given another value, and nothing else: what
// another statement wrote after the read stays where the sheet changed nothing.
TEST(ColumnStore, ASheetWritesBackOnlyTheCellsItChanged) {
    SheetTable t;
    Sheet s(t.d(), QStringLiteral("B1"));
    s.cols[1][s.row(100)] = 11.0;           // CC_400, line 1
    s.cols[3][s.row(401)].reset();          // CC_401, line 4.01, made empty
    s.cols[2][s.row(500)] = 3.0;            // CC_500: the value it holds
    t.d().exec("UPDATE B1 SET CC_500 = 99");
    t.d().exec("UPDATE B1 SET CC_400 = 98 WHERE LineNum = 5");
    s.write(t.d());

    EXPECT_EQ(t.at("CC_400", 1).toDouble(), 11);
    EXPECT_TRUE(t.at("CC_401", 4.01).isNull());
    EXPECT_EQ(t.at("CC_400", 4.01).toDouble(), 7);   // a changed line, written whole across its columns
    EXPECT_EQ(t.at("CC_400", 5).toDouble(), 98);     // a line that did not change
    EXPECT_EQ(t.at("CC_500", 1).toDouble(), 99);     // a column that did not change
    EXPECT_EQ(t.at("CC_500", 5).toDouble(), 99);
}

TEST(ColumnStore, ASheetRefusesAColumnThatIsNotTheWorksheets) {
    SheetTable t;
    t.d().exec("ALTER TABLE B1 ADD COLUMN Other DOUBLE");
    try {
        Sheet s(t.d(), QStringLiteral("B1"));
        ADD_FAILURE() << "a sheet was made of a table with a column Other";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Other"))) << e.message().toStdString();
    }
}
