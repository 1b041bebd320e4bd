#include "core/own_leftovers.h"

#include "core/file_journal.h"
#include "core/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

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
