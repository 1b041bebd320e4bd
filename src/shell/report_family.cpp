#include "shell/report_family.h"

#include "core/db/database.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/own_leftovers.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "shell/report_judgement.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sqlite3.h>

namespace brevane {

namespace {

QString listed(const std::vector<Sidecar>& sidecars) {
    QStringList names;
    for (const Sidecar& s : sidecars) names << s.path;
    return names.join(QStringLiteral(", "));
}

}  // namespace

QString ReadyToReplace(const QString& target) {
    std::vector<Sidecar> sidecars = SidecarsOf(target);
    if (sidecars.empty()) return {};
    if (!QFileInfo(target).isFile()) {
        for (const Sidecar& s : sidecars)
            if (const QString kind = NonFileKindAt(s.path); !kind.isEmpty())
                return VerdictText(FileVerdict::NotAFileBeside, JudgedFor::Replace, target, s.path, kind);
        return QStringLiteral("%1 stands beside the name %2, where no file stands, and the database engine would take "
                              "it as part of a new file of that name: nothing is written under that name.")
            .arg(listed(sidecars), target);
    }
    // A journal or "-wal" of the file's own is put into it first, once a copy has shown that it
    // leaves the file whole, so that it goes with the file; another file's is never played into
    // it, and refuses the name.
    if (const FileJudgement judged = JudgeFamilyToReplace(target); judged.verdict != FileVerdict::Sound)
        return judged.sentence;
    // What is left the file does not need: it goes before the new file takes the name.
    for (const Sidecar& s : SidecarsOf(target)) {
        if (RemoveRegularFile(s.path) || errno == ENOENT) continue;
        return QStringLiteral("%1 could not be removed (%2); the database engine would take it as part of the new "
                              "file, so %3 is not replaced.")
            .arg(s.path, WriteFailureText(errno), target);
    }
    return {};
}

QString SidecarsMetText(const QString& path) {
    const std::vector<Sidecar> sidecars = SidecarsOf(path);
    if (sidecars.empty()) return {};
    return QStringLiteral("%1 came to stand beside it as it took its name, and the database engine would take it as "
                          "part of the file, so the file was not opened.")
        .arg(listed(sidecars));
}

namespace {

QString heldText(const QString& path) {
    QString text = db::Database::heldFileCause(path);
    text[0] = text[0].toUpper();
    return text + QStringLiteral(", so it is not replaced.");
}

// Gives the copy the first free name of those where allows, replacing nothing.
CopyNamed takeFreeName(FileLock& copy, const NameForCopy& where) {
    CopyNamed r;
    QString why;
    r.name = RenameToFirstFreeName(
        copy, [&](int n) { return n == 1 ? where.name : where.next ? where.next(n) : QString(); }, &why);
    if (r.named()) return r;
    if (!why.isEmpty()) r.failure = why;
    else
        r.refusal = QStringLiteral("A file came to stand under the name %1, or beside it, while the copy was being "
                                   "written; it is left as it is, and the copy did not take the name.")
                        .arg(where.name);
    return r;
}

}  // namespace

CopyNamed GiveCopyItsName(FileLock& copy, const NameForCopy& where) {
    CopyNamed r;
    const QString target = where.name;
    // Where nothing stands, the rename itself takes the name only while it is free. A name of
    // the preparer's choosing where another file's journal or WAL file stands is refused as such.
    if (!where.replaces || !QFileInfo::exists(target)) {
        if (!where.next && !QFileInfo::exists(target)) {
            if (r.refusal = ReadyToReplace(target); !r.refusal.isEmpty()) return r;
        }
        return takeFreeName(copy, where);
    }
    // A change the file never finished is put back first, with its integrity checked (a hold
    // would put it back unchecked), and a family that cannot go with it is refused.
    if (!where.heldThrough) {
        if (r.refusal = ReadyToReplace(target); !r.refusal.isEmpty()) return r;
    }
    try {
        std::unique_ptr<db::Database> own;
        db::Database* through = where.heldThrough;
        if (!through) {
            try {
                own = db::Database::openOwnReport(target, db::Database::Mode::ReadWrite);
                // A file this user may not write is opened for reading only, which holds nobody off.
                if (sqlite3_db_readonly(own->handle(), "main") != 1) through = own.get();
            } catch (const db::DbError& e) {
                if (e.heldByAnotherProgram()) throw;
                // A file that is no report of the program's (or none in its journal mode) is one
                // the program cannot hold through the database engine: the look after the rename
                // still keeps the copy from meeting what came beside it.
            }
        }
        // From here until the copy has its name no other writer starts a change of the file, and
        // so leaves no journal beside it. Nothing here opens the file but through the engine:
        // closing any other handle of the file would let go of the engine's locks on it.
        std::optional<db::WritersHeldOff> held;
        if (through) held.emplace(*through);
        if (where.whileHeld) {
            if (r.refusal = where.whileHeld(); !r.refusal.isEmpty()) return r;
        }
        if (r.refusal = ReadyToReplace(target); !r.refusal.isEmpty()) return r;
        QString why;
        if (!copy.renameOver(target, &why)) {
            r.failure = why;
            return r;
        }
        r.name = target;
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) r.refusal = heldText(target);
        else r.failure = e.message();
    }
    return r;
}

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

std::unique_ptr<db::Database> OpenCopyAlone(const QString& path) {
    if (const QString met = SidecarsMetText(path); !met.isEmpty()) throw db::DbError(met);
    std::unique_ptr<db::Database> opened = db::Database::openReport(path);
    // Once the connection has read the file: a "-wal" it read through, or anything that came to
    // stand beside the file meanwhile, is no part of the copy that was made.
    if (opened->readsThroughWal() || !SidecarsOf(path).empty()) {
        opened.reset();
        QString met = SidecarsMetText(path);
        if (met.isEmpty())
            met = QStringLiteral("A file of the database engine's came to stand beside it as it was opened, and the "
                                 "engine read it as part of the file, so the file was not opened.");
        throw db::DbError(met);
    }
    return opened;
}

}  // namespace brevane
