/*
 * Creates the A-8 part tables and lets calculations reach their cells by line and column number.
 * MakePartTable turns a PartTable description into a table with its rows, index and starting
 * values inside one transaction. PartCalc checks that the needed tables are there, opens a
 * transaction and loads them into PartRows, which hold changes in memory until finish() writes the
 * own table, records the error count and commits. Callers must test ok() after constructing a
 * PartCalc, because no rows are loaded when it is false.
 */
#include "worksheets/a8/a8_parts.h"

#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"

#include <QStringList>

namespace brevane::a8 {

QString colName(int column) { return QStringLiteral("Col_%1").arg(column); }

namespace {

// "?, ?, ?" for n values.
QString placeholders(size_t n) {
    QStringList q;
    for (size_t i = 0; i < n; ++i) q << QStringLiteral("?");
    return q.join(QStringLiteral(", "));
}

// Called before a table name goes into SQL text, where it cannot be bound as a parameter; an
// invalid name throws.
void checkName(const QString& table) {
    if (!db::isPlainIdentifier(table)) throw db::DbError(QStringLiteral("The table name '%1' is not valid.").arg(table));
}

}  // namespace

db::TableSchema PartSchema(const PartTable& t) {
    db::TableSchema s;
    s.name = t.name;
    s.fields.push_back({QStringLiteral("LineNum"), t.lineType});
    s.fields.push_back(db::FieldSpec::text(QStringLiteral("LineLabel"), 128));
    for (int c = 1; c <= t.columns; ++c) s.fields.push_back(db::FieldSpec::dbl(colName(c)));
    return s;
}

void MakePartTable(const PartTable& t) {
    checkName(t.name);
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(PartSchema(t));

    const QString table = db::quoteIdent(t.name);
    const QString insert = QStringLiteral("INSERT INTO %1 (LineNum, LineLabel) VALUES (?, ?)").arg(table);
    for (const auto& l : t.lines) d.exec(insert, {l.line, QString::fromUtf8(l.label)});
    if (t.addLines) t.addLines(d, t.name);
    // Built after both the default lines and those of addLines, so the unique index also rejects a
    // line number that addLines repeats.
    d.createIndex(t.name, {QStringLiteral("ndx") + t.name, {QStringLiteral("LineNum")}, true, false});

    // Fills run in list order, so a later one overwrites an earlier one where they overlap. Each
    // needs at least one column, or nothing would follow SET. The values go in before the line
    // numbers, to match the order of the question marks: columns {1, 2}, lines {3, 4} and value 0
    // give the parameters 0, 0, 3, 4.
    for (const auto& f : t.fills) {
        QStringList sets;
        db::Params params;
        for (int c : f.columns) {
            sets << db::quoteIdent(colName(c)) + QStringLiteral(" = ?");
            params.push_back(f.value);
        }
        QString sql = QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", ")));
        if (!f.lines.empty()) {
            sql += QStringLiteral(" WHERE LineNum IN (%1)").arg(placeholders(f.lines.size()));
            for (double l : f.lines) params.push_back(l);
        }
        d.exec(sql, params);
    }

    EditWorksheets(t.name, QStringLiteral("Make"), RegisteredCalcLevel(t.name).value_or(0));
    tx.commit();
}

// The single fill names column 1 and no lines, so its UPDATE has no WHERE and puts the default
// value 0 in every row.
PartTable SingleAmountPart(const QString& name, std::vector<PartLine> lines) {
    return {name, db::FieldType::Integer, 1, std::move(lines), {{{1}, {}}}, {}};
}

// ---------------------------------------------------------------- rows

namespace {

// The Col_n fields of a part table, in table order.
QStringList amountColumns(db::Database& d, const QString& table) {
    checkName(table);
    QStringList out;
    for (const QString& f : d.fieldNames(table))
        if (f.startsWith(QLatin1String("Col_"), Qt::CaseInsensitive)) out << f;
    return out;
}

}  // namespace

PartRows::PartRows(db::Database& d, const QString& table) : PartRows(d, table, amountColumns(d, table)) {}

PartRows::PartRows(db::Database& d, const QString& table, const QStringList& columns)
    : rows_(d, {.table = table,
                .lineField = QStringLiteral("LineNum"),
                .amounts = columns,
                .label = QStringLiteral("LineLabel")}) {
    // Turns field names into a lookup from column number to place in the amounts read, with -1 in
    // the gaps. Fields Col_1 and Col_3 give {-1, 0, -1, 1}: column 3 is the second amount, at
    // index 1, and column 2 is absent.
    for (int i = 0; i < columns.size(); ++i) {
        const int column = columns[i].mid(4).toInt();
        if (column < 0) continue;
        if (static_cast<size_t>(column) >= amountOf_.size()) amountOf_.resize(static_cast<size_t>(column) + 1, -1);
        amountOf_[static_cast<size_t>(column)] = i;
    }
}

int PartRows::amount(int column) const {
    return column >= 0 && static_cast<size_t>(column) < amountOf_.size() ? amountOf_[static_cast<size_t>(column)] : -1;
}

db::Cell PartRows::value(double line, int column) const {
    const int a = amount(column);
    return a < 0 ? db::Cell() : rows_.get(line, a);
}

// An absent line is ignored without a message, so callers that need it reported ask
// PartCalc::found() first. An absent column throws instead, and the cells listed before it have by
// then been changed in memory.
void PartRows::set(double line, const std::vector<std::pair<int, db::Cell>>& cells) {
    if (!rows_.has(line)) return;
    for (const auto& [c, v] : cells) {
        const int a = amount(c);
        if (a < 0) throw db::DbError(QStringLiteral("Table %1 has no field %2.").arg(table(), colName(c)));
        rows_.set(line, a, v);
    }
}

void PartRows::fill(const std::vector<int>& columns, const db::Cell& value, const std::function<bool(double)>& keep) {
    std::vector<std::pair<int, db::Cell>> cells;
    for (int c : columns) cells.emplace_back(c, value);
    // With no keep function every line is set; a line for which keep returns true retains its
    // cells.
    for (double line : lines())
        if (!keep || !keep(line)) set(line, cells);
}

std::vector<double> PartRows::lines() const {
    std::vector<double> out;
    for (int r : rows_.lineRows()) out.push_back(rows_.line(r));
    return out;
}

std::vector<double> PartRows::group(int whole) const {
    std::vector<double> out;
    // The key counts hundredths, so 5 and 5.01 give 500 and 501 and both belong to group 5.
    // Division truncates toward zero, so without the test for k >= 0 a line such as -0.5 would
    // fall into group 0.
    for (double line : lines())
        if (const long long k = lineKey(line); k / 100 == whole && k >= 0) out.push_back(line);
    return out;
}

QString PartRows::label(double line) const {
    const int r = rows_.row(line);
    return r < 0 ? QString() : rows_.label(r);
}

// ---------------------------------------------------------------- calculation context

bool PartTableIsThere(const QString& table) {
    auto& d = ws().db();
    if (!d.tableExists(table)) return false;
    // Upper case on both sides makes the item match whatever its case.
    return d.scalar(QStringLiteral("SELECT Count(*) FROM Worksheets WHERE %1 AND UCase(Item) = ?")
                        .arg(QLatin1String(kLiveRowCondition)),
                    {table.toUpper()})
               .toInt() > 0;
}

PartCalc::PartCalc(const QString& item, const std::vector<QString>& reads, MissingTexts texts)
    : item_(item), d_(ws().db()), texts_(std::move(texts)) {
    std::vector<QString> needed{item};
    needed.insert(needed.end(), reads.begin(), reads.end());
    // The own table is tested first, and the first missing table ends the constructor before a
    // transaction is opened.
    for (const QString& t : needed) {
        if (PartTableIsThere(t)) continue;
        // A part rebuilt alone, or dropped by an import, can leave a sibling missing: this part
        // waits for it instead of stopping the whole calculation.
        ok_ = false;
        LogMessage(QStringLiteral("Worksheet %1 was not calculated: table %2 is not in this report file.  Rebuild "
                                  "%2 and calculate again.")
                       .arg(item, t),
                   mb::Exclamation, QStringLiteral("Warning: Worksheet %1 Not Calculated").arg(item));
        // Records one error against this item when a table it reads is missing. If its own table
        // is the missing one, nothing is recorded.
        if (t.compare(item, Qt::CaseInsensitive) != 0) EditWorksheets(item, QStringLiteral("Calc"), 1);
        return;
    }
    tx_.emplace(d_);
    own_.emplace(d_, item);
    // These rows are for reading: finish() writes back only own_, so changes made to them would
    // stay in memory.
    for (const QString& t : reads) others_.emplace(t, PartRows(d_, t));
}

PartCalc::~PartCalc() = default;

// The lookup is case-sensitive, unlike the own-table tests in found() and missing(), so the name
// must be spelled as it was given to the constructor.
PartRows& PartCalc::rows(const QString& table) {
    const auto it = others_.find(table);
    if (it == others_.end()) throw std::logic_error("table not read by this part: " + table.toStdString());
    return it->second;
}

void PartCalc::log(const QString& text, int buttons, const QString& title, bool counted) {
    LogMessage(text, buttons, title);
    if (counted) ++errors_;
}

void PartCalc::missing(const QString& table, double line) {
    const bool own = table.compare(item_, Qt::CaseInsensitive) == 0;
    QString text = QStringLiteral("CALC_") + item_ + QStringLiteral(": No ");
    if (!own || texts_.nameOwnTable) text += table + QLatin1Char(' ');
    text += QStringLiteral("record found with LineNum") + texts_.equals + LineMessageText(lineKey(line));
    bool stop = texts_.fullStop;
    // Lines are compared by key rather than as doubles, so tiny differences in a fraction such as
    // 5.01 do not matter.
    if (own)
        for (double l : texts_.fullStopLines)
            if (lineKey(l) == lineKey(line)) stop = true;
    if (stop) text += QLatin1Char('.');
    log(text);
}

bool PartCalc::found(double line) { return found(item_, line); }

bool PartCalc::found(const QString& table, double line) {
    const bool own = table.compare(item_, Qt::CaseInsensitive) == 0;
    // rows() is called only for another table, and throws if that table was not among the reads.
    if ((own ? *own_ : rows(table)).has(line)) return true;
    missing(table, line);
    return false;
}

// Must be the last call of a calculation: a message logged later would not be in the recorded
// count. The cells and the count are committed together, and a run that leaves early never reaches
// the commit.
void PartCalc::finish() {
    if (!ok_) return;
    own_->write(d_);
    EditWorksheets(item_, QStringLiteral("Calc"), errors_);
    tx_->commit();
}

}  // namespace brevane::a8
