#include "core/db/file_hold.h"

#include "core/db/database.h"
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

std::optional<std::pair<quint64, quint64>> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

}  // namespace

FileHold::FileHold(Database& db) : db_(db) {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file_);
    if (file_ && !file_->pMethods) file_ = nullptr;
    // The file at the path is the one held only while the engine finds it has not moved; a file
    // put under the name since is another, whose handles hold none of the connection's locks.
    identity_ = identityOf(db_.path());
    int moved = 1;
    if (sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved)
        identity_.reset();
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
    const auto& live = holds();
    if (live.empty()) return nullptr;
    const auto identity = identityOf(path);
    if (!identity) return nullptr;
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if ((*it)->identity_ == identity) return *it;
    return nullptr;
}

FileBytes ReadFileBytes(const QString& path, qint64 offset, qint64 size) {
    FileBytes r;
    if (const FileHold* hold = FileHold::on(path)) {
        r.bytes = hold->read(offset, size);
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
