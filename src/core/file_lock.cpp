#include "core/file_lock.h"

#include "core/failure_text.h"
#include "core/file_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
// stands there now. So is a name of our own: another copy may have taken the one drawn.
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

FileLock::~FileLock() {
    // A file made beside another that neither took its name nor was removed is abandoned.
    if (journal_) removeIfOurs();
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

void FileLock::journalWhole() {
    if (!journal_ || journaledWhole_) return;
    BesideFileJournal j;
    j.fileName = QFileInfo(path_).fileName();
    j.whole = MarkOf(path_);
    const QByteArray block = j.wholeBlock(journalBytes_);
    // A journal that cannot take the block still names the file: a leftover of it is removed
    // as one the run had not finished, which it is as much.
    if (journal_->append(block)) journalBytes_ += block;
    journaledWhole_ = true;
}

void FileLock::dropJournal() {
    if (!journal_) return;
    journal_->removeIfOurs();
    journal_.reset();
}

bool FileLock::renameOver(const QString& target, QString* why) {
    if (!sync()) {
        if (why) *why = systemError();
        return false;
    }
    journalWhole();
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0) {
        if (why) *why = systemError();
        return false;
    }
    path_ = target;
    SyncFolderOf(target);
    dropJournal();
    return true;
}

bool FileLock::renameToFree(const QString& target, bool* taken, QString* why) {
    if (taken) *taken = false;
    if (!sync()) {
        if (why) *why = systemError();
        return false;
    }
    journalWhole();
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
    dropJournal();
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
    dropJournal();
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
        ::unlink(name.constData());
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(fd, path));
}

std::unique_ptr<FileLock> FileLock::createBeside(const QString& file, const QString& kind, QString* why) {
    const QFileInfo f(file);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString path = f.absolutePath() + QStringLiteral("/.") + f.fileName() + QLatin1Char('.') +
                             NewJournalTag() + QLatin1Char('.') + kind;
        BesideFileJournal j;
        j.fileName = QFileInfo(path).fileName();
        const QByteArray first = j.firstBlock();
        // The journal comes first, whole, and reaches the disk with its name: only then is the
        // file it names made.
        bool taken = false;
        std::unique_ptr<FileLock> journal =
            createHolding(QFileInfo(path).dir().filePath(BesideFileJournal::nameFor(j.fileName)), first, &taken, why);
        if (!journal) {
            if (taken) continue;
            return nullptr;
        }
        std::unique_ptr<FileLock> made = createNew(path, &taken, why);
        if (!made) {
            journal->removeIfOurs();
            if (taken) continue;
            return nullptr;
        }
        made->journal_ = std::move(journal);
        made->journalBytes_ = first;
        return made;
    }
    if (why) *why = QStringLiteral("no file of our own could be made beside %1").arg(file);
    return nullptr;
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

bool FileLock::append(const QByteArray& bytes, QString* why) {
    if (::lseek(fd_, 0, SEEK_END) < 0 || !writeAll(fd_, bytes)) {
        if (why) *why = systemError();
        return false;
    }
    return true;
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

int OpenFileForWriting(const QString& path, bool append, QString* kind, QString* why) {
    kind->clear();
    why->clear();
    if (*kind = NonFileKindAt(path); !kind->isEmpty()) return -1;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0),
                          0666);
    if (fd < 0) {
        const int error = errno;
        if (*kind = NonFileKindAt(path); kind->isEmpty()) *why = WriteFailureText(error);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) *kind = NonRegularKindOfMode(st.st_mode);
    if (!kind->isEmpty()) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if ((!append && ::ftruncate(fd, 0) != 0) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *why = WriteFailureText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList RemoveOwnLeftovers(const QString& folder) {
    // ".X.CRF.Ab12Cd.compact.brevane-journal": the shape of the journal of a file made beside another.
    static const QRegularExpression journalName(
        QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.[a-z]+\\.brevane-journal\\z"));
    static const char* const kDatabaseJournals[] = {"-journal", "-wal", "-shm"};
    QStringList removed;
    const QDir dir(folder);
    auto isRegularFile = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    };
    auto remove = [&](const QString& path) {
        if (isRegularFile(path) && ::unlink(QFile::encodeName(path).constData()) == 0)
            removed << QFileInfo(path).fileName();
    };
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (!journalName.match(name).hasMatch()) continue;
        std::unique_ptr<FileLock> lock;
        const std::optional<QByteArray> bytes = ReadJournal(dir.filePath(name), &lock);
        if (!bytes) continue;
        const std::optional<BesideFileJournal> j = BesideFileJournal::read(*bytes);
        // Only a journal whose own name is the one its file gives it is the program's.
        if (!j || BesideFileJournal::nameFor(j->fileName) != name) continue;
        const QString path = dir.filePath(j->fileName);
        struct stat st {};
        const bool present = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
        // A file the run finished is its only while it is as the journal recorded it.
        const bool ours = !present || (S_ISREG(st.st_mode) && (!j->whole.exists() || MarkOf(path) == j->whole));
        if (ours) {
            for (const char* suffix : kDatabaseJournals) remove(path + QLatin1String(suffix));
            remove(path);
        }
        lock->removeIfOurs();
        removed << name;
    }
    return removed;
}

}  // namespace brevane
