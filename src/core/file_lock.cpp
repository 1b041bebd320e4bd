#include "core/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool sameFile(int fd, const QString& path) {
    struct stat a {};
    struct stat b {};
    if (::fstat(fd, &a) != 0) return false;
    if (::lstat(QFile::encodeName(path).constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock is tried a few times: between opening a file and locking it, another copy may have
// replaced the file under that name (a compaction), and the lock must be on the file that
// stands there now.
constexpr int kAttempts = 5;

}  // namespace

void SyncFolderOf(const QString& path) {
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY |
                                                                                            O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::unique_ptr<FileLock> FileLock::lockExisting(const QString& path, Outcome* outcome, QString* why) {
    auto failed = [&](Outcome o, const QString& reason) -> std::unique_ptr<FileLock> {
        if (outcome) *outcome = o;
        if (why) *why = reason;
        return nullptr;
    };
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Read access is enough to lock: a file that may not be written to is still locked.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) return failed(Outcome::Failed, systemError());
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            const QString reason = systemError();
            ::close(fd);
            return failed(busy ? Outcome::Busy : Outcome::Failed, reason);
        }
        if (sameFile(fd, path)) {
            if (outcome) *outcome = Outcome::Locked;
            return std::unique_ptr<FileLock>(new FileLock(fd, path));
        }
        ::close(fd);
    }
    return failed(Outcome::Busy, QStringLiteral("the file keeps being replaced"));
}

std::unique_ptr<FileLock> FileLock::createUnique(const QString& pattern, QString* why) {
    const qsizetype x = pattern.lastIndexOf(QStringLiteral("XXXXXX"));
    if (x < 0) {
        if (why) *why = QStringLiteral("no room for a unique name in %1").arg(pattern);
        return nullptr;
    }
    const QByteArray suffix = QFile::encodeName(pattern.mid(x + 6));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QByteArray name = QFile::encodeName(pattern);
        // mkostemps creates the file with O_EXCL: it never opens a file that was already there.
        const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        if (fd < 0) {
            if (why) *why = systemError();
            return nullptr;
        }
        const QString path = QFile::decodeName(name);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path))
            return std::unique_ptr<FileLock>(new FileLock(fd, path));
        // Another copy took the empty file for a leftover and removed it: make another.
        ::close(fd);
    }
    if (why) *why = QStringLiteral("no file of our own could be made beside %1").arg(pattern);
    return nullptr;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileLock::isAt(const QString& path) const { return sameFile(fd_, path); }

bool FileLock::isNameless() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

QString FileLock::currentPath() const {
    if (isNameless()) return {};
    const QString named = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd_)).symLinkTarget();
    return !named.isEmpty() && sameFile(fd_, named) ? named : QString();
}

bool FileLock::sync() { return ::fsync(fd_) == 0; }

bool FileLock::renameOver(const QString& target, QString* why) {
    if (!sync()) {
        if (why) *why = systemError();
        return false;
    }
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0) {
        if (why) *why = systemError();
        return false;
    }
    path_ = target;
    SyncFolderOf(target);
    return true;
}

bool FileLock::renameToFree(const QString& target, bool* taken, QString* why) {
    if (taken) *taken = false;
    if (!sync()) {
        if (why) *why = systemError();
        return false;
    }
    const QByteArray from = QFile::encodeName(path_), to = QFile::encodeName(target);
    // In one step that fails when the name is taken, so that no file that appeared meanwhile
    // is replaced; a file system without that step gets a second name for the file, then loses
    // the first.
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        rc = ::link(from.constData(), to.constData());
        if (rc == 0) ::unlink(from.constData());
    }
    if (rc != 0) {
        if (taken) *taken = errno == EEXIST;
        if (why) *why = systemError();
        return false;
    }
    path_ = target;
    SyncFolderOf(target);
    return true;
}

bool FileLock::setMode(unsigned mode) { return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0; }

unsigned FileLock::mode() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

void FileLock::removeIfOurs() {
    if (isAt(path_)) ::unlink(QFile::encodeName(path_).constData());
}

unsigned FileLock::newFileMode() {
    // Read, not set and put back: setting it would hold for every thread for a moment.
    unsigned mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const unsigned read = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) mask = read;
            break;
        }
    }
    return 0666u & ~mask;
}

std::unique_ptr<FileLock> FileLock::createBeside(const QString& file, const QString& kind, QString* why) {
    const QFileInfo f(file);
    return createUnique(f.absolutePath() + QStringLiteral("/.") + f.fileName() + QStringLiteral(".XXXXXX.") + kind,
                        why);
}

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::createHolding(const QString& path, const QByteArray& bytes, bool* taken,
                                                  QString* why) {
    *taken = false;
    const QByteArray name = QFile::encodeName(path);
    auto failed = [&](int fd) -> std::unique_ptr<FileLock> {
        *taken = errno == EEXIST;
        if (why) *why = systemError();
        if (fd >= 0) ::close(fd);
        return nullptr;
    };
    int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                    0600);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, bytes)) return failed(fd);
        const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            SyncFolderOf(path);
            return std::unique_ptr<FileLock>(new FileLock(fd, path));
        }
        if (errno == EEXIST) return failed(fd);
        // Without a way to name it (no /proc), the file is made named, as below.
        ::close(fd);
    }
    fd = ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failed(-1);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, bytes)) {
        const int error = errno;
        ::unlink(name.constData());
        errno = error;
        return failed(fd);
    }
    SyncFolderOf(path);
    return std::unique_ptr<FileLock>(new FileLock(fd, path));
}

QString NonRegularKindOfMode(unsigned mode) {
    const auto m = static_cast<mode_t>(mode);
    if (S_ISREG(m)) return {};
    if (S_ISLNK(m)) return QStringLiteral("a symbolic link");
    if (S_ISDIR(m)) return QStringLiteral("a folder");
    if (S_ISFIFO(m)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(m)) return QStringLiteral("a socket");
    if (S_ISCHR(m) || S_ISBLK(m)) return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

QString NonRegularFileKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return NonRegularKindOfMode(st.st_mode);
}

QString NonFileKindAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return NonRegularKindOfMode(st.st_mode);
}

QString NotReplacedText(const QString& named, const QString& kind) {
    return QStringLiteral("%1 is %2, not a file; it is not replaced.").arg(named, kind);
}

QStringList RemoveOwnLeftovers(const QString& folder) {
    // ".X.CRF.abc123.building", ".X.CRF.abc123.part", ".X.CRF.part", ".X.CRF.abc123.compact".
    static const QRegularExpression own(
        QStringLiteral("\\A\\..+\\.[Cc][Rr][Ff]\\.(?:[A-Za-z0-9]{6}\\.(?:building|part|compact)|part)\\z"));
    static const char* const kJournals[] = {"-journal", "-wal", "-shm"};
    QStringList removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!own.match(name).hasMatch()) continue;
        const QString path = dir.filePath(name);
        FileLock::Outcome outcome = FileLock::Outcome::Failed;
        const auto lock = FileLock::lockExisting(path, &outcome);
        if (!lock) continue;  // in use by a running copy, or not ours to open
        // Only an empty file or a database is a leftover of ours.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray head = f.read(16);
        f.close();
        if (!head.isEmpty() && head != QByteArray("SQLite format 3\0", 16)) continue;
        for (const char* j : kJournals) QFile::remove(path + QLatin1String(j));
        lock->removeIfOurs();
        removed << name;
    }
    // A journal whose database is gone belongs to nothing.
    for (const QString& name : names) {
        for (const char* j : kJournals) {
            if (!name.endsWith(QLatin1String(j))) continue;
            const QString base = name.left(name.size() - qsizetype(std::strlen(j)));
            if (own.match(base).hasMatch() && !dir.exists(base) && QFile::remove(dir.filePath(name))) removed << name;
        }
    }
    return removed;
}

}  // namespace brevane
