#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace brevane {
struct LeftoversDealtWith;
class NoticesGiven;
}

namespace brevane {

// Opening, closing and copying the report file, without the windows: the main window calls
// these and shows their results.

struct OpenResult {
    enum Kind { Opened, NotAReport, WrongForm, TooOld, InUse, ReadOnly, NotWritten } kind = Opened;
    QString message;  // the refusal, ready for a message box
    QString title;    // its title
    // Whole copies of reports that a run which ended left in the folder, kept under names the
    // preparer sees (RemoveReportLeftovers), for a message box under KeptCopiesTitle, whatever
    // the Open's outcome; empty when there were none.
    QString recovered;
    // What the preparer is told of a report that opened once something beside it was put right
    // (a change never finished taken back by its journal, or one whose journal put nothing back;
    // changes a program left in the "-wal" beside the file, written into the file), and its title;
    // empty when there was nothing to tell.
    QString notice;
    QString noticeTitle;
    // What keeps the notice owed on the disk beside the report, so that Open ended before it is
    // shown leaves it to the next Open of the report, which tells it then (with what earlier Opens
    // owed and never told): it goes when the last copy of this result goes, the caller having
    // shown the notice by then. Kept only in a result that opened the report.
    std::shared_ptr<NoticesGiven> noticeGiven;
};

// Opens the file as the working report and locks it against every other copy of the program.
// A file whose name is too long for the names made beside it (ReportNameTooLong, before anything
// else), that is not a report file (or is in a newer file format of the database engine), holds
// a trigger or view the program does not make, a value its field does not take (an amount that
// is no finite number among them) or what no report holds (BrokenReportContent), holds another
// form or a fiscal year that ends before 31 March 2005, is open in another copy, or may not be
// written to (it or its folder is read-only) is refused with its real cause, left exactly as it
// was, and no report file is open afterwards.
// An accepted file gets its identity into the working state; one reached through a symbolic
// link is opened at the file the link names, which becomes the working path. Leftovers of
// killed runs in the file's folder are dealt with first (removed, or kept: recovered).
// What the file is judged to be (JudgeReportFile) decides first: a file that is not as the
// program's own Close left it passes the engine's check of the whole file (pages, free list,
// indexes, field rules) before anything is written, and a damaged one is refused and left byte
// for byte. A journal or "-wal" beside the file is taken in only when it is the file's own (a
// journal: shown so by the report's mark): put into a copy that is checked and then takes the
// file's name (a journal played back; the changes another program left in the "-wal" of a file it
// put in WAL journal mode written in, the file back in one file), which the notice says. Another
// file's journal or "-wal", one that leaves the file damaged, a name there that holds no file (a
// folder) and a "-wal" another program still keeps open refuse the file, and everything stays as
// it was. A report made by an earlier version gets its mark by a copy that takes its name before
// anything writes it. The connection the file was checked on is the working one: nothing comes
// between the checks and the work.
// mainCaption is the main window's caption as it will read, which the wrong-form message
// quotes.
OpenResult OpenReportFile(const QString& chosenPath, const QString& mainCaption);

// The file a report chosen by the preparer is read at: the file a symbolic link names, so that
// Open and the import's choice of file treat a link alike; the chosen path otherwise, its folder
// as the system keeps it (WithFolderResolved: a folder reached through a link is a folder like
// any other), and a link that leads nowhere as it stands, to be refused as a file that does not
// exist. The report is worked on, locked, remembered and named under this path alone.
QString ReportFileBehindLinks(const QString& chosenPath);

// What is said of whole copies of reports that a run which ended left beside their names and
// that were kept under names the preparer sees, each with the report it is a copy of, and of
// what was left as it stood because it could not be judged now; and its title. Open returns it,
// New and Save As say it in a box (TellKeptCopies) before they go on. Empty when nothing was kept.
QString KeptCopiesText(const LeftoversDealtWith& leftovers);
QString KeptCopiesTitle();
void TellKeptCopies(const LeftoversDealtWith& leftovers);

// The refusal of a report file that another copy of the program holds open (under the title
// of a file another program holds, HeldFileTitle).
QString ReportInUseText(const QString& path);

// The upgrades an opened file gets (UpgradeCostCenters, UpgradeWorksheetD, MakeReportLogs, then
// the key indexes it lost, MakeMissingKeyIndexes) as one transaction: all of them or, on a
// failure (which is thrown), none. A report that needs none is only read, taking no write lock
// (Database::writeWhenDue), as is each of them alone.
void UpgradeReportFile(const std::function<void(double ccNum)>& addToWorksheets);

// Puts back whichever of the cost centers 1, 2, 7, 9 and 10 is missing (carried into the
// worksheets through addToWorksheets), takes them out of DeletedCCs, fills empty cost-center
// codes of A and empty cost-center names of A-3.
void UpgradeCostCenters(const std::function<void(double ccNum)>& addToWorksheets);
// Adds D lines 11.02 and 17.01 where they are missing.
void UpgradeWorksheetD();
// Makes the logs of the whole-report print and of the ECR build ("Print", "ECR") where the
// report has none: a report is made with them, so that neither command adds a table to it (one
// that Close has just compacted would grow). A report made before they were gets them here, on
// open; without them, each command makes its own as before.
void MakeReportLogs();
// Reads the provider type from S Part I line 2 into the working state. A value that is
// empty or no whole number reads as 0 and is reported.
void LoadProviderType();

struct CloseResult {
    bool compacted = false;
    // The report exists only in the program's open file: it can no longer be reached under its
    // name (its file was deleted, its folder removed or its disk taken away while it was open),
    // and what was open could not be written back. It is still open (letting it go would lose it)
    // until it is written somewhere the preparer chooses.
    bool onlyInProgram = false;
    QString problem;  // what went wrong, for the preparer; empty when nothing did
    QString title;    // the title of its message box
    // Where what was open now stands when its file had left its path and it was written back
    // (the path itself) or beside the file that took its place; empty otherwise.
    QString writtenTo;
};

// What is said once what was open, whose file (path) had left its path while it was open, has
// been written to writtenTo: with everything entered, or with the row still being entered in a
// window not yet in it (everythingEntered false).
QString WrittenBackText(const QString& path, const QString& writtenTo, bool everythingEntered);

// Closes the report file: checks its integrity (and, when another program changed the file
// while it was open, the types of its values), then writes a compacted copy to a new file of
// its own making beside it (".<name>.XXXXXX.compact", unique in the folder) and puts that copy
// in its place in one rename. At every moment a whole report stands at its path; a failure
// leaves the original where it was, and no other file is ever deleted or replaced. The
// copy takes the name only while no other program may write the file, when nothing was written
// to it since the checks read it, and with the file's journal and WAL files going with it
// (GiveCopyItsName); otherwise the report is not compacted, and the result says why. A report
// file deleted or moved away while it was open is written back to its path; one replaced by
// another file is written beside it under the first free name "<name> (2).CRF", ...; the result
// says where. A file that another program emptied or wrote over while it was open, or holds so
// that it cannot be checked, is left as it is, and the result says so. The lock on the file is
// let go, except while the report exists only in the program (onlyInProgram): then it stays
// open. progress is told " Repairing <path>" and " Compacting <path>".
CloseResult CloseReportFile(const std::function<void(const QString&)>& progress = {});

// What tests place just after Close's compacted copy has taken the report's name, and just after
// the copy is written, once the read it shared with the checks has ended (another program's write
// in that instant).
struct CloseHooks {
    static inline std::function<void(const QString& path)> afterRename;
    static inline std::function<void(const QString& path)> afterCopy;
};

// Puts back a report file that was deleted, moved or replaced while it was open: what is open
// is copied page for page (every row keeps its place, so that a row a window still holds is
// written where it belongs) to its path when nothing stands there, else beside the file that
// does under the first free name "<name> (2).CRF", ... (a name where another's journal or WAL
// file stands is not free); that copy becomes the open report file. It is written only onto the
// disk the report was opened from: a folder that stands at the path's place on another (left
// behind by a stick pulled out) takes nothing, and Close writes nothing there either.
// The result says where it went (problem and title, writtenTo); its text is empty when the file
// was where it was. When the copy cannot be written, the report stays open as it is, and the
// result says whether it now exists only in the program (onlyInProgram). Close and Exit run it
// first, before the windows write what they hold (and so before its text is shown).
CloseResult PutBackVanishedReport();

// Copies the open report file to another path and makes the copy the open report file. The
// copy is written completely under a unique name of its own beside the target and then
// renamed into place. While the report is not at its path (it was deleted, moved or replaced
// while open) the copy is page for page, every row in its place, so that rows the windows
// still hold are written into it; its own path is then a target like any other. Returns false
// (and leaves the open file open) when the copy cannot be made, or when the target is the open
// file itself, a name that holds no file (ReportTargetRefusal), one in a folder that is not there
// (MissingFolderText), a read-only file or a report open in another copy. The offer of an ECR goes with the copy only when the report it was
// copied from still held, once the copy was made, what the last edit checks read
// (EcrGate::carriedToCopy, asked before that report is let go), and the copy as opened is the
// copy as it was made: a write another program slipped in before the copy read the report, or
// into the copy before it was opened, is in the copy, and the copy is not offered.
// A file replaced goes with its family, held against other writers until the copy has its name
// (GiveCopyItsName): the copy never meets its journal or WAL files, and a file whose family
// cannot go with it is not replaced; where no file stood when the name was chosen, nothing that
// came there since is replaced. Should the copy, once under the name, not open as the report
// alone (something came beside it or into it in that instant, OpenCopyAlone), replaced is set:
// the copy stays under the name, the report open until then stays open, and problem says both.
bool SaveReportFileAs(const QString& newPath, QString* problem = nullptr, bool* replaced = nullptr);

// What tests place just before Save As reads the report into its copy (another program's write),
// where the copy is not yet opened (told the copy's file once it is written under its hidden
// name, and again once it has taken its own), and just after the copy took its name.
struct SaveAsHooks {
    static inline std::function<void()> beforeCopy;
    static inline std::function<void(const QString& file)> copyUnopened;
    static inline std::function<void()> afterRename;
};

// What Save As says when it failed: its message and, below it, the cause; when the copy had
// replaced the target already (replaced), it says so instead of that nothing was altered.
QString SaveAsFailureText(const QString& problem, bool replaced = false);

// Why no report file is written under the name, for a message: the name is too long for its
// folder (ReportNameTooLong), a symbolic link (one that leads nowhere too), a folder, a named
// pipe or a device stands there, or no file does and another file's journal or "-wal" stands
// beside it (FamilyWithoutItsFile). Empty when a file or nothing does under a name that fits.
QString ReportTargetRefusal(const QString& path);

// Why a report cannot be kept under the name: with the names the program makes beside a report
// from the report's own (its journal, the hidden copies and their journals, a copy kept under a
// name the preparer sees, its PDF prints) the name would be longer than the folder's file system
// takes a name (its limit, in the bytes of the name as stored), and every write beside the report
// would fail. The sentence says the limit, the room the program needs and the name's length;
// empty when the name fits (and when the folder's limit cannot be asked).
QString ReportNameTooLong(const QString& path);

// Runs a save dialog (choose: the name as the preparer typed it, empty when cancelled) until
// it names a report file that may be written: ".CRF" is added to a name without that
// extension and its folder is taken as the system keeps it (WithFolderResolved), which the
// questions and the path returned name; a name that holds no file is refused at once, with its
// cause, and when a file of the resulting name exists the preparer is asked, under the dialog's
// title, whether to replace it; the refusal and No show the dialog again. Empty when cancelled.
QString ChooseReportSaveTarget(const std::function<QString()>& choose, const QString& dialogTitle);

// True when the file, or the folder that holds it, may not be written to: it carries no
// write permission at all, or this user may not write it.
bool IsReadOnlyLocation(const QString& path);

}  // namespace brevane
