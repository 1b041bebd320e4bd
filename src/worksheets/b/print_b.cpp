#include "worksheets/b/print_b.h"

#include "core/catalogue.h"
#include "core/db/table_records.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>

namespace brevane {

namespace {

constexpr int kColumnsPerPass = 9;
constexpr qsizetype kAmountWidth = 11;

int amountColumn(int k) { return 49 + 13 * k; }

struct Group {
    int from, to;  // line numbers in hundredths, both included
    std::vector<const char*> heading;
};
const Group kGroups[] = {
    {100, 1499, {"GENERAL SERVICE COST CENTERS"}},
    {1500, 2799, {"REIMBURSEABLE COST CENTERS", "CORF"}},
    {2900, 3899, {"REIMBURSEABLE COST CENTERS", "CMHC"}},
    {4000, 4399, {"REIMBURSEABLE COST CENTERS", "OTHER PROVIDERS"}},
    {4500, 6099, {"NON-REIMBURSEABLE COST CENTERS"}},
    {6100, 6599, {"CMHC NON-REIMBURSEABLE COST CENTERS"}},
};

// The column number printed under an amount column's heading.
QString columnLabel(const QString& field) {
    if (field.compare(QLatin1String("NetExpenses"), Qt::CaseInsensitive) == 0) return QStringLiteral("0");
    if (field.compare(QLatin1String("SubTotal_1"), Qt::CaseInsensitive) == 0) return QStringLiteral("3A");
    if (field.compare(QLatin1String("Total"), Qt::CaseInsensitive) == 0) return QStringLiteral("18");
    if (const auto k = ColumnSuffixOf(field)) return LineMessageText(*k);
    return field;
}

QString amountText(const db::Value& v, bool multiplier) {
    return RightAlignText(FormatPrintNumber(v, multiplier ? QStringLiteral("0.000000") : QStringLiteral("#,##0")),
                          kAmountWidth);
}

// The amounts of a print as their texts in the print file's bytes: most cells of the
// allocation tables repeat a few values (0 above all), so each value is formatted once.
// Bounded, so that memory stays flat: the texts are let go only as a line begins, so that every
// text given for the line being composed stays whole until it is written.
class AmountTexts {
public:
    static constexpr size_t kBound = 4096;

    // A line begins: the texts of the lines before it are no longer held by anyone.
    void startLine() {
        for (auto* known : {&amounts_, &multipliers_})
            if (known->size() >= kBound) {
                known->clear();
                last_ = nullptr;
            }
    }
    // A number as stored in the table; its text stays until the next line begins.
    const PrintPiece& number(double n, bool multiplier) {
        std::uint64_t key;
        std::memcpy(&key, &n, sizeof key);
        // Runs of one value (0 across a row above all) are told at once.
        if (last_ && key == lastKey_ && multiplier == lastMultiplier_) return *last_;
        auto& known = multiplier ? multipliers_ : amounts_;
        auto it = known.find(key);
        if (it == known.end()) it = known.emplace(key, PrintPiece(amountText(db::Value(n), multiplier))).first;
        last_ = &it->second;
        lastKey_ = key;
        lastMultiplier_ = multiplier;
        return it->second;
    }

private:
    // A node of a map keeps its place until it is erased, whatever is added beside it.
    std::unordered_map<std::uint64_t, PrintPiece> amounts_, multipliers_;
    const PrintPiece* last_ = nullptr;  // the text last given, while its map keeps it
    std::uint64_t lastKey_ = 0;
    bool lastMultiplier_ = false;
};

void printBody(const QString& item, int f) {
    auto& d = ws().db();
    const bool b1 = item.compare(QLatin1String("B1"), Qt::CaseInsensitive) == 0;
    const QString displayName = b1 ? QStringLiteral("B-1") : QStringLiteral("B");
    const QString title = b1 ? QStringLiteral("COST ALLOCATION - STATISTICAL BASIS")
                             : QStringLiteral("COST ALLOCATION - GENERAL SERVICE COSTS");
    const QString table = b1 ? QStringLiteral("B1") : QStringLiteral("B");
    const QStringList fields = d.fieldNames(table);
    // The rows are read a page's chunk at a time (each chunk is printed in several passes of
    // columns), never the whole table: the line numbers and names are put in order alone, and
    // each wide row's amounts are read by its rowid when its chunk comes.
    struct Listed {
        std::int64_t rowid;
        db::Value lineNum, name;
    };
    std::vector<Listed> order;
    d.forEachRow(QStringLiteral("SELECT rowid, %2, %3 FROM %1 ORDER BY LineNum, rowid")
                     .arg(db::quoteIdent(table), db::quoteIdent(fields.value(0)), db::quoteIdent(fields.value(2))),
                 {}, [&](const db::RowView& r) { order.push_back({r.toInt64(0), r.value(1), r.value(2)}); });
    // The rows are fetched a batch at a time, enough for a page.
    constexpr size_t kBatch = 64;
    AmountTexts texts;
    // The five heading lines and the column number of each column, worked out once for all pages.
    std::vector<std::array<QString, 5>> headings;
    std::vector<QString> numbers;
    const HeadingCostCenters costCenters(
        d.query(QStringLiteral("SELECT CCNum, ColLabel1, ColLabel2, ColLabel3, StatLabel1, StatLabel2 FROM CostCenters "
                               "WHERE CCNum < 75 ORDER BY CCNum")));
    const int last = static_cast<int>(fields.size()) - 6;
    std::vector<std::optional<std::array<PrintPiece, 7>>> passHeadings(
        static_cast<size_t>(std::max(last, 0) / kColumnsPerPass + 1));

    int page = 0, lines = 999, first = 0, lastOfPass = last;
    size_t chunk = 0;
    std::array<bool, std::size(kGroups)> headed{};

    auto rule = [&](QChar c) {
        TabLine t;
        for (int k = first; k <= lastOfPass; ++k) t.at(amountColumn(k - first), QString(kAmountWidth, c));
        return t.text();
    };
    const PrintPiece titleLine(TabLine().at(1, title).text());
    auto pageBlock = [&] {
        PrintPageHeader(f, displayName, page, lines);
        PrintLine(f, titleLine);
        PrintLine(f);
        PrintLine(f);
        lines += 3;
        if (headings.empty()) {
            // Worked out for every column at the first page: a thousand and more at the largest
            // list, with the windows painting meanwhile.
            PacedYield paint;
            for (int k = 0; k <= last; ++k) {
                paint();
                headings.push_back(ColumnHeadingLines(costCenters, fields[5 + k]));
                numbers.push_back(columnLabel(fields[5 + k]));
            }
        }
        // The seven lines under the title are the same on every page of a pass of columns:
        // put in the print file's bytes at the pass's first page.
        std::optional<std::array<PrintPiece, 7>>& block = passHeadings[first / kColumnsPerPass];
        if (!block) {
            std::array<QString, 7> text;
            for (int h = 1; h <= 5; ++h) {
                TabLine t;
                for (int k = first; k <= lastOfPass; ++k) t.at(amountColumn(k - first), headings[k][h - 1]);
                text[static_cast<size_t>(h - 1)] = t.text();
            }
            TabLine labels;
            for (int k = first; k <= lastOfPass; ++k) {
                const QString& label = numbers[static_cast<size_t>(k)];
                // The label centred on the amount column: 57 + 13k less half its length, truncated.
                labels.at((2 * (57 + 13 * (k - first)) - static_cast<int>(label.size())) / 2, label);
            }
            text[5] = labels.text();
            TabLine underline;
            underline.at(8, QString(40, QLatin1Char('_')));
            for (int k = first; k <= lastOfPass; ++k)
                underline.at(amountColumn(k - first), QString(kAmountWidth, QLatin1Char('_')));
            text[6] = underline.text();
            block.emplace();
            for (size_t l = 0; l < text.size(); ++l) (*block)[l] = PrintPiece(text[l]);
        }
        for (const PrintPiece& l : *block) PrintLine(f, l);
        lines += 7;
        headed.fill(false);
    };

    // The rows of the current chunk and after it, a batch at a time; the batches before it are
    // done with. Each row's line number and name are put in text once, for every pass of
    // columns over it.
    struct HeldRow {
        int line;          // in hundredths, -1 without a number
        PrintPiece label;  // the line number and the name, as each pass prints them
        std::vector<PrintPiece> others;
    };
    const size_t passes = static_cast<size_t>(std::max(last, 0) / kColumnsPerPass + 1);
    struct HeldBatch {
        size_t from = 0;  // the place in the order of its first row
        std::vector<HeldRow> rows;
        // The rows' cells pass by pass, a pass's cells of one row after another's: a pass of
        // columns over a page's rows reads them in the order they stand in memory.
        std::vector<db::NumberCell> cells;
        const db::NumberCell* cellsOf(size_t row, size_t pass) const {
            return cells.data() + (pass * rows.size() + row) * kColumnsPerPass;
        }
    };
    std::deque<HeldBatch> held;
    HeldBatch spare;  // the room of a batch done with, for the next
    size_t unread = 0;  // the place in the order of the first row not read yet
    std::vector<std::int64_t> ids;
    std::vector<bool> handed;
    db::NumberCellsReader reader(d, table, 5);
    auto batchOf = [&](size_t i) -> const HeldBatch& {
        while (!held.empty() && held.front().from + held.front().rows.size() <= chunk) {
            spare = std::move(held.front());
            held.pop_front();
        }
        while (unread <= i) {
            const size_t n = std::min(kBatch, order.size() - unread);
            ids.clear();
            for (size_t k = 0; k < n; ++k) ids.push_back(order[unread + k].rowid);
            HeldBatch b = std::move(spare);
            spare = {};
            b.from = unread;
            b.rows.resize(n);
            // Every cell of a row is written as it comes.
            b.cells.resize(passes * n * kColumnsPerPass, db::NumberCell::null());
            handed.assign(n, false);
            reader.read(ids, [&](size_t k, const db::NumberCells& row) {
                handed[k] = true;
                const Listed& listed = order[unread + k];
                HeldRow& h = b.rows[k];
                h.label = PrintPiece(TabLine()
                                         .at(1, FormatLineNumber(listed.lineNum, 6))
                                         .at(8, NzText(listed.name).toString())
                                         .text());
                h.line = listed.lineNum.isNull() ? -1 : GetCCGroup(listed.lineNum.toDouble());
                h.others.clear();
                for (const db::Value& v : row.others) h.others.emplace_back(amountText(v, h.line == 6700));
                // A row read short of the table's fields (which only another program's change
                // between two batches could make) prints its missing amounts blank.
                const size_t cells = std::min(row.cells.size(), static_cast<size_t>(last + 1));
                for (size_t pass = 0; pass < passes; ++pass) {
                    const size_t from = std::min(pass * kColumnsPerPass, cells);
                    const size_t count = std::min<size_t>(kColumnsPerPass, cells - from);
                    const auto to = b.cells.begin() + static_cast<std::ptrdiff_t>((pass * n + k) * kColumnsPerPass);
                    std::copy_n(row.cells.data() + from, count, to);
                    std::fill(to + static_cast<std::ptrdiff_t>(count), to + kColumnsPerPass, db::NumberCell::null());
                }
            });
            if (std::find(handed.begin(), handed.end(), false) != handed.end())
                throw db::DbError(QStringLiteral("A row of table %1 went missing while it was printed.").arg(table));
            unread += n;
            held.push_back(std::move(b));
        }
        for (const HeldBatch& b : held)
            if (i < b.from + b.rows.size()) return b;
        return held.back();
    };

    // One line for every amount line: its room is made once.
    PrintBytesLine text(f);
    // Null prints as a blank field.
    const PrintPiece blank(amountText(db::Value(), false));
    size_t i = 0;
    for (;;) {
        if (i >= order.size()) {
            if (lastOfPass == last) break;
            lines = 999;
        }
        if (lines > ws().LinesPerPage) {
            if (lastOfPass == last) {
                first = 0;
                lastOfPass = std::min(kColumnsPerPass - 1, last);
                chunk = i;
            } else {
                first = lastOfPass + 1;
                lastOfPass = std::min(lastOfPass + kColumnsPerPass, last);
                i = chunk;
            }
            pageBlock();
        }
        const HeldBatch& batch = batchOf(i);
        const HeldRow& h = batch.rows[i - batch.from];
        const int line = h.line;
        for (size_t g = 0; g < std::size(kGroups); ++g) {
            if (line < kGroups[g].from || line > kGroups[g].to || headed[g]) continue;
            for (const char* h : kGroups[g].heading) PrintLine(f, TabLine().at(6, QString::fromLatin1(h)).text());
            lines += static_cast<int>(kGroups[g].heading.size());
            headed[g] = true;
        }
        if (line == 6600) {
            PrintLine(f);
            PrintLine(f, rule(QLatin1Char('-')));
            lines += 2;
        }
        // The label, then each amount at its column, in the print file's bytes.
        texts.startLine();
        text.clear();
        text.at(1, h.label);
        const db::NumberCell* cells = batch.cellsOf(i - batch.from, static_cast<size_t>(first / kColumnsPerPass));
        const PrintPiece* amounts[kColumnsPerPass];
        for (int k = first; k <= lastOfPass; ++k) {
            const db::NumberCell c = cells[k - first];
            amounts[k - first] = c.isNumber()          ? &texts.number(c.value(), line == 6700)
                                 : c.otherPlace() < 0 ? &blank
                                                      : &h.others[static_cast<size_t>(c.otherPlace())];
        }
        text.atWidths<kAmountWidth>(amountColumn(0), amountColumn(1) - amountColumn(0), amounts,
                                    lastOfPass - first + 1);
        PrintLine(f, text);
        lines += 1;
        if (line == 6600) {
            PrintLine(f, rule(QLatin1Char('=')));
            lines += 7;  // the page keeps room below the total
        }
        ++i;
    }
}

const bool registered =
    WorksheetCatalogue::instance().setPrint(QStringLiteral("B"), [](int f) { PRINT_Bx(QStringLiteral("B"), f); }) &&
    WorksheetCatalogue::instance().setPrint(QStringLiteral("B1"), [](int f) { PRINT_Bx(QStringLiteral("B1"), f); });

}  // namespace

HeadingCostCenters::HeadingCostCenters(db::Rows rows) : rows_(std::move(rows)) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const db::Value n = rows_[i]["CCNum"];
        if (!n.isNull()) byNumber_.emplace(GetCCGroup(n.toDouble()), i);
    }
}

const db::Row* HeadingCostCenters::find(int hundredths) const {
    const auto it = byNumber_.find(hundredths);
    return it == byNumber_.end() ? nullptr : &rows_[it->second];
}

std::array<QString, 5> ColumnHeadingLines(const HeadingCostCenters& costCenters, const QString& field) {
    std::array<QString, 5> text;
    if (field.startsWith(QLatin1String("CC_"), Qt::CaseInsensitive) && ColumnSuffixOf(field)) {
        if (const db::Row* cc = costCenters.find(*ColumnSuffixOf(field))) {
            const char* labels[] = {"ColLabel1", "ColLabel2", "ColLabel3", "StatLabel1", "StatLabel2"};
            for (size_t j = 0; j < text.size(); ++j) text[j] = NzText((*cc)[labels[j]]).toString();
            if (!text[3].isEmpty() && !text[3].startsWith(QLatin1Char('('))) {
                text[3].prepend(QLatin1Char('('));
                (text[4].isEmpty() ? text[3] : text[4]).append(QLatin1Char(')'));
            }
        } else {
            text[4] = QStringLiteral("<Bad CC Num>");
        }
    } else if (field.compare(QLatin1String("NetExpenses"), Qt::CaseInsensitive) == 0) {
        text[2] = QStringLiteral("Net Expenses");
        text[3] = QStringLiteral("For Cost");
        text[4] = QStringLiteral("Allocation");
    } else if (field.left(8).toUpper() == QLatin1String("SUBTOTAL")) {
        text[4] = QStringLiteral("SubTotal");
    } else {
        text[4] = field;
    }
    // The filled lines move down to the bottom of the five, in their order.
    std::array<QString, 5> pushed;
    int to = 4;
    for (int j = 4; j >= 0; --j)
        if (!text[j].trimmed().isEmpty()) pushed[to--] = text[j];
    for (QString& s : pushed) s = s.size() > 13 ? s.left(13) : QString((13 - s.size()) / 2, QLatin1Char(' ')) + s;
    return pushed;
}

void PRINT_Bx(const QString& item, int fileNumber) {
    SetLandscapeLayout();
    const QString base = item.compare(QLatin1String("B1"), Qt::CaseInsensitive) == 0 ? QStringLiteral("B1")
                                                                                       : QStringLiteral("B");
    RunPrint(fileNumber, base, [&](int f) { printBody(base, f); });
}

}  // namespace brevane
