/*
 * Lists the worksheets that have a make routine and remakes one on request, parting a held file,
 * which is thrown, from other failures, which come back as a reason.
 */
#include "shell/rebuild.h"

#include "core/catalogue.h"
#include "core/failure_text.h"
#include "core/db/database.h"
#include "core/working_state.h"

#include <algorithm>

#include <sqlite3.h>

namespace brevane {

QStringList RebuildEntries() {
    QStringList out;
    for (const auto* e : WorksheetCatalogue::instance().entries())
        if (e->make) out << QStringLiteral("Worksheet ") + e->item;
    std::sort(out.begin(), out.end());
    return out;
}

// 10 is the length of "Worksheet " with its blank, so "Worksheet A-8-2" gives "A-8-2".
QString ItemOfRebuildEntry(const QString& entry) { return entry.mid(10); }

bool RebuildWorksheet(const QString& item, QString* problem, bool* diskRefused) {
    if (diskRefused) *diskRefused = false;
    const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
    if (!e || !e->make) {
        if (problem) *problem = QStringLiteral("Worksheet %1 cannot be rebuilt.").arg(item);
        return false;
    }
    auto& d = ws().db();
    try {
        db::Transaction tx(d);
        d.dropTable(e->item);
        e->make();
        tx.commit();
    } catch (const std::exception& ex) {
        if (IsHeldFile(ex)) throw;
        if (problem) *problem = PlainFailureText(ex);
        const auto* failure = dynamic_cast<const db::DbError*>(&ex);
        // SQLite keeps the primary code in the low byte of an extended one, so the mask turns 266
        // into 10. An exception that is no DbError leaves the flag false.
        if (diskRefused && failure)
            *diskRefused = (failure->code() & 0xff) == SQLITE_FULL ||
                           db::ReadEngineCode(failure->code()) == db::EngineCode::Unreadable;
        return false;
    }
    return true;
}

}  // namespace brevane
