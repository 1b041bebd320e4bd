/*
 * Opens database files and works on them through the engine's own file handles: one connection
 * only reads, the other has a copy take back its journal. The reader stores its file handle as the
 * last step of opening, so that one pointer tells whether all of it succeeded, and length, bytes
 * and lock are asked of it. The play-back uses its connection up: the call that does the work also
 * closes it.
 */
#include "core/db/engine_handle.h"

#include "core/db/engine_files.h"
#include "core/db/file_format.h"
#include "core/files/sidecars.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace brevane::db {

// A ? or # in the path would end the file part of the name, so a?b.db becomes a%3Fb.db; the
// slashes stay.
QByteArray ReadOnlyHandle::readOnlyName(const QString& path) {
    return "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/") + "?mode=ro";
}

ReadOnlyHandle::ReadOnlyHandle(const QString& path) {
    code_ = sqlite3_open_v2(readOnlyName(path).constData(), &db_,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                            nullptr);
    if (code_ != SQLITE_OK) return;
    sqlite3_extended_result_codes(db_, 1);
    // Another program's hold is not waited for, and a schema the file brings may call only
    // functions that cannot do harm: a handle whose engine would trust it is not opened.
    sqlite3_busy_timeout(db_, 0);
    // Starts at 1, so that a setting the engine does not report back counts as trusted. On refusal
    // file_ stays null while db_ stays open until the destructor.
    if (int trusted = 1;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK || trusted != 0) {
        code_ = SQLITE_ERROR;
        return;
    }
    file_ = file("main");
    if (!file_) code_ = SQLITE_CANTOPEN;
}

ReadOnlyHandle::~ReadOnlyHandle() {
    if (db_) sqlite3_close_v2(db_);
}

sqlite3_file* ReadOnlyHandle::file(const char* schema) const {
    sqlite3_file* f = nullptr;
    if (!db_ || sqlite3_file_control(db_, schema, SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return nullptr;
    return f;
}

std::optional<qint64> ReadOnlyHandle::size() const {
    sqlite3_int64 size = 0;
    if (!file_ || file_->pMethods->xFileSize(file_, &size) != SQLITE_OK) return std::nullopt;
    return static_cast<qint64>(size);
}

std::optional<QByteArray> ReadOnlyHandle::read(qint64 at, qint64 size) const {
    const std::optional<qint64> length = this->size();
    if (!length || at < 0 || size < 0) return std::nullopt;
    // In a file of 4096 bytes, 200 asked for at 4000 give 96; at 5000 the difference is -904 and
    // the result is empty, not none. The clamp needs size not to be negative, as checked above.
    const qint64 n = std::clamp<qint64>(*length - at, 0, size);
    QByteArray bytes(static_cast<qsizetype>(n), '\0');
    if (n > 0 && file_->pMethods->xRead(file_, bytes.data(), static_cast<int>(n), at) != SQLITE_OK) return std::nullopt;
    return bytes;
}

// False also when no file is open or the lock cannot be asked for.
bool ReadOnlyHandle::changeUnderWay() const {
    int reserved = 0;
    return file_ && file_->pMethods->xCheckReservedLock(file_, &reserved) == SQLITE_OK && reserved != 0;
}

CopyPlayBack::CopyPlayBack(const QString& path) : path_(path) {
    if (QFileInfo(path).size() != 0 ||
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Reached from each of the three failures: a failed open can still leave a connection to
        // close, and closing null does nothing.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

CopyPlayBack::~CopyPlayBack() { sqlite3_close_v2(db_); }

bool CopyPlayBack::playBack(int* writeError) {
    if (writeError) *writeError = 0;
    if (!db_) return false;
    // Reading the file's change counter begins a read, as which the engine plays back a journal
    // it finds beside the file.
    sqlite3_stmt* st = nullptr;
    const EngineFailureCause cause;
    bool read = sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (!read && writeError) {
        // The low byte is the kind of failure: 778, a failed write, is 3 * 256 + 10, and 10 is
        // SQLITE_IOERR. The cause is sought by the full code.
        const int code = sqlite3_extended_errcode(db_);
        if ((code & 0xff) == SQLITE_FULL) *writeError = ENOSPC;
        else if ((code & 0xff) == SQLITE_IOERR) *writeError = cause.of(code) != 0 ? cause.of(code) : EIO;
    }
    sqlite3_file* f = nullptr;
    QByteArray header(100, '\0');
    read = read && sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f &&
           f->pMethods && f->pMethods->xRead(f, header.data(), static_cast<int>(header.size()), 0) == SQLITE_OK;
    sqlite3_close_v2(db_);
    // Makes a second call return false and leaves the destructor nothing to close.
    db_ = nullptr;
    const std::optional<DatabaseHeader> first = read ? DatabaseHeader::of(header) : std::nullopt;
    return first && !first->marksWal() && SidecarsOf(path_).empty();
}

}  // namespace brevane::db
