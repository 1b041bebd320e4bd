#include "worksheets/b/calc_b1.h"

#include "core/catalogue.h"
#include "core/db/cell.h"
#include "core/helpers.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/worksheet_b.h"
#include "worksheets/b/column_store.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace brevane {

namespace {

using db::Cell;
using db::cellOf;
using db::nz;
using stepdown::bit;
using stepdown::Column;
using stepdown::Sheet;
using stepdown::words;

// Line numbers in hundredths, as the column suffixes count them: line 4.01 is 401.
constexpr int kLine3 = 300, kLine4 = 400, kLine15 = 1500, kLastCostCenter = 6499, kLine65 = 6500, kLine66 = 6600,
              kLine67 = 6700;

// The messages of the allocation. The whole-report calculation can run the allocation twice and
// keeps only what the last run leaves: each run's messages are held until the run is done, and
// only the messages of the run kept are written, so that the log says nothing of a decision that
// no figure shows. A message is written once, and not at all where the open log holds it
// already; the log's messages are read once, not once for each message.
class RunLog {
public:
    void note(const QString& text, int buttons = 0, const QString& title = {}) {
        held_.push_back({text, buttons, title});
    }

    void warn(const QString& text, const QString& subject) {
        note(text, mb::Exclamation, QStringLiteral("Warning: Worksheet B1 ") + subject);
    }

    // A new run: what the run before decided is not kept.
    void restart() { held_.clear(); }

    // Writes the messages held, in the order they were said.
    void write() {
        const std::vector<Held> held = std::move(held_);
        held_.clear();
        if (held.empty()) return;
        QSet<QString> said;
        if (const QString process = ws().CurrentLogName; !process.isEmpty()) {
            auto& d = ws().db();
            if (const QString table = ProcessLogTable(process); d.tableExists(table))
                d.forEachRow(QStringLiteral("SELECT ErrMessage FROM %1 WHERE ErrMessage IS NOT NULL")
                                 .arg(db::quoteIdent(table)),
                             {}, [&](const db::RowView& r) { said.insert(folded(r.toString(0))); });
        }
        for (const Held& m : held) {
            const QString key = folded(m.text);
            if (said.contains(key)) continue;
            said.insert(key);
            LogMessage(m.text, m.buttons, m.title);
        }
    }

private:
    struct Held {
        QString text;
        int buttons;
        QString title;
    };

    // The log's messages compare as the database compares its texts: ASCII letters without case.
    static QString folded(QString text) {
        for (QChar& c : text)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
        return text;
    }

    std::vector<Held> held_;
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

// Fills the linked statistics and lays the overrides. True when a statistic comes from cells
// that an allocation run changes: a link from an accumulated-cost column (its statistics are
// the run's own costs), from a column of a later cost center (its total line, and what its
// own links give it, come later in the run). Only then does a second run give other
// statistics than the first.
bool applyStatLinks(db::Database& d, Sheet& b1, RunLog& log) {
    const B1Columns columns(b1);
    const auto overrides = readOverrides(d);

    // One source per recipient: the first link in recipient order.
    std::map<int, int> sourceOf;
    for (const auto& r : d.query(QStringLiteral("SELECT FromCCNum, ToCCNum FROM StatLinks "
                                                "WHERE FromCCNum IS NOT NULL AND ToCCNum IS NOT NULL "
                                                "ORDER BY ToCCNum, rowid"))) {
        const int from = GetCCGroup(r[0].toDouble()), to = GetCCGroup(r[1].toDouble());
        const QString source =
            from == 0 ? QStringLiteral("the salaries of worksheet A") : QStringLiteral("cost center ") + LineMessageText(from);
        if (!columns.ccColumn.count(to))
            log.warn(QStringLiteral("The statistics link from %1 to cost center %2 was skipped: worksheet B-1 has no "
                                "column for cost center %2.")
                     .arg(source, LineMessageText(to)),
                 QStringLiteral("Statistics Link Skipped"));
        else if (from != 0 && !columns.ccColumn.count(from))
            log.warn(QStringLiteral("The statistics link from cost center %1 to cost center %2 was skipped: worksheet B-1 "
                                "has no column for cost center %1.")
                     .arg(LineMessageText(from), LineMessageText(to)),
                 QStringLiteral("Statistics Link Skipped"));
        else
            sourceOf.emplace(to, from);
    }
    for (const auto& [column, rows] : overrides) {
        if (!columns.ccColumn.count(column)) {
            log.warn(QStringLiteral("The overrides of the column of cost center %1 were skipped: worksheet B-1 has no "
                                "column for cost center %1.")
                     .arg(LineMessageText(column)),
                 QStringLiteral("Override Skipped"));
            continue;
        }
        for (const auto& o : rows)
            if (b1.row(o.line) < 0)
                log.warn(QStringLiteral("The override of line %1 in the column of cost center %2 was skipped: worksheet "
                                    "B-1 has no line %1.")
                         .arg(LineMessageText(o.line), LineMessageText(column)),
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
    bool readsARun = false;
    for (const auto& [to, from] : sourceOf) {
        salaryLinks = salaryLinks || from == 0;
        if (from != 0 && (from >= to || columns.accumulated.count(from))) readsARun = true;
    }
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
                // The line's salaries, plus the reclassifications into it, less those out of it,
                // filled from nothing at every run: the reclassifications are added once, also on
                // a line without salaries and on line 65, whatever the last run left there.
                for (int r = 0; r < b1.rowCount(); ++r) {
                    const int line = b1.lines[r];
                    if (line < k || line > kLine65) continue;
                    const auto s = line <= kLastCostCenter ? salaries.find(line) : salaries.end();
                    cells[r] = s != salaries.end() ? s->second : Cell();
                }
                // Above the column's own line the pattern empties the cell again; lines 66 and
                // 67 hold the run's cost and multiplier, not a statistic.
                for (const auto& rc : reclasses)
                    if (const int r = b1.row(rc.line); r >= 0 && rc.line >= k && rc.line <= kLine65)
                        cells[r] = nz(cells[r]) + rc.amount;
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
    return readsARun;
}

// Step-down runs over B-1 and a freshly made B, both in memory.
class StepDown {
public:
    // B is made again without rows: it is written once, after the last run, each row whole.
    explicit StepDown(db::Database& d) : d_(d), b1_(d, QStringLiteral("B1")), bColumns_(MakeEmptyB()) {}

    // Each run starts from a new B and reads B-1 as the run before left it, as if each had
    // been written and read back; only the last run's results are written, and only its
    // messages. One run at least; with asNeeded, no run after one whose statistics no run
    // changes (the next would repeat it exactly). Returns the runs made.
    int run(int runs, bool asNeeded) {
        int made = 0;
        while (made < std::max(runs, 1)) {
            b_.reset();
            b_.emplace(d_, QStringLiteral("B"), &bColumns_);
            log_.restart();
            runOnce();
            ++made;
            if (asNeeded && !readsARun_) break;
        }
        // B-1's cells are given back once written, so that B's write finds their memory.
        b1_.write(d_);
        b1_.cols.clear();
        b1_.cols.shrink_to_fit();
        b_->write(d_);
        log_.write();
        return made;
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

        readsARun_ = applyStatLinks(d_, b1_, log_);
        overrides_ = readOverrides(d_);
        netExpenses();

        bool subTotalDone = false;
        PacedYield paint;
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
            paint();
            const int bc = b_->column(name);
            if (bc < 0) {
                log_.warn(QStringLiteral("CALC_B1: Worksheet B has no column %1 for cost center %2 of worksheet B-1, so "
                                    "cost center %2 was not allocated.  Check the cost-center list.")
                         .arg(name, LineMessageText(k)),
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
                log_.note(QStringLiteral("CALC_B1: No record found with LineNum = %1.").arg(LineMessageText(k)));
            else
                (*recon)[own] = -cost;
            // Each line's accumulated cost: its net expenses and what every earlier column gave it.
            const bool early = k < kLine4;
            if (early)
                log_.warn(QStringLiteral("CALC_B1: Cost center %1 has an accumulated-cost statistic but is numbered below "
                                    "4; each line's statistic is its net expenses plus the costs allocated to it by "
                                    "the cost centers before %1.")
                         .arg(LineMessageText(k)),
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
                                  .arg(b1_.names[s], LineMessageText(k), NumberText(cost),
                                       LineMessageText(b_->lines[largest])),
                              QStringLiteral("Statistics Total 0"));
                else if (ownStatistic == 0)
                    log_.warn(QStringLiteral("CALC_B1: There are no statistics for %1 (cost center %2), so its whole cost "
                                        "to be allocated, %3, was put on line %4.")
                             .arg(b1_.names[s], LineMessageText(k), NumberText(cost), LineMessageText(b_->lines[largest])),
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
    bool readsARun_ = false;  // the last run's statistics came in part from cells a run changes
    RunLog log_;
};

const bool registered = WorksheetCatalogue::instance().setCalc(QStringLiteral("B1"), [] { CalcB1AsNeeded(); });

// A failure reaches the whole-report calculation, which undoes the whole run and says why: the
// later worksheets are never worked out from a B the allocation did not finish.
int runAllocation(int runs, bool asNeeded) {
    auto& d = ws().db();
    db::Transaction tx(d);
    const int made = StepDown(d).run(runs, asNeeded);
    tx.commit();
    return made;
}

}  // namespace

void ApplyStatLinks() {
    auto& d = ws().db();
    db::Transaction tx(d);
    Sheet b1(d, QStringLiteral("B1"));
    RunLog log;
    applyStatLinks(d, b1, log);
    b1.write(d);
    log.write();
    tx.commit();
}

void CalcB1Runs(int runs) { runAllocation(runs, false); }

int CalcB1AsNeeded() { return runAllocation(2, true); }

}  // namespace brevane
