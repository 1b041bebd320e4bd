// What a report file is judged on and the one table of the judgement: the facts read once at and
// beside the file's name, and the rules that make them a verdict, with what each verdict means for
// each use. Apart from the sentences and the file steps, so that a rule reads on its own.
#include "shell/report_judgement_parts.h"

#include "core/db/engine_handle.h"
#include "core/db/file_hold.h"
#include "core/db/file_format.h"
#include "core/db/rollback_journal.h"
#include "core/files/file_kinds.h"
#include "core/files/sidecars.h"
#include "shell/closed_report_marks.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace brevane {

bool JournalPlayed(const FamilyFacts& f) {
    return f.journalTakenUp && !f.journalUnread && f.journalKind == db::RollbackJournal::Kind::Playable;
}

// When the change a journal is of was begun, as a sentence says it: "on 2026-03-04 at 14:05".
QString JournalBegun(const FamilyFacts& f) {
    return QStringLiteral("on %1 at %2")
        .arg(f.journalBegan.toString(QStringLiteral("yyyy-MM-dd")), f.journalBegan.toString(QStringLiteral("HH:mm")));
}

// ---- The facts --------------------------------------------------------------------------------

std::optional<QByteArray> BytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// True when another program has the "-shm" index at the path open: every connection of the
// database engine that reads a file in WAL journal mode holds a shared lock on its byte 128 for
// as long as it has the index open. Asked of the system's locks, so that not a byte of the index
// changes (an engine's connection opened to look would write its marks into it). Nothing of this
// program's holds it here: no connection of its own reads a file in that mode.
bool IndexHeldByAnotherProgram(const QString& shm) {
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
            f.walKeptOpen = IndexHeldByAnotherProgram(s.path);
        }
    }
    // A program that holds the file's reserved lock is making a change now, whatever its journal
    // holds yet: the header of a change that has not reached the file is zeros until the change
    // commits, so that the engine takes no notice of it should that program be ended. A hold of
    // the program's own (Close and Save As hold the file before they look beside it) is no such
    // change, and keeps every other program from one.
    if (!f.journal.isEmpty() && !db::FileHold::on(path)) f.journalInUse = file.changeUnderWay();
    if (f.journalTakenUp && !f.journalInUse) {
        const std::optional<QByteArray> bytes = BytesOf(f.journal);
        f.journalUnread = !bytes;
        if (bytes) {
            f.journalBytes = *bytes;
            const db::RollbackJournal journal = db::RollbackJournal::read(
                *bytes, f.header ? f.header->reservedBytes : 0, f.header ? f.header->pageSize : 0);
            f.journalKind = journal.kind;
            f.journalHoldsMark = journal.markPage.has_value() || journal.marksOnSeveralPages;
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
    {FileVerdict::CopyNotWritten, kRefuse, kRefuse, kRefuse, Refusal::NotWritten, nullptr},
    {FileVerdict::ChangedMeanwhile, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
};

const Meaning& meaningOf(FileVerdict verdict) {
    for (const Meaning& m : kMeanings)
        if (m.verdict == verdict) return m;
    return kMeanings[0];
}

using Facts = FamilyFacts;

bool walKept(const Facts& f) { return !f.wal.isEmpty() || (f.header && f.header->marksWal()); }
QString noDatabase(const Facts& f) { return QStringLiteral("%1 is no database").arg(f.path); }
QString theJournal(const Facts& f) { return f.journal; }
QString theWal(const Facts& f) { return f.wal; }
QString nothing(const Facts&) { return {}; }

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
    // Another program's change under way: its journal is in use, not cut short, and the file is
    // held until that program ends its change.
    {FileVerdict::Held, [](const Facts& f, JudgedFor) { return !f.journal.isEmpty() && f.journalInUse; }, theJournal,
     [](const Facts& f) { return f.heldText; }},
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
     [](const Facts& f, JudgedFor) { return f.journalTakenUp && !JournalPlayed(f) && !f.journalSuper.isEmpty(); },
     theJournal, nothing},
    {FileVerdict::UnplayedJournal, [](const Facts& f, JudgedFor) { return f.journalTakenUp && !JournalPlayed(f); },
     theJournal, JournalBegun},
    // What stands beside it is its own (or may be, another program's change), and is put into it on
    // a copy made beside it.
    {FileVerdict::NeedsWriteAccess,
     [](const Facts& f, JudgedFor use) {
         return use == JudgedFor::Open && f.readOnlyFolder &&
                ((JournalPlayed(f) && (f.journalOwner.own || (f.journalMayBeHot.own && f.journalSuper.isEmpty()))) ||
                 (!JournalPlayed(f) && walKept(f)));
     },
     [](const Facts& f) { return JournalPlayed(f) ? f.journal : f.wal; }, nothing},
    {FileVerdict::SeveralFilesJournal,
     [](const Facts& f, JudgedFor) { return JournalPlayed(f) && !f.journalOwner.own && !f.journalSuper.isEmpty(); },
     theJournal,
     [](const Facts& f) { return QStringLiteral("its super-journal %1 still stands").arg(f.journalSuper); }},
    // Not the file's own change, but maybe the file's hot journal all the same: another program's
    // change cut short, which only a play-back takes out of the report.
    {FileVerdict::OthersJournal,
     [](const Facts& f, JudgedFor) { return JournalPlayed(f) && !f.journalOwner.own && f.journalMayBeHot.own; },
     theJournal, JournalBegun},
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor) { return JournalPlayed(f) && !f.journalOwner.own; },
     theJournal,
     [](const Facts& f) { return f.journalMayBeHot.why.isEmpty() ? f.journalOwner.why : f.journalMayBeHot.why; }},
    {FileVerdict::OwnJournal, [](const Facts& f, JudgedFor) { return JournalPlayed(f); }, theJournal,
     JournalBegun},
    // One the engine takes no notice of: Open says so; the others read around it.
    {FileVerdict::UnplayedJournal, [](const Facts& f, JudgedFor use) { return !f.journal.isEmpty() && use == JudgedFor::Open; },
     theJournal, JournalBegun},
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

}  // namespace brevane
