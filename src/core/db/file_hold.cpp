#include "core/db/file_hold.h"

#include "core/db/database.h"
#include "core/db/engine_handle.h"
#include "core/files/file_kinds.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane::db {

namespace {

// The holds that live now, the latest last. Only the thread that runs the program's commands
// makes them.
std::vector<const FileHold*>& holds() {
    static std::vector<const FileHold*> live;
    return live;
}

// The read holds that live now, the latest last (the same thread makes them).
std::vector<const FileReadHold*>& readHolds() {
    static std::vector<const FileReadHold*> live;
    return live;
}

std::optional<std::pair<quint64, quint64>> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

// The file at the path is the one a connection holds only while the engine finds it has not moved;
// a file put under the name since is another, whose handles hold none of the connection's locks.
std::optional<std::pair<quint64, quint64>> heldIdentity(const QString& path, sqlite3* connection) {
    int moved = 1;
    if (sqlite3_file_control(connection, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved)
        return std::nullopt;
    return identityOf(path);
}

// The latest of the holds that live that holds the file at path; null when none does.
template <typename Hold, typename IdentityOfHold>
const Hold* latestOn(const std::vector<const Hold*>& live, const QString& path, IdentityOfHold identityOfHold) {
    if (live.empty()) return nullptr;
    const auto identity = identityOf(path);
    if (!identity) return nullptr;
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if (identityOfHold(**it) == identity) return *it;
    return nullptr;
}

}  // namespace

FileHold::FileHold(Database& db) : db_(db) {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file_);
    if (file_ && !file_->pMethods) file_ = nullptr;
    identity_ = heldIdentity(db_.path(), db_.handle());
    holds().push_back(this);
}

FileHold::~FileHold() {
    auto& live = holds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // Ended straight through the engine, so that no check of the layer's own can keep it open.
    if (sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
        qWarning("The hold on %s against other writers could not be ended: %s", qPrintable(db_.path()),
                 sqlite3_errmsg(db_.handle()));
}

const QString& FileHold::path() const { return db_.path(); }

std::optional<qint64> FileHold::size() const {
    sqlite3_int64 size = 0;
    if (!file_ || file_->pMethods->xFileSize(file_, &size) != SQLITE_OK) return std::nullopt;
    return static_cast<qint64>(size);
}

std::optional<QByteArray> FileHold::read(qint64 offset, qint64 size) const {
    if (!file_ || offset < 0 || size < 0 || size > (1 << 30)) return std::nullopt;
    QByteArray bytes(size, '\0');
    const int rc = file_->pMethods->xRead(file_, bytes.data(), static_cast<int>(size), offset);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // The engine fills what lies past the end with zeros: only what the file holds is given.
        const std::optional<qint64> length = this->size();
        if (!length) return std::nullopt;
        bytes.truncate(std::clamp<qint64>(*length - offset, 0, size));
    } else if (rc != SQLITE_OK) {
        return std::nullopt;
    }
    return bytes;
}

const FileHold* FileHold::on(const QString& path) {
    return latestOn(holds(), path, [](const FileHold& hold) { return hold.identity_; });
}

FileReadHold::FileReadHold(const QString& path) : handle_(std::make_unique<ReadOnlyHandle>(path)) {
    code_ = handle_->code();
    if (code_ != SQLITE_OK) return;
    // The read begun, and kept: the file's user version is on its first page, which the engine
    // reads once it holds the lock and has looked for a journal. Nothing of the schema is read.
    code_ = sqlite3_exec(handle_->connection(), "BEGIN; PRAGMA user_version", nullptr, nullptr, nullptr);
    if (code_ != SQLITE_OK) {
        code_ = sqlite3_extended_errcode(handle_->connection());
        if (code_ == SQLITE_OK) code_ = SQLITE_ERROR;
        return;
    }
    identity_ = heldIdentity(path, handle_->connection());
    readHolds().push_back(this);
}

FileReadHold::~FileReadHold() {
    auto& live = readHolds();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A read ends whatever else fails: a connection that refuses even that lets its lock go as it closes.
    if (handle_->connection() && !sqlite3_get_autocommit(handle_->connection()))
        sqlite3_exec(handle_->connection(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<QByteArray> FileReadHold::read(qint64 offset, qint64 size) const {
    if (!held()) return std::nullopt;
    return handle_->read(offset, size);
}

const FileReadHold* FileReadHold::on(const QString& path) {
    return latestOn(readHolds(), path, [](const FileReadHold& hold) { return hold.identity_; });
}

FileBytes ReadFileBytes(const QString& path, qint64 offset, qint64 size) {
    FileBytes r;
    const FileHold* hold = FileHold::on(path);
    const FileReadHold* readHold = hold ? nullptr : FileReadHold::on(path);
    if (hold || readHold) {
        r.bytes = hold ? hold->read(offset, size) : readHold->read(offset, size);
        if (!r.bytes) r.error = EIO;
        return r;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.notAFile = NonRegularKindOfMode(st.st_mode);
    } else {
        QByteArray bytes(size, '\0');
        qint64 got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<size_t>(size - got), offset + got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.error = errno;
                break;
            }
            if (n == 0) break;
            got += n;
        }
        if (r.error == 0) {
            bytes.truncate(got);
            r.bytes = bytes;
        }
    }
    ::close(fd);
    return r;
}

}  // namespace brevane::db
