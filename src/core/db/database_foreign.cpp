// The schema as another program may leave it: triggers, views and indexes the program does not
// make (SchemaLooks::foreignObjects), field rules that are not those the layer gives (changedFieldRules),
// and the refusal of a file whose schema was changed so while the connection had it open. Apart
// from the connection because it reads the schema as outside input, against what the program makes.
#include "core/db/database.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace brevane::db {

namespace {

// A trigger or view of the schema that the program does not make.
struct ForeignObject {
    QString type, name, table;
};

std::vector<ForeignObject> foreignObjectsOf(Database& d) {
    std::vector<ForeignObject> foreign;
    // An index over an expression, or over the rows that meet a condition: the program makes
    // neither, and the engine works such an expression out at every write of the table, which it
    // may fail ("integer overflow") whatever the write.
    for (const auto& r : d.query(QStringLiteral(
             "SELECT m.name, m.tbl_name FROM sqlite_master AS m WHERE m.type = 'index' AND m.sql IS NOT NULL AND "
             "(EXISTS (SELECT 1 FROM pragma_index_xinfo(m.name) AS x WHERE x.cid = -2) OR EXISTS (SELECT 1 FROM "
             "pragma_index_list(m.tbl_name) AS l WHERE l.name = m.name AND l.partial <> 0)) ORDER BY m.name")))
        foreign.push_back({QStringLiteral("index"), r[0].toString(), r[1].toString()});
    QHash<QString, QSet<QString>> allowed;  // by table: the trigger texts the program makes for it
    for (const auto& r : d.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                "WHERE type IN ('trigger', 'view') ORDER BY type, name"))) {
        const QString type = r[0].toString(), name = r[1].toString(), table = r[2].toString();
        if (type == QLatin1String("view")) {
            foreign.push_back({type, name, table});
            continue;
        }
        if (!allowed.contains(table)) {
            QSet<QString>& texts = allowed[table];
            for (const auto& f : d.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table})) {
                const FieldSpec spec = FieldSpec::fromDeclared(f[0].toString(), f[1].toString(), false);
                if (spec.type != FieldType::Currency) continue;
                for (const QString& sql : currencyTriggerSql(table, spec)) texts.insert(sql);
            }
        }
        if (!allowed.value(table).contains(r[3].toString())) foreign.push_back({type, name, table});
    }
    return foreign;
}

}  // namespace

QStringList SchemaLooks::foreignObjects(Database& d) {
    QStringList foreign;
    for (const ForeignObject& o : foreignObjectsOf(d))
        foreign << (o.type == QLatin1String("view") ? QStringLiteral("view \"%1\"").arg(o.name)
                                                    : QStringLiteral("%1 \"%2\" on table %3").arg(o.type, o.name, o.table));
    return foreign;
}

QStringList SchemaLooks::dropForeignObjectsSql(Database& d) {
    QStringList sql;
    for (const ForeignObject& o : foreignObjectsOf(d))
        sql << QStringLiteral("DROP %1 %2").arg(o.type.toUpper(), quoteIdent(o.name));
    return sql;
}

QStringList Database::changedFieldRules() { return SchemaLooks::changedFieldRules(*this); }

QStringList SchemaLooks::changedFieldRules(Database& d) {
    QStringList changed;
    const Rows tables = d.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT "
                                             "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    for (const auto& t : tables) {
        // The table's text as this layer writes it: "CREATE TABLE", the quoted name and the
        // definitions of its fields (adding a field and renaming the table keep that form). The
        // text is walked field by field, so that the field whose rules differ is named.
        const QString table = t[0].toString(), sql = t[1].toString();
        const QString head = QStringLiteral("CREATE TABLE ") + quoteIdent(table) + QStringLiteral(" (");
        qsizetype at = head.size();
        QString differs = sql.startsWith(head) ? QString() : QStringLiteral("table %1").arg(table);
        for (const auto& f :
             d.query(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"), {table})) {
            if (!differs.isEmpty()) break;
            if (at > head.size()) {
                if (QStringView(sql).mid(at, 2) != QLatin1String(", ")) break;
                at += 2;
            }
            const FieldSpec field = FieldSpec::fromDeclared(f[0].toString(), f[1].toString(), f[2].toInt() != 0);
            const QString definition = columnDefinitionSql(table, field);
            const qsizetype end = at + definition.size();
            // The definition, and nothing more of the field's own after it.
            if (QStringView(sql).mid(at, definition.size()) != definition ||
                (end < sql.size() && sql.at(end) != QLatin1Char(',') && sql.at(end) != QLatin1Char(')')))
                differs = QStringLiteral("table %1, field %2").arg(table, f[0].toString());
            at = end;
        }
        if (differs.isEmpty() && QStringView(sql).mid(at) != QLatin1String(")"))
            differs = QStringLiteral("table %1").arg(table);
        if (!differs.isEmpty()) changed << differs;
    }
    return changed;
}

void Database::refuseSchemaChangedOutside(bool wholeSchema) { schema_.refuseChangedOutside(wholeSchema); }

void SchemaLooks::refuseChangedOutside(bool wholeSchema) {
    if (d_.tx_.isCheckingSchema()) return;
    const TransactionState::Step checking = d_.tx_.checkingSchema();
    const std::int64_t version = d_.dataVersion();
    // The whole schema is looked at whenever another program changed anything since the file
    // was opened; else only what changed since the last look.
    if (version == versionSeen_ && !(wholeSchema && version != d_.versionAtOpen_)) return;
    const std::int64_t schema = d_.scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    if (schema != schemaSeen_ || wholeSchema) {
        if (const QStringList foreign = foreignObjects(d_); !foreign.isEmpty())
            throw ForeignSchema(QStringLiteral("The report file %1 now holds database objects that Brevane 2088 does not "
                                               "make: %2.  Another program added them while the report was open, and "
                                               "they would run with Brevane 2088's own work on it, so Brevane 2088 "
                                               "writes nothing more to it and leaves it as it is.")
                                    .arg(d_.path_, foreign.join(QStringLiteral(", "))));
        refuseChangedFieldRules();
        schemaSeen_ = schema;
    }
    versionSeen_ = version;
}

void SchemaLooks::refuseChangedFieldRules() {
    if (const QStringList changed = changedFieldRules(d_); !changed.isEmpty())
        throw ForeignSchema(QStringLiteral("The rules of fields in the report file %1 are no longer those Brevane "
                                           "2088 gives them: %2.  Another program changed them while the report was "
                                           "open, so Brevane 2088 writes nothing more to it and leaves it as it is.")
                                .arg(d_.path_, changed.mid(0, 5).join(QStringLiteral("; "))));
}

}  // namespace brevane::db
