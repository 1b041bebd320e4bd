#include "worksheets/b/column_store.h"

#include "core/long_operation.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

#include <QStringList>

#include <numeric>

namespace brevane::stepdown {

using db::nz;

namespace {

QString quotedField(const QString& field) {
    return field == QLatin1String("NetExpenses") ? db::quoteIdent(field) : QuotedAmountColumn(field);
}

}  // namespace

// ---------------------------------------------------------------- a column

void Column::resize(size_t rows) {
    mode_ = Sparse;
    std::vector<std::int32_t>().swap(whole_);
    std::vector<double>().swap(values_);
    others_.clear();
    null_.assign(words(rows), ~std::uint64_t{0});
    elsewhere_.assign(words(rows), 0);
    rows_ = rows;
}

void Column::loadZeros(size_t from, size_t to) {
    for (size_t r = from; r < to; ++r) {
        if (mode_ == Sparse && r % 64 == 0 && to - r >= 64 && null_[r / 64] == ~std::uint64_t{0}) {
            null_[r / 64] = 0;  // 64 empty cells, none of them elsewhere, made 0 at once
            r += 63;
            continue;
        }
        load(r, 0.0);
    }
}

Cell Column::sum(size_t from, size_t to) const {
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

void Column::pattern(size_t from) {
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

int Column::firstLargest(size_t from, size_t to) const {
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

void Column::addTo(std::vector<double>& sums, std::vector<std::uint64_t>& empty) const {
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

int Column::firstFilled(size_t from, size_t to, bool inPlaceOnly) const {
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

std::vector<std::pair<size_t, double>> Column::othersIn(size_t from, size_t to) const {
    std::vector<std::pair<size_t, double>> in;
    for (const auto& o : others_)
        if (o.first >= from && o.first < to && !isNull(o.first)) in.push_back(o);
    std::sort(in.begin(), in.end());
    return in;
}

void Column::takeNextForm() {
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
}

// ---------------------------------------------------------------- a sheet

// Rows of the sheet across some of its columns, one after another: the cells of a row lie
// in as many columns as it is wide, so they are gathered a block of rows at a time, column
// by column, instead of a stretch of memory for every cell.
class Sheet::RowsAcross {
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
    static constexpr size_t kBlock = 16;  // rows read or written at a time

    const Sheet& sheet_;
    const std::vector<size_t>& rows_;
    const std::vector<size_t>& columns_;
    std::vector<Cell> block_;
    size_t at_ = static_cast<size_t>(-1);
};

Sheet::Sheet(db::Database& d, const QString& table, const std::vector<BColumn>* fresh) : table_(table) {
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
    // A few hundred rows at a time, in the table's own order, with the windows let paint between
    // them: B-1 of the largest list takes a quarter of a second to read.
    PacedYield paint;
    d.forEachRowInPieces(
        QStringLiteral("SELECT rowid, * FROM %1").arg(quoted), 256,
        [&](const db::RowView& r) {
            const auto row = static_cast<size_t>(rowOf.at(r.toInt64(0)));
            for (int c = 0; c < width; ++c) cols[static_cast<size_t>(c)].load(row, r.number(1 + kFirstAmount + c));
        },
        paint);
    rowChanged_.assign(lines.size(), 0);
    sorted_ = std::is_sorted(lines.begin(), lines.end());
}

void Sheet::readFresh(db::Database& d, const std::vector<BColumn>& fresh) {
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

std::pair<int, int> Sheet::rowsOf(int from, int to) const {
    if (!sorted_) return {0, rowCount()};
    const auto first = std::lower_bound(lines.begin(), lines.end(), from);
    return {static_cast<int>(first - lines.begin()),
            static_cast<int>(std::upper_bound(first, lines.end(), to) - lines.begin())};
}

Cell Sheet::sum(int col, int from, int to) const {
    if (sorted_) {
        const auto [first, last] = rowsOf(from, to);
        return cols[col].sum(static_cast<size_t>(first), static_cast<size_t>(last));
    }
    Cell s;
    for (int r = 0; r < rowCount(); ++r)
        if (lines[r] >= from && lines[r] <= to && cols[col][r]) s = nz(s) + *cols[col][r];
    return s;
}

void Sheet::pattern(size_t col, int line) {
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

void Sheet::write(db::Database& d) const {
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
    PacedYield paint;
    d.execEachRow(sql, [&](db::RowBinder& b) {
        // Between two rows, the statement's run ended: the windows may paint.
        paint();
        const Cell* cells = across.next();
        if (!cells) return false;
        for (int i = 0; i < last; ++i) b.number(i, cells[i]);
        b.value(last, static_cast<long long>(rowids[across.row()]));
        return true;
    });
}

void Sheet::insertAll(db::Database& d) const {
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
    PacedYield paint;
    d.execEachRow(sql, [&](db::RowBinder& b) {
        paint();
        const Cell* cells = across.next();
        if (!cells) return false;
        for (int i = 0; i < kFirstAmount; ++i) b.value(i, fixed_[across.row()][static_cast<size_t>(i)]);
        for (size_t c = 0; c < all.size(); ++c) b.number(kFirstAmount + static_cast<int>(c), cells[c]);
        return true;
    });
}

}  // namespace brevane::stepdown
