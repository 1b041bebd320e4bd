#pragma once

// What the files of a report file's judgement and its tests share among themselves: the facts read
// at and beside the name and the state they put the family in, the one table that judges them, what
// the steps meet, the sentences only the judgement makes, the facts' readers and the names the
// report as found is kept under. Not for use outside the judgement (shell/report_judgement.h is its
// face).
//
// The judgement reads what stands at and beside the name once (FamilyFacts, which state the
// family's FamilyState where they are read), judges those facts in one table (JudgeFacts: the
// verdict, whether it refuses the file for the use, and what is done next), and only then acts:
// reads the file as Close left it, checks it, or puts its family together on a copy that is
// checked. Each such step gathers what it met (StepFound) and hands it to the rules
// (VerdictAfter), which alone say what it makes the file; the sentences are made of the verdict
// and the facts alone (VerdictText). Open, the import and Save As or New read the judgement, and
// how each tells it, from the same table.

#include "shell/report_judgement.h"

#include "core/db/file_format.h"
#include "core/db/rollback_journal.h"
#include "core/files/file_journal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

// The one state the family of a report file is in, as the database engine would meet it: stated
// where its facts are read (ReadFamilyFacts, FamilyStateOf) and held against them (FactsFault), so
// that every rule of the judgement names the state it rests on and no rule leans on another.
enum class FamilyState {
    NotAFileBeside,         // a name the engine keeps beside the file holds no file: nothing else is read
    ChangeUnderWay,         // a program holds the file's reserved lock, a journal beside it: nothing of it is read
    NoDatabase,             // no database header could be read of the file
    WalBesideRollbackFile,  // a "-wal" of changes beside a file kept with the rollback journal
    JournalAndWal,          // a journal the engine takes up and a "-wal" of changes, both beside it
    WalKeptOpen,            // in WAL journal mode, and another program has its "-shm" index open
    WalOfChanges,           // in WAL journal mode with a "-wal" of changes beside it
    JournalUnread,          // a journal the engine takes up, which could not be read
    JournalPlayable,        // one it plays back (whose: FamilyFacts::journalOwner and journalMayBeHot)
    WalMarked,              // in WAL journal mode with no changes beside it (a journal it plays nothing of or none)
    JournalSpent,           // one it takes up and plays nothing of: it names a super-journal that is gone
    JournalUnplayable,      // one it takes up and plays nothing of: its header never finished, or torn
    JournalIgnored,         // one it takes no notice of (empty, or its header of zeros)
    Alone,                  // nothing beside it
};

// What stands at and beside a report file's name, read once, before any connection reads the
// file (its bytes are read through the engine's read-only handle, ReadOnlyHandle): the file's
// header and marks, what stands under the engine's names beside it, and its journal, read as the
// engine reads it, with whether the report's mark shows it to be the report's own change.
struct FamilyFacts {
    QString path;
    // The state the facts below put the family in (FamilyStateOf), stated as they are read.
    FamilyState state = FamilyState::Alone;
    // The file or its folder may not be written: no copy can be made beside it.
    bool readOnlyFolder = false;
    // The first of the engine's names beside the file that holds no file, and what it holds
    // ("a folder"); nothing else is read then.
    QString notAFile, notAFileKind;
    std::optional<db::DatabaseHeader> header;  // none: no database, or it could not be read
    FileMark file;                             // without its digest, as all marks here
    // Shows every mark Close recorded of it (IsReportAsClosed), nothing beside it.
    bool asClosed = false;
    // What stands under the journal's name: nothing (empty path), one the engine takes no notice
    // of, one it takes up (journalTakenUp); its bytes as read, how the engine plays them, and, for
    // one it plays, whether it is the file's own change.
    QString journal;
    FileMark journalMark;
    bool journalTakenUp = false;
    // A program holds the file's reserved lock: the journal is that program's change under way,
    // not one cut short (the engine plays no journal back while the lock is held), whether the
    // engine would take it up or not (a change that has not reached the file leaves a header of
    // zeros until it commits). Nothing of the journal is read then.
    bool journalInUse = false;
    // The journal went, or another stood in its place, while the facts were read: another
    // program's change ended (or the next began) as they were read, so that they are of no one
    // state of the family and are read again once it is still. Nothing else of them counts then.
    bool moved = false;
    bool journalUnread = false;
    QByteArray journalBytes;
    db::RollbackJournal::Kind journalKind = db::RollbackJournal::Kind::Ignored;
    // Why the engine plays nothing of the journal, where it takes it up and plays nothing of it or
    // takes no notice of it, in words for a sentence (the field of its header it refuses, a
    // super-journal gone, a first byte of zero); empty otherwise.
    QString journalUnplayed;
    // It holds an image of the page of the report's mark, which every change of the program's
    // writes first: of a change that may be the program's, of this report or another state of it.
    bool journalHoldsMark = false;
    db::JournalOwnership journalOwner;
    // For one that is the file's own, whether played back it would leave the file byte for byte as
    // it is (db::RollbackJournal::changesNothing): the change wrote nothing into the file, or its
    // journal stands beside a copy that was put back with it already. Nothing is taken back then.
    bool journalChangesNothing = false;
    // For one that is not the file's own, whether it may yet be the file's hot journal (the change
    // of another program), or why it plainly is not.
    db::JournalOwnership journalMayBeHot;
    // The super-journal it names (a change of several files at once), and whether it still stands.
    QString journalSuper;
    bool journalSuperStands = false;
    QDateTime journalBegan;  // when the change it is of began
    // A "-wal" that holds changes; empty when none stands there.
    QString wal;
    FileMark walMark;
    // The "-shm" index of a "-wal" standing beside it, and whether another program has it open
    // (keeps the file open in WAL journal mode): told by the locks on it, without a byte of it
    // read or written.
    QString shm;
    bool walKeptOpen = false;
};
FamilyFacts ReadFamilyFacts(const QString& path, bool readOnlyFolder = false);

// The state the facts put the family in: the first of the states above, in their order, that
// the facts show. The one place the state is worked out.
FamilyState FamilyStateOf(const FamilyFacts& facts);

// What in the facts does not hold together with the state they state (a journal read while a
// program holds it, a verdict of whose journal without one the engine plays); empty when nothing.
QString FactsFault(const FamilyFacts& facts);

// What is done with the file once its facts are judged: it is refused; read as Close left it
// (and checked after all when it does not show so once read); checked whole; put together with
// what stands beside it on a copy that is checked; or nothing (a file to be replaced that needs
// nothing put into it).
enum class Deed { Refuse, ReadAsClosed, Check, PutTogether, Nothing };

// What a verdict rests on where it has more than one ground: a journal or "-wal" beside a file
// that is no database; a journal beside a "-wal" of changes; a journal that cannot be read; a
// journal not shown to be the file's change (FamilyFacts::journalOwner and journalMayBeHot say why);
// one that, played back, would leave no whole file, whoever's change it is (they say why too).
enum class Ground { None, NoDatabase, BesideAWal, Unread, NotShownOwn, LeavesNoWholeFile };

// The verdict on the facts, what it rests on, what is done next and what is gathered first: what
// stands beside the file that it is of; whether a copy of the file is to be checked without its
// journal (checkAlone), or the file is known not whole without it (alone); whether the journal the
// engine plays nothing of goes once the file itself has passed its check without it (removeJournal),
// and whether Open asks the preparer to have the change taken back (asks). No sentence and no file
// step: those follow from it.
struct Ruling {
    FileVerdict verdict = FileVerdict::Unjudged;
    Deed deed = Deed::Refuse;
    Ground ground = Ground::None;
    QString beside;
    bool checkAlone = false;
    StandsAlone alone = StandsAlone::Unchecked;
    bool removeJournal = false;
    bool asks = false;
};

// The one table of the judgement: what the facts make the file, for the use. takeBack: the
// preparer has had Open take back another program's change that may be the file's.
Ruling JudgeFacts(const FamilyFacts& facts, JudgedFor use, bool takeBack = false);

// What a step of the judgement met as it acted on the file.
enum class StepFound {
    Done,               // it did what it was for
    NotAsClosed,        // the file read as Close left it shows otherwise once read: it is to be checked
    Held,               // another program holds the file
    Changed,            // the file, or what stands beside it, is not as the facts found it
    WalKeptOpen,        // another program keeps the file open in WAL journal mode
    CopyNotWritten,     // a copy of the program's own could not be made or written
    Damages,            // the file fails the engine's check, or what stands beside it, played back or
                        // written in, leaves it so
    ForeignObjects,     // the check finds triggers or views the program does not make
    NotAReport,         // the check finds no report file of the program's
    MissingTables,      // the check finds a table or field missing that every command reads
    BrokenFieldRules,   // the check finds field rules not the program's, or values that break them
    BrokenContent,      // the check finds what no report holds
    AsFoundNotWritten,  // the file as found could not be kept: a name or a copy could not be written
    AsFoundNotKept,     // the file as found could not be kept for another cause
};

// The verdict a step's find makes of a file judged so, for the use.
FileVerdict VerdictAfter(FileVerdict judged, JudgedFor use, StepFound found);

// What a verdict means for a use, from the same table: what is done (Refuse for a verdict that
// refuses the file), how its refusal is told, and the title of what Open says of a file it
// opened after putting something right (empty when it says nothing).
Deed DeedOf(FileVerdict verdict, JudgedFor use);
Refusal RefusalOf(FileVerdict verdict);
QString NoticeTitle(FileVerdict verdict);

// What in the judgement does not hold together with its verdict (a refused file with a connection
// or a copy kept, a copy that is to take the file's name where none is due); empty when nothing.
QString JudgementFault(const FileJudgement& judged);

// The sentence of a copy of the program's own, made to put the file together with what stands
// beside it (its journal or "-wal"), or to keep it as found, that could not be made or written
// (CopyNotWritten): the cause (WriteFailureText) and the step that mends it (room on a full disk).
QString CopyNotWrittenText(JudgedFor use, const QString& path, const QString& beside, const QString& cause);

// The sentence of a file that does not pass its check without the journal beside it that the
// engine plays nothing of (UnplayedJournalKept), for the use: found, what the check found, a whole
// sentence; empty where whether the file is whole without the journal could not be told.
QString UnplayedJournalKeptText(JudgedFor use, const FamilyFacts& f, const QString& found);

// The sentence of a journal beside the file that is not shown to be the journal of a change of it
// (ForeignJournal): moving it away is the step given only where the file stands whole without it.
QString ForeignJournalText(JudgedFor use, const QString& path, const QString& journal, const QString& why,
                           StandsAlone alone, const QString& aloneDamage = {});

// The sentence of a journal beside the file that, played back, would leave no whole file
// (ForeignJournal on the ground LeavesNoWholeFile): moving it away is the step given only where
// the file stands whole without it.
QString NoWholeFileJournalText(JudgedFor use, const QString& path, const QString& journal, const QString& why,
                               StandsAlone alone, const QString& aloneDamage);

// The name a report file as Open found it, with another program's change cut short, is kept under
// beside it once that change is taken back: "<name> (as found <date>).<extension>", the nth (n > 1)
// with ", n" within the brackets.
QString AsFoundNameFor(const QString& path, const QDate& found, int n);

// The system's call that gives a file a second name (link(2)), by which Open keeps a report as
// found and its journal: a test puts in its place one that fails as a file system without second
// names does (EPERM on a FAT or exFAT stick), where copies are kept instead.
extern std::function<int(const char* from, const char* to)> SecondNameCall;

// The kinds of the copies Open makes beside a report (BesideFile, IsOpensCopy): the report put
// together with its journal, to be checked ("open"), the report given its mark ("mark"), and, on a
// disk that makes no second names, the report as found and its journal, to be kept under names that
// say so ("found", beside each).
extern const char* const kOpenCopyKind;
extern const char* const kMarkCopyKind;
extern const char* const kAsFoundCopyKind;

// True while the file at the path stands for its checked copy once PutFamilyIntoFile readied it: it
// is unchanged since the copy was made of it, and beside it stands only the journal the copy was
// put together with, unchanged too (or, a file in WAL journal mode, nothing).
bool StandsForItsCopy(const QString& path, const FileJudgement& judged);

// The bytes of the file at the path; none when it cannot be read.
std::optional<QByteArray> BytesOf(const QString& path);

// True when another program has the "-shm" index at the path open: every connection of the
// database engine that reads a file in WAL journal mode holds a shared lock on its byte 128 for as
// long as it has the index open.
bool IndexHeldByAnotherProgram(const QString& shm);

// True when the engine plays the journal the facts found beside the file back into it.
bool JournalPlayed(const FamilyFacts& f);

// How many rows of the judgement's table hold for the facts and the use: one, for any facts whose
// state they state (FactsFault empty).
int RulesHolding(const FamilyFacts& facts, JudgedFor use, bool takeBack);

// When the change the journal beside the file is of was begun, as a sentence says it: "on
// 2026-03-04 at 14:05".
QString JournalBegun(const FamilyFacts& f);

// The sentence of a ruling on the facts, for the use: what the verdict rests on told in the words
// of the facts, with whether the file stands whole without its journal (alone, aloneDamage) where
// that was checked.
QString RulingText(const Ruling& ruling, const FamilyFacts& facts, JudgedFor use, StandsAlone alone,
                   const QString& aloneDamage);

// What Open says once it has taken back a change that is not shown to be the report's own on a
// copy that took the name, keeping the file as found under the name keptAs, its journal beside it.
QString TakenBackText(const FileJudgement& judged, const QString& keptAs);

// The causes the steps meet, in the words of the sentences that name them: a file that could not
// be read; what the engine left beside a copy it put together; a file another program wrote while
// it was copied; every name the file as found may be kept under taken.
QString CouldNotBeReadCause(const QString& path);
QString LeftBesideTheCopyCause();
QString ChangedWhileCopiedCause(const QString& path);
QString EveryNameTakenCause();

// What Open says when the file as found and its journal could not be kept under names of their own
// (KeepAsFound), for the cause: the change was not taken back, and the step that mends it.
QString NotKeptAsFoundText(const QString& path, const QString& journal, const QString& cause);

// Open refused because the notice of what it does, kept beside the report until the preparer has
// been told, could not be written (the system's error number): told under DiskStepRefusedTitle.
QString NoticeNotKeptText(const QString& path, const QString& beside, int error);
// A file to be replaced whose unfinished change the disk refused to let the engine put back (the
// system's error number): it is not replaced.
QString PutIntoFileRefusedText(const QString& path, int error);

// True when the names stand for one file (a second name, made by a link).
bool SameFile(const QString& a, const QString& b);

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
    ~AsFoundNames();

    enum class Outcome { Given, Taken, NotWritten, Failed };
    // Gives what the file at from holds as found (asFound: the bytes the facts read of it) the
    // name to, replacing nothing. Taken: something stands there now; NotWritten: the name or a
    // copy could not be written (a full disk); Failed: why says why.
    Outcome give(const QString& from, const QByteArray* asFound, const QString& to, QString* why);
    // The name given last goes again, only while it is still the one given.
    void dropLast();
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

// The name the file as found would be kept under now (KeepAsFound): the first that may take it and
// its journal; empty when every such name is taken.
QString AsFoundNameToKeep(const FamilyFacts& f);

// Keeps the file as found and its journal beside it under a name that says so (AsFoundNameFor),
// replacing nothing, the journal's first: the name; empty with why when none could be given
// (notWritten: a name or a copy could not be written), and then nothing given for it is left.
QString KeepAsFound(const FamilyFacts& f, AsFoundNames& names, QString* why, bool* notWritten);

}  // namespace brevane
