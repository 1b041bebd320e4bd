#include "shell/report_file.h"

#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/files/beside_file.h"
#include "core/files/file_journal.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/own_leftovers.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "core/identity.h"
#include "core/identity_checks.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "editchecks/ecr_gate.h"
#include "shell/closed_report_marks.h"
#include "shell/copy_naming.h"
#include "shell/copy_opening.h"
#include "shell/report_family.h"
#include "shell/report_judgement.h"
#include "shell/report_leftovers.h"
#include "shell/report_notices.h"
#include "shell/report_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

const QString kInvalidTitle = QStringLiteral("Error: Attempting to Open Invalid CRF file");

// The step after a copy of the file could not be written or named for that cause (the system's
// error number): the one that mends it, or, where the disk gave none, Open again.
QString stepThenOpenAgain(int error) { return error != 0 ? WriteFailureStep(error) : QStringLiteral("Open it again."); }

bool noWriteBits(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void LoadProviderType() {
    auto& s = ws();
    const auto row = s.db().queryOne(QStringLiteral("SELECT Col_4 FROM Sp1 WHERE LineNum = 2"));
    if (!row) {
        LogMessage(QStringLiteral("No Sp1 record found with LineNum=2."), mb::OkOnly, QString());
        return;
    }
    const QString text = (*row)[0].toString().trimmed();
    bool ok = false;
    const int type = text.toInt(&ok);
    if (ok) {
        s.ProviderType = type;
        return;
    }
    // A type that is empty or no number cannot steer the calculations; it reads as none chosen.
    s.ProviderType = 0;
    LogMessage(QStringLiteral("The provider type on S Part I line 2 (\"%1\") is not a number; no "
                                             "provider type is chosen.  Choose one in the S Part I edit window.")
                   .arg(text),
               mb::Exclamation, QStringLiteral("Warning: Provider Type"));
}

QString ReportFileBehindLinks(const QString& chosenPath) {
    const QFileInfo chosen(chosenPath);
    if (chosen.isSymLink() && !chosen.canonicalFilePath().isEmpty()) return chosen.canonicalFilePath();
    return WithFolderResolved(chosenPath);
}

QString KeptCopiesText(const LeftoversDealtWith& leftovers) {
    const auto& kept = leftovers.kept;
    // The report a kept copy holds: the one it was copied from, else the one it was made for.
    auto copyOf = [](const KeptReport& k) { return k.source.isEmpty() ? k.madeBeside : k.source; };
    QStringList said;
    if (kept.size() == 1) {
        const KeptReport& k = kept.front();
        const QString writing = k.source.isEmpty() || k.source == k.madeBeside
                                    ? QStringLiteral("had not yet taken its name")
                                    : QStringLiteral("under the name %1 had not yet taken that name").arg(k.madeBeside);
        said << QStringLiteral("A whole copy of the report %1 that Brevane 2088 was writing %2: the program writing it "
                               "was stopped (ended, or the computer went down) before it could.  It is kept as %3: "
                               "open it to see whether it holds work you need.")
                    .arg(copyOf(k), writing, k.keptAs);
    } else if (!kept.empty()) {
        QStringList names;
        for (const KeptReport& k : kept)
            names << QStringLiteral("%1 (a copy of the report %2)").arg(k.keptAs, copyOf(k));
        said << QStringLiteral("Whole copies of reports that Brevane 2088 was writing had not yet taken their names: "
                               "the program writing them was stopped (ended, or the computer went down) before it "
                               "could.  They are kept as %1: open each to see whether it holds work you need.")
                    .arg(names.join(QStringLiteral(", ")));
    }
    for (const UnjudgedLeftover& u : leftovers.unjudged) {
        // A copy Open made of a report that stands, or a notice it owes of one, waits for the
        // report to be opened, where it goes: nothing to tell. A link under its name never goes.
        if ((IsOpensCopy(u.path) || IsOpensNotice(u.path)) && QFileInfo::exists(u.madeBeside) &&
            !QFileInfo(u.path).isSymLink())
            continue;
        said << QStringLiteral("Brevane 2088 was writing %1 beside %2 when it was stopped, and cannot tell now whether "
                               "it holds work that is nowhere else (%3).  It is left as it is, and looked at again the "
                               "next time a report in its folder is opened, made or saved.")
                    .arg(u.path, u.madeBeside, u.why);
    }
    return said.join(QStringLiteral("\n\n"));
}

QString KeptCopiesTitle() { return QStringLiteral("Report Copy Kept"); }

void TellKeptCopies(const LeftoversDealtWith& leftovers) {
    if (const QString text = KeptCopiesText(leftovers); !text.isEmpty())
        services().ui->messageBox(text, mb::Information, KeptCopiesTitle());
}

QString ReportInUseText(const QString& path) {
    return QStringLiteral("The cost report file %1 is open in another copy of Brevane 2088 (another user, or another "
                          "session of yours).  Only one copy may work on a report file at a time.  Close it there, "
                          "then try again.")
        .arg(path);
}

namespace {

// The names the program makes beside a report file from the report's own name, longest of each
// kind: the database engine's "<name>-journal" ("-wal" and "-shm" are shorter); a file made
// beside it under a hidden name (".<name>.<tag>.building", the longest kind) with that file's
// journal; a whole copy kept under a name the preparer sees ("<name> (recovered <date>, <n>)");
// and a print's PDF, named after the report ("<name without .CRF> - CalcErrors.pdf", the edit
// checks' print file having the longest name), made beside its own name with a journal.
QStringList namesMadeBeside(const QString& fileName) {
    auto hiddenWithJournal = [](const QString& name, const QString& kind) {
        return BesideFileJournal::nameFor(QLatin1Char('.') + name + QStringLiteral(".XXXXXX.") + kind);
    };
    QString stem = fileName;
    if (stem.endsWith(QLatin1String(".CRF"), Qt::CaseInsensitive)) stem.chop(4);
    return {JournalOf(fileName), hiddenWithJournal(fileName, QStringLiteral("building")),
            QFileInfo(RecoveredNameFor(fileName, QDate(2099, 12, 31), 99)).fileName(),
            hiddenWithJournal(stem + QStringLiteral(" - CalcErrors.pdf"), QStringLiteral("part"))};
}

}  // namespace

QString ReportNameTooLong(const QString& path) {
    const QFileInfo f(path);
    // The limit is the folder's file system's, counted in the bytes it stores a name in.
    errno = 0;
    const long limit = ::pathconf(QFile::encodeName(f.absolutePath()).constData(), _PC_NAME_MAX);
    if (limit <= 0) return {};
    const qsizetype length = QFile::encodeName(f.fileName()).size();
    qsizetype longest = length;
    for (const QString& name : namesMadeBeside(f.fileName()))
        longest = std::max(longest, QFile::encodeName(name).size());
    if (longest <= limit) return {};
    const qsizetype allowance = longest - length;
    const bool plain = f.fileName().size() == length;
    return QStringLiteral("The name %1 is too long for the folder %2, which takes names of at most %3 characters: "
                          "beside a report Brevane 2088 makes files whose names are up to %4 characters longer than "
                          "the report's own (its journal, copies of it, its PDF prints), so a report's name there may "
                          "have at most %5 characters, and this one has %6%7.")
        .arg(f.fileName(), QDir::toNativeSeparators(f.absolutePath()))
        .arg(limit)
        .arg(allowance)
        .arg(limit - allowance)
        .arg(length)
        .arg(plain ? QString()
                   : QStringLiteral(" (a letter with an accent, or another character beyond plain ASCII, counts as "
                                    "two or more)"));
}

QString ReportTargetRefusal(const QString& path) {
    if (const QString tooLong = ReportNameTooLong(path); !tooLong.isEmpty())
        return tooLong + QStringLiteral("  Choose a shorter name.");
    // A link (one that leads nowhere too) is the preparer's own: it is neither replaced nor followed.
    if (const QString kind = NonFileKindAt(path); !kind.isEmpty())
        return NotReplacedText(path, kind) + QStringLiteral("  Choose another name.");
    // Said as the name is chosen, before New has the preparer fill in S Part I for a report that
    // could not take it.
    if (const QString family = FamilyWithoutItsFile(path); !family.isEmpty())
        return family + QStringLiteral("  Choose another name.");
    return {};
}

QString ChooseReportSaveTarget(const std::function<QString()>& choose, const QString& dialogTitle) {
    for (;;) {
        QString path = choose ? choose() : QString();
        if (path.isEmpty()) return {};
        if (!path.endsWith(QLatin1String(".CRF"), Qt::CaseInsensitive)) path += QStringLiteral(".CRF");
        // The folder as the system keeps it, from here on and in every word said of the report; a
        // link under the name itself is refused below, not followed.
        path = WithFolderResolved(path);
        // The question comes after the extension is added, so it is asked about the file that
        // would really be replaced; a name that holds no file is refused before it is asked.
        if (const QString refusal = ReportTargetRefusal(path); !refusal.isEmpty()) {
            services().ui->messageBox(refusal, mb::Exclamation, dialogTitle);
            continue;
        }
        if (!QFileInfo::exists(path)) return path;
        const int answer =
            services().ui->messageBox(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path),
                                      mb::Exclamation | mb::YesNo | mb::DefaultButton2, dialogTitle);
        if (answer == mb::Yes) return path;
    }
}

bool IsReadOnlyLocation(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // The write bits count even for a user the system lets write anyway: a file marked
    // read-only is meant to stay as it is.
    for (const QString& p : {path, folder})
        if (noWriteBits(p) || ::access(QFile::encodeName(p).constData(), W_OK) != 0) return true;
    return false;
}

namespace {

// The values a file holds that their fields do not take, for a message: at most five.
QString listMistyped(const std::vector<db::Database::MistypedValue>& found) {
    return db::describeMistypedValues(found);
}

}  // namespace

namespace {

// What Open tells once it has opened the report: what earlier Opens of it owed and never told
// (they were ended first), each once, then what it did itself, unless an owed notice tells of that
// very journal (a kill came before the journal that notice tells of went, and this Open found it
// putting nothing back). Each stays owed until the caller has shown the notice.
void giveNotices(OpenResult& r, std::vector<std::shared_ptr<OwedNotice>> owed, FileJudgement& judged) {
    QStringList texts;
    QString title;
    const auto add = [&](const QString& noticeTitle, const QString& text) {
        if (text.isEmpty() || texts.contains(text)) return;
        if (texts.isEmpty()) title = noticeTitle;
        texts << text;
    };
    for (const std::shared_ptr<OwedNotice>& notice : owed) add(notice->title(), notice->text());
    const bool toldAlready = std::any_of(owed.begin(), owed.end(), [&](const std::shared_ptr<OwedNotice>& notice) {
        return notice->journalStands() && notice->journal() == judged.beside;
    });
    if (!toldAlready) add(NoticeTitle(judged), judged.sentence);
    if (judged.noticeOwed) owed.push_back(std::move(judged.noticeOwed));
    r.notice = texts.join(QStringLiteral("\n\n"));
    r.noticeTitle = title;
    if (!owed.empty()) r.noticeGiven = std::make_shared<NoticesGiven>(std::move(owed));
}

// What Open says of its checked copy of the report at path, put together with what stood beside it
// (beside: its journal, or the "-wal" of a report put back into one file), that the disk refused to
// take under the report's name: its data could not be brought to the disk, or the rename failed
// (error: the system's error number; failure, the cause where there is none). The report is sound
// and stands as it was; what is told is the refusal, in the words of any refused write, and the step
// that mends it.
QString copyNotNamedText(const QString& path, const QString& beside, int error, const QString& failure) {
    const bool journal = beside == JournalOf(path);
    const QString copyElsewhere =
        journal ? QStringLiteral("copy it and %1 together").arg(beside) : QStringLiteral("copy it");
    QString step = QStringLiteral("Make sure that disk is connected and working, then open the report again.");
    if (error == ENOSPC || error == EDQUOT) step = QStringLiteral("Free room on that disk, then open the report again.");
    if (error == EFBIG)
        step = QStringLiteral("Raise that limit, or %1 to a disk that takes larger files, and open it again.")
                   .arg(copyElsewhere);
    return QStringLiteral("A copy that Brevane 2088 made beside the cost report file %1 to %2, and checked, could not "
                          "be written to the disk under the report's name (%3).  It is not opened; %4.  %5")
        .arg(path,
             journal ? QStringLiteral("put the change in %1 back").arg(beside)
                     : QStringLiteral("put it back into one file"),
             error != 0 ? WriteFailureText(error) : failure,
             journal ? QStringLiteral("it and %1 are left as they are").arg(beside)
                     : QStringLiteral("it is left as it is"),
             step);
}

// Open of the report at path, a name of a file the caller found short enough: what OpenReportFile
// does but for the leftovers in its folder.
OpenResult openReportFile(const QString& path, const QString& mainCaption) {
    auto& s = ws();
    OpenResult r;
    auto refuse = [&](OpenResult::Kind kind, const QString& title, const QString& message) {
        r.kind = kind;
        r.title = title;
        r.message = message;
        return r;
    };
    // The checked copy read until it takes the file's name: what is met on it is told of the
    // report, for the copy's hidden name means nothing to the preparer.
    QString checkedCopy;
    auto told = [&](const db::DbError& e) {
        QString text = e.message();
        return checkedCopy.isEmpty() ? text : text.replace(checkedCopy, path);
    };
    // A file that another program holds is only in use, whichever step met it: it is refused
    // as such after one wait.
    auto refuseUnread = [&](const db::DbError& e, const QString& message) {
        if (e.heldByAnotherProgram()) return refuse(OpenResult::InUse, HeldFileTitle(), told(e));
        return refuse(OpenResult::NotAReport, kInvalidTitle, message);
    };
    auto cannotRead = [&](const db::DbError& e) {
        return refuseUnread(e,
                            QStringLiteral("The file %1 cannot be read as a cost report file: %2").arg(path, told(e)));
    };
    QString why;
    if (!db::Database::isReportFile(path, &why)) return refuse(OpenResult::NotAReport, kInvalidTitle, why);
    FileLock::Outcome outcome = FileLock::Outcome::Failed;
    std::unique_ptr<FileLock> lock = FileLock::lockExisting(path, &outcome, &why);
    if (outcome == FileLock::Outcome::Busy) return refuse(OpenResult::InUse, HeldFileTitle(), ReportInUseText(path));
    if (!lock)
        return refuse(OpenResult::NotAReport, kInvalidTitle,
                      QStringLiteral("The file %1 cannot be opened: %2").arg(path, why));

    // What earlier Opens of the report owed the preparer and never told, read before anything this
    // Open does to its family.
    std::vector<std::shared_ptr<OwedNotice>> owed = OwedNotice::owed(path);
    const bool readOnlyLocation = IsReadOnlyLocation(path);
    const QString readOnlyTitle = QStringLiteral("Error: CRF Is Read-Only");
    // Whole, the report's own family, and as Close left it or checked now; a journal or "-wal"
    // of its own is put into a copy, which is checked and takes the file's name.
    FileJudgement judged = JudgeReportFile(path, JudgedFor::Open, readOnlyLocation);
    // Another program's change cut short may have left the report half changed: taken back on a
    // checked copy at the preparer's word, the report as found kept beside it with its journal.
    if (judged.verdict == FileVerdict::OthersJournal) {
        if (services().ui->messageBox(TakeBackQuestion(judged), mb::Question | mb::YesNo, TakeBackTitle(judged)) ==
            mb::Yes)
            judged = TakeBackOthersChange(judged);
        else
            return refuse(OpenResult::NotAReport, NotTakenBackTitle(), NotTakenBackText(judged));
    }
    if (judged.copy) checkedCopy = judged.copy->path();
    // Told as the judgement's table says it is told.
    auto refuseJudged = [&] {
        switch (judged.refusal()) {
        case Refusal::InUse: return refuse(OpenResult::InUse, HeldFileTitle(), judged.sentence);
        case Refusal::ReadOnly: return refuse(OpenResult::ReadOnly, readOnlyTitle, judged.sentence);
        case Refusal::NotWritten:
            return refuse(OpenResult::NotWritten,
                          judged.refusalTitle.isEmpty() ? CopyNotWrittenTitle() : judged.refusalTitle, judged.sentence);
        case Refusal::NoReport: break;
        }
        return refuse(OpenResult::NotAReport, kInvalidTitle, judged.sentence);
    };
    if (judged.refused()) return refuseJudged();
    std::unique_ptr<db::Database> reader = std::move(judged.reader);

    std::optional<db::Row> master;
    try {
        if (reader->tableExists(QStringLiteral("Master")))
            master = reader->queryOne(QStringLiteral("SELECT FormNum, FYEnd FROM Master"));
    } catch (const db::DbError& e) {
        return cannotRead(e);
    }
    if (!master)
        return refuse(OpenResult::NotAReport, kInvalidTitle,
                      QStringLiteral("The file %1 has no identity record, so it cannot be opened as a cost report "
                                     "file.")
                          .arg(path));
    const QString title = QFileInfo(path).fileName();
    const QString form = (*master)[0].toString();
    if (form != QLatin1String("2088"))
        return refuse(OpenResult::WrongForm, kInvalidTitle,
                      QStringLiteral("You are presently running ") + mainCaption +
                          QStringLiteral(".  This program is for use only in producing CMS 2088 Cost Reports.  You "
                                         "have just attempted to open a CRF file (") +
                          title + QStringLiteral(") containing data for a CMS ") + form +
                          QStringLiteral(" Cost Report.  Your request is being aborted.  Select OK to proceed."));
    if (FiscalYearEndTooEarly((*master)[1].toDate()))
        return refuse(OpenResult::TooOld, TooOldTitle(), TooOldText());
    // A report made by an earlier version gets its mark before anything writes it.
    bool markLacking = false;
    try {
        markLacking = !readOnlyLocation && !reader->hasWholeMark();
    } catch (const db::DbError& e) {
        return cannotRead(e);
    }
    if (judged.copy || readOnlyLocation || markLacking) reader.reset();
    bool tookName = false;
    // The system's error number where the disk refused to make the name a copy took last.
    int notMadeSure = 0;
    if (readOnlyLocation)
        return refuse(OpenResult::ReadOnly, readOnlyTitle,
                      QStringLiteral("The cost report file %1 cannot be written to: the file or its folder is "
                                     "read-only.  Brevane 2088 works only on a report file it may save.  Copy the "
                                     "file to a folder where you may write, or remove its read-only mark, and open "
                                     "it again.")
                          .arg(path));
    if (judged.copy) {
        // The checked copy takes the file's name, once what stood beside the file is in the file
        // itself as it is in the copy: nothing of the family is left to meet the copy there. The
        // copy takes the name only while the file holds what the copy does.
        if (PutFamilyIntoFile(path, judged) != FileVerdict::Sound) return refuseJudged();
        // Each step syncs the disk: the windows paint between them.
        YieldToWindows();
        const CopyNamed named = GiveCopyItsName(
            *judged.copy,
            NameForCheckedCopy(path, judged, VerdictText(FileVerdict::ChangedMeanwhile, JudgedFor::Open, path)));
        // What it would have said is owed no more: the copy did not take the name.
        if (!named.named() && judged.noticeOwed) judged.noticeOwed->settle(false);
        // The report as found could not be kept: told as the judgement tells it.
        if (!named.named() && judged.refused()) return refuseJudged();
        // Another program holding the report is told as held: the report is sound, and opens once
        // that program lets it go.
        if (!named.named() && named.held)
            return refuse(OpenResult::InUse, HeldFileTitle(), db::Database::heldFileText(path));
        if (!named.named() && !named.refusal.isEmpty())
            return refuse(OpenResult::NotAReport, kInvalidTitle, named.refusal);
        if (!named.named())
            return refuse(OpenResult::NotWritten, CopyNotWrittenTitle(),
                          copyNotNamedText(path, judged.beside, named.error, named.failure));
        lock = std::move(judged.copy);
        tookName = true;
        notMadeSure = named.notMadeSure;
        // The journal the copy was put together with stays beside it, which the engine would take
        // for part of it: the report is not read. What was done stays owed, for the next Open.
        if (judged.journalNotRemoved != 0)
            return refuse(OpenResult::NotWritten, DiskStepRefusedTitle(),
                          BesideNotRemovedText(path, JournalOf(path), judged.journalNotRemoved));
        YieldToWindows();
    }
    if (markLacking) {
        // The mark the judgement read of the file, unless a copy has taken its name since: the
        // file standing there now is another, and its mark is read again.
        const FileMark was = tookName ? MarkOf(path, false) : judged.markAsJudged();
        std::unique_ptr<BesideFile> marked = GiveReportItsMark(path, was, &why);
        // A report of an earlier version that could not be given its mark is no invalid file: it is
        // told as not brought up to date, with why.
        if (!marked)
            return refuse(OpenResult::NotWritten, QStringLiteral("Error: CRF Not Brought Up To Date"),
                          QStringLiteral("The cost report file %1, made by an earlier version of Brevane 2088, could "
                                         "not be brought up to date for this version (%2), so it is not opened; it is "
                                         "left as it is.  %3")
                              .arg(path, why, stepThenOpenAgain(WriteFailureNumber(why))));
        if (marked->nameNotMadeSure() != 0) notMadeSure = marked->nameNotMadeSure();
        lock = std::move(marked);
        // What is owed of the report is owed of it as it now stands, given its mark.
        for (const std::shared_ptr<OwedNotice>& notice : owed) notice->alsoOf(path);
        if (judged.noticeOwed) judged.noticeOwed->alsoOf(path);
    }
    if (!reader) {
        // A copy took the file's name: it is read alone, as it now stands there.
        try {
            s.CrfDatabase = OpenCopyAlone(path);
        } catch (const db::DbError& e) {
            return refuseUnread(e, e.message());
        }
    } else {
        // The connection the file was checked on, or found as Close left it on, reads it from
        // here on: nothing comes between the checks and the work.
        s.CrfDatabase = std::move(reader);
    }
    s.CrfLock = std::move(lock);
    s.setPath(path);
    try {
        LoadIdentityIntoWorkingState();
    } catch (const db::DbError& e) {
        s.releaseReport();
        return refuseUnread(e, e.message());
    }
    giveNotices(r, std::move(owed), judged);
    if (notMadeSure != 0) {
        const QString warning =
            NameNotMadeSureText(QStringLiteral("The cost report file %1 was put in place and opened").arg(path), notMadeSure);
        if (r.notice.isEmpty()) r.noticeTitle = NameNotMadeSureTitle();
        r.notice = r.notice.isEmpty() ? warning : r.notice + QStringLiteral("\n\n") + warning;
    }
    return r;
}

}  // namespace

OpenResult OpenReportFile(const QString& chosenPath, const QString& mainCaption) {
    // Open is one command: it waits once for a file another program holds.
    const db::Database::HeldFileWaitOnce command;
    // A report reached through a symbolic link is the file the link names: it is opened, locked
    // and compacted there, so that Close never puts a file in the link's place.
    const QString path = ReportFileBehindLinks(chosenPath);
    if (const QString tooLong = ReportNameTooLong(path); !tooLong.isEmpty()) {
        OpenResult r;
        r.kind = OpenResult::NotAReport;
        r.title = QStringLiteral("Error: CRF Name Too Long");
        r.message = tooLong + QStringLiteral("  It is not opened, and is left as it is: give it a shorter name, or "
                                             "copy it under one, and open it again.");
        return r;
    }
    OpenResult r = openReportFile(path, mainCaption);
    // What killed runs left in the folder is judged once the report stands as it should (its own
    // journal taken in, a copy of Open's in its place), so that a copy of it is known for one.
    r.recovered = KeptCopiesText(RemoveReportLeftovers(QFileInfo(path).absolutePath()));
    return r;
}

void UpgradeReportFile(const std::function<void(double)>& addToWorksheets) {
    // A report up to date is only read, without the write lock: another program may begin a change
    // of its own meanwhile (a database browser's edit), and the report still opens. One that needs
    // an upgrade is looked at again under the lock and upgraded in one transaction, which undone
    // leaves the file byte for byte as it was, its change counter included.
    ws().db().writeWhenDue([&] {
        UpgradeCostCenters(addToWorksheets);
        UpgradeWorksheetD();
        MakeReportLogs();
        MakeMissingKeyIndexes(ws().db());
    });
}

void MakeReportLogs() {
    ws().db().writeWhenDue([] {
        for (const char* process : {"Print", "ECR"}) MakeProcessLog(QString::fromLatin1(process));
    });
}

void UpgradeCostCenters(const std::function<void(double)>& addToWorksheets) {
    auto& d = ws().db();
    // Each statement runs only where it has something to write: a report up to date is not
    // written at all (not even its mark renewed), and opens on a full disk.
    d.writeWhenDue([&] {
        for (const int line : kLinesEveryListHolds) {
            if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE CCNum = ?"), {line}).toInt() > 0)
                continue;
            InsertDefaultCostCenter(QStringLiteral("CostCenters"), line);
            if (addToWorksheets) addToWorksheets(line);
        }
        auto any = [&](const QString& query) {
            return d.scalar(QStringLiteral("SELECT EXISTS (%1)").arg(query)).toBool();
        };
        if (any(QStringLiteral("SELECT 1 FROM DeletedCCs WHERE LineNum IN (1, 2, 7, 9, 10)")))
            d.exec(QStringLiteral("DELETE FROM DeletedCCs WHERE LineNum IN (1, 2, 7, 9, 10)"));
        for (const auto& row :
             d.query(QStringLiteral("SELECT rowid, CCNum FROM A WHERE CCGroup IS NULL AND LineNum < 65")))
            d.exec(QStringLiteral("UPDATE A SET CCGroup = ? WHERE rowid = ?"), {GetCCGroup(row[1].toDouble()), row[0]});
        if (any(QStringLiteral("SELECT 1 FROM A3, CostCenters WHERE A3.CCNum = CostCenters.CCNum AND A3.CCNum > 0 AND "
                               "A3.CCName IS NULL")))
            d.exec(QStringLiteral("UPDATE A3 SET CCName = CostCenters.CCName FROM CostCenters "
                                  "WHERE A3.CCNum = CostCenters.CCNum AND A3.CCNum > 0 AND A3.CCName IS NULL"));
    });
}

void UpgradeWorksheetD() {
    auto& d = ws().db();
    d.writeWhenDue([&] {
        const std::pair<double, const char*> lines[] = {{11.02, "Adjusted reimbursable bad debts"},
                                                        {17.01, "Sequestration adjustment"}};
        for (const auto& [line, description] : lines)
            if (d.scalar(QStringLiteral("SELECT count(*) FROM D WHERE LineNum = ?"), {line}).toInt() == 0)
                d.exec(QStringLiteral("INSERT INTO D (LineNum, Description, Col_1, Col_101) VALUES (?, ?, 0, NULL)"),
                       {line, QString::fromLatin1(description)});
    });
}

QString WrittenBackText(const QString& path, const QString& writtenTo, bool everythingEntered) {
    const QString what =
        everythingEntered ? QStringLiteral("was open, with everything entered,") : QStringLiteral("was open");
    const QString end = everythingEntered
                            ? QStringLiteral(".")
                            : QStringLiteral("; the row still being entered in a worksheet window is not in it yet.");
    if (writtenTo == path)
        return QStringLiteral("The report file %1 was deleted or moved away while it was open.  What %2 has been "
                              "written back to %1%3")
            .arg(path, what, end);
    return QStringLiteral("The report file %1 was replaced by another file while it was open.  That file is left as "
                          "it is; what %2 has been written to %3%4")
        .arg(path, what, writtenTo, end);
}

namespace {

const QString kNotCompactedTitle = QStringLiteral("Warning: Report File Not Compacted");

// Puts the copy of a report whose file left its path while it was open where the preparer
// finds it: at the path when nothing stands there, else under the first free name
// "<name> (2).CRF", "<name> (3).CRF", ... in the same folder. Nothing standing anywhere is
// replaced. False, with why, when the copy could be put nowhere.
bool keepWhatWasOpen(FileLock& copy, const QString& path, CloseResult& r, QString* why) {
    const QFileInfo f(path);
    const QString base = f.completeBaseName(), suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    NameForCopy where;
    where.name = path;
    where.next = [&](int n) { return f.dir().filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix)); };
    where.heldThrough = ws().CrfDatabase.get();
    const CopyNamed named = GiveCopyItsName(copy, where);
    if (!named.named()) {
        *why = named.failure.isEmpty() ? named.refusal : named.failure;
        return false;
    }
    const QString put = named.name;
    r.compacted = true;
    r.title = put == path ? QStringLiteral("Report File Written Back") : QStringLiteral("Report File Written Beside");
    r.writtenTo = put;
    r.problem = WrittenBackText(path, put, true);
    return true;
}

// Writes what is open into a new file of the program's own beside the report's path (copy says
// how) and puts it where keepWhatWasOpen finds room. The copy, standing there; null with why
// when it could not be written or put anywhere (nothing of it is left behind).
std::unique_ptr<FileLock> writeWhatWasOpen(const QString& path, const QString& kind,
                                           const std::function<void(const QString& copyPath)>& copy, CloseResult& r,
                                           QString* why) {
    // Only onto the disk the report was opened from: a folder that stands in its place on another
    // (the empty mount folder of a stick pulled) hides what is written there once the stick is
    // back, and is not where the preparer looks for the report.
    const QString folder = folderOfPath(path);
    if (QFileInfo::exists(folder) && ws().CrfLock && !ws().CrfLock->onFileSystemOf(folder)) {
        *why = QStringLiteral("the folder %1 is no longer on the disk the report was opened from").arg(folder);
        return nullptr;
    }
    // It is a copy of the report's file where that file stands now, moved away.
    const QString movedTo = ws().CrfLock ? ws().CrfLock->currentPath() : QString();
    std::unique_ptr<BesideFile> made = BesideFile::create(path, kind, why, movedTo);
    if (!made) return nullptr;
    // Once whole it may be the only copy of the report there is.
    made->setMayBeOnlyCopy(true);
    try {
        copy(made->path());
        // The copy keeps the permissions of the file that was open.
        if (ws().CrfLock) made->setMode(ws().CrfLock->mode());
        if (!db::Database::isReportFile(made->path(), why)) throw db::DbError(*why);
    } catch (const db::DbError& e) {
        // A disk that refused the copy is told as any refused write (full, the limit, its own words);
        // a name beside it that holds no file, or another program's WAL, is named by its own message.
        const bool named =
            dynamic_cast<const db::SidecarNotAFile*>(&e) || dynamic_cast<const db::WalKeptByAnotherProgram*>(&e);
        const int error = named ? 0 : CopyWriteError(e);
        *why = error != 0 ? WriteFailureText(error) : e.message();
        made->removeIfOurs();
        return nullptr;
    }
    if (!keepWhatWasOpen(*made, path, r, why)) {
        made->removeIfOurs();
        return nullptr;
    }
    return made;
}

// Says that what was open could not be written back to its path or beside it. A report that
// cannot be reached under any name any more exists only in the program, which keeps it open: one
// sentence says where it was and what became of it, with the cause of the failed write only where
// the folder still stands on the report's disk (elsewhere the folder's or the disk's going is
// the cause).
void sayNotWrittenBack(const QString& path, const QString& why, CloseResult& r) {
    auto& s = ws();
    r.compacted = false;
    if (ReportOnlyInProgram()) {
        r.onlyInProgram = true;
        r.title = QStringLiteral("Report No Longer On Disk");
        const QString folder = folderOfPath(path);
        const bool folderStands = QFileInfo(folder).isDir() && s.CrfLock->onFileSystemOf(folder);
        r.problem = QStringLiteral("The report that was at %1 can no longer be reached: %2 while it was open%3, so the "
                                   "report, with everything entered, now exists only in Brevane 2088.")
                        .arg(path, ReportGoneCause(),
                             folderStands ? QStringLiteral(", and what was open could not be written back (%1)").arg(why)
                                          : QString());
        return;
    }
    r.title = QStringLiteral("Warning: Report File Not Put Back");
    const QString now = s.CrfLock ? s.CrfLock->currentPath() : QString();
    if (!now.isEmpty())
        r.problem = QStringLiteral("The report file %1 was moved away while it was open, to %2, and what was open "
                                   "could not be written back (%3).  The report stands at %2 as it was last saved.")
                        .arg(path, now, why);
    else
        r.problem = QStringLiteral("The report file %1 was deleted, moved or replaced while it was open, and what was "
                                   "open could not be written back (%2).")
                        .arg(path, why);
}

// Why Close leaves the report at its path as it is before it checks it, for what stands beside
// it: a name of the database engine's that holds no file, which makes every read fail; or a
// "-wal" another program keeps open in WAL journal mode, which keeps the file from being put
// back into the rollback journal. A "-wal" nobody keeps open is written into the file first, so
// that the file Close checks and compacts is the whole report. Empty when Close may go on.
QString besideRefusalAtClose(db::Database& d, const QString& path) {
    if (const QString refusal = db::SidecarNotAFileText(
            path, QStringLiteral("the database engine takes it for part of %2, so %2 could be neither checked nor "
                                 "compacted; it stands as it was last saved."));
        !refusal.isEmpty())
        return refusal;
    try {
        d.writeWalIntoFile();
    } catch (const db::WalKeptByAnotherProgram&) {
        if (d.ownWritesInWal())
            return QStringLiteral("Changes Brevane 2088 wrote to the report file %1 stand in %1-wal beside it, not yet in "
                                  "the file: another program keeps the file open in SQLite's WAL journal mode, which "
                                  "keeps them from being written into it.  The report was not compacted.  Keep %1 and "
                                  "%1-wal together: the database engine writes them into the file as the last program "
                                  "that has it open lets it go.")
                .arg(path);
        return QStringLiteral("Another program keeps the report file %1 open in SQLite's WAL journal mode, with %1-wal "
                              "beside it, so it could be neither checked nor compacted.  Everything Brevane 2088 wrote "
                              "is in the report file itself.")
            .arg(path);
    } catch (const db::DbError&) {
        // A file that cannot be read fails the checks next, which say why.
    }
    return {};
}

// A report of at most this many pages (2 MB) is checked and copied on the working connection,
// whose cache holds its pages: the windows wait for both a few hundredths of a second, less than a
// connection of their own costs to set up and to read the schema and the file afresh. A larger one
// is checked and copied beside the windows.
constexpr int kMostPagesCheckedHere = 512;

// Writes the compacted copy of the report into copy, the file of its own Close made beside it, on
// the second connection that made the checks (onOwn), beside the windows, while the working
// connection holds the read of the file its checks made. The system is asked there to begin
// writing the copy's pages to the disk, not waited for: the sync before the copy takes the
// report's name waits for what is left of it, in one wait with the file's length. False when the
// copy is to be written on the working connection (the file is held, or no longer under its name).
bool copyBesideTheWindows(const db::Database::PiecesBesideTheWindows& onOwn, FileLock& copy) {
    const int fd = copy.descriptor();
    return RunBesideTheWindows([&] {
        if (!onOwn([&](db::Database& own) { own.vacuumInto(copy.path(), db::Database::CopySync::ByCaller); }))
            return false;
        // Only begins the write-back, which reports no failure: the sync before the copy takes
        // the name does, and stops it.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    });
}

}  // namespace

CloseResult CloseReportFile(const std::function<void(const QString&)>& progress) {
    // Close waits for a file another program holds once, not at each of its reads.
    const db::Database::HeldFileWaitOnce command;
    auto& s = ws();
    CloseResult r;
    const QString path = s.CrfPath;
    auto say = [&](const QString& t) {
        if (progress) progress(t);
    };
    say(QStringLiteral(" Repairing ") + path);
    // The checks and the copy read the file in one state: the working connection's read keeps every
    // other program's change out from before the checks until the copy is written.
    std::optional<db::ReadTransaction> oneState;
    // The report is let go, unless it exists nowhere but in the program: then it stays open. The
    // read ends first, on the connection it belongs to.
    auto done = [&] {
        oneState.reset();
        if (!r.compacted && ReportOnlyInProgram()) {
            r.onlyInProgram = true;
            return r;
        }
        s.releaseReport();
        return r;
    };
    if (!s.CrfDatabase) return done();
    auto leaveAsItIs = [&](const QString& problem, const QString& title) {
        r.problem = problem;
        r.title = title;
        return done();
    };
    const bool atPath = !s.CrfLock || s.CrfLock->isAt(path);
    // The report's own file, emptied or written over in place by another program: what it held
    // is gone from it (and from the program, which reads the file as it now is).
    QString why;
    if (atPath && !db::Database::isReportFile(path, &why))
        return leaveAsItIs(
            QStringLiteral("The report file %1 was changed by another program while it was open: it no longer holds "
                           "a Brevane 2088 cost report (%2).  What it held is gone from it, and Brevane 2088 keeps no "
                           "other copy.  The file is left as the other program left it.")
                .arg(path, QFileInfo(path).size() == 0 ? QStringLiteral("it is empty now") : why),
            QStringLiteral("Warning: Report File Changed By Another Program"));
    if (atPath) {
        if (const QString refusal = besideRefusalAtClose(*s.CrfDatabase, path); !refusal.isEmpty())
            return leaveAsItIs(refusal, kNotCompactedTitle);
    }
    // A trigger or view that another program added while the report was open is not carried
    // into a compacted report, nor is a field rule it changed.
    try {
        s.CrfDatabase->refuseSchemaChangedOutside(true);
    } catch (const db::ForeignSchema& e) {
        return leaveAsItIs(e.message(), kNotCompactedTitle);
    } catch (const db::DbError&) {
        // A file that cannot be read fails the integrity check next, which says why.
    }
    bool sound = false;
    QString problem;
    std::vector<db::Database::MistypedValue> mistyped;
    db::Database& d = *s.CrfDatabase;
    // What the checks and the copy read, to be found again when the copy takes the name.
    std::int64_t version = 0;
    // The connection of their own the checks and the copy of a large report are made on, one after
    // the other.
    db::Database::PiecesBesideTheWindows onOwn;
    try {
        oneState.emplace(d);
        d.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        version = d.dataVersion();
        // The values were checked when the file was opened; another program may have written
        // some since.
        const bool othersWrote = d.changedByOthers();
        const auto checks = [&](db::Database& c) {
            sound = c.integrityCheck(&problem);
            if (sound && othersWrote) mistyped = c.mistypedValues();
        };
        // They read the whole file, for a few tenths of a second at the largest report: on a
        // connection of their own beside the windows, which paint meanwhile, or here for a small
        // report and where that cannot be done (the file is held, or left its path). The copy is
        // written on the same connection, which reads the schema once for both.
        if (d.scalar(QStringLiteral("PRAGMA page_count")).toInt() > kMostPagesCheckedHere)
            onOwn = d.besideTheWindowsInPieces(db::Database::Mode::ReadWrite, true);
        if (!onOwn || !RunBesideTheWindows([&] { return onOwn(checks); })) checks(d);
    } catch (const db::SidecarNotAFile& e) {
        // Only a report that left its path gets here (one at its path was looked at first): what
        // was open cannot be read to be written back.
        sayNotWrittenBack(path, e.message(), r);
        return done();
    } catch (const db::DbError& e) {
        if (e.heldByAnotherProgram())
            return leaveAsItIs(QStringLiteral("The report file %1 is held by another program (a backup or a database "
                                              "browser, for instance), so it could be neither checked nor compacted.  "
                                              "Nothing in it was changed: it stands as it was last saved.")
                                   .arg(path),
                               HeldFileTitle());
        // A disk that refused a read, or the write that puts back a change the disk refused before,
        // says nothing of the file: it was not checked, and is told so, in the words of that failure.
        const int kind = e.code() & 0xff;
        if (kind != SQLITE_CORRUPT && kind != SQLITE_NOTADB)
            return leaveAsItIs(QStringLiteral("The report file %1 could not be checked, so it was not compacted; it is "
                                              "left as it is.  %2")
                                   .arg(path, PlainFailureText(e)),
                               kNotCompactedTitle);
        sound = false;
        problem = e.message();
    }
    if (!sound)
        return leaveAsItIs(QStringLiteral("The report file %1 failed its integrity check, so it was not compacted: %2")
                               .arg(path, problem),
                           kNotCompactedTitle);
    if (!mistyped.empty())
        return leaveAsItIs(QStringLiteral("The report file %1 holds values that their fields do not take, which another "
                                          "program wrote while it was open: %2.  It was not compacted and is left as "
                                          "it is.")
                               .arg(path, listMistyped(mistyped)),
                           kNotCompactedTitle);
    say(QStringLiteral(" Compacting ") + path);
    if (!atPath) {
        // Copied on the working connection, which alone reads that file, once its read has ended:
        // the engine copies in no transaction.
        oneState.reset();
        // The file was deleted, moved or replaced while it was open: what was open goes back to
        // its path when nothing stands there, else beside the file that does.
        if (!writeWhatWasOpen(path, QStringLiteral("compact"),
                              [&](const QString& copyPath) { s.CrfDatabase->vacuumInto(copyPath); }, r, &why))
            sayNotWrittenBack(path, why, r);
        return done();
    }
    // A copy that could not take the report's name leaves the report where it was, unless its
    // file went meanwhile (its folder was removed): then it exists only in the program.
    // error: the system's error number where the disk refused a write or a name of the copy,
    // which is told with the step that mends it.
    auto notCompacted = [&](const QString& cause, int error = 0) {
        const QString told = error != 0 ? WriteFailureText(error) : cause;
        if (ReportOnlyInProgram()) return sayNotWrittenBack(path, told, r);
        // Every entry was written to the file as it was made: only the compaction is missing.
        r.problem = QStringLiteral("The report file %1 could not be compacted (%2).  Everything entered is saved in it; "
                                   "only the compaction, which writes the report smaller, was not done.")
                        .arg(path, told);
        if (error != 0) r.problem += QStringLiteral("  ") + WriteFailureStep(error);
        r.title = kNotCompactedTitle;
    };
    std::unique_ptr<BesideFile> copy = BesideFile::create(path, QStringLiteral("compact"), &why);
    if (!copy) {
        const int error = errno;
        notCompacted(why, error);
        return done();
    }
    try {
        if (!onOwn || !copyBesideTheWindows(onOwn, *copy)) {
            // Written here, from the working connection once its read has ended (the engine copies
            // in no transaction): a change another program makes to the file meanwhile is found as
            // the copy takes the name.
            oneState.reset();
            if (::ftruncate(copy->descriptor(), 0) != 0) {
                const int error = errno;
                throw db::DbError(QStringLiteral("its copy %1 could not be begun again: %2")
                                      .arg(copy->path(), WriteFailureText(error)),
                                  SQLITE_IOERR, {}, error);
            }
            d.vacuumInto(copy->path(), db::Database::CopySync::ByCaller);
        }
        oneState.reset();
        onOwn = nullptr;
        if (CloseHooks::afterCopy) CloseHooks::afterCopy(path);
        // The copy keeps the permissions of the file that was open.
        struct stat st {};
        if (s.CrfLock) copy->setMode(s.CrfLock->mode());
        else if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy->setMode(st.st_mode & 07777);
        // Its values were checked when it was opened and on every write since, or again here when
        // another program wrote meanwhile: the marks Open knows it by are those of the copy as
        // written, before it takes the report's name.
        const std::optional<ReportFileMarks> marks = MarksOfOpenFile(copy->descriptor());
        // The report stays open until its copy stands at its path: should the copy fail to take
        // the name, what is open may be all there is of it.
        if (!db::Database::isReportFile(copy->path(), &why)) {
            notCompacted(why);
        } else {
            // No other program writes the report from the look at its family until the copy has
            // its name: what the copy holds is what the file held, and no journal or WAL file
            // beside the file is another's change under way.
            const QString changedMeanwhile =
                QStringLiteral("The report file %1 was changed by another program while it was being closed, so it "
                               "was not compacted; it is left as that program left it.")
                    .arg(path);
            NameForCopy where;
            where.name = path;
            where.replaces = true;
            where.heldThrough = s.CrfDatabase.get();
            bool changed = false;
            where.whileHeld = [&] {
                changed = s.CrfDatabase->dataVersion() != version;
                return changed ? changedMeanwhile : QString();
            };
            const CopyNamed named = GiveCopyItsName(*copy, where);
            if (named.named()) {
                r.compacted = true;
                if (CloseHooks::afterRename) CloseHooks::afterRename(path);
                RecordClosedReport(path, copy->descriptor(), marks);
                if (named.notMadeSure != 0) {
                    r.problem = NameNotMadeSureText(QStringLiteral("The report file %1 was compacted").arg(path),
                                                    named.notMadeSure);
                    r.title = NameNotMadeSureTitle();
                }
            } else if (changed) {
                r.problem = changedMeanwhile;
                r.title = kNotCompactedTitle;
            } else if (!named.refusal.isEmpty()) {
                r.problem = named.refusal + QStringLiteral("  It was not compacted.");
                r.title = kNotCompactedTitle;
            } else {
                notCompacted(named.failure, named.error);
            }
        }
    } catch (const db::DbError& e) {
        notCompacted(e.message(), CopyWriteError(e));
    }
    // The copy goes with the engine's files beside it; what cannot be removed stays named by its
    // journal, for the next Open in the folder.
    if (!r.compacted) copy->removeIfOurs();
    return done();
}

CloseResult PutBackVanishedReport() {
    const db::Database::HeldFileWaitOnce command;
    auto& s = ws();
    CloseResult r;
    if (!s.CrfDatabase || !s.CrfLock || s.CrfLock->isAt(s.CrfPath)) return r;
    const QString path = s.CrfPath;
    QString why;
    std::unique_ptr<FileLock> copy = writeWhatWasOpen(
        path, QStringLiteral("part"), [&](const QString& copyPath) { s.CrfDatabase->copyInto(copyPath); }, r, &why);
    if (!copy) {
        sayNotWrittenBack(path, why, r);
        return r;
    }
    r.compacted = false;
    try {
        s.CrfDatabase = OpenCopyAlone(copy->path());
    } catch (const db::DbError& e) {
        // The copy stands where it was put: the report open until now is let go.
        r.problem += QStringLiteral("  It could not be opened there (%1).").arg(e.message());
        s.releaseReport();
        return r;
    }
    s.setPath(copy->path());
    s.CrfLock = std::move(copy);
    return r;
}

bool SaveReportFileAs(const QString& newPath, QString* problem, bool* replaced) {
    const db::Database::HeldFileWaitOnce command;
    auto& s = ws();
    if (replaced) *replaced = false;
    auto fail = [&](const QString& why) {
        if (problem) *problem = why;
        return false;
    };
    const QFileInfo target(newPath);
    const QString targetPath = target.absoluteFilePath();
    const bool targetExisted = target.exists();
    // The report's own path is the open file itself, unless the report has left it.
    const bool reportAtItsPath = !s.CrfLock || s.CrfLock->isAt(s.CrfPath);
    if ((reportAtItsPath && targetPath == QFileInfo(s.CrfPath).absoluteFilePath()) ||
        (s.CrfLock && s.CrfLock->isAt(targetPath)))
        return fail(QStringLiteral("The copy would replace the open report file itself."));
    if (const QString refusal = ReportTargetRefusal(targetPath); !refusal.isEmpty()) return fail(refusal);
    // A folder that is not there (a link on the way that leads nowhere, or round in a loop) is told
    // in its own words, as the save dialog tells it, whichever road gave the name.
    if (const QString missing = MissingFolderText(targetPath); !missing.isEmpty())
        return fail(QStringLiteral("The copy could not be written beside %1.  %2").arg(targetPath, missing));
    TellKeptCopies(RemoveReportLeftovers(target.absolutePath()));
    // A file marked read-only is meant to stay as it is.
    if (targetExisted && (noWriteBits(targetPath) || ::access(QFile::encodeName(targetPath).constData(), W_OK) != 0))
        return fail(QStringLiteral("The file %1 is read-only; it is not replaced.").arg(targetPath));
    // A report of that name is held for the moment it is replaced, and one that another copy
    // of the program has open is not replaced at all.
    std::unique_ptr<FileLock> replacing;
    if (targetExisted) {
        FileLock::Outcome outcome = FileLock::Outcome::Failed;
        QString why;
        replacing = FileLock::lockExisting(targetPath, &outcome, &why);
        if (outcome == FileLock::Outcome::Busy) return fail(ReportInUseText(targetPath));
        if (!replacing) return fail(QStringLiteral("The file %1 cannot be replaced: %2").arg(targetPath, why));
    }
    QString why;
    // Its journal names the report it copies, wherever that file stands now.
    const QString source = reportAtItsPath ? s.CrfPath : s.CrfLock ? s.CrfLock->currentPath() : QString();
    // A copy the disk refused to take says so, with the step that mends it.
    auto notWritten = [&](const QString& lead, int error, const QString& cause) {
        return fail(error != 0 ? QStringLiteral("%1: %2.  %3").arg(lead, WriteFailureText(error), WriteFailureStep(error))
                               : QStringLiteral("%1: %2").arg(lead, cause));
    };
    std::unique_ptr<BesideFile> copy = BesideFile::create(targetPath, QStringLiteral("part"), &why, source);
    if (!copy) {
        const int error = errno;
        return notWritten(QStringLiteral("The copy could not be written beside %1").arg(targetPath), error, why);
    }
    // Once whole it may be the only copy of the report there is (the report's own file gone).
    copy->setMayBeOnlyCopy(true);
    copy->setMode(FileLock::newFileMode());
    if (SaveAsHooks::beforeCopy) SaveAsHooks::beforeCopy();
    // The copy as it was made, to be compared with the copy as it is opened.
    FileMark made;
    try {
        // A report that left its path is copied page for page: the rows the windows hold keep
        // their places in the copy, where they are written next.
        if (reportAtItsPath) s.db().vacuumInto(copy->path(), db::Database::CopySync::ByCaller);
        else s.db().copyInto(copy->path());
        made = MarkOf(copy->path());
    } catch (const db::DbError& e) {
        copy->removeIfOurs();
        // The copy's disk may not be the report's: the sentence names the file it could not write,
        // and what the disk refused (a full disk, the limit on a file's size) as such.
        if (const int error = CopyWriteError(e); error != 0)
            return notWritten(QStringLiteral("The copy could not be written to %1").arg(targetPath), error, {});
        return fail(e.message());
    }
    if (SaveAsHooks::copyUnopened) SaveAsHooks::copyUnopened(copy->path());
    if (!db::Database::isReportFile(copy->path(), &why)) {
        copy->removeIfOurs();
        return fail(QStringLiteral("The copy could not be written to %1: %2").arg(targetPath, why));
    }
    // The file replaced goes with its journal and WAL files, which the copy must never meet; where
    // none stood when the preparer chose the name, nothing that came there since is replaced.
    NameForCopy where;
    where.name = targetPath;
    where.replaces = targetExisted;
    const CopyNamed named = GiveCopyItsName(*copy, where);
    if (!named.named()) {
        copy->removeIfOurs();
        if (!named.refusal.isEmpty()) return fail(named.refusal + QStringLiteral("  Choose another name."));
        return notWritten(QStringLiteral("The copy could not be written to %1").arg(targetPath), named.error,
                          named.failure);
    }
    replacing.reset();
    // What an Open of the file replaced owed and never told is of that file alone.
    if (targetExisted) OwedNotice::settleAllOf(targetPath);
    if (named.notMadeSure != 0)
        services().ui->messageBox(
            NameNotMadeSureText(QStringLiteral("The copy was written to %1").arg(targetPath), named.notMadeSure),
            mb::Exclamation, NameNotMadeSureTitle());
    if (SaveAsHooks::afterRename) SaveAsHooks::afterRename();
    if (SaveAsHooks::copyUnopened) SaveAsHooks::copyUnopened(targetPath);
    // From here on the copy stands under the name: a failure says so, and what the preparer has.
    auto failReplaced = [&](const QString& why) {
        if (replaced) *replaced = true;
        return fail(QStringLiteral("The copy was written to %1%2, but it could not be opened there: %3  The report you "
                                   "were working on is still the open report, as it was%4.")
                        .arg(targetPath,
                             targetExisted ? QStringLiteral(", replacing the file of that name") : QString(), why,
                             ReportOnlyInProgram() ? QStringLiteral(" (it exists only in Brevane 2088)")
                                                   : QStringLiteral(", in ") + s.CrfPath));
    };
    std::unique_ptr<db::Database> opened;
    try {
        opened = OpenCopyAlone(targetPath);
    } catch (const db::DbError& e) {
        return failReplaced(e.message());
    }
    // Asked of the report copied from, while it is still open: nothing written to it since the
    // checks read it, up to now, after the copy read it.
    const EcrGate::Carried carried = EcrGate::carriedToCopy();
    s.CrfDatabase = std::move(opened);
    s.CrfLock = std::move(copy);
    s.setPath(newPath);
    EcrGate::followCopy(carried, made);
    return true;
}

QString SaveAsFailureText(const QString& problem, bool replaced) {
    QString text = replaced ? QStringLiteral("PROBLEM Encountered: Your Save As request wrote the copy under the name "
                                             "you chose, but could not make it the open report.  Hit OK to continue "
                                             "running Brevane.")
                            : QStringLiteral("PROBLEM Encountered: Your Save As request failed and was not able to be "
                                             "accomplished.  Your original CRF file has not been altered.  Hit OK to "
                                             "continue running Brevane.");
    if (!problem.isEmpty()) text += QStringLiteral("\n\n") + problem;
    return text;
}

}  // namespace brevane
