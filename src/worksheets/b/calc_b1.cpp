#include "worksheets/b/calc_b1.h"

#include "core/catalogue.h"
#include "core/failure_text.h"
#include "core/helpers.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/W_B.h"
#include "worksheets/b/b_columns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>

#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace brevane {

namespace {

// A cell of B or B-1: empty (Null) is kept apart from 0 throughout.
using Cell = std::optional<double>;

Cell cellOf(const db::Value& v) { return v.isNull() ? Cell() : Cell(v.toDouble()); }
double nz(const Cell& c) { return c.value_or(0.0); }

// Line numbers in hundredths, as the column suffixes count them: line 4.01 is 401.
constexpr int kLine3 = 300, kLine4 = 400, kLine15 = 1500, kLastCostCenter = 6499, kLine65 = 6500, kLine66 = 6600,
              kLine67 = 6700;

// A cost-center number in messages, without trailing zeros: 4, 4.01.
QString ccText(int hundredths) { return QString::number(hundredths / 100.0, 'g', 15); }

QString quotedField(const QString& field) {
    return field == QLatin1String("NetExpenses") ? db::quoteIdent(field) : QuotedAmountColumn(field);
}

// Bits of rows, 64 to a word.
size_t words(size_t rows) { return (rows + 63) / 64; }
bool bit(const std::vector<std::uint64_t>& bits, size_t r) { return (bits[r >> 6] >> (r & 63)) & 1; }
void setBit(std::vector<std::uint64_t>& bits, size_t r, bool on) {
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

    explicit Column(std::vector<char>* rowChanged) : rowChanged_(rowChanged) {}
    // Every cell empty.
    void resize(size_t rows) {
        mode_ = Sparse;
        std::vector<std::int32_t>().swap(whole_);
        std::vector<double>().swap(values_);
        others_.clear();
        null_.assign(words(rows), ~std::uint64_t{0});
        elsewhere_.assign(words(rows), 0);
        rows_ = rows;
    }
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
    void loadZeros(size_t from, size_t to) {
        for (size_t r = from; r < to; ++r) {
            if (mode_ == Sparse && r % 64 == 0 && to - r >= 64 && null_[r / 64] == ~std::uint64_t{0}) {
                null_[r / 64] = 0;  // 64 empty cells, none of them elsewhere, made 0 at once
                r += 63;
                continue;
            }
            load(r, 0.0);
        }
    }
    bool isNull(size_t r) const { return bit(null_, r); }
    // The number of a filled cell.
    double number(size_t r) const { return at(r); }
    Cell get(size_t r) const { return isNull(r) ? Cell() : Cell(at(r)); }
    Cell operator[](size_t r) const { return get(r); }
    Ref operator[](size_t r) { return Ref(*this, r); }
    bool changed() const { return changed_; }

    // The sum of rows [from, to), empty cells left out; empty when every one is.
    Cell sum(size_t from, size_t to) const {
        if (mode_ == Sparse) {
            // The zeros add nothing: the others in the range are added in the order of their rows.
            if (firstFilled(from, to, false) < 0) return {};
            double s = 0;
            for (const auto& [r, v] : othersIn(from, to)) s += v;
            return s;
        }
        Cell s;
        for (size_t r = from; r < to; ++r)
            if (!isNull(r)) s = nz(s) + at(r);
        return s;
    }
    // Empty on the rows before `from`, 0 on the empty rows from it on.
    void pattern(size_t from) {
        for (size_t w = 0; w < null_.size(); ++w) {
            const size_t first = w * 64, last = std::min(rows_, first + 64);
            std::uint64_t want = 0;  // the bits of the rows before `from`
            if (from >= last)
                want = ~std::uint64_t{0};
            else if (from > first)
                want = (std::uint64_t{1} << (from - first)) - 1;
            const std::uint64_t rows = last - first == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last - first)) - 1;
            const std::uint64_t flips = (null_[w] ^ want) & rows;
            if (!flips) continue;
            for (size_t r = first; r < last; ++r)
                if ((flips >> (r - first)) & 1) set(r, r < from ? Cell() : Cell(0.0));
        }
    }
    // The filled row of [from, to) with the largest number, the first of equal ones; -1 when
    // every row is empty.
    int firstLargest(size_t from, size_t to) const {
        if (mode_ == Sparse) {
            const auto others = othersIn(from, to);
            if (std::none_of(others.begin(), others.end(), [](const auto& o) { return std::isnan(o.second); })) {
                int best = -1;
                double largest = 0;
                for (const auto& [r, v] : others)
                    if (best < 0 || v > largest) {
                        best = static_cast<int>(r);
                        largest = v;
                    }
                const int zero = firstFilled(from, to, true);
                if (zero >= 0 && (best < 0 || largest < 0 || (largest == 0 && zero < best))) best = zero;
                return best;
            }
        }
        int best = -1;
        for (size_t r = from; r < to; ++r)
            if (!isNull(r) && (best < 0 || at(r) > at(static_cast<size_t>(best)))) best = static_cast<int>(r);
        return best;
    }
    // Adds each filled cell to its row's sum, in the order the columns are added, and marks the
    // rows with an empty cell.
    void addTo(std::vector<double>& sums, std::vector<std::uint64_t>& empty) const {
        for (size_t w = 0; w < null_.size(); ++w) empty[w] |= null_[w];
        if (mode_ == Sparse) {
            // Adding 0 changes no sum: only the few others count.
            for (const auto& [r, v] : others_)
                if (!isNull(r)) sums[r] += v;
            return;
        }
        for (size_t r = 0; r < rows_; ++r)
            if (!isNull(r)) sums[r] += at(r);
    }

private:
    // The first filled row of [from, to), of those holding 0 in place only when asked; -1 when none.
    int firstFilled(size_t from, size_t to, bool inPlaceOnly) const {
        for (size_t r = from; r < to;) {
            const size_t w = r / 64, bitAt = r % 64;
            std::uint64_t filled = ~null_[w] & (~std::uint64_t{0} << bitAt);
            if (inPlaceOnly) filled &= ~elsewhere_[w];
            if (const size_t end = to - w * 64; end < 64) filled &= (std::uint64_t{1} << end) - 1;
            if (filled) return static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(filled)));
            r = (w + 1) * 64;
        }
        return -1;
    }
    // The filled others of rows [from, to), in the order of their rows.
    std::vector<std::pair<size_t, double>> othersIn(size_t from, size_t to) const {
        std::vector<std::pair<size_t, double>> in;
        for (const auto& o : others_)
            if (o.first >= from && o.first < to && !isNull(o.first)) in.push_back(o);
        std::sort(in.begin(), in.end());
        return in;
    }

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
        // One more than a few: the column takes the next form and the number is put again.
        const auto held = std::move(others_);
        others_.clear();
        std::fill(elsewhere_.begin(), elsewhere_.end(), 0);
        if (mode_ == Sparse) {
            whole_.assign(rows_, 0);
            mode_ = Whole;
        } else {
            values_.resize(rows_);
            for (size_t i = 0; i < rows_; ++i) values_[i] = whole_[i];
            std::vector<std::int32_t>().swap(whole_);
            mode_ = Doubles;
        }
        for (const auto& [row, number] : held) put(row, number);
        put(r, v);
    }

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

// A worksheet table held in memory for one operation: the whole allocation is worked out
// here and written back with one statement per line that changed, instead of a statement per cell.
class Sheet {
public:
    // Its columns mark their changes in the sheet's own rows: a sheet stays where it is made.
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // A sheet of the table as it stands, or (fresh) of a B just made without rows: its rows
    // are those a new B holds, with the cells of a new B, all of them to be written.
    Sheet(db::Database& d, const QString& table, const std::vector<BColumn>* fresh = nullptr) : table_(table) {
        const QStringList fields = d.fieldNames(table);
        if (fields.size() < kFirstAmount) throw db::DbError(QStringLiteral("Table %1 does not exist.").arg(table));
        for (int i = kFirstAmount; i < fields.size(); ++i) {
            const QString& name = fields[i];
            quotedField(name);  // refuses a column that is not one of the worksheet's
            byName_.emplace(name.toUpper(), static_cast<int>(names.size()));
            names.push_back(name);
            const auto k = ColumnSuffixOf(name);
            suffix.push_back(k.value_or(0));
            kind.push_back(!k ? Other : name.startsWith(QLatin1String("CC_"), Qt::CaseInsensitive) ? CC : Recon);
        }
        cols.reserve(names.size());
        for (size_t c = 0; c < names.size(); ++c) cols.emplace_back(&rowChanged_);
        if (fresh) {
            readFresh(d, *fresh);
            return;
        }
        // The rows in the order of their lines. The narrow fields are sorted alone and the wide rows
        // read in the table's own order, so that the database never sorts whole rows.
        const QString quoted = db::quoteIdent(table);
        std::unordered_map<std::int64_t, int> rowOf;
        d.forEachRow(QStringLiteral("SELECT rowid, LineNum, LineType FROM %1 ORDER BY LineNum, rowid").arg(quoted), {},
                     [&](const db::RowView& r) {
                         rowOf.emplace(r.toInt64(0), static_cast<int>(rowids.size()));
                         rowids.push_back(r.toInt64(0));
                         const bool noLine = r.isNull(1);
                         lines.push_back(noLine ? INT_MIN : GetCCGroup(r.toDouble(1)));
                         total.push_back(!r.isNull(2) && r.toString(2) == QLatin1String("T"));
                         if (!noLine) rowOfLine_.emplace(lines.back(), static_cast<int>(lines.size()) - 1);
                     });
        for (auto& c : cols) c.resize(lines.size());
        // Each cell goes straight to its column: a column holds a word of bits for 64 rows and
        // (once it holds numbers) 16 of them in a cache line, so the columns' lines in use at
        // a time stay in the cache.
        const int width = static_cast<int>(names.size());
        d.forEachRow(QStringLiteral("SELECT rowid, * FROM %1").arg(quoted), {}, [&](const db::RowView& r) {
            const auto row = static_cast<size_t>(rowOf.at(r.toInt64(0)));
            for (int c = 0; c < width; ++c) cols[static_cast<size_t>(c)].load(row, r.number(1 + kFirstAmount + c));
        });
        rowChanged_.assign(lines.size(), 0);
        sorted_ = std::is_sorted(lines.begin(), lines.end());
    }

    // The rows and cells of a new B: nothing is read from the table, and every row is written.
    void readFresh(db::Database& d, const std::vector<BColumn>& fresh) {
        auto value = [](const db::RowView& r, int i, bool number) {
            if (r.isNull(i)) return db::Value();
            return number ? db::Value(r.toDouble(i)) : db::Value(r.toString(i));
        };
        ForEachNewBRow(d, [&](const db::RowView& r) {
            const bool noLine = r.isNull(0);
            lines.push_back(noLine ? INT_MIN : GetCCGroup(r.toDouble(0)));
            total.push_back(!r.isNull(4) && r.toString(4) == QLatin1String("T"));
            if (!noLine) rowOfLine_.emplace(lines.back(), static_cast<int>(lines.size()) - 1);
            fixed_.push_back({value(r, 0, true), value(r, 1, true), value(r, 2, false), value(r, 3, false),
                              value(r, 4, false)});
        });
        for (auto& c : cols) c.resize(lines.size());
        sorted_ = std::is_sorted(lines.begin(), lines.end());
        for (const BColumn& b : fresh) {
            const int c = column(b.name);
            if (c < 0 || !b.zeros) continue;
            const auto [first, last] = rowsOf(b.zeros->from, b.zeros->to);
            if (sorted_) {
                cols[c].loadZeros(static_cast<size_t>(first), static_cast<size_t>(last));
                if (const int r = row(100); b.zeros->alsoLine1 && r >= 0) cols[c].load(static_cast<size_t>(r), 0.0);
                continue;
            }
            for (int r = 0; r < rowCount(); ++r)
                if (lines[r] != INT_MIN && b.zeros->holdZero(lines[r])) cols[c].load(r, 0.0);
        }
        rowChanged_.assign(lines.size(), 1);
        fresh_ = true;
    }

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
    std::pair<int, int> rowsOf(int from, int to) const {
        if (!sorted_) return {0, rowCount()};
        const auto first = std::lower_bound(lines.begin(), lines.end(), from);
        return {static_cast<int>(first - lines.begin()),
                static_cast<int>(std::upper_bound(first, lines.end(), to) - lines.begin())};
    }

    // Sum of a column over the rows whose line lies in [from, to]; empty cells are left out
    // and a column with none filled sums to empty, as a database sum does.
    Cell sum(int col, int from, int to) const {
        if (sorted_) {
            const auto [first, last] = rowsOf(from, to);
            return cols[col].sum(static_cast<size_t>(first), static_cast<size_t>(last));
        }
        Cell s;
        for (int r = 0; r < rowCount(); ++r)
            if (lines[r] >= from && lines[r] <= to && cols[col][r]) s = nz(s) + *cols[col][r];
        return s;
    }

    // Makes a column empty on the lines before `line` and 0 where it is empty from it on.
    void pattern(size_t col, int line) {
        if (sorted_) {
            cols[col].pattern(static_cast<size_t>(rowsOf(line, INT_MAX).first));
            return;
        }
        for (int r = 0; r < rowCount(); ++r) {
            if (lines[r] < line)
                cols[col][r].reset();
            else if (!cols[col][r])
                cols[col][r] = 0.0;
        }
    }

    // Writes back the cells given another value since the table was read: one statement per
    // line that has one, over the columns that have one anywhere.
    void write(db::Database& d) const {
        if (fresh_) {
            insertAll(d);
            return;
        }
        std::vector<size_t> changed;
        for (size_t c = 0; c < names.size(); ++c)
            if (cols[c].changed()) changed.push_back(c);
        if (changed.empty()) return;
        QStringList set;
        for (size_t c : changed) set << quotedField(names[c]) + QStringLiteral(" = ?");
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                .arg(db::quoteIdent(table_), set.join(QStringLiteral(", ")));
        // One statement for every line that changed, compiled once: it is as wide as the changed
        // columns, too wide to be kept among the connection's statements.
        // The cells are numbers bound as such, or empty, in number fields: their rows meet the
        // fields' rules by construction, and checking them again is most of a wide write's time.
        db::RowsMeetTheirChecks known(d);
        std::vector<size_t> rows;
        for (int r = 0; r < rowCount(); ++r)
            if (rowChanged_[r]) rows.push_back(static_cast<size_t>(r));
        const int last = static_cast<int>(changed.size());
        RowsAcross across(*this, rows, changed);
        d.execEachRow(sql, [&](db::RowBinder& b) {
            const Cell* cells = across.next();
            if (!cells) return false;
            for (int i = 0; i < last; ++i) b.number(i, cells[i]);
            b.value(last, static_cast<long long>(rowids[across.row()]));
            return true;
        });
    }

    // Writes every row of a fresh sheet, in its order, with one statement compiled once.
    void insertAll(db::Database& d) const {
        QStringList targets{QStringLiteral("LineNum"), QStringLiteral("CCNum"), QStringLiteral("CCName"),
                            QStringLiteral("CCType"), QStringLiteral("LineType")};
        QStringList marks(kFirstAmount, QStringLiteral("?"));
        for (const QString& name : names) {
            targets << quotedField(name);
            marks << QStringLiteral("?");
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(db::quoteIdent(table_), targets.join(QStringLiteral(", ")),
                                     marks.join(QStringLiteral(", ")));
        // The fixed fields come from the cost-center list under the same rules, the cells are
        // numbers or empty in number fields.
        db::RowsMeetTheirChecks known(d);
        std::vector<size_t> rows(static_cast<size_t>(rowCount())), all(names.size());
        std::iota(rows.begin(), rows.end(), size_t{0});
        std::iota(all.begin(), all.end(), size_t{0});
        RowsAcross across(*this, rows, all);
        d.execEachRow(sql, [&](db::RowBinder& b) {
            const Cell* cells = across.next();
            if (!cells) return false;
            for (int i = 0; i < kFirstAmount; ++i) b.value(i, fixed_[across.row()][static_cast<size_t>(i)]);
            for (size_t c = 0; c < all.size(); ++c) b.number(kFirstAmount + static_cast<int>(c), cells[c]);
            return true;
        });
    }

    // Rows of the sheet across some of its columns, one after another: the cells of a row lie
    // in as many columns as it is wide, so they are gathered a block of rows at a time, column
    // by column, instead of a stretch of memory for every cell.
    class RowsAcross {
    public:
        RowsAcross(const Sheet& sheet, const std::vector<size_t>& rows, const std::vector<size_t>& columns)
            : sheet_(sheet), rows_(rows), columns_(columns), block_(kBlock * columns.size()) {}
        // The next row's cells in the order of the columns; null after the last row.
        const Cell* next() {
            if (++at_ >= rows_.size()) return nullptr;
            if (at_ % kBlock == 0) {
                const size_t end = std::min(rows_.size(), at_ + kBlock), width = columns_.size();
                for (size_t i = 0; i < width; ++i) {
                    const Column& col = sheet_.cols[columns_[i]];
                    for (size_t j = at_; j < end; ++j) block_[(j - at_) * width + i] = col[rows_[j]];
                }
            }
            return &block_[(at_ % kBlock) * columns_.size()];
        }
        // The sheet's row of the cells next() gave last.
        size_t row() const { return rows_[at_]; }

    private:
        const Sheet& sheet_;
        const std::vector<size_t>& rows_;
        const std::vector<size_t>& columns_;
        std::vector<Cell> block_;
        size_t at_ = static_cast<size_t>(-1);
    };

    static constexpr int kFirstAmount = 5;  // LineNum, CCNum, CCName, CCType, LineType come first
    static constexpr size_t kBlock = 16;    // rows read or written at a time
    enum Kind { CC, Recon, Other };
    std::vector<QString> names;             // the amount columns, in table order
    std::vector<int> suffix;                // of a CC_ or Recon_ column: its cost center in hundredths
    std::vector<Kind> kind;
    std::vector<Column> cols;
    std::vector<std::int64_t> rowids;
    std::vector<int> lines;  // hundredths, in ascending order
    std::vector<char> total;  // the TOTAL lines (line type T)

private:
    QString table_;
    bool fresh_ = false;
    bool sorted_ = false;  // the lines ascend, as they do unless a line number is not a number
    std::vector<std::array<db::Value, kFirstAmount>> fixed_;  // of a fresh sheet: each row's fixed fields
    std::vector<char> rowChanged_;  // the rows with a cell given another value since the read
    std::unordered_map<int, int> rowOfLine_;
    std::unordered_map<QString, int> byName_;
};

// The messages of one run. The whole-report calculation runs the allocation twice: a message
// that the first run left in the open log is not written again by the second. The log's
// messages are read once for the run, not once for each message.
class RunLog {
public:
    void note(const QString& text, int buttons = 0, const QString& title = {}) {
        if (const QString process = ws().CurrentLogName; !process.isEmpty()) {
            if (!logged_) {
                logged_.emplace();
                auto& d = ws().db();
                if (const QString table = ProcessLogTable(process); d.tableExists(table))
                    d.forEachRow(QStringLiteral("SELECT ErrMessage FROM %1 WHERE ErrMessage IS NOT NULL")
                                     .arg(db::quoteIdent(table)),
                                 {}, [&](const db::RowView& r) { logged_->insert(folded(r.toString(0))); });
            }
            const QString key = folded(text);
            if (logged_->contains(key)) return;
            logged_->insert(key);
        }
        LogMessage(text, buttons, title);
    }

    void warn(const QString& text, const QString& subject) {
        note(text, mb::Exclamation, QStringLiteral("Warning: Worksheet B1 ") + subject);
    }

private:
    // The log's messages compare as the database compares its texts: ASCII letters without case.
    static QString folded(QString text) {
        for (QChar& c : text)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
        return text;
    }

    std::optional<QSet<QString>> logged_;
};

// The overrides and exclusion marks of B1X: per column (hundredths), its rows in line order.
struct Override {
    int line;
    Cell amount;
};
std::map<int, std::vector<Override>> readOverrides(db::Database& d) {
    std::map<int, std::vector<Override>> out;
    for (const auto& r : d.query(QStringLiteral("SELECT RowCCNum, ColumnCCNum, Amount FROM B1X "
                                                "WHERE RowCCNum IS NOT NULL AND ColumnCCNum IS NOT NULL "
                                                "ORDER BY ColumnCCNum, RowCCNum, rowid")))
        out[GetCCGroup(r[1].toDouble())].push_back({GetCCGroup(r[0].toDouble()), cellOf(r[2])});
    return out;
}

// The B-1 columns of the general-service cost centers, by cost center (hundredths).
struct B1Columns {
    explicit B1Columns(const Sheet& b1) {
        for (size_t i = 0; i < b1.names.size(); ++i) {
            if (b1.kind[i] != Sheet::CC) continue;
            ccColumn[b1.suffix[i]] = static_cast<int>(i);
            if (b1.accumulated(i)) accumulated.insert(b1.suffix[i]);
        }
    }
    std::map<int, int> ccColumn;  // cost center -> its CC_ column
    std::set<int> accumulated;    // cost centers whose CC_ column has a Recon_ partner
};

void applyStatLinks(db::Database& d, Sheet& b1, RunLog& log) {
    const B1Columns columns(b1);
    const auto overrides = readOverrides(d);

    // One source per recipient: the first link in recipient order.
    std::map<int, int> sourceOf;
    for (const auto& r : d.query(QStringLiteral("SELECT FromCCNum, ToCCNum FROM StatLinks "
                                                "WHERE FromCCNum IS NOT NULL AND ToCCNum IS NOT NULL "
                                                "ORDER BY ToCCNum, rowid"))) {
        const int from = GetCCGroup(r[0].toDouble()), to = GetCCGroup(r[1].toDouble());
        const QString source =
            from == 0 ? QStringLiteral("the salaries of worksheet A") : QStringLiteral("cost center ") + ccText(from);
        if (!columns.ccColumn.count(to))
            log.warn(QStringLiteral("The statistics link from %1 to cost center %2 was skipped: worksheet B-1 has no "
                                "column for cost center %2.")
                     .arg(source, ccText(to)),
                 QStringLiteral("Statistics Link Skipped"));
        else if (from != 0 && !columns.ccColumn.count(from))
            log.warn(QStringLiteral("The statistics link from cost center %1 to cost center %2 was skipped: worksheet B-1 "
                                "has no column for cost center %1.")
                     .arg(ccText(from), ccText(to)),
                 QStringLiteral("Statistics Link Skipped"));
        else
            sourceOf.emplace(to, from);
    }
    for (const auto& [column, rows] : overrides) {
        if (!columns.ccColumn.count(column)) {
            log.warn(QStringLiteral("The overrides of the column of cost center %1 were skipped: worksheet B-1 has no "
                                "column for cost center %1.")
                     .arg(ccText(column)),
                 QStringLiteral("Override Skipped"));
            continue;
        }
        for (const auto& o : rows)
            if (b1.row(o.line) < 0)
                log.warn(QStringLiteral("The override of line %1 in the column of cost center %2 was skipped: worksheet "
                                    "B-1 has no line %1.")
                         .arg(ccText(o.line), ccText(column)),
                     QStringLiteral("Override Skipped"));
    }

    // Salaries of A by cost center, and the A-1 reclassifications, read only when a column
    // takes them.
    std::unordered_map<int, Cell> salaries;
    struct Reclass {
        int line;
        double amount;
    };
    std::vector<Reclass> reclasses;
    bool salaryLinks = false;
    for (const auto& [to, from] : sourceOf) salaryLinks = salaryLinks || from == 0;
    if (salaryLinks) {
        for (const auto& r :
             d.query(QStringLiteral("SELECT CCNum, Salaries FROM A WHERE CCNum IS NOT NULL ORDER BY rowid")))
            salaries.emplace(GetCCGroup(r[0].toDouble()), cellOf(r[1]));
        for (const auto& r : d.query(QStringLiteral("SELECT UpCCNum, UpAmount, DnCCNum, DnAmount FROM A1 "
                                                    "WHERE LineNum < 36 ORDER BY rowid"))) {
            if (!r[0].isNull() && r[1].toDouble() > 0)
                reclasses.push_back({GetCCGroup(r[0].toDouble()), r[1].toDouble()});
            if (!r[2].isNull() && r[3].toDouble() > 0)
                reclasses.push_back({GetCCGroup(r[2].toDouble()), -r[3].toDouble()});
        }
    }

    for (const auto& [k, col] : columns.ccColumn) {
        auto& cells = b1.cols[col];
        if (const auto link = sourceOf.find(k); link != sourceOf.end()) {
            if (link->second == 0) {
                // The line's salaries, plus the reclassifications into it, less those out of it.
                for (int r = 0; r < b1.rowCount(); ++r) {
                    if (b1.lines[r] < k || b1.lines[r] > kLastCostCenter) continue;
                    if (const auto s = salaries.find(b1.lines[r]); s != salaries.end()) cells[r] = s->second;
                }
                for (const auto& rc : reclasses)
                    if (const int r = b1.row(rc.line); r >= 0) cells[r] = nz(cells[r]) + rc.amount;
            } else {
                const int from = link->second;
                const auto& source = b1.cols[columns.ccColumn.at(from)];
                // The lines left out of an accumulated-cost source carry a mark there, not
                // a statistic: they give this column nothing.
                std::set<int> excluded;
                if (columns.accumulated.count(from))
                    if (const auto x = overrides.find(from); x != overrides.end())
                        for (const auto& o : x->second) excluded.insert(o.line);
                for (int r = 0; r < b1.rowCount(); ++r) {
                    if (b1.lines[r] <= k || b1.lines[r] > kLastCostCenter) continue;
                    cells[r] = excluded.count(b1.lines[r]) ? Cell(0.0) : source[r];
                }
            }
        }
        if (const auto x = overrides.find(k); x != overrides.end())
            for (const auto& o : x->second)
                if (const int r = b1.row(o.line); r >= 0) cells[r] = o.amount;
    }

    // The zero-and-empty pattern: 0 from each column's own line down, empty above it.
    for (size_t c = 0; c < b1.names.size(); ++c)
        if (b1.kind[c] != Sheet::Other) b1.pattern(c, b1.suffix[c]);
}

// Step-down runs over B-1 and a freshly made B, both in memory.
class StepDown {
public:
    // B is made again without rows: it is written once, after the last run, each row whole.
    explicit StepDown(db::Database& d) : d_(d), b1_(d, QStringLiteral("B1")), bColumns_(MakeEmptyB()) {}

    // Each run starts from a new B and reads B-1 as the run before left it, as if each had
    // been written and read back; only the last run's results are written. One run at least.
    void run(int runs) {
        for (int i = 0; i < std::max(runs, 1); ++i) {
            b_.reset();
            b_.emplace(d_, QStringLiteral("B"), &bColumns_);
            runOnce();
        }
        // B-1's cells are given back once written, so that B's write finds their memory.
        b1_.write(d_);
        b1_.cols.clear();
        b1_.cols.shrink_to_fit();
        b_->write(d_);
    }

private:
    void runOnce() {
        bRowOfB1_.clear();
        b1RowOfB_.clear();
        b1Line66_ = b1_.row(kLine66);
        b1Line67_ = b1_.row(kLine67);
        bLine66_ = b_->row(kLine66);
        for (int r = 0; r < b1_.rowCount(); ++r) bRowOfB1_.push_back(b_->row(b1_.lines[r]));
        for (int r = 0; r < b_->rowCount(); ++r) b1RowOfB_.push_back(b1_.row(b_->lines[r]));
        if (b1Line66_ < 0) log_.note(QStringLiteral("CALC_B1: No record found with LineNum = 66."));
        if (b1Line67_ < 0) log_.note(QStringLiteral("CALC_B1: No record found with LineNum = 67."));
        if (bLine66_ < 0) log_.note(QStringLiteral("CALC_B1: No B record found with LineNum = 66."));

        net_ = required(QStringLiteral("NetExpenses"));
        subTotal_ = required(QStringLiteral("SubTotal_1"));
        total_ = required(QStringLiteral("Total"));
        subTotalTerms_.clear();
        totalTerms_.clear();
        for (int c = net_; c < total_; ++c) {
            if (c < subTotal_) subTotalTerms_.push_back(c);
            if (c != subTotal_) totalTerms_.push_back(c);
        }

        applyStatLinks(d_, b1_, log_);
        overrides_ = readOverrides(d_);
        netExpenses();

        bool subTotalDone = false;
        QElapsedTimer sincePainted;
        sincePainted.start();
        for (size_t i = 0; i < b1_.names.size(); ++i) {
            if (b1_.kind[i] != Sheet::CC) continue;
            const QString& name = b1_.names[i];
            const int k = b1_.suffix[i];
            const bool accumulated = b1_.accumulated(i);
            if (!subTotalDone && k >= kLine4) {
                computeSubTotal1();
                subTotalDone = true;
            }
            // The window is kept painted, without a call for every one of a thousand columns.
            if (QCoreApplication::instance() && sincePainted.elapsed() >= 50) {
                QCoreApplication::processEvents();
                sincePainted.restart();
            }
            const int bc = b_->column(name);
            if (bc < 0) {
                log_.warn(QStringLiteral("CALC_B1: Worksheet B has no column %1 for cost center %2 of worksheet B-1, so "
                                    "cost center %2 was not allocated.  Check the cost-center list.")
                         .arg(name, ccText(k)),
                     QStringLiteral("Column Not Allocated"));
                continue;
            }
            allocate(static_cast<int>(i), bc, k, accumulated);
        }

        computeSubTotal1();
        // Every cost center from the first reimbursable line on has its total, line 15 included,
        // so that the whole cost of a reimbursable cost center reaches the apportionment.
        const auto totals = rowSums(totalTerms_);
        for (int r = 0; r < b_->rowCount(); ++r)
            if (b_->lines[r] >= kLine15) b_->cols[total_][r] = totals[static_cast<size_t>(r)];
        if (bLine66_ >= 0) b_->cols[total_][bLine66_] = b_->sum(total_, kLine15, kLastCostCenter);
    }

    int required(const QString& name) const {
        const int c = b_->column(name);
        if (c < 0) throw db::DbError(QStringLiteral("Table B has no field %1.").arg(name));
        return c;
    }

    // The sum of B's columns on a row; one empty cell empties it, as the database's sum of
    // fields does (so line 65, without net expenses, has no subtotal or total).
    Cell formula(const std::vector<int>& terms, int r) const {
        double s = 0;
        for (int c : terms) {
            if (!b_->cols[c][r]) return {};
            s += *b_->cols[c][r];
        }
        return s;
    }

    // formula() on every row at once: the columns are added one after another, so that each
    // row's sum is made in the same order.
    std::vector<Cell> rowSums(const std::vector<int>& terms) const {
        const size_t rows = static_cast<size_t>(b_->rowCount());
        std::vector<double> sums(rows, 0.0);
        std::vector<std::uint64_t> empty(words(rows), 0);
        for (int c : terms) b_->cols[c].addTo(sums, empty);
        std::vector<Cell> out(rows);
        for (size_t r = 0; r < rows; ++r)
            if (!bit(empty, r)) out[r] = sums[r];
        return out;
    }

    void netExpenses() {
        std::unordered_map<int, Cell> a;
        for (const auto& r : d_.query(QStringLiteral("SELECT LineNum, NetExpenses FROM A WHERE LineNum IS NOT NULL "
                                                     "ORDER BY rowid")))
            a.emplace(GetCCGroup(r[0].toDouble()), cellOf(r[1]));
        for (int r = 0; r < b_->rowCount(); ++r) {
            if (b_->lines[r] >= kLine65) continue;
            const auto it = a.find(b_->lines[r]);
            b_->cols[net_][r] = it == a.end() ? Cell(0.0) : it->second;
        }
        if (bLine66_ < 0)
            log_.note(QStringLiteral("CALC_B1: No B record found with LineNum = 66."));
        else
            b_->cols[net_][bLine66_] = b_->sum(net_, INT_MIN, kLine66 - 1);
    }

    void computeSubTotal1() {
        const auto subTotals = rowSums(subTotalTerms_);
        for (int r = 0; r < b_->rowCount(); ++r)
            if (b_->lines[r] >= kLine4) b_->cols[subTotal_][r] = subTotals[static_cast<size_t>(r)];
        if (bLine66_ >= 0) b_->cols[subTotal_][bLine66_] = b_->sum(subTotal_, kLine4, kLastCostCenter);
    }

    // B's columns of the cost centers numbered below k.
    std::vector<int> columnsBefore(int k, bool afterSubTotalOnly) const {
        std::vector<int> out;
        for (size_t c = 0; c < b_->names.size(); ++c)
            if (b_->kind[c] == Sheet::CC && b_->suffix[c] < k && (!afterSubTotalOnly || static_cast<int>(c) > subTotal_))
                out.push_back(static_cast<int>(c));
        return out;
    }

    // Allocates the cost of cost center k: column s of B-1, column bc of B.
    void allocate(int s, int bc, int k, bool accumulated) {
        auto& stat = b1_.cols[s];
        auto& share = b_->cols[bc];
        Column* recon = accumulated ? &b1_.cols[s - 1] : nullptr;
        const int own = b1_.row(k), bOwn = b_->row(k);
        auto below = [k](int line) { return line > k && line <= kLastCostCenter; };

        if (recon)
            for (int r = 0; r < b1_.rowCount(); ++r)
                if (b1_.lines[r] >= k && b1_.lines[r] < kLine66) (*recon)[r] = 0.0;
        // The capital-related cost centers allocate nothing to the capital lines after their own.
        for (auto [r, last] = b1_.rowsOf(k + 1, kLine3 - 1); r < last; ++r)
            if (b1_.lines[r] > k && b1_.lines[r] < kLine3) stat[r].reset();

        auto totalStatistic = [&] {
            const Cell t = b1_.sum(s, k + 1, kLastCostCenter);
            if (own >= 0) stat[own] = t;
            return t;
        };
        totalStatistic();

        // Cost to be allocated: the own line's net expenses and what the earlier columns gave it.
        double cost = 0;
        if (bOwn >= 0) {
            double sum = nz(b_->cols[net_][bOwn]);
            for (int c : columnsBefore(k, false)) sum += nz(b_->cols[c][bOwn]);
            cost = RoundHalfAway(sum, 0);
            share[bOwn] = cost;
        }
        if (b1Line66_ >= 0) stat[b1Line66_] = cost;

        if (recon) {
            if (own < 0)
                log_.note(QStringLiteral("CALC_B1: No record found with LineNum = %1.").arg(ccText(k)));
            else
                (*recon)[own] = -cost;
            // Each line's accumulated cost: its net expenses and what every earlier column gave it.
            const bool early = k < kLine4;
            if (early)
                log_.warn(QStringLiteral("CALC_B1: Cost center %1 has an accumulated-cost statistic but is numbered below "
                                    "4; each line's statistic is its net expenses plus the costs allocated to it by "
                                    "the cost centers before %1.")
                         .arg(ccText(k)),
                     QStringLiteral("Accumulated Cost Below Line 4"));
            std::vector<int> terms = columnsBefore(k, !early);
            terms.insert(terms.begin(), early ? net_ : subTotal_);
            for (int r = 0; r < b1_.rowCount(); ++r) {
                if (!below(b1_.lines[r]) || b1_.total[r]) continue;
                const int br = bRowOfB1_[r];
                if (br >= 0) stat[r] = formula(terms, br);
            }
            const Cell t = totalStatistic();
            bool excluded = false;
            if (const auto x = overrides_.find(k); x != overrides_.end())
                for (const auto& o : x->second) {
                    const int r = b1_.row(o.line);
                    if (r < 0 || !below(o.line)) continue;
                    (*recon)[r] = stat[r] ? Cell(-*stat[r]) : Cell();
                    stat[r] = -1.0;
                    excluded = true;
                }
            if (excluded && own >= 0) stat[own] = nz(t) + nz(b1_.sum(s - 1, k + 1, kLastCostCenter));
        }

        const double ownStatistic = own >= 0 ? nz(stat[own]) : 0.0;
        const double m = ownStatistic == 0 ? 0.0 : RoundHalfAway(cost / ownStatistic, 6);
        if (b1Line67_ >= 0) stat[b1Line67_] = m;

        if (cost < 0) {
            // A negative cost is not spread: it stands on the negative cost center's line.
            if (const int r65 = b_->row(kLine65); r65 >= 0) share[r65] = cost;
            if (bLine66_ >= 0) share[bLine66_] = cost;
            return;
        }
        double sharesSum = 0;
        // A statistic of 0 gets 0 (the multiplication and rounding would give it too).
        const bool finite = std::isfinite(m);
        // Whether any line has a statistic: a column of +3 and -3 totals 0 without lacking any.
        bool anyStatistic = false;
        const auto [first, last] = b_->rowsOf(k + 1, kLastCostCenter);
        for (int r = first; r < last; ++r) {
            if (!below(b_->lines[r]) || b_->total[r]) continue;
            const int r1 = b1RowOfB_[r];
            Cell v;
            if (r1 < 0) {
                v = 0.0;
            } else if (!stat.isNull(r1)) {
                const double x = stat.number(r1);
                if (accumulated && x == -1.0) {
                    v = 0.0;
                } else {
                    v = x == 0 && finite ? 0.0 : RoundHalfAway(x * m, 0);
                    anyStatistic = anyStatistic || x != 0;
                }
            }
            share[r] = v;
            sharesSum += nz(v);
        }
        if (sharesSum != cost) {
            // The rounding difference goes to the line with the largest share; among equal
            // shares, the first line.
            int largest = -1;
            if (b_->sorted())
                largest = share.firstLargest(static_cast<size_t>(first), static_cast<size_t>(last));
            else
                for (int r = first; r < last; ++r)
                    if (below(b_->lines[r]) && share[r] && (largest < 0 || *share[r] > *share[largest])) largest = r;
            if (largest >= 0) {
                share[largest] = *share[largest] + (cost - sharesSum);
                if (ownStatistic == 0 && anyStatistic)
                    log_.warn(QStringLiteral("CALC_B1: The statistics for %1 (cost center %2) total 0, so its whole "
                                             "cost to be allocated, %3, was put on line %4.")
                                  .arg(b1_.names[s], ccText(k), QString::number(cost, 'f', 0),
                                       ccText(b_->lines[largest])),
                              QStringLiteral("Statistics Total 0"));
                else if (ownStatistic == 0)
                    log_.warn(QStringLiteral("CALC_B1: There are no statistics for %1 (cost center %2), so its whole cost "
                                        "to be allocated, %3, was put on line %4.")
                             .arg(b1_.names[s], ccText(k), QString::number(cost, 'f', 0), ccText(b_->lines[largest])),
                         QStringLiteral("No Statistics"));
            }
        }
        if (bLine66_ >= 0) share[bLine66_] = b_->sum(bc, k + 1, kLastCostCenter);
    }

    db::Database& d_;
    Sheet b1_;
    std::vector<BColumn> bColumns_;
    std::optional<Sheet> b_;
    int b1Line66_ = -1, b1Line67_ = -1, bLine66_ = -1;
    int net_ = -1, subTotal_ = -1, total_ = -1;
    std::vector<int> subTotalTerms_, totalTerms_;
    std::vector<int> bRowOfB1_, b1RowOfB_;  // a row's line in the other sheet, -1 when it has none
    std::map<int, std::vector<Override>> overrides_;
    RunLog log_;
};

// The whole-report calculation runs the allocation twice, so that a statistic linked to an
// accumulated-cost column follows the net expenses of this calculation, not the last one.
const bool registered = WorksheetCatalogue::instance().setCalc(QStringLiteral("B1"), [] { CalcB1Runs(2); });

}  // namespace

void ApplyStatLinks() {
    auto& d = ws().db();
    db::Transaction tx(d);
    Sheet b1(d, QStringLiteral("B1"));
    RunLog log;
    applyStatLinks(d, b1, log);
    b1.write(d);
    tx.commit();
}

void CALC_B1() { CalcB1Runs(1); }

void CalcB1Runs(int runs) {
    auto& d = ws().db();
    try {
        db::Transaction tx(d);
        StepDown(d).run(runs);
        tx.commit();
    } catch (const std::exception& e) {
        // Rolled back by now, so this message is kept while B-1 and B are as they were.
        LogMessage(QStringLiteral("CALC_B1: The cost allocation stopped, and worksheets B and B-1 were left as they "
                                  "were: %1")
                       .arg(PlainFailureText(e)),
                   mb::Critical, QStringLiteral("Error: Worksheet B1 Calculation Stopped"));
    }
}

}  // namespace brevane
