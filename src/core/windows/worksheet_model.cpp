#include "core/windows/worksheet_model.h"

#include "core/cell_validation.h"
#include "core/failure_text.h"
#include "core/line_text.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/working_state.h"
#include "core/windows/report_window.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brevane {

using db::Value;

namespace {

// The open report, for a model of a window that is still on it: a window left over from another
// report neither reads nor writes this one.
db::Database& ownReport(const QObject* model) {
    RequireItsOwnReport(model);
    return ws().db();
}

// No entry is taken and no row written while a long operation (a calculation, a print) runs:
// what it reads and writes must not change under it. The windows take no input meanwhile; this
// keeps every other road (a window left, a timer) from writing.
void refuseDuringLongOperation() {
    if (LongOperationRunning())
        throw db::DbError(QStringLiteral("A calculation, print or other long command is running: the entry is taken "
                                         "once it has ended."));
}

}  // namespace

WorksheetTableModel::ReadLimits& WorksheetTableModel::readLimits() {
    static ReadLimits limits;
    return limits;
}

WorksheetTableModel::WorksheetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void WorksheetTableModel::configure(const QString& table, const WorksheetWindowSpec& spec, bool editable) {
    beginResetModel();
    table_ = table;
    spec_ = spec;
    editable_ = editable;
    rowids_.clear();
    blocks_.clear();
    loaded_.clear();
    held_.clear();
    blank_.assign(spec_.columns.size(), Value());
    pendingRow_ = -1;
    captions_.assign(spec_.columns.size(), QString());
    numeric_.assign(spec_.columns.size(), false);
    date_.assign(spec_.columns.size(), false);
    lineNumber_.assign(spec_.columns.size(), false);
    textWidth_.assign(spec_.columns.size(), 0);
    endResetModel();
}

namespace {

// A field name of the worksheet tables: letters, digits, underscores and "#" ("A_Line#",
// "5Pct_Raw_RCE"); always quoted in SQL.
bool isFieldName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_#]*$"));
    return re.match(name).hasMatch();
}

// A column that holds line or cost-center numbers with two decimals, shown with both of them
// (1.10 between 1.09 and 1.11, 4.00) unless the window gives it a format of its own. A field
// of whole numbers (A-1's entry lines) has no decimals to show.
bool showsLineNumbers(const ColumnSpec& c, const db::TableSchema& schema) {
    static const QStringList names = {QStringLiteral("LineNum"), QStringLiteral("CCNum"), QStringLiteral("UpCCNum"),
                                      QStringLiteral("DnCCNum"), QStringLiteral("A_Line#")};
    if (!c.expression.isEmpty() || !c.format.isEmpty() || !names.contains(c.field, Qt::CaseInsensitive)) return false;
    const auto* f = schema.field(c.field);
    return f && (f->type == db::FieldType::Currency || f->type == db::FieldType::Double);
}

// A stored date as the report's locale writes it short ("3/7/2014"), with the time only
// when it is not midnight; a text that is no date shows as it stands.
QString shortDate(const Value& v) {
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid()) return v.toString();
    if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("M/d/yyyy"));
    return dt.toString(QStringLiteral("M/d/yyyy h:mm:ss AP"));
}

}  // namespace

QString WorksheetTableModel::fieldList() const {
    QStringList fields{QStringLiteral("rowid")};
    for (const auto& c : spec_.columns) {
        if (!c.expression.isEmpty()) {
            fields << QStringLiteral("(%1)").arg(c.expression);
        } else {
            if (!isFieldName(c.field))
                throw db::DbError(QStringLiteral("The field name '%1' is not valid.").arg(c.field));
            fields << db::quoteIdent(c.field);
        }
    }
    return fields.join(QStringLiteral(", "));
}

QString WorksheetTableModel::selectSql(bool oneRow) const {
    if (!db::isPlainIdentifier(table_)) throw db::DbError(QStringLiteral("The table name '%1' is not valid.").arg(table_));
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(fieldList(), db::quoteIdent(table_));
    if (oneRow) return sql + QStringLiteral(" WHERE rowid = ?");
    if (!spec_.where.isEmpty()) sql += QStringLiteral(" WHERE ") + spec_.where;
    if (!spec_.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + spec_.orderBy;
    return sql;
}

std::vector<Value> WorksheetTableModel::readValues(const db::Row& r) const {
    std::vector<Value> v;
    v.reserve(static_cast<size_t>(std::max(r.size() - 1, 0)));
    for (int i = 1; i < r.size(); ++i) v.push_back(r[i]);
    return v;
}

void WorksheetTableModel::reload() {
    auto& d = ownReport(this);
    if (!db::isPlainIdentifier(table_)) throw db::DbError(QStringLiteral("The table name '%1' is not valid.").arg(table_));
    const ReadLimits limits = readLimits();
    const qsizetype columns = std::max<qsizetype>(static_cast<qsizetype>(spec_.columns.size()), 1);
    // The rows in the window's order, by rowid alone: cheap however wide the table.
    QString order = QStringLiteral("SELECT rowid FROM %1").arg(db::quoteIdent(table_));
    if (!spec_.where.isEmpty()) order += QStringLiteral(" WHERE ") + spec_.where;
    if (!spec_.orderBy.isEmpty()) order += QStringLiteral(" ORDER BY ") + spec_.orderBy;
    std::vector<qint64> rowids;
    d.forEachRow(order, spec_.whereParams, [&](const db::RowView& r) { rowids.push_back(r.toInt64(0)); });

    std::unique_ptr<Block> first;
    int blockRows = 0;
    size_t kept = 1;
    QString blockSql;
    if (static_cast<qsizetype>(rowids.size()) * columns <= limits.wholeTableCells) {
        // Read whole, as one block; the rows are the ones this query finds.
        first = std::make_unique<Block>();
        rowids.clear();
        for (const auto& r : d.query(selectSql(false), spec_.whereParams)) {
            rowids.push_back(r[0].toInt());
            first->rows.push_back(readValues(r));
        }
        blockRows = std::max(static_cast<int>(rowids.size()), 1);
    } else {
        blockRows = std::max(limits.blockRows, 1);
        kept = static_cast<size_t>(std::max<qsizetype>(limits.keptCells / (blockRows * columns), 4));
        QStringList marks;
        for (int i = 0; i < blockRows; ++i) marks << QStringLiteral("?");
        blockSql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (%3)")
                       .arg(fieldList(), db::quoteIdent(table_), marks.join(QLatin1Char(',')));
        // The first rows are shown at once; a fault of the query shows here, as it does when
        // the table is read whole.
        first = readRows(d, blockSql, rowids, 0, static_cast<size_t>(blockRows));
    }
    const db::TableSchema schema = d.tableSchema(table_);
    beginResetModel();
    rowids_ = std::move(rowids);
    blockRows_ = blockRows;
    blocksKept_ = kept;
    blockSql_ = blockSql;
    blocks_.clear();
    blocks_.resize((rowids_.size() + static_cast<size_t>(blockRows_) - 1) / static_cast<size_t>(blockRows_));
    loaded_.clear();
    held_.clear();
    blank_.assign(spec_.columns.size(), Value());
    readFailureShown_ = false;
    if (!blocks_.empty()) {
        blocks_[0] = std::move(first);
        loaded_.push_back(0);
    }
    pendingRow_ = -1;
    for (size_t c = 0; c < spec_.columns.size(); ++c) {
        const auto& col = spec_.columns[c];
        bool numeric = false;
        if (col.expression.isEmpty())
            if (const auto* f = schema.field(col.field)) {
                date_[c] = f->type == db::FieldType::Date;
                textWidth_[c] = f->type == db::FieldType::Text ? f->size : 0;
            }
        if (col.entry == ColumnSpec::Entry::Numeric) {
            numeric = true;
        } else if (col.entry == ColumnSpec::Entry::Auto && col.expression.isEmpty()) {
            if (const auto* f = schema.field(col.field))
                numeric = f->type != db::FieldType::Text && f->type != db::FieldType::Memo &&
                          f->type != db::FieldType::Date;
        }
        numeric_[c] = numeric;
        lineNumber_[c] = showsLineNumbers(col, schema);
    }
    endResetModel();
}

std::unique_ptr<WorksheetTableModel::Block> WorksheetTableModel::readRows(db::Database& d, const QString& sql,
                                                                          const std::vector<qint64>& rowids,
                                                                          size_t first, size_t blockRows) const {
    auto b = std::make_unique<Block>();
    if (first >= rowids.size()) return b;
    const size_t count = std::min(blockRows, rowids.size() - first);
    db::Params ids;
    ids.reserve(blockRows);
    // The statement always takes a full block: the last one repeats its last rowid.
    for (size_t i = 0; i < blockRows; ++i)
        ids.push_back(Value(static_cast<long long>(rowids[first + std::min(i, count - 1)])));
    const db::Rows read = d.query(sql, ids);
    // A row gone from the table since the reload shows blank.
    b->rows.assign(count, std::vector<Value>(spec_.columns.size()));
    for (const auto& r : read) {
        const qint64 rowid = r[0].toInt();
        for (size_t i = 0; i < count; ++i)
            if (rowids[first + i] == rowid) b->rows[i] = readValues(r);
    }
    return b;
}

void WorksheetTableModel::readBlock(size_t block) const {
    if (!OnItsOwnReport(this)) return;
    auto& d = ws().db();
    // A write in progress may have the table half made (or gone): the rows wait for its end.
    if (sqlite3_get_autocommit(d.handle()) == 0) return;
    std::unique_ptr<Block> b;
    try {
        b = readRows(d, blockSql_, rowids_, block * static_cast<size_t>(blockRows_), static_cast<size_t>(blockRows_));
    } catch (...) {
        // The cells stay blank and the read is tried again when they are next shown; the
        // preparer hears of it once, after the drawing that asked for them.
        if (!readFailureShown_) {
            readFailureShown_ = true;
            QTimer::singleShot(0, const_cast<WorksheetTableModel*>(this),
                               [failure = std::current_exception()] { ReportFailure(failure); });
        }
        return;
    }
    if (loaded_.size() >= blocksKept_) {
        // The block used longest ago makes room.
        const auto oldest = std::min_element(loaded_.begin(), loaded_.end(), [this](size_t x, size_t y) {
            return blocks_[x]->used < blocks_[y]->used;
        });
        blocks_[*oldest].reset();
        loaded_.erase(oldest);
    }
    blocks_[block] = std::move(b);
    loaded_.push_back(block);
}

const std::vector<Value>& WorksheetTableModel::storedRow(int row) const {
    const size_t r = static_cast<size_t>(row);
    if (row < 0 || r >= rowids_.size()) throw std::out_of_range("no such row in the grid");
    const size_t block = r / static_cast<size_t>(blockRows_);
    if (!blocks_[block]) readBlock(block);
    Block* b = blocks_[block].get();
    if (!b) return blank_;
    b->used = ++uses_;
    return b->rows[r - block * static_cast<size_t>(blockRows_)];
}

WorksheetTableModel::HeldRow& WorksheetTableModel::holdRow(int row) {
    if (auto it = held_.find(row); it != held_.end()) return it->second;
    HeldRow h;
    h.values = storedRow(row);
    h.stored = h.values;
    return held_.emplace(row, std::move(h)).first->second;
}

void WorksheetTableModel::releaseRow(int row) {
    const auto it = held_.find(row);
    if (it == held_.end() || it->second.deleted) return;
    const size_t block = static_cast<size_t>(row) / static_cast<size_t>(blockRows_);
    if (block < blocks_.size() && blocks_[block])
        blocks_[block]->rows[static_cast<size_t>(row) - block * static_cast<size_t>(blockRows_)] =
            std::move(it->second.values);
    held_.erase(it);
}

int WorksheetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rowids_.size());
}

int WorksheetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(spec_.columns.size());
}

const Value& WorksheetTableModel::value(int row, int column) const {
    return rowValues(row).at(static_cast<size_t>(column));
}

const std::vector<Value>& WorksheetTableModel::rowValues(int row) const {
    if (const auto it = held_.find(row); it != held_.end()) return it->second.values;
    return storedRow(row);
}

qint64 WorksheetTableModel::rowId(int row) const { return rowids_.at(static_cast<size_t>(row)); }

void WorksheetTableModel::deleteStoredRow(int row) {
    HeldRow kept;
    if (const auto it = held_.find(row); it != held_.end()) kept = it->second;
    else kept.values = storedRow(row);
    ownReport(this).exec(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(db::quoteIdent(table_)), {rowId(row)});
    kept.deleted = true;
    held_[row] = std::move(kept);
}

bool WorksheetTableModel::refreshWrittenRow(const QString& table, qint64 rowid, const QStringList& fields) {
    if (table.compare(table_, Qt::CaseInsensitive) != 0 || !held_.empty()) return false;
    // A field the query's condition or order names may bring the row in, take it out or move it.
    const QString choosing = spec_.where + QLatin1Char(' ') + spec_.orderBy;
    for (const QString& field : fields) {
        const QRegularExpression named(QStringLiteral("(?<![A-Za-z0-9_#])%1(?![A-Za-z0-9_#])")
                                           .arg(QRegularExpression::escape(field)),
                                       QRegularExpression::CaseInsensitiveOption);
        if (named.match(choosing).hasMatch()) return false;
    }
    const auto at = std::find(rowids_.begin(), rowids_.end(), rowid);
    if (at == rowids_.end()) return false;
    const size_t row = static_cast<size_t>(at - rowids_.begin());
    const size_t block = row / static_cast<size_t>(blockRows_);
    if (block >= blocks_.size() || !blocks_[block]) return true;  // read as stored when it is shown
    const auto stored = ownReport(this).queryOne(selectSql(true), {Value(static_cast<long long>(rowid))});
    if (!stored) return false;
    blocks_[block]->rows[row - block * static_cast<size_t>(blockRows_)] = readValues(*stored);
    emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), columnCount() - 1));
    return true;
}

void WorksheetTableModel::dropWindowRules() {
    beforeCellUpdate = nullptr;
    afterCellUpdate = nullptr;
    beforeRowWrite = nullptr;
    spec_.cellLocked = nullptr;
    spec_.decimalsFor = nullptr;
    spec_.formatFor = nullptr;
}

bool WorksheetTableModel::isNumericColumn(int column) const { return numeric_.at(static_cast<size_t>(column)); }

bool WorksheetTableModel::isLocked(int row, int column) const {
    if (!editable_) return true;
    const auto& c = spec_.columns.at(static_cast<size_t>(column));
    if (c.locked || !c.expression.isEmpty()) return true;
    return spec_.cellLocked && spec_.cellLocked(row, column, rowValues(row));
}

int WorksheetTableModel::decimals(int row, int column) const {
    if (spec_.decimalsFor) return spec_.decimalsFor(row, column, rowValues(row));
    return spec_.columns.at(static_cast<size_t>(column)).decimals;
}

QVariant WorksheetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Value& v = value(index.row(), index.column());
    const auto& c = spec_.columns.at(static_cast<size_t>(index.column()));
    switch (role) {
    case Qt::DisplayRole: {
        if (v.isNull()) return QString();
        if (v.isNumber() && lineNumber_[static_cast<size_t>(index.column())]) return LineWindowText(lineKey(v.toDouble()));
        if (v.isNumber())
            return FormatGridNumber(v.toDouble(), spec_.formatFor ? spec_.formatFor(index.row(), index.column(),
                                                                                    rowValues(index.row()))
                                                                  : c.format);
        if (date_[static_cast<size_t>(index.column())]) return shortDate(v);
        return v.toString();
    }
    case Qt::EditRole:
        if (v.isNull()) return QString();
        if (date_[static_cast<size_t>(index.column())]) return shortDate(v);
        return v.toString();
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = Qt::AlignVCenter;
        switch (c.align) {
        case ColumnSpec::Align::Left: a |= Qt::AlignLeft; break;
        case ColumnSpec::Align::Right: a |= Qt::AlignRight; break;
        case ColumnSpec::Align::Center: a |= Qt::AlignHCenter; break;
        case ColumnSpec::Align::General: a |= v.isNumber() ? Qt::AlignRight : Qt::AlignLeft; break;
        }
        return QVariant::fromValue(a);
    }
    default:
        return {};
    }
}

QVariant WorksheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) {
        // Every caption line ends with a carriage return; the last one would show as an empty
        // line below the heading and push its first line out of the header.
        QString t = captions_[static_cast<size_t>(section)];
        if (t.endsWith(QChar(13))) t.chop(1);
        t.replace(QChar(13), QChar(10));
        return t;
    }
    if (role == Qt::TextAlignmentRole) {
        const bool right = spec_.columns[static_cast<size_t>(section)].align == ColumnSpec::Align::Right;
        return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom));
    }
    return {};
}

Qt::ItemFlags WorksheetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!isLocked(index.row(), index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool WorksheetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || isLocked(index.row(), index.column())) return false;
    const db::Database::HeldFileWaitOnce entry(db::Database::HeldFileWaitOnce::Scope::EntryTaken);
    const int row = index.row(), column = index.column();
    // An entry in another row first saves the pending one, as leaving a row does.
    if (pendingRow_ >= 0 && pendingRow_ != row && !commitPendingRow()) return false;

    Value v = Value::fromVariant(value);
    if (v.isText() && !numeric_[static_cast<size_t>(column)] && v.toString().isEmpty()) v = Value();
    const Value typed = v;
    bool accepted = true, stored = false, unchecked = false;
    try {
        accepted = checkEntry(row, column, v, &stored);
    } catch (const db::DbError& e) {
        if (!e.heldByAnotherProgram()) {
            ReportFailure(std::current_exception());
            return false;
        }
        // Another program holds the file and the check could not read it: the entry stays in
        // its cell as typed, an entry of the row like any other, and is checked before the row
        // is written. The row's write then offers the ways out while the file is still held.
        v = typed;
        unchecked = true;
    } catch (...) {
        // A check that could not be made refuses the entry and says why: the failure never
        // leaves through the grid's editor into the window system.
        ReportFailure(std::current_exception());
        return false;
    }
    if (!accepted) return false;

    HeldRow& r = holdRow(row);
    r.values[static_cast<size_t>(column)] = v;
    if (unchecked) r.unchecked.insert(column);
    else r.unchecked.erase(column);
    if (stored) {
        r.stored[static_cast<size_t>(column)] = v;
        r.changed.erase(column);
    } else {
        r.changed.insert(column);
    }
    if (!r.changed.empty()) {
        pendingRow_ = row;
    } else {
        // Nothing is left for the row to write.
        releaseRow(row);
        if (pendingRow_ == row) pendingRow_ = -1;
    }
    emit dataChanged(index, index);
    // The entry is taken; what the window does with it afterwards is its own, and a failure
    // of that is said without leaving through the grid's editor. An entry not yet checked is
    // not taken yet.
    if (afterCellUpdate && !unchecked) RunReportingFailure([&] { afterCellUpdate(row, column); });
    return true;
}

bool WorksheetTableModel::checkEntry(int row, int column, Value& v, bool* stored) {
    storedByCheck_ = false;
    const auto forget = qScopeGuard([this] { storedByCheck_ = false; });
    // The window's own check may write the entry itself (a name carried into the worksheets):
    // nothing is checked, nor written, but into the window's own report, and nothing while a
    // long operation runs.
    refuseDuringLongOperation();
    RequireItsOwnReport(this);
    bool accepted = true;
    {
        // A message box shown by the check must not save the row underneath it.
        const QScopedValueRollback<bool> checking(committing_, true);
        if (beforeCellUpdate) accepted = beforeCellUpdate(row, column, v);
        else if (numeric_[static_cast<size_t>(column)]) accepted = AcceptNumericEntry(v, decimals(row, column));
        if (accepted) accepted = fitsItsField(column, v);
    }
    *stored = accepted && storedByCheck_;
    return accepted;
}

bool WorksheetTableModel::checkUncheckedEntries(QString* error, Refusal* cause) {
    const int row = pendingRow_;
    for (;;) {
        const auto it = held_.find(row);
        if (pendingRow_ != row || it == held_.end() || it->second.unchecked.empty()) return true;
        const int column = *it->second.unchecked.begin();
        Value v = it->second.values[static_cast<size_t>(column)];
        bool accepted = false, stored = false;
        try {
            accepted = checkEntry(row, column, v, &stored);
        } catch (const db::DbError& e) {
            if (error) *error = PlainFailureText(e);
            if (cause) *cause = e.heldByAnotherProgram() ? Refusal::HeldFile : Refusal::Outside;
            return false;
        } catch (...) {
            if (error) *error = FailureText(std::current_exception());
            return false;
        }
        // The check may have shown a box, or led the preparer elsewhere: the row is found again.
        const auto again = held_.find(row);
        if (pendingRow_ != row || again == held_.end()) return accepted;
        HeldRow& r = again->second;
        r.unchecked.erase(column);
        const size_t c = static_cast<size_t>(column);
        if (!accepted) {
            // Discarded, as the check's refusal says: the cell shows its value from before.
            r.values[c] = r.stored[c];
            r.changed.erase(column);
            refusedColumn_ = column;
        } else {
            r.values[c] = v;
            if (stored) {
                r.stored[c] = v;
                r.changed.erase(column);
            }
        }
        emit dataChanged(index(row, column), index(row, column));
        if (r.changed.empty()) {
            releaseRow(row);
            pendingRow_ = -1;
        }
        if (!accepted) {
            if (error) error->clear();
            return false;
        }
        if (afterCellUpdate) RunReportingFailure([&] { afterCellUpdate(row, column); });
    }
}

bool WorksheetTableModel::fitsItsField(int column, const Value& v) const {
    const int width = textWidth_[static_cast<size_t>(column)];
    if (width <= 0 || !v.isText() || v.toString().size() <= width) return true;
    // Refused here, in the words of every length refusal, rather than by the database when the
    // row is written, which would leave the long text in the cell and the row unwritable. A text
    // pasted by mistake (a page of it) shows its beginning: the box stays on the screen.
    constexpr int kShown = 200;
    QString entry = v.toString();
    if (entry.size() > kShown) entry = entry.left(kShown) + QStringLiteral("...");
    services().ui->messageBox(QStringLiteral("You're attempting to enter invalid data ['%1'].  The cell you're "
                                             "attempting to input or modify only accepts up to %2 characters.  Your "
                                             "entry or modification is being discarded.")
                                  .arg(entry)
                                  .arg(width),
                              mb::Critical, QStringLiteral("Error: Invalid Length Entry"));
    return false;
}

QString WorksheetTableModel::lineText(int row) const {
    int shown = 0;
    while (shown + 1 < columnCount() && spec_.columns[static_cast<size_t>(shown)].hidden) ++shown;
    return data(index(row, shown), Qt::DisplayRole).toString().trimmed();
}

QString WorksheetTableModel::columnHeading(int column) const {
    const QString heading = headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().simplified();
    if (!heading.isEmpty()) return heading;
    // Not laid out yet: the words and the number the heading will show.
    const ColumnSpec& c = spec_.columns[static_cast<size_t>(column)];
    return (c.caption + QLatin1Char(' ') + c.subtitle).simplified();
}

QString WorksheetTableModel::columnName(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    const QString heading = columnHeading(column);
    if (!heading.isEmpty()) return QStringLiteral("column '%1'").arg(heading);
    int place = 0;
    for (int c = 0; c <= column; ++c)
        if (!spec_.columns[static_cast<size_t>(c)].hidden) ++place;
    const int tens = place % 100 / 10, ones = place % 10;
    const char* suffix = tens == 1 || ones == 0 || ones > 3 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : "rd";
    return QStringLiteral("the %1%2 column from the left").arg(place).arg(QLatin1String(suffix));
}

int WorksheetTableModel::pendingEntryCount() const {
    const auto it = held_.find(pendingRow_);
    return pendingRow_ < 0 || it == held_.end() ? 0 : static_cast<int>(it->second.changed.size());
}

QString WorksheetTableModel::pendingEntriesText() const {
    const auto it = held_.find(pendingRow_);
    if (pendingRow_ < 0 || it == held_.end() || it->second.changed.empty()) return {};
    QStringList cells;
    for (int c : it->second.changed) {
        const QString shown = data(index(pendingRow_, c), Qt::DisplayRole).toString();
        cells << QStringLiteral("%1: %2").arg(columnName(c), shown.isEmpty() ? QStringLiteral("blank") : shown);
    }
    return QStringLiteral("line %1, %2").arg(lineText(pendingRow_), cells.join(QStringLiteral(", ")));
}

bool WorksheetTableModel::commitPendingRow(QString* error, Refusal* cause) {
    // Taking an entry, its check and its row's write, is a command of its own: it waits for a file
    // another program holds the time set, whatever the command that follows it (the key that ended
    // the entry starts one) waits.
    const db::Database::HeldFileWaitOnce entry(db::Database::HeldFileWaitOnce::Scope::EntryTaken);
    if (cause) *cause = Refusal::Entries;
    refusedColumn_ = -1;
    if (pendingRow_ < 0 || committing_) return pendingRow_ < 0;
    {
        const QScopedValueRollback<bool> writing(committing_, true);
        if (!checkUncheckedEntries(error, cause)) return false;
    }
    if (pendingRow_ < 0) return true;
    HeldRow& r = holdRow(pendingRow_);
    if (r.changed.empty()) {
        releaseRow(pendingRow_);
        pendingRow_ = -1;
        return true;
    }
    const Value rowid(static_cast<long long>(rowId(pendingRow_)));
    QStringList sets;
    db::Params params;
    for (int c : r.changed) {
        sets << db::quoteIdent(spec_.columns[static_cast<size_t>(c)].field) + QStringLiteral(" = ?");
        params.push_back(r.values[static_cast<size_t>(c)]);
    }
    params.push_back(rowid);
    try {
        // Set while the row is written, and reset however the write ends: a failure of any
        // kind leaves the row pending and the next save of the window free to try again.
        const QScopedValueRollback<bool> writing(committing_, true);
        refuseDuringLongOperation();
        auto& d = ownReport(this);
        db::Transaction t(d);
        if (beforeRowWrite) beforeRowWrite(pendingRow_);
        d.exec(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(db::quoteIdent(table_), sets.join(QStringLiteral(", "))),
               params);
        t.commit();
        // The database may have changed what it stored (exact currency): show its values.
        if (auto fresh = d.queryOne(selectSql(true), {rowid})) r.values = readValues(*fresh);
    } catch (const db::DbError& e) {
        // A refusal of the entries in the database's own words (they name table and field); a
        // cause outside them in plain words.
        const bool fromOutside = IsOutsideWriteFailure(e);
        if (error) *error = fromOutside ? PlainFailureText(e) : e.message();
        if (cause && fromOutside) *cause = e.heldByAnotherProgram() ? Refusal::HeldFile : Refusal::Outside;
        return false;
    } catch (...) {
        if (error) *error = FailureText(std::current_exception());
        return false;
    }
    writtenFields_.clear();
    for (int c : r.changed) writtenFields_ << spec_.columns[static_cast<size_t>(c)].field;
    r.changed.clear();
    const int saved = pendingRow_;
    releaseRow(saved);
    pendingRow_ = -1;
    emit dataChanged(this->index(saved, 0), this->index(saved, columnCount() - 1));
    emit rowSaved(saved);
    return true;
}

void WorksheetTableModel::revertPendingRow() {
    if (pendingRow_ < 0 || committing_) return;
    const int row = pendingRow_;
    HeldRow& r = holdRow(row);
    try {
        if (auto stored = ownReport(this).queryOne(selectSql(true), {Value(static_cast<long long>(rowId(row)))}))
            r.values = readValues(*stored);
    } catch (...) {
        // The file cannot be read now (held, gone): the row as it was read before its entries.
        r.values = r.stored;
    }
    r.changed.clear();
    releaseRow(row);
    pendingRow_ = -1;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void WorksheetTableModel::setColumnCaption(int column, const QString& text) {
    if (column < 0 || column >= columnCount()) return;
    captions_[static_cast<size_t>(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString WorksheetTableModel::columnCaption(int column) const {
    if (column < 0 || column >= columnCount()) return {};
    return captions_[static_cast<size_t>(column)];
}

}  // namespace brevane
