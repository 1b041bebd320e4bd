#include "core/files/file_lock.h"

#include "core/files/sidecars.h"
#include "core/files/write_failure.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

// Why the last call failed, a full disk in the words every write failure uses.
QString systemError() { return WriteFailureText(errno); }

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

// A step of the file layer about to be taken: the tests' hooks see it first, and may have it fail
// (FileStepHooks::fails). 0, or the system's error number it is to fail with instead.
int step(const char* what, const QString& path) {
    if (FileStepHooks::before) FileStepHooks::before(what, path);
    return FileStepHooks::fails ? FileStepHooks::fails(what, path) : 0;
}

// Takes the step, unless it is to fail: then false, with errno set as the step would leave it.
bool stepTaken(const char* what, const QString& path) {
    if (const int error = step(what, path); error != 0) {
        errno = error;
        return false;
    }
    return true;
}

std::atomic<long long> syncs{0};

bool writeAll(int fd, const QByteArray& bytes, const QString& path) {
    if (!stepTaken("write", path)) return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes nothing and says nothing: the disk took no more.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

std::function<int()> SyncToDiskLater(int fd, const QString& path) {
    const int error = step("sync", path);
    ++syncs;
    return [fd, error] {
        if (error != 0) return error;
        return ::fsync(fd) == 0 ? 0 : errno;
    };
}

int SyncToDisk(int fd, const QString& path) { return SyncToDiskLater(fd, path)(); }

bool SyncFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const int error = SyncToDisk(dir, folder);
    // Nothing was written through this handle: nothing rests on its close.
    ::close(dir);
    errno = error;
    return error == 0;
}

long long FileSyncCount() { return syncs; }

QString RenameToFirstFreeName(FileLock& file, const std::function<QString(int n)>& nameFor, QString* why) {
    for (int n = 1; n < 1000; ++n) {
        const QString name = nameFor(n);
        if (name.isEmpty()) break;
        if (!SidecarsOf(name).empty()) continue;
        bool taken = false;
        if (file.renameToFree(name, &taken, why)) return name;
        if (!taken) return {};
        if (why) why->clear();
    }
    return {};
}

bool RemoveRegularFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return stepTaken("unlink", path) && ::unlink(name.constData()) == 0;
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

std::unique_ptr<FileLock> FileLock::createNew(const QString& path, bool* taken, QString* why) {
    *taken = false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *taken = errno == EEXIST;
        if (why) *why = systemError();
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (why) *why = systemError();
        // An empty file that no copy of the program holds, should it stay: the next look at the
        // folder takes it for a killed run's leftover (RemoveOwnLeftovers) or makes again under
        // its name what it was for; nothing is written to it, so nothing rests on the close.
        if (stepTaken("unlink", path)) ::unlink(name.constData());
        ::close(fd);
        return nullptr;
    }
    // Until it was locked it was an empty file that no copy of the program held, which another
    // copy removes as a killed run's leftover (RemoveOwnLeftovers): made again under another name.
    if (!sameFile(fd, path)) {
        ::close(fd);
        *taken = true;
        if (why) *why = QStringLiteral("another copy of the program removed it as it was made");
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(fd, path));
}

std::function<int(const char* folder)> UnnamedFileCall = [](const char* folder) {
    return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
};

std::unique_ptr<FileLock> FileLock::createUnnamed(const QString& folder) {
    const int fd = UnnamedFileCall(QFile::encodeName(folder).constData());
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(fd, QString()));
}

FileLock::FileLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) device_ = st.st_dev;
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      device_(other.device_),
      removed_(other.removed_),
      failed_(other.failed_.load()),
      nameNotMadeSure_(other.nameNotMadeSure_) {
    other.fd_ = -1;
}

FileLock::~FileLock() {
    // Every file that takes a name is synced through this handle first (readyForName), whose
    // failure stops it; what is let go unnamed is no one's: nothing rests on the close. A handle
    // let go as a step fails leaves the error number that step's caller tells.
    if (fd_ >= 0) {
        const int failed = errno;
        ::close(fd_);
        errno = failed;
    }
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

bool FileLock::onFileSystemOf(const QString& path) const {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_dev == device_;
}

std::function<int()> FileLock::syncLater() {
    // A sync after a failed one would say all is well: the first failure stands.
    if (const int failed = failed_.load(); failed != 0) return [failed] { return failed; };
    return [this, sync = SyncToDiskLater(fd_, path_)] {
        const int error = sync();
        if (error != 0) {
            int none = 0;
            failed_.compare_exchange_strong(none, error);
        }
        return error;
    };
}

bool FileLock::sync(QString* why) {
    const int error = syncLater()();
    if (error == 0) return true;
    if (why) *why = WriteFailureText(error);
    errno = error;
    return false;
}

bool FileLock::readyForName(QString* why) {
    if (!sync(why)) return false;
    return takingName(why);
}

void FileLock::tookName(const QString& target) {
    path_ = target;
    // The file has its name and its data is on the disk: a rename cannot be taken back without
    // losing the file it replaced, so a folder that fails to keep the new entry is kept for the
    // caller to tell (nameNotMadeSure), not undone.
    nameNotMadeSure_ = SyncFolderOf(target) ? 0 : (errno != 0 ? errno : EIO);
    settled();
}

bool FileLock::renameOver(const QString& target, QString* why) {
    if (!readyForName(why)) return false;
    if (!stepTaken("rename", target) ||
        std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        if (why) *why = WriteFailureText(error);
        errno = error;
        return false;
    }
    tookName(target);
    return true;
}

bool FileLock::renameToFree(const QString& target, bool* taken, QString* why) {
    if (taken) *taken = false;
    if (!readyForName(why)) return false;
    const QByteArray from = QFile::encodeName(path_), to = QFile::encodeName(target);
    // In one step that fails when the name is taken, so that no file that appeared meanwhile
    // is replaced; a file system without that step gets a second name for the file, then loses
    // the first.
    int rc = stepTaken("rename", target) ? ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                                      RENAME_NOREPLACE)
                                         : -1;
    if (rc != 0 && errno == EINVAL) {
        rc = stepTaken("link", target) ? ::link(from.constData(), to.constData()) : -1;
        // The file has its name: a first name that stays is a second name of it, in the program's
        // hidden shape, which its journal (gone as the file settles) no longer names; nothing of
        // the file rests on it.
        if (rc == 0 && stepTaken("unlink", path_)) ::unlink(from.constData());
    }
    if (rc != 0) {
        const int error = errno;
        if (taken) *taken = error == EEXIST;
        if (why) *why = WriteFailureText(error);
        errno = error;
        return false;
    }
    tookName(target);
    return true;
}

bool FileLock::linkAs(const QString& path, bool* taken, QString* why, bool sync) {
    *taken = false;
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd_);
    if (!stepTaken("link", path) ||
        ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_FOLLOW) !=
            0) {
        const int error = errno;
        *taken = error == EEXIST;
        if (why) *why = WriteFailureText(error);
        errno = error;
        return false;
    }
    path_ = path;
    if (sync && !SyncFolderOf(path)) {
        const int error = errno;
        if (why) *why = WriteFailureText(error);
        errno = error;
        return false;
    }
    return true;
}

bool FileLock::append(const QByteArray& bytes, QString* why, bool sync) {
    if (const int failed = failed_.load(); failed != 0) {
        if (why) *why = WriteFailureText(failed);
        errno = failed;
        return false;
    }
    if (::lseek(fd_, 0, SEEK_END) < 0 || !writeAll(fd_, bytes, path_)) {
        const int error = errno;
        int none = 0;
        failed_.compare_exchange_strong(none, error);
        if (why) *why = WriteFailureText(error);
        errno = error;
        return false;
    }
    return !sync || this->sync(why);
}

bool FileLock::setMode(unsigned mode) { return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0; }

unsigned FileLock::mode() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<unsigned>(st.st_mode & 07777);
}

bool FileLock::removeIfOurs() {
    if (!removed_ && isAt(path_)) {
        // A file that stays keeps what names it as the program's own, for the next look.
        if (!stepTaken("unlink", path_) || ::unlink(QFile::encodeName(path_).constData()) != 0) return false;
        removed_ = true;
    }
    if (removed_ && !othersGone()) return false;
    settled();
    return true;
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

}  // namespace brevane
