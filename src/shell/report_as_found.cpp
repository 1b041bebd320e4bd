// The report as Open found it, with another program's change cut short beside it, kept under names
// that say so once that change is taken back: second names of the report and its journal, or, on
// a disk that makes none, copies compared byte for byte and synced before they take the names.
#include "shell/report_judgement_parts.h"

#include "core/db/engine_handle.h"
#include "core/files/file_create.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "core/long_operation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

// True when the names stand for one file (a second name, made by a link).
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {


// True for a failure to give a file a second name that says its file system makes none: EPERM on
// a FAT or exFAT stick, ENOTSUP (EOPNOTSUPP) or EXDEV on others. Any other (a full disk, a folder
// that may not be written) is a cause to tell.
bool makesNoSecondNames(int error) { return error == EPERM || error == ENOTSUP || error == EXDEV; }

// True when the two files hold the same bytes, read in pieces through the database engine's
// handles: the report is held by the engine's locks while it is kept as found, and a plain handle
// of it, once closed, would let them go.
bool sameBytes(const QString& a, const QString& b) {
    const db::ReadOnlyHandle first(a), second(b);
    const std::optional<qint64> size = first.size();
    if (!size || size != second.size()) return false;
    constexpr qint64 kPiece = 1 << 20;
    // The windows paint between the pieces of a large report.
    PacedYield paint;
    for (qint64 at = 0; at < *size; at += kPiece) {
        paint();
        const std::optional<QByteArray> x = first.read(at, std::min(kPiece, *size - at));
        const std::optional<QByteArray> y = second.read(at, std::min(kPiece, *size - at));
        if (!x || !y || *x != *y) return false;
    }
    return true;
}

// A copy of the file at from as it was found, under a hidden name of the program's own beside it
// (BesideFile), whole and with the file's permissions and time: asFound, the bytes the facts read of
// it (the journal), or, without them, what the file holds, read through the engine's handle. It is
// compared with the file byte for byte once written, for another program may have written the file
// meanwhile (a FAT disk's times would not tell within two seconds). Null, with why, when it could
// not be made so (notWritten: it could not be made or written); nothing of it is left then.
std::unique_ptr<BesideFile> hiddenCopyAsFound(const QString& from, const QByteArray* asFound, QString* why,
                                              bool* notWritten) {
    std::unique_ptr<BesideFile> copy = BesideFile::create(from, QString::fromLatin1(kAsFoundCopyKind), why);
    *notWritten = !copy;
    if (!copy) return nullptr;
    auto fail = [&](const QString& cause, bool written = false) {
        *why = cause;
        *notWritten = written;
        copy->removeIfOurs();
        return nullptr;
    };
    struct stat st {};
    const bool stood = ::stat(QFile::encodeName(from).constData(), &st) == 0;
    if (stood) copy->setMode(st.st_mode & 07777);
    QString failed;
    if (asFound) {
        if (!copy->append(*asFound, &failed, false)) return fail(failed, true);
    } else {
        PacedYield paint;
        if (!db::Database::readFileThroughEngine(from, -1, [&](const QByteArray& piece) {
                paint();
                return copy->append(piece, &failed, false);
            }))
            return failed.isEmpty() ? fail(CouldNotBeReadCause(from)) : fail(failed, true);
    }
    if (asFound ? BytesOf(copy->path()) != *asFound || BytesOf(from) != *asFound : !sameBytes(copy->path(), from))
        return fail(ChangedWhileCopiedCause(from));
    if (stood) {
        const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        ::futimens(copy->descriptor(), times);
    }
    return copy;
}

// What stands under a name the file as found (or its journal) is to be kept under.
enum class Standing {
    Nothing,  // nothing: the name is free
    AsFound,  // the file as found: a second name of it, or a copy byte for byte (asFound, the bytes
              // the facts read of it; without them, what the file holds) that an earlier Open
              // killed on the way gave it
    Other,    // anything else, which keeps the name
};
Standing standingAt(const QString& name, const QString& original, const QByteArray* asFound) {
    if (!NonFileKindAt(name).isEmpty()) return Standing::Other;
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) return errno == ENOENT ? Standing::Nothing : Standing::Other;
    if (SameFile(name, original)) return Standing::AsFound;
    if (asFound)
        return st.st_size == asFound->size() && BytesOf(name) == *asFound ? Standing::AsFound : Standing::Other;
    return sameBytes(name, original) ? Standing::AsFound : Standing::Other;
}

}  // namespace

std::function<int(const char* from, const char* to)> SecondNameCall = ::link;

AsFoundNames::~AsFoundNames() {
    if (kept_) return;
    while (!named_.empty()) dropLast();
}

AsFoundNames::Outcome AsFoundNames::give(const QString& from, const QByteArray* asFound, const QString& to,
                                         QString* why) {
    if (!copies_) {
        if (FileStepHooks::before) FileStepHooks::before("link", to);
        if (SecondNameCall(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            named_.push_back({to, from, nullptr});
            return Outcome::Given;
        }
        const int failed = errno;
        if (failed == EEXIST) return Outcome::Taken;
        if (!makesNoSecondNames(failed)) {
            *why = WriteFailureText(failed);
            return *why == WriteFailureText(ENOSPC) ? Outcome::NotWritten : Outcome::Failed;
        }
        copies_ = true;
    }
    // A copy not yet named is tried again under the next name.
    std::unique_ptr<BesideFile>& copy = hidden_[from];
    bool notWritten = false;
    if (!copy && !(copy = hiddenCopyAsFound(from, asFound, why, &notWritten)))
        return notWritten ? Outcome::NotWritten : Outcome::Failed;
    bool taken = false;
    if (!copy->renameToFree(to, &taken, why)) return taken ? Outcome::Taken : Outcome::NotWritten;
    named_.push_back({to, from, std::move(copy)});
    hidden_.erase(from);
    return Outcome::Given;
}

void AsFoundNames::dropLast() {
    Named& last = named_.back();
    // What cannot go stays a whole copy of the report or its journal as found, under a name that
    // says so, or hidden and named by its own journal for the next look: nothing is lost.
    if (last.copy) last.copy->removeIfOurs();
    else if (SameFile(last.name, last.of)) RemoveRegularFile(last.name);
    named_.pop_back();
}

namespace {

// A name the file as found may be kept under (AsFoundNameFor), and what stands under it and under
// its journal's name.
struct AsFoundName {
    int n = 0;
    QString name;
    Standing file = Standing::Nothing, journal = Standing::Nothing;
};

// The first name from the nth on that the file as found and its journal may be kept under, today:
// one where nothing stands, or what an earlier Open killed on the way gave the journal, or both
// files. A file kept there without its journal is the preparer's to complete, not the program's,
// and anything else keeps its name. Empty when every such name is taken.
AsFoundName firstFreeAsFoundName(const FamilyFacts& f, int from) {
    const QDate today = QDate::currentDate();
    for (int n = from; n < 1000; ++n) {
        AsFoundName at{n, AsFoundNameFor(f.path, today, n)};
        const QString journal = JournalOf(at.name);
        bool otherBeside = false;
        for (const Sidecar& s : SidecarsOf(at.name)) otherBeside = otherBeside || s.path != journal;
        at.journal = standingAt(journal, f.journal, &f.journalBytes);
        at.file = standingAt(at.name, f.path, nullptr);
        if (otherBeside || at.journal == Standing::Other || at.file == Standing::Other ||
            (at.file == Standing::AsFound && at.journal == Standing::Nothing))
            continue;
        return at;
    }
    return {};
}

}  // namespace

QString AsFoundNameToKeep(const FamilyFacts& f) { return firstFreeAsFoundName(f, 1).name; }

// Keeps the file as found and its journal beside it under the first name that may take them
// (firstFreeAsFoundName), replacing nothing, the journal's first, so that no kill leaves the file
// under that name without its journal: second names of the same two files, or copies on a disk that
// makes none (AsFoundNames). A name an earlier Open killed on the way gave the journal, or both
// files, is taken again. The name; empty with why when none could be given (notWritten: a name or a
// copy could not be written), and then nothing given for it is left.
QString KeepAsFound(const FamilyFacts& f, AsFoundNames& names, QString* why, bool* notWritten) {
    using Outcome = AsFoundNames::Outcome;
    *notWritten = false;
    for (int n = 1;;) {
        const AsFoundName at = firstFreeAsFoundName(f, n);
        if (at.name.isEmpty()) break;
        n = at.n + 1;
        if (at.journal == Standing::Nothing) {
            const Outcome given = names.give(f.journal, &f.journalBytes, JournalOf(at.name), why);
            if (given == Outcome::Taken) continue;
            *notWritten = given == Outcome::NotWritten;
            if (given != Outcome::Given) return {};
        }
        if (at.file == Standing::Nothing) {
            const Outcome given = names.give(f.path, nullptr, at.name, why);
            if (given != Outcome::Given && at.journal == Standing::Nothing) names.dropLast();
            if (given == Outcome::Taken) continue;
            *notWritten = given == Outcome::NotWritten;
            if (given != Outcome::Given) return {};
        }
        // Both names are on the disk before the copy takes the report's: a folder that cannot keep
        // them keeps the report and its journal as found, and what was given goes (AsFoundNames).
        if (!SyncFolderOf(at.name)) {
            *why = WriteFailureText(errno);
            *notWritten = true;
            return {};
        }
        return at.name;
    }
    *why = EveryNameTakenCause();
    return {};
}

QString AsFoundNameFor(const QString& path, const QDate& found, int n) {
    const QFileInfo f(path);
    const QString suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    return f.dir().filePath(QStringLiteral("%1 (as found %2%3)%4")
                                .arg(f.completeBaseName(), found.toString(QStringLiteral("yyyy-MM-dd")),
                                     n == 1 ? QString() : QStringLiteral(", %1").arg(n), suffix));
}

}  // namespace brevane
