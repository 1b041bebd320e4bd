#include "import/import_copy.h"

#include "core/catalogue.h"
#include "core/failure_text.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/s/worksheet_s_part1.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <stdexcept>

namespace brevane {

using db::Params;
using db::quoteIdent;
using db::Value;

namespace {

// A message of a worksheet's copy, written to the log once the copy's transaction has ended.
struct Message {
    QString prompt;
    int buttons;
    QString title;
    bool leftOut = false;  // it names a row of the other file, holding an amount, that was not copied
};
using Messages = std::vector<Message>;

// The copy of a worksheet cannot go on; the worksheet stays as it was and the message says why.
class Refusal : public std::runtime_error {
public:
    Refusal(QString text, QString title)
        : std::runtime_error(text.toStdString()), message{std::move(text), 16, std::move(title)} {}
    Message message;
};

// A row of the other file that the database refused for another reason than a unique index:
// the worksheet is left as it was, and the message names the row.
class RowRefused : public std::runtime_error {
public:
    explicit RowRefused(const QString& text) : std::runtime_error(text.toStdString()), text(text) {}
    QString text;
};

QString errorTitle(const QString& item) {
    return QStringLiteral("Worksheet ") + item + QStringLiteral(" Error");
}
QString warningTitle(const QString& item) {
    return QStringLiteral("Worksheet ") + item + QStringLiteral(" Warning");
}
QString importErrorTitle(const QString& item) {
    return QStringLiteral("Error Import Worksheet ") + item;
}

QString notMapped(const Value& number) {
    const auto n = number.asNumber();
    return QStringLiteral("Warning: The cost center '") +
           (n ? LineMessageText(lineKey(*n)) : number.toString().trimmed()) +
           QStringLiteral("' was not mapped into the current CRF.");
}
QString notInCurrent(double n, const char* tail) {
    return QStringLiteral("Unable to find line number ") + NumberText(n) +
           QStringLiteral(" in the current CRF.  ") + QString::fromLatin1(tail);
}

bool isKeyField(const QString& name) {
    const QString u = name.toUpper();
    return u == QLatin1String("LINENUM") || u == QLatin1String("CCNUM") || u == QLatin1String("QUESTION") ||
           u == QLatin1String("SEQNUM");
}

// This file's spelling of a field, when its table has a field of that name.
QString fieldIn(const QStringList& fields, const QString& name) {
    for (const QString& f : fields)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return f;
    return {};
}

QString quotedList(const QStringList& names, const QString& suffix = {}) {
    QStringList out;
    for (const QString& n : names) out << quoteIdent(n) + suffix;
    return out.join(QStringLiteral(", "));
}

// "UPDATE item SET [first, ]f1 = ?, f2 = ? WHERE where": the fields' values are bound in their
// order, after those of `first` and before those of `where`.
QString updateSql(const QString& item, const QStringList& fields, const QString& where, const QString& first = {}) {
    QStringList sets;
    if (!first.isEmpty()) sets << first;
    if (!fields.isEmpty()) sets << quotedList(fields, QStringLiteral(" = ?"));
    return QStringLiteral("UPDATE ") + quoteIdent(item) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
           QStringLiteral(" WHERE ") + where;
}

// "INSERT INTO item (f1, f2) VALUES (?, ?)".
QString insertSql(const QString& item, const QStringList& fields) {
    return QStringLiteral("INSERT INTO ") + quoteIdent(item) + QStringLiteral(" (") + quotedList(fields) +
           QStringLiteral(") VALUES (") + QStringList(fields.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
           QStringLiteral(")");
}

// The other file's table of the item, by this program's name for it; refused when missing.
QString tableInOtherFile(db::Database& from, const QString& item) {
    const QString name = from.actualTableName(item);
    if (name.isEmpty())
        throw Refusal(QStringLiteral("Error: Table %1 was not found in the CRF being imported.  Worksheet %1 was not "
                                     "imported.")
                          .arg(item),
                      errorTitle(item));
    return name;
}

[[noreturn]] void refuseLayout(const QString& item, const QString& field) {
    // The field's name comes from the file: shown as text, and not at any length.
    throw Refusal(QStringLiteral("Error: Table %1 of the CRF being imported does not have the layout of this worksheet "
                                 "(field \"%2\").  Worksheet %1 was not imported.")
                      .arg(item, field.left(64)),
                  errorTitle(item));
}

// Every field of the other file's table must be one of this file's; the fields this file's
// table has and the other lacks (an older file) keep what the make routine gave them.
void requireKnownFields(const QString& item, const QStringList& otherFields, const QStringList& ownFields) {
    for (const QString& f : otherFields)
        if (!FieldExists(ownFields, f)) refuseLayout(item, f);
}

// This file's fields, in their order, that the other file's table has too.
QStringList commonFields(const QStringList& ownFields, const QStringList& otherFields) {
    QStringList out;
    for (const QString& f : ownFields)
        if (FieldExists(otherFields, f)) out << f;
    return out;
}

// Drops the worksheet's table, records "Kill" and makes it again (when it has a make routine).
void removeAndRemake(const QString& item, const std::function<void()>& make) {
    auto& d = ws().db();
    try {
        d.dropTable(item);
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) throw;
        throw Refusal(QStringLiteral("Error: The following error was returned when trying to rebuild table ") + item +
                          QStringLiteral("\n\n") + PlainFailureText(e),
                      errorTitle(item));
    }
    EditWorksheets(item, QStringLiteral("Kill"), 0);
    if (make) make();
}

std::function<void()> makeOf(const QString& item) {
    const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
    return e ? e->make : std::function<void()>{};
}

bool isUniqueRefusal(const db::DbError& e) {
    return e.code() == 2067 /* SQLITE_CONSTRAINT_UNIQUE */ || e.code() == 1555 /* SQLITE_CONSTRAINT_PRIMARYKEY */;
}

void yieldTo(const ImportContext& ctx) {
    if (ctx.yield) ctx.yield();
}

// The other file's rows of the given fields, read whole before anything is written.
db::Rows readOther(const ImportContext& ctx, const QString& table, const QStringList& fields, const QString& order) {
    return ctx.from.query(QStringLiteral("SELECT ") + quotedList(fields) + QStringLiteral(" FROM ") +
                          quoteIdent(table) + order);
}

// ---------------------------------------------------------------- naming a row of the other file

// The fields that say which line and which cost center a row is; the other numbers are amounts.
bool isIdentityField(const QString& field) {
    static const QStringList ids = {"LineNum", "CCNum", "SeqNum", "CCGroup", "A_Line#", "UpCCNum", "DnCCNum"};
    return FieldExists(ids, field);
}

bool isNumberType(db::FieldType t) {
    return t == db::FieldType::Integer || t == db::FieldType::Long || t == db::FieldType::Currency ||
           t == db::FieldType::Double;
}

// A line or cost-center number as the messages show it; a text (a question, a value a number
// field could not take) as it stands, and not at any length.
QString shownKey(const Value& v) {
    if (const auto n = v.asNumber()) return LineMessageText(lineKey(*n));
    return QStringLiteral("\"") + v.toString().left(64) + QStringLiteral("\"");
}

// How the log names a row of the other file that is not copied: its worksheet, its line, its
// cost center and every amount it holds (the values of this file's number fields that are
// neither 0 nor empty), so that the preparer can find it and enter it again.
class RowNames {
public:
    struct Named {
        QString text;
        bool holdsAmount = false;
    };

    // fields: the fields of the rows to be named, in the order of their values.
    RowNames(const QString& item, const QStringList& fields) : item_(item) {
        QString line;
        QStringList costCenters;
        if (item == QLatin1String("C")) {
            line = QStringLiteral("CCNum");
            costCenters = {line};
        } else if (item == QLatin1String("A") || item == QLatin1String("B1")) {
            line = QStringLiteral("LineNum");  // each line is its cost center's
            costCenters = {line};
        } else if (item == QLatin1String("A1")) {
            line = QStringLiteral("LineNum");
            costCenters = {QStringLiteral("UpCCNum"), QStringLiteral("DnCCNum")};
        } else if (item == QLatin1String("A31pB")) {
            line = QStringLiteral("SeqNum");
            costCenters = {QStringLiteral("LineNum")};
        } else if (item == QLatin1String("A82")) {
            line = QStringLiteral("LineNum");
            costCenters = {QStringLiteral("A_Line#")};
        } else {
            for (const char* key : {"LineNum", "SeqNum", "Question"})
                if (FieldExists(fields, QLatin1String(key))) {
                    line = QLatin1String(key);
                    break;
                }
            costCenters = {QStringLiteral("CCNum")};
        }
        const auto at = [&](const QString& name) {
            for (qsizetype i = 0; i < fields.size(); ++i)
                if (fields[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
            return -1;
        };
        line_ = line.isEmpty() ? -1 : at(line);
        for (const QString& cc : costCenters)
            if (const int i = at(cc); i >= 0) costCenters_.push_back(i);
        auto& d = ws().db();
        const db::TableSchema schema = d.tableExists(item) ? d.tableSchema(item) : db::TableSchema{};
        // A field that only the other file has is a B-1 statistic column of a cost center this
        // file lacks: a number too.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const db::FieldSpec* spec = schema.field(fields[i]);
            if ((!spec || isNumberType(spec->type)) && !isIdentityField(fields[i]) && i != line_)
                amounts_.push_back({static_cast<int>(i), fields[i]});
        }
    }

    Named name(const Params& values) const {
        QStringList parts{QStringLiteral("worksheet ") + item_};
        const auto value = [&](int i) { return i < static_cast<int>(values.size()) ? values[i] : Value(); };
        if (line_ >= 0) parts << QStringLiteral("line ") + shownKey(value(line_));
        QStringList ccs;
        for (int i : costCenters_)
            if (!value(i).isNull()) ccs << shownKey(value(i));
        if (ccs.size() == 1) parts << QStringLiteral("cost center ") + ccs.front();
        if (ccs.size() > 1) parts << QStringLiteral("cost centers ") + ccs.join(QStringLiteral(" and "));
        Named n;
        for (const auto& [i, field] : amounts_) {
            const Value v = value(i);
            const auto number = v.asNumber();
            if (v.isNull() || (number && *number == 0) || (!number && v.toString().trimmed().isEmpty())) continue;
            // A value the field could not take is shown as the other file holds it.
            parts << field + QLatin1Char(' ') + (number ? NumberText(*number) : v.toString().trimmed().left(40));
            n.holdsAmount = true;
        }
        if (!n.holdsAmount) parts << QStringLiteral("no amount");
        n.text = parts.join(QStringLiteral(", "));
        return n;
    }

private:
    QString item_;
    int line_ = -1;
    std::vector<int> costCenters_;
    std::vector<std::pair<int, QString>> amounts_;
};

// The message of a row of the other file that is not copied: why, then the row.
Message leftOut(const QString& why, int buttons, const QString& title, const RowNames::Named& row) {
    return {why + QStringLiteral("  Not imported: ") + row.text + QLatin1Char('.'), buttons, title, row.holdsAmount};
}

// Writes one row of the other file into this file's table. A row that a unique index refuses
// (one line more than the worksheet has room for, say) is left out and named, and the copy
// goes on; any other refusal leaves the whole worksheet as it was, naming the row.
bool writeRow(const QString& item, const QString& sql, const Params& values,
              const std::function<RowNames::Named()>& row, Messages& out) {
    try {
        ws().db().exec(sql, values);
        return true;
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) throw;
        if (!isUniqueRefusal(e))
            throw RowRefused(PlainFailureText(e) + QStringLiteral("  Refused: ") + row().text + QLatin1Char('.'));
        out.push_back(leftOut(QStringLiteral("Error: The current CRF refused a line of the CRF being imported.  ") +
                                  e.message(),
                              16, errorTitle(item), row()));
        return false;
    }
}

// ---------------------------------------------------------------- the mapping

// Looks the mapping up by the other file's number.
class Receivers {
public:
    explicit Receivers(const CostCenterMapping& m) {
        for (const auto& r : m.rows())
            if (r.imported && !byImport_.contains(lineKey(r.imported->number)))
                byImport_.insert(lineKey(r.imported->number), &r);
    }
    const CostCenterMapping::Row* of(const Value& importNumber) const {
        const auto n = importNumber.asNumber();
        if (!n) return nullptr;
        return byImport_.value(lineKey(*n), nullptr);
    }

private:
    QHash<qint64, const CostCenterMapping::Row*> byImport_;
};

Value nameOf(const CostCenterMapping::Row& row) {
    return row.current.name.isEmpty() ? Value() : Value(row.current.name);
}

// ---------------------------------------------------------------- the plain merge

// How the merge takes the cost center that a line names.
enum class LineCostCenters {
    AsTheyStand,
    // A-3: a line's cost center is translated through the mapping; a line whose cost center is
    // not mapped is left out. The line is then found by its number alone, as the worksheet's
    // line index holds it whatever cost center it names.
    ThroughTheMapping,
};

// Merges the other file's rows into the remade table by the key fields. A key that is empty
// matches an empty key, so that lines without a cost center are found.
void mergeRows(const QString& item, const ImportContext& ctx, Messages& out,
               LineCostCenters costCenters = LineCostCenters::AsTheyStand) {
    auto& d = ws().db();
    const QString other = tableInOtherFile(ctx.from, item);
    const QStringList otherFields = ctx.from.fieldNames(other);
    const auto make = makeOf(item);
    if (!make)
        throw Refusal(QStringLiteral("Warning: Unrecognized Worksheet (%1) in routine ImpAll").arg(item),
                      warningTitle(item));
    removeAndRemake(item, make);

    const QStringList own = d.fieldNames(item);
    requireKnownFields(item, otherFields, own);
    const bool mapped = costCenters == LineCostCenters::ThroughTheMapping;
    QStringList keys;
    for (const QString& f : own)
        if (isKeyField(f) && !(mapped && f.compare(QLatin1String("CCNum"), Qt::CaseInsensitive) == 0)) keys << f;
    if (keys.isEmpty())
        throw Refusal(QStringLiteral("Invalid worksheet %1.  This worksheet will be ignored").arg(item),
                      QStringLiteral("Table %1 error").arg(item));
    for (const QString& k : keys)
        if (!FieldExists(otherFields, k)) refuseLayout(item, k);

    const QStringList fields = commonFields(own, otherFields);
    QStringList criteria;
    for (const QString& k : keys) criteria << quoteIdent(k) + QStringLiteral(" IS ?");
    const QString find = QStringLiteral("SELECT rowid FROM ") + quoteIdent(item) + QStringLiteral(" WHERE ") +
                         criteria.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1");
    const QString update = updateSql(item, fields, QStringLiteral("rowid = ?"));
    const QString insert = insertSql(item, fields);
    std::vector<int> keyPositions;
    for (const QString& k : keys) keyPositions.push_back(static_cast<int>(fields.indexOf(k)));
    const int ccAt = mapped ? static_cast<int>(fields.indexOf(fieldIn(fields, QStringLiteral("CCNum")))) : -1;
    const int ccNameAt = static_cast<int>(fields.indexOf(fieldIn(fields, QStringLiteral("CCName"))));
    const Receivers receivers(ctx.mapping);
    const RowNames names(item, fields);

    for (const auto& row : readOther(ctx, other, fields, QStringLiteral(" ORDER BY rowid"))) {
        Params values = row.values();
        const auto named = [&] { return names.name(row.values()); };
        if (ccAt >= 0 && !row[ccAt].isNull()) {
            const CostCenterMapping::Row* to = receivers.of(row[ccAt]);
            if (!to) {
                out.push_back(leftOut(notMapped(row[ccAt]), 48, warningTitle(item), named()));
                yieldTo(ctx);
                continue;
            }
            values[static_cast<size_t>(ccAt)] = CCRound(to->current.number);
            if (ccNameAt >= 0) values[static_cast<size_t>(ccNameAt)] = nameOf(*to);
        }
        Params key;
        for (int p : keyPositions) key.push_back(values[static_cast<size_t>(p)]);
        if (const auto found = d.queryOne(find, key)) {
            values.push_back((*found)[0]);
            writeRow(item, update, values, named, out);
        } else {
            writeRow(item, insert, values, named, out);
        }
        yieldTo(ctx);
    }
}

// S Part I: this file's identity (name, period, provider number) stays in step with Master and
// the working state, whatever the other file says.
void mergeSPart1(const QString& item, const ImportContext& ctx, Messages& out) {
    auto& d = ws().db();
    mergeRows(item, ctx, out);
    auto& s = ws();
    const auto dateText = [](const QDate& date) {
        return date.isValid() ? Value(date.toString(QStringLiteral("MM/dd/yyyy"))) : Value();
    };
    const auto textOrNull = [](const QString& t) { return t.isEmpty() ? Value() : Value(t); };
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1"), {textOrNull(s.ProviderName)});
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ?, Col_2 = ? WHERE LineNum = 1.03"),
           {dateText(s.FiscalYearStart), dateText(s.FiscalYearEnd)});
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 2"), {textOrNull(s.ProviderNumber)});
}

// A-1 and A-3-1 part B refer to cost centers in ways the mapping does not reach (A-1 by pairs,
// A-3-1 part B by lines of A); they are not imported. Each is said so, and each row of the
// other file's that holds an amount is named, so that the preparer can enter it here.
void sayNotImported(const QString& item, const ImportContext& ctx, Messages& out) {
    const QString why = QStringLiteral("Warning: Worksheet %1 is not imported").arg(item);
    out.push_back({why + QStringLiteral("; this CRF's %1 was left as it was.").arg(item), 48, warningTitle(item)});
    auto& d = ws().db();
    const QString other = ctx.from.actualTableName(item);
    if (other.isEmpty() || !d.tableExists(item)) return;
    const QStringList fields = commonFields(d.fieldNames(item), ctx.from.fieldNames(other));
    if (fields.isEmpty()) return;
    const RowNames names(item, fields);
    const int seqAt = static_cast<int>(fields.indexOf(fieldIn(fields, QStringLiteral("SeqNum"))));
    for (const auto& r : readOther(ctx, other, fields, QStringLiteral(" ORDER BY rowid"))) {
        // A-3-1 part B's TOTALS row is worked out from its other rows.
        if (item == QLatin1String("A31pB") && seqAt >= 0 && r[seqAt].toDouble() >= 999) continue;
        const RowNames::Named named = names.name(r.values());
        if (named.holdsAmount) out.push_back(leftOut(why + QLatin1Char('.'), 48, warningTitle(item), named));
    }
}

// ---------------------------------------------------------------- copies through the mapping

// Reads the other file's table of a cost-center worksheet and checks that its fields are this
// file's; the table is then made again.
struct MappedCopy {
    QString other;
    QStringList otherFields;
    QStringList own;
};

MappedCopy startMappedCopy(const QString& item, const ImportContext& ctx, const QStringList& required) {
    MappedCopy c;
    c.other = tableInOtherFile(ctx.from, item);
    c.otherFields = ctx.from.fieldNames(c.other);
    for (const QString& f : required)
        if (!FieldExists(c.otherFields, f)) refuseLayout(item, f);
    removeAndRemake(item, makeOf(item));
    c.own = ws().db().fieldNames(item);
    return c;
}

// This file's rows of a cost-center worksheet by their line number, read once: the tables are
// indexed by cost center, and the TOTAL lines have none.
QHash<qint64, Value> rowsByLine(const QString& item) {
    QHash<qint64, Value> out;
    for (const auto& r : ws().db().query(QStringLiteral("SELECT rowid, LineNum FROM ") + quoteIdent(item)))
        if (const auto n = r[1].asNumber()) out.insert(lineKey(*n), r[0]);
    return out;
}

QStringList without(QStringList fields, const QStringList& left) {
    fields.removeIf([&](const QString& f) { return FieldExists(left, f); });
    return fields;
}

void copyA(const QString& item, const ImportContext& ctx, Messages& out) {
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("LineNum")});
    requireKnownFields(item, c.otherFields, c.own);
    // The cost center's own number, name and group code are this file's.
    const QStringList fields = without(commonFields(c.own, c.otherFields), {"LineNum", "CCNum", "CCName", "CCGroup"});
    const QStringList read = QStringList{QStringLiteral("LineNum")} + fields;
    const RowNames names(item, read);
    const db::Rows rows = readOther(ctx, c.other, read, QStringLiteral(" ORDER BY LineNum"));
    QHash<qint64, const db::Row*> other;
    for (const auto& r : rows) {
        const auto n = r[0].asNumber();
        if (n && !other.contains(lineKey(*n))) other.insert(lineKey(*n), &r);
    }
    const QString update = updateSql(item, fields, QStringLiteral("rowid = ?"));
    const QHash<qint64, Value> own = rowsByLine(item);
    for (const auto& row : ctx.mapping.rows()) {
        if (!row.imported) continue;
        const double to = CCRound(row.current.number);
        const db::Row* from = other.value(lineKey(row.imported->number), nullptr);
        const auto target = own.constFind(lineKey(to));
        if (target == own.constEnd()) {
            const QString why = notInCurrent(to, "This cost center was not imported.");
            out.push_back(from ? leftOut(why, 16, importErrorTitle(item), names.name(from->values()))
                               : Message{why, 16, importErrorTitle(item)});
            continue;
        }
        if (!from) {
            out.push_back({QStringLiteral("Unable to find line number ") +
                               LineMessageText(lineKey(row.imported->number)) +
                               QStringLiteral(" in the CRF being imported."),
                           16, importErrorTitle(item)});
            continue;
        }
        if (!fields.isEmpty()) {
            Params values(from->values().begin() + 1, from->values().end());
            values.push_back(*target);
            writeRow(item, update, values, [&] { return names.name(from->values()); }, out);
        }
        yieldTo(ctx);
    }
    // The rows of cost centers that no mapping row receives; the TOTAL line is worked out again
    // by the calculation.
    const Receivers receivers(ctx.mapping);
    for (const auto& r : rows) {
        if (receivers.of(r[0]) || (r[0].asNumber() && lineKey(*r[0].asNumber()) == 6500)) continue;
        const RowNames::Named named = names.name(r.values());
        if (named.holdsAmount) out.push_back(leftOut(notMapped(r[0]), 48, warningTitle(item), named));
    }
}

void copyA82(const QString& item, const ImportContext& ctx, Messages& out) {
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("LineNum"), QStringLiteral("A_Line#")});
    requireKnownFields(item, c.otherFields, c.own);
    // The identifier of a line (a physician, say) is the other file's; its cost center is this file's.
    const QStringList fields = without(commonFields(c.own, c.otherFields), {"LineNum", "A_Line#"});
    const QString lineField = fieldIn(c.own, QStringLiteral("A_Line#"));
    const QStringList read = QStringList{QStringLiteral("LineNum"), lineField} + fields;
    const RowNames names(item, read);
    const QString total =
        updateSql(item, fields, QStringLiteral("LineNum = 101"), quoteIdent(lineField) + QStringLiteral(" = 0"));
    const QString insert = insertSql(item, QStringList{QStringLiteral("LineNum"), lineField} + fields);
    const Receivers receivers(ctx.mapping);
    int added = 0;
    for (const auto& r : readOther(ctx, c.other, read, QStringLiteral(" ORDER BY LineNum"))) {
        const auto named = [&] { return names.name(r.values()); };
        const Params values(r.values().begin() + 2, r.values().end());
        if (r[0].asNumber() && lineKey(*r[0].asNumber()) == lineKey(101)) {
            if (!ws().db().queryOne(QStringLiteral("SELECT 1 FROM ") + quoteIdent(item) +
                                    QStringLiteral(" WHERE LineNum = 101"))) {
                out.push_back(leftOut(QStringLiteral("Error: Unable to find the total line in the current CRF."), 16,
                                      errorTitle(item), named()));
                continue;
            }
            writeRow(item, total, values, named, out);
            yieldTo(ctx);
            continue;
        }
        const CostCenterMapping::Row* to = receivers.of(r[1]);
        if (!to) {
            out.push_back(leftOut(notMapped(r[1]), 48, warningTitle(item), named()));
            continue;
        }
        Params row{added + 1, CCRound(to->current.number)};
        row.insert(row.end(), values.begin(), values.end());
        if (writeRow(item, insert, row, named, out)) ++added;
        yieldTo(ctx);
    }
}

const QRegularExpression& statisticColumn() {
    static const QRegularExpression re(QStringLiteral("^(CC|Recon)_(\\d{1,9})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

void copyB1(const QString& item, const ImportContext& ctx, Messages& out) {
    const QStringList fixed = {"LineNum", "CCNum", "CCName", "CCType", "LineType"};
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("LineNum")});
    // Both files' statistic columns follow their own cost centers; every other field is fixed.
    for (const QString& f : c.otherFields)
        if (!FieldExists(fixed, f) && !statisticColumn().match(f).hasMatch()) refuseLayout(item, f);
    const QStringList ownStatistics = c.own.mid(5);
    const Receivers receivers(ctx.mapping);
    // Each statistic column of the other file goes to the column of the cost center it is mapped
    // onto; "Recon_" columns are worked out again by the next calculation. A column that has no
    // place here is named with the lines on which it holds a statistic.
    struct Column {
        QString name;
        double number = 0;  // its cost center in the other file
        int place = -1;     // its place among the columns written here; -1: not carried
        QString whyNot;
        QStringList dropped;  // "line value" of the rows copied
    };
    std::vector<Column> columns;
    QStringList to;
    for (const QString& f : c.otherFields) {
        const auto m = statisticColumn().match(f);
        if (!m.hasMatch() || m.captured(1).compare(QLatin1String("CC"), Qt::CaseInsensitive) != 0) continue;
        Column col;
        col.name = f;
        col.number = lineOfKey(m.captured(2).toLongLong());
        const CostCenterMapping::Row* row = receivers.of(col.number);
        const QString target =
            row ? fieldIn(ownStatistics, QStringLiteral("CC_") + QString::number(lineKey(row->current.number))
                                                                    .rightJustified(2, QLatin1Char('0')))
                : QString();
        const auto quoted = [](double n) {
            return QStringLiteral("'") + LineMessageText(lineKey(n)) + QLatin1Char('\'');
        };
        if (!target.isEmpty() && !to.contains(target)) {
            col.place = static_cast<int>(to.size());
            to << target;
        } else if (!row) {
            col.whyNot = notMapped(col.number);
        } else if (target.isEmpty()) {
            col.whyNot = QStringLiteral("Warning: The cost center %1 is mapped onto %2, which has no column in "
                                        "worksheet B1 of the current CRF.")
                             .arg(quoted(col.number), quoted(row->current.number));
        } else {
            col.whyNot = QStringLiteral("Warning: Column %1 of the CRF being imported names the cost center %2 of "
                                        "another column.")
                             .arg(f, quoted(col.number));
        }
        columns.push_back(col);
    }
    QStringList read{QStringLiteral("LineNum")};
    for (const Column& col : columns) read << col.name;
    const RowNames names(item, read);
    const QString update = updateSql(item, to, QStringLiteral("rowid = ?"));
    const QHash<qint64, Value> own = rowsByLine(item);
    for (const auto& r : readOther(ctx, c.other, read, QStringLiteral(" ORDER BY LineNum"))) {
        const auto named = [&] { return names.name(r.values()); };
        const auto line = r[0].asNumber();
        double target = 0;
        if (line && *line >= 65 - 0.001) {
            target = CCRound(*line);
        } else {
            const CostCenterMapping::Row* row = receivers.of(r[0]);
            if (!row) {
                out.push_back(leftOut(notMapped(r[0]), 48, warningTitle(item), named()));
                yieldTo(ctx);
                continue;
            }
            target = CCRound(row->current.number);
        }
        const auto rowid = own.constFind(lineKey(target));
        if (rowid == own.constEnd()) {
            out.push_back(leftOut(notInCurrent(target, "This cost center was not mapped."), 16, importErrorTitle(item),
                                  named()));
            yieldTo(ctx);
            continue;
        }
        Params values(static_cast<size_t>(to.size()));
        for (size_t k = 0; k < columns.size(); ++k) {
            const Value& v = r[static_cast<int>(k) + 1];
            if (columns[k].place >= 0)
                values[static_cast<size_t>(columns[k].place)] = v;
            else if (const auto n = v.asNumber(); n && *n != 0)
                columns[k].dropped << shownKey(r[0]) + QLatin1Char(' ') + NumberText(*n);
        }
        if (!to.isEmpty()) {
            values.push_back(*rowid);
            writeRow(item, update, values, named, out);
        }
        yieldTo(ctx);
    }
    for (const Column& col : columns)
        if (!col.dropped.isEmpty())
            out.push_back({col.whyNot + QStringLiteral("  Not imported: worksheet B1, column ") + col.name +
                               QStringLiteral(", cost center ") + LineMessageText(lineKey(col.number)) +
                               QStringLiteral(", line ") + col.dropped.join(QStringLiteral(", line ")) +
                               QLatin1Char('.'),
                           48, warningTitle(item), true});
}

void copyC(const QString& item, const ImportContext& ctx, Messages& out) {
    auto& d = ws().db();
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("CCNum")});
    requireKnownFields(item, c.otherFields, c.own);
    const QStringList all = commonFields(c.own, c.otherFields);
    const QStringList amounts = without(all, {"CCNum", "CCName"});
    const QString totalUpdate = updateSql(item, all, QStringLiteral("CCNum = ?"));
    const QString rowUpdate = updateSql(item, amounts, QStringLiteral("CCNum = ?"), QStringLiteral("CCName = ?"));
    const qsizetype ccAt = all.indexOf(fieldIn(all, QStringLiteral("CCNum")));
    const Receivers receivers(ctx.mapping);
    const RowNames names(item, all);
    const QString exists = QStringLiteral("SELECT 1 FROM ") + quoteIdent(item) + QStringLiteral(" WHERE CCNum = ?");
    for (const auto& r : readOther(ctx, c.other, all, QStringLiteral(" ORDER BY rowid"))) {
        const auto named = [&] { return names.name(r.values()); };
        const Value& cc = r[static_cast<int>(ccAt)];
        const auto n = cc.asNumber();
        if (n && (lineKey(*n) == 2800 || lineKey(*n) == 3900 || lineKey(*n) == 4400)) {
            if (!d.queryOne(exists, {CCRound(*n)})) {
                out.push_back(leftOut(QStringLiteral("Error: Unable to find the total line in the current CRF."), 16,
                                      errorTitle(item), named()));
                continue;
            }
            Params values = r.values();
            values.push_back(CCRound(*n));
            writeRow(item, totalUpdate, values, named, out);
            yieldTo(ctx);
            continue;
        }
        const CostCenterMapping::Row* row = receivers.of(cc);
        if (!row) {
            out.push_back(leftOut(notMapped(cc), 48, warningTitle(item), named()));
            continue;
        }
        const double to = CCRound(row->current.number);
        if (!d.queryOne(exists, {to})) {
            out.push_back(
                leftOut(notInCurrent(to, "This cost center was not mapped."), 16, importErrorTitle(item), named()));
            continue;
        }
        Params values{nameOf(*row)};
        for (const QString& f : amounts) values.push_back(r[static_cast<int>(all.indexOf(f))]);
        values.push_back(to);
        writeRow(item, rowUpdate, values, named, out);
        yieldTo(ctx);
    }
}

// ---------------------------------------------------------------- one worksheet, whole or not at all

// Runs a worksheet's copy in one transaction, with its messages: the worksheet and the lines that
// name what it left out are written together, in one commit, or neither is (a commit of every line
// of its own would cost the disk a sync each, and an import names thousands of rows). What the copy
// left out is counted: its rows that hold an amount, or the whole worksheet when the copy was
// undone. A copy undone says so once it has ended, so that the line survives it; so does every
// message while no log is open (each shows in a box, and nothing is held meanwhile).
ImportTally copyWhole(const QString& item, const std::function<void(Messages&)>& copy) {
    Messages out;
    ImportTally tally;
    const auto log = [](const Message& m) { LogMessage(m.prompt, m.buttons, m.title); };
    bool copied = false, logged = false;
    try {
        db::Transaction tx(ws().db());
        copy(out);
        copied = true;
        if (!ws().CurrentLogName.isEmpty()) {
            for (const auto& m : out) log(m);
            logged = true;
        }
        tx.commit();
        for (const auto& m : out)
            if (m.leftOut) ++tally.rowsLeftOut;
    } catch (const Refusal& r) {
        logged = false;
        out = {r.message};
        tally.worksheetsLeftAsTheyWere = 1;
    } catch (const std::exception& e) {
        // Another program holding a file stops the whole run, which says so once. The messages of
        // a worksheet the import copies nothing of, all gathered, name the rows to enter again:
        // they go with the stop, to be shown all the same.
        if (IsHeldFile(e)) {
            if (!copied || !ImportCopiesNothing(item) || out.empty()) throw;
            std::vector<ProcessLogRow> unlogged;
            for (const auto& m : out) unlogged.push_back(ProcessLogRowOf(m.prompt, m.buttons, m.title));
            throw HeldAfterWorksheetWritten(dynamic_cast<const db::DbError&>(e), item, std::move(unlogged));
        }
        // Nothing of the copy stays, so neither do its messages.
        logged = false;
        const auto* refused = dynamic_cast<const RowRefused*>(&e);
        out = {{QStringLiteral("Error: Worksheet %1 could not be imported and was left as it was.  %2")
                    .arg(item, refused ? refused->text : PlainFailureText(e)),
                16, errorTitle(item)}};
        tally.worksheetsLeftAsTheyWere = 1;
    }
    if (!logged)
        for (const auto& m : out) log(m);
    return tally;
}

// Reads again, from a worksheet just written, what the program keeps of it. A failure keeps
// nothing of before (forget), and is said in the log with what mends it; a file another program
// holds stops the run with the worksheet imported.
void followWritten(const QString& item, const QString& what, const QString& remedy, const std::function<void()>& read,
                   const std::function<void()>& forget) {
    try {
        read();
        return;
    } catch (const std::exception& e) {
        forget();
        if (const auto* held = dynamic_cast<const db::DbError*>(&e); held && held->heldByAnotherProgram())
            throw HeldAfterWorksheetWritten(*held, item, {});
        const QString text = QStringLiteral("Warning: Worksheet %1 was imported, but %2 could not be read from it: %3  %4")
                                 .arg(item, what, PlainFailureText(e), remedy);
        try {
            LogMessage(text, mb::Exclamation, warningTitle(item));
        } catch (const db::DbError& f) {
            if (f.heldByAnotherProgram())
                throw HeldAfterWorksheetWritten(f, item, {ProcessLogRowOf(text, mb::Exclamation, warningTitle(item))});
            throw;
        }
    }
}

}  // namespace

const std::vector<ImportDispatchEntry>& ImportDispatchTable() {
    static const std::vector<ImportDispatchEntry> table = {
        {"A", ImportCopy::A},         {"A1", ImportCopy::Nothing},      {"A3", ImportCopy::MergeA3},
        {"A31pA", ImportCopy::Merge}, {"A31pB", ImportCopy::Nothing},   {"A31pC", ImportCopy::Merge},
        {"A82", ImportCopy::A82},     {"B", ImportCopy::DropOnly},      {"B1", ImportCopy::B1},
        {"C", ImportCopy::C},         {"D", ImportCopy::Merge},         {"G", ImportCopy::Merge},
        {"S1", ImportCopy::Merge},    {"Sp1", ImportCopy::MergeSPart1}, {"Sp3", ImportCopy::Merge},
        {"Sp4", ImportCopy::Merge},
        {"A83p1", ImportCopy::Merge}, {"A83p2", ImportCopy::Merge},     {"A83p3", ImportCopy::Merge},
        {"A83p4", ImportCopy::Merge}, {"A83p5", ImportCopy::Merge},     {"A83p6", ImportCopy::Merge},
        {"A84p1", ImportCopy::Merge}, {"A84p2", ImportCopy::Merge},     {"A84p3", ImportCopy::Merge},
        {"A84p4", ImportCopy::Merge}, {"A84p5", ImportCopy::Merge},
        {"A85p1O", ImportCopy::Merge}, {"A85p2O", ImportCopy::Merge}, {"A85p3O", ImportCopy::Merge},
        {"A85p4O", ImportCopy::Merge}, {"A85p5O", ImportCopy::Merge}, {"A85p6O", ImportCopy::Merge},
        {"A85p1P", ImportCopy::Merge}, {"A85p2P", ImportCopy::Merge}, {"A85p3P", ImportCopy::Merge},
        {"A85p4P", ImportCopy::Merge}, {"A85p5P", ImportCopy::Merge}, {"A85p6P", ImportCopy::Merge},
        {"A85p1R", ImportCopy::Merge}, {"A85p2R", ImportCopy::Merge}, {"A85p3R", ImportCopy::Merge},
        {"A85p4R", ImportCopy::Merge}, {"A85p5R", ImportCopy::Merge}, {"A85p6R", ImportCopy::Merge},
        {"A85p1S", ImportCopy::Merge}, {"A85p2S", ImportCopy::Merge}, {"A85p3S", ImportCopy::Merge},
        {"A85p4S", ImportCopy::Merge}, {"A85p5S", ImportCopy::Merge}, {"A85p6S", ImportCopy::Merge},
    };
    return table;
}

ImportTally ImpWkshts(const QString& item, const ImportContext& ctx) {
    const ImportDispatchEntry* entry = nullptr;
    for (const auto& e : ImportDispatchTable())
        if (item == QLatin1String(e.item)) entry = &e;
    if (!entry) {
        LogMessage(QStringLiteral("Warning: Unrecognized Worksheet (%1) in routine ImpWkshts").arg(item), 16,
                   warningTitle(item));
        ImportTally left;
        left.worksheetsLeftAsTheyWere = 1;
        return left;
    }
    // The table's name in SQL text is the program's own spelling of the item.
    const QString code = QString::fromLatin1(entry->item);
    switch (entry->copy) {
    case ImportCopy::Nothing:
        return copyWhole(code, [&](Messages& out) { sayNotImported(code, ctx, out); });
    case ImportCopy::DropOnly:
        return copyWhole(code, [&](Messages&) { removeAndRemake(code, {}); });
    case ImportCopy::Merge:
        return copyWhole(code, [&](Messages& out) { mergeRows(code, ctx, out); });
    case ImportCopy::MergeA3:
        return copyWhole(code, [&](Messages& out) { mergeRows(code, ctx, out, LineCostCenters::ThroughTheMapping); });
    case ImportCopy::MergeSPart1: {
        const ImportTally tally = copyWhole(code, [&](Messages& out) { mergeSPart1(code, ctx, out); });
        // The make routine set the working provider type; the table's own is the one that holds.
        followWritten(
            code, QStringLiteral("its provider type"),
            QStringLiteral("Choose it again in S Part I, or open the report again."), [] { ReloadProviderType(); },
            [] { ws().ProviderType = 0; });
        return tally;
    }
    case ImportCopy::A:
        return copyWhole(code, [&](Messages& out) { copyA(code, ctx, out); });
    case ImportCopy::A82:
        return copyWhole(code, [&](Messages& out) { copyA82(code, ctx, out); });
    case ImportCopy::B1: {
        const ImportTally tally = copyWhole(code, [&](Messages& out) { copyB1(code, ctx, out); });
        // The kinds of the B-1 columns follow the table as it now stands.
        followWritten(
            code, QStringLiteral("the statistics links and overrides of its columns"),
            QStringLiteral("Its windows read them again when they open."), [] { SetB1ColumnKinds(); },
            [] { ws().B1ColumnKinds.clear(); });
        return tally;
    }
    case ImportCopy::C:
        return copyWhole(code, [&](Messages& out) { copyC(code, ctx, out); });
    }
    return {};
}

bool ImportCopiesNothing(const QString& item) {
    for (const auto& e : ImportDispatchTable())
        if (item == QLatin1String(e.item)) return e.copy == ImportCopy::Nothing;
    return false;
}

}  // namespace brevane
