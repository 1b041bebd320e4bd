// What the judgement of a report file lets each use do with it, whatever verdict leads there: the
// deed for each family of facts and each use, and how the use tells it (the refusal's kind, or the
// title of what Open says of the report it opened), written from what the use may do to a file, so
// that a verdict whose meaning for a use is changed is caught by what it would then do or say.
//
// - Open reads a file as Close left it only where nothing stands beside it and it shows every mark
//   Close recorded; it lets the engine check the file (which reads it in place) only where nothing
//   beside it is played into it or read through (a journal the engine plays nothing of stays
//   through the check, held so that the engine cannot take it up, and goes only once the file has
//   passed: should it not, both stay; in a read-only folder, where it could not go, one the engine
//   takes up refuses the file); it puts the file's own change into it, and a file in WAL
//   journal mode with no changes beside it back into one file, only on a copy beside it, which a
//   read-only folder does not take; another program's change that may be the file's it takes back
//   only at the preparer's word. Anything else it refuses.
// - The import only reads: it checks a file the engine reads as it stands, and refuses any the
//   engine would change as it reads it (a journal it plays, or removes because it plays nothing of
//   it; a file in WAL journal mode, beside which it makes a "-wal"), as well as any Open refuses.
// - A replace (Save As or New onto a file) gives the name to a file of the program's own, and the
//   file it replaces goes with its family: it needs nothing where nothing beside it holds a change
//   (a journal the engine plays nothing of, once a copy of the file shows it whole without it; a
//   file in WAL journal mode with no changes, one that is no database, standing alone); the file's
//   own change is put into it first; and it refuses a file beside which stands what may be another
//   file's or another program's change, which the new file would meet or which would go unseen (a
//   journal of several files above all), a file another program holds, and a name beside it that
//   holds no file.
// - What a step meets on the way (a copy that could not be written, a file held, a file that fails
//   its check) refuses the file, told as what it met: a file in use as in use, a copy not written
//   as not written, and a file that fails beside a journal the engine plays nothing of as one that
//   keeps that journal.

#include "core/db/file_format.h"
#include "core/db/rollback_journal.h"
#include "shell/report_judgement.h"
#include "shell/report_judgement_parts.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

using Kind = db::RollbackJournal::Kind;

std::string nameOf(Deed deed) {
    switch (deed) {
    case Deed::Refuse: return "refuse";
    case Deed::ReadAsClosed: return "read as Close left it";
    case Deed::Check: return "check";
    case Deed::PutTogether: return "put together on a copy";
    case Deed::Nothing: return "nothing";
    }
    return "?";
}

// The journal beside the file, of the kind the engine takes it for.
void journalBeside(FamilyFacts& f, Kind kind) {
    f.journal = f.path + "-journal";
    f.journalTakenUp = kind != Kind::Ignored;
    f.journalKind = kind;
}
// A journal the engine plays back, and whose change it is: the file's own; not shown to be, but
// maybe the file's hot journal all the same; or plainly not (why).
void ownJournal(FamilyFacts& f) {
    journalBeside(f, Kind::Playable);
    f.journalOwner.own = true;
}
void notShownOwn(FamilyFacts& f, bool mayBeHot, const QString& why = {}) {
    journalBeside(f, Kind::Playable);
    f.journalOwner.why = why.isEmpty() ? QStringLiteral("it holds no image of the page of the report's mark") : why;
    f.journalMayBeHot.own = mayBeHot;
    if (!mayBeHot) f.journalMayBeHot.why = f.journalOwner.why;
}
// The super-journal a journal names, a change of several files at once: still standing, or gone.
void ofSeveralFiles(FamilyFacts& f, bool stands) {
    f.journalSuper = QStringLiteral("/reports/Mercy.CRF-mj0A1B2C3D");
    f.journalSuperStands = stands;
}
void inWalMode(FamilyFacts& f) { f.header->writeVersion = f.header->readVersion = 2; }
// The facts changed so, in a folder that may not be written.
std::function<void(FamilyFacts&)> inAReadOnlyFolder(const std::function<void(FamilyFacts&)>& change) {
    return [change](FamilyFacts& f) {
        change(f);
        f.readOnlyFolder = true;
    };
}

// The facts of a report file kept with the rollback journal, as the reader states them once
// changed so: with the one state they put the family in.
FamilyFacts factsOf(const std::function<void(FamilyFacts&)>& change) {
    FamilyFacts f;
    f.path = QStringLiteral("/reports/Mercy.CRF");
    QByteArray head("SQLite format 3\0", 16);
    head.append(QByteArray(84, '\0'));
    head[16] = 0x10;  // pages of 4096 bytes
    head[18] = head[19] = 1;
    f.header = db::DatabaseHeader::of(head);
    change(f);
    f.state = FamilyStateOf(f);
    return f;
}

// What a use does with the file, and how it tells it: the kind of its refusal ("in use",
// "read-only", "not written", "no report"), or, for a file Open opens, the title of what it says
// of it (empty: nothing), and for a file the import reads or a replace replaces, nothing.
struct Told {
    Deed deed;
    const char* told = "";
};
// For each use: Open, Open once the preparer has had another program's change taken back, the
// import, and a replace.
struct Deeds {
    Told open, openAtTheWord, import, replace;
};

std::string nameOf(Refusal refusal) {
    switch (refusal) {
    case Refusal::InUse: return "in use";
    case Refusal::ReadOnly: return "read-only";
    case Refusal::NotWritten: return "not written";
    case Refusal::NoReport: return "no report";
    }
    return "?";
}

}  // namespace

TEST(VerdictDeeds, EachUseDoesWithEachFamilyOnlyWhatItMayAndTellsIt) {
    using D = Deed;
    const Told refused{D::Refuse, "no report"};
    const Deeds refusedByAll{refused, refused, refused, refused};
    const Told inUse{D::Refuse, "in use"}, readOnly{D::Refuse, "read-only"}, notWritten{D::Refuse, "not written"};
    const char* const takenBack = "Unfinished Change Taken Back";
    const char* const wroteNothing = "Unfinished Change Wrote Nothing";
    const auto mayBeHot = [](FamilyFacts& f) { notShownOwn(f, true); };
    const auto unplayable = [](FamilyFacts& f) { journalBeside(f, Kind::Unplayable); };
    const auto spent = [](FamilyFacts& f) {
        journalBeside(f, Kind::Unplayable);
        ofSeveralFiles(f, false);
    };
    const struct {
        const char* what;
        std::function<void(FamilyFacts&)> facts;
        Deeds deeds;
        // What the step each use's deed takes meets (a use refused by the facts takes none).
        StepFound met = StepFound::Done;
    } cases[] = {
        {"nothing beside it", [](FamilyFacts&) {}, {{D::Check}, {D::Check}, {D::Check}, {D::Nothing}}},
        {"as Close left it", [](FamilyFacts& f) { f.asClosed = true; },
         {{D::ReadAsClosed}, {D::ReadAsClosed}, {D::Check}, {D::Nothing}}},
        {"its own journal", ownJournal,
         {{D::PutTogether, takenBack}, {D::PutTogether, takenBack}, refused, {D::PutTogether}}},
        // The copy a replace checks the journal on is among the system's temporary files.
        {"its own journal, in a read-only folder", inAReadOnlyFolder(ownJournal),
         {readOnly, readOnly, refused, {D::PutTogether}}},
        {"another program's journal that may be its own", mayBeHot,
         {refused, {D::PutTogether, takenBack}, refused, refused}},
        {"another program's journal that may be its own, in a read-only folder", inAReadOnlyFolder(mayBeHot),
         {readOnly, readOnly, refused, refused}},
        {"the journal of a change of several files whose super-journal stands",
         [](FamilyFacts& f) {
             notShownOwn(f, false, QStringLiteral("it is part of a change of several files at once"));
             ofSeveralFiles(f, true);
         },
         refusedByAll},
        // The engine removes it as it reads the file: Open first, and the import may not. Open says
        // nothing of it: the report holds that change.
        {"the journal of a finished change of several files", spent,
         {{D::Check}, {D::Check}, refused, {D::Nothing}}},
        {"a journal whose header never finished", unplayable,
         {{D::Check, wroteNothing}, {D::Check, wroteNothing}, refused, {D::Nothing}}},
        // Open removes it once the file has passed its check, which a read-only folder does not let it
        // do: it reads no file there that the engine would read with it.
        {"a journal whose header never finished, in a read-only folder", inAReadOnlyFolder(unplayable),
         {readOnly, readOnly, refused, {D::Nothing}}},
        {"the journal of a finished change of several files, in a read-only folder", inAReadOnlyFolder(spent),
         {readOnly, readOnly, refused, {D::Nothing}}},
        // The engine takes no notice of it: the import reads around it; Open removes it, so the file
        // is not as Close left it.
        {"an empty journal", [](FamilyFacts& f) { journalBeside(f, Kind::Ignored); },
         {{D::Check, wroteNothing}, {D::Check, wroteNothing}, {D::Check}, {D::Nothing}}},
        {"an empty journal beside a file as Close left it",
         [](FamilyFacts& f) {
             journalBeside(f, Kind::Ignored);
             f.asClosed = true;
         },
         {{D::Check, wroteNothing}, {D::Check, wroteNothing}, {D::Check}, {D::Nothing}}},
        {"a journal plainly not its own",
         [](FamilyFacts& f) { notShownOwn(f, false, QStringLiteral("its pages are of another size")); },
         refusedByAll},
        {"a journal that would leave it no whole file",
         [](FamilyFacts& f) {
             notShownOwn(f, false, QStringLiteral("played back, it would leave pages of zeros"));
             f.journalOwner.leavesNoWholeFile = f.journalMayBeHot.leavesNoWholeFile = true;
         },
         refusedByAll},
        {"a journal that cannot be read",
         [](FamilyFacts& f) {
             journalBeside(f, Kind::Ignored);
             f.journalTakenUp = f.journalUnread = true;
         },
         refusedByAll},
        {"another program's change under way",
         [](FamilyFacts& f) {
             journalBeside(f, Kind::Ignored);
             f.journalInUse = true;
         },
         {inUse, inUse, inUse, inUse}},
        {"a folder under the journal's name",
         [](FamilyFacts& f) {
             f.header.reset();
             f.notAFile = f.path + "-journal";
             f.notAFileKind = QStringLiteral("a folder");
         },
         refusedByAll},
        {"no database", [](FamilyFacts& f) { f.header.reset(); }, {refused, refused, refused, {D::Nothing}}},
        {"no database, a journal beside it",
         [](FamilyFacts& f) {
             f.header.reset();
             notShownOwn(f, false, QStringLiteral("the file it stands beside is no database"));
         },
         refusedByAll},
        {"a -wal beside a file kept with the rollback journal", [](FamilyFacts& f) { f.wal = f.path + "-wal"; },
         refusedByAll},
        {"in WAL journal mode, no changes beside it", inWalMode,
         {{D::PutTogether, "Report File Brought Together"}, {D::PutTogether, "Report File Brought Together"}, refused,
          {D::Nothing}}},
        {"in WAL journal mode, no changes beside it, in a read-only folder", inAReadOnlyFolder(inWalMode),
         {readOnly, readOnly, refused, {D::Nothing}}},
        // A "-wal" names no file: only a file given up for a new one takes it in first, its changes
        // checked on a copy.
        {"in WAL journal mode, a -wal of changes beside it",
         [](FamilyFacts& f) {
             inWalMode(f);
             f.wal = f.path + "-wal";
         },
         {refused, refused, refused, {D::PutTogether}}},
        {"kept open in WAL journal mode by another program",
         [](FamilyFacts& f) {
             inWalMode(f);
             f.shm = f.path + "-shm";
             f.walKeptOpen = true;
         },
         {inUse, inUse, inUse, inUse}},
        {"in WAL journal mode, a -wal of changes and its own journal beside it",
         [](FamilyFacts& f) {
             inWalMode(f);
             f.wal = f.path + "-wal";
             ownJournal(f);
         },
         refusedByAll},
        // What the steps meet.
        {"its own journal, the copy it is put together on not written", ownJournal,
         {notWritten, notWritten, refused, notWritten}, StepFound::CopyNotWritten},
        {"in WAL journal mode, the copy not written", inWalMode, {notWritten, notWritten, refused, {D::Nothing}},
         StepFound::CopyNotWritten},
        {"nothing beside it, held as it is checked", [](FamilyFacts&) {}, {inUse, inUse, inUse, {D::Nothing}},
         StepFound::Held},
        {"nothing beside it, damaged", [](FamilyFacts&) {}, {refused, refused, refused, {D::Nothing}},
         StepFound::Damages},
        {"its own journal, which leaves it damaged", ownJournal, {refused, refused, refused, refused},
         StepFound::Damages},
        // A journal the engine plays nothing of stays with a file that is not whole without it,
        // whatever the use: Open's check of the file, the import's and a replace's of a copy of it.
        {"a journal whose header never finished, the file damaged without it", unplayable, refusedByAll,
         StepFound::Damages},
        {"a journal whose header never finished, the file lacking a table without it", unplayable, refusedByAll,
         StepFound::MissingTables},
        {"the journal of a finished change of several files, the file damaged without it", spent, refusedByAll,
         StepFound::Damages},
        {"an empty journal, the file damaged without it", [](FamilyFacts& f) { journalBeside(f, Kind::Ignored); },
         refusedByAll, StepFound::Damages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FamilyFacts f = factsOf(c.facts);
        ASSERT_EQ(FactsFault(f), QString());
        const struct {
            const char* use;
            JudgedFor judgedFor;
            bool word;
            Told expected;
        } uses[] = {
            {"Open", JudgedFor::Open, false, c.deeds.open},
            {"Open at the preparer's word", JudgedFor::Open, true, c.deeds.openAtTheWord},
            {"the import", JudgedFor::Import, false, c.deeds.import},
            {"a replace", JudgedFor::Replace, false, c.deeds.replace},
        };
        for (const auto& u : uses) {
            SCOPED_TRACE(u.use);
            const Ruling ruling = JudgeFacts(f, u.judgedFor, u.word);
            // What the deed's step met makes the verdict the use is told. A file the facts refuse,
            // or a file to be replaced that needs nothing, meets no step, unless a copy of it is
            // checked alone.
            const bool stepped = (ruling.deed != Deed::Refuse && ruling.deed != Deed::Nothing) || ruling.checkAlone;
            const FileVerdict verdict =
                stepped && c.met != StepFound::Done ? VerdictAfter(ruling.verdict, u.judgedFor, c.met) : ruling.verdict;
            EXPECT_EQ(nameOf(c.met == StepFound::Done ? ruling.deed : DeedOf(verdict, u.judgedFor)),
                      nameOf(u.expected.deed));
            // What the callers read of the verdict: whether it refuses the file for the use, and
            // how that is told; Open tells what it did under the title of its notice.
            FileJudgement judged;
            judged.verdict = verdict;
            judged.use = u.judgedFor;
            EXPECT_EQ(judged.refused(), u.expected.deed == Deed::Refuse);
            const std::string told = judged.refused()                 ? nameOf(judged.refusal())
                                     : u.judgedFor == JudgedFor::Open ? NoticeTitle(verdict).toStdString()
                                                                      : std::string();
            EXPECT_EQ(told, u.expected.told);
            EXPECT_EQ(DeedOf(ruling.verdict, u.judgedFor), ruling.deed);
        }
    }
}

}  // namespace brevane::test
