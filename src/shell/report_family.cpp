#include "shell/report_family.h"

#include "core/db/database.h"
#include "core/file_kinds.h"
#include "core/file_lock.h"
#include "core/sidecars.h"
#include "core/write_failure.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <optional>

namespace brevane {

namespace {

QString listed(const std::vector<Sidecar>& sidecars) {
    QStringList names;
    for (const Sidecar& s : sidecars) names << s.path;
    return names.join(QStringLiteral(", "));
}

const Sidecar* firstOf(const std::vector<Sidecar>& sidecars, Sidecar::Kind kind) {
    for (const Sidecar& s : sidecars)
        if (s.kind == kind) return &s;
    return nullptr;
}

}  // namespace

QString ReadyToReplace(const QString& target) {
    std::vector<Sidecar> sidecars = SidecarsOf(target);
    if (sidecars.empty()) return {};
    for (const Sidecar& s : sidecars)
        if (const QString kind = NonFileKindAt(s.path); !kind.isEmpty())
            return QStringLiteral("%1 stands beside %2 and is %3, not a file; %2 is not replaced.")
                .arg(s.path, target, kind);
    if (!QFileInfo(target).isFile())
        return QStringLiteral("%1 stands beside the name %2, where no file stands, and the database engine would take "
                              "it as part of a new file of that name: nothing is written under that name.")
            .arg(listed(sidecars), target);
    if (const Sidecar* wal = firstOf(sidecars, Sidecar::Wal))
        return QStringLiteral("%1 holds changes to %2 that are not yet in it: another program keeps %2 in SQLite's WAL "
                              "journal mode, which Brevane 2088 never does.  %2 is not replaced, and it and %1 are "
                              "left as they are.")
            .arg(wal->path, target);
    if (const Sidecar* journal = firstOf(sidecars, Sidecar::HotJournal)) {
        // The engine puts the file back as it was last saved when it opens it; its integrity
        // is checked before the file goes. What else it holds is no reason to keep a file that
        // is being replaced.
        QString why;
        try {
            const auto opened = db::Database::openOwnReport(target, db::Database::Mode::ReadWrite);
            QString problem;
            if (!opened->integrityCheck(&problem)) why = QStringLiteral("it fails its integrity check: ") + problem;
        } catch (const db::DbError& e) {
            why = e.message();
        }
        if (!why.isEmpty())
            return QStringLiteral("%1 holds a change that was never finished (its journal %2, left when a program "
                                  "writing it ended), and it could not be put back as it was last saved (%3).  It is "
                                  "not replaced, and it and its journal are left as they are.")
                .arg(target, journal->path, why);
        sidecars = SidecarsOf(target);
        if (firstOf(sidecars, Sidecar::HotJournal) || firstOf(sidecars, Sidecar::Wal))
            return QStringLiteral("%1 is being written by another program (its journal %2 stands beside it), so it is "
                                  "not replaced.")
                .arg(target, journal->path);
    }
    // What is left the file does not need: it goes before the new file takes the name.
    for (const Sidecar& s : sidecars) {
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
                through = own.get();
            } catch (const db::DbError& e) {
                if (e.heldByAnotherProgram()) throw;
                // A file that is no report of the program's (or none in its journal mode) is one
                // the program does not write through the database engine, and cannot hold: the
                // look after the rename still keeps the copy from meeting what came beside it.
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
