#include "ecr/ecr_pair.h"

#include "core/failure_text.h"
#include "core/files/file_create.h"
#include "core/files/file_lock.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "ecr/ecr_names.h"
#include "ecr/ecr_pair_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace brevane {

namespace {

// ".CM123456.05A.Ab12Cd.brevane-new": the final name, the pair's tag and the kind.
QString workName(const QString& name, const QString& tag, const char* kind) {
    return QStringLiteral(".") + name + QLatin1Char('.') + tag + QStringLiteral(".brevane-") + QLatin1String(kind);
}

QString workPath(const QString& finalPath, const QString& tag, const char* kind) {
    const QFileInfo f(finalPath);
    return f.absolutePath() + QLatin1Char('/') + workName(f.fileName(), tag, kind);
}

const QRegularExpression& journalName() {
    static const QRegularExpression re(QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.brevane-journal\\z"));
    return re;
}

// Before each step of a change of names: the windows paint (a step syncs a file or the folder,
// which takes a while on a slow disk), then a test may look.
void step(const QString& name) {
    YieldToWindows();
    if (EcrPairHooks::beforeStep) EcrPairHooks::beforeStep(name);
}

bool renameFile(const QString& from, const QString& to, QString* why) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (why) *why = WriteFailureText(errno);
    return false;
}

// Something stands under the name, a link that leads nowhere included.
bool present(const QString& path) {
    const QFileInfo f(path);
    return f.exists() || f.isSymLink();
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// A step of the change of names that did not happen.
struct Refused {
    QString why;
};

}  // namespace

EcrPairFiles::EcrPairFiles(const QString& ecrPath, const QString& piPath)
    : ecrPath_(QFileInfo(ecrPath).absoluteFilePath()), piPath_(QFileInfo(piPath).absoluteFilePath()) {
    QString why;
    for (int attempt = 0; attempt < 5 && !pi_; ++attempt) {
        // The journal comes first, whole, and reaches the disk with its name: every file of
        // this pair carries its tag, and is known by it as the program's own.
        tag_ = NewJournalTag();
        EcrPairJournal j;
        j.tag = tag_;
        j.ecrName = fileName(ecrPath_);
        j.piName = fileName(piPath_);
        journalBytes_ = j.firstBlock();
        bool taken = false;
        journal_ = CreateFileHolding(workPath(ecrPath_, tag_, "journal"), journalBytes_, &taken, &why);
        if (!journal_) {
            if (taken) continue;
            break;
        }
        ecr_ = FileLock::createNew(workPath(ecrPath_, tag_, "new"), &taken, &why);
        if (ecr_) pi_ = FileLock::createNew(workPath(piPath_, tag_, "new"), &taken, &why);
        if (pi_) break;
        const bool ecrGone = !ecr_ || ecr_->removeIfOurs();
        ecr_.reset();
        // A new file that stays is named by the journal, whose naming never began: both stay, for
        // the recovery to remove.
        if (ecrGone) journal_->removeIfOurs();
        journal_.reset();
        if (!taken) break;
    }
    if (!pi_)
        throw std::runtime_error(QStringLiteral("The files of this build could not be made in %1: %2.  %3")
                                     .arg(QDir::toNativeSeparators(QFileInfo(ecrPath_).absolutePath()), why,
                                          WriteFailureStepFor(why))
                                     .toStdString());
    // Made for their owner alone, they take the permissions of any new file of the user's.
    const unsigned mode = FileLock::newFileMode();
    ecr_->setMode(mode);
    pi_->setMode(mode);
}

EcrPairFiles::~EcrPairFiles() {
    if (settled_) return;
    // The new files first: a journal without them is only removed by the recovery, and one stays
    // while either of them does, for the recovery to remove it.
    const bool ecrGone = !ecr_ || ecr_->removeIfOurs();
    const bool piGone = !pi_ || pi_->removeIfOurs();
    if (journal_ && ecrGone && piGone) journal_->removeIfOurs();
}

QString EcrPairFiles::ecrPartial() const { return ecr_->path(); }

QString EcrPairFiles::piPartial() const { return pi_->path(); }

void EcrPairFiles::commit() {
    const QString ecrName = fileName(ecrPath_);
    const QString piName = fileName(piPath_);
    QString failedPath = ecrPath_;
    std::vector<QString> aside;  // final paths whose files stepped aside, in order
    auto refuseUnless = [](bool done, const QString& why) {
        if (!done) throw Refused{why};
    };
    try {
        QString why;
        // What the change is to do reaches the disk before any name changes: from here on a
        // kill leaves a change the recovery finishes.
        EcrPairJournal j;
        j.tag = tag_;
        j.ecrName = ecrName;
        j.piName = piName;
        j.newEcr = MarkOf(ecr_->path());
        j.newPi = MarkOf(pi_->path());
        j.earlierEcr = MarkOf(ecrPath_);
        j.earlierPi = MarkOf(piPath_);
        step(QStringLiteral("journal ") + ecrName);
        const QByteArray naming = j.namingBlock(journalBytes_);
        refuseUnless(journal_->append(naming, &why), why);
        journalBytes_ += naming;
        // The earlier pair steps aside whole before either new file takes its name, so that no
        // moment shows a file of each.
        for (const auto& [p, earlier] : {std::pair{ecrPath_, j.earlierEcr}, std::pair{piPath_, j.earlierPi}}) {
            if (!earlier.exists()) continue;
            failedPath = p;
            step(QStringLiteral("aside ") + fileName(p));
            refuseUnless(renameFile(p, workPath(p, tag_, "earlier"), &why), why);
            aside.push_back(p);
        }
        failedPath = piPath_;
        step(QStringLiteral("name ") + piName);
        refuseUnless(pi_->renameOver(piPath_, &why), why);
        // A print-image file whose name the folder could not keep leaves it again: the ECR file
        // takes its name only once the disk has the other's.
        if (const int error = pi_->nameNotMadeSure(); error != 0) throw Refused{WriteFailureText(error)};
        failedPath = ecrPath_;
        step(QStringLiteral("name ") + ecrName);
        refuseUnless(ecr_->renameOver(ecrPath_, &why), why);
    } catch (...) {
        QString why;
        try {
            throw;
        } catch (const Refused& r) {
            why = r.why;
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
        // Back as it was: the new print-image file leaves the name it took, the earlier files
        // come back.
        bool restored = !pi_->isAt(piPath_) || pi_->renameOver(workPath(piPath_, tag_, "new"));
        for (auto it = aside.rbegin(); it != aside.rend(); ++it)
            restored = renameFile(workPath(*it, tag_, "earlier"), *it, nullptr) && restored;
        QString message =
            QStringLiteral("%1 could not take its place: %2.").arg(QDir::toNativeSeparators(failedPath), why);
        if (restored) {
            message += QStringLiteral("  The files that were there are as they were.");
        } else {
            // Nothing more is moved here: the journal stays, and the recovery completes the pair.
            settled_ = true;
            message += QStringLiteral("  The new pair takes its names in %1 when the program next starts or opens "
                                      "the report.")
                           .arg(QDir::toNativeSeparators(QFileInfo(ecrPath_).absolutePath()));
        }
        throw std::runtime_error((message + QStringLiteral("  ") + WriteFailureStepFor(why)).toStdString());
    }
    settled_ = true;
    if (const int error = ecr_->nameNotMadeSure(); error != 0) {
        // Both files have their names, which the disk could not make sure of. The earlier files
        // and the journal stay: the recovery finishes the change (the folder synced again, they
        // go) when the program next starts or opens the report.
        throw EcrPairNotMadeSure(
            QStringLiteral("%1 and %2 took their names, but the disk could not make sure of them: %3.  %4")
                .arg(QDir::toNativeSeparators(ecrPath_), QDir::toNativeSeparators(piPath_), WriteFailureText(error),
                     WriteFailureStep(error))
                .toStdString(),
            error);
    }
    bool earlierGone = true;
    for (const QString& p : aside) {
        step(QStringLiteral("remove earlier ") + fileName(p));
        // An earlier print-image file of hundreds of megabytes takes the system a while to free:
        // the windows paint meanwhile.
        const QString earlier = workPath(p, tag_, "earlier");
        earlierGone = RunBesideTheWindows([&earlier] { return QFile::remove(earlier); }) && earlierGone;
    }
    // An earlier file that stays is named by the journal, which stays too: the recovery removes
    // both when the program next starts or opens the report. The new pair has its names either way.
    if (!earlierGone) return;
    step(QStringLiteral("remove journal ") + ecrName);
    journal_->removeIfOurs();
}

namespace {

// Finishes or undoes the change of names of one journal in the folder.
class JournalRecovery {
public:
    JournalRecovery(const QDir& dir, QStringList& handled, QStringList* said)
        : dir_(dir), handled_(handled), said_(said) {}

    void recover(const QString& name) {
        std::unique_ptr<FileLock> lock;
        const std::optional<QByteArray> bytes = ReadJournal(dir_.filePath(name), &lock);
        if (!bytes) return;
        if (bytes->isEmpty()) {
            // On a disk that makes no file without a name (a FAT stick), the journal is made under
            // its name and then written: a run killed between the two leaves it empty, before any
            // file of the pair was made, so it names nothing to finish or undo.
            const QString made = name.chopped(QStringLiteral("journal").size()) + QStringLiteral("new");
            if (!present(dir_.filePath(made)) && lock->removeIfOurs()) handled_ << name;
            return;
        }
        const auto j = EcrPairJournal::read(*bytes);
        // Only a journal whose own name is the one it names is the program's.
        if (!j || workName(j->ecrName, j->tag, "journal") != name) return;
        members_ = {Member{dir_.filePath(j->ecrName), dir_.filePath(workName(j->ecrName, j->tag, "new")),
                           dir_.filePath(workName(j->ecrName, j->tag, "earlier")), j->newEcr, j->earlierEcr},
                    Member{dir_.filePath(j->piName), dir_.filePath(workName(j->piName, j->tag, "new")),
                           dir_.filePath(workName(j->piName, j->tag, "earlier")), j->newPi, j->earlierPi}};
        allDone_ = true;
        if (!j->naming) {
            // Stopped before both files were complete: no name had changed, the new files go.
            for (const Member& m : members_)
                if (present(m.newPath)) remove(m.newPath);
        } else if (canFinish()) {
            if (!finish()) {
                say(QStringLiteral("Could not finish an interrupted change of names: the new %2 and %3 in %1 wait "
                                   "under names of the program's own until it is tried again."),
                    *j);
                return;
            }
            say(QStringLiteral("Finished an interrupted change of names: %2 and %3 in %1 are the new pair."), *j);
        } else {
            undo();
            if (!allDone_) {
                say(QStringLiteral("Could not undo an interrupted change of names: %2 and %3 in %1 are put back as "
                                   "they were when it is tried again."),
                    *j);
                return;
            }
            say(QStringLiteral("Undid an interrupted change of names: %2 and %3 in %1 are as they were before it."),
                *j);
        }
        // What could not be removed, or names that may not last, keep the journal that names them
        // for the next look.
        if (allDone_ && lock->removeIfOurs()) handled_ << name;
    }

private:
    struct Member {
        QString finalPath;
        QString newPath;
        QString earlierPath;
        FileMark newMark;
        FileMark earlierMark;
    };

    void remove(const QString& path) {
        if (RemoveRegularFile(path)) handled_ << fileName(path);
        else allDone_ = false;
    }
    bool move(const QString& from, const QString& to) {
        if (!renameFile(from, to, nullptr)) {
            allDone_ = false;
            return false;
        }
        handled_ << fileName(from);
        return true;
    }
    // The folder's new names reach the disk before the journal that names them goes.
    void syncFolder() {
        if (!SyncFolderOf(members_[0].finalPath)) allDone_ = false;
    }
    void say(const QString& text, const EcrPairJournal& j) {
        if (said_) *said_ << text.arg(QDir::toNativeSeparators(dir_.absolutePath()), j.ecrName, j.piName);
    }

    // Both new files are whole, and every final name a new file has yet to take holds nothing
    // or the very file the change recorded there.
    bool canFinish() const {
        for (const Member& m : members_) {
            const bool waiting = present(m.newPath);
            if (MarkOf(waiting ? m.newPath : m.finalPath) != m.newMark) return false;
            if (waiting && present(m.finalPath) &&
                (!m.earlierMark.exists() || present(m.earlierPath) || MarkOf(m.finalPath) != m.earlierMark))
                return false;
        }
        return true;
    }

    // The remaining steps of the change, in its order.
    bool finish() {
        bool done = true;
        for (const Member& m : members_)
            if (present(m.newPath) && present(m.finalPath)) done = move(m.finalPath, m.earlierPath) && done;
        for (const Member* m : {&members_[1], &members_[0]})
            if (done && present(m->newPath)) done = move(m->newPath, m->finalPath);
        syncFolder();
        if (!done) return false;
        for (const Member& m : members_)
            if (m.earlierMark.exists() && present(m.earlierPath) && MarkOf(m.earlierPath) == m.earlierMark)
                remove(m.earlierPath);
        return true;
    }

    // The earlier files come back where nothing or a new file of this change stands; the new
    // files go. A file the change did not record is never replaced nor removed.
    void undo() {
        for (const Member& m : members_) {
            const bool newAtFinal = MarkOf(m.finalPath) == m.newMark;
            const bool earlierAside =
                m.earlierMark.exists() && present(m.earlierPath) && MarkOf(m.earlierPath) == m.earlierMark;
            if (earlierAside && (newAtFinal || !present(m.finalPath)))
                move(m.earlierPath, m.finalPath);
            else if (newAtFinal && !m.earlierMark.exists())
                remove(m.finalPath);
            if (present(m.newPath) && MarkOf(m.newPath) == m.newMark) remove(m.newPath);
        }
        syncFolder();
    }

    const QDir& dir_;
    QStringList& handled_;
    QStringList* said_;
    std::array<Member, 2> members_;
    // Every step of the journal at hand was taken: the journal may go.
    bool allDone_ = true;
};

}  // namespace

QStringList RecoverEcrPairs(const QString& folder, QStringList* said) {
    QStringList handled;
    const QDir dir(folder);
    const QStringList names = HiddenJournalNamesIn(folder);
    JournalRecovery journals(dir, handled, said);
    for (const QString& name : names)
        if (journalName().match(name).hasMatch()) journals.recover(name);
    return handled;
}

}  // namespace brevane
