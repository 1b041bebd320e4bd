#include "ecr/ecr_pair.h"

#include "core/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace brevane {

namespace {

// ".CM123456.05A.Ab12Cd.partial": the final name, the pair's tag and the kind.
const QRegularExpression& ownName() {
    static const QRegularExpression re(
        QStringLiteral("\\A\\.(.+)\\.([A-Za-z0-9]{6})\\.(partial|ecr|pi|earlier)\\z"));
    return re;
}

// What builds left before the pair had names of its own: "CM123456.05A.partial", and the
// plain copy of a print-image file, "PI123456.05A.partial.ascii".
const QRegularExpression& olderName() {
    static const QRegularExpression re(QStringLiteral("\\A[^.].*\\.partial(?:\\.ascii)?\\z"));
    return re;
}

QString ownPath(const QString& finalPath, const QString& tag, const char* kind) {
    const QFileInfo f(finalPath);
    return f.absolutePath() + QStringLiteral("/.") + f.fileName() + QLatin1Char('.') + tag + QLatin1Char('.') +
           QLatin1String(kind);
}

void step(const QString& name) {
    if (EcrPairHooks::beforeStep) EcrPairHooks::beforeStep(name);
}

bool renameFile(const QString& from, const QString& to, QString* why) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// An ECR file begins with its type 1 record, a print with a page-control line.
bool looksLikeOurs(const QString& path, bool emptyCounts) {
    static const QByteArray ecrStart("1           1");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(ecrStart.size());
    if (head.isEmpty()) return emptyCounts;
    return head.at(0) == '\f' || ecrStart.startsWith(head);
}

// A step of the change of names that did not happen.
struct Refused {
    QString why;
};

}  // namespace

EcrPairFiles::EcrPairFiles(const QString& ecrPath, const QString& piPath)
    : ecrPath_(QFileInfo(ecrPath).absoluteFilePath()), piPath_(QFileInfo(piPath).absoluteFilePath()) {
    QString why;
    for (int attempt = 0; attempt < 5 && !pi_; ++attempt) {
        ecr_ = FileLock::createBeside(ecrPath_, QStringLiteral("partial"), &why);
        if (!ecr_) break;
        // The tag of the ECR file's own name is the pair's: ".<name>.<tag>.partial".
        const QString name = QFileInfo(ecr_->path()).fileName();
        tag_ = name.mid(name.size() - 14, 6);
        QFile pi(ownPath(piPath_, tag_, "partial"));
        if (pi.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            pi.close();
            pi_ = FileLock::lockExisting(pi.fileName(), nullptr, &why);
            if (pi_) break;
            pi.remove();
        } else {
            why = pi.errorString();
        }
        ecr_->removeIfOurs();
        ecr_.reset();
    }
    if (!ecr_ || !pi_)
        throw std::runtime_error(QStringLiteral("The files of this build could not be made in %1: %2")
                                     .arg(QDir::toNativeSeparators(QFileInfo(ecrPath_).absolutePath()), why)
                                     .toStdString());
    // Made for their owner alone, they take the permissions of any new file of the user's.
    const unsigned mode = FileLock::newFileMode();
    ecr_->setMode(mode);
    pi_->setMode(mode);
}

EcrPairFiles::~EcrPairFiles() {
    if (settled_) return;
    if (ecr_) ecr_->removeIfOurs();
    if (pi_) pi_->removeIfOurs();
}

QString EcrPairFiles::ecrPartial() const { return ecr_->path(); }

QString EcrPairFiles::piPartial() const { return pi_->path(); }

void EcrPairFiles::commit() {
    const QString ecrName = QFileInfo(ecrPath_).fileName();
    const QString piName = QFileInfo(piPath_).fileName();
    QString failedPath = piPath_;
    std::vector<QString> aside;  // final paths whose files stepped aside, in order
    auto refuseUnless = [](bool done, const QString& why) {
        if (!done) throw Refused{why};
    };
    try {
        QString why;
        // Both complete: from the second of these on, a kill leaves a pair the next build
        // finishes.
        step(QStringLiteral("complete ") + piName);
        refuseUnless(pi_->renameOver(ownPath(piPath_, tag_, "pi"), &why), why);
        failedPath = ecrPath_;
        step(QStringLiteral("complete ") + ecrName);
        refuseUnless(ecr_->renameOver(ownPath(ecrPath_, tag_, "ecr"), &why), why);
        // The earlier pair steps aside whole before either new file takes its name, so that no
        // moment shows a file of each.
        for (const QString& p : {ecrPath_, piPath_}) {
            if (!QFileInfo(p).isFile()) continue;
            failedPath = p;
            step(QStringLiteral("aside ") + QFileInfo(p).fileName());
            refuseUnless(renameFile(p, ownPath(p, tag_, "earlier"), &why), why);
            aside.push_back(p);
        }
        failedPath = piPath_;
        step(QStringLiteral("name ") + piName);
        refuseUnless(pi_->renameOver(piPath_, &why), why);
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
        bool restored = !pi_->isAt(piPath_) || pi_->renameOver(ownPath(piPath_, tag_, "pi"));
        for (auto it = aside.rbegin(); it != aside.rend(); ++it)
            restored = renameFile(ownPath(*it, tag_, "earlier"), *it, nullptr) && restored;
        QString message =
            QStringLiteral("%1 could not take its place: %2.").arg(QDir::toNativeSeparators(failedPath), why);
        if (restored) {
            message += QStringLiteral("  The files that were there are as they were.");
        } else {
            // Nothing more is moved: the next build in the folder completes the new pair.
            settled_ = true;
            message += QStringLiteral("  The next build in %1 completes the new pair.")
                           .arg(QDir::toNativeSeparators(QFileInfo(ecrPath_).absolutePath()));
        }
        throw std::runtime_error(message.toStdString());
    }
    settled_ = true;
    for (const QString& p : aside) {
        step(QStringLiteral("remove earlier ") + QFileInfo(p).fileName());
        QFile::remove(ownPath(p, tag_, "earlier"));
    }
}

QStringList RemoveEcrLeftovers(const QString& folder) {
    struct Member {
        QString name;
        QString finalPath;
        QString kind;
    };
    QStringList handled;
    const QDir dir(folder);
    std::map<QString, std::vector<Member>> pairs;  // by tag
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (const auto m = ownName().match(name); m.hasMatch()) {
            pairs[m.captured(2)].push_back({name, dir.filePath(m.captured(1)), m.captured(3)});
        } else if (olderName().match(name).hasMatch()) {
            const QString path = dir.filePath(name);
            const auto lock = FileLock::lockExisting(path, nullptr);
            if (!lock || !looksLikeOurs(path, false)) continue;
            lock->removeIfOurs();
            handled << name;
        }
    }
    for (const auto& [tag, members] : pairs) {
        // A pair another copy is still working on is left alone, and so is one that is not ours.
        std::vector<std::unique_ptr<FileLock>> locks;
        const Member* ecr = nullptr;
        const Member* pi = nullptr;
        for (const Member& m : members) {
            const QString path = dir.filePath(m.name);
            auto lock = FileLock::lockExisting(path, nullptr);
            const bool earlier = m.kind == QLatin1String("earlier");
            if (!lock || (!earlier && !looksLikeOurs(path, m.kind == QLatin1String("partial")))) break;
            if (m.kind == QLatin1String("ecr")) ecr = &m;
            if (m.kind == QLatin1String("pi")) pi = &m;
            locks.push_back(std::move(lock));
        }
        if (locks.size() != members.size()) continue;
        auto lockOf = [&](const Member* m) { return locks[static_cast<size_t>(m - members.data())].get(); };
        if (ecr) {
            // The pair was complete: it takes its names, as its build was doing. The ECR file it
            // replaces goes first, so that a kill between the two names never shows the new
            // print-image file beside the earlier ECR file.
            if (QFileInfo(ecr->finalPath).isFile() && !QFile::remove(ecr->finalPath)) continue;
            if (pi && !lockOf(pi)->renameOver(pi->finalPath)) continue;
            if (!lockOf(ecr)->renameOver(ecr->finalPath)) continue;
            handled << ecr->name;
            if (pi) handled << pi->name;
        }
        for (const Member& m : members) {
            if (ecr && (&m == ecr || &m == pi)) continue;
            // A file that had stepped aside for a pair that never took its names comes back.
            if (!ecr && m.kind == QLatin1String("earlier") && !QFileInfo::exists(m.finalPath)) {
                if (lockOf(&m)->renameOver(m.finalPath)) handled << m.name;
                continue;
            }
            lockOf(&m)->removeIfOurs();
            handled << m.name;
        }
    }
    return handled;
}

}  // namespace brevane
