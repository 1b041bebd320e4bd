// The sentences the judgement of a report file is told in: why a file is refused, what was put
// right, and what Open asks and says of another program's change cut short. Apart from the rules,
// so that a sentence can be changed without them.
#include "shell/report_judgement_parts.h"

#include "core/db/database.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"

#include <QDate>
#include <QFileInfo>

#include <cerrno>

namespace brevane {

namespace {

// What becomes of the file, and of what stands beside it (its journal or "-wal", and the "-shm"
// index of a "-wal" where one stands).
QString consequence(JudgedFor use, const QString& path, const QString& beside, const QString& shm = {}) {
    // A "-shm" is named only together with what stands beside the file: with beside empty, shm is
    // not looked at. With beside "R-wal" and shm empty this gives "it and R-wal are left as they
    // are"; with shm "R-shm" it gives "it, R-wal and R-shm are left as they are". The leading "it"
    // is the report, so the text before has to have named it.
    const QString left = beside.isEmpty() ? QStringLiteral("it is left as it is")
                         : shm.isEmpty()  ? QStringLiteral("it and %1 are left as they are").arg(beside)
                                          : QStringLiteral("it, %1 and %2 are left as they are").arg(beside, shm);
    // The clause in left begins in lower case because it follows a semicolon here. Replace names
    // the file again in place of "It", since its sentence may follow one whose subject is the
    // journal or the copy.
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
    // The sentence stops at "before it" on purpose: the caller adds the verb, beginning with a
    // space, such as " could." for a journal that was played back or " wrote anything into the
    // report" for one that held nothing to play. Used without such an ending it is no whole
    // sentence.
    return QStringLiteral("A change of the cost report file %1 begun %2 was not finished: the program writing it was "
                          "stopped (ended, or the computer went down) before it")
        .arg(path, began);
}

// What Open or the import says of a change cut short that is not shown to be the report's own,
// begun when began says, that may have left the report half changed. What is known of it and no
// more: whose it is, nothing shows.
QString othersChange(const QString& path, const QString& journal, const QString& began) {
    // The placeholders are numbered by the order of the arguments here (journal, path, began), not
    // by this function's parameters. Giving all three to one arg call also keeps a file name that
    // itself holds "%2" from being filled in by a later one. The text ends with its full stop and
    // no space, so whatever follows brings its own two spaces.
    return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change begun %3 that was never "
                          "finished (the program making it was stopped, or the computer went down), which may have "
                          "left the report half changed.  Nothing shows whether it is this report's journal, or came "
                          "with a copy of the report, an earlier state of it or a backup restored by hand.")
        .arg(journal, path, began);
}

// What the check of the file alone found, as a sentence that follows othersChange: no more than
// the engine's check tells (a change cut short may leave pages that pass it, written or not).
QString standingAlone(StandsAlone alone, const QString& damage) {
    // The damage is told for NotWhole alone. Unchecked gives an empty text, so that a question
    // asked without the result of that check claims nothing about the file and goes straight on to
    // the offer.
    switch (alone) {
    case StandsAlone::Whole:
        return QStringLiteral("  Without that journal the report passes the database engine's check of its pages, "
                              "which does not show whether that change wrote into it.");
    case StandsAlone::NotWhole:
        return QStringLiteral("  Without that journal the report is not whole (%1).").arg(damage);
    case StandsAlone::Unchecked: break;
    }
    return {};
}

// True when the cause of a failed write is a full disk, or the limit on a file's size
// (WriteFailureText).
bool diskFull(const QString& cause) { return cause == WriteFailureText(ENOSPC); }
// Causes travel as text, not as numbers, so this compares word for word: a cause put into further
// words would not match and would get the general step of openAgainOnceMended in place of the one
// for its kind.
bool fileSizeLimit(const QString& cause) { return cause == WriteFailureText(EFBIG); }

// True when the cause is the disk's refusal of a step (EIO).
bool diskRefused(const QString& cause) { return WriteFailureNumber(cause) == EIO; }

// The step after a copy beside the report could not be written: a full disk needs room, a limit on
// a file's size a larger one (or a disk whose files may be larger), a disk that refused the write
// to be made sure of, whatever else mending.
QString openAgainOnceMended(const QString& cause, const QString& copyElsewhere) {
    // copyElsewhere is a bare phrase such as "copy it and R-journal together", set after "or", so
    // it takes no capital and no full stop. The full disk is the one case that leaves it out.
    if (diskFull(cause)) return QStringLiteral("Free room on that disk, then open the report again.");
    if (fileSizeLimit(cause))
        return QStringLiteral("Raise that limit, or %1 to a disk that takes larger files, and open it again.")
            .arg(copyElsewhere);
    if (diskRefused(cause))
        return QStringLiteral("Make sure that disk is connected and working, or %1 to another folder, and open it "
                              "again.")
            .arg(copyElsewhere);
    // Causes that are none of the three kinds end here, among them those that are no disk error at
    // all, such as a file that changed while it was being copied. "That" points back to the cause,
    // so the sentence before must have given it in its brackets.
    return QStringLiteral("Mend that, or %1 to another folder, and open it again.").arg(copyElsewhere);
}

// What the preparer can do about a report that is damaged, or that a change stands beside which
// leaves it damaged. A file that was to be replaced needs nothing: the command says to choose
// another name.
QString useABackup(JudgedFor use) { return use == JudgedFor::Replace ? QString() : db::UseABackupText(); }

// What follows the sentence of a journal beside the file that is not to be played into it, where
// the file is not whole without it either, or where that could not be told.
QString notWholeWithoutIt(JudgedFor use, const QString& path, const QString& damage) {
    // The word "either" leans on the sentence before, which has said that the journal is not to be
    // played into the file. Moving the journal away is named here only to say that it does not
    // help, since the file fails its check with the journal gone too.
    return QStringLiteral("  Without it %1 is not whole either (%2), so moving it away does not give the report "
                          "back.%3")
        .arg(path, damage, useABackup(use));
}
// For a check that was not made or gave no result. It advises neither moving the journal away nor
// taking a backup, because each of those rests on knowing how the file stands alone; "both" is the
// file and its journal.
QString wholenessUntold(const QString& path) {
    return QStringLiteral("  Whether %1 is whole without it could not be told, so it is best left with it: make both "
                          "readable, then try again.")
        .arg(path);
}

}  // namespace

// What detail holds depends on the verdict: when the change was begun for OwnJournal,
// UnplayedJournal and OthersJournal, the name of the "-shm" for UnprovenWal and WalKeptOpen, the
// cause of a failed write for CopyNotWritten, and a finished sentence for MissingTables and its
// like. RulingText chooses it from the facts; a caller that comes here directly must keep to the
// same meaning. An empty result means that there is nothing to tell.
QString VerdictText(FileVerdict verdict, JudgedFor use, const QString& path, const QString& beside,
                    const QString& detail) {
    // Begins with two spaces so that it can be set straight after a full stop. It knows nothing of
    // a "-shm": the two verdicts that must name one call consequence again with detail as its
    // fourth argument.
    const QString then = QStringLiteral("  ") + consequence(use, path, beside);
    const QString tryAgain =
        QStringLiteral("  Move %1 out of the folder (it may belong to a file kept elsewhere)%2.")
            .arg(beside, use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    // There is no default, so that a compiler which warns of enumerators left out of a switch
    // names a verdict that was added without a sentence.
    switch (verdict) {
    case FileVerdict::Unjudged:
        return QStringLiteral("The cost report file %1 could not be judged.%2").arg(path, then);
    case FileVerdict::AsClosed:
    case FileVerdict::Sound: return {};
    case FileVerdict::OwnJournal:
        // The import refuses this verdict, so its sentence says what is left as it was and sends
        // the preparer to Open. A file to be replaced has the journal put into it without a word,
        // which is why Replace gives an empty text although something is done.
        if (use == JudgedFor::Import)
            return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, left "
                                  "when a program writing it ended).%3  Open %1 in Brevane 2088 once, which puts it "
                                  "back as it was last saved, then import from it.")
                .arg(path, beside, then);
        if (use == JudgedFor::Replace) return {};
        // Reached for Open alone. It says that the journal "is gone", which holds only once the
        // change has been put back, so it must not be shown before that step has succeeded.
        return unfinished(path, detail) +
               QStringLiteral(" could.  Its journal %1 put the report back as it was last saved, and is gone; what "
                              "that change wrote is not in the report.")
                   .arg(beside);
    case FileVerdict::UnplayedJournal:
        // Reached at import for a journal that the engine would take up and remove
        // (JournalUnplayable). One that the engine ignores (JournalIgnored) is judged Sound at
        // import and gets no sentence, as reading the file leaves that journal where it is.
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
    // The whole sentence comes from outside, as UnplayedJournalKeptText makes it: it needs the
    // time the change was begun and the reason the journal cannot be played, and VerdictText has
    // only the one detail.
    case FileVerdict::UnplayedJournalKept: return detail;
    case FileVerdict::SpentJournal:
        // Only the import refuses here, so only the import speaks. Reading the file through the
        // engine would remove the journal, which a use that only reads must not bring about.
        if (use == JudgedFor::Import)
            return QStringLiteral("%1 stands beside the cost report file %2: the journal of a change of several files "
                                  "at once that was finished, which the database engine removes as it reads the "
                                  "file.%3  Open %2 in Brevane 2088 once, then import from it.")
                .arg(beside, path, then);
        return {};
    case FileVerdict::OthersJournal:
        // This is also what is shown after the preparer has declined to take the change back
        // (NotTakenBackText), so it names both ways that remain. The import and a replacement
        // cannot ask that question, because JudgeFacts sets asks for Open alone; they send the
        // preparer to Open instead.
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
        // A file that is only marked for WAL journal mode may have no "-wal" to name, so the
        // sentence speaks of the mode and leaves it to then to name what stands beside the file,
        // if anything does. Replace does the same work without telling of it.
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
        // Here detail is the name of the "-shm", empty where none stands, so consequence is called
        // anew to name all three files. The choice between "import from" and "open" is enough: the
        // rule for this verdict leaves Replace out, whose "-wal" of changes is judged InWalMode.
        return QStringLiteral("%2 stands beside the cost report file %1, which another program put in SQLite's WAL "
                              "journal mode: changes that a program left there when it ended before writing them into "
                              "a file.  A \"-wal\" does not name the file it belongs to, so nothing shows that they are "
                              "changes of %1.  %3  If they are, open %1 in the program that made them and close it "
                              "there, which writes them into the file, then try again; to %4 %1 as it stood without "
                              "them, move %2 out of the folder (it may belong to a file kept elsewhere), then try "
                              "again.")
            .arg(path, beside, consequence(use, path, beside, detail),
                 use == JudgedFor::Import ? QStringLiteral("import from") : QStringLiteral("open"));
    // For these five detail is the complete text and nothing is added, not even what becomes of
    // the file. An empty detail would therefore refuse the file without a word, so whoever finds
    // such a fault has to give its sentence along with it.
    case FileVerdict::NotAReport:
    case FileVerdict::ForeignObjects:
    case FileVerdict::MissingTables:
    case FileVerdict::BrokenFieldRules:
    case FileVerdict::BrokenContent: return detail;
    // The rule for a change under way gives no detail, so a file judged Held by its facts gets the
    // general sentence; a step that met the lock later can give a more exact one of its own.
    case FileVerdict::Held: return detail.isEmpty() ? db::Database::heldFileText(path) : detail;
    case FileVerdict::NotAFileBeside:
        // Three pieces make one text. The first ends in "; ", so the second goes on within the
        // same sentence, and detail must be a noun with its article to fit before "not a file".
        // Replace gets neither the reason about the engine nor the advice to move the thing away:
        // it stops after "is not replaced."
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
    // No result of a check of the file alone reaches this function, so the text says that its
    // wholeness could not be told. RulingText, which has that result, calls ForeignJournalText
    // itself and does not come through here.
    case FileVerdict::ForeignJournal: return ForeignJournalText(use, path, beside, detail, StandsAlone::Unchecked);
    case FileVerdict::JournalDamages:
        // The backup step is joined straight after then, with no space in the pattern, so each of
        // the two has to bring its own spacing. For Replace the second is empty and the text ends
        // with what becomes of the file.
        return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, left "
                              "when a program writing it ended), and the file that journal puts back is not whole "
                              "(%3).%4%5")
            .arg(path, beside, detail, then, useABackup(use));
    case FileVerdict::ForeignWal:
        // Detail is empty when a "-wal" stands beside a file kept in the rollback journal, and the
        // reason is then made here; for a file that is no database, RulingText gives the reason.
        // The inner pattern takes path as %1 and beside as %2, the other way round from the outer
        // one, so the two lists of arguments must not be made alike.
        return QStringLiteral("%1 stands beside the cost report file %2, but it is none of its own: %3.  Nothing of it "
                              "is read into %2.%4%5")
            .arg(beside, path,
                 detail.isEmpty() ? QStringLiteral("%1 is kept in one file with a rollback journal, so what %2 holds "
                                                   "belongs to another file, or is in %1 already")
                                        .arg(path, beside)
                                  : detail,
                 then, tryAgain);
    case FileVerdict::WalKeptOpen:
        // Nothing is proposed but to wait: while the other program has the file open, neither
        // moving the "-wal" nor reading the file through the engine would leave that program's
        // state as it is. Detail is again the name of the "-shm".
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
        // A journal the engine cannot play (detail: why), which Open removes once the report has
        // passed its check without it.
        if (beside == JournalOf(path) && !detail.isEmpty())
            return QStringLiteral("%2 stands beside the cost report file %1: the journal of a change that was never "
                                  "finished, which the database engine cannot play back (%3).  Brevane 2088 checks "
                                  "the report without it and removes it only once the report passes: that needs the "
                                  "right to write in its folder, which is read-only.  It is not opened; it and %2 are "
                                  "left as they are.  Make the folder writable, or copy the file and its journal "
                                  "together to a folder where you may write, and open it again.")
                .arg(path, beside, detail);
        // The order of these tests matters. A journal with a detail has been dealt with above, so
        // what is left is one the engine can play back, for which RulingText leaves detail empty.
        // Tested first, this would take both kinds and say of a journal which puts nothing back
        // that it restores the file.
        if (beside == JournalOf(path))
            return QStringLiteral("The cost report file %1 holds a change that was never finished (its journal %2, "
                                  "left when a program writing it ended).  Putting the file back as it was last saved "
                                  "needs the right to write in its folder, which is read-only.  Make the folder "
                                  "writable, or copy the file and its journal together to a folder where you may "
                                  "write, and open it again.")
                .arg(path, beside);
        // Left over is a file marked for WAL journal mode. The wording speaks of opening
        // throughout, without looking at use, because the rules give NeedsWriteAccess for Open
        // only (cannotWrite).
        return QStringLiteral("The cost report file %1 is in SQLite's WAL journal mode, which another program set.  "
                              "Putting it back into one file with a rollback journal needs the right to write in its "
                              "folder, which is read-only.  Make the folder writable, or copy the file to a folder "
                              "where you may write, and open it again.")
            .arg(path);
    case FileVerdict::CopyNotWritten: return CopyNotWrittenText(use, path, beside, detail);
    // One sentence serves both verdicts, as the preparer is left in the same place by each. They
    // differ in the cause within the brackets and in their Refusal: NotWritten for the first,
    // NoReport for the second.
    case FileVerdict::AsFoundNotWritten:
    case FileVerdict::AsFoundNotKept: return NotKeptAsFoundText(path, beside, detail);
    case FileVerdict::ChangedMeanwhile:
        return QStringLiteral("The cost report file %1 was changed by another program while Brevane 2088 was "
                              "checking it, so what was checked is not what it holds now.%2  Try again once that "
                              "program has let the file go.")
            .arg(path, then);
    }
    return {};
}

// This and the causes after it are clauses without a capital or a full stop, to fit in the
// brackets where CopyNotWrittenText and NotKeptAsFoundText set their cause.
QString CouldNotBeReadCause(const QString& path) { return QStringLiteral("%1 could not be read").arg(path); }
QString LeftBesideTheCopyCause() { return QStringLiteral("the database engine left part of it beside the copy"); }
QString ChangedWhileCopiedCause(const QString& path) {
    return QStringLiteral("%1 changed while it was being copied").arg(path);
}
QString EveryNameTakenCause() { return QStringLiteral("every such name is taken"); }

// Made to follow the word "begun": a change begun at five past two in the afternoon reads "begun
// on", the day, "at 14:05". The time must be valid, since Qt gives an empty string for one that is
// not and the sentence would then name no day.
QString JournalBegun(const FamilyFacts& f) {
    return QStringLiteral("on %1 at %2")
        .arg(f.journalBegan.toString(QStringLiteral("yyyy-MM-dd")), f.journalBegan.toString(QStringLiteral("HH:mm")));
}

// Fills in the detail that the ruling's verdict calls for and hands both to VerdictText, except
// where a sentence needs more than one detail and is returned from within the switch. alone and
// aloneDamage count for ForeignJournal only. Where the ruling has checkAlone set, that check has
// to be made before this is called, or the text says that it could not be told whether the file is
// whole.
QString RulingText(const Ruling& ruling, const FamilyFacts& f, JudgedFor use, StandsAlone alone,
                   const QString& aloneDamage) {
    const QString noDatabase = QStringLiteral("%1 is no database").arg(f.path);
    QString detail;
    switch (ruling.verdict) {
    case FileVerdict::NotAFileBeside: detail = f.notAFileKind; break;
    case FileVerdict::NotAReport:
        detail = QStringLiteral("The file %1 cannot be read as a cost report file.").arg(f.path);
        break;
    case FileVerdict::WalKeptOpen:
    case FileVerdict::UnprovenWal: detail = f.shm; break;
    case FileVerdict::SeveralFilesJournal:
        detail = QStringLiteral("its super-journal %1 still stands").arg(f.journalSuper);
        break;
    case FileVerdict::OwnJournal:
        // A journal that holds only what the report holds puts nothing back, whatever became of
        // the change it was begun for.
        if (use == JudgedFor::Open && f.journalChangesNothing)
            return unfinished(f.path, JournalBegun(f)) +
                   QStringLiteral(" could.  The report is as it was last saved, without that change: its journal %1 "
                                  "held nothing that the report does not hold already, so it put nothing back, and "
                                  "is gone.")
                       .arg(ruling.beside);
        detail = JournalBegun(f);
        break;
    case FileVerdict::UnplayedJournal:
    case FileVerdict::OthersJournal:
    case FileVerdict::OthersChangeTakenBack: detail = JournalBegun(f); break;
    case FileVerdict::NeedsWriteAccess:
        // A reason is given only for a journal the engine plays nothing of. A playable journal and
        // a file in WAL journal mode leave detail empty, and VerdictText tells the cases apart by
        // just that.
        if (f.state == FamilyState::JournalSpent || f.state == FamilyState::JournalUnplayable)
            detail = f.journalUnplayed;
        break;
    case FileVerdict::ForeignWal:
        if (ruling.ground == Ground::NoDatabase) detail = noDatabase;
        break;
    case FileVerdict::ForeignJournal:
        switch (ruling.ground) {
        case Ground::NoDatabase: detail = noDatabase; break;
        case Ground::BesideAWal:
            detail = QStringLiteral("%1 stands beside it as well, and a file whose changes stand in a \"-wal\" keeps "
                                    "no such journal")
                         .arg(f.wal);
            break;
        case Ground::Unread: detail = QStringLiteral("it cannot be read"); break;
        case Ground::NotShownOwn:
            // Two questions were asked of the journal, whether it is the file's own and whether it
            // may be its hot journal. The answer to the second is told where it gives a reason,
            // and that to the first otherwise, so that the colon in the sentence has something
            // after it.
            detail = f.journalMayBeHot.why.isEmpty() ? f.journalOwner.why : f.journalMayBeHot.why;
            break;
        case Ground::LeavesNoWholeFile:
            // The reason must come from the finding that says the file would not be whole, as the
            // other may speak of something else. If both say so, the owner's is told. This returns
            // at once because the sentence differs from the one for the other grounds.
            return NoWholeFileJournalText(use, f.path, ruling.beside,
                                          f.journalOwner.leavesNoWholeFile ? f.journalOwner.why : f.journalMayBeHot.why,
                                          alone, aloneDamage);
        // Each row of the table that makes ForeignJournal gives a ground, so this stands for
        // completeness and leaves detail empty.
        case Ground::None: break;
        }
        // A file that is no database is whole without nothing.
        return ForeignJournalText(use, f.path, ruling.beside, detail, alone,
                                  f.header ? aloneDamage : QStringLiteral("it is no database"));
    // The other verdicts need no detail from the facts; VerdictText reads an empty one as "nothing
    // more is known" and, for Held, puts its own sentence there.
    default: break;
    }
    return VerdictText(ruling.verdict, use, f.path, ruling.beside, detail);
}

// found is the sentence of what the check without the journal found, and empty means that the
// check gave no answer; it decides both the beginning and the end of the text. At Open, an empty
// found ends "Keep the two together, and try again.", while a given one ends "Keep the two
// together, and open a backup of the report, or a copy of it kept elsewhere." A replacement with a
// given found stops at "together."
QString UnplayedJournalKeptText(JudgedFor use, const FamilyFacts& f, const QString& found) {
    const QString& path = f.path;
    const QString kept = use == JudgedFor::Open     ? QStringLiteral("the report is not opened")
                         : use == JudgedFor::Import ? QStringLiteral("nothing is imported from it")
                                                    : QStringLiteral("%1 is not replaced").arg(path);
    // A backup is the step for a report shown not whole; where that could not be told, another try.
    const QString fromABackup = QStringLiteral(" a backup of the report, or a copy of it kept elsewhere.");
    const QString step = found.isEmpty()              ? QStringLiteral(", and try again.")
                         : use == JudgedFor::Open     ? QStringLiteral(", and open") + fromABackup
                         : use == JudgedFor::Import   ? QStringLiteral(", and import from") + fromABackup
                                                      : QStringLiteral(".");
    const QString said = found.isEmpty() ? QStringLiteral("Whether the cost report file %1 is whole without the "
                                                          "journal beside it could not be told.")
                                               .arg(path)
                                         : found;
    return said + QStringLiteral("  %1 stands beside it: the journal of a change of it begun %2 that was never "
                                 "finished, which the database engine cannot play back (%3).  It may hold the only "
                                 "record of pages the report held before that change, so both are kept: %4, and it "
                                 "and %1 are left as they are.  Keep the two together%5")
                      .arg(f.journal, JournalBegun(f), f.journalUnplayed, kept, step);
}

QString CopyNotWrittenText(JudgedFor use, const QString& path, const QString& beside, const QString& cause) {
    const QString then = QStringLiteral("  ") + consequence(use, path, beside);
    // The copy for a replacement lies among the temporary files, not beside the report, so copying
    // the report to another folder would not help and openAgainOnceMended does not fit. The same
    // three kinds of cause are told apart here with steps that end in another try.
    if (use == JudgedFor::Replace)
        return QStringLiteral("A copy of the cost report file %1, on which Brevane 2088 checks what %2 would put into it, "
                              "could not be written among the system's temporary files (%3).%4  %5")
            .arg(path, beside, cause, then,
                 diskFull(cause)        ? QStringLiteral("Free room on that disk, then try again.")
                 : fileSizeLimit(cause) ? QStringLiteral("Raise that limit, then try again.")
                 : diskRefused(cause)   ? WriteFailureStep(EIO)
                                        : QStringLiteral("Put that right, then try again."));
    // What the copy was for is read from beside alone: the file's journal means a change to put
    // back, and a "-wal" or nothing at all means a file in WAL journal mode to bring into one.
    const QString what = beside == JournalOf(path) ? QStringLiteral("put the change in %1 back").arg(beside)
                                                   : QStringLiteral("put it back into one file");
    return QStringLiteral("A copy that Brevane 2088 makes beside the cost report file %1 to %2 could not be written "
                          "(%3).%4  %5")
        .arg(path, what, cause, then,
             openAgainOnceMended(cause, beside.isEmpty() ? QStringLiteral("copy it")
                                                         : QStringLiteral("copy it and %1 together").arg(beside)));
}

// There is no JudgedFor here because another program's change is taken back only at Open
// (OthersChangeTakenBack). The step says to copy the two files together: the report may be half
// changed, and without its journal a copy would have lost the means to undo that.
QString NotKeptAsFoundText(const QString& path, const QString& journal, const QString& cause) {
    return QStringLiteral("The cost report file %1 and its journal %2 could not be kept as they were found under names "
                          "of their own (%3), so the change in that journal was not taken back.  It is not opened; it "
                          "and %2 are left as they are.  %4")
        .arg(path, journal, cause, openAgainOnceMended(cause, QStringLiteral("copy the two together")));
}

QString CopyNotWrittenTitle() { return QStringLiteral("Error: CRF Copy Not Written"); }

QString DiskStepRefusedTitle() { return QStringLiteral("Error: CRF Not Opened"); }

// error is an errno value, unlike the causes given as text above; the reason and the step are both
// made from it, so it must be read before a further call can change errno. The text promises that
// the next Open does the rest, so a caller must leave the files in a state from which Open can go
// on.
QString BesideNotRemovedText(const QString& path, const QString& beside, int error) {
    return QStringLiteral("%1 beside the cost report file %2 could not be removed (%3), so the report is not opened: the "
                          "database engine would take %1 for part of it.  Nothing else was lost; the next Open does "
                          "again what is left to do.  %4")
        .arg(beside, path, WriteFailureText(error), WriteFailureStep(error));
}

// Told when a replacement was putting the journal's change into the file. Unlike consequence, it
// does not say that the file is left as it was, since the refused write belonged to work on it
// that had begun.
QString PutIntoFileRefusedText(const QString& path, int error) {
    return QStringLiteral("The disk refused a write of the file %1 (%2) as the change beside it that was never finished "
                          "was being put back, before it is replaced, so it is not replaced.  %3")
        .arg(path, WriteFailureText(error), WriteFailureStep(error));
}

// The text states that nothing was done, so the note has to be written before the first step that
// changes a file, and a failure to write it must end the opening there.
QString NoticeNotKeptText(const QString& path, const QString& beside, int error) {
    return QStringLiteral("The note Brevane 2088 keeps beside the cost report file %1 of what it does to %2, until you "
                          "have been told, could not be written (%3), so nothing was done: the report is not opened, "
                          "and it and %2 are left as they are.  %4")
        .arg(path, beside.isEmpty() ? QStringLiteral("it") : beside, WriteFailureText(error), WriteFailureStep(error));
}

// why is a clause that follows a colon, without a capital or a full stop. The first part is common
// to all three results of the check; only the advice after it depends on alone.
QString ForeignJournalText(JudgedFor use, const QString& path, const QString& journal, const QString& why,
                           StandsAlone alone, const QString& aloneDamage) {
    const QString then = QStringLiteral("  ") + consequence(use, path, journal);
    const QString said =
        QStringLiteral("%1 stands beside the cost report file %2, but nothing shows it to be the journal of a change of "
                       "%2: %3.  The database engine would play it back into %2 and write over the report pages of "
                       "another file, or of %2 as it stood at another time.%4")
            .arg(journal, path, why, then);
    // Moving the journal away is advised only where the file was shown whole without it. In the
    // other two cases the journal may still matter to the file, or its removal would gain nothing.
    switch (alone) {
    case StandsAlone::Whole:
        // The report stands whole alone, and the journal is shown to be of another file or state: its
        // change wrote nothing into this one.
        return said + QStringLiteral("  %1 is whole without it.  A report restored from a backup, or copied from "
                                     "elsewhere, needs no journal of a later change: move %2 out of the folder (it "
                                     "may belong to a file kept elsewhere)%3.")
                          .arg(path, journal, use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    // For a file that is no database, RulingText gives "it is no database" as the damage, so the
    // text reads "Without it R is not whole either (it is no database)".
    case StandsAlone::NotWhole: return said + notWholeWithoutIt(use, path, aloneDamage);
    case StandsAlone::Unchecked: break;
    }
    return said + wholenessUntold(path);
}

// Tells of a stronger finding than ForeignJournalText: there nothing shows the journal to be the
// file's, here it cannot be. It therefore leaves out the warning about pages of another file, but
// gives the same advice for the three results of the check.
QString NoWholeFileJournalText(JudgedFor use, const QString& path, const QString& journal, const QString& why,
                               StandsAlone alone, const QString& aloneDamage) {
    const QString said =
        QStringLiteral("%1 stands beside the cost report file %2, but it cannot be the journal of a change of %2: %3.  "
                       "A page of zeros is one a whole report holds only as a free page, so played back it would "
                       "leave no whole report.  %4")
            .arg(journal, path, why, consequence(use, path, journal));
    switch (alone) {
    case StandsAlone::Whole:
        return said + QStringLiteral("  %1 is whole without it: move %2 out of the folder (it may belong to a file "
                                     "kept elsewhere)%3.")
                          .arg(path, journal, use == JudgedFor::Replace ? QString() : QStringLiteral(", then try again"));
    case StandsAlone::NotWhole: return said + notWholeWithoutIt(use, path, aloneDamage);
    case StandsAlone::Unchecked: break;
    }
    return said + wholenessUntold(path);
}

QString TakenBackText(const FileJudgement& judged, const QString& keptAs) {
    // Needs a judgement that has its facts, as the pointer is followed without a test;
    // TakeBackQuestion and NotTakenBackText need the same.
    const FamilyFacts& f = *judged.facts;
    // The pair as found stands beside the report: named by their names alone.
    const QString file = QFileInfo(keptAs).fileName(), journal = QFileInfo(JournalOf(keptAs)).fileName();
    // The journal's name is made from the kept file's name by JournalOf, so the pair stays one
    // that the engine takes together. A journal kept under another name would no longer be found
    // with its report.
    const QString kept = QStringLiteral("The report as it was found is kept beside it as %1, with that journal as %2")
                             .arg(file, journal);
    // Left without a full stop because the two texts end differently: where the journal was
    // needed, ", then they may go." follows; otherwise the sentence closes here, as the kept pair
    // may turn out to be the real report.
    const QString keep = QStringLiteral("  Neither is needed to open the report: keep the two until you have checked it");
    // Only a report that needed the journal shows it to have been the report's.
    if (judged.alone == StandsAlone::NotWhole)
        return QStringLiteral("The cost report file %1 is open as it was before a change begun %2 that was never "
                              "finished: without that change's journal the report was not whole, so Brevane 2088 took "
                              "the change back with it, on a copy it checked.  ")
                   .arg(f.path, JournalBegun(f)) +
               kept + QStringLiteral(", so that nothing is lost.") + keep + QStringLiteral(", then they may go.");
    // Nothing showed whose the journal was (the question said so): what was done, and no more.
    QString text = QStringLiteral("Brevane 2088 took back a change of the cost report file %1 begun %2 that was never "
                                  "finished: it played the journal that stood beside the report back on a copy, checked "
                                  "the copy and opened it as the report.  ")
                       .arg(f.path, JournalBegun(f)) +
                   kept +
                   QStringLiteral(", in case the journal came from elsewhere (with a copy of the report, an earlier "
                                  "state of it or a backup restored by hand): then that is the report as it was");
    // The step is given only where the report as found stands whole alone, what to do before what
    // it is for.
    if (judged.alone == StandsAlone::Whole)
        text += QStringLiteral(", whole without the journal; move its journal out of the folder first, then open it");
    return text + QLatin1Char('.') + keep + QLatin1Char('.');
}

QString NoticeTitle(const FileJudgement& judged) {
    // The table's title says that a change was "Taken Back", which claims the journal was the
    // report's. Only a report that was not whole without it shows that, so the other results,
    // Unchecked among them, get a title that tells no more than what was done.
    if (judged.verdict == FileVerdict::OthersChangeTakenBack && judged.alone != StandsAlone::NotWhole)
        return QStringLiteral("Unfinished Change Played Back");
    // Goes with the sentence RulingText gives for the same fact at Open. Facts are tested first,
    // so a judgement without them falls through to the verdict's own title in the table.
    if (judged.verdict == FileVerdict::OwnJournal && judged.facts && judged.facts->journalChangesNothing)
        return QStringLiteral("Unfinished Change Left Nothing to Take Back");
    return NoticeTitle(judged.verdict);
}

QString TakeBackTitle(const FileJudgement& judged) {
    // A journal that holds the mark gets a title that does not lay the change on another program.
    // A judgement without facts is treated as one without the mark.
    return judged.facts && judged.facts->journalHoldsMark ? QStringLiteral("Unfinished Change Beside the Report")
                                                          : QStringLiteral("Unfinished Change of Another Program");
}

QString TakeBackQuestion(const FileJudgement& judged) {
    const FamilyFacts& f = *judged.facts;
    // The name set in the judgement is used where there is one. Otherwise the question offers the
    // first name for today, number 1, so the name under which the pair is really kept can only be
    // promised when asFoundName was set before asking.
    const QString keptAs =
        judged.asFoundName.isEmpty() ? AsFoundNameFor(f.path, QDate::currentDate(), 1) : judged.asFoundName;
    // Put together in the order the preparer needs to decide: what stands beside the report, what
    // the check of it alone found, then, after a blank line, the offer. The journal is named by
    // JournalOf here as in TakenBackText, so the question and the later notice speak of the same
    // pair.
    return othersChange(f.path, f.journal, JournalBegun(f)) + standingAlone(judged.alone, judged.aloneDamage) +
           QStringLiteral("\n\nBrevane 2088 can play that journal back on a copy of the report, check the copy and "
                          "open it as %1, keeping the report as it was found as %2, with the journal beside it as %3, "
                          "so that nothing is lost.  Take the change back?")
               .arg(f.path, keptAs, JournalOf(keptAs));
}

QString NotTakenBackText(const FileJudgement& judged) {
    // The verdict and use are given as constants, not read from judged, so the text is the refusal
    // even if the judgement has moved on since the question was asked.
    return VerdictText(FileVerdict::OthersJournal, JudgedFor::Open, judged.facts->path, judged.facts->journal,
                       JournalBegun(*judged.facts));
}

QString NotTakenBackTitle() { return QStringLiteral("CRF Not Opened: Unfinished Change Left As It Was"); }

}  // namespace brevane
