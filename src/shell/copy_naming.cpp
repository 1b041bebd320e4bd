#include "shell/copy_naming.h"

#include "core/db/database.h"
#include "core/db/file_hold.h"
#include "core/files/file_lock.h"
#include "core/files/write_failure.h"
#include "shell/report_family.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <optional>

#include <sqlite3.h>

namespace brevane {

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
    if (r.named()) {
        r.notMadeSure = copy.nameNotMadeSure();
        return r;
    }
    if (!why.isEmpty()) {
        r.failure = why;
        r.error = errno;
    } else
        r.refusal = QStringLiteral("A file came to stand under the name %1, or beside it, while the copy was being "
                                   "written; it is left as it is, and the copy did not take the name.")
                        .arg(where.name);
    return r;
}

// A hold on a file against every other writer that lets the database engine read no page of it:
// the engine's own shared and reserved locks, taken on its handle of the file before its
// connection has read anything but the file's header. The engine of this program or of any other
// takes a journal beside a file whose reserved lock is held for the journal of a change under way,
// so none plays it back into the file, and no other begins a change of the file meanwhile.
class UnreadHold {
public:
    // Null with why when the file cannot be held so: another program holds it (held), or the
    // engine cannot open it.
    static std::unique_ptr<UnreadHold> take(const QString& path, bool* held, QString* why) {
        *held = false;
        auto hold = std::unique_ptr<UnreadHold>(new UnreadHold);
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &hold->db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_file_control(hold->db_, "main", SQLITE_FCNTL_FILE_POINTER, &hold->file_);
        if (rc == SQLITE_OK && (!hold->file_ || !hold->file_->pMethods)) rc = SQLITE_CANTOPEN;
        if (rc == SQLITE_OK) rc = hold->file_->pMethods->xLock(hold->file_, SQLITE_LOCK_SHARED);
        if (rc == SQLITE_OK) {
            hold->locked_ = true;
            rc = hold->file_->pMethods->xLock(hold->file_, SQLITE_LOCK_RESERVED);
        }
        if (rc == SQLITE_OK) return hold;
        *held = (rc & 0xff) == SQLITE_BUSY;
        *why = QString::fromUtf8(sqlite3_errstr(rc));
        return nullptr;
    }
    ~UnreadHold() {
        if (locked_) file_->pMethods->xUnlock(file_, SQLITE_LOCK_NONE);
        sqlite3_close(db_);
    }
    UnreadHold(const UnreadHold&) = delete;
    UnreadHold& operator=(const UnreadHold&) = delete;

private:
    UnreadHold() = default;
    sqlite3* db_ = nullptr;
    sqlite3_file* file_ = nullptr;
    bool locked_ = false;
};

// Gives the copy the name in place of the file there, both held unread (NameForCopy::heldUnread).
CopyNamed replaceHeldUnread(FileLock& copy, const NameForCopy& where) {
    CopyNamed r;
    const QString& target = where.name;
    bool held = false;
    QString why;
    const std::unique_ptr<UnreadHold> file = UnreadHold::take(target, &held, &why);
    if (!file) {
        if (held) {
            r.refusal = heldText(target);
            r.held = true;
        } else {
            r.failure = why;
        }
        return r;
    }
    const std::unique_ptr<UnreadHold> own = UnreadHold::take(copy.path(), &held, &why);
    if (!own) {
        r.failure = why;
        return r;
    }
    if (where.whileHeld) {
        if (r.refusal = where.whileHeld(); !r.refusal.isEmpty()) return r;
    }
    if (!copy.renameOver(target, &why)) {
        r.failure = why;
        r.error = errno;
        return r;
    }
    r.name = target;
    r.notMadeSure = copy.nameNotMadeSure();
    if (where.onceNamed) where.onceNamed();
    return r;
}

}  // namespace

int CopyWriteError(const db::DbError& e) {
    switch (e.code() & 0xff) {
    case SQLITE_FULL: return ENOSPC;
    case SQLITE_IOERR: return e.systemErrno() != 0 ? e.systemErrno() : EIO;
    default: return 0;
    }
}

QString NameNotMadeSureText(const QString& lead, int error) {
    return QStringLiteral("%1, but the disk refused to make that name last (%2): should the computer lose power before "
                          "the disk has written it, the name may be undone.  %3")
        .arg(lead, WriteFailureText(error), WriteFailureStep(error));
}

QString NameNotMadeSureTitle() { return QStringLiteral("Warning: Name Not Made Sure On Disk"); }

QString RemoveBesideHeldUnread(const QString& path, const QString& beside, const FileMark& was, bool* held,
                               int* error, const std::function<QString()>& first) {
    if (error) *error = 0;
    QString why;
    const std::unique_ptr<UnreadHold> hold = UnreadHold::take(path, held, &why);
    if (!hold) return *held ? heldText(path) : why;
    if (!MarkOf(beside, false).unchangedSince(was))
        return QStringLiteral("%1 changed while Brevane 2088 was looking at it.").arg(beside);
    if (first) {
        if (why = first(); !why.isEmpty()) return why;
        // What stands beside the file is looked at again as it goes.
        if (!MarkOf(beside, false).unchangedSince(was))
            return QStringLiteral("%1 changed while Brevane 2088 was looking at it.").arg(beside);
    }
    if (!RemoveRegularFile(beside) && errno != ENOENT) {
        const int failed = errno;
        if (error) *error = failed;
        return WriteFailureText(failed);
    }
    return {};
}

CopyNamed GiveCopyItsName(FileLock& copy, const NameForCopy& where) {
    CopyNamed r;
    const QString target = where.name;
    if (where.heldUnread && where.replaces && QFileInfo::exists(target)) return replaceHeldUnread(copy, where);
    // Where nothing stands, the rename itself takes the name only while it is free. A name of
    // the preparer's choosing where another file's journal or WAL file stands is refused as such.
    if (!where.replaces || !QFileInfo::exists(target)) {
        if (!where.next && !QFileInfo::exists(target)) {
            if (r.refusal = ReadyToReplace(target); !r.refusal.isEmpty()) return r;
        }
        // A program that still has open the file that left the name writes nothing beside the
        // name meanwhile; a file that cannot be held at once is no reason to keep the copy back.
        std::optional<db::FileHold> held;
        if (where.heldThrough) {
            const db::Database::HeldFileNotAwaited noWait;
            try {
                held.emplace(*where.heldThrough);
            } catch (const db::DbError&) {
            }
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
        // so leaves no journal beside it; the hold reads the file for every look at it meanwhile.
        std::optional<db::FileHold> held;
        if (through) held.emplace(*through);
        if (where.whileHeld) {
            if (r.refusal = where.whileHeld(); !r.refusal.isEmpty()) return r;
        }
        if (r.refusal = ReadyToReplace(target); !r.refusal.isEmpty()) return r;
        QString why;
        if (!copy.renameOver(target, &why)) {
            r.failure = why;
            r.error = errno;
            return r;
        }
        r.name = target;
        r.notMadeSure = copy.nameNotMadeSure();
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) {
            r.refusal = heldText(target);
            r.held = true;
        } else {
            r.failure = e.message();
        }
    }
    return r;
}

}  // namespace brevane
