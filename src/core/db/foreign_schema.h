// The looks at a schema as another program may leave it: triggers, views and indexes the program
// does not make, field rules that are not those the layer gives, and the refusal of a file whose
// schema was changed so while a connection had it open (database_foreign.cpp). They read the
// schema as outside input, against what the program makes.
#pragma once

#include <QStringList>

#include <cstdint>

namespace brevane::db {

class Database;

class SchemaLooks {
public:
    // The triggers, views and indexes of the schema that this program does not make and that
    // would run with its own statements, named for a preparer ("index \"i\" on table A",
    // "trigger \"t\" on table G", "view \"v\""). The program makes no view, and makes (now as in
    // every earlier version) only the two triggers that keep each Currency field exact, and indexes
    // over fields alone: a trigger counts as the program's only when its SQL text is exactly one of
    // those of its table's Currency fields, and an index over an expression or over the rows that
    // meet a condition is another program's.
    static QStringList foreignObjects(Database& d);
    // The same objects as statements that drop them.
    static QStringList dropForeignObjectsSql(Database& d);
    // Database::changedFieldRules.
    static QStringList changedFieldRules(Database& d);

    // The looks of one connection, which keep what they last found.
    explicit SchemaLooks(Database& d) : d_(d) {}
    SchemaLooks(const SchemaLooks&) = delete;
    SchemaLooks& operator=(const SchemaLooks&) = delete;
    // The marks of other programs' changes and of the schema as the connection was set up.
    void seen(std::int64_t version, std::int64_t schema) {
        versionSeen_ = version;
        schemaSeen_ = schema;
    }
    // The connection's own step moved the mark of other programs' changes: one current stays so.
    void ownStep(std::int64_t before, std::int64_t after) {
        if (versionSeen_ == before) versionSeen_ = after;
    }
    // Database::refuseSchemaChangedOutside.
    void refuseChangedOutside(bool wholeSchema);
    // Refuses (with ForeignSchema) a file whose field rules another program changed.
    void refuseChangedFieldRules();

private:
    Database& d_;
    // The marks of other programs' changes and of the schema when the schema was last found to
    // be the program's own.
    std::int64_t versionSeen_ = 0;
    std::int64_t schemaSeen_ = 0;
};

}  // namespace brevane::db
