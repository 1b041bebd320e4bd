#pragma once

#include "core/db/database.h"
#include "core/files/beside_file.h"
#include "core/files/file_journal.h"
#include "shell/copy_naming.h"

#include <QString>

#include <functional>
#include <memory>

namespace brevane {

class AsFoundNames;
class OwedNotice;
struct FamilyFacts;
namespace db {
class FileReadHold;
}

// What a report file is judged to be before anything reads it as a report: as the program's own
// Close left it, or checked whole now; and whose journal or "-wal" stands beside it. Nothing of
// another file's journal or "-wal" ever reaches it: the database engine plays any journal it
// finds beside a file back into it, and reads any "-wal" it finds with it, so a file is read by
// a connection only once what stands beside it is shown to be its own, and then first on a copy.
//
// Open, the import and Save As or New read the judgement, and how each tells it, from what this
// header declares; how it is reached (the facts read at and beside the name, the one table that
// judges them, the steps that act on the file) is the judgement's own (report_judgement_parts.h).
enum class FileVerdict {
    // Not judged: refused for every use.
    Unjudged,
    // Nothing stands beside it and it shows every mark Close recorded of it: not read again.
    AsClosed,
    // Whole (the engine's check of its pages, free list and indexes passes, and every value is one
    // its field's rule takes) and a report.
    Sound,
    // A change a program never finished stands beside it in its own journal (shown to be its own
    // change by the report's mark); played back on a copy, the journal leaves a sound report. The
    // copy takes its name, and Open says so: that the change was taken back, or, where the journal
    // holds only what the file holds, that it put nothing back.
    OwnJournal,
    // A journal beside it that the engine plays nothing of (its header never finished): the file
    // is checked as it stands without it, and only once it has passed does Open remove the journal
    // and say that nothing of it was put back, so that this is said once. The import, which only
    // reads, reads around one the engine takes no notice of, and asks for any other to be opened
    // first, since reading the file would remove it; that and a replace check a copy of the file
    // alone first, for a journal goes with no file that is not whole without it.
    UnplayedJournal,
    // The journal of a change of several files at once that was finished in all of them (the
    // super-journal it names is gone), of which only the journals were not yet removed: the engine
    // plays nothing of it and removes it. Open checks the file without it and removes the journal
    // once it has passed, saying nothing; the import asks for the file to be opened first.
    SpentJournal,
    // A journal the engine plays nothing of (UnplayedJournal, SpentJournal) stands beside it, and
    // without it the file does not pass its check (or whether it does could not be told): the
    // journal may be the only record of pages the file held, so both are kept as they are, and
    // the sentence says why the engine cannot play it.
    UnplayedJournalKept,
    // The journal of another program's change (it holds no image of the report's mark) that
    // nothing shows to be another file's or another state's: it may be the report's own change cut
    // short, which left the report half changed. Open refuses it unless the preparer has it taken
    // back on a copy (OthersChangeTakenBack); the import and a file to be replaced refuse it.
    OthersJournal,
    // Another program's change (OthersJournal) taken back at the preparer's word: played back on a
    // copy, the journal leaves a sound report, which takes the file's name; the file as it was found
    // and its journal are kept beside it under names that say so (keptAsFound).
    OthersChangeTakenBack,
    // The journal of a change of several files at once, whose super-journal still stands: only the
    // program that made it can take it back in every file it changed.
    SeveralFilesJournal,
    // Another program put it in SQLite's WAL journal mode and left no changes beside it; the
    // copy put back into one file is a sound report, and takes its name.
    InWalMode,
    // Another program put it in SQLite's WAL journal mode, and a "-wal" of changes stands beside
    // it. A "-wal" names no database, so nothing shows them to be the file's: it is refused, and
    // the file, the "-wal" and its "-shm" are left as they are (moved out of the folder, the
    // "-wal" leaves the report as it stood without it).
    UnprovenWal,
    NotAReport,        // no report file of the program's, or one it cannot read
    Held,              // another program holds it: nothing can be told now
    NotAFileBeside,    // a name the engine keeps beside it holds a folder, a pipe or the like
    ForeignJournal,    // a journal beside it that is not shown to be the change of it
    JournalDamages,    // its own journal, played back, leaves it damaged
    ForeignWal,        // a "-wal" beside a file kept in the rollback journal: none of its own
    WalKeptOpen,       // another program keeps it open in WAL journal mode
    WalDamages,        // read with its "-wal", it is damaged
    Damaged,           // it fails the engine's check, or the engine cannot read it
    ForeignObjects,    // it holds triggers or views the program does not make
    MissingTables,     // it lacks a table or field every command reads
    BrokenFieldRules,  // its field rules are not the program's, or values break them
    BrokenContent,     // it holds what no report holds (no fiscal-year end, a number given twice)
    // A change beside it must be put into it, or a journal the engine cannot play removed once the
    // file has passed its check without it, and its folder is read-only.
    NeedsWriteAccess,
    // A copy of the program's own that puts it together with what stands beside it, or keeps it as
    // found, could not be made or written (a full disk, a folder that takes no file): nothing is
    // told of the report, which stays as it is with what stands beside it.
    CopyNotWritten,
    // The file as found and its journal could not be kept under names of their own before another
    // program's change was taken back: a name or a copy could not be written (a full disk), or for
    // another cause (every such name taken, the journal written meanwhile). Both stay as they are.
    AsFoundNotWritten,
    AsFoundNotKept,
    ChangedMeanwhile,  // another program wrote it between the check and the use
};

// What the verdict is for: opening the file as the report, importing from it (which only reads
// it), or replacing it with a file of the program's own (a Save As copy, a new report).
enum class JudgedFor { Open, Import, Replace };

// How a refusal is told: the file is in use (another program holds it, or keeps it open in WAL
// journal mode), it may not be written where it stands, a copy of it could not be written, or it is
// no report the program can read.
enum class Refusal { InUse, ReadOnly, NotWritten, NoReport };

// Whether a report file stands whole without the journal beside it, as the engine's check of a
// copy of the file alone finds it: what decides whether moving that journal away is a step to give.
enum class StandsAlone { Unchecked, Whole, NotWhole };

// The one sentence a verdict is told in. path is the file; beside, what stands beside it under
// the engine's names (its journal or "-wal"); detail, what the check found (the problems the
// engine named, why a journal is not the file's own, when a change was begun). For NotAReport,
// ForeignObjects, MissingTables, BrokenFieldRules and BrokenContent, detail is the whole sentence
// its check made, and for UnplayedJournalKept the whole sentence the judgement made of what its
// check found; for Held, the sentence for a held file (Database::heldFileText) where it is empty.
QString VerdictText(FileVerdict verdict, JudgedFor use, const QString& path, const QString& beside = {},
                    const QString& detail = {});

struct FileJudgement {
    FileVerdict verdict = FileVerdict::Unjudged;
    JudgedFor use = JudgedFor::Open;
    // What is said of the file (VerdictText): why it is refused, or what was done to it.
    QString sentence;
    // AsClosed, Sound, UnplayedJournal: the connection the file was found or checked on, one that
    // may write (read only in a read-only folder), to become the working one. OwnJournal,
    // InWalMode: the one the checked copy was checked on.
    std::unique_ptr<db::Database> reader;
    // OwnJournal, OthersChangeTakenBack, InWalMode at Open: the checked copy, which is to take the
    // file's name.
    std::unique_ptr<BesideFile> copy;
    // OthersJournal at Open: the name the file as found would be kept under, which the question
    // names. OthersChangeTakenBack once the copy has its name: the name the file as found is kept
    // under (its journal beside it).
    QString asFoundName;
    QString keptAsFound;
    // The names Open gave the file as found and its journal this time (keepAsFound): they go
    // again, with the judgement, unless the copy took the file's name, so that a take-back that
    // failed leaves nothing of them.
    std::shared_ptr<AsFoundNames> asFoundNames;
    // The file's "-journal" or "-wal" the verdict is of.
    QString beside;
    // ForeignJournal, OthersJournal, OthersChangeTakenBack: whether the file stands whole without
    // that journal, and what the check found where it does not.
    StandsAlone alone = StandsAlone::Unchecked;
    QString aloneDamage;
    // The facts the judgement was made on: for OwnJournal and InWalMode at Open, the file and what
    // stood beside it as the copy was made of them.
    std::shared_ptr<const FamilyFacts> facts;
    // AsClosed, Sound, UnplayedJournal: the file held for reading (db::FileReadHold) from before
    // reader first read it, so that no engine plays back a journal that came beside it after the
    // facts were read, for as long as the judgement lives.
    std::shared_ptr<db::FileReadHold> heldForReading;
    // At Open, once the last trace of what the sentence tells goes (the journal put back or
    // removed, the copy named): the sentence kept on the disk as a notice owed, until it is told.
    std::shared_ptr<OwedNotice> noticeOwed;
    // Refused for a step on the disk beside the file that failed and is no copy's write (a file
    // of the engine's not removed, a notice not kept): the title it is told under; empty: the
    // verdict's own.
    QString refusalTitle;
    // OwnJournal, OthersChangeTakenBack once the copy has the file's name: the system's error
    // number where the journal it was put together with could not be removed; 0 where it went.
    int journalNotRemoved = 0;
    // The file's mark as those facts read it (without its digest).
    const FileMark& markAsJudged() const;
    // Whether the verdict refuses the file for the use, and how that refusal is told.
    bool refused() const;
    Refusal refusal() const;
};

// The title of what Open says of the file it judged: a journal not shown to be the report's own
// is told as taken back only where the report needed it (it was not whole without it), and the
// report's own only where it put something back.
QString NoticeTitle(const FileJudgement& judged);

// What tests place just after the facts of a report's family are read, before the file is read
// as a report (another program's change cut short in that instant).
struct JudgementHooks {
    static inline std::function<void(const QString& path)> afterFacts;
};

// Judges the report file at the path, a regular file the caller has found to be a report file
// of the program's (Database::isReportFile). Nothing is written to it or beside it: a journal or
// "-wal" of its own is put into a copy of the program's own beside it (for Open only; the import
// is told to open the file first), and that copy is checked instead. A file that passes keeps the
// connection it was checked on (reader), one that may write (nothing is written through it): the
// working one for Open. readOnlyFolder: the file or its folder may not be written, so no copy can
// be made beside it.
FileJudgement JudgeReportFile(const QString& path, JudgedFor use, bool readOnlyFolder = false);

// At the preparer's word, takes back on a checked copy another program's change that may be the
// file's (asked: OthersJournal at Open), judged on the facts and the check alone asked was judged on
// (OthersChangeTakenBack): nothing is read again but what the copy is made of.
FileJudgement TakeBackOthersChange(const FileJudgement& asked);

// The question Open asks before it takes back a change that is not shown to be the report's own
// (OthersJournal), and the title of its box: "Unfinished Change of Another Program" for a journal
// that holds no image of the report's mark, which no change of the program's leaves.
QString TakeBackQuestion(const FileJudgement& judged);
QString TakeBackTitle(const FileJudgement& judged);

// What Open says when the preparer does not have that change taken back, and the title of its box.
QString NotTakenBackText(const FileJudgement& judged);
QString NotTakenBackTitle();

// The title of Open's refusal of a file whose copy of the program's own, made to put it together
// with what stands beside it or to keep it as found, could not be made or written (CopyNotWritten).
QString CopyNotWrittenTitle();
// The title of a refusal at Open for a step on the disk beside the report that failed, no copy's
// write (FileJudgement::refusalTitle).
QString DiskStepRefusedTitle();
// Open refused because a file of the database engine's beside the report (beside) could not be
// removed (the system's error number), which the engine would take for part of the report.
QString BesideNotRemovedText(const QString& path, const QString& beside, int error);

// Once Open has judged a file OwnJournal, OthersChangeTakenBack or InWalMode (its copy checked) and
// is about to give the copy the file's name: readies the file for it, only while the file and what
// stands beside it are as the copy was made of them. Nothing is ever played into the file itself:
// a journal stays beside it until the copy has its name (NameForCheckedCopy). A file in WAL
// journal mode holds the whole report alone (no "-wal" of changes stands beside it) and is not
// written: what the engine keeps beside such a file to read it (an empty "-wal", a "-shm" index no
// program has open) goes, and so does the journal the facts found that it plays nothing of, and a
// kill at any instant leaves it as it was. Sound when it is done;
// otherwise the judgement's verdict and sentence say why (changed meanwhile, kept open by another
// program), and the file is as it was.
FileVerdict PutFamilyIntoFile(const QString& path, FileJudgement& judged);

// Where Open's checked copy takes the file's name (GiveCopyItsName): in place of the file, which,
// with the copy, is held by the engine's locks alone, so that no engine plays the journal beside it
// back into either; only while the file and what stands beside it are as the copy was made of them
// (StandsForItsCopy), another program's change taken back keeping the file as found and its
// journal under names that say so (keptAsFound); and once the copy has the name, the journal it was
// put together with goes from beside it, still held, as the last step. A kill before that leaves
// the journal beside the copy, which it changes nothing of, and the next Open tells again what was
// put back. changed is the sentence for a family that is no longer as it was.
NameForCopy NameForCheckedCopy(const QString& path, FileJudgement& judged, const QString& changed);

// Readies a file that stands under a name the program is to give a file of its own (Save As,
// New) to go with its family: what stands beside it must be its own and put into it first, so
// that nothing of it stays to meet the new file. Its own journal, or its own changes in a "-wal"
// of SQLite's WAL journal mode (after another program), is shown to leave a sound file on a copy,
// and then put into the file by the database engine; anything else is refused. Only the database
// engine's handles read the file, so that this may run while a connection of the program's holds
// it. The verdict: Sound when nothing is left beside the file but what it no longer needs (a
// journal the engine would not play back, an empty "-wal", a "-shm"), with the sentence of a
// refusal otherwise.
FileJudgement JudgeFamilyToReplace(const QString& path);

// Gives a report that has no whole mark (one made by an earlier version of the program) its mark
// before anything writes it: a copy of its bytes, the mark added, takes its name while the file
// is as it was copied, so that no journal ever stands beside the report that could not be shown
// to be its own. was is the file's mark as it was read and checked: the copy takes the name only
// while the file still shows it. The copy, standing under the name (the file to lock as the
// report); null with why when it could not be done, and the file is as it was.
std::unique_ptr<BesideFile> GiveReportItsMark(const QString& path, const FileMark& was, QString* why);

// True when the file at the path is, by its name (".<name>.<tag>.open"), one of the copies Open
// makes beside a report (BesideFile): the report put together with its journal, to be checked; the
// report given its mark; or, on a disk that makes no second names, the report as found or its
// journal, to be kept under a name that says so. Each is made from the report and what stands
// beside it, which stay until the copy has taken its name, so none is ever all there is of what it
// holds: what a kill leaves of one is removed unjudged.
bool IsOpensCopy(const QString& path);

}  // namespace brevane
