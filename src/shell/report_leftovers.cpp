#include "shell/report_leftovers.h"

#include "core/db/database.h"
#include "core/files/own_leftovers.h"
#include "core/files/sidecars.h"

#include <cstring>

#include <sqlite3.h>

namespace brevane {

namespace {

// True when the file at the path is a report that opens whole: a report file of the program's,
// with any change of it that was never finished put back by the database engine (it is a file of
// the program's own, which nothing else writes), passing the integrity check and holding the
// identity record every report has. A copy cut short, a print or an empty new file is none.
bool soundReport(const QString& path) {
    if (!db::Database::isReportFile(path)) return false;
    try {
        const auto d = db::Database::openOwnReport(path, db::Database::Mode::ReadWrite);
        return d->integrityCheck() && d->tableExists(QStringLiteral("Master")) &&
               d->queryOne(QStringLiteral("SELECT 1 FROM Master")).has_value();
    } catch (const db::DbError&) {
        return false;
    }
}

bool sameValue(sqlite3_stmt* a, sqlite3_stmt* b, int i) {
    const int type = sqlite3_column_type(a, i);
    if (type != sqlite3_column_type(b, i)) return false;
    switch (type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_column_int64(a, i) == sqlite3_column_int64(b, i);
    case SQLITE_FLOAT: {
        // Bit for bit: -0 is not 0 here.
        const double x = sqlite3_column_double(a, i), y = sqlite3_column_double(b, i);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: {
        const void* x = sqlite3_column_blob(a, i);
        const void* y = sqlite3_column_blob(b, i);
        const int n = sqlite3_column_bytes(a, i);
        return n == sqlite3_column_bytes(b, i) && (n == 0 || std::memcmp(x, y, static_cast<size_t>(n)) == 0);
    }
    }
}

// True when the query gives the same rows, in the same order and value for value, on both.
bool sameRows(sqlite3* a, sqlite3* b, const QByteArray& sql) {
    sqlite3_stmt* sa = nullptr;
    sqlite3_stmt* sb = nullptr;
    bool same = sqlite3_prepare_v2(a, sql.constData(), -1, &sa, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(b, sql.constData(), -1, &sb, nullptr) == SQLITE_OK && sa && sb &&
                sqlite3_column_count(sa) == sqlite3_column_count(sb);
    const int columns = same ? sqlite3_column_count(sa) : 0;
    while (same) {
        const int ra = sqlite3_step(sa), rb = sqlite3_step(sb);
        if (ra != rb || (ra != SQLITE_ROW && ra != SQLITE_DONE)) same = false;
        if (!same || ra == SQLITE_DONE) break;
        for (int i = 0; same && i < columns; ++i) same = sameValue(sa, sb, i);
    }
    sqlite3_finalize(sa);
    sqlite3_finalize(sb);
    return same;
}

QStringList tablesOf(sqlite3* d) {
    QStringList names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &st, nullptr) ==
        SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

// True when both hold the same tables, indexes and triggers and every table the same rows under
// the same rowids (a compaction keeps each row's rowid), each read in a transaction of its own so
// that it is one state of each.
bool sameContent(db::Database& a, db::Database& b) {
    sqlite3* ha = a.handle();
    sqlite3* hb = b.handle();
    if (sqlite3_exec(ha, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    if (sqlite3_exec(hb, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(ha, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    bool same = sameRows(ha, hb, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name");
    for (const QString& table : same ? tablesOf(ha) : QStringList()) {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        same = sameRows(ha, hb, "SELECT rowid, * FROM \"" + quoted.toUtf8() + "\" ORDER BY rowid");
        if (!same) break;
    }
    sqlite3_exec(ha, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(hb, "ROLLBACK", nullptr, nullptr, nullptr);
    return same;
}

// True when the sound report at copyPath is proven a copy of the file it was made beside: that
// file is a report that passes the integrity check, with nothing of the database engine's beside
// it (which might hold what the file alone does not), and holds the same rows. Nothing is written
// to it, and a file that cannot be read now proves nothing.
bool provenCopyOf(const QString& copyPath, const QString& original) {
    if (!SidecarsOf(original).empty() || !db::Database::isReportFile(original)) return false;
    try {
        const auto theOriginal = db::Database::openOwnReport(original, db::Database::Mode::ReadOnly);
        const auto theCopy = db::Database::openOwnReport(copyPath, db::Database::Mode::ReadOnly);
        return theOriginal->integrityCheck() && sameContent(*theCopy, *theOriginal) && SidecarsOf(original).empty();
    } catch (const db::DbError&) {
        return false;
    }
}

}  // namespace

QStringList RemoveReportLeftovers(const QString& folder, QStringList* kept) {
    return RemoveOwnLeftovers(folder, {soundReport, provenCopyOf}, kept);
}

}  // namespace brevane
