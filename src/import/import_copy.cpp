#include "import/import_copy.h"

#include "core/catalogue.h"
#include "core/failure_text.h"
#include "core/helpers.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/a31_a82/number_text.h"
#include "worksheets/b/W_B1.h"
#include "worksheets/s/W_Sp1.h"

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
};
using Messages = std::vector<Message>;

// The copy of a worksheet cannot go on; the worksheet stays as it was and the message says why.
class Refusal : public std::runtime_error {
public:
    Refusal(QString text, QString title)
        : std::runtime_error(text.toStdString()), message{std::move(text), 16, std::move(title)} {}
    Message message;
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
           (n ? ShortNumberText(CCRound(*n)) : number.toString().trimmed()) +
           QStringLiteral("' was not mapped into the current CRF.");
}
QString notInCurrent(double n, const char* tail) {
    return QStringLiteral("Unable to find line number ") + ShortNumberText(n) +
           QStringLiteral(" in the current CRF.  ") + QString::fromLatin1(tail);
}

// Two-decimal numbers as whole hundredths, so that they can be looked up exactly.
qint64 hundredths(double n) {
    return std::llround(n * 100);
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
        throw Refusal(QStringLiteral("Error: The following error was returned when trying to rebuild table ") + item +
                          QStringLiteral("\n\n") + e.message(),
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

// ---------------------------------------------------------------- the plain merge

// Merges the other file's rows into the remade table by the key fields. A key that is empty
// matches an empty key, so that lines without a cost center are found.
void mergeRows(const QString& item, const ImportContext& ctx) {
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
    QStringList keys;
    for (const QString& f : own)
        if (isKeyField(f)) keys << f;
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

    for (const auto& row : readOther(ctx, other, fields, QStringLiteral(" ORDER BY rowid"))) {
        Params key;
        for (int p : keyPositions) key.push_back(row[p]);
        Params values = row.values();
        if (const auto found = d.queryOne(find, key)) {
            values.push_back((*found)[0]);
            d.exec(update, values);
        } else {
            try {
                d.exec(insert, values);
            } catch (const db::DbError& e) {
                // A line that this file holds under another key (an A-3 line the make routine
                // made with another cost center) keeps this file's values.
                if (!isUniqueRefusal(e)) throw;
            }
        }
        yieldTo(ctx);
    }
}

// S Part I: this file's identity (name, period, provider number) stays in step with Master and
// the working state, whatever the other file says.
void mergeSPart1(const QString& item, const ImportContext& ctx) {
    auto& d = ws().db();
    mergeRows(item, ctx);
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

// ---------------------------------------------------------------- copies through the mapping

// Looks the mapping up by the other file's number.
class Receivers {
public:
    explicit Receivers(const CostCenterMapping& m) {
        for (const auto& r : m.rows())
            if (r.imported && !byImport_.contains(hundredths(r.imported->number)))
                byImport_.insert(hundredths(r.imported->number), &r);
    }
    const CostCenterMapping::Row* of(const Value& importNumber) const {
        const auto n = importNumber.asNumber();
        if (!n) return nullptr;
        return byImport_.value(hundredths(*n), nullptr);
    }

private:
    QHash<qint64, const CostCenterMapping::Row*> byImport_;
};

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
        if (const auto n = r[1].asNumber()) out.insert(hundredths(*n), r[0]);
    return out;
}

QStringList without(QStringList fields, const QStringList& left) {
    fields.removeIf([&](const QString& f) { return FieldExists(left, f); });
    return fields;
}

void copyA(const QString& item, const ImportContext& ctx, Messages& out) {
    auto& d = ws().db();
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("LineNum")});
    requireKnownFields(item, c.otherFields, c.own);
    // The cost center's own number, name and group code are this file's.
    const QStringList fields = without(commonFields(c.own, c.otherFields), {"LineNum", "CCNum", "CCName", "CCGroup"});
    QHash<qint64, Params> other;
    for (const auto& r : readOther(ctx, c.other, QStringList{QStringLiteral("LineNum")} + fields, {})) {
        const auto n = r[0].asNumber();
        if (!n || other.contains(hundredths(*n))) continue;
        other.insert(hundredths(*n), Params(r.values().begin() + 1, r.values().end()));
    }
    const QString update = updateSql(item, fields, QStringLiteral("rowid = ?"));
    const QHash<qint64, Value> own = rowsByLine(item);
    for (const auto& row : ctx.mapping.rows()) {
        if (!row.imported) continue;
        const double to = CCRound(row.current.number);
        const auto target = own.constFind(hundredths(to));
        if (target == own.constEnd()) {
            out.push_back({notInCurrent(to, "This cost center was not imported."), 16, importErrorTitle(item)});
            continue;
        }
        const auto found = other.constFind(hundredths(row.imported->number));
        if (found == other.constEnd()) {
            out.push_back({QStringLiteral("Unable to find line number ") +
                               ShortNumberText(CCRound(row.imported->number)) +
                               QStringLiteral(" in the CRF being imported."),
                           16, importErrorTitle(item)});
            continue;
        }
        if (!fields.isEmpty()) {
            Params values = *found;
            values.push_back(*target);
            d.exec(update, values);
        }
        yieldTo(ctx);
    }
}

void copyA82(const QString& item, const ImportContext& ctx, Messages& out) {
    auto& d = ws().db();
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("LineNum"), QStringLiteral("A_Line#")});
    requireKnownFields(item, c.otherFields, c.own);
    // The identifier of a line (a physician, say) is the other file's; its cost center is this file's.
    const QStringList fields = without(commonFields(c.own, c.otherFields), {"LineNum", "A_Line#"});
    const QString lineField = fieldIn(c.own, QStringLiteral("A_Line#"));
    const QString total =
        updateSql(item, fields, QStringLiteral("LineNum = 101"), quoteIdent(lineField) + QStringLiteral(" = 0"));
    const QString insert = insertSql(item, QStringList{QStringLiteral("LineNum"), lineField} + fields);
    const Receivers receivers(ctx.mapping);
    int added = 0;
    for (const auto& r : readOther(ctx, c.other, QStringList{QStringLiteral("LineNum"), lineField} + fields,
                                   QStringLiteral(" ORDER BY LineNum"))) {
        const Params values(r.values().begin() + 2, r.values().end());
        if (r[0].asNumber() && std::fabs(*r[0].asNumber() - 101) < 0.001) {
            if (!d.queryOne(QStringLiteral("SELECT 1 FROM ") + quoteIdent(item) +
                            QStringLiteral(" WHERE LineNum = 101"))) {
                out.push_back(
                    {QStringLiteral("Error: Unable to find the total line in the current CRF."), 16, errorTitle(item)});
                continue;
            }
            d.exec(total, values);
            yieldTo(ctx);
            continue;
        }
        const CostCenterMapping::Row* to = receivers.of(r[1]);
        if (!to) {
            out.push_back({notMapped(r[1]), 48, warningTitle(item)});
            continue;
        }
        Params row{++added, CCRound(to->current.number)};
        row.insert(row.end(), values.begin(), values.end());
        d.exec(insert, row);
        yieldTo(ctx);
    }
}

const QRegularExpression& statisticColumn() {
    static const QRegularExpression re(QStringLiteral("^(CC|Recon)_(\\d{1,9})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

void copyB1(const QString& item, const ImportContext& ctx, Messages& out) {
    auto& d = ws().db();
    const QStringList fixed = {"LineNum", "CCNum", "CCName", "CCType", "LineType"};
    const MappedCopy c = startMappedCopy(item, ctx, {QStringLiteral("LineNum")});
    // Both files' statistic columns follow their own cost centers; every other field is fixed.
    for (const QString& f : c.otherFields)
        if (!FieldExists(fixed, f) && !statisticColumn().match(f).hasMatch()) refuseLayout(item, f);
    const QStringList ownStatistics = c.own.mid(5);
    const Receivers receivers(ctx.mapping);
    // Each statistic column of the other file goes to the column of the cost center it is mapped
    // onto; "Recon_" columns are worked out again by the next calculation.
    QStringList from, to;
    for (const QString& f : c.otherFields) {
        const auto m = statisticColumn().match(f);
        if (!m.hasMatch() || m.captured(1).compare(QLatin1String("CC"), Qt::CaseInsensitive) != 0) continue;
        const CostCenterMapping::Row* row = receivers.of(m.captured(2).toLongLong() / 100.0);
        if (!row) continue;
        const QString target = fieldIn(
            ownStatistics, QStringLiteral("CC_") +
                               QString::number(hundredths(row->current.number)).rightJustified(2, QLatin1Char('0')));
        if (target.isEmpty() || to.contains(target)) continue;
        from << f;
        to << target;
    }
    const QString update = updateSql(item, to, QStringLiteral("rowid = ?"));
    const QHash<qint64, Value> own = rowsByLine(item);
    for (const auto& r :
         readOther(ctx, c.other, QStringList{QStringLiteral("LineNum")} + from, QStringLiteral(" ORDER BY LineNum"))) {
        const auto line = r[0].asNumber();
        double target = 0;
        if (line && *line >= 65 - 0.001) {
            target = CCRound(*line);
        } else {
            const CostCenterMapping::Row* row = receivers.of(r[0]);
            if (!row) {
                out.push_back({notMapped(r[0]), 48, warningTitle(item)});
                yieldTo(ctx);
                continue;
            }
            target = CCRound(row->current.number);
        }
        const auto rowid = own.constFind(hundredths(target));
        if (rowid == own.constEnd()) {
            out.push_back({notInCurrent(target, "This cost center was not mapped."), 16, importErrorTitle(item)});
            yieldTo(ctx);
            continue;
        }
        if (!to.isEmpty()) {
            Params values(r.values().begin() + 1, r.values().end());
            values.push_back(*rowid);
            d.exec(update, values);
        }
        yieldTo(ctx);
    }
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
    const QString exists = QStringLiteral("SELECT 1 FROM ") + quoteIdent(item) + QStringLiteral(" WHERE CCNum = ?");
    for (const auto& r : readOther(ctx, c.other, all, QStringLiteral(" ORDER BY rowid"))) {
        const Value& cc = r[static_cast<int>(ccAt)];
        const auto n = cc.asNumber();
        if (n && (hundredths(*n) == 2800 || hundredths(*n) == 3900 || hundredths(*n) == 4400)) {
            if (!d.queryOne(exists, {CCRound(*n)})) {
                out.push_back(
                    {QStringLiteral("Error: Unable to find the total line in the current CRF."), 16, errorTitle(item)});
                continue;
            }
            Params values = r.values();
            values.push_back(CCRound(*n));
            d.exec(totalUpdate, values);
            yieldTo(ctx);
            continue;
        }
        const CostCenterMapping::Row* row = receivers.of(cc);
        if (!row) {
            out.push_back({notMapped(cc), 48, warningTitle(item)});
            continue;
        }
        const double to = CCRound(row->current.number);
        if (!d.queryOne(exists, {to})) {
            out.push_back({notInCurrent(to, "This cost center was not mapped."), 16, importErrorTitle(item)});
            continue;
        }
        Params values{row->current.name.isEmpty() ? Value() : Value(row->current.name)};
        for (const QString& f : amounts) values.push_back(r[static_cast<int>(all.indexOf(f))]);
        values.push_back(to);
        d.exec(rowUpdate, values);
        yieldTo(ctx);
    }
}

// ---------------------------------------------------------------- one worksheet, whole or not at all

void copyWhole(const QString& item, const std::function<void(Messages&)>& copy) {
    Messages out;
    try {
        db::Transaction tx(ws().db());
        copy(out);
        tx.commit();
    } catch (const Refusal& r) {
        out = {r.message};
    } catch (const std::exception& e) {
        // Nothing of the copy stays, so neither do its messages.
        out = {{QStringLiteral("Error: Worksheet %1 could not be imported and was left as it was.  %2")
                    .arg(item, PlainFailureText(e)),
                16, errorTitle(item)}};
    }
    for (const auto& m : out) LogMessage(m.prompt, m.buttons, m.title);
}

}  // namespace

const std::vector<ImportDispatchEntry>& ImportDispatchTable() {
    static const std::vector<ImportDispatchEntry> table = {
        {"A", ImportCopy::A},         {"A1", ImportCopy::Nothing},      {"A3", ImportCopy::Merge},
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

void ImpWkshts(const QString& item, const ImportContext& ctx) {
    const ImportDispatchEntry* entry = nullptr;
    for (const auto& e : ImportDispatchTable())
        if (item == QLatin1String(e.item)) entry = &e;
    if (!entry) {
        LogMessage(QStringLiteral("Warning: Unrecognized Worksheet (%1) in routine ImpWkshts").arg(item), 16,
                   warningTitle(item));
        return;
    }
    // The table's name in SQL text is the program's own spelling of the item.
    const QString code = QString::fromLatin1(entry->item);
    switch (entry->copy) {
    case ImportCopy::Nothing:
        return;
    case ImportCopy::DropOnly:
        copyWhole(code, [&](Messages&) { removeAndRemake(code, {}); });
        return;
    case ImportCopy::Merge:
        copyWhole(code, [&](Messages&) { mergeRows(code, ctx); });
        return;
    case ImportCopy::MergeSPart1:
        copyWhole(code, [&](Messages&) { mergeSPart1(code, ctx); });
        // The make routine set the working provider type; the table's own is the one that holds.
        ReloadProviderType();
        return;
    case ImportCopy::A:
        copyWhole(code, [&](Messages& out) { copyA(code, ctx, out); });
        return;
    case ImportCopy::A82:
        copyWhole(code, [&](Messages& out) { copyA82(code, ctx, out); });
        return;
    case ImportCopy::B1:
        copyWhole(code, [&](Messages& out) { copyB1(code, ctx, out); });
        // The kinds of the B-1 columns follow the table as it now stands.
        try {
            SetB1ColumnKinds();
        } catch (const std::exception&) {
            // No B-1 to read: the kinds stay as they were.
        }
        return;
    case ImportCopy::C:
        copyWhole(code, [&](Messages& out) { copyC(code, ctx, out); });
        return;
    }
}

}  // namespace brevane
