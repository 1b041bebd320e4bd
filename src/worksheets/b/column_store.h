#pragma once

// Worksheets B-1 and B held in memory for the step-down allocation, as a column store: at the
// largest cost-center list a sheet is 6,100 rows by 1,400 columns, nearly all of them 0 or
// empty, so each column is packed in the least memory that gives its numbers back exactly,
// and a sheet is read once and written back once, a statement per line that changed. (The
// other calculations' WorksheetRows keeps a whole Cell and its read copy for every cell:
// here that would be 270 MB.)

#include "core/db/cell.h"
#include "core/db/database.h"
#include "worksheets/b/worksheet_b.h"

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brevane::stepdown {

using db::Cell;

// Bits of rows, 64 to a word.
inline size_t words(size_t rows) { return (rows + 63) / 64; }
inline bool bit(const std::vector<std::uint64_t>& bits, size_t r) { return (bits[r >> 6] >> (r & 63)) & 1; }
inline void setBit(std::vector<std::uint64_t>& bits, size_t r, bool on) {
    const std::uint64_t b = std::uint64_t{1} << (r & 63);
    if (on)
        bits[r >> 6] |= b;
    else
        bits[r >> 6] &= ~b;
}

// One amount column of a sheet: a bit per row for the empty cells and the numbers of the rest,
// the rows whose cell was given another value marked for the write-back. The numbers are held
// in the least memory that gives back exactly the number put in: a column of zeros but for a
// few cells (most columns of a large B-1 and B: a total, a cost, a multiplier) holds only those
// few; a column of whole numbers that fit in 32 bits but for a few holds them in half the
// memory of doubles, and the few apart; any other column holds doubles. An empty cell's
// number is kept at 0.
class Column {
public:
    // A cell to read or assign, like a Cell.
    class Ref {
    public:
        Ref(Column& c, size_t r) : c_(c), r_(r) {}
        operator Cell() const { return c_.get(r_); }
        explicit operator bool() const { return !c_.isNull(r_); }
        double operator*() const { return c_.at(r_); }
        bool operator==(double x) const { return !c_.isNull(r_) && c_.at(r_) == x; }
        Ref& operator=(const Cell& x) {
            c_.set(r_, x);
            return *this;
        }
        Ref& operator=(double x) { return *this = Cell(x); }
        Ref& operator=(const Ref& o) { return *this = Cell(o); }
        void reset() { *this = Cell(); }

    private:
        Column& c_;
        size_t r_;
    };

    // The column marks the rows whose cell it gives another value in rowChanged.
    explicit Column(std::vector<char>* rowChanged) : rowChanged_(rowChanged) {}
    // Every cell empty.
    void resize(size_t rows);
    // Sets a cell as read from the table.
    void load(size_t r, const Cell& c) {
        if (mode_ == Sparse && (!c || inPlace(*c)) && !bit(elsewhere_, r)) {
            setBit(null_, r, !c);  // empty or 0, as most cells are: nothing more to hold
            return;
        }
        put(r, c.value_or(0.0));
        setBit(null_, r, !c);
    }
    // Sets the cells of rows [from, to) to 0 as read from the table.
    void loadZeros(size_t from, size_t to);
    bool isNull(size_t r) const { return bit(null_, r); }
    // The number of a filled cell.
    double number(size_t r) const { return at(r); }
    Cell get(size_t r) const { return isNull(r) ? Cell() : Cell(at(r)); }
    Cell operator[](size_t r) const { return get(r); }
    Ref operator[](size_t r) { return Ref(*this, r); }
    // True once a cell was given another value than the one read.
    bool changed() const { return changed_; }

    // The sum of rows [from, to), empty cells left out; empty when every one is.
    Cell sum(size_t from, size_t to) const;
    // Empty on the rows before `from`, 0 on the empty rows from it on.
    void pattern(size_t from);
    // The filled row of [from, to) with the largest number, the first of equal ones; -1 when
    // every row is empty.
    int firstLargest(size_t from, size_t to) const;
    // Adds each filled cell to its row's sum, in the order the columns are added, and marks the
    // rows with an empty cell.
    void addTo(std::vector<double>& sums, std::vector<std::uint64_t>& empty) const;

private:
    // The first filled row of [from, to), of those holding 0 in place only when asked; -1 when none.
    int firstFilled(size_t from, size_t to, bool inPlaceOnly) const;
    // The filled others of rows [from, to), in the order of their rows.
    std::vector<std::pair<size_t, double>> othersIn(size_t from, size_t to) const;

    void set(size_t r, const Cell& x) {
        if (get(r) != x) {
            changed_ = true;
            (*rowChanged_)[r] = 1;
        }
        put(r, x.value_or(0.0));
        setBit(null_, r, !x);
    }

    static constexpr size_t kFewOthers = 16;
    enum Mode { Sparse, Whole, Doubles };

    double at(size_t r) const {
        switch (mode_) {
        case Sparse:
        case Whole:
            if (bit(elsewhere_, r)) return other(r)->second;
            return mode_ == Sparse ? 0.0 : whole_[r];
        case Doubles: break;
        }
        return values_[r];
    }
    std::vector<std::pair<size_t, double>>::const_iterator other(size_t r) const {
        return std::find_if(others_.begin(), others_.end(), [r](const auto& o) { return o.first == r; });
    }
    // The numbers the column holds without a place among the others: 0 while sparse, whole
    // numbers in 32 bits once whole. -0 is not among them, so that it comes back as -0.
    bool inPlace(double v) const {
        if (mode_ == Sparse) return v == 0 && !std::signbit(v);
        return v > INT32_MIN && v <= INT32_MAX && std::trunc(v) == v && !(v == 0 && std::signbit(v));
    }
    void put(size_t r, double v) {
        if (mode_ == Doubles) {
            values_[r] = v;
            return;
        }
        const bool wasOther = bit(elsewhere_, r);
        if (inPlace(v)) {
            if (wasOther) {
                others_.erase(other(r));
                setBit(elsewhere_, r, false);
            }
            if (mode_ == Whole) whole_[r] = static_cast<std::int32_t>(v);
            return;
        }
        if (wasOther) {
            others_[static_cast<size_t>(other(r) - others_.begin())].second = v;
            return;
        }
        if (others_.size() < kFewOthers) {
            setBit(elsewhere_, r, true);
            others_.emplace_back(r, v);
            return;
        }
        takeNextForm();
        put(r, v);
    }
    // One more than a few others: the column takes the next form and its numbers are put again.
    void takeNextForm();

    Mode mode_ = Sparse;
    std::vector<std::int32_t> whole_;                // the numbers in place of a whole column
    std::vector<std::pair<size_t, double>> others_;  // the few that are not: row, number
    std::vector<std::uint64_t> elsewhere_;           // a bit per row, set for a number among the others
    std::vector<double> values_;                     // the numbers of a column of doubles
    std::vector<std::uint64_t> null_;                // a bit per row, set for an empty cell
    size_t rows_ = 0;
    std::vector<char>* rowChanged_;
    bool changed_ = false;
};

// A worksheet table (B-1 or B) held in memory for one operation: the whole allocation is worked
// out here and written back with one statement per line that changed, instead of a statement
// per cell.
class Sheet {
public:
    // Its columns mark their changes in the sheet's own rows: a sheet stays where it is made.
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // A sheet of the table as it stands, or (fresh) of a B just made without rows: its rows
    // are those a new B holds, with the cells of a new B, all of them to be written.
    Sheet(db::Database& d, const QString& table, const std::vector<BColumn>* fresh = nullptr);

    // The amount column of that name (case ignored), -1 when there is none.
    int column(const QString& name) const {
        const auto it = byName_.find(name.toUpper());
        return it == byName_.end() ? -1 : it->second;
    }
    // True for the CC_ column of an accumulated-cost cost center: a Recon_ column of the same
    // cost center stands just before it.
    bool accumulated(size_t c) const {
        return kind[c] == CC && c > 0 && kind[c - 1] == Recon && suffix[c - 1] == suffix[c];
    }
    // The first row of a line, -1 when there is none.
    int row(int line) const {
        const auto it = rowOfLine_.find(line);
        return it == rowOfLine_.end() ? -1 : it->second;
    }
    int rowCount() const { return static_cast<int>(lines.size()); }
    bool sorted() const { return sorted_; }

    // The rows [first, last) that hold every line in [from, to]; all rows unless the lines ascend.
    std::pair<int, int> rowsOf(int from, int to) const;

    // Sum of a column over the rows whose line lies in [from, to]; empty cells are left out
    // and a column with none filled sums to empty, as a database sum does.
    Cell sum(int col, int from, int to) const;

    // Makes a column empty on the lines before `line` and 0 where it is empty from it on.
    void pattern(size_t col, int line);

    // Writes back the cells given another value since the table was read: one statement per
    // line that has one, over the columns that have one anywhere.
    void write(db::Database& d) const;

    static constexpr int kFirstAmount = 5;  // LineNum, CCNum, CCName, CCType, LineType come first
    enum Kind { CC, Recon, Other };
    std::vector<QString> names;             // the amount columns, in table order
    std::vector<int> suffix;                // of a CC_ or Recon_ column: its cost center in hundredths
    std::vector<Kind> kind;
    std::vector<Column> cols;
    std::vector<std::int64_t> rowids;
    std::vector<int> lines;  // hundredths, in ascending order
    std::vector<char> total;  // the TOTAL lines (line type T)

private:
    class RowsAcross;

    // The rows and cells of a new B: nothing is read from the table, and every row is written.
    void readFresh(db::Database& d, const std::vector<BColumn>& fresh);
    // Writes every row of a fresh sheet, in its order, with one statement compiled once.
    void insertAll(db::Database& d) const;

    QString table_;
    bool fresh_ = false;
    bool sorted_ = false;  // the lines ascend, as they do unless a line number is not a number
    std::vector<std::array<db::Value, kFirstAmount>> fixed_;  // of a fresh sheet: each row's fixed fields
    std::vector<char> rowChanged_;  // the rows with a cell given another value since the read
    std::unordered_map<int, int> rowOfLine_;
    std::unordered_map<QString, int> byName_;
};

}  // namespace brevane::stepdown
