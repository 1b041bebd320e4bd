// Copies of the whole database: in memory (inMemoryCopy), compacted (vacuumInto) and page for
// page (copyInto), each a report of its own, without the objects another program added. Apart from
// the connection because each makes a second database and gives it its own mark.
#include "core/db/database.h"

#include "core/db/database_internal.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace brevane::db {

std::unique_ptr<Database> Database::inMemoryCopy(Database& source) {
    auto db = openRaw(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* b = sqlite3_backup_init(db->db_, "main", source.db_, "main");
    if (!b) db->fail(QStringLiteral("copy into memory"));
    if (db->watched([b] {
            sqlite3_backup_step(b, -1);
            return sqlite3_backup_finish(b);
        }) != SQLITE_OK)
        db->fail(QStringLiteral("copy into memory"));
    return db;
}

namespace {

// Leaves out of a copy just made the triggers and views another program added to the original.
void dropForeignObjects(Database& copy) {
    for (const QString& sql : SchemaLooks::dropForeignObjectsSql(copy)) copy.exec(sql);
}

}  // namespace

void Database::vacuumInto(const QString& path, CopySync sync) {
    // The copy only reads this file and runs none of its triggers: an object another program
    // added is no reason to refuse it, and is not carried into it. A field rule another program
    // changed would go into the copy with it: that is refused.
    if (changedByOthers()) schema_.refuseChangedFieldRules();
    {
        const TransactionState::Step reading = tx_.checkingSchema();
        if (sync == CopySync::ByEngine) {
            exec(QStringLiteral("VACUUM INTO ?"), {path});
        } else {
            // VACUUM INTO writes with this connection's own setting, which is given back as a step
            // of its own: this connection's later writes are synced again, or the copy fails.
            const QString before =
                QStringLiteral("PRAGMA synchronous = %1").arg(scalar(QStringLiteral("PRAGMA synchronous")).toInt());
            exec(QStringLiteral("PRAGMA synchronous = OFF"));
            try {
                exec(QStringLiteral("VACUUM INTO ?"), {path});
            } catch (...) {
                // The copy's own failure is the one told; a setting that cannot be given back
                // (only a connection already broken refuses it) goes with that connection.
                sqlite3_exec(db_, before.toUtf8().constData(), nullptr, nullptr, nullptr);
                throw;
            }
            exec(before);
        }
    }
    auto copy = openRaw(path, SQLITE_OPEN_READWRITE, waits_.besideTheWindows());
    // The copy is a report of its own: the mark it carried is this file's. Given before anything
    // else is written to it, so that each change of it is shown to be its own.
    if (hasMarkTable()) copy->giveFreshMark();
    dropForeignObjects(*copy);
}

void Database::copyInto(const QString& path) {
    const QFileInfo f(path);
    if (!f.isFile() || f.size() != 0) throw DbError(QStringLiteral("The file %1 is not empty.").arg(path));
    auto copy = openRaw(path, SQLITE_OPEN_READWRITE);
    sqlite3_backup* b = sqlite3_backup_init(copy->db_, "main", db_, "main");
    if (!b) copy->fail(QStringLiteral("copy"));
    if (const int rc = copy->watched([b] {
            sqlite3_backup_step(b, -1);
            return sqlite3_backup_finish(b);
        });
        rc != SQLITE_OK) {
        // A failure to read this file is told on the copy's connection; its cause may lie beside
        // this file.
        if (ReadEngineCode(rc) == EngineCode::Unreadable)
            if (const QString text = SidecarNotAFileText(path_, kSidecarConsequence); !text.isEmpty())
                throw SidecarNotAFile(text, rc, path_);
        copy->fail(QStringLiteral("copy"));
    }
    if (hasMarkTable()) copy->giveFreshMark();
    dropForeignObjects(*copy);
}

}  // namespace brevane::db
