#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace brevane::db {

// The field types of a report file. Each is stored under a declared column type that
// this layer recognises again when it copies a table, so the rules travel with the data.
enum class FieldType {
    Boolean,   // 0 or 1
    Integer,   // 16-bit whole number, range checked
    Long,      // 32-bit whole number, range checked
    Currency,  // fixed point with four decimals, made exact on every write
    Double,
    Date,      // text "YYYY-MM-DD HH:MM:SS"
    Text,      // with a maximum length; zero length refused unless allowed
    Memo,      // text without a length limit
};

struct FieldSpec {
    QString name;
    FieldType type = FieldType::Double;
    int size = 0;                   // Text only: the maximum length
    bool allowZeroLength = false;   // Text only
    bool required = false;          // Null refused

    static FieldSpec boolean(const QString& n) { return {n, FieldType::Boolean}; }
    static FieldSpec integer(const QString& n) { return {n, FieldType::Integer}; }
    static FieldSpec longInt(const QString& n) { return {n, FieldType::Long}; }
    static FieldSpec currency(const QString& n) { return {n, FieldType::Currency}; }
    static FieldSpec dbl(const QString& n) { return {n, FieldType::Double}; }
    static FieldSpec date(const QString& n) { return {n, FieldType::Date}; }
    static FieldSpec text(const QString& n, int size, bool allowZeroLength = false) {
        return {n, FieldType::Text, size, allowZeroLength};
    }
    static FieldSpec memo(const QString& n) { return {n, FieldType::Memo}; }

    // The declared SQLite column type that stands for this field type.
    QString declaredType() const;
    // The field spec that a declared column type stands for (types this layer did not
    // write fall back on SQLite's affinity rules).
    static FieldSpec fromDeclared(const QString& name, const QString& declared, bool notNull);
};

struct IndexSpec {
    QString name;
    QStringList columns;
    bool unique = true;
    bool disallowNull = false;  // the indexed fields refuse Null
};

struct TableSchema {
    QString name;
    std::vector<FieldSpec> fields;
    std::vector<IndexSpec> indexes;

    const FieldSpec* field(const QString& name) const;  // by name, case ignored
    QStringList fieldNames() const;
};

// Double-quotes an identifier for SQL text, doubling any quote inside it.
QString quoteIdent(const QString& name);
// True for a plain identifier of letters, digits and underscores that does not start with a digit.
bool isPlainIdentifier(const QString& name);

// DDL for a table and the statements that keep its rules: CHECK constraints named after
// "table.field" so that a refusal names both, triggers that make Currency values exact
// whatever statement wrote them, and the indexes.
QString createTableSql(const TableSchema& t);
QString columnDefinitionSql(const QString& table, const FieldSpec& f);
QStringList currencyTriggerSql(const QString& table, const FieldSpec& f);
QString createIndexSql(const QString& table, const IndexSpec& ix);

}  // namespace brevane::db
