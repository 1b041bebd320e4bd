/*
 * Turns the rows of the worksheet tables into cell records: a writer queries its table in a fixed
 * order, drops the lines and cells that are not reported, formats the rest by codes such as I16 or
 * C36 and passes them to the EcrWriter. Line numbers are compared as whole hundredths, so 4.01 is
 * 401 and a range can end just short of a line. Values are mostly taken by their place in the
 * SELECT list, so a query and the indexes after it change together. B-1 goes column by column, in
 * blocks, because its table is wide.
 */
#include "ecr/ecr_worksheets.h"

#include "core/db/schema.h"
#include "core/helpers.h"
#include "core/long_operation.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "ecr/ecr_format.h"
#include "worksheets/settlement/worksheet_c.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

#include <cmath>
#include <unordered_map>

namespace brevane::ecr {

namespace {

using db::Value;

QString worksheetName(const QString& item) { return QStringLiteral("Worksheet ") + WorksheetDisplayName(item); }

// The line key h lies in [from, below) of two-decimal line numbers.
bool within(std::int64_t h, double from, double below) { return h >= lineKey(from) && h < lineKey(below); }

// The table name is quoted here, but fields and order go into the SQL as they are, so a caller
// quotes a column such as "Date" itself. Values come back by position: r[0] is the first name in
// fields.
db::Rows rowsOf(const QString& table, const QString& fields, const QString& order) {
    return ws().db().query(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fields, db::quoteIdent(table), order));
}

// A-3-1 parts B and C number their rows 1, 2, 3, 4, then 4.01, 4.02 and so on.
struct PartLineCounter {
    std::int64_t h = 0;
    std::int64_t next() {
        // Below 400 the step is a whole line, from there a hundredth: 300 gives 400, 400 gives
        // 401. A call uses up a number, so a caller makes one for a row that takes a place.
        h += h < 400 ? 100 : 1;
        return h;
    }
};

}  // namespace

void WriteEcrS1(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("S1"), QStringLiteral("LineNum, \"Date\", Amount"),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        if (line >= 399) continue;
        if (line != 100 && line != 200 && !IsEmptyEcrCell(r[1])) w.cell(id, line, 1, w.field(r[1], "D10"), where);
        if (!IsEmptyEcrCell(r[2])) w.cell(id, line, 2, w.field(r[2], "I16"), where);
    }
}

// The table read is the one named by item, where the other writers name their own. The rows are
// read once and gone through three times, which puts the records in column order: column 1 of all
// rows, then 2, then 7.
void WriteEcrA(EcrWriter& w, const QString& item, const QString& id) {
    struct Pass {
        int column;
        const char* field;
        double firstFrom;  // the general-service range starts here
    };
    const QString where = worksheetName(item);
    const auto rows = rowsOf(item, QStringLiteral("LineNum, CCNum, Salaries, Other, NetExpenses"),
                             QStringLiteral("LineNum, CCNum"));
    for (const Pass& p : {Pass{1, "Salaries", 3}, Pass{2, "Other", 1}, Pass{7, "NetExpenses", 1}}) {
        const double generalBelow = p.column == 1 ? 14 : 15;
        for (const auto& r : rows) {
            const std::int64_t line = lineKey(r[0].toDouble());
            const bool reported = within(line, p.firstFrom, generalBelow) || within(line, 29, 39) ||
                                  (line >= 4500 && line <= 6500);
            const Value& v = r[p.field];
            // Amounts of a thousandth or less, of either sign, count as nothing, which keeps
            // floating-point residue out of the file.
            if (reported && !v.isNull() && std::fabs(v.toDouble()) > 0.001) {
                // The line number decides whether a row is reported, but the cost center is its
                // address; a row without one falls back on its line number.
                const Value& at = r[1].isNull() ? r[0] : r[1];
                w.cell(id, lineKey(at.toDouble()), p.column, w.field(v, "I16"), where);
            }
            w.pause();
        }
    }
}

void WriteEcrA1(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    // The last code and explanation written. It is not reset when the line changes, so it
    // suppresses a match across lines as well as within one; a row with a blank explanation leaves
    // it as it was.
    QString key;
    for (const auto& r : rowsOf(QStringLiteral("A1"),
                                QStringLiteral("LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount"),
                                QStringLiteral("LineNum, UpCCNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        if (!within(line, 1, 30)) {
            w.pause();
            continue;
        }
        const QString code = NzText(r[2]).toString();
        const QString explanation = NzText(r[1]).toString();
        // An explanation that stands for several rows of one entry is reported once.
        if (code + explanation != key && !IsEmptyEcrCell(r[1])) {
            w.cell(id, line, 0, w.field(r[1], "C36"), where);
            key = code + explanation.trimmed();
        }
        // The worksheet column and the place in the SELECT list differ: column 6 takes r[5],
        // DnCCNum, and column 7 takes r[6], DnAmount.
        const struct {
            int column;
            int index;
            const char* format;
        } cells[] = {{1, 2, "C2"}, {3, 3, "F16.2"}, {4, 4, "I16"}, {6, 5, "F16.2"}, {7, 6, "I16"}};
        for (const auto& c : cells)
            if (!IsEmptyEcrCell(r[c.index])) w.cell(id, line, c.column, w.field(r[c.index], c.format), where);
        w.pause();
    }
}

bool IsEcrA3Cell(float line, int column) {
    auto in = [line](float from, float below) { return line >= from && line < below; };
    switch (column) {
    case 0: return in(18, 20);
    case 1: return line == 2.0f || in(5, 13) || in(18, 20);
    case 2: return in(1, 13) || in(18, 22);
    case 4: return in(1, 5) || in(8, 13) || in(18, 20);
    default: return false;
    }
}

void WriteEcrA3(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("A3"), QStringLiteral("LineNum, Description, Basis, Amount, CCNum"),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        if (line >= 2200) {
            w.pause();
            continue;
        }
        const float single = static_cast<float>(r[0].toDouble());
        const struct {
            int column;
            int index;
            const char* format;
        } cells[] = {{0, 1, "C36"}, {1, 2, "C1"}, {2, 3, "I16"}, {4, 4, "F16.2"}};
        for (const auto& c : cells) {
            if (!IsEcrA3Cell(single, c.column)) continue;
            // A description is reported only with the basis that explains it.
            if (c.column == 0 && NzText(r[2]).toString().isEmpty()) continue;
            if (IsEmptyEcrCell(r[c.index])) continue;
            w.cell(id, line, c.column, w.field(r[c.index], c.format), where);
        }
        w.pause();
    }
}

void WriteEcrA31pA(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("A31pA"), QStringLiteral("Answer"), QStringLiteral("rowid"))) {
        w.cell(id, 100, 1, w.field(r[0], "C1"), where);
        w.pause();
    }
}

void WriteEcrA31pB(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    PartLineCounter counter;
    for (const auto& r : rowsOf(QStringLiteral("A31pB"), QStringLiteral("SeqNum, LineNum, Col_3, Col_4, Col_5"),
                                QStringLiteral("SeqNum"))) {
        const std::int64_t seq = lineKey(r[0].toDouble());
        if (!within(seq, 1, 999)) {
            w.pause();
            continue;
        }
        const std::int64_t line = counter.next();
        // Col_5 counts in the decision to report the row but is not written itself.
        if (NzNumber(r[3]).toDouble() != 0 || NzNumber(r[4]).toDouble() != 0) {
            if (!IsEmptyEcrCell(r[1])) w.cell(id, line, 1, w.field(r[1], "F16.2"), where);
            if (!IsEmptyEcrCell(r[2])) w.cell(id, line, 3, w.field(r[2], "I16"), where);
            if (!IsEmptyEcrCell(r[3])) w.cell(id, line, 4, w.field(r[3], "I16"), where);
        }
        w.pause();
    }
}

void WriteEcrA31pC(EcrWriter& w, const QString& item, const QString& id) {
    static const char* formats[] = {"C36", "C1", "C36", "F16.2", "C36", "F16.2", "C36"};
    const QString where = worksheetName(item);
    PartLineCounter counter;
    for (const auto& r : rowsOf(QStringLiteral("A31pC"),
                                QStringLiteral("SeqNum, Symbol, Col_2, Col_3, Col_4, Col_5, Col_6"),
                                QStringLiteral("SeqNum"))) {
        const std::int64_t line = counter.next();
        const bool symbolG = NzText(r[1]).toString().toUpper() == QLatin1String("G");
        // One index serves the SELECT field, the worksheet column and the format, so a new field
        // means changing the query, formats and this bound together.
        for (int column = 0; column <= 6; ++column) {
            const QString text = NzText(r[column]).toString().trimmed();
            if (text.isEmpty() || text == QLatin1String("0")) continue;
            if (column == 0 && !symbolG) continue;
            w.cell(id, line, column, w.field(Value(text), formats[column]), where);
        }
        w.pause();
    }
}

void WriteEcrA82(EcrWriter& w, const QString& item, const QString& id) {
    // The sheet id is extended by the number 1, zero filled to two places, and a closing 0; all
    // the records of A-8-2 go to that one sheet.
    const QString sheet = id + EcrField(Value(1), "I2", QLatin1Char('0')) + QStringLiteral("0");
    const QString where = worksheetName(item);
    const struct {
        int column;
        const char* name;
        const char* format;
        bool onTotal;
    } cells[] = {{1, "A_Line#", "F16.2", false},     {2, "CC_Phys_ID", "C36", false}, {3, "Remuneration", "I16", true},
                 {4, "Prof_Comp", "I16", true},      {5, "Prov_Comp", "I16", true},   {6, "RCE_Amount", "I16", false},
                 {7, "Comp_Hours", "I16", true},     {12, "Cont_Educ", "I16", true},  {14, "Malprac_Ins", "I16", true}};
    // The SELECT is built from cells, so value i + 1 belongs to entry i, LineNum being value 0.
    // Quoting is needed for a name such as A_Line#, which is no plain SQL identifier.
    QStringList names;
    for (const auto& c : cells) names << db::quoteIdent(QString::fromLatin1(c.name));
    for (const auto& r : rowsOf(QStringLiteral("A82"), QStringLiteral("LineNum, ") + names.join(QStringLiteral(", ")),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        if (line < 100 || line > 10100) {
            w.pause();
            continue;
        }
        const bool total = line == 10100;
        for (size_t i = 0; i < std::size(cells); ++i) {
            const auto& c = cells[i];
            const Value& v = r[static_cast<int>(i) + 1];
            if ((total && !c.onTotal) || IsEmptyEcrCell(v)) continue;
            w.cell(sheet, line, c.column, w.field(v, c.format), where);
        }
        w.pause();
    }
}

void WriteEcrB(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("B"), QStringLiteral("LineNum, Total"), QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        // The upper bounds are exclusive: 64.99 is reported, 65 is not, and of the lines after it
        // only 66 is.
        if (!(within(line, 29, 39) || within(line, 45, 65) || line == 6600)) continue;
        if (IsEmptyEcrCell(r[1])) continue;
        w.cell(id, line, 17, w.field(r[1], "I16"), where);
        w.pause();
    }
}

void WriteEcrB1(EcrWriter& w, const QString& item, const QString& id) {
    WriteB1AccumCostRecords(w, id);
    const QString where = worksheetName(item);
    auto& d = ws().db();
    auto reported = [](std::int64_t line) { return within(line, 1, 15) || within(line, 29, 39) || within(line, 45, 65); };

    // The rows reported: their line and their cost center, in hundredths.
    struct Line {
        std::int64_t line;
        std::int64_t cc;
    };
    std::vector<Line> lines;
    // The row of each reported line, by rowid: the wide columns are then read in the table's
    // own order, so that the database never sorts rows of them.
    std::unordered_map<std::int64_t, size_t> rowOf;
    // lines is filled in line order, so an index into it sorts as the line does; rowid breaks
    // ties. Both numbers are kept because a Recon_ column is compared with the line, while the
    // cost center is the address written.
    d.forEachRow(QStringLiteral("SELECT LineNum, CCNum, rowid FROM B1 ORDER BY LineNum, rowid"), {},
                 [&](const db::RowView& r) {
                     const std::int64_t line = lineKey(r.toDouble(0));
                     if (!reported(line)) return;
                     rowOf.emplace(r.toInt64(2), lines.size());
                     lines.push_back({line, lineKey(r.toDouble(1))});
                 });

    // The statistic columns, each named by its prefix and its cost center in hundredths. A
    // "Recon_" column stands for the accumulated-cost statistics of the "CC_" column after it,
    // which are never reported.
    struct Column {
        QString name;
        bool recon;
        std::int64_t k;
    };
    std::vector<Column> columns;
    const QStringList fields = d.fieldNames(QStringLiteral("B1"));
    static const QRegularExpression named(QStringLiteral("\\A(CC_|Recon_)(\\d+)\\z"));
    // The first five fields are passed over. A Recon_ column also takes the field behind it out of
    // the list, so the two must stay adjacent in the table: of Recon_500 followed by CC_500 only
    // the first is kept.
    for (int f = 5; f < fields.size(); ++f) {
        const auto m = named.match(fields[f]);
        if (!m.hasMatch()) continue;
        const bool recon = m.captured(1) == QLatin1String("Recon_");
        const std::int64_t k = m.captured(2).toLongLong();
        // The digits are hundredths: CC_1001 is cost center 10.01, split into 10 and 1 further
        // down. Digits too large for the conversion give 0 and are dropped like a plain 0.
        if (k > 0) columns.push_back({fields[f], recon, k});
        if (recon) ++f;
    }

    // The records go column by column; the columns are read a block at a time, so that a wide
    // B-1 is never held whole.
    const size_t block = std::max<size_t>(1, 1000000 / std::max<size_t>(1, lines.size()));
    // The block size keeps lines times columns near a million entries at most: 500 lines give 2000
    // columns. It is at least one column, so the loop advances, and no lines at all count as one,
    // which avoids a division by zero.
    for (size_t first = 0; first < columns.size(); first += block) {
        const size_t count = std::min(block, columns.size() - first);
        QStringList names;
        for (size_t j = 0; j < count; ++j) names << db::quoteIdent(columns[first + j].name);
        std::vector<std::vector<std::pair<size_t, double>>> cells(count);  // the entries: row, value
        // A block of the largest B-1 takes a tenth of a second to read: its rows are read a few
        // hundred at a time, in the table's own order, with the windows let paint between them.
        PacedYield paint;
        d.forEachRowInPieces(
            QStringLiteral("SELECT rowid, %1 FROM B1").arg(names.join(QStringLiteral(", "))), 512,
            [&](const db::RowView& r) {
                const auto row = rowOf.find(r.toInt64(0));
                if (row == rowOf.end()) return;
                for (size_t j = 0; j < count; ++j) {
                    const auto v = r.number(static_cast<int>(j) + 1);
                    // Value 0 is the rowid, hence j + 1. Nulls and zeros leave no entry, so they
                    // get no -1 in a Recon_ column either.
                    if (v && *v != 0) cells[j].push_back({row->second, *v});
                }
            },
            paint);
        // The rows were read in the table's order; sorting by their index in lines restores the
        // line order before anything is written.
        for (auto& entries : cells) std::sort(entries.begin(), entries.end());
        for (size_t j = 0; j < count; ++j) {
            const Column& c = columns[first + j];
            const QString column = EcrField(Value(static_cast<long long>(c.k / 100)), "I3");
            const QString subscript = EcrField(Value(static_cast<long long>(c.k % 100)), "I2", QLatin1Char(' '), true);
            for (const auto& [at, v] : cells[j]) {
                const Line& l = lines[at];
                if (!c.recon) {
                    w.cell(id, l.cc, column, subscript, w.field(Value(v), "I16"), where);
                } else if (l.line == c.k) {
                    // The accumulated-cost center's own line carries its reconciliation amount.
                    const QString own = QString::number(c.k / 100) + QLatin1Char('A');
                    w.cell(id, l.cc, own.rightJustified(3, QLatin1Char(' ')), subscript, w.field(Value(v), "I16"),
                           where);
                } else {
                    // Every other line with an entry is excluded from the accumulated-cost allocation.
                    w.cell(id, l.cc, column, subscript, w.field(Value(QStringLiteral("-1")), "I16"), where);
                }
            }
            w.pause();
        }
    }
}

void WriteEcrC(EcrWriter& w, const QString& item, const QString& id) {
    const struct {
        const char* name;
        int column;
        int sub;  // the .01 or .02 sub-line of the "_1" and "_2" fields
    } cells[] = {{"Total_1", 1, 1},   {"Total_2", 1, 2}, {"Title18_1", 3, 1}, {"Title18_2", 3, 2},
                 {"Other_1", 4, 1},   {"Other_2", 4, 2}, {"Charges", 5, 0},   {"Costs", 6, 0}};
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("C"), QStringLiteral("*"), QStringLiteral("CCNum"))) {
        const std::int64_t cc = lineKey(r["CCNum"].toDouble());
        if (cc < 2900 || cc > 3900) continue;
        if (CarriedOnItsLine(lineOfKey(cc))) {
            // A component's sub-lines would take the addresses of its whole line's: the file
            // reports the whole line, which carries the component's cost. What was typed on the
            // component's row is not in the file; the edit checks keep such a report from being
            // filed, and a build that runs all the same (debug mode builds whatever the checks
            // found) says so.
            if (!CEntriesOf(r).isEmpty())
                LogMessage(QStringLiteral("Worksheet C line %1.%2 is a component of line %1; the ECR file reports "
                                          "line %1 only, which does not carry the entries of line %1.%2.")
                               .arg(cc / 100)
                               .arg(cc % 100, 2, 10, QLatin1Char('0')),
                           mb::Exclamation, QStringLiteral("Warning: Worksheet C"));
            continue;
        }
        for (const auto& c : cells) {
            const Value& v = r[c.name];
            if (IsEmptyEcrCell(v)) continue;
            const std::int64_t line = cc + c.sub;
            if (!(line >= 3900 || line % 100 == 2 || c.column > 4)) continue;
            w.cell(id, line, c.column, w.field(v, "I16"), where);
        }
    }
}

void WriteEcrD(EcrWriter& w, const QString& item, const QString& id) {
    static const std::int64_t lines[] = {101, 102, 200, 400, 900, 1100, 1101, 1102, 1600, 1650, 1701, 1900};
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("D"), QStringLiteral("LineNum, Col_1, Col_101"),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        if (std::find(std::begin(lines), std::end(lines), line) == std::end(lines)) continue;
        // The payment-to-cost ratio is the one amount with three decimals.
        const char* format = line == 102 ? "F16.3" : "I16";
        if (!IsEmptyEcrCell(r[1]))
            w.cell(id, line, QStringLiteral("  1"), QStringLiteral("  "), w.field(r[1], format), where);
        // Col_101 is column 1 again under subscript 1, and of the listed lines only 1.01, 1.02 and
        // 2 have it. Column and subscript are passed as right-aligned text of three and two
        // characters.
        if (line <= 200 && !IsEmptyEcrCell(r[2]))
            w.cell(id, line, QStringLiteral("  1"), QStringLiteral(" 1"), w.field(r[2], format), where);
    }
}

void WriteEcrG(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("G"), QStringLiteral("LineNum, Description, Col_1"),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        const bool amounts = within(line, 6, 23) || within(line, 25, 31);
        const bool balances = line == 100 || line == 200 || line == 3200;
        if (!amounts && !balances) continue;
        // These lines have a description of their own in column 0, written only when there is an
        // amount to go with it. They all lie within amounts, so that figure goes to column 1.
        const bool other = within(line, 20, 23) || within(line, 28, 31);
        if (other && !IsEmptyEcrCell(r[1]) && !IsEmptyEcrCell(r[2])) w.cell(id, line, 0, w.field(r[1], "C36"), where);
        if (!IsEmptyEcrCell(r[2])) w.cell(id, line, amounts ? 1 : 2, w.field(r[2], "I16"), where);
    }
}

void WriteEcrSp1(EcrWriter& w, const QString& item, const QString& id) {
    struct Layout {
        std::int64_t line;
        std::vector<const char*> formats;  // columns 1, 2, ...
    };
    static const Layout layouts[] = {
        {100, {"C36"}},          {101, {"C36", "C9"}}, {102, {"C36", "C2", "C10"}}, {103, {"D10", "D10"}},
        {200, {"C6", "I16", "C36", "I16", "D10"}},     {301, {"I16"}},              {302, {"I16"}},
        {303, {"I16"}},          {400, {"C1"}},
    };
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("Sp1"), QStringLiteral("LineNum, Col_1, Col_2, Col_3, Col_4, Col_5"),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        const Layout* layout = nullptr;
        for (const auto& l : layouts)
            if (l.line == line) layout = &l;
        if (!layout) continue;
        for (size_t i = 0; i < layout->formats.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            QString text = NzText(r[column]).toString().trimmed();
            if (line == 200 && column == 3) {
                // The description of the type of control belongs to the three "Other" types only.
                const double control = r[2].toDouble();
                // Clearing the text lets the empty test below drop the cell. The type is read from
                // column 2 of the same row.
                if (control != 2 && control != 6 && control != 12) text.clear();
            }
            if (text.isEmpty() || text == QLatin1String("0")) continue;
            // The hyphens go because the field is C6: 12-3456 becomes 123456, which fits its six
            // places.
            if (line == 200 && column == 1) text = RemoveCharacter(text, QLatin1Char('-'));
            w.cell(id, line, column, w.field(Value(text), layout->formats[i]), where);
        }
    }
}

void WriteEcrSp3(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    for (const auto& r : rowsOf(QStringLiteral("Sp3"), QStringLiteral("LineNum, Title18"), QStringLiteral("LineNum")))
        if (!IsEmptyEcrCell(r[1])) w.cell(id, lineKey(r[0].toDouble()), 1, w.field(r[1], "I16"), where);
}

void WriteEcrSp4(EcrWriter& w, const QString& item, const QString& id) {
    const QString where = worksheetName(item);
    QStringList columns;
    for (int c = 1; c <= 10; ++c) columns << QStringLiteral("Col_%1").arg(c);
    for (const auto& r : rowsOf(QStringLiteral("Sp4"), QStringLiteral("LineNum, ") + columns.join(QStringLiteral(", ")),
                                QStringLiteral("LineNum"))) {
        const std::int64_t line = lineKey(r[0].toDouble());
        const bool service = within(line, 14, 24);
        if (!service && line != 2900) continue;
        for (int c = service ? 1 : 4; c <= (service ? 10 : 6); ++c) {
            if (IsEmptyEcrCell(r[c])) continue;
            w.cell(id, line, c, w.field(r[c], service && c <= 6 ? "I16" : "F16.2"), where);
        }
    }
}

}  // namespace brevane::ecr
