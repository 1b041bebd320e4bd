#include "shell/report_judgement.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/rollback_journal.h"
#include "core/files/file_create.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "core/long_operation.h"
#include "shell/closed_report_marks.h"
#include "shell/copy_naming.h"
#include "shell/report_tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

// What becomes of the file, and of what stands beside it (its journal or "-wal", and the "-shm"
// index of a "-wal" where one stands).
QString consequence(JudgedFor use, const QString& path, const QString& beside, const QString& shm = {}) {
    const QString left = beside.isEmpty() ? QStringLiteral("it is left as it is")
                         : shm.isEmpty()  ? QStringLiteral("it and %1 are left as they are").arg(beside)
                                          : QStringLiteral("it, %1 and %2 are left as they are").arg(beside, shm);
    switch (use) {
    case JudgedFor::Open: return QStringLiteral("It is not opened; %1.").arg(left);
    case JudgedFor::Import: return QStringLiteral("Nothing is imported from it; %1.").arg(left);
    case JudgedFor::Replace: return QStringLiteral("%1 is not replaced; %2.").arg(path, left);
    }
    return {};
}

// How Open tells of a change of the report a program never finished, begun when began says:
// what became of it follows.
QString unfinished(const QString& path, const QString& began) {
    return QStringLiteral("A change of the cost report file %1 begun %2 was not finished: the program writing it was "
                          "stopped (ended, or the computer went down) before it")
        .arg(path, began);
}

// What Open or the import says of another program's change cut short, begun when began says,
// that may have left the report half changed.
QString othersChange(const QString& path, const QString& journal, const QString& began) {
    return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change that a program other "
                          "than Brevane 2088 began %3 and never finished (it was stopped, or the computer went down), "
                          "which may have left the report half changed.  Nothing shows it to be another file's "
                          "journal, nor this report's in another state.")
        .arg(journal, path, began);
}

// What Open says once it has taken back another program's change on a copy that took the name,
// keeping the file as found under the name keptAs, its journal beside it.
QString takenBackText(const QString& path, const QString& journal, const QString& began, const QString& keptAs) {
    return othersChange(path, journal, began) +
           QStringLiteral("  Brevane 2088 took that change back on a copy of the report, checked it, and opened it as "
                          "%1, which is as it was before that change.  The report as it was found is kept as %2, with "
                          "that journal beside it as %3.")
               .arg(path, keptAs, JournalOf(keptAs));
}

// What the preparer can do about a report that is damaged, or that a change stands beside which
// leaves it damaged. A file that was to be replaced needs nothing: the command says to choose
// another name.
QString useABackup(JudgedFor use) { return use == JudgedFor::Replace ? QString() : db::UseABackupText(); }

}  // namespace

QString VerdictText(FileVerdict verdict, JudgedFor use, const QString& path, const QString& beside,
                    const QString& detail) {
    const QString then = QStringLiteral("  ") + consequence(use, path, beside);
    const QString tryAgain =
        QStringLiteral("  Move %1 out of the folder (it may belong to a file kept elsewhere)%2.")
            .arg(beside, use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    switch (verdict) {
    case FileVerdict::Unjudged:
        return QStringLiteral("The cost report file %1 could not be judged.%2").arg(path, then);
    case FileVerdict::AsClosed:
    case FileVerdict::Sound: return {};
    case FileVerdict::OwnJournal:
        if (use == JudgedFor::Import)
            return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, left "
                                  "when a program writing it ended).%3  Open %1 in Brevane 2088 once, which puts it "
                                  "back as it was last saved, then import from it.")
                .arg(path, beside, then);
        if (use == JudgedFor::Replace) return {};
        return unfinished(path, detail) +
               QStringLiteral(" could.  Its journal %1 put the report back as it was last saved, and is gone; what "
                              "that change wrote is not in the report.")
                   .arg(beside);
    case FileVerdict::UnplayedJournal:
        if (use == JudgedFor::Import)
            return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change that was stopped "
                                  "before it wrote anything into the file, which the database engine removes as it "
                                  "reads the file.%3  Open %2 in Brevane 2088 once, then import from it.")
                .arg(beside, path, then);
        if (use == JudgedFor::Replace) return {};
        return unfinished(path, detail) +
               QStringLiteral(" wrote anything into the report, which is as it was last saved.  Its journal %1 put "
                              "nothing back, and is gone.")
                   .arg(beside);
    case FileVerdict::SpentJournal:
        if (use == JudgedFor::Import)
            return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change of several files "
                                  "at once that was finished, which the database engine removes as it reads the "
                                  "file.%3  Open %2 in Brevane 2088 once, then import from it.")
                .arg(beside, path, then);
        return {};
    case FileVerdict::OthersJournal:
        if (use == JudgedFor::Open)
            return othersChange(path, beside, detail) +
                   QStringLiteral("  It is not opened; it and %1 are left as they are.  Open it again to have Brevane "
                                  "2088 take that change back, or open it in the program that was making the change, "
                                  "which takes it back in the report itself.")
                       .arg(beside);
        return othersChange(path, beside, detail) + then +
               QStringLiteral("  Open %1 in Brevane 2088 once, which offers to take that change back, then %2.")
                   .arg(path, use == JudgedFor::Import ? QStringLiteral("import from it")
                                                       : QStringLiteral("try again"));
    case FileVerdict::OthersChangeTakenBack:
        // Told once the copy has the name, with where the file as found is kept (takenBackText).
        return othersChange(path, beside, detail);
    case FileVerdict::SeveralFilesJournal:
        return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change that another program "
                              "was making to several files at once (%3), which it never finished.  Brevane 2088 makes "
                              "no such change, and no file of it can be put back alone.%4  Open %2 in the program that "
                              "made that change, which takes it back in every file it changed, then try again.")
            .arg(beside, path, detail, then);
    case FileVerdict::InWalMode:
        if (use == JudgedFor::Import)
            return QStringLiteral("The cost report file %1 is in SQLite's WAL journal mode, which another program set "
                                  "(Brevane 2088 keeps a report in one file, with a rollback journal).%2  Open %1 in "
                                  "Brevane 2088 once, which writes what it holds into one file, then import from it.")
                .arg(path, then);
        if (use == JudgedFor::Replace) return {};
        return QStringLiteral("The report file %1 was in SQLite's WAL journal mode, which another program set.  "
                              "Brevane 2088 checked it and put it back into one file with a rollback journal, as it "
                              "keeps every report.")
            .arg(path);
    case FileVerdict::UnprovenWal:
        return QStringLiteral("%2 stands beside the cost report file %1, which another program put in SQLite's WAL "
                              "journal mode: changes that a program left there when it ended before writing them into "
                              "a file.  A \"-wal\" does not name the file it belongs to, so nothing shows that they are "
                              "changes of %1.  %3  If they are, open %1 in the program that made them and close it "
                              "there, which writes them into the file, then try again; to %4 %1 as it stood without "
                              "them, move %2 out of the folder (it may belong to a file kept elsewhere), then try "
                              "again.")
            .arg(path, beside, consequence(use, path, beside, detail),
                 use == JudgedFor::Import ? QStringLiteral("import from") : QStringLiteral("open"));
    case FileVerdict::NotAReport:
    case FileVerdict::ForeignObjects:
    case FileVerdict::MissingTables:
    case FileVerdict::BrokenFieldRules:
    case FileVerdict::BrokenContent: return detail;
    case FileVerdict::Held: return detail;
    case FileVerdict::NotAFileBeside:
        return QStringLiteral("%1 stands beside %2 and is %3, not a file; ").arg(beside, path, detail) +
               (use == JudgedFor::Replace ? QStringLiteral("%1 is not replaced.").arg(path)
                : use == JudgedFor::Import
                    ? QStringLiteral("the database engine would take it for part of %1, so nothing is imported from "
                                     "%1; it is left as it is.")
                          .arg(path)
                    : QStringLiteral("the database engine would take it for part of %1, so %1 is not opened; it is "
                                     "left as it is.")
                          .arg(path)) +
               (use == JudgedFor::Replace ? QString()
                                          : QStringLiteral("  Move %1 out of the folder, then try again.").arg(beside));
    case FileVerdict::ForeignJournal:
        return QStringLiteral("%1 stands beside the cost report file %2, but nothing shows it to be the journal of a "
                              "change of %2: %3.  The database engine would play it back into %2 and write over the "
                              "report pages of another file, or of %2 as it stood at another time.%4  A report "
                              "restored from a backup, or copied from elsewhere, needs no journal of a later change: "
                              "move %1 out of the folder (it may belong to a file kept elsewhere)%5.")
            .arg(beside, path, detail, then,
                 use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    case FileVerdict::JournalDamages:
        return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, left "
                              "when a program writing it ended), and the file that journal puts back is not whole "
                              "(%3).%4%5")
            .arg(path, beside, detail, then, useABackup(use));
    case FileVerdict::ForeignWal:
        return QStringLiteral("%1 stands beside the cost report file %2, but it is none of its own: %3.  Nothing of it "
                              "is read into %2.%4%5")
            .arg(beside, path,
                 detail.isEmpty() ? QStringLiteral("%1 is kept in one file with a rollback journal, so what %2 holds "
                                                   "belongs to another file, or is in %1 already")
                                        .arg(path, beside)
                                  : detail,
                 then, tryAgain);
    case FileVerdict::WalKeptOpen:
        return QStringLiteral("Another program keeps the report file %1 open in SQLite's WAL journal mode, with %2 "
                              "beside it, so what %2 holds cannot be written into the report file.  %3  Try again "
                              "once that program has let the file go.")
            .arg(path, beside, consequence(use, path, beside, detail));
    case FileVerdict::WalDamages:
        return QStringLiteral("The cost report file %1, read with the changes in %2 beside it, is not whole (%3).%4%5")
            .arg(path, beside, detail, then, useABackup(use));
    case FileVerdict::Damaged:
        return db::DamagedFileText(path, detail) + then + useABackup(use);
    case FileVerdict::NeedsWriteAccess:
        if (beside == JournalOf(path))
            return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, "
                                  "left when a program writing it ended).  Putting the file back as it was last saved "
                                  "needs the right to write in its folder, which is read-only.  Make the folder "
                                  "writable, or copy the file and its journal together to a folder where you may "
                                  "write, and open it again.")
                .arg(path, beside);
        return QStringLiteral("The cost report file %1 is in SQLite's WAL journal mode, which another program set.  "
                              "Putting it back into one file with a rollback journal needs the right to write in its "
                              "folder, which is read-only.  Make the folder writable, or copy the file to a folder "
                              "where you may write, and open it again.")
            .arg(path);
    case FileVerdict::ChangedMeanwhile:
        return QStringLiteral("The cost report file %1 was changed by another program while Brevane 2088 was "
                              "checking it, so what was checked is not what it holds now.%2  Try again once that "
                              "program has let the file go.")
            .arg(path, then);
    }
    return {};
}

namespace {

// ---- The facts --------------------------------------------------------------------------------

std::optional<QByteArray> bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// True when another program has the "-shm" index at the path open: every connection of the
// database engine that reads a file in WAL journal mode holds a shared lock on its byte 128 for
// as long as it has the index open. Asked of the system's locks, so that not a byte of the index
// changes (an engine's connection opened to look would write its marks into it). Nothing of this
// program's holds it here: no connection of its own reads a file in that mode.
bool heldByAnotherProgram(const QString& shm) {
    const int fd = ::open(QFile::encodeName(shm).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 128;
    probe.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace

FamilyFacts ReadFamilyFacts(const QString& path, bool readOnlyFolder) {
    FamilyFacts f;
    f.path = path;
    f.heldText = db::Database::heldFileText(path);
    f.readOnlyFolder = readOnlyFolder;
    for (const QString& name : SidecarNames(path))
        if (const QString kind = NonFileKindAt(name); !kind.isEmpty()) {
            f.notAFile = name;
            f.notAFileKind = kind;
            return f;
        }
    const db::ReadOnlyHandle file(path);
    const std::optional<QByteArray> head = file.read(0, 100);
    f.header = head ? db::DatabaseHeader::of(*head) : std::nullopt;
    f.file = MarkOf(path, false);
    for (const Sidecar& s : SidecarsOf(path)) {
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::StaleJournal) {
            f.journal = s.path;
            f.journalMark = MarkOf(s.path, false);
            f.journalBegan = MadeAt(s.path);
            f.journalTakenUp = s.kind == Sidecar::HotJournal;
        } else if (s.kind == Sidecar::Wal) {
            f.wal = s.path;
            f.walMark = MarkOf(s.path, false);
        } else if (s.path == ShmOf(path)) {
            f.shm = s.path;
            f.walKeptOpen = heldByAnotherProgram(s.path);
        }
    }
    if (f.journalTakenUp) {
        const std::optional<QByteArray> bytes = bytesOf(f.journal);
        f.journalUnread = !bytes;
        if (bytes) {
            f.journalBytes = *bytes;
            const db::RollbackJournal journal = db::RollbackJournal::read(
                *bytes, f.header ? f.header->reservedBytes : 0, f.header ? f.header->pageSize : 0);
            f.journalKind = journal.kind;
            f.journalSuper = QFile::decodeName(journal.superJournal);
            f.journalSuperStands = journal.superJournalStands;
            const db::FileReader read = [&](qint64 at, qint64 size) { return file.read(at, size); };
            if (journal.kind == db::RollbackJournal::Kind::Playable) {
                f.journalOwner = db::JournalBelongsTo(journal, read);
                if (!f.journalOwner.own) f.journalMayBeHot = db::JournalMayBeHot(journal, read);
            }
        }
    }
    if (f.header && f.file.exists())
        f.asClosed = IsReportAsClosed(path, ReportFileMarks{f.header->changeCounter, f.file});
    return f;
}

// ---- The table --------------------------------------------------------------------------------

namespace {

// What each verdict means for each use: what is done, how a refusal is told, and the title of
// what Open says of the report once it has opened it.
struct Meaning {
    FileVerdict verdict;
    Deed open, import, replace;
    Refusal refusal;
    const char* notice;
};
constexpr Deed kRefuse = Deed::Refuse;
constexpr Meaning kMeanings[] = {
    {FileVerdict::Unjudged, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::AsClosed, Deed::ReadAsClosed, Deed::Check, Deed::Nothing, Refusal::NoReport, nullptr},
    {FileVerdict::Sound, Deed::Check, Deed::Check, Deed::Nothing, Refusal::NoReport, nullptr},
    // The import only reads: what stands beside the file is put into it by Open.
    {FileVerdict::OwnJournal, Deed::PutTogether, kRefuse, Deed::PutTogether, Refusal::NoReport,
     "Unfinished Change Taken Back"},
    {FileVerdict::UnplayedJournal, Deed::Check, kRefuse, Deed::Nothing, Refusal::NoReport,
     "Unfinished Change Taken Back"},
    {FileVerdict::SpentJournal, Deed::Check, kRefuse, Deed::Nothing, Refusal::NoReport, nullptr},
    // Open asks first, and takes it back only at the preparer's word (OthersChangeTakenBack).
    {FileVerdict::OthersJournal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::OthersChangeTakenBack, Deed::PutTogether, kRefuse, kRefuse, Refusal::NoReport,
     "Unfinished Change Taken Back"},
    {FileVerdict::SeveralFilesJournal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::InWalMode, Deed::PutTogether, kRefuse, Deed::PutTogether, Refusal::NoReport,
     "Report File Brought Together"},
    {FileVerdict::UnprovenWal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::NotAReport, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::Held, kRefuse, kRefuse, kRefuse, Refusal::InUse, nullptr},
    {FileVerdict::NotAFileBeside, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::ForeignJournal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::JournalDamages, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::ForeignWal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::WalKeptOpen, kRefuse, kRefuse, kRefuse, Refusal::InUse, nullptr},
    {FileVerdict::WalDamages, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::Damaged, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::ForeignObjects, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::MissingTables, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::BrokenFieldRules, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::BrokenContent, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::NeedsWriteAccess, kRefuse, kRefuse, kRefuse, Refusal::ReadOnly, nullptr},
    {FileVerdict::ChangedMeanwhile, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
};

const Meaning& meaningOf(FileVerdict verdict) {
    for (const Meaning& m : kMeanings)
        if (m.verdict == verdict) return m;
    return kMeanings[0];
}

using Facts = FamilyFacts;

bool journalPlayed(const Facts& f) {
    return f.journalTakenUp && !f.journalUnread && f.journalKind == db::RollbackJournal::Kind::Playable;
}
bool walKept(const Facts& f) { return !f.wal.isEmpty() || (f.header && f.header->marksWal()); }
QString noDatabase(const Facts& f) { return QStringLiteral("%1 is no database").arg(f.path); }
QString theJournal(const Facts& f) { return f.journal; }
QString theWal(const Facts& f) { return f.wal; }
QString nothing(const Facts&) { return {}; }
// When the change a journal is of was begun, as a sentence says it: "on 2026-03-04 at 14:05".
QString begun(const Facts& f) {
    return QStringLiteral("on %1 at %2")
        .arg(f.journalBegan.toString(QStringLiteral("yyyy-MM-dd")), f.journalBegan.toString(QStringLiteral("HH:mm")));
}

// The facts that make each verdict, tried in order: the first that holds is the verdict, with
// what stands beside the file that it is of, and what its sentence names.
struct Rule {
    FileVerdict verdict;
    bool (*holds)(const Facts&, JudgedFor);
    QString (*beside)(const Facts&);
    QString (*detail)(const Facts&);
};
const Rule kRules[] = {
    // A name the engine keeps beside the file holds no file: every read of the file would fail.
    {FileVerdict::NotAFileBeside, [](const Facts& f, JudgedFor) { return !f.notAFile.isEmpty(); },
     [](const Facts& f) { return f.notAFile; }, [](const Facts& f) { return f.notAFileKind; }},
    // Nothing the engine plays back or reads through can be a file's own that is no database.
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor) { return !f.header && f.journalTakenUp; }, theJournal,
     noDatabase},
    {FileVerdict::ForeignWal, [](const Facts& f, JudgedFor) { return !f.header && !f.wal.isEmpty(); }, theWal,
     noDatabase},
    {FileVerdict::Sound, [](const Facts& f, JudgedFor use) { return !f.header && use == JudgedFor::Replace; }, nothing,
     nothing},
    {FileVerdict::NotAReport, [](const Facts& f, JudgedFor) { return !f.header; }, nothing,
     [](const Facts& f) { return QStringLiteral("The file %1 cannot be read as a cost report file.").arg(f.path); }},
    // The engine reads a "-wal" with any file it stands beside; a file kept in the rollback
    // journal has none of its own (a program that puts a file in WAL journal mode marks it so at
    // once).
    {FileVerdict::ForeignWal, [](const Facts& f, JudgedFor) { return !f.wal.isEmpty() && !f.header->marksWal(); },
     theWal, nothing},
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor) { return f.journalTakenUp && !f.wal.isEmpty(); },
     theJournal,
     [](const Facts& f) {
         return QStringLiteral("%1 stands beside it as well, and a file whose changes stand in a \"-wal\" keeps no "
                               "such journal")
             .arg(f.wal);
     }},
    // Another program reads or writes it in WAL journal mode now: nothing the engine would do with
    // it (not even a look) leaves its "-shm" as it is.
    {FileVerdict::WalKeptOpen, [](const Facts& f, JudgedFor) { return walKept(f) && f.walKeptOpen; },
     [](const Facts& f) { return WalOf(f.path); }, [](const Facts& f) { return f.shm; }},
    // A "-wal" names no database: nothing shows its changes to be the file's, and the file is
    // refused with what stands beside it as it is, so that a "-wal" put there by mistake costs
    // nothing. A file that is to be replaced has no state to keep: its own go with it.
    {FileVerdict::UnprovenWal, [](const Facts& f, JudgedFor use) { return use != JudgedFor::Replace && !f.wal.isEmpty(); },
     theWal, [](const Facts& f) { return f.shm; }},
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor) { return f.journalTakenUp && f.journalUnread; },
     theJournal, [](const Facts&) { return QStringLiteral("it cannot be read"); }},
    // The engine takes it up, plays nothing of it and removes it: a change of several files that
    // was finished, or one whose journal never got a whole header.
    {FileVerdict::SpentJournal,
     [](const Facts& f, JudgedFor) { return f.journalTakenUp && !journalPlayed(f) && !f.journalSuper.isEmpty(); },
     theJournal, nothing},
    {FileVerdict::UnplayedJournal, [](const Facts& f, JudgedFor) { return f.journalTakenUp && !journalPlayed(f); },
     theJournal, begun},
    // What stands beside it is its own (or may be, another program's change), and is put into it on
    // a copy made beside it.
    {FileVerdict::NeedsWriteAccess,
     [](const Facts& f, JudgedFor use) {
         return use == JudgedFor::Open && f.readOnlyFolder &&
                ((journalPlayed(f) && (f.journalOwner.own || (f.journalMayBeHot.own && f.journalSuper.isEmpty()))) ||
                 (!journalPlayed(f) && walKept(f)));
     },
     [](const Facts& f) { return journalPlayed(f) ? f.journal : f.wal; }, nothing},
    {FileVerdict::SeveralFilesJournal,
     [](const Facts& f, JudgedFor) { return journalPlayed(f) && !f.journalOwner.own && !f.journalSuper.isEmpty(); },
     theJournal,
     [](const Facts& f) { return QStringLiteral("its super-journal %1 still stands").arg(f.journalSuper); }},
    // Not the file's own change, but maybe the file's hot journal all the same: another program's
    // change cut short, which only a play-back takes out of the report.
    {FileVerdict::OthersJournal,
     [](const Facts& f, JudgedFor) { return journalPlayed(f) && !f.journalOwner.own && f.journalMayBeHot.own; },
     theJournal, begun},
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor) { return journalPlayed(f) && !f.journalOwner.own; },
     theJournal,
     [](const Facts& f) { return f.journalMayBeHot.why.isEmpty() ? f.journalOwner.why : f.journalMayBeHot.why; }},
    {FileVerdict::OwnJournal, [](const Facts& f, JudgedFor) { return journalPlayed(f); }, theJournal,
     begun},
    // One the engine takes no notice of: Open says so; the others read around it.
    {FileVerdict::UnplayedJournal, [](const Facts& f, JudgedFor use) { return !f.journal.isEmpty() && use == JudgedFor::Open; },
     theJournal, begun},
    // A file only marked for WAL journal mode, with no "-wal" of changes, leaves nothing beside it
    // that a file put in its place could meet.
    {FileVerdict::Sound, [](const Facts& f, JudgedFor use) { return use == JudgedFor::Replace && f.wal.isEmpty(); },
     nothing, nothing},
    {FileVerdict::InWalMode, [](const Facts& f, JudgedFor) { return walKept(f); }, theWal, nothing},
    {FileVerdict::AsClosed, [](const Facts& f, JudgedFor use) { return use == JudgedFor::Open && f.asClosed; }, nothing,
     nothing},
    {FileVerdict::Sound, [](const Facts&, JudgedFor) { return true; }, nothing, nothing},
};

}  // namespace

Deed DeedOf(FileVerdict verdict, JudgedFor use) {
    const Meaning& m = meaningOf(verdict);
    switch (use) {
    case JudgedFor::Open: return m.open;
    case JudgedFor::Import: return m.import;
    case JudgedFor::Replace: return m.replace;
    }
    return Deed::Refuse;
}

Refusal RefusalOf(FileVerdict verdict) { return meaningOf(verdict).refusal; }

QString NoticeTitle(FileVerdict verdict) {
    const char* notice = meaningOf(verdict).notice;
    return notice ? QString::fromLatin1(notice) : QString();
}

Ruling JudgeFacts(const FamilyFacts& facts, JudgedFor use) {
    for (const Rule& rule : kRules)
        if (rule.holds(facts, use))
            return {rule.verdict, DeedOf(rule.verdict, use), rule.beside(facts), rule.detail(facts)};
    return {};
}

// ---- What is done -----------------------------------------------------------------------------

namespace {

// The judgement the ruling makes: its verdict, what it is of and its sentence.
FileJudgement judgementOf(const Ruling& ruling, JudgedFor use, const std::shared_ptr<const FamilyFacts>& facts) {
    FileJudgement j;
    j.verdict = ruling.verdict;
    j.use = use;
    j.beside = ruling.beside;
    j.facts = facts;
    j.sentence = VerdictText(ruling.verdict, use, facts->path, ruling.beside, ruling.detail);
    return j;
}

// What the database engine met in a copy of the program's own made of the report at path, in words
// the preparer can take: the engine's own for what it met ("database disk image is malformed"),
// else the program's sentence with the report named where it named the copy. The copy's hidden
// name means nothing to the preparer, who never sees it.
QString copysFailure(const db::DbError& e, const QString& copy, const QString& path) {
    if ((e.code() & 0xff) != 0) return QString::fromUtf8(sqlite3_errstr(e.code() & 0xff));
    QString text = e.message();
    return text.replace(copy, path);
}

// The family's files beside a copy of the program's own, as the copy's engine names them.
void removeCopy(FileLock& copy) {
    const QString path = copy.path();
    copy.removeIfOurs();
    for (const QString& name : SidecarNames(path)) RemoveRegularFile(name);
}

// Writes into copy, a new file of the program's own, the file and what stands beside it that the
// engine reads with it (its journal, as the facts read it; its "-wal"), under the copy's names for
// them; then has the database engine itself put the copy into one file (play the journal back,
// or write the "-wal" into the copy and put it back into the rollback journal). The file and what
// stands beside it are only read. False, with why, when that cannot be done; the copy is then removed.
bool copyPutTogether(const FamilyFacts& facts, FileLock& copy, QString* why) {
    const QString& path = facts.path;
    auto fail = [&](const QString& cause) {
        *why = cause;
        removeCopy(copy);
        return false;
    };
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy.setMode(st.st_mode & 07777);
    QString failed;
    // The windows paint between the pieces of a large report.
    PacedYield paint;
    if (!db::Database::readFileThroughEngine(path, -1, [&](const QByteArray& piece) {
            paint();
            return copy.append(piece, &failed, false);
        }))
        return fail(failed.isEmpty() ? QStringLiteral("%1 could not be read").arg(path) : failed);
    bool taken = false;
    if (journalPlayed(facts)) {
        if (!CreateFileHolding(JournalOf(copy.path()), facts.journalBytes, &taken, &failed, false))
            return fail(failed);
    } else if (!facts.wal.isEmpty()) {
        const std::optional<QByteArray> bytes = bytesOf(facts.wal);
        if (!bytes) return fail(QStringLiteral("%1 could not be read").arg(facts.wal));
        if (!CreateFileHolding(WalOf(copy.path()), *bytes, &taken, &failed, false)) return fail(failed);
    }
    try {
        // The engine plays a large journal back into the copy for a while: beside the windows.
        BesideTheWindowsWhileHeld([&] { db::Database::putFamilyIntoFile(copy.path(), BesideTheWindows()); });
    } catch (const db::DbError& e) {
        return fail(copysFailure(e, copy.path(), path));
    }
    if (!SidecarsOf(copy.path()).empty())
        return fail(QStringLiteral("the database engine left part of it beside the copy"));
    return true;
}

// The checks of a report file with nothing beside it that the engine reads with it, on a
// connection through which nothing is written (kept in the judgement when they pass): the
// engine's check of the whole file in one pass, the tables every command reads, and the rules of
// its fields. named is the path the sentences name (the report's, when a copy of it is checked).
// damaged is the verdict of a file the engine's check finds damaged.
void checkFile(FileJudgement& j, const QString& path, const QString& named, FileVerdict damaged) {
    auto verdict = [&](FileVerdict v, const QString& detail) {
        j.verdict = v;
        QString text = VerdictText(v, j.use, named, j.beside, detail);
        if (path != named) text.replace(path, named);
        j.sentence = text;
        j.reader.reset();
    };
    try {
        // The connection that is to work on the file once it passes (nothing is written through
        // it before).
        j.reader = db::Database::openReport(path, db::Database::Mode::ReadWrite);
        // The engine's check of the file's structure and indexes, the tables every command reads,
        // one pass of the field rules, which reads each value against its rule once, and the
        // report's own rules: what the first of them that fails found.
        db::Database::WholeCheck found;
        FileVerdict failed = FileVerdict::Sound;
        QString detail;
        const auto checks = [&](db::Database& c) {
            found = c.checkWhole();
            if (!found.damage.isEmpty()) {
                failed = damaged;
                detail = db::describeIntegrityProblems(found.damage + found.brokenRules);
            } else if (detail = MissingReportTables(c); !detail.isEmpty()) {
                failed = FileVerdict::MissingTables;
            } else if (detail = BrokenFieldRules(c, &found); !detail.isEmpty()) {
                failed = FileVerdict::BrokenFieldRules;
            } else if (detail = BrokenReportContent(c); !detail.isEmpty()) {
                failed = FileVerdict::BrokenContent;
            }
        };
        {
            // They read the whole file, for a few tenths of a second at the largest report: on a
            // connection of their own beside the windows (held by the Open command), which paint
            // meanwhile, in the one state
            // of the file that this connection's read holds, or on this connection where that
            // cannot be done (the file is held, or left its name). Nothing is written through either.
            const db::Transaction oneState(*j.reader);
            j.reader->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            if (!BesideTheWindowsWhileHeld(j.reader->apart(checks, db::Database::Mode::ReadWrite))) checks(*j.reader);
        }
        if (failed != FileVerdict::Sound) return verdict(failed, detail);
    } catch (const db::ForeignSchema& e) {
        return verdict(FileVerdict::ForeignObjects, e.message());
    } catch (const db::NotAReportFile& e) {
        // A file the engine finds malformed as it first reads it is damaged, not another kind of file.
        if (db::ReadEngineCode(e.code()) == db::EngineCode::Damaged)
            return verdict(damaged, QString::fromUtf8(sqlite3_errstr(e.code() & 0xff)));
        return verdict(FileVerdict::NotAReport, e.message());
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) return verdict(FileVerdict::Held, j.facts->heldText);
        // What the engine cannot read it is no whole file: the engine's words name why.
        return verdict(damaged, db::ReadEngineCode(e.code()) == db::EngineCode::Damaged
                                    ? QString::fromUtf8(sqlite3_errstr(e.code() & 0xff))
                                    : e.message());
    }
}

// A file Close compacted from checked values and that nothing has changed since is read on one
// connection, which becomes the working one, without its values checked again. Whether it is that
// file is looked at again once the connection has read it, so that the look sees what the
// connection reads: a change another program made meanwhile, or anything that came to stand
// beside it, makes it a file to check. A file that shows no such marks before it is read will not
// show them after. False when it is to be checked after all (or is held: the judgement says so).
bool readAsClosed(FileJudgement& j, const QString& path) {
    try {
        j.reader = db::Database::openOwnReport(
            path, j.facts->readOnlyFolder ? db::Database::Mode::ReadOnly : db::Database::Mode::ReadWrite);
        // What is read again here is what the connection reads; IsReportAsClosed looks beside
        // the file as well.
        if (!j.reader->readsThroughWal() && !j.reader->changedByOthers() && IsReportAsClosed(path)) return true;
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) {
            j.verdict = FileVerdict::Held;
            j.sentence = VerdictText(j.verdict, j.use, path, {}, j.facts->heldText);
            j.reader.reset();
            return true;
        }
    }
    j.reader.reset();
    return false;
}

// Puts the family into the file itself, by the database engine, once a copy has shown what it
// leaves, and only while the file and what stands beside it are as the facts found them: the
// engine plays the journal back, or writes the "-wal" into the file and puts the file back into
// the rollback journal. Sound when it is done, with nothing of the engine's left beside the file
// but what it no longer reads.
FileVerdict putIntoFile(const FamilyFacts& facts, JudgedFor use, const QString& beside, QString* sentence) {
    const QString& path = facts.path;
    auto verdict = [&](FileVerdict v, const QString& of = {}) {
        *sentence = VerdictText(v, use, path, of.isEmpty() ? beside : of);
        return v;
    };
    const QString besidePath = journalPlayed(facts) ? facts.journal : facts.wal;
    const FileMark besideMark = journalPlayed(facts) ? facts.journalMark : facts.walMark;
    if (!MarkOf(path, false).unchangedSince(facts.file) ||
        (!besidePath.isEmpty() && !MarkOf(besidePath, false).unchangedSince(besideMark)))
        return verdict(FileVerdict::ChangedMeanwhile);
    const QString shm = ShmOf(path);
    const bool shmStood = QFileInfo::exists(shm);
    try {
        db::Database::putFamilyIntoFile(path);
    } catch (const db::WalKeptByAnotherProgram&) {
        return verdict(FileVerdict::WalKeptOpen, WalOf(path));
    } catch (const db::DbError& e) {
        // The index a reading connection made beside the file goes again.
        if (!shmStood) RemoveRegularFile(shm);
        if (e.heldByAnotherProgram()) {
            *sentence = facts.heldText;
            return FileVerdict::Held;
        }
        const FileVerdict damages = journalPlayed(facts) ? FileVerdict::JournalDamages : FileVerdict::WalDamages;
        *sentence = VerdictText(damages, use, path, beside, e.message());
        return damages;
    }
    // What stands beside the file is read again, not taken from the facts: the engine has just
    // played the family into the file and taken its own away, so a journal or "-wal" there now is
    // another program's change under way.
    for (const Sidecar& s : SidecarsOf(path))
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::Wal)
            return verdict(FileVerdict::ChangedMeanwhile, s.path);
    return FileVerdict::Sound;
}

// Readies a file in WAL journal mode that holds the whole report alone for its checked copy to
// take its name, without a write to it: what the engine kept beside it to read it in that mode (an
// empty "-wal", the "-shm" index) goes, only while the file is as the facts found it and no program
// has the index open. Written back into the rollback journal in place, the file would have a
// journal of that change beside it for a while, which a kill would leave.
FileVerdict clearWalIndex(const FamilyFacts& facts, QString* sentence) {
    const QString& path = facts.path;
    auto verdict = [&](FileVerdict v, const QString& of = {}) {
        *sentence = VerdictText(v, JudgedFor::Open, path, of.isEmpty() ? WalOf(path) : of);
        return v;
    };
    if (!MarkOf(path, false).unchangedSince(facts.file)) return verdict(FileVerdict::ChangedMeanwhile);
    const std::vector<Sidecar> beside = SidecarsOf(path);
    for (const Sidecar& s : beside) {
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::Wal)
            return verdict(FileVerdict::ChangedMeanwhile, s.path);
        if (s.path == ShmOf(path) && heldByAnotherProgram(s.path)) return verdict(FileVerdict::WalKeptOpen);
    }
    for (const Sidecar& s : beside)
        if (!RemoveRegularFile(s.path) && errno != ENOENT)
            return verdict(FileVerdict::ChangedMeanwhile, s.path);
    return FileVerdict::Sound;
}

}  // namespace

FileJudgement JudgeReportFile(const QString& path, JudgedFor use, bool readOnlyFolder, bool takeBackOthers) {
    const auto facts = std::make_shared<const FamilyFacts>(ReadFamilyFacts(path, readOnlyFolder));
    Ruling ruling = JudgeFacts(*facts, use);
    if (ruling.verdict == FileVerdict::OthersJournal && use == JudgedFor::Open && takeBackOthers) {
        ruling.verdict = FileVerdict::OthersChangeTakenBack;
        ruling.deed = DeedOf(ruling.verdict, use);
    }
    FileJudgement j = judgementOf(ruling, use, facts);
    switch (ruling.deed) {
    case Deed::Refuse:
    case Deed::Nothing: return j;
    case Deed::ReadAsClosed:
        if (readAsClosed(j, path)) return j;
        j.verdict = FileVerdict::Sound;
        j.sentence.clear();
        [[fallthrough]];
    case Deed::Check:
        // A journal the engine plays nothing of goes before the file is read, held so that no other
        // journal can come in its place meanwhile and be played into it unchecked: it is said once.
        if (use == JudgedFor::Open && !readOnlyFolder && !facts->journal.isEmpty()) {
            bool held = false;
            if (const QString why = RemoveBesideHeldUnread(path, facts->journal, facts->journalMark, &held);
                !why.isEmpty()) {
                j.verdict = held ? FileVerdict::Held : FileVerdict::ChangedMeanwhile;
                j.sentence = held ? facts->heldText : VerdictText(j.verdict, use, path, facts->journal);
                return j;
            }
        }
        checkFile(j, path, path, FileVerdict::Damaged);
        return j;
    case Deed::PutTogether: break;
    }
    const FileVerdict damaged =
        ruling.verdict == FileVerdict::InWalMode ? FileVerdict::WalDamages : FileVerdict::JournalDamages;
    QString why;
    // The copy is made beside the file, as every file of the program's own that is to take a
    // report's name.
    j.copy = BesideFile::create(path, QString::fromLatin1(kOpenCopyKind), &why);
    if (!j.copy || !copyPutTogether(*facts, *j.copy, &why)) {
        j.copy.reset();
        j.verdict = damaged;
        j.sentence = VerdictText(damaged, use, path, j.beside, why);
        return j;
    }
    checkFile(j, j.copy->path(), path, damaged);
    if (j.refused()) {
        removeCopy(*j.copy);
        j.copy.reset();
    }
    return j;
}

namespace {

// True when the names stand for one file (a second name, made by a link).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
// not be made so; nothing of it is left then.
std::unique_ptr<BesideFile> hiddenCopyAsFound(const QString& from, const QByteArray* asFound, QString* why) {
    std::unique_ptr<BesideFile> copy = BesideFile::create(from, QString::fromLatin1(kAsFoundCopyKind), why);
    if (!copy) return nullptr;
    auto fail = [&](const QString& cause) {
        *why = cause;
        copy->removeIfOurs();
        return nullptr;
    };
    struct stat st {};
    const bool stood = ::stat(QFile::encodeName(from).constData(), &st) == 0;
    if (stood) copy->setMode(st.st_mode & 07777);
    QString failed;
    if (asFound) {
        if (!copy->append(*asFound, &failed, false)) return fail(failed);
    } else {
        PacedYield paint;
        if (!db::Database::readFileThroughEngine(from, -1, [&](const QByteArray& piece) {
                paint();
                return copy->append(piece, &failed, false);
            }))
            return fail(failed.isEmpty() ? QStringLiteral("%1 could not be read").arg(from) : failed);
    }
    if (asFound ? bytesOf(copy->path()) != *asFound || bytesOf(from) != *asFound : !sameBytes(copy->path(), from))
        return fail(QStringLiteral("%1 changed while it was being copied").arg(from));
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
    if (sameFile(name, original)) return Standing::AsFound;
    if (asFound)
        return st.st_size == asFound->size() && bytesOf(name) == *asFound ? Standing::AsFound : Standing::Other;
    return sameBytes(name, original) ? Standing::AsFound : Standing::Other;
}

}  // namespace

std::function<int(const char* from, const char* to)> SecondNameCall = ::link;

// The names an Open gave the report as found and its journal (keepAsFound): second names of the
// two files where their file system makes them, else copies, which are written beside under
// hidden names of the program's own and take those names only once whole, compared and synced.
// Until the checked copy has taken the report's name (kept), the report and its journal stand as
// they were found: should the take-back fail, the names given go again, and so do the copies not
// yet named, so that nothing of it is left.
class AsFoundNames {
public:
    AsFoundNames() = default;
    AsFoundNames(const AsFoundNames&) = delete;
    AsFoundNames& operator=(const AsFoundNames&) = delete;
    ~AsFoundNames() {
        if (kept_) return;
        while (!named_.empty()) dropLast();
    }

    enum class Outcome { Given, Taken, Failed };
    // Gives what the file at from holds as found (asFound: the bytes the facts read of it) the
    // name to, replacing nothing. Taken: something stands there now; Failed: why says why.
    Outcome give(const QString& from, const QByteArray* asFound, const QString& to, QString* why) {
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
                return Outcome::Failed;
            }
            copies_ = true;
        }
        // A copy not yet named is tried again under the next name.
        std::unique_ptr<BesideFile>& copy = hidden_[from];
        if (!copy && !(copy = hiddenCopyAsFound(from, asFound, why))) return Outcome::Failed;
        bool taken = false;
        if (!copy->renameToFree(to, &taken, why)) return taken ? Outcome::Taken : Outcome::Failed;
        named_.push_back({to, from, std::move(copy)});
        hidden_.erase(from);
        return Outcome::Given;
    }
    // The name given last goes again, only while it is still the one given.
    void dropLast() {
        Named& last = named_.back();
        if (last.copy) last.copy->removeIfOurs();
        else if (sameFile(last.name, last.of)) RemoveRegularFile(last.name);
        named_.pop_back();
    }
    // The checked copy has the report's name: what was given stays.
    void keep() { kept_ = true; }

private:
    struct Named {
        QString name, of;
        std::unique_ptr<BesideFile> copy;  // none: a second name of the file itself
    };
    std::vector<Named> named_;
    // Copies written but not yet named, by the file they copy: removed when let go.
    std::map<QString, std::unique_ptr<BesideFile>> hidden_;
    bool copies_ = false;
    bool kept_ = false;
};

namespace {

// Keeps the file as found and its journal beside it under a name that says so (AsFoundNameFor),
// replacing nothing, the journal's first, so that no kill leaves the file under that name without
// its journal: second names of the same two files, or copies on a disk that makes none
// (AsFoundNames). A name an earlier Open killed on the way gave the journal, or both files, is
// taken again. The name; empty with why when none could be given, and then nothing given for it is
// left.
QString keepAsFound(const FamilyFacts& f, AsFoundNames& names, QString* why) {
    using Outcome = AsFoundNames::Outcome;
    const QDate today = QDate::currentDate();
    for (int n = 1; n < 1000; ++n) {
        const QString name = AsFoundNameFor(f.path, today, n);
        const QString journal = JournalOf(name);
        bool otherBeside = false;
        for (const Sidecar& s : SidecarsOf(name)) otherBeside = otherBeside || s.path != journal;
        const Standing journalStands = standingAt(journal, f.journal, &f.journalBytes);
        const Standing fileStands = standingAt(name, f.path, nullptr);
        // A file kept there without its journal is the preparer's to complete, not the program's.
        if (otherBeside || journalStands == Standing::Other || fileStands == Standing::Other ||
            (fileStands == Standing::AsFound && journalStands == Standing::Nothing))
            continue;
        if (journalStands == Standing::Nothing) {
            const Outcome given = names.give(f.journal, &f.journalBytes, journal, why);
            if (given == Outcome::Taken) continue;
            if (given == Outcome::Failed) return {};
        }
        if (fileStands == Standing::Nothing) {
            const Outcome given = names.give(f.path, nullptr, name, why);
            if (given != Outcome::Given && journalStands == Standing::Nothing) names.dropLast();
            if (given == Outcome::Taken) continue;
            if (given == Outcome::Failed) return {};
        }
        // Both names are on the disk before the copy takes the report's.
        SyncFolderOf(name);
        return name;
    }
    *why = QStringLiteral("every such name is taken");
    return {};
}

}  // namespace

const char* const kTakeBackTitle = "Unfinished Change of Another Program";

QString TakeBackQuestion(const FileJudgement& judged) {
    const FamilyFacts& f = *judged.facts;
    return othersChange(f.path, f.journal, begun(f)) +
           QStringLiteral("\n\nBrevane 2088 can take that change back on a copy of the report, check the copy and "
                          "open it as %1, keeping the report as it was found as %2, with the journal beside it as %3, "
                          "so that nothing is lost.  Take the change back?")
               .arg(f.path, AsFoundNameFor(f.path, QDate::currentDate(), 1),
                    JournalOf(AsFoundNameFor(f.path, QDate::currentDate(), 1)));
}

QString NotTakenBackText(const FileJudgement& judged) {
    return VerdictText(FileVerdict::OthersJournal, JudgedFor::Open, judged.facts->path, judged.facts->journal,
                       begun(*judged.facts));
}

QString AsFoundNameFor(const QString& path, const QDate& found, int n) {
    const QFileInfo f(path);
    const QString suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    return f.dir().filePath(QStringLiteral("%1 (as found %2%3)%4")
                                .arg(f.completeBaseName(), found.toString(QStringLiteral("yyyy-MM-dd")),
                                     n == 1 ? QString() : QStringLiteral(", %1").arg(n), suffix));
}

FileVerdict PutFamilyIntoFile(const QString& path, FileJudgement& judged) {
    if (!judged.copy || !judged.facts || judged.facts->path != path) return FileVerdict::Sound;
    FileVerdict v = FileVerdict::Sound;
    if (judged.verdict == FileVerdict::InWalMode) {
        v = clearWalIndex(*judged.facts, &judged.sentence);
    } else if (!StandsForItsCopy(path, judged)) {
        v = FileVerdict::ChangedMeanwhile;
        judged.sentence = VerdictText(v, JudgedFor::Open, path, judged.beside);
    }
    if (v != FileVerdict::Sound) judged.verdict = v;
    return v;
}

NameForCopy NameForCheckedCopy(const QString& path, FileJudgement& judged, const QString& changed) {
    NameForCopy where;
    where.name = path;
    where.replaces = true;
    where.whileHeld = [&judged, path, changed] { return StandsForItsCopy(path, judged) ? QString() : changed; };
    if (judged.verdict == FileVerdict::InWalMode || !judged.facts) return where;
    where.heldUnread = true;
    where.whileHeld = [&judged, path, changed]() -> QString {
        if (!StandsForItsCopy(path, judged)) return changed;
        if (judged.verdict != FileVerdict::OthersChangeTakenBack) return {};
        QString why;
        judged.asFoundNames = std::make_shared<AsFoundNames>();
        judged.keptAsFound = keepAsFound(*judged.facts, *judged.asFoundNames, &why);
        if (judged.keptAsFound.isEmpty())
            return QStringLiteral("The cost report file %1 and its journal %2 could not be kept as they were found "
                                  "under names of their own (%3), so the change in that journal was not taken back.  "
                                  "It is not opened; it and %2 are left as they are.  Mend that (make room on its "
                                  "disk, say), or copy the two together to another folder, and open it again.")
                .arg(path, judged.beside, why);
        judged.sentence = takenBackText(path, judged.beside, begun(*judged.facts), judged.keptAsFound);
        return {};
    };
    // The journal the copy was put together with, and no other, goes as the last step.
    where.onceNamed = [&judged] {
        const FamilyFacts& f = *judged.facts;
        if (judged.asFoundNames) judged.asFoundNames->keep();
        // (A second name given to it is a change of the journal's file on the disk, not of what it
        // holds.)
        if (MarkOf(f.journal, false).unchangedSince(f.journalMark) ||
            (!judged.keptAsFound.isEmpty() && sameFile(f.journal, JournalOf(judged.keptAsFound))))
            RemoveRegularFile(f.journal);
    };
    return where;
}

FileJudgement JudgeFamilyToReplace(const QString& path) {
    const auto facts = std::make_shared<const FamilyFacts>(ReadFamilyFacts(path));
    const Ruling ruling = JudgeFacts(*facts, JudgedFor::Replace);
    FileJudgement j = judgementOf(ruling, JudgedFor::Replace, facts);
    if (ruling.deed == Deed::Refuse) return j;
    // Nothing is left beside the file that it needs: what is there goes with it.
    if (ruling.deed == Deed::Nothing) {
        j.verdict = FileVerdict::Sound;
        j.sentence.clear();
        return j;
    }
    const FileVerdict damaged =
        ruling.verdict == FileVerdict::OwnJournal ? FileVerdict::JournalDamages : FileVerdict::WalDamages;
    QString why;
    // A copy made only to be checked, and removed at once: in a folder of its own among the
    // system's temporary files, where nothing takes it for a report the preparer may need, even
    // when a kill leaves it.
    const QTemporaryDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("brevane-check-XXXXXX")));
    bool taken = false;
    const std::unique_ptr<FileLock> copy =
        scratch.isValid() ? FileLock::createNew(QDir(scratch.path()).filePath(QStringLiteral("check.CRF")), &taken, &why)
                          : nullptr;
    if (!copy && why.isEmpty()) why = QStringLiteral("no copy of it could be made to check");
    if (copy && copyPutTogether(*facts, *copy, &why)) {
        // Whether it is whole is all that counts of a file that is to be replaced.
        try {
            const db::Database::WholeCheck found =
                db::Database::openOwnReport(copy->path(), db::Database::Mode::ReadOnly)->checkWhole();
            if (!found.damage.isEmpty()) why = db::describeIntegrityProblems(found.damage);
        } catch (const db::DbError& e) {
            why = e.message();
        }
        if (!why.isEmpty()) why.replace(copy->path(), path);
        removeCopy(*copy);
    }
    if (!why.isEmpty()) {
        j.verdict = damaged;
        j.sentence = VerdictText(damaged, JudgedFor::Replace, path, j.beside, why);
        return j;
    }
    j.verdict = putIntoFile(*facts, JudgedFor::Replace, j.beside, &j.sentence);
    if (j.verdict == FileVerdict::Sound) j.sentence.clear();
    return j;
}

const char* const kOpenCopyKind = "open";
const char* const kMarkCopyKind = "mark";
const char* const kAsFoundCopyKind = "found";

bool IsOpensCopy(const QString& path) {
    static const QRegularExpression shape(
        QStringLiteral("\\A\\..+\\.[A-Za-z0-9]{6}\\.(%1|%2|%3)\\z")
            .arg(QLatin1String(kOpenCopyKind), QLatin1String(kMarkCopyKind), QLatin1String(kAsFoundCopyKind)));
    return shape.match(QFileInfo(path).fileName()).hasMatch();
}

std::unique_ptr<BesideFile> GiveReportItsMark(const QString& path, const FileMark& was, QString* why) {
    std::unique_ptr<BesideFile> copy = BesideFile::create(path, QString::fromLatin1(kMarkCopyKind), why);
    auto fail = [&](const QString& cause) {
        *why = cause;
        if (copy) copy->removeIfOurs();
        return nullptr;
    };
    if (!copy) return nullptr;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy->setMode(st.st_mode & 07777);
    QString failed;
    if (!db::Database::readFileThroughEngine(
            path, -1, [&](const QByteArray& piece) { return copy->append(piece, &failed, false); }))
        return fail(failed.isEmpty() ? QStringLiteral("%1 could not be read").arg(path) : failed);
    try {
        db::Database::openOwnReport(copy->path(), db::Database::Mode::ReadWrite)->giveFreshMark();
    } catch (const db::DbError& e) {
        return fail(copysFailure(e, copy->path(), path));
    }
    NameForCopy where;
    where.name = path;
    where.replaces = true;
    where.whileHeld = [&] {
        return MarkOf(path, false).unchangedSince(was)
                   ? QString()
                   : VerdictText(FileVerdict::ChangedMeanwhile, JudgedFor::Open, path);
    };
    const CopyNamed named = GiveCopyItsName(*copy, where);
    if (!named.named()) return fail(named.refusal.isEmpty() ? named.failure : named.refusal);
    return copy;
}


bool StandsForItsCopy(const QString& path, const FileJudgement& judged) {
    if (!judged.copy || !judged.facts) return false;
    const FamilyFacts& f = *judged.facts;
    if (!MarkOf(path, false).unchangedSince(f.file)) return false;
    if (judged.verdict == FileVerdict::InWalMode) return SidecarsOf(path).empty();
    for (const Sidecar& s : SidecarsOf(path))
        if (s.path != f.journal || !MarkOf(s.path, false).unchangedSince(f.journalMark)) return false;
    return true;
}

}  // namespace brevane
