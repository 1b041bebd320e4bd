#include "core/files/beside_file.h"

#include "core/files/file_create.h"
#include "core/files/file_journal.h"
#include "core/files/sidecars.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace brevane {

namespace {

// Another copy of the program may have taken the name drawn: a few are tried.
constexpr int kAttempts = 5;

}  // namespace

BesideFile::BesideFile(FileLock&& made, std::unique_ptr<FileLock> journal, QByteArray journalBytes)
    : FileLock(std::move(made)),
      journal_(std::move(journal)),
      journalBytes_(std::move(journalBytes)) {}

BesideFile::~BesideFile() {
    // A file that neither took its name nor was removed is abandoned: what of it cannot be
    // removed stays named by its journal, which the next look at the folder's leftovers finds.
    if (journal_) removeIfOurs();
}

std::unique_ptr<BesideFile> BesideFile::create(const QString& file, const QString& kind, QString* why,
                                               const QString& source) {
    const QFileInfo f(file);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString path = f.absolutePath() + QStringLiteral("/.") + f.fileName() + QLatin1Char('.') +
                             NewJournalTag() + QLatin1Char('.') + kind;
        BesideFileJournal j;
        j.fileName = QFileInfo(path).fileName();
        if (!source.isEmpty()) j.source = QFileInfo(source).absoluteFilePath();
        const QByteArray first = j.firstBlock();
        // The journal comes first, whole from the moment it has a name: only then is the file
        // it names made. Neither is synced to the disk. A kill loses nothing the program wrote;
        // a power cut that loses the journal's block leaves at most the file without a journal,
        // a hidden file of the program's own that no later run removes: no preparer's file is
        // ever taken for the program's, and no report is lost, for a file that may be the only
        // copy of a report has its journal synced before it takes its name.
        bool taken = false;
        std::unique_ptr<FileLock> journal =
            CreateFileHolding(QFileInfo(path).dir().filePath(BesideFileJournal::nameFor(j.fileName)), first, &taken,
                              why, false);
        if (!journal) {
            if (taken) continue;
            return nullptr;
        }
        std::unique_ptr<FileLock> made = FileLock::createNew(path, &taken, why);
        if (!made) {
            // A journal that stays names a file that never was, and goes with the next look.
            journal->removeIfOurs();
            if (taken) continue;
            return nullptr;
        }
        return std::unique_ptr<BesideFile>(
            new BesideFile(std::move(*made), std::move(journal), first));
    }
    if (why) *why = QStringLiteral("no file of our own could be made beside %1").arg(file);
    return nullptr;
}

bool BesideFile::takingName(QString* why) {
    if (!journal_ || journaledWhole_) return true;
    BesideFileJournal j;
    j.fileName = QFileInfo(path()).fileName();
    j.whole = whole_ = MarkOf(path());
    const QByteArray block = j.wholeBlock(journalBytes_);
    // The block reaches the disk before the file takes its name only where the file may be all
    // there is of a report. A disk that refuses the block keeps the file from the name all the
    // same: it refused a write of this command, which the command tells.
    if (!journal_->append(block, why, mayBeOnlyCopy_)) return false;
    journalBytes_ += block;
    journaledWhole_ = true;
    return true;
}

bool BesideFile::othersGone() {
    if (!journal_) return true;
    bool gone = true;
    for (const Sidecar& s : SidecarsOf(path()))
        // What is no file (a folder) under such a name is not the engine's, and stays.
        if (!RemoveRegularFile(s.path) && errno != EISDIR && errno != ENOENT) gone = false;
    return gone;
}

void BesideFile::settled() {
    if (!journal_) return;
    // A journal that stays names a file no longer under that name, and goes with the next look.
    journal_->removeIfOurs();
    journal_.reset();
}

}  // namespace brevane
