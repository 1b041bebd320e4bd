/*
 * Builds the SQLite statements that create tables, indexes and triggers from field, table and
 * index descriptions, and reads a declared column type back into a field description.
 * createTableSql joins one columnDefinitionSql per field, and that takes its type name from
 * declaredType and adds the field's rules as named checks. fromDeclared is the reverse of
 * declaredType, so a change to one needs the same change in the other. Triggers and indexes come
 * as statements of their own, to be run once their table exists.
 */
#include "core/db/schema.h"

#include <QRegularExpression>

namespace brevane::db {

namespace {

// Constraint names carry the table, the field and the rule; the database layer turns a
// refusal back into a sentence from them (see describeSqliteError in database.h).
QString constraintName(const QString& table, const QString& field, const QString& rule) {
    // Quoted as one identifier, since a dot and a colon cannot stand in a bare name: table T,
    // field F and rule int16 give "T.F:int16".
    return quoteIdent(table + QLatin1Char('.') + field + QLatin1Char(':') + rule);
}

}  // namespace

// Doubles each inner quote, so a"b becomes "a""b". Takes a raw name: quoting twice would make the
// quotes part of the name.
QString quoteIdent(const QString& name) {
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool isPlainIdentifier(const QString& name) {
    // \z matches only at the very end, where $ would also accept a name followed by a line break.
    static const QRegularExpression re(QStringLiteral("\\A[A-Za-z_][A-Za-z0-9_]*\\z"));
    return re.match(name).hasMatch();
}

QString FieldSpec::declaredType() const {
    switch (type) {
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Integer: return QStringLiteral("INT16");
    case FieldType::Long: return QStringLiteral("INT32");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Double: return QStringLiteral("DOUBLE");
    case FieldType::Date: return QStringLiteral("DATETIME");
    case FieldType::Text:
        // Whether empty text is allowed travels in the type name, which is how fromDeclared gets
        // it back: size 50 gives TEXTZL(50) or TEXT(50).
        return (allowZeroLength ? QStringLiteral("TEXTZL(%1)") : QStringLiteral("TEXT(%1)")).arg(size);
    case FieldType::Memo: return QStringLiteral("LONGTEXT");
    }
    return QStringLiteral("DOUBLE");
}

// Exact names are tried before parts of names, or INT16 would be caught by the INT test and become
// Long. Other declarations fall to the nearest kind: VARCHAR(20) becomes Memo with no size kept,
// and an unknown or empty type becomes Double.
FieldSpec FieldSpec::fromDeclared(const QString& name, const QString& declared, bool notNull) {
    FieldSpec f;
    f.name = name;
    f.required = notNull;
    const QString d = declared.trimmed().toUpper();
    static const QRegularExpression textRe(QStringLiteral("\\A(TEXT|TEXTZL)\\((\\d+)\\)\\z"));
    const auto m = textRe.match(d);
    if (m.hasMatch()) {
        f.type = FieldType::Text;
        f.size = m.captured(2).toInt();
        f.allowZeroLength = m.captured(1) == QLatin1String("TEXTZL");
    } else if (d == QLatin1String("BOOLEAN")) {
        f.type = FieldType::Boolean;
    } else if (d == QLatin1String("INT16")) {
        f.type = FieldType::Integer;
    } else if (d == QLatin1String("INT32")) {
        f.type = FieldType::Long;
    } else if (d == QLatin1String("CURRENCY")) {
        f.type = FieldType::Currency;
    } else if (d == QLatin1String("DATETIME")) {
        f.type = FieldType::Date;
    } else if (d == QLatin1String("LONGTEXT") || d.contains(QLatin1String("CHAR")) ||
               d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB"))) {
        f.type = FieldType::Memo;
    } else if (d.contains(QLatin1String("INT"))) {
        f.type = FieldType::Long;
    } else {
        f.type = FieldType::Double;
    }
    return f;
}

// The pointer leads into fields, so it holds only until that list changes; null when no name
// matches.
const FieldSpec* TableSchema::field(const QString& n) const {
    for (const auto& f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

QStringList TableSchema::fieldNames() const {
    QStringList out;
    for (const auto& f : fields) out << f.name;
    return out;
}

QString columnDefinitionSql(const QString& table, const FieldSpec& f) {
    const QString c = quoteIdent(f.name);
    QString s = c + QLatin1Char(' ') + f.declaredType();
    if (f.required) s += QStringLiteral(" NOT NULL");
    // Without this a null would fail the typeof rules, as typeof(NULL) is 'null'; NOT NULL alone
    // decides whether a value may be missing.
    const QString isNull = c + QStringLiteral(" IS NULL OR ");
    auto check = [&](const QString& rule, const QString& cond) {
        s += QStringLiteral(" CONSTRAINT ") + constraintName(table, f.name, rule) +
             QStringLiteral(" CHECK (") + isNull + QLatin1Char('(') + cond + QStringLiteral("))");
    };
    switch (f.type) {
    case FieldType::Boolean:
        check(QStringLiteral("bool"), c + QStringLiteral(" IN (0, 1)"));
        break;
    case FieldType::Integer:
        // The range alone would let 1.5 through; typeof refuses it, and the range refuses 40000.
        check(QStringLiteral("int16"), QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -32768 AND 32767").arg(c));
        break;
    case FieldType::Long:
        check(QStringLiteral("int32"),
              QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647").arg(c));
        break;
    case FieldType::Currency:
    case FieldType::Double:
        check(QStringLiteral("number"), QStringLiteral("typeof(%1) IN ('integer', 'real')").arg(c));
        break;
    case FieldType::Date:
        // Fixed width with leading zeros makes text order the order of time; 2024-5-1, or a date
        // with no time, is refused.
        check(QStringLiteral("date"),
              QStringLiteral("typeof(%1) = 'text' AND %1 GLOB "
                             "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'")
                  .arg(c));
        break;
    case FieldType::Text:
        // Comparisons, sorting and unique indexes on the column ignore ASCII case, so 'Abc' and
        // 'abc' collide in a unique index.
        s += QStringLiteral(" COLLATE NOCASE");
        // The limit is part of the rule's name, such as len50, so a refusal carries it.
        check(QStringLiteral("len%1").arg(f.size), QStringLiteral("length(%1) <= %2").arg(c).arg(f.size));
        if (!f.allowZeroLength) check(QStringLiteral("zerolen"), c + QStringLiteral(" <> ''"));
        // A name or a header line is one line of text: a line break, a tab or a page-control
        // character in it would break the print's lines and pages.
        check(QStringLiteral("ctrl"), QStringLiteral("NOT %1 GLOB '*[' || char(1) || '-' || char(31) || char(127) || ']*'")
                                          .arg(c));
        break;
    case FieldType::Memo:
        s += QStringLiteral(" COLLATE NOCASE");
        break;
    }
    return s;
}

// The WHEN guard also ends the chain: the trigger's own UPDATE leaves a value equal to its
// rounding, so a further firing does nothing. The row is found by rowid, which the table must
// therefore have.
QStringList currencyTriggerSql(const QString& table, const FieldSpec& f) {
    if (f.type != FieldType::Currency) return {};
    const QString t = quoteIdent(table);
    const QString c = quoteIdent(f.name);
    // SQLite's round() goes through decimal text, so the stored double becomes the one
    // nearest to the four-decimal value: 4.020000000000436 is stored as 4.02.
    const QString body = QStringLiteral(" WHEN NEW.%2 IS NOT NULL AND NEW.%2 <> round(NEW.%2, 4) BEGIN "
                                        "UPDATE %1 SET %2 = round(%2, 4) WHERE rowid = NEW.rowid; END")
                             .arg(t, c);
    const QString base = QStringLiteral("cur_") + table + QLatin1Char('_') + f.name;
    // The body is appended after arg has run, so a percent sign in its names is not taken for a
    // placeholder.
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2").arg(quoteIdent(base + QStringLiteral("_ins")), t) + body,
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %3 ON %2")
                .arg(quoteIdent(base + QStringLiteral("_upd")), t, c) + body,
    };
}

// Needs at least one field, as SQLite refuses an empty column list.
QString createTableSql(const TableSchema& t) {
    QStringList cols;
    for (const auto& f : t.fields) cols << columnDefinitionSql(t.name, f);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(t.name), cols.join(QStringLiteral(", ")));
}

// The order of the columns is the order of the index's key. In a unique index SQLite counts nulls
// as distinct, so several rows may lack a value.
QString createIndexSql(const QString& table, const IndexSpec& ix) {
    QStringList cols;
    for (const auto& c : ix.columns) cols << quoteIdent(c);
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(ix.name), quoteIdent(table),
             cols.join(QStringLiteral(", ")));
}

}  // namespace brevane::db
