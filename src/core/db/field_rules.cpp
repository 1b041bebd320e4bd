// The field-rule pass: the stored values that break a rule their field's type gives them, found
// straight from the records on the file's pages where it can be read so (mayBreakRules) and by the
// engine otherwise, and named for a message (mistypedValues, describeMistypedValues); and the text
// encoding of the file's header. Apart from the connection because it reads the file's bytes as
// outside input, field by field, for the checks of a report another program may have changed.
#include "core/db/database.h"

#include "core/db/database_internal.h"
#include "core/db/file_format.h"
#include "core/db/table_records.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace brevane::db {

namespace {

// "YYYY-MM-DD HH:MM:SS" with the digits where a date's field rule wants them.
bool isStoredDate(const unsigned char* t, int n) {
    static const char pattern[] = "9999-19-39 29:59:59";
    if (n != 19) return false;
    for (int i = 0; i < 19; ++i) {
        const char p = pattern[i];
        if (p == '-' || p == ' ' || p == ':') {
            if (t[i] != static_cast<unsigned char>(p)) return false;
        } else if (t[i] < '0' || t[i] > static_cast<unsigned char>(p)) {
            return false;
        }
    }
    return true;
}

// What a text's bytes hold: its characters, whether one is a control character (a line break, a
// tab, a page control), and whether the bytes are UTF-8 at all (every character in its shortest
// form, none a surrogate or beyond U+10FFFF), which is how the program keeps every text.
struct TextBytes {
    qsizetype characters = 0;
    bool control = false;
    bool utf8 = true;
};

TextBytes readTextBytes(const unsigned char* p, qsizetype n) {
    TextBytes t;
    for (qsizetype k = 0; k < n;) {
        const unsigned char b = p[k];
        ++t.characters;
        if (b < 0x80) {
            if ((b >= 1 && b <= 31) || b == 127) t.control = true;
            ++k;
            continue;
        }
        // The length of the character, and the least code point that needs it.
        const int length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0 || k + length > n) {
            t.utf8 = false;
            return t;
        }
        char32_t c = b & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[k + i] & 0xC0) != 0x80) {
                t.utf8 = false;
                return t;
            }
            c = (c << 6) | (p[k + i] & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
            t.utf8 = false;
            return t;
        }
        k += length;
    }
    return t;
}

// A stored value as the engine gives it: a column of a row stepped to, or a value handed to a
// function the engine calls.
struct ColumnCell {
    sqlite3_stmt* st;
    int i;
    int type() const { return sqlite3_column_type(st, i); }
    double real() const { return sqlite3_column_double(st, i); }
    sqlite3_int64 integer() const { return sqlite3_column_int64(st, i); }
    const unsigned char* text() const { return sqlite3_column_text(st, i); }
    int bytes() const { return sqlite3_column_bytes(st, i); }
};
struct ValueCell {
    sqlite3_value* v;
    int type() const { return sqlite3_value_type(v); }
    double real() const { return sqlite3_value_double(v); }
    sqlite3_int64 integer() const { return sqlite3_value_int64(v); }
    const unsigned char* text() const { return sqlite3_value_text(v); }
    int bytes() const { return sqlite3_value_bytes(v); }
};

// The rule of its field that the cell breaks, by the name its CHECK constraint carries ("number",
// "len40", "ctrl", ...), or "utf8" for a text that is no UTF-8; empty when it breaks none (Null
// breaks none).
template <class Cell>
QString brokenRule(const Cell& c, const FieldSpec& f) {
    const int t = c.type();
    if (t == SQLITE_NULL) return {};
    switch (f.type) {
    case FieldType::Boolean:
        if ((t == SQLITE_INTEGER || t == SQLITE_FLOAT) && (c.real() == 0 || c.real() == 1)) return {};
        return QStringLiteral("bool");
    case FieldType::Integer:
    case FieldType::Long: {
        const bool fits = [&] {
            if (t != SQLITE_INTEGER) return false;
            const sqlite3_int64 v = c.integer();
            return f.type == FieldType::Integer ? v >= -32768 && v <= 32767 : v >= INT32_MIN && v <= INT32_MAX;
        }();
        return fits ? QString() : f.type == FieldType::Integer ? QStringLiteral("int16") : QStringLiteral("int32");
    }
    case FieldType::Currency:
    case FieldType::Double:
        if (t == SQLITE_FLOAT && !std::isfinite(c.real())) return QStringLiteral("finite");
        return t == SQLITE_INTEGER || t == SQLITE_FLOAT ? QString() : QStringLiteral("number");
    case FieldType::Date: {
        if (t != SQLITE_TEXT) return QStringLiteral("date");
        const unsigned char* p = c.text();
        return isStoredDate(p, c.bytes()) ? QString() : QStringLiteral("date");
    }
    case FieldType::Text: {
        // As the field's CHECK constraints count: characters, not bytes; a line break, a tab or
        // another control character anywhere.
        const unsigned char* p = c.text();
        const int n = c.bytes();
        if (n == 0) return f.allowZeroLength ? QString() : QStringLiteral("zerolen");
        const TextBytes text = readTextBytes(p, n);
        if (!text.utf8) return QStringLiteral("utf8");
        if (text.characters > f.size) return QStringLiteral("len%1").arg(f.size);
        return text.control ? QStringLiteral("ctrl") : QString();
    }
    case FieldType::Memo: {
        const unsigned char* p = c.text();
        return readTextBytes(p, c.bytes()).utf8 ? QString() : QStringLiteral("utf8");
    }
    }
    return {};
}

// The engine's road through a table: a function it calls with the values of a row, as many at a
// time as a function takes, so that it reads them into the call and not one by one out of a row
// handed back for each (which took ten times as long at the widest tables).
// brevane_breaks_field_rules(first, v...) is 1 when one of the values breaks the rule of its
// field, counted from the field first of fields.
struct EngineRuleCheck {
    const std::vector<FieldSpec>* fields = nullptr;
    // Whether each field is a number field, nearly all of the widest tables: looked at first.
    std::vector<unsigned char> numbers;

    void readFields(const std::vector<FieldSpec>& f) {
        fields = &f;
        numbers.clear();
        for (const FieldSpec& spec : f)
            numbers.push_back(spec.type == FieldType::Currency || spec.type == FieldType::Double);
    }

    static constexpr const char* kName = "brevane_breaks_field_rules";
    // The values one call takes: the engine's most arguments, less the first.
    static constexpr int kValuesPerCall = 126;

    static void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        const auto& check = *static_cast<const EngineRuleCheck*>(sqlite3_user_data(ctx));
        const sqlite3_int64 first = sqlite3_value_int64(argv[0]);
        for (int k = 1; k < argc; ++k) {
            const sqlite3_int64 field = first + k - 1;
            if (field < 0 || field >= static_cast<sqlite3_int64>(check.numbers.size())) continue;
            const auto f = static_cast<size_t>(field);
            if (check.numbers[f]) {
                const int t = sqlite3_value_type(argv[k]);
                if (t == SQLITE_INTEGER || t == SQLITE_NULL || (t == SQLITE_FLOAT && std::isfinite(sqlite3_value_double(argv[k]))))
                    continue;
            }
            if (!brokenRule(ValueCell{argv[k]}, (*check.fields)[f]).isEmpty()) {
                sqlite3_result_int(ctx, 1);
                return;
            }
        }
        sqlite3_result_int(ctx, 0);
    }
};

// The stored value as a message shows it: its control characters as blanks, and no longer
// than a line (a name of millions of characters is cut).
QString shownValue(const Value& v) {
    constexpr qsizetype kLongest = 40;
    QString text = v.toString().left(kLongest + 1);
    for (QChar& c : text)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
    return text.size() > kLongest ? text.left(kLongest) + QStringLiteral("...") : text;
}

// What mayBreakRules looks at in a field: a number of its kinds in one byte, so that the widest
// tables, all number fields, are read without a look at the field's spec.
enum class RuleKind : unsigned char { None, Number, Boolean, Integer, Long, Date, Text, Memo };

RuleKind ruleKindOf(const FieldSpec& f) {
    switch (f.type) {
    case FieldType::Currency:
    case FieldType::Double: return RuleKind::Number;
    case FieldType::Boolean: return RuleKind::Boolean;
    case FieldType::Integer: return RuleKind::Integer;
    case FieldType::Long: return RuleKind::Long;
    case FieldType::Date: return RuleKind::Date;
    case FieldType::Text: return RuleKind::Text;
    case FieldType::Memo: return RuleKind::Memo;
    }
    return RuleKind::None;
}

// All ones in a real's exponent is infinity or no number: its first twelve bits, the sign aside.
inline unsigned char notFinite(const unsigned char* v) {
    return static_cast<unsigned char>(((v[0] & 0x7F) == 0x7F) & ((v[1] & 0xF0) == 0xF0));
}

// True when a value of a record, of the serial type the file format gives it, may break the rule
// of its field.
bool valueMayBreak(RuleKind kind, const FieldSpec& f, const RecordField& v) {
    if (v.isNull()) return false;
    const bool text = v.isText() || v.isBlob();
    switch (kind) {
    case RuleKind::None: return false;
    case RuleKind::Number: return text || (v.isReal() && notFinite(v.bytes));
    case RuleKind::Boolean:
        return text || (v.isReal() ? v.real() != 0 && v.real() != 1 : v.integer() != 0 && v.integer() != 1);
    case RuleKind::Integer:
    case RuleKind::Long: {
        if (text || v.isReal()) return true;
        const qint64 x = v.integer();
        return kind == RuleKind::Integer ? x < -32768 || x > 32767 : x < INT32_MIN || x > INT32_MAX;
    }
    case RuleKind::Date: return !v.isText() || !isStoredDate(v.bytes, static_cast<int>(std::min<qsizetype>(v.size, 20)));
    case RuleKind::Text: {
        if (!v.isText() && !v.isBlob()) return true;
        if (v.size == 0) return !f.allowZeroLength;
        const TextBytes t = readTextBytes(v.bytes, v.size);
        return !t.utf8 || t.control || t.characters > f.size;
    }
    case RuleKind::Memo: return text && !readTextBytes(v.bytes, v.size).utf8;
    }
    return true;
}

// True when a row's record, as the file format lays it out (its header of one serial type per
// field, then the values), holds a value that may break its field's rule: read from the bytes
// alone, without the engine decoding a value, so that the widest tables are read in a fraction of
// what decoding each of their values costs. It may say so of a value that breaks nothing (one the
// engine turns into another kind, which only another program can have stored), never the other
// way: the row's values are then read by the engine and brokenRule tells. kinds and specs hold
// each field's rule in the table's order (RuleKind::None for a field without one); a field past
// the record's end is Null, as the engine reads it. The number fields, nearly all of the widest
// tables, are looked at without a jump that depends on their values; from numbersFrom on every
// field is one, and their serial types alone are read unless one of them is a real. A record that
// is not as the format lays one out may break anything.
bool mayBreakRules(const QByteArray& record, const std::vector<RuleKind>& kinds,
                   const std::vector<const FieldSpec*>& specs, size_t numbersFrom) {
    RecordReader reader(record);
    unsigned char suspect = 0;
    RecordField v;
    for (size_t field = 0; !reader.atEnd(); ++field) {
        if (field == numbersFrom) {
            // Number fields to the end: none may take a text, a blob or a kind the format keeps
            // for itself, and where none is a real, no value needs to be read.
            switch (reader.restOfNumbers()) {
            case RecordReader::RestOf::None: return true;
            case RecordReader::RestOf::Numbers: return suspect;
            case RecordReader::RestOf::Reals: {
                // Each real read where the values before it end: a sum that no value waits for.
                unsigned char reals = 0;
                const bool whole = reader.readRestOfNumbers([&](const unsigned char* real) { reals |= notFinite(real); });
                return suspect || reals || !whole;
            }
            }
        }
        if (!reader.next(&v)) return true;
        const RuleKind kind = field < kinds.size() ? kinds[field] : RuleKind::None;
        if (kind == RuleKind::None) continue;
        if (kind == RuleKind::Number) {
            suspect |= static_cast<unsigned char>(v.type >= 10) | (v.isReal() ? notFinite(v.bytes) : 0);
            continue;
        }
        if (valueMayBreak(kind, *specs[field], v)) return true;
    }
    return suspect || reader.broken();
}

}  // namespace

std::vector<Database::MistypedValue> Database::mistypedValues(int limit) {
    std::vector<MistypedValue> found;
    // One read of the file for the whole pass, so that no program writes it meanwhile: the pages
    // read straight from the file are the ones this connection reads.
    const OneRead reading(*this);
    const Rows tables = query(QStringLiteral("SELECT name, rootpage FROM sqlite_master WHERE type = 'table' AND name "
                                             "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    const std::optional<ConnectionPages> pages = reading.held() ? PagesOfConnection(*this) : std::nullopt;
    // The engine's road calls a function of the pass's own, there for the pass alone.
    EngineRuleCheck check;
    struct Registered {
        sqlite3* db;
        bool on = false;
        ~Registered() {
            if (on)
                sqlite3_create_function_v2(db, EngineRuleCheck::kName, -1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
        }
    } registered{db_};
    // The rule each declared type gives its fields, none for a type this layer does not declare:
    // worked out once for the few types of the schema's thousands of fields.
    QHash<QString, std::optional<FieldSpec>> ruleOfType;
    for (const auto& t : tables) {
        const QString table = t[0].toString();
        // Only the fields this layer declared carry rules; a field of any other declared type
        // takes whatever it is given. A Memo field takes any text, as long as it is UTF-8.
        std::vector<FieldSpec> fields;
        std::vector<int> columnOf;
        bool hasLineNum = false;
        int column = 0;
        forEachRow(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table},
                   [&](const RowView& r) {
                       const QString name = r.toString(0);
                       if (name.compare(QLatin1String("LineNum"), Qt::CaseInsensitive) == 0) hasLineNum = true;
                       const QString declared = r.toString(1);
                       auto rule = ruleOfType.constFind(declared);
                       if (rule == ruleOfType.constEnd()) {
                           const FieldSpec f = FieldSpec::fromDeclared(QString(), declared, false);
                           rule = ruleOfType.insert(declared,
                                                    f.declaredType().compare(declared.trimmed(), Qt::CaseInsensitive) == 0
                                                        ? std::optional<FieldSpec>(f)
                                                        : std::nullopt);
                       }
                       if (*rule) {
                           fields.push_back(**rule);
                           fields.back().name = name;
                           columnOf.push_back(column);
                       }
                       ++column;
                   });
        if (fields.empty()) continue;
        // The rows that hold such a value, found one way or the other; the engine then reads
        // each of them, which names the values.
        std::vector<std::int64_t> rows;
        const int wanted = limit - static_cast<int>(found.size());
        bool read = false;
        if (pages) {
            std::vector<RuleKind> kinds(static_cast<size_t>(column), RuleKind::None);
            std::vector<const FieldSpec*> specs(static_cast<size_t>(column), nullptr);
            for (size_t k = 0; k < fields.size(); ++k) {
                kinds[static_cast<size_t>(columnOf[k])] = ruleKindOf(fields[k]);
                specs[static_cast<size_t>(columnOf[k])] = &fields[k];
            }
            // The fields from which every one to the end is a number field.
            size_t numbersFrom = kinds.size();
            while (numbersFrom > 0 && kinds[numbersFrom - 1] == RuleKind::Number) --numbersFrom;
            if (numbersFrom == kinds.size()) numbersFrom = std::numeric_limits<size_t>::max();
            read = ForEachTableRecord(pages->layout, pages->read, t[1].toInt(),
                                      [&](std::int64_t rowid, const QByteArray& record) {
                                          if (mayBreakRules(record, kinds, specs, numbersFrom)) rows.push_back(rowid);
                                          return static_cast<int>(rows.size()) < wanted;
                                      });
        }
        if (!read) {
            // Every value read by the engine, as the file holds it for this connection.
            rows.clear();
            check.readFields(fields);
            QStringList calls;
            for (size_t k = 0; k < fields.size(); k += EngineRuleCheck::kValuesPerCall) {
                QStringList values{QString::number(k)};
                for (size_t f = k; f < std::min(fields.size(), k + EngineRuleCheck::kValuesPerCall); ++f)
                    values << quoteIdent(fields[f].name);
                calls << QStringLiteral("%1(%2)").arg(QLatin1String(EngineRuleCheck::kName),
                                                      values.join(QStringLiteral(", ")));
            }
            const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY rowid LIMIT %3")
                                    .arg(quoteIdent(table), calls.join(QStringLiteral(" OR ")))
                                    .arg(wanted);
            if (!registered.on) {
                if (watched([&] {
                        return sqlite3_create_function_v2(db_, EngineRuleCheck::kName, -1,
                                                          SQLITE_UTF8 | SQLITE_DIRECTONLY, &check,
                                                          &EngineRuleCheck::call, nullptr, nullptr, nullptr);
                    }) != SQLITE_OK)
                    fail(sql);
                registered.on = true;
            }
            const Statement g(*this, compile(sql.toUtf8(), sql), false);
            int rc = SQLITE_DONE;
            while ((rc = step(g.get())) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(g.get(), 0));
            if (rc != SQLITE_DONE) fail(sql);
        }
        if (rows.empty()) continue;
        QStringList columns{hasLineNum ? QStringLiteral("rowid, \"LineNum\"") : QStringLiteral("rowid, NULL")};
        for (const auto& f : fields) columns << quoteIdent(f.name);
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columns.join(QStringLiteral(", ")),
                                                                                   quoteIdent(table));
        const Statement g(*this, compile(sql.toUtf8(), sql), false);
        sqlite3_stmt* st = g.get();
        for (const std::int64_t rowid : rows) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, rowid);
            if (step(st) != SQLITE_ROW) continue;
            for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
                const QString rule = brokenRule(ColumnCell{st, k + 2}, fields[static_cast<size_t>(k)]);
                if (rule.isEmpty()) continue;
                MistypedValue m;
                m.table = table;
                m.field = fields[static_cast<size_t>(k)].name;
                m.row = sqlite3_column_type(st, 1) != SQLITE_NULL
                            ? QStringLiteral("line ") + columnValue(st, 1).toString()
                            : QStringLiteral("row %1").arg(rowid);
                m.value = shownValue(columnValue(st, k + 2));
                m.rule = brokenRuleText(rule);
                found.push_back(m);
                if (static_cast<int>(found.size()) >= limit) return found;
            }
        }
    }
    return found;
}

std::optional<std::uint32_t> Database::textEncodingField() {
    const OneRead reading(*this);
    // The read begins with the schema, and holds the file until it ends.
    scalar(QStringLiteral("PRAGMA schema_version"));
    sqlite3_file* file = nullptr;
    QByteArray head(100, '\0');
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->xRead(file, head.data(), 100, 0) != SQLITE_OK)
        return std::nullopt;
    const std::optional<DatabaseHeader> header = DatabaseHeader::of(head);
    if (!header) return std::nullopt;
    return header->textEncoding;
}

QString describeMistypedValues(const std::vector<Database::MistypedValue>& found) {
    QStringList out;
    for (size_t i = 0; i < found.size() && i < 5; ++i)
        out << QStringLiteral("table %1, field %2, %3 (\"%4\"): the value %5")
                   .arg(found[i].table, found[i].field, found[i].row, found[i].value, found[i].rule);
    return out.join(QStringLiteral("; ")) + (found.size() > 5 ? QStringLiteral("; and more") : QString());
}

}  // namespace brevane::db
