#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

struct sqlite3_file;

namespace brevane::db {

class Database;

// While one lives, the connection holds its file against every other writer (the reserved lock of
// an empty transaction, which writes nothing), and the file is read only through the hold.
//
// The engine's locks are the operating system's record locks, which belong to the process and
// the file, not to a handle: closing any handle of the file, however briefly it was opened, lets
// go of all of them, and another program could then begin a change and leave its journal beside
// the file. So while a hold lives, every read of the held file this layer makes (ReadFileBytes,
// and through it Database::isReportFile and the look at the journal mode a connection opened on
// the file makes) goes through the engine's own handle of the file, which stays open. A
// connection of the database engine's own may still be opened on the file: the engine keeps the
// handles of a file it holds locks on open until the last of them is let go.
//
// Throws DbError when another program holds the file longer than the connection waits. The
// transaction ends on every way out: it wrote nothing, so nothing is undone. A connection that
// refuses even that is broken, which is logged, never thrown.
class FileHold {
public:
    explicit FileHold(Database& db);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    const QString& path() const;
    // The length of the held file; none when the engine cannot tell it.
    std::optional<qint64> size() const;
    // The bytes of the held file from offset on, size of them or fewer at its end; none when the
    // engine cannot read them.
    std::optional<QByteArray> read(qint64 offset, qint64 size) const;

    // The hold that lives on the file at path (the same file, whatever name it is reached by);
    // null when none does.
    static const FileHold* on(const QString& path);

private:
    Database& db_;
    sqlite3_file* file_ = nullptr;
    // The held file's device and inode, when the file at the connection's path is the one it holds.
    std::optional<std::pair<quint64, quint64>> identity_;
};

class ReadOnlyHandle;

// While one lives, the file is held for reading: the engine's shared lock, taken as a connection of
// the engine's that may only read (ReadOnlyHandle) begins a read of it. The engine looks for a
// journal beside the file as it takes that lock, and on such a connection the look plays nothing
// back: a journal that no program holds the file for is answered SQLITE_READONLY_ROLLBACK. Once
// the hold lives, no connection of the engine's, of this program or of another, plays a journal
// back into the file or writes it, for either needs the file whole (its exclusive lock), which a
// shared lock keeps from every other: a connection of this program's that meets such a journal
// meanwhile waits for the file as for one held, and plays nothing. As for a FileHold, the file is
// read only through the hold while it lives (ReadFileBytes), since closing any other handle of it
// would let go of the lock.
class FileReadHold {
public:
    explicit FileReadHold(const QString& path);
    ~FileReadHold();
    FileReadHold(const FileReadHold&) = delete;
    FileReadHold& operator=(const FileReadHold&) = delete;

    // Whether the file is held; else the engine's answer as it began the read: SQLITE_BUSY where
    // another program holds the file whole, SQLITE_READONLY_ROLLBACK where a journal stands beside
    // it that no program holds the file for, or what it met in the file.
    bool held() const { return code_ == 0; }
    int code() const { return code_; }
    // The bytes of the held file from offset on, size of them or fewer at its end; none when the
    // engine cannot read them.
    std::optional<QByteArray> read(qint64 offset, qint64 size) const;

    // The read hold that lives on the file at path (the same file, whatever name it is reached by);
    // null when none does.
    static const FileReadHold* on(const QString& path);

private:
    std::unique_ptr<ReadOnlyHandle> handle_;
    int code_ = 0;
    std::optional<std::pair<quint64, quint64>> identity_;
};

// What a read of a file's bytes found.
struct FileBytes {
    std::optional<QByteArray> bytes;  // none when nothing could be read
    QString notAFile;                 // what stands there when it is no regular file ("a named pipe")
    int error = 0;                    // the system's error number when it could not be opened or read
};

// size bytes of the file at path from offset on (fewer at its end): through the hold on it where
// one lives (FileHold, FileReadHold), else on a handle of its own, opened without waiting and looked at again
// once open, so that a pipe or device put under the name is never read.
FileBytes ReadFileBytes(const QString& path, qint64 offset, qint64 size);

}  // namespace brevane::db
