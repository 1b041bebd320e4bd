#include "core/files/own_leftovers.h"

#include "core/files/file_journal.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

// ".X.CRF.Ab12Cd.compact": the hidden name of a file made beside "X.CRF".
QString madeBeside(const QString& hiddenName) {
    static const QRegularExpression shape(QStringLiteral("\\A\\.(.+)\\.[A-Za-z0-9]{6}\\.[a-z]+\\z"));
    const QRegularExpressionMatch m = shape.match(hiddenName);
    return m.hasMatch() ? m.captured(1) : hiddenName.mid(1);
}

// Gives a report left by a run that ended a name the preparer sees beside the file it was made
// for, where neither a file nor another file's journal stands. The name; empty when none could be
// given.
QString keepUnderVisibleName(const QDir& dir, const QString& name, const QString& forName, const QDate& written) {
    FileLock::Outcome outcome = FileLock::Outcome::Failed;
    const std::unique_ptr<FileLock> copy = FileLock::lockExisting(dir.filePath(name), &outcome);
    if (!copy) return {};
    return RenameToFirstFreeName(*copy, [&](int n) { return RecoveredNameFor(dir.filePath(forName), written, n); });
}

// "brevane-check-Ab12Cd": the name of a check folder, as mkdtemp completes it.
const char* const kCheckFolderPattern = "brevane-check-XXXXXX";

// The folder at the path, opened and locked against every other open of it, only while it is a
// folder of this user's and the path still names it once locked; -1 otherwise (another holds it).
int lockFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino || held.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CheckFolder::CheckFolder() {
    // A folder a running copy removes as a killed run's before it was locked here is made again.
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        QByteArray name = QFile::encodeName(QDir(QDir::tempPath()).filePath(QLatin1String(kCheckFolderPattern)));
        if (!::mkdtemp(name.data())) {
            why_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        path_ = QFile::decodeName(name);
        fd_ = lockFolder(path_);
    }
    if (fd_ < 0) why_ = QStringLiteral("no folder of its own could be made among the system's temporary files");
}

CheckFolder::~CheckFolder() {
    if (fd_ < 0) return;
    // Removed while still locked, so that no running copy takes it for a killed run's meanwhile.
    QDir(path_).removeRecursively();
    ::close(fd_);
}

QString CheckFolder::filePath(const QString& name) const { return QDir(path_).filePath(name); }

QStringList RemoveKilledCheckFolders() {
    static const QRegularExpression shape(QStringLiteral("\\Abrevane-check-[A-Za-z0-9]{6}\\z"));
    QStringList removed;
    const QDir temporary(QDir::tempPath());
    for (const QString& name : temporary.entryList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        if (!shape.match(name).hasMatch()) continue;
        const QString path = temporary.filePath(name);
        const int fd = lockFolder(path);
        if (fd < 0) continue;
        if (QDir(path).removeRecursively()) removed << path;
        ::close(fd);
    }
    return removed;
}

QString RecoveredNameFor(const QString& forName, const QDate& written, int n) {
    const QFileInfo f(forName);
    const QString date = written.toString(QStringLiteral("yyyy-MM-dd"));
    const QString suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    return f.dir().filePath(QStringLiteral("%1 (recovered %2%3)%4")
                                .arg(f.completeBaseName(), date, n == 1 ? QString() : QStringLiteral(", %1").arg(n),
                                     suffix));
}

LeftoversDealtWith RemoveOwnLeftovers(const QString& folder, const LeftoverJudge& judge) {
    // ".X.CRF.Ab12Cd.compact.brevane-journal": the shape of the journal of a file made beside another.
    static const QRegularExpression journalName(
        QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.[a-z]+\\.brevane-journal\\z"));
    LeftoversDealtWith dealt;
    const QDir dir(folder);
    // Whether everything the journal at hand names was removed: while something stays, so does
    // the journal that shows it the program's own, for the next look.
    bool allGone = true;
    auto remove = [&](const QString& path) {
        if (RemoveRegularFile(path)) dealt.removed << QFileInfo(path).fileName();
        else if (errno != ENOENT && errno != EISDIR) allGone = false;
    };
    for (const QString& name : HiddenJournalNamesIn(folder)) {
        if (!journalName.match(name).hasMatch()) continue;
        allGone = true;
        std::unique_ptr<FileLock> lock;
        const std::optional<QByteArray> bytes = ReadJournal(dir.filePath(name), &lock);
        if (!bytes) continue;
        if (bytes->isEmpty()) {
            // Where the system makes no file without a name (a FAT or exFAT stick), a journal is
            // made under its name and written after: a run killed between the two leaves it
            // empty, before the file it was to name. Such a journal, which no running copy holds,
            // beside no file of the name it gives, holds nothing to lose.
            const QString named = dir.filePath(name.chopped(BesideFileJournal::nameFor({}).size()));
            struct stat st {};
            if (::lstat(QFile::encodeName(named).constData(), &st) != 0 && errno == ENOENT && lock->removeIfOurs())
                dealt.removed << name;
            continue;
        }
        const std::optional<BesideFileJournal> j = BesideFileJournal::read(*bytes);
        // Only a journal whose own name is the one its file gives it is the program's.
        if (!j || BesideFileJournal::nameFor(j->fileName) != name) continue;
        const QString path = dir.filePath(j->fileName);
        struct stat st {};
        const bool present = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
        if (present && S_ISLNK(st.st_mode)) {
            // A link stands under the name of the program's file: neither it nor what stands
            // beside it under the engine's names is the program's to remove. The journal that
            // names them stays with them, told, until the link goes.
            dealt.unjudged.push_back({path, dir.filePath(madeBeside(j->fileName)),
                                      QStringLiteral("a symbolic link stands under its name now, which Brevane 2088 "
                                                     "neither follows nor removes: move the link out of the folder, "
                                                     "and what Brevane 2088 left there goes")});
            continue;
        }
        // A file the run finished is its own only while it is as the journal recorded it; one
        // it had not finished is its own as it stands.
        const bool ours =
            !present || (S_ISREG(st.st_mode) && (!j->whole.exists() || MarkOf(path) == j->whole));
        if (ours && !present) {
            for (const Sidecar& s : SidecarsOf(path)) remove(s.path);
        } else if (ours) {
            const QDate written = QFileInfo(path).lastModified().date();
            // No file of the program's own has WAL files, and a journal the engine would not play
            // back holds nothing; its rollback journal puts back a change it never finished before
            // what it holds is judged.
            for (const Sidecar& s : SidecarsOf(path))
                if (s.kind != Sidecar::HotJournal) remove(s.path);
            // A report goes only when it is proven a copy, however far its journal got: otherwise it
            // may be all there is of what it holds. What cannot be told now is judged next time.
            const Leftover leftover{path, dir.filePath(madeBeside(j->fileName)), j->source};
            QString why;
            const LeftoverVerdict verdict = judge(leftover, &why);
            if (verdict == LeftoverVerdict::Unknown) {
                dealt.unjudged.push_back({path, leftover.madeBeside, why});
                continue;
            }
            for (const Sidecar& s : SidecarsOf(path)) remove(s.path);
            if (verdict == LeftoverVerdict::Report) {
                const QString visible = keepUnderVisibleName(dir, j->fileName, leftover.madeBeside, written);
                // Without a name to take it stays, with its journal, for the next time.
                if (visible.isEmpty()) continue;
                dealt.kept.push_back({visible, leftover.madeBeside, leftover.source});
            } else {
                remove(path);
            }
        }
        if (allGone && lock->removeIfOurs()) dealt.removed << name;
    }
    return dealt;
}

}  // namespace brevane
