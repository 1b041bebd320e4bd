#include "core/db/engine_handle.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

namespace brevane::db {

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
    // functions that cannot do harm.
    sqlite3_busy_timeout(db_, 0);
    sqlite3_exec(db_, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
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
    const qint64 n = std::clamp<qint64>(*length - at, 0, size);
    QByteArray bytes(static_cast<qsizetype>(n), '\0');
    if (n > 0 && file_->pMethods->xRead(file_, bytes.data(), static_cast<int>(n), at) != SQLITE_OK) return std::nullopt;
    return bytes;
}

bool ReadOnlyHandle::changeUnderWay() const {
    int reserved = 0;
    return file_ && file_->pMethods->xCheckReservedLock(file_, &reserved) == SQLITE_OK && reserved != 0;
}

}  // namespace brevane::db
