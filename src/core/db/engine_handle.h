#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct sqlite3;
struct sqlite3_file;

namespace brevane::db {

// A connection of the database engine's own that only reads a file, opened without a look at
// what the file holds: the one way the layer reads a file outside its report connections. It
// never plays back a journal or writes anything beside the file (a connection that may not write
// cannot), and it waits for no other program that holds the file. The engine keeps every handle
// of a file open while one of its connections in this program holds a lock on it, so reading the
// file through this handle never lets such a hold go, as closing a plain handle of the same file
// would. Its bytes are read straight through the engine's handle of the file, which takes no lock
// either; SQL may be run on the connection too (it reads the file as a reader does).
class ReadOnlyHandle {
public:
    explicit ReadOnlyHandle(const QString& path);
    ~ReadOnlyHandle();
    ReadOnlyHandle(const ReadOnlyHandle&) = delete;
    ReadOnlyHandle& operator=(const ReadOnlyHandle&) = delete;

    // False when the file could not be opened; code says why (the engine's result code).
    bool isOpen() const { return file_ != nullptr; }
    int code() const { return code_; }
    sqlite3* connection() const { return db_; }
    // The engine's handle of the file of a schema of the connection ("main", or one attached).
    sqlite3_file* file(const char* schema = "main") const;
    // The file's length; none when the engine cannot tell it.
    std::optional<qint64> size() const;
    // size bytes from at on, fewer at the file's end; none when they cannot be read.
    std::optional<QByteArray> read(qint64 at, qint64 size) const;
    // True when a connection holds the file's reserved lock: a change of it is under way, and the
    // engine takes no journal beside it for one to play back while it is (the engine's own rule).
    bool changeUnderWay() const;

    // The name under which the engine opens a file only to read it (a "file:" name, so that a
    // file attached to the connection is only read as well).
    static QByteArray readOnlyName(const QString& path);

private:
    sqlite3* db_ = nullptr;
    sqlite3_file* file_ = nullptr;
    int code_ = 0;
};

// A bare connection of the engine's to a copy the program makes of a report and of the journal
// beside it, which no one else holds, that plays the journal back into the copy: opened while the
// copy is still empty, and playBack once the copy and its journal are written. Only what the
// play-back needs is read (not the schema, which the check of the copy reads), and the engine
// syncs nothing as it plays back: the copy reaches the disk before it takes any name but its own,
// and what a kill leaves of it meanwhile is never read as a report. (The setting that turns the
// engine's syncs off has it read the file, which would play the journal back first: so it is
// made while the file is empty.)
class CopyPlayBack {
public:
    explicit CopyPlayBack(const QString& path);
    ~CopyPlayBack();
    CopyPlayBack(const CopyPlayBack&) = delete;
    CopyPlayBack& operator=(const CopyPlayBack&) = delete;

    // Has the engine begin a read of the copy, which plays back the journal beside it. True when
    // the copy then stands as one file with nothing beside it; false when that is not so, for
    // whatever cause (the connection could not be opened so, the copy could not be written, the
    // journal put back a header that marks WAL journal mode): Database::putFamilyIntoFile then does
    // the whole, and tells what fails in its own words. Once only. writeError: where the engine
    // could not write the copy as it played the journal back, the system's error number (ENOSPC
    // for a full disk); 0 otherwise. A copy so written is not to be played into again.
    bool playBack(int* writeError = nullptr);

private:
    sqlite3* db_ = nullptr;
    QString path_;
};

}  // namespace brevane::db
