// The one table of the judgement: the rules that make the facts read at and beside a report file's
// name (report_facts.cpp) a verdict, with what each verdict means for each use, and the verdict
// each step's find makes. Apart from the sentences and the file steps, so that a rule reads on its
// own: nothing here reads a file or makes a sentence.
#include "shell/report_judgement_parts.h"

#include "core/db/rollback_journal.h"
#include "core/files/sidecars.h"

namespace brevane {

bool JournalPlayed(const FamilyFacts& f) {
    return f.journalTakenUp && !f.journalUnread && f.journalKind == db::RollbackJournal::Kind::Playable;
}

// ---- The table --------------------------------------------------------------------------------

namespace {

// What each verdict means for each use: what is done, how a refusal is told, the title of what
// Open says of the report once it has opened it, and whether a copy of the file is checked without
// the journal beside it: for every use (which tells whether moving that journal away is a step to
// give), or for the uses that do not check the file itself (which tells whether a journal the
// engine plays nothing of may go with the file, or must stay with it).
struct Meaning {
    FileVerdict verdict;
    Deed open, import, replace;
    Refusal refusal;
    const char* notice;
    bool checkAlone = false;
    bool checkAloneUnlessOpened = false;
};
constexpr Deed kRefuse = Deed::Refuse;
constexpr Meaning kMeanings[] = {
    {FileVerdict::Unjudged, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::AsClosed, Deed::ReadAsClosed, Deed::Check, Deed::Nothing, Refusal::NoReport, nullptr},
    {FileVerdict::Sound, Deed::Check, Deed::Check, Deed::Nothing, Refusal::NoReport, nullptr},
    // The import only reads: what stands beside the file is put into it by Open.
    {FileVerdict::OwnJournal, Deed::PutTogether, kRefuse, Deed::PutTogether, Refusal::NoReport,
     "Unfinished Change Taken Back"},
    // A journal the engine plays nothing of takes nothing back: the title says what happened.
    {FileVerdict::UnplayedJournal, Deed::Check, kRefuse, Deed::Nothing, Refusal::NoReport,
     "Unfinished Change Wrote Nothing", false, true},
    // The journal of a finished change goes unsaid: the report holds that change, as it should.
    {FileVerdict::SpentJournal, Deed::Check, kRefuse, Deed::Nothing, Refusal::NoReport, nullptr, false, true},
    {FileVerdict::UnplayedJournalKept, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    // Open asks first, and takes it back only at the preparer's word (OthersChangeTakenBack).
    {FileVerdict::OthersJournal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr, true},
    {FileVerdict::OthersChangeTakenBack, Deed::PutTogether, kRefuse, kRefuse, Refusal::NoReport,
     "Unfinished Change Taken Back", true},
    {FileVerdict::SeveralFilesJournal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::InWalMode, Deed::PutTogether, kRefuse, Deed::PutTogether, Refusal::NoReport,
     "Report File Brought Together"},
    {FileVerdict::UnprovenWal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::NotAReport, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::Held, kRefuse, kRefuse, kRefuse, Refusal::InUse, nullptr},
    {FileVerdict::NotAFileBeside, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::ForeignJournal, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr, true},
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
    {FileVerdict::AsFoundNotWritten, kRefuse, kRefuse, kRefuse, Refusal::NotWritten, nullptr},
    {FileVerdict::AsFoundNotKept, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
    {FileVerdict::ChangedMeanwhile, kRefuse, kRefuse, kRefuse, Refusal::NoReport, nullptr},
};

const Meaning& meaningOf(FileVerdict verdict) {
    for (const Meaning& m : kMeanings)
        if (m.verdict == verdict) return m;
    return kMeanings[0];
}

using Facts = FamilyFacts;
using S = FamilyState;

// The journal the engine plays back, and whose change it is (JournalBelongsTo, JournalMayBeHot).
bool own(const Facts& f) { return f.journalOwner.own; }
bool mayBeHot(const Facts& f) { return !f.journalOwner.own && f.journalMayBeHot.own && f.journalSuper.isEmpty(); }
bool ofSeveralFiles(const Facts& f) { return !f.journalOwner.own && !f.journalSuper.isEmpty(); }
bool plainlyNot(const Facts& f) { return !own(f) && !mayBeHot(f) && !ofSeveralFiles(f); }
// Played back, it would leave no whole file, whoever's change it is.
bool leavesNoWholeFile(const Facts& f) {
    return f.journalOwner.leavesNoWholeFile || f.journalMayBeHot.leavesNoWholeFile;
}
// A change beside it must be put into the file on a copy made beside it, which a read-only folder
// does not take.
bool cannotWrite(const Facts& f, JudgedFor use) { return use == JudgedFor::Open && f.readOnlyFolder; }

QString theJournal(const Facts& f) { return f.journal; }
QString theWal(const Facts& f) { return f.wal; }
QString walName(const Facts& f) { return WalOf(f.path); }
QString nothing(const Facts&) { return {}; }

// The facts that make each verdict: a row holds where its guard does, and each guard names the
// family's state (FamilyFacts::state) and the facts within it that it rests on, so that for any
// facts and use exactly one row holds, whatever their order.
struct Rule {
    FileVerdict verdict;
    bool (*guard)(const Facts&, JudgedFor, bool takeBack);
    QString (*beside)(const Facts&);
    Ground ground = Ground::None;
};
const Rule kRules[] = {
    // A name the engine keeps beside the file holds no file: every read of the file would fail.
    {FileVerdict::NotAFileBeside, [](const Facts& f, JudgedFor, bool) { return f.state == S::NotAFileBeside; },
     [](const Facts& f) { return f.notAFile; }},
    // Another program's change under way: its journal is in use, not cut short, and the file is
    // held until that program ends its change.
    {FileVerdict::Held, [](const Facts& f, JudgedFor, bool) { return f.state == S::ChangeUnderWay; }, theJournal},
    // Nothing the engine plays back or reads through can be a file's own that is no database.
    {FileVerdict::ForeignJournal,
     [](const Facts& f, JudgedFor, bool) { return f.state == S::NoDatabase && f.journalTakenUp; }, theJournal,
     Ground::NoDatabase},
    {FileVerdict::ForeignWal,
     [](const Facts& f, JudgedFor, bool) { return f.state == S::NoDatabase && !f.journalTakenUp && !f.wal.isEmpty(); },
     theWal, Ground::NoDatabase},
    {FileVerdict::Sound,
     [](const Facts& f, JudgedFor use, bool) {
         return f.state == S::NoDatabase && !f.journalTakenUp && f.wal.isEmpty() && use == JudgedFor::Replace;
     },
     nothing},
    {FileVerdict::NotAReport,
     [](const Facts& f, JudgedFor use, bool) {
         return f.state == S::NoDatabase && !f.journalTakenUp && f.wal.isEmpty() && use != JudgedFor::Replace;
     },
     nothing},
    // The engine reads a "-wal" with any file it stands beside; a file kept in the rollback
    // journal has none of its own (a program that puts a file in WAL journal mode marks it so at
    // once).
    {FileVerdict::ForeignWal, [](const Facts& f, JudgedFor, bool) { return f.state == S::WalBesideRollbackFile; },
     theWal},
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor, bool) { return f.state == S::JournalAndWal; },
     theJournal, Ground::BesideAWal},
    // Another program reads or writes it in WAL journal mode now: nothing the engine would do with
    // it (not even a look) leaves its "-shm" as it is.
    {FileVerdict::WalKeptOpen, [](const Facts& f, JudgedFor, bool) { return f.state == S::WalKeptOpen; }, walName},
    // A "-wal" names no database: nothing shows its changes to be the file's, and the file is
    // refused with what stands beside it as it is, so that a "-wal" put there by mistake costs
    // nothing. A file that is to be replaced has no state to keep: its own go with it.
    {FileVerdict::UnprovenWal,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::WalOfChanges && use != JudgedFor::Replace; },
     theWal},
    {FileVerdict::InWalMode,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::WalOfChanges && use == JudgedFor::Replace; },
     theWal},
    {FileVerdict::ForeignJournal, [](const Facts& f, JudgedFor, bool) { return f.state == S::JournalUnread; },
     theJournal, Ground::Unread},
    // The engine takes it up, plays nothing of it and removes it: a change of several files that
    // was finished, or one whose journal never got a whole header. Open removes it once the file
    // has passed its check without it, which a read-only folder does not let it do: no connection
    // that may write reads the file there, for the engine's would remove it unchecked.
    {FileVerdict::SpentJournal,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::JournalSpent && !cannotWrite(f, use); },
     theJournal},
    {FileVerdict::UnplayedJournal,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::JournalUnplayable && !cannotWrite(f, use); },
     theJournal},
    {FileVerdict::NeedsWriteAccess,
     [](const Facts& f, JudgedFor use, bool) {
         return (f.state == S::JournalSpent || f.state == S::JournalUnplayable) && cannotWrite(f, use);
     },
     theJournal},
    // A journal the engine plays back: its own change, or maybe another program's, is put into the
    // file on a copy made beside it.
    {FileVerdict::NeedsWriteAccess,
     [](const Facts& f, JudgedFor use, bool) {
         return f.state == S::JournalPlayable && (own(f) || mayBeHot(f)) && cannotWrite(f, use);
     },
     theJournal},
    {FileVerdict::SeveralFilesJournal,
     [](const Facts& f, JudgedFor, bool) { return f.state == S::JournalPlayable && ofSeveralFiles(f); }, theJournal},
    // Not the file's own change, but maybe the file's hot journal all the same: another program's
    // change cut short, which only a play-back takes out of the report, at the preparer's word.
    {FileVerdict::OthersJournal,
     [](const Facts& f, JudgedFor use, bool takeBack) {
         return f.state == S::JournalPlayable && mayBeHot(f) && !cannotWrite(f, use) &&
                !(use == JudgedFor::Open && takeBack);
     },
     theJournal},
    {FileVerdict::OthersChangeTakenBack,
     [](const Facts& f, JudgedFor use, bool takeBack) {
         return f.state == S::JournalPlayable && mayBeHot(f) && !cannotWrite(f, use) && use == JudgedFor::Open &&
                takeBack;
     },
     theJournal},
    {FileVerdict::ForeignJournal,
     [](const Facts& f, JudgedFor, bool) {
         return f.state == S::JournalPlayable && plainlyNot(f) && !leavesNoWholeFile(f);
     },
     theJournal, Ground::NotShownOwn},
    {FileVerdict::ForeignJournal,
     [](const Facts& f, JudgedFor, bool) {
         return f.state == S::JournalPlayable && plainlyNot(f) && leavesNoWholeFile(f);
     },
     theJournal, Ground::LeavesNoWholeFile},
    {FileVerdict::OwnJournal,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::JournalPlayable && own(f) && !cannotWrite(f, use); },
     theJournal},
    // One the engine takes no notice of: Open says so (and removes it), and a file to be replaced
    // takes it with it, each only once the file has passed its check without it; the import reads
    // around it, as it would read the file alone.
    {FileVerdict::UnplayedJournal,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::JournalIgnored && use != JudgedFor::Import; },
     theJournal},
    // A file only marked for WAL journal mode, with no "-wal" of changes, leaves nothing beside it
    // that a file put in its place could meet.
    {FileVerdict::Sound,
     [](const Facts& f, JudgedFor use, bool) {
         return (f.state == S::WalMarked || f.state == S::Alone) && use == JudgedFor::Replace;
     },
     nothing},
    // Whatever journal the engine plays nothing of stands beside it, it is put back into one file
    // on a copy, never written in place: a kill in the middle of that would leave a journal of a
    // change no mark of the report's shows to be its own.
    {FileVerdict::InWalMode,
     [](const Facts& f, JudgedFor use, bool) {
         return f.state == S::WalMarked && use != JudgedFor::Replace && !cannotWrite(f, use);
     },
     theWal},
    {FileVerdict::NeedsWriteAccess,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::WalMarked && cannotWrite(f, use); }, theWal},
    {FileVerdict::AsClosed,
     [](const Facts& f, JudgedFor use, bool) { return f.state == S::Alone && use == JudgedFor::Open && f.asClosed; },
     nothing},
    {FileVerdict::Sound,
     [](const Facts& f, JudgedFor use, bool) {
         return (f.state == S::JournalIgnored && use == JudgedFor::Import) ||
                (f.state == S::Alone && use != JudgedFor::Replace && !(use == JudgedFor::Open && f.asClosed));
     },
     nothing},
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

bool FileJudgement::refused() const { return DeedOf(verdict, use) == Deed::Refuse; }

Refusal FileJudgement::refusal() const { return RefusalOf(verdict); }

QString NoticeTitle(FileVerdict verdict) {
    const char* notice = meaningOf(verdict).notice;
    return notice ? QString::fromLatin1(notice) : QString();
}

int RulesHolding(const FamilyFacts& facts, JudgedFor use, bool takeBack) {
    int holding = 0;
    for (const Rule& rule : kRules) holding += rule.guard(facts, use, takeBack) ? 1 : 0;
    return holding;
}

Ruling JudgeFacts(const FamilyFacts& facts, JudgedFor use, bool takeBack) {
    Q_ASSERT_X(FactsFault(facts).isEmpty(), "JudgeFacts", qPrintable(FactsFault(facts)));
    Q_ASSERT_X(RulesHolding(facts, use, takeBack) == 1, "JudgeFacts", "not exactly one rule holds");
    for (const Rule& rule : kRules) {
        if (!rule.guard(facts, use, takeBack)) continue;
        Ruling r;
        r.verdict = rule.verdict;
        r.deed = DeedOf(rule.verdict, use);
        r.ground = rule.ground;
        r.beside = rule.beside(facts);
        // A journal that cannot be read cannot be told from the report's own, and a file that is no
        // database is whole without nothing.
        const Meaning& meaning = meaningOf(rule.verdict);
        if ((meaning.checkAlone || (meaning.checkAloneUnlessOpened && use != JudgedFor::Open)) &&
            !facts.journalUnread) {
            r.checkAlone = facts.header.has_value();
            if (!facts.header) r.alone = StandsAlone::NotWhole;
        }
        // A journal the engine plays nothing of goes at Open only once the file has passed its
        // check without it: until then it may be the only record of pages the file held. The file
        // is held unread meanwhile, so that no engine takes the journal up or plays another that
        // came in its place, and the check reads it as it stands alone: it is said once.
        r.removeJournal = use == JudgedFor::Open && !facts.readOnlyFolder && !facts.journal.isEmpty() &&
                          (r.deed == Deed::Check || r.deed == Deed::ReadAsClosed);
        r.asks = rule.verdict == FileVerdict::OthersJournal && use == JudgedFor::Open;
        return r;
    }
    return {};
}

FileVerdict VerdictAfter(FileVerdict judged, JudgedFor use, StepFound found) {
    switch (found) {
    case StepFound::Done:
        // A file to be replaced is ready once what it needs is put into it; one read as Close left
        // it stays so.
        return use == JudgedFor::Replace && DeedOf(judged, use) != Deed::Refuse ? FileVerdict::Sound : judged;
    case StepFound::NotAsClosed: return FileVerdict::Sound;
    case StepFound::Held: return FileVerdict::Held;
    case StepFound::Changed: return FileVerdict::ChangedMeanwhile;
    case StepFound::WalKeptOpen: return FileVerdict::WalKeptOpen;
    case StepFound::CopyNotWritten: return FileVerdict::CopyNotWritten;
    case StepFound::Damages:
        // What a "-wal" of changes put into the file leaves it, or what a journal played back does;
        // a file that fails beside a journal the engine plays nothing of keeps it; else the file
        // itself.
        switch (judged) {
        case FileVerdict::InWalMode: return FileVerdict::WalDamages;
        case FileVerdict::OwnJournal:
        case FileVerdict::OthersChangeTakenBack: return FileVerdict::JournalDamages;
        case FileVerdict::UnplayedJournal:
        case FileVerdict::SpentJournal: return FileVerdict::UnplayedJournalKept;
        default: return FileVerdict::Damaged;
        }
    case StepFound::ForeignObjects:
    case StepFound::NotAReport:
    case StepFound::MissingTables:
    case StepFound::BrokenFieldRules:
    case StepFound::BrokenContent:
        // Whatever the check of the file without a journal the engine plays nothing of finds, the
        // journal stays with it.
        if (judged == FileVerdict::UnplayedJournal || judged == FileVerdict::SpentJournal)
            return FileVerdict::UnplayedJournalKept;
        switch (found) {
        case StepFound::ForeignObjects: return FileVerdict::ForeignObjects;
        case StepFound::NotAReport: return FileVerdict::NotAReport;
        case StepFound::MissingTables: return FileVerdict::MissingTables;
        case StepFound::BrokenFieldRules: return FileVerdict::BrokenFieldRules;
        default: return FileVerdict::BrokenContent;
        }
    case StepFound::AsFoundNotWritten: return FileVerdict::AsFoundNotWritten;
    case StepFound::AsFoundNotKept: return FileVerdict::AsFoundNotKept;
    }
    return FileVerdict::Unjudged;
}

}  // namespace brevane
