// What is done with a report file once its facts are judged: read as Close left it, checked, or put
// together with what stands beside it on a copy that is checked and takes its name. The steps here
// follow the ruling and decide nothing: what each meets goes to the rules (VerdictAfter), and what
// the verdict is told in to the sentences (VerdictText).
#include "shell/report_judgement_parts.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/file_hold.h"
#include "core/db/rollback_journal.h"
#include "core/files/file_create.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/own_leftovers.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "core/long_operation.h"
#include "shell/closed_report_marks.h"
#include "shell/copy_naming.h"
#include "shell/report_notices.h"
#include "shell/report_tables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

// ---- What is done -----------------------------------------------------------------------------

namespace {

// What a step met, and the cause it names where there is one (the system's or the engine's words)
// and what beside the file it is of, where that is not what the verdict is of; moment: what it met
// is a state another program's change leaves the file in for a moment, which the engine did not
// wait for (momentary), so that the file is to be judged again once it is still.
struct Met {
    Met(StepFound found = StepFound::Done, QString cause = {}, QString of = {}, bool moment = false,
        int diskRefused = 0)
        : found(found), cause(std::move(cause)), of(std::move(of)), moment(moment), diskRefused(diskRefused) {}
    StepFound found;
    QString cause, of;
    bool moment;
    // The system's error number of a step on the disk beside the file that failed, no copy's
    // write: cause is then the whole sentence that tells it (refuseForDisk).
    int diskRefused;
};

// Tells the judgement what a step met: the verdict the rules make of it (VerdictAfter), told in
// its sentence; a step that did what it was for leaves the judgement as it was. True when the file
// is refused for its use.
bool tell(FileJudgement& j, const Met& met) {
    const FileVerdict verdict = VerdictAfter(j.verdict, j.use, met.found);
    if (met.found == StepFound::Done && verdict == j.verdict) return j.refused();
    j.verdict = verdict;
    // A file that keeps the journal beside it that the engine plays nothing of is told by what its
    // check found (damage in the words of any damaged file; nothing where the check could not
    // tell) and why the journal stays.
    QString detail = met.cause;
    if (verdict == FileVerdict::UnplayedJournalKept)
        detail = UnplayedJournalKeptText(
            j.use, *j.facts,
            met.found != StepFound::Damages || met.cause.isEmpty() ? met.cause
                                                                   : db::DamagedFileText(j.facts->path, met.cause));
    j.sentence = VerdictText(verdict, j.use, j.facts->path, met.of.isEmpty() ? j.beside : met.of, detail);
    if (j.refused()) {
        j.reader.reset();
        j.heldForReading.reset();
    }
    return j.refused();
}

// What the database engine met in a copy of the program's own made of the report at path, in words
// the preparer can take: what the disk refused of the copy as the program tells it (CopyWriteError:
// a full disk, the limit on a file's size, the disk's refusal), the engine's own for anything else
// it met ("database disk image is malformed"), else the program's sentence with the report named
// where it named the copy. The copy's hidden name means nothing to the preparer, who never sees it.
QString copysFailure(const db::DbError& e, const QString& copy, const QString& path) {
    if (const int error = CopyWriteError(e); error != 0) return WriteFailureText(error);
    if ((e.code() & 0xff) != 0) return QString::fromUtf8(sqlite3_errstr(e.code() & 0xff));
    QString text = e.message();
    return text.replace(copy, path);
}

// What the database engine met in a file it could not read: its own words where it found the file
// malformed ("database disk image is malformed"), else the program's sentence.
QString unreadCause(const db::DbError& e) {
    return db::ReadEngineCode(e.code()) == db::EngineCode::Damaged ? QString::fromUtf8(sqlite3_errstr(e.code() & 0xff))
                                                                   : e.message();
}

// The family's files beside a copy of the program's own, as the copy's engine names them.
void removeCopy(FileLock& copy) {
    const QString path = copy.path();
    copy.removeIfOurs();
    for (const QString& name : SidecarNames(path)) RemoveRegularFile(name);
}

// Why a copy of the program's own was not made whole: it could not be made or written (a full
// disk, a folder that takes no file), which says nothing of the report; or what it copies could not
// be read, or played back leaves no whole file.
struct CopyFailure {
    enum Kind { None, NotWritten, Damages } kind = None;
    QString why;
    explicit operator bool() const { return kind != None; }
};

// Whether the database engine failed a play-back into a copy of the program's own because the copy
// could not be written: it reads and writes only that copy and the journal copied beside it, both
// whole when it begins, so what it cannot write or read back of them is no damage of the report.
bool copyNotWritten(const db::DbError& e) {
    switch (e.code() & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM: return true;
    default: return false;
    }
}

// Writes into copy, a new file of the program's own, the file and what stands beside it that the
// engine reads with it (its journal, as the facts read it; its "-wal"), under the copy's names for
// them; then has the database engine itself put the copy into one file (play the journal back,
// or write the "-wal" into the copy and put it back into the rollback journal). The file and what
// stands beside it are only read. Why it could not be done, if it could not; the copy is then removed.
CopyFailure copyPutTogether(const FamilyFacts& facts, FileLock& copy) {
    const QString& path = facts.path;
    auto fail = [&](CopyFailure::Kind kind, const QString& cause) {
        removeCopy(copy);
        return CopyFailure{kind, cause};
    };
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy.setMode(st.st_mode & 07777);
    // Opened while the copy is empty (db::CopyPlayBack).
    std::optional<db::CopyPlayBack> player;
    if (JournalPlayed(facts)) player.emplace(copy.path());
    QString failed;
    // The windows paint between the pieces of a large report.
    PacedYield paint;
    if (!db::Database::readFileThroughEngine(path, -1, [&](const QByteArray& piece) {
            paint();
            return copy.append(piece, &failed, false);
        }))
        return failed.isEmpty() ? fail(CopyFailure::Damages, CouldNotBeReadCause(path))
                                : fail(CopyFailure::NotWritten, failed);
    bool taken = false;
    if (JournalPlayed(facts)) {
        if (!CreateFileHolding(JournalOf(copy.path()), facts.journalBytes, &taken, &failed, false))
            return fail(CopyFailure::NotWritten, failed);
    } else if (!facts.wal.isEmpty()) {
        const std::optional<QByteArray> bytes = BytesOf(facts.wal);
        if (!bytes) return fail(CopyFailure::Damages, CouldNotBeReadCause(facts.wal));
        if (!CreateFileHolding(WalOf(copy.path()), *bytes, &taken, &failed, false))
            return fail(CopyFailure::NotWritten, failed);
    }
    try {
        // The engine plays a large journal back into the copy for a while: beside the windows. A
        // copy whose write the disk refused is never played into again: a write that failed may
        // have left anything in it.
        int notWritten = 0;
        RunBesideTheWindowsWhileHeld([&] {
            if ((!player || !player->playBack(&notWritten)) && notWritten == 0)
                db::Database::putFamilyIntoFile(copy.path(), BesideTheWindows(), false);
        });
        if (notWritten != 0) return fail(CopyFailure::NotWritten, WriteFailureText(notWritten));
    } catch (const db::DbError& e) {
        return fail(copyNotWritten(e) ? CopyFailure::NotWritten : CopyFailure::Damages,
                    copysFailure(e, copy.path(), path));
    }
    if (!SidecarsOf(copy.path()).empty())
        return fail(CopyFailure::Damages, LeftBesideTheCopyCause());
    return {};
}

// Whether the engine's answer is of a state another program's change leaves the file in for a
// moment (ReadEngineCode): a journal standing as a connection that may only read looks for one, gone
// as it opens it. The file is looked at again once it is still, not told as in use at once: the
// engine did not wait for it.
bool momentary(const db::DbError& e) { return e.code() == SQLITE_READONLY_ROLLBACK; }

// Holds the report file for reading (db::FileReadHold) before the connection that is to work on it
// reads it, once its facts showed nothing beside it that the engine takes up (or it went since):
// a connection that may write plays back, unasked, a journal it finds beside the file as it first
// reads it, and another program's change cut short after the facts were read leaves one. The hold
// begins its read where the engine plays nothing back, and while it lives no engine can play one.
// A journal that stands there as it begins, or a program that holds the file whole, is a moment of
// another program's change: the file is judged again, from its facts, once it is still. What else
// the hold meets, the connection meets after it and tells.
Met holdForReading(FileJudgement& j) {
    if (j.heldForReading) return {};
    auto hold = std::make_shared<db::FileReadHold>(j.facts->path);
    if (hold->held()) {
        j.heldForReading = std::move(hold);
        return {};
    }
    if (db::ReadEngineCode(hold->code()) == db::EngineCode::Held) return {StepFound::Held, {}, {}, true};
    return {};
}

// The checks of a report file with nothing beside it that the engine reads with it, on a
// connection through which nothing is written (kept in the judgement when they pass): the
// engine's check of the whole file in one pass, the tables every command reads, and the rules of
// its fields. What the first of them that fails met, with the cause it names; named is the path
// the cause names (the report's, when a copy of it is checked). holdFirst: the report itself is
// checked, held for reading first (holdForReading).
Met checkFile(FileJudgement& j, const QString& path, const QString& named, bool holdFirst) {
    const auto met = [&](StepFound found, QString cause) {
        if (path != named) cause.replace(path, named);
        return Met{found, cause};
    };
    if (holdFirst)
        if (Met held = holdForReading(j); held.found != StepFound::Done) return held;
    try {
        // The connection that is to work on the file once it passes (nothing is written through
        // it before).
        j.reader = db::Database::openReport(path, db::Database::Mode::ReadWrite);
        // The engine's check of the file's structure and indexes, the tables every command reads,
        // one pass of the field rules, which reads each value against its rule once, and the
        // report's own rules: what the first of them that fails found.
        StepFound failed = StepFound::Done;
        QString detail;
        const auto checks = [&](db::Database& c) {
            // Each reads the whole file once: the connection keeps few pages meanwhile.
            const db::OnePassCache onePass(c);
            failed = StepFound::Done;
            const db::Database::WholeCheck found = c.checkWhole();
            if (!found.damage.isEmpty()) {
                failed = StepFound::Damages;
                detail = db::describeIntegrityProblems(found.damage + found.brokenRules);
            } else if (detail = MissingReportTables(c); !detail.isEmpty()) {
                failed = StepFound::MissingTables;
            } else if (detail = BrokenFieldRules(c, &found); !detail.isEmpty()) {
                // (A value the field-rule pass does not read against its rule, in the engine's words.)
                failed = StepFound::BrokenFieldRules;
            } else if (detail = BrokenReportContent(c); !detail.isEmpty()) {
                failed = StepFound::BrokenContent;
            }
        };
        {
            // They read the whole file, for a few tenths of a second at the largest report, one
            // after the other in the one state of it that this connection's read holds, on this
            // connection, whose schema is read already: beside the windows (held by the Open
            // command), which paint meanwhile, or here, where the connection waits, should they
            // meet the file held there. A connection of their own would read the schema of some
            // 1,400 fields a table again, and one that may only read takes the journal of another
            // program's change, as that change ends, for one it would have to play back. Nothing
            // is written.
            const db::ReadTransaction oneState(*j.reader);
            j.reader->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            if (!RunBesideTheWindowsWhileHeld([&] { return j.reader->besideTheWindowsHere(checks); })) checks(*j.reader);
        }
        return met(failed, detail);
    } catch (const db::ForeignSchema& e) {
        return met(StepFound::ForeignObjects, e.message());
    } catch (const db::NotAReportFile& e) {
        // A file the engine finds malformed as it first reads it is damaged, not another kind of file.
        if (db::ReadEngineCode(e.code()) == db::EngineCode::Damaged) return met(StepFound::Damages, unreadCause(e));
        return met(StepFound::NotAReport, e.message());
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram()) return Met{StepFound::Held, {}, {}, momentary(e)};
        // What the engine cannot read it is no whole file: the engine's words name why.
        return met(StepFound::Damages, unreadCause(e));
    }
}

// A file Close compacted from checked values and that nothing has changed since is read on one
// connection, which becomes the working one, without its values checked again. Whether it is that
// file is looked at again once the connection has read it, so that the look sees what the
// connection reads: a change another program made meanwhile, or anything that came to stand
// beside it, makes it a file to check. A file that shows no such marks before it is read will not
// show them after.
Met readAsClosed(FileJudgement& j) {
    const QString& path = j.facts->path;
    if (Met held = holdForReading(j); held.found != StepFound::Done) return held;
    try {
        j.reader = db::Database::openOwnReport(
            path, j.facts->readOnlyFolder ? db::Database::Mode::ReadOnly : db::Database::Mode::ReadWrite);
        // What is read again here is what the connection reads; IsReportAsClosed looks beside
        // the file as well.
        if (!j.reader->readsThroughWal() && !j.reader->changedByOthers() && IsReportAsClosed(path))
            return {StepFound::Done};
    } catch (const db::DbError& e) {
        j.reader.reset();
        if (e.heldByAnotherProgram()) return {StepFound::Held, {}, {}, momentary(e)};
    }
    j.reader.reset();
    return {StepFound::NotAsClosed};
}

// Refuses the file for a step on the disk beside it that failed and is no copy's write, told in
// sentence under its own title: the disk refused it, which says nothing of the report.
bool refuseForDisk(FileJudgement& j, const QString& cause, const QString& sentence) {
    tell(j, {StepFound::CopyNotWritten, cause});
    j.sentence = sentence;
    j.refusalTitle = DiskStepRefusedTitle();
    return true;
}

// Checks the file without the journal beside it that the engine plays nothing of, and removes that
// journal only once the file has passed, with what Open says of it owed first: until then the
// journal may be the only record of pages the file held (a change cut short whose journal's header
// was torn), and a file that does not pass keeps it, both as they were. The file is held unread
// from before the check until the journal is gone (RemoveBesideHeldUnread), which every engine, of
// this program or another, takes for a change under way: none takes the journal up, plays it or
// removes it while the check reads the file as it stands alone, none plays another that comes in
// its place, and no other program writes the file meanwhile. The check holds the file for reading
// from before its first read (holdForReading), a hold that stays once the journal is gone: what
// was checked is what the connection goes on reading. A kill at any instant leaves the file and
// the journal as they were, or the file that passed its check without the journal (and the notice
// owed of it). What is left to tell (a step's find, a file held or changed) is returned; one
// refused for a step on the disk is told already.
Met checkThenRemoveJournal(FileJudgement& j) {
    const FamilyFacts& f = *j.facts;
    std::optional<Met> checked;
    int notKept = 0, notRemoved = 0;
    bool held = false;
    const QString stays = RemoveBesideHeldUnread(f.path, f.journal, f.journalMark, &held, &notRemoved, [&] {
        // What is checked is the file the facts judged.
        if (!MarkOf(f.path, false).unchangedSince(f.file)) return QStringLiteral("changed");
        checked = checkFile(j, f.path, f.path, true);
        if (checked->found != StepFound::Done) return QStringLiteral("not passed");
        // What Open says of the journal it removes is owed from before it goes; where it stays,
        // that is not so.
        if (!j.sentence.isEmpty()) {
            j.noticeOwed = OwedNotice::keep(f.path, NoticeTitle(j), j.sentence, f.journal, {}, &notKept);
            if (!j.noticeOwed) return QStringLiteral("not kept");
        }
        return QString();
    });
    if (checked && checked->found != StepFound::Done) return *checked;
    if (notKept != 0) {
        refuseForDisk(j, WriteFailureText(notKept), NoticeNotKeptText(f.path, f.journal, notKept));
        return {};
    }
    if (stays.isEmpty()) return {};
    if (j.noticeOwed) j.noticeOwed->settle(false);
    j.noticeOwed.reset();
    if (notRemoved != 0) {
        refuseForDisk(j, WriteFailureText(notRemoved), BesideNotRemovedText(f.path, f.journal, notRemoved));
        return {};
    }
    return {held ? StepFound::Held : StepFound::Changed, {}, f.journal};
}

// Puts the family into the file itself, by the database engine, once a copy has shown what it
// leaves, and only while the file and what stands beside it are as the facts found them: the
// engine plays the journal back, or writes the "-wal" into the file and puts the file back into
// the rollback journal, leaving nothing of the engine's beside the file but what it no longer
// reads.
Met putIntoFile(const FamilyFacts& facts) {
    const QString& path = facts.path;
    const QString besidePath = JournalPlayed(facts) ? facts.journal : facts.wal;
    const FileMark besideMark = JournalPlayed(facts) ? facts.journalMark : facts.walMark;
    if (!MarkOf(path, false).unchangedSince(facts.file) ||
        (!besidePath.isEmpty() && !MarkOf(besidePath, false).unchangedSince(besideMark)))
        return {StepFound::Changed};
    const QString shm = ShmOf(path);
    const bool shmStood = QFileInfo::exists(shm);
    try {
        db::Database::putFamilyIntoFile(path);
    } catch (const db::WalKeptByAnotherProgram&) {
        return {StepFound::WalKeptOpen, {}, WalOf(path)};
    } catch (const db::DbError& e) {
        // The index a reading connection made beside the file goes again.
        if (!shmStood) RemoveRegularFile(shm);
        if (e.heldByAnotherProgram()) return {StepFound::Held};
        // A write the disk refused says nothing of what the file holds.
        if (const int error = CopyWriteError(e); error != 0)
            return {StepFound::CopyNotWritten, PutIntoFileRefusedText(path, error), {}, false, error};
        return {StepFound::Damages, e.message()};
    }
    // What stands beside the file is read again, not taken from the facts: the engine has just
    // played the family into the file and taken its own away, so a journal or "-wal" there now is
    // another program's change under way.
    for (const Sidecar& s : SidecarsOf(path))
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::Wal) return {StepFound::Changed, {}, s.path};
    return {};
}

// Readies a file in WAL journal mode that holds the whole report alone for its checked copy to
// take its name, without a write to it: what the engine kept beside it to read it in that mode (an
// empty "-wal", the "-shm" index), and the journal the facts found that it plays nothing of, go,
// only while the file and that journal are as the facts found them and no program has the index
// open. Written back into the rollback journal in place, the file would have a journal of that
// change beside it for a while, which a kill would leave.
Met clearWalIndex(const FamilyFacts& facts) {
    const QString& path = facts.path;
    if (!MarkOf(path, false).unchangedSince(facts.file)) return {StepFound::Changed, {}, WalOf(path)};
    const std::vector<Sidecar> beside = SidecarsOf(path);
    for (const Sidecar& s : beside) {
        const bool journal = s.path == JournalOf(path);
        if (journal && (s.path != facts.journal || !MarkOf(s.path, false).unchangedSince(facts.journalMark)))
            return {StepFound::Changed, {}, s.path};
        if (s.kind == Sidecar::Wal) return {StepFound::Changed, {}, s.path};
        if (s.path == ShmOf(path) && IndexHeldByAnotherProgram(s.path)) return {StepFound::WalKeptOpen, {}, WalOf(path)};
    }
    for (const Sidecar& s : beside)
        if (!RemoveRegularFile(s.path) && errno != ENOENT) {
            // The disk refused it: no other program's doing.
            const int error = errno;
            return {StepFound::CopyNotWritten, BesideNotRemovedText(path, s.path, error), s.path, false, error};
        }
    return {};
}

// Whether the file stands whole without the journal beside it: the engine's check of a copy of the
// file alone, made in a folder of its own among the system's temporary files (where nothing takes it
// for a report the preparer may need, and which the next start of the program removes when a kill
// leaves it), for the engine would play the journal into the file itself. Unchecked where no such
// copy could be made or read.
std::pair<StandsAlone, QString> checkAlone(const FamilyFacts& f) {
    const CheckFolder scratch;
    bool taken = false;
    QString why;
    const std::unique_ptr<FileLock> copy =
        scratch.isValid() ? FileLock::createNew(scratch.filePath(QStringLiteral("alone.CRF")), &taken, &why) : nullptr;
    if (!copy) return {StandsAlone::Unchecked, {}};
    std::pair<StandsAlone, QString> found{StandsAlone::Unchecked, {}};
    QString failed;
    PacedYield paint;
    const bool copied = db::Database::readFileThroughEngine(f.path, -1, [&](const QByteArray& piece) {
        paint();
        return copy->append(piece, &failed, false);
    });
    if (copied) {
        try {
            const db::Database::WholeCheck whole = RunBesideTheWindowsWhileHeld(
                [&] { return db::Database::openOwnReport(copy->path(), db::Database::Mode::ReadOnly)->checkWhole(); });
            found = whole.damage.isEmpty()
                        ? std::pair{StandsAlone::Whole, QString()}
                        : std::pair{StandsAlone::NotWhole, db::describeIntegrityProblems(whole.damage)};
        } catch (const db::DbError& e) {
            if (db::ReadEngineCode(e.code()) == db::EngineCode::Damaged)
                found = {StandsAlone::NotWhole, QString::fromUtf8(sqlite3_errstr(e.code() & 0xff))};
        }
    }
    removeCopy(*copy);
    return found;
}

// Whether the facts are of a family another program is at work on: a change under way beside the
// file, or one that came or went as the facts were read.
bool atWork(const FamilyFacts& facts) { return facts.journalInUse || facts.moved; }

// The judgement of a family another program was still at work on when the wait for it ran out:
// the file is in use, and nothing was done.
FileJudgement heldAtWork(const std::shared_ptr<const FamilyFacts>& facts, JudgedFor use) {
    FileJudgement j;
    j.verdict = FileVerdict::Held;
    j.use = use;
    j.facts = facts;
    j.beside = facts->journal;
    j.sentence = VerdictText(FileVerdict::Held, use, facts->path, j.beside);
    return j;
}

// The facts of the file at the path once no other program is at work on its family (atWork): read
// again and again, as a held file is waited for (counted down), while one is; as they stand when
// it still is once that wait is over.
std::shared_ptr<const FamilyFacts> factsOnceStill(const QString& path, bool readOnlyFolder) {
    auto facts = std::make_shared<const FamilyFacts>(ReadFamilyFacts(path, readOnlyFolder));
    if (atWork(*facts))
        db::Database::waitWhileFileHeld(path, [&] {
            facts = std::make_shared<const FamilyFacts>(ReadFamilyFacts(path, readOnlyFolder));
            return atWork(*facts);
        });
    return facts;
}

// The judgement of the facts for the use: the ruling, with what it asks gathered first (the check
// of the file alone, taken from asked where the preparer was asked on those facts; the name the
// question gives the file as found), and told in its sentence. Nothing is done to the file yet.
FileJudgement ruled(const std::shared_ptr<const FamilyFacts>& facts, JudgedFor use, bool takeBack,
                    const FileJudgement* asked, Ruling* ruling) {
    *ruling = JudgeFacts(*facts, use, takeBack);
    FileJudgement j;
    j.verdict = ruling->verdict;
    j.use = use;
    j.beside = ruling->beside;
    j.facts = facts;
    j.alone = ruling->alone;
    if (ruling->checkAlone) {
        if (asked) {
            j.alone = asked->alone;
            j.aloneDamage = asked->aloneDamage;
        } else {
            std::tie(j.alone, j.aloneDamage) = checkAlone(*facts);
        }
    }
    if (ruling->asks) j.asFoundName = AsFoundNameToKeep(*facts);
    j.sentence = RulingText(*ruling, *facts, use, j.alone, j.aloneDamage);
    // A journal the engine plays nothing of, beside a file the import or a replace checked alone,
    // stays with a file not shown whole without it (what that check found, or nothing where it
    // could not tell).
    if (ruling->checkAlone && (ruling->verdict == FileVerdict::UnplayedJournal ||
                               ruling->verdict == FileVerdict::SpentJournal) &&
        j.alone != StandsAlone::Whole)
        tell(j, {StepFound::Damages, j.aloneDamage});
    return j;
}

// Does what the ruling says is done with the file at Open or for the import: reads it as Close
// left it, checks it, or puts it together with what stands beside it on a copy made beside it,
// which is checked; each step's find told as the rules make it. moment: set when a step met a
// state another program's change leaves the file in for a moment (Met::moment).
FileJudgement judged(const std::shared_ptr<const FamilyFacts>& facts, JudgedFor use, bool takeBack,
                     const FileJudgement* asked, bool* moment = nullptr) {
    Ruling ruling;
    FileJudgement j = ruled(facts, use, takeBack, asked, &ruling);
    const QString& path = facts->path;
    const auto told = [&](const Met& met) {
        if (met.moment && moment) *moment = true;
        return tell(j, met);
    };
    switch (ruling.deed) {
    case Deed::Refuse:
    case Deed::Nothing: break;
    case Deed::ReadAsClosed:
        if (const Met found = readAsClosed(j); found.found == StepFound::Done || told(found)) break;
        [[fallthrough]];
    case Deed::Check:
        if (ruling.removeJournal) {
            told(checkThenRemoveJournal(j));
            break;
        }
        // A journal the facts found that the engine takes up, and that stays (a folder that may not
        // be written), is the one the engine meets: the file is read with it, as the facts judged.
        told(checkFile(j, path, path, !facts->journalTakenUp));
        break;
    case Deed::PutTogether: {
        QString why;
        // The copy is made beside the file, as every file of the program's own that is to take a
        // report's name.
        j.copy = BesideFile::create(path, QString::fromLatin1(kOpenCopyKind), &why);
        const CopyFailure failed =
            j.copy ? copyPutTogether(*facts, *j.copy) : CopyFailure{CopyFailure::NotWritten, why};
        if (failed) {
            j.copy.reset();
            tell(j, {failed.kind == CopyFailure::NotWritten ? StepFound::CopyNotWritten : StepFound::Damages,
                     failed.why});
            break;
        }
        // The copy's data goes to the disk while it is checked, so that the sync before it takes the
        // name finds little left to wait for; the copy is let go only once this one is done. A disk
        // that refuses it is told here, once: the copy then never takes the name.
        std::future<int> toDisk = std::async(std::launch::async, j.copy->syncLater());
        const Met checked = checkFile(j, j.copy->path(), path, false);
        if (const int notOnDisk = RunBesideTheWindowsWhileHeld([&] { return toDisk.get(); }); notOnDisk != 0) {
            tell(j, {StepFound::CopyNotWritten, WriteFailureText(notOnDisk)});
            removeCopy(*j.copy);
            j.copy.reset();
        } else if (told(checked)) {
            removeCopy(*j.copy);
            j.copy.reset();
        }
        break;
    }
    }
    Q_ASSERT_X(JudgementFault(j).isEmpty(), "JudgeReportFile", qPrintable(JudgementFault(j)));
    return j;
}

}  // namespace

const FileMark& FileJudgement::markAsJudged() const { return facts->file; }

QString JudgementFault(const FileJudgement& j) {
    if (!j.facts) return QStringLiteral("no facts");
    if (j.refused() && (j.reader || j.copy || j.heldForReading)) return QStringLiteral("a refused file kept open");
    const bool putTogether = !j.refused() && j.use == JudgedFor::Open && DeedOf(j.verdict, j.use) == Deed::PutTogether;
    if (bool(j.copy) != putTogether) return QStringLiteral("a copy where none is due, or none where one is");
    if (!j.refused() && j.use != JudgedFor::Replace && !j.reader) return QStringLiteral("a file passed unread");
    return {};
}

FileJudgement JudgeReportFile(const QString& path, JudgedFor use, bool readOnlyFolder) {
    // Another program at work on the file makes no verdict: the file is judged on the facts of its
    // family once it is still, and judged again, once it is still again, when a step meets the file
    // as that program's change leaves it for a moment; as that program holds it when the wait for
    // it runs out.
    FileJudgement j;
    db::Database::waitWhileFileHeld(path, [&] {
        const auto facts = std::make_shared<const FamilyFacts>(ReadFamilyFacts(path, readOnlyFolder));
        if (JudgementHooks::afterFacts) JudgementHooks::afterFacts(path);
        if (facts->moved) {
            j = heldAtWork(facts, use);
            return true;
        }
        bool moment = false;
        j = judged(facts, use, false, nullptr, &moment);
        return facts->journalInUse || moment;
    });
    return j;
}

FileJudgement TakeBackOthersChange(const FileJudgement& asked) {
    return judged(asked.facts, JudgedFor::Open, true, &asked);
}

// A judgement that is not in the state a step on the way to the copy's name needs (a copy of its
// own, checked, for the file at the path) is told as one that could not be made: nothing is done.
bool readyForItsName(const QString& path, FileJudgement& judged) {
    if (judged.copy && judged.facts && judged.facts->path == path && judged.use == JudgedFor::Open &&
        DeedOf(judged.verdict, judged.use) == Deed::PutTogether)
        return true;
    judged.verdict = FileVerdict::Unjudged;
    judged.sentence = VerdictText(FileVerdict::Unjudged, JudgedFor::Open, path);
    return false;
}

FileVerdict PutFamilyIntoFile(const QString& path, FileJudgement& judged) {
    if (!readyForItsName(path, judged)) return judged.verdict;
    const Met met = judged.verdict == FileVerdict::InWalMode
                        ? clearWalIndex(*judged.facts)
                        : Met{StandsForItsCopy(path, judged) ? StepFound::Done : StepFound::Changed};
    if (met.found == StepFound::Done) return FileVerdict::Sound;
    if (met.diskRefused != 0) refuseForDisk(judged, WriteFailureText(met.diskRefused), met.cause);
    else tell(judged, met);
    judged.copy.reset();
    return judged.verdict;
}

NameForCopy NameForCheckedCopy(const QString& path, FileJudgement& judged, const QString& changed) {
    NameForCopy where;
    where.name = path;
    where.replaces = true;
    if (!readyForItsName(path, judged)) {
        where.whileHeld = [&judged] { return judged.sentence; };
        return where;
    }
    // What Open says of the copy it names is owed from just before the copy takes the name, bound
    // to it: said once the copy has the name, though what it was put together with goes, and never
    // where the copy did not take it.
    // False, the judgement refused, where the notice could not be kept: nothing is done.
    const auto owe = [&judged, path] {
        const QString journal = judged.verdict == FileVerdict::InWalMode ? QString() : judged.facts->journal;
        int notKept = 0;
        judged.noticeOwed =
            OwedNotice::keep(path, NoticeTitle(judged), judged.sentence, journal, judged.copy->path(), &notKept);
        if (!judged.noticeOwed)
            return !refuseForDisk(judged, WriteFailureText(notKept), NoticeNotKeptText(path, journal, notKept));
        return true;
    };
    if (judged.verdict == FileVerdict::InWalMode) {
        where.whileHeld = [&judged, path, changed, owe] {
            if (!StandsForItsCopy(path, judged)) return changed;
            return owe() ? QString() : judged.sentence;
        };
        return where;
    }
    where.heldUnread = true;
    where.whileHeld = [&judged, path, changed, owe]() -> QString {
        if (!StandsForItsCopy(path, judged)) return changed;
        if (judged.verdict == FileVerdict::OthersChangeTakenBack) {
            QString why;
            bool notWritten = false;
            judged.asFoundNames = std::make_shared<AsFoundNames>();
            judged.keptAsFound = KeepAsFound(*judged.facts, *judged.asFoundNames, &why, &notWritten);
            // (The copy stays, the caller's to let go: it is being named.)
            if (judged.keptAsFound.isEmpty()) {
                tell(judged, {notWritten ? StepFound::AsFoundNotWritten : StepFound::AsFoundNotKept, why});
                return judged.sentence;
            }
            judged.sentence = TakenBackText(judged, judged.keptAsFound);
        }
        return owe() ? QString() : judged.sentence;
    };
    // The journal the copy was put together with, and no other, goes as the last step.
    where.onceNamed = [&judged] {
        const FamilyFacts& f = *judged.facts;
        if (judged.asFoundNames) judged.asFoundNames->keep();
        // (A second name given to it is a change of the journal's file on the disk, not of what it
        // holds.)
        if ((MarkOf(f.journal, false).unchangedSince(f.journalMark) ||
             (!judged.keptAsFound.isEmpty() && SameFile(f.journal, JournalOf(judged.keptAsFound)))) &&
            !RemoveRegularFile(f.journal) && errno != ENOENT)
            judged.journalNotRemoved = errno;
    };
    return where;
}

FileJudgement JudgeFamilyToReplace(const QString& path) {
    Ruling ruling;
    const std::shared_ptr<const FamilyFacts> still = factsOnceStill(path, false);
    if (still->moved) return heldAtWork(still, JudgedFor::Replace);
    FileJudgement j = ruled(still, JudgedFor::Replace, false, nullptr, &ruling);
    const FamilyFacts& facts = *j.facts;
    // Nothing is left beside the file that it needs: what is there goes with it. A journal the
    // engine plays nothing of goes only with the file its copy showed whole without it, while both
    // are as that copy was made of them.
    if (ruling.deed != Deed::PutTogether) {
        const bool asChecked =
            !ruling.checkAlone || j.refused() ||
            (MarkOf(path, false).unchangedSince(facts.file) &&
             (facts.journal.isEmpty() || MarkOf(facts.journal, false).unchangedSince(facts.journalMark)));
        tell(j, {asChecked ? StepFound::Done : StepFound::Changed});
        return j;
    }
    // A copy made only to be checked, and removed at once: in a folder of its own among the
    // system's temporary files, where nothing takes it for a report the preparer may need, and
    // which the next start of the program removes when a kill leaves it.
    const CheckFolder scratch;
    QString why = scratch.why();
    bool taken = false;
    const std::unique_ptr<FileLock> copy =
        scratch.isValid() ? FileLock::createNew(scratch.filePath(QStringLiteral("check.CRF")), &taken, &why) : nullptr;
    CopyFailure failed = copy ? copyPutTogether(facts, *copy) : CopyFailure{CopyFailure::NotWritten, why};
    if (!failed) {
        // Whether it is whole is all that counts of a file that is to be replaced.
        try {
            const db::Database::WholeCheck found =
                db::Database::openOwnReport(copy->path(), db::Database::Mode::ReadOnly)->checkWhole();
            if (!found.damage.isEmpty()) failed = {CopyFailure::Damages, db::describeIntegrityProblems(found.damage)};
        } catch (const db::DbError& e) {
            // What the play-back left that the engine cannot read is met here first.
            failed = {CopyFailure::Damages, unreadCause(e)};
        }
        failed.why.replace(copy->path(), path);
        removeCopy(*copy);
    }
    if (failed) {
        tell(j, {failed.kind == CopyFailure::NotWritten ? StepFound::CopyNotWritten : StepFound::Damages, failed.why});
        return j;
    }
    if (const Met put = putIntoFile(facts); put.diskRefused != 0)
        refuseForDisk(j, WriteFailureText(put.diskRefused), put.cause);
    else
        tell(j, put);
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
        return fail(failed.isEmpty() ? CouldNotBeReadCause(path) : failed);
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
