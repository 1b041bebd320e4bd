#include "core/own_leftovers.h"

#include "core/file_journal.h"
#include "core/file_lock.h"
#include "core/sidecars.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace brevane {

namespace {

// ".X.CRF.Ab12Cd.compact": the hidden name of a file made beside "X.CRF".
QString madeBeside(const QString& hiddenName) {
    static const QRegularExpression shape(QStringLiteral("\\A\\.(.+)\\.[A-Za-z0-9]{6}\\.[a-z]+\\z"));
    const QRegularExpressionMatch m = shape.match(hiddenName);
    return m.hasMatch() ? m.captured(1) : hiddenName.mid(1);
}

// Gives a whole copy left by a run that ended a name the preparer sees beside the file it was
// made for, where neither a file nor another file's journal stands. The name; empty when none
// could be given.
QString keepUnderVisibleName(const QDir& dir, const QString& name, const QString& forName) {
    FileLock::Outcome outcome = FileLock::Outcome::Failed;
    const std::unique_ptr<FileLock> copy = FileLock::lockExisting(dir.filePath(name), &outcome);
    if (!copy) return {};
    const QFileInfo f(forName);
    const QString date = QFileInfo(copy->path()).lastModified().date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    return RenameToFirstFreeName(*copy, [&](int n) {
        return dir.filePath(QStringLiteral("%1 (recovered %2%3)%4")
                                .arg(f.completeBaseName(), date, n == 1 ? QString() : QStringLiteral(", %1").arg(n),
                                     suffix));
    });
}

}  // namespace

QStringList RemoveOwnLeftovers(const QString& folder, QStringList* kept) {
    // ".X.CRF.Ab12Cd.compact.brevane-journal": the shape of the journal of a file made beside another.
    static const QRegularExpression journalName(
        QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.[a-z]+\\.brevane-journal\\z"));
    QStringList removed;
    const QDir dir(folder);
    auto remove = [&](const QString& path) {
        if (RemoveRegularFile(path)) removed << QFileInfo(path).fileName();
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
        const bool whole = present && S_ISREG(st.st_mode) && j->whole.exists() && MarkOf(path) == j->whole;
        const bool ours = !present || (S_ISREG(st.st_mode) && (!j->whole.exists() || whole));
        if (ours) {
            // A whole report may be all there is of it: it goes only when the file it was made
            // beside is the very report it copied, unchanged.
            const QString forName = dir.filePath(madeBeside(j->fileName));
            const bool proven = j->sameAs.exists() && MarkOf(forName) == j->sameAs;
            for (const Sidecar& s : SidecarsOf(path)) remove(s.path);
            if (whole && j->keep && !proven) {
                const QString visible = keepUnderVisibleName(dir, j->fileName, forName);
                // Without a name to take it stays, with its journal, for the next time.
                if (visible.isEmpty()) continue;
                if (kept) *kept << visible;
            } else {
                remove(path);
            }
        }
        lock->removeIfOurs();
        removed << name;
    }
    return removed;
}

}  // namespace brevane
