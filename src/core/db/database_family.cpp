// The report file's family: the "-wal" another program may leave it with, put back into the
// rollback journal before every write; whether a file is a report file at all, by its header;
// a read of the file's bytes through the engine's own handle; and a file's journal or "-wal"
// put into it. Apart from the connection because each is about the files beside the report, not
// the statements run on it.
#include "core/db/database.h"

#include "core/db/database_internal.h"
#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/file_hold.h"
#include "core/files/file_kinds.h"
#include "core/files/sidecars.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace brevane::db {

bool Database::readsThroughWal() { return family_.readsThroughWal(); }

bool Database::writeWalIntoFile() { return family_.writeWalIntoFile(); }

bool FileFamily::readsThroughWal() {
    // Asked of the engine directly: the question is no write, whatever the statement's kind.
    sqlite3_stmt* st = nullptr;
    if (d_.watched([&] { return sqlite3_prepare_v2(d_.db_, "PRAGMA main.journal_mode", -1, &st, nullptr); }) !=
        SQLITE_OK)
        d_.fail(QString());
    const int rc = d_.step(st);
    const bool wal = rc == SQLITE_ROW &&
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                             .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) d_.fail(QString());
    return wal;
}

[[noreturn]] void FileFamily::refuseWalKept() const {
    const QString& path = d_.path_;
    throw WalKeptByAnotherProgram(
        QStringLiteral("Another program keeps the report file %1 in SQLite's WAL journal mode and has it open: "
                       "what Brevane 2088 wrote now would stand only in %1-wal beside it, not in the report file.  "
                       "Nothing was written.  Close that program, then try again.")
            .arg(path),
        SQLITE_BUSY, path);
}

bool FileFamily::writeWalIntoFile() {
    const QString& path = d_.path_;
    if (d_.readOnly_ || !readsThroughWal()) return false;
    // A "-wal" longer than its header holds at least one changed page.
    const bool held = QFileInfo(WalOf(path)).size() > 32;
    const std::int64_t before = d_.dataVersion();
    // Leaving WAL journal mode writes every page of the "-wal" into the file and removes the
    // "-wal" and its "-shm"; the engine does it only when no other connection has the file open
    // (another program's stays in WAL journal mode until it lets go), and tells that at once, so
    // the wait for a held file is made here.
    for (int count = 0;; ++count) {
        QString mode;
        const int rc = d_.watched([&] {
            return sqlite3_exec(
                d_.db_, "PRAGMA main.journal_mode = DELETE",
                [](void* out, int, char** values, char**) {
                    *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
                    return 0;
                },
                &mode, nullptr);
        });
        if (rc == SQLITE_OK && mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) break;
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
            d_.waits_.endShown();
            d_.fail(QString());
        }
        if (!HeldFileWaits::step(&d_.waits_, count)) {
            d_.waits_.endShown();
            refuseWalKept();
        }
    }
    d_.waits_.endShown();
    ownWritesInWal_ = false;
    // The connection's own step is no other program's change: marks that were current stay so.
    const std::int64_t after = d_.dataVersion();
    d_.schema_.ownStep(before, after);
    if (d_.versionAtOpen_ == before) d_.versionAtOpen_ = after;
    return held;
}

void FileFamily::keepWritesInFile() {
    if (d_.readOnly_) return;
    // The engine takes up a "-wal" that came, or the WAL mark another program gave the header,
    // only as a read begins.
    d_.dataVersion();
    writeWalIntoFile();
}

int FileFamily::walCommitted(void* self, sqlite3* db, const char* name, int) {
    auto* d = static_cast<FileFamily*>(self);
    int log = 0, written = 0;
    // The engine lets the hook write the "-wal" into the file once the commit is done; the wait
    // for other programs' reads is the connection's own.
    const int rc = sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_FULL, &log, &written);
    d->ownWritesInWal_ = rc != SQLITE_OK || written < log;
    // The commit stands whatever became of this: an error here would call it failed.
    return SQLITE_OK;
}

bool Database::isReportFile(const QString& path, QString* why) { return FileFamily::isReportFile(path, why); }

bool FileFamily::isReportFile(const QString& path, QString* why) {
    auto refuse = [&](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    auto notAFile = [&](const QString& kind) {
        return refuse(QStringLiteral("%1 is %2, not a file, so it cannot be a Brevane 2088 cost report file.")
                          .arg(path, kind));
    };
    if (const QString missing = MissingFileText(path); !missing.isEmpty()) return refuse(missing);
    // A pipe or a device is refused before it is opened: reading one can wait forever.
    if (const QString kind = NonRegularFileKind(path); !kind.isEmpty()) return notAFile(kind);
    // Opened without waiting, and looked at again once open, in case the name was given to a
    // pipe in between; through the hold on the file where one lives.
    const FileBytes read = ReadFileBytes(path, 0, 100);
    if (!read.notAFile.isEmpty()) return notAFile(QStringLiteral("no regular file"));
    if (!read.bytes) return refuse(QStringLiteral("The file %1 cannot be read.").arg(path));
    const std::optional<DatabaseHeader> header = DatabaseHeader::of(*read.bytes);
    if (!header) return refuse(QStringLiteral("The file %1 is not a Brevane 2088 cost report file.").arg(path));
    if (header->applicationId != static_cast<quint32>(Database::kApplicationId))
        return refuse(QStringLiteral("The file %1 is a database of another program, not a Brevane 2088 cost "
                                     "report file.")
                          .arg(path));
    if (header->formVersion() > Database::kUserVersion)
        return refuse(QStringLiteral("The file %1 was written by a newer version of Brevane 2088.").arg(path));
    // The file format versions the engine needs to write and to read the file: 1 for the rollback
    // journal, 2 for WAL. A later format is one this engine may not write (its first write fails as
    // "attempt to write a readonly database") or cannot read at all.
    if (const int format = std::max(header->writeVersion, header->readVersion); format > 2)
        return refuse(QStringLiteral("The file %1 was changed by a program whose database engine writes a newer file "
                                     "format (version %2) than the engine of Brevane 2088 can write, so it cannot be "
                                     "worked on.  It is not opened, and is left as it is: open a copy of the report "
                                     "kept elsewhere.")
                          .arg(path)
                          .arg(format));
    return true;
}

bool Database::readFileThroughEngine(const QString& path, qint64 length,
                                     const std::function<bool(const QByteArray&)>& read) {
    return FileFamily::readFileThroughEngine(path, length, read);
}

bool FileFamily::readFileThroughEngine(const QString& path, qint64 length,
                                       const std::function<bool(const QByteArray&)>& read) {
    const ReadOnlyHandle handle(path);
    std::optional<qint64> size = handle.size();
    if (!size) return false;
    if (length >= 0 && length < *size) size = length;
    constexpr qint64 kPiece = 1 << 20;
    for (qint64 at = 0; at < *size; at += kPiece) {
        const std::optional<QByteArray> piece = handle.read(at, std::min(kPiece, *size - at));
        if (!piece || !read(*piece)) return false;
    }
    return true;
}

void Database::putFamilyIntoFile(const QString& path, bool besideTheWindows, bool synced) {
    FileFamily::putFamilyIntoFile(path, besideTheWindows, synced);
}

void FileFamily::putFamilyIntoFile(const QString& path, bool besideTheWindows, bool synced) {
    auto d = Database::openRaw(path, SQLITE_OPEN_READWRITE, besideTheWindows);
    // Setting the connection up has read the file, which plays a journal back.
    if (d->unreadable_) throw *d->unreadable_;
    if (!synced) d->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    d->writeWalIntoFile();
    if (d->readsThroughWal()) throw DbError(QStringLiteral("%1 could not be put back into one file.").arg(path));
}

}  // namespace brevane::db
