// What a report file is judged on: the facts read once at and beside its name, before any
// connection reads it, and the one state they put its family in, stated where they are read.
#include "shell/report_judgement_parts.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/file_hold.h"
#include "core/db/rollback_journal.h"
#include "core/files/file_kinds.h"
#include "core/files/sidecars.h"
#include "shell/closed_report_marks.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace brevane {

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
    f.readOnlyFolder = readOnlyFolder;
    for (const QString& name : SidecarNames(path))
        if (const QString kind = NonFileKindAt(name); !kind.isEmpty()) {
            f.notAFile = name;
            f.notAFileKind = kind;
            f.state = FamilyStateOf(f);
            Q_ASSERT_X(FactsFault(f).isEmpty(), "ReadFamilyFacts", qPrintable(FactsFault(f)));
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
            f.journalUnplayed = journal.unplayable;
            f.journalHoldsMark = journal.markPage.has_value() || journal.marksOnSeveralPages;
            f.journalSuper = QFile::decodeName(journal.superJournal);
            f.journalSuperStands = journal.superJournalStands;
            const db::FileReader read = [&](qint64 at, qint64 size) { return file.read(at, size); };
            if (journal.kind == db::RollbackJournal::Kind::Playable) {
                f.journalOwner = db::JournalBelongsTo(journal, read);
                if (!f.journalOwner.own) f.journalMayBeHot = db::JournalMayBeHot(journal, read);
                else f.journalChangesNothing = f.journalOwner.changesNothing;
            }
        }
    }
    // One the engine takes no notice of: empty, or its header never begun.
    if (!f.journal.isEmpty() && !f.journalTakenUp && !f.journalInUse)
        f.journalUnplayed = f.journalMark.size == 0
                                ? QStringLiteral("it is empty")
                                : QStringLiteral("its first byte is zero, which marks a header never begun");
    if (f.header && f.file.exists())
        f.asClosed = IsReportAsClosed(path, ReportFileMarks{f.header->changeCounter, f.file});
    // The journal a program keeps stands only while it holds the file's reserved lock: one seen
    // that is gone, or not the same file, once the facts are read (a journal no longer there when
    // its mark was taken included) was a change that ended as the facts were read, not one cut
    // short, whatever they read of it. Only a journal that stays as it is, with no program making a
    // change with it, is one the engine would take up.
    if (!f.journal.isEmpty() && !f.journalInUse)
        f.moved = !f.journalMark.exists() || !MarkOf(f.journal, false).unchangedSince(f.journalMark);
    f.state = FamilyStateOf(f);
    Q_ASSERT_X(FactsFault(f).isEmpty(), "ReadFamilyFacts", qPrintable(FactsFault(f)));
    return f;
}

FamilyState FamilyStateOf(const FamilyFacts& f) {
    using S = FamilyState;
    if (!f.notAFile.isEmpty()) return S::NotAFileBeside;
    if (!f.journal.isEmpty() && f.journalInUse) return S::ChangeUnderWay;
    if (!f.header) return S::NoDatabase;
    // The engine reads a "-wal" with any file it stands beside, before it looks at a journal.
    if (!f.wal.isEmpty() && !f.header->marksWal()) return S::WalBesideRollbackFile;
    if (!f.wal.isEmpty() && f.journalTakenUp) return S::JournalAndWal;
    if (f.header->marksWal() && f.walKeptOpen) return S::WalKeptOpen;
    if (!f.wal.isEmpty()) return S::WalOfChanges;
    if (f.journalTakenUp && f.journalUnread) return S::JournalUnread;
    if (JournalPlayed(f)) return S::JournalPlayable;
    // A journal the engine plays nothing of leaves the file as it finds it: one marked for WAL
    // journal mode is read in that mode, whatever such a journal beside it.
    if (f.header->marksWal()) return S::WalMarked;
    if (f.journalTakenUp) return f.journalSuper.isEmpty() ? S::JournalUnplayable : S::JournalSpent;
    if (!f.journal.isEmpty()) return S::JournalIgnored;
    return S::Alone;
}

QString FactsFault(const FamilyFacts& f) {
    using S = FamilyState;
    if (f.state != FamilyStateOf(f)) return QStringLiteral("the state stated is not the one the facts show");
    if (f.journalTakenUp && f.journal.isEmpty()) return QStringLiteral("a journal taken up that stands nowhere");
    if (f.journalInUse && (!f.journalBytes.isEmpty() || f.journalUnread))
        return QStringLiteral("a journal read while a program makes its change with it");
    if (f.journalKind != db::RollbackJournal::Kind::Ignored && (!f.journalTakenUp || f.journalUnread))
        return QStringLiteral("a journal's kind told without its bytes");
    if ((f.journalOwner.own || f.journalMayBeHot.own) && f.journalKind != db::RollbackJournal::Kind::Playable)
        return QStringLiteral("whose journal it is, told of one the engine plays nothing of");
    if (f.journalOwner.own && f.journalMayBeHot.own) return QStringLiteral("a journal both its own and another's");
    if (!f.journalUnplayed.isEmpty() && (f.journal.isEmpty() || f.journalKind == db::RollbackJournal::Kind::Playable))
        return QStringLiteral("why a journal is not played, told of one the engine plays or of none");
    if (f.journalChangesNothing && !f.journalOwner.own)
        return QStringLiteral("a journal that changes nothing, told of one not the file's own");
    if (f.walKeptOpen && f.shm.isEmpty()) return QStringLiteral("an index held open that stands nowhere");
    if (f.state == S::NotAFileBeside && (f.header || !f.journal.isEmpty() || !f.wal.isEmpty()))
        return QStringLiteral("a family read past a name that holds no file");
    return {};
}

}  // namespace brevane
