#include "app/windows/main_commands.h"

#include "app/windows/new_commands.h"
#include "app/windows/report_commands.h"
#include "core/close_forms.h"
#include "core/command_door.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/files/file_lock.h"
#include "core/helpers.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/settings.h"
#include "core/windows/dispatcher.h"
#include "core/windows/hourglass.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/modal_windows.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_centers.h"
#include "ecr/ecr_recovery.h"
#include "ecr/windows/ecr_command.h"
#include "editchecks/ecr_gate.h"
#include "editchecks/edit_checks.h"
#include "editchecks/windows/view_error_window.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_wizard.h"
#include "shell/calc_all.h"
#include "shell/print_all.h"
#include "shell/report_file.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/b/windows/stat_links_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace brevane {

namespace {

QPointer<frmMain> mainWindow;

void closeWindowsWhoseNameStarts(const QString& prefix) {
    if (!CommitAllPendingEdits()) return;
    const QList<QWidget*> windows = loadedWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->objectName().startsWith(prefix, Qt::CaseInsensitive)) (*it)->close();
}

// Runs a long operation with the hourglass, reporting a failure of any kind nobody else caught;
// the hourglass is gone before the failure is told. False when it failed.
bool busy(const std::function<void()>& work) {
    return RunReportingFailure([&] {
        const Hourglass hourglass;
        work();
    });
}

}  // namespace

namespace {

// What the whole-report calculation does to the main window while it runs: status line, menus,
// reload of the open windows. The windows take no input until it ends, as during every long
// operation (a row typed or a button pressed while the calculation yields would write into its
// transaction).
class MainWindowCalcSurroundings {
public:
    explicit MainWindowCalcSurroundings(frmMain& w) {
        around_.setTopMenusEnabled = [&w](bool on) { w.setTopMenusEnabled(on); };
        around_.showStatus = [&w](const QString& t) { w.setStatusText(t); };
        around_.refreshOpenForms = [] { RefreshOpenForms(true); };
        around_.yield = [] { QApplication::processEvents(); };
    }
    MainWindowCalcSurroundings(const MainWindowCalcSurroundings&) = delete;
    MainWindowCalcSurroundings& operator=(const MainWindowCalcSurroundings&) = delete;
    const CalcAllSurroundings& around() const { return around_; }

private:
    CalcAllSurroundings around_;
};

}  // namespace

bool RunCalcAll(frmMain& w) {
    if (!ws().isOpen() || !CommitAllPendingEdits()) return false;
    const MainWindowCalcSurroundings surroundings(w);
    return CalcAll(surroundings.around());
}

// ---------------------------------------------------------------- edit checks and the ECR gate

namespace {

frmViewError* openResultsWindow() {
    for (QWidget* window : loadedWindows())
        if (auto* results = qobject_cast<frmViewError*>(window)) return results;
    return nullptr;
}

// Shows the "Edit Check Results" window over the findings in table Error, or reloads it.
void showEditCheckResults(frmMain& w) {
    if (frmViewError* open = openResultsWindow()) {
        open->reload();
        ShowActive(open);
        return;
    }
    frmViewError::MainCommand build;
    QPointer<frmMain> main(&w);
    build.enabled = [main] { return main && main->buildEcrOffered(); };
    build.run = [main] {
        if (main) main->trigger(QStringLiteral("mnuReportSubmit"));
    };
    // The main window's own: it goes when the main window goes.
    auto* results = new frmViewError(build, &w);
    results->setWindowIcon(w.windowIcon());
    // In front of what the run opened before it (View Messages): the outcome's message points here.
    ShowActive(results);
}

EditCheckSurroundings editCheckSurroundings(frmMain& w) {
    EditCheckSurroundings around;
    around.showStatus = [&w](const QString& t) {
        w.setStatusText(t);
        if (!t.isEmpty()) w.repaint();
    };
    around.showResults = [&w] { showEditCheckResults(w); };
    return around;
}

// "Build an ECR file" from the main window: its status line, menus and dialogs.
void buildEcrFrom(frmMain& w) {
    EcrCommandWindow from;
    from.window = &w;
    from.showStatus = [&w](const QString& t) { w.setStatusText(t); };
    from.setMenusEnabled = [&w](bool on) { w.setTopMenusEnabled(on); };
    if (EcrCommandHooks::chooseFile)
        from.chooseFile = [&w](const QString& title, const QString& folder, const QString& proposal,
                               const QString& filter) {
            return EcrCommandHooks::chooseFile(w, title, folder, proposal, filter);
        };
    from.clock = EcrCommandHooks::clock;
    from.waitTickMs = EcrCommandHooks::waitTickMs;
    BuildEcrFile(from);
}

}  // namespace

void CalculateEntireCrf(frmMain& w) {
    QAction* calc = w.menuAction(QStringLiteral("mnuReportCalculate"));
    if (calc) calc->setEnabled(false);
    // The last run's results make way for this run's; should this run change nothing, they
    // still hold and come back as they were.
    QPointer<frmViewError> lastResults = openResultsWindow();
    if (lastResults) lastResults->hide();
    // The calculation and the checks of what it calculated are one change of the report; the
    // preparer is told the outcome once the checks' results are shown.
    CalcCheckOutcome outcome;
    if (ws().isOpen() && CommitAllPendingEdits()) {
        const MainWindowCalcSurroundings surroundings(w);
        outcome = CalcAllAndCheck(surroundings.around(), [&w, &lastResults] {
            if (lastResults) lastResults->close();
            showEditCheckResults(w);
        });
    }
    if (outcome.done) {
        // Built only from what these checks have just read, when they found no non-fatal error,
        // and only until the next change: one written while the outcome was on screen keeps the
        // gate closed.
        EcrGate::open();
    } else if (lastResults) {
        // Undone, or never started: the report is as the last checks found it, and so is the offer.
        lastResults->show();
    }
    w.followEcrGate();
    if (frmViewError* results = openResultsWindow()) results->updateBuildButton();
    if (calc) calc->setEnabled(true);
}

void RunEditChecksFrom(frmMain& w) {
    if (!ws().isOpen() || !CommitAllPendingEdits()) return;
    RunEditChecks(editCheckSurroundings(w));
}

void ViewLastEditCheckEntries(frmMain& w) {
    if (!ws().isOpen()) return;
    // The messages first, the findings over them, as the calculation shows them.
    EndProcessLog(QStringLiteral("Calc"), true);
    if (!ws().db().tableExists(QStringLiteral("Error"))) {
        LogMessage(QStringLiteral("The edit checks have not been run on this cost report file yet.  Calculate Entire "
                                  "CRF runs them."),
                   mb::Information, QStringLiteral("Edit Check Results"));
        return;
    }
    showEditCheckResults(w);
}

void ShowOpenReport(frmMain& w, const QString& caption) {
    w.setWindowTitle(caption);
    w.setPathLabel(ws().CrfPath);
    w.setBuildEcrEnabled(false);
    // What the status line said belonged to the report open before (where its print went).
    w.hideStatusMessage();
    w.showReportFace();
    w.recomputeMenus();
}

namespace {

// What Save As does to the windows once the copy is the open report file (which carries the
// offer of an ECR when it holds what the checks read).
void showSavedAs(frmMain& w) {
    // The next report dialog starts where the copy is.
    RememberReportFolder(ws().CrfPath);
    SetB1ColumnKinds();
    w.setWindowTitle(MainWindowCaptionWithFile(ws().CrfFileTitle));
    w.setPathLabel(ws().CrfPath);
    // Every open window now works on the copy.
    RefreshOpenForms(true);
    w.recomputeMenus();
}

// Where Save As starts: the report dialogs' folder, unless that is the folder of a report that
// can no longer be reached and it lies on another disk now (a stick's mount folder left behind on
// the disk below): then the home folder, so that a name typed alone does not land where the
// stick, once back, hides it. A report that can no longer be reached is offered under its own
// file name there: the preparer writes it again as it was called.
QString saveAsStart() {
    QString folder = ReportDialogFolder();
    const auto& s = ws();
    if (!ReportOnlyInProgram()) return folder;
    if (folder == s.CrfFolder && !s.CrfLock->onFileSystemOf(folder)) folder = QDir::homePath();
    return QDir(folder).filePath(QFileInfo(s.CrfPath).fileName());
}

QString chooseSaveAsTarget(frmMain& w) {
    return ChooseReportSaveTarget([&w] { return SaveAsDialog::choose(w, saveAsStart()); },
                                  QStringLiteral("Save Cost Report File As ..."));
}

// What becomes of a report that left its path while it was open.
enum class ReportKept { OnDisk, Open, GivenUp };

// A report file deleted, moved or replaced while it was open is put back first, and what the
// windows still hold is written into it before the preparer is told where it stands (a row
// refused there keeps the report open: Open). One that exists only in the program (it can no
// longer be reached under its name, its file deleted, its folder removed or its disk taken away,
// and it cannot be written back) is never let go unasked: Save As is offered, again and again and
// to any folder, until it is written somewhere. Declined, the report stays open (Open); on the
// way out of the program the preparer is asked whether to give it up (GivenUp) or to stay with it
// open.
ReportKept keepReportOnDisk(frmMain& w, bool leaving) {
    if (!ws().isOpen()) return ReportKept::OnDisk;
    const QString path = ws().CrfPath;
    QString why;  // what the put-back found, said with the first offer of Save As
    if (const CloseResult back = PutBackVanishedReport(); !back.problem.isEmpty()) {
        if (back.onlyInProgram) {
            why = back.problem;
        } else {
            w.setWindowTitle(MainWindowCaptionWithFile(ws().CrfFileTitle));
            w.setPathLabel(ws().CrfPath);
            // The box says what the file put back holds: the rows the windows still hold are
            // written into it first. One that is refused keeps the preparer on it, and the
            // command waits.
            const bool entered = back.writtenTo.isEmpty() || CommitAllPendingEdits();
            services().ui->messageBox(
                back.writtenTo.isEmpty() ? back.problem : WrittenBackText(path, back.writtenTo, entered),
                mb::Exclamation, back.title);
            if (!entered) return ReportKept::Open;
        }
    }
    const QString title = QStringLiteral("Report No Longer On Disk");
    while (ReportOnlyInProgram()) {
        if (why.isEmpty())
            why = QStringLiteral("The report %1 is no longer on disk: it exists only in Brevane 2088.").arg(path);
        const int answer = services().ui->messageBox(
            why + QStringLiteral("\n\nSave it now with Save As, to any folder where there is room?"),
            mb::Exclamation | mb::YesNo, title);
        why.clear();
        if (answer == mb::Yes) {
            const QString target = chooseSaveAsTarget(w);
            if (!target.isEmpty()) {
                QString problem;
                bool replaced = false;
                if (SaveReportFileAs(target, &problem, &replaced)) {
                    showSavedAs(w);
                    services().ui->messageBox(
                        QStringLiteral("The report, with everything entered, has been written to %1, which is now the "
                                       "open report file.")
                            .arg(ws().CrfPath),
                        mb::Information, QStringLiteral("Report Saved To Disk"));
                    break;
                }
                // A copy that took the name but could not be opened there says so itself.
                services().ui->messageBox(
                    replaced ? problem : QStringLiteral("The report could not be written to %1: %2").arg(target, problem),
                    mb::Critical, title);
                continue;
            }
        }
        if (!leaving) return ReportKept::Open;
        const int giveUp = services().ui->messageBox(
            QStringLiteral("Leave Brevane 2088 and give up the report %1?  %2  Select No to stay, with the report open.")
                .arg(path, ReportGivenUpLoss()),
            mb::Exclamation | mb::YesNo | mb::DefaultButton2, title);
        return giveUp == mb::Yes ? ReportKept::GivenUp : ReportKept::Open;
    }
    return ReportKept::OnDisk;
}

// Closes every window but the main window, the last opened first; each may refuse (a row it
// cannot write, a rule of its own). The one that refused is brought to the front; false then.
bool closeOtherWindows(frmMain& w) {
    const QList<QWidget*> windows = loadedWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QPointer<QWidget> window(*it);
        if (window == &w || !window) continue;
        if (window->close() || !window || window->isHidden()) continue;
        ShowActive(window);
        return false;
    }
    return true;
}

}  // namespace

void OpenReportCommand(frmMain& w) {
    // The report open until now is let go only once it is on disk. No window bound to a report
    // outlives it, whether or not a report is open by now (one let go when its copy could not
    // be opened leaves its windows).
    if (ws().isOpen() && keepReportOnDisk(w, false) != ReportKept::OnDisk) return;
    if (CloseWorksheetForms(false)) return;
    const QString path =
        OpenReportDialog::choose
            ? OpenReportDialog::choose(w, ReportDialogFolder())
            : ChooseFileToOpen(&w, QStringLiteral("Open An Existing CRF"), ReportDialogFolder(),
                               QStringLiteral("Cost Report Files (*.CRF *.crf)"));
    if (path.isEmpty()) {
        w.recomputeMenus();
        return;
    }
    OpenReportPath(w, path);
}

void OpenReportPath(frmMain& w, const QString& chosenPath) {
    // The report as Open works on it, wherever the road to it went through a link: remembered,
    // shown and named so throughout.
    const QString path = ReportFileBehindLinks(chosenPath);
    if (keepReportOnDisk(w, false) != ReportKept::OnDisk) return;
    // No window of the report open until now outlives it (Open has closed them already), nor a
    // window of one already let go.
    if (CloseWorksheetForms(false)) return;
    RememberReportFolder(path);
    busy([&] {
        // A report file that was open is released as it stands.
        ws().releaseReport();
        const QString caption = MainWindowCaptionWithFile(QFileInfo(path).fileName());
        auto refuse = [&](const QString& message, const QString& title) {
            services().ui->beep();
            services().ui->messageBox(message, mb::Critical, title);
            w.showWelcomeFace();
            w.recomputeMenus();
        };
        OpenResult r;
        {
            // Open's checks of a report it did not close itself, and its copies, run beside the
            // windows, which paint meanwhile: it holds them as every long operation does, so that
            // no command starts in its middle.
            const LongOperation opening;
            r = OpenReportFile(path, caption);
        }
        if (!r.recovered.isEmpty()) services().ui->messageBox(r.recovered, mb::Information, KeptCopiesTitle());
        if (r.kind != OpenResult::Opened) return refuse(r.message, r.title);
        if (!r.notice.isEmpty()) services().ui->messageBox(r.notice, mb::Information, r.noticeTitle);
        try {
            UpgradeReportFile(CarryAddedCostCenter);
            SetB1ColumnKinds();
            LoadProviderType();
        } catch (const std::exception& e) {
            // The upgrades were undone as a whole: the file is let go exactly as it was found. It
            // was judged a report already, and what stopped it is told in its own words: a file
            // another program held past the wait as in use; a disk that refused the upgrade's write
            // (full, failing) as such, of a report that is sound; only what the file itself lacks or
            // breaks as an invalid file.
            ws().releaseReport();
            if (IsHeldFile(e)) return refuse(PlainFailureText(e), HeldFileTitle());
            const auto* failure = dynamic_cast<const db::DbError*>(&e);
            const bool sound = IsOutsideWriteFailure(e) && !dynamic_cast<const db::ForeignSchema*>(&e) &&
                               failure && db::ReadEngineCode(failure->code()) != db::EngineCode::Damaged;
            // A disk's refusal is said whole, with what mends it, after what became of the file.
            if (sound)
                return refuse(QStringLiteral("The cost report file %1 could not be brought up to date for this version, "
                                             "and was closed unchanged.  %2")
                                  .arg(path, PlainFailureText(e)),
                              QStringLiteral("Error: CRF Not Brought Up To Date"));
            return refuse(QStringLiteral("The cost report file %1 could not be brought up to date for this version "
                                         "(%2).  It was closed unchanged.")
                              .arg(path, PlainFailureText(e)),
                          QStringLiteral("Error: Attempting to Open Invalid CRF file"));
        }
        ShowOpenReport(w, caption);
        // A change of the ECR pair's names that a crash cut short is finished or undone.
        w.sayRecovered(RecoverEcrPairsAtOpen(ws().CrfPath));
    });
}

bool ReadyToEnd(frmMain& w) {
    switch (keepReportOnDisk(w, true)) {
    case ReportKept::Open: return false;
    // Nothing the windows hold can be kept: they go with the program.
    case ReportKept::GivenUp: return true;
    case ReportKept::OnDisk: break;
    }
    return CommitAllPendingEdits() && closeOtherWindows(w);
}

void CloseReportCommand(frmMain& w) {
    if (!ws().isOpen()) return;
    CloseResult r;
    for (;;) {
        if (keepReportOnDisk(w, false) != ReportKept::OnDisk) return;
        if (CloseWorksheetForms(false)) return;
        w.setEnabled(false);
        busy([&] {
            // The compaction yields to paint its progress: it holds the windows as every long
            // operation does.
            const LongOperation compacting;
            r = CloseReportFile([&w](const QString& t) {
                w.showStatusMessage(t);
                QApplication::processEvents();
            });
        });
        w.hideStatusMessage();
        w.setEnabled(true);
        // The report vanished while it closed and could not be written back: it stays open, and
        // Save As is offered again.
        if (!r.onlyInProgram || !ws().isOpen()) break;
    }
    w.showWelcomeFace();
    w.recomputeMenus();
    if (!r.problem.isEmpty())
        services().ui->messageBox(r.problem, mb::Exclamation, r.title);
}

namespace {

// Save As once the windows' entries are taken: the report, copied under the name chosen, becomes
// the open report, and the windows write the rows they still hold into it. True when it was
// written.
bool saveCopyAs(frmMain& w) {
    const QString target = chooseSaveAsTarget(w);
    if (target.isEmpty()) return false;
    QString problem;
    bool replaced = false;
    if (!SaveReportFileAs(target, &problem, &replaced)) {
        services().ui->beep();
        LogMessage(SaveAsFailureText(problem, replaced), mb::Critical, QStringLiteral("Error: Save As Request Failed"));
        return false;
    }
    showSavedAs(w);
    return true;
}

}  // namespace

void SaveAsCommand(frmMain& w) {
    if (!ws().isOpen()) return;
    // The entries being typed are taken first. A row the report file cannot take now (a full
    // disk, another program's change, the file held or gone) is not forced into it: the copy
    // keeps every row in its place, and the windows write what they hold into it.
    if (!CommitAllPendingEdits(EntryEnd::WriteOrCarry)) return;
    saveCopyAs(w);
}

void InstallMainWindowCommands(frmMain& w) {
    if (!SaveAsDialog::choose)
        SaveAsDialog::choose = [](frmMain& main, const QString& start) {
            // The replacing question is the program's own, asked once the name is complete.
            return ChooseFileToSave(&main, QStringLiteral("Save Cost Report File As ..."), start,
                                    QStringLiteral("Cost Report Files (*.CRF *.crf)"), ReplaceQuestion::CallerAsks);
        };
    mainWindow = &w;
    MainWindowCommands c = w.commands();
    c.openWorksheet = [](const QString& mode, const QString& item) { OpenWorksheetForm(mode, item); };
    c.closeAllEdits = [] { closeWindowsWhoseNameStarts(QStringLiteral("frmEdit")); };
    c.closeAllViews = [] { closeWindowsWhoseNameStarts(QStringLiteral("frmView")); };
    c.statisticsLinks = [&w] {
        if (!CommitAllPendingEdits()) return;
        ShowStatLinksDialog(&w);
    };
    c.readyToEnd = [&w] { return ReadyToEnd(w); };
    c.openReport = [&w] { OpenReportCommand(w); };
    c.closeReport = [&w] { CloseReportCommand(w); };
    c.saveAs = [&w] { SaveAsCommand(w); };
    c.calculateAll = [&w] { CalculateEntireCrf(w); };
    c.runEditChecks = [&w] { RunEditChecksFrom(w); };
    c.showLastCalcLog = [&w] { ViewLastEditCheckEntries(w); };
    c.printAll = [&w] {
        if (!CommitAllPendingEdits()) return;
        busy([&] {
            PrintEntireCrf(
                0, [&w](const QString& t) { w.setStatusText(t); }, [] { QApplication::processEvents(); });
        });
    };
    // Build an ECR file: the files the preparer submits.
    c.buildEcr = [&w] { buildEcrFrom(w); };
    // Report File > Import: the wizard holds the Report, Edit and View menus until it closes.
    c.importReport = [&w] {
        StartImport(&w);
        if (frmImportMDI* container = frmImportMDI::existing()) {
            QPointer<frmMain> main(&w);
            QObject::connect(container, &QObject::destroyed, &w, [main] {
                if (main) main->recomputeMenus();
            });
        }
        w.recomputeMenus();
    };
    w.setCommands(c);
    // The links entry stays out of the menu, and a hidden entry's shortcut does not fire:
    // Ctrl+F7 reaches it through an action of its own.
    if (!w.findChild<QAction*>(QStringLiteral("actStatLinksKey"))) {
        auto* key = new QAction(&w);
        key->setObjectName(QStringLiteral("actStatLinksKey"));
        key->setShortcut(QKeySequence(QStringLiteral("Ctrl+F7"), QKeySequence::PortableText));
        w.addAction(key);
        QObject::connect(key, &QAction::triggered, &w, [&w] {
            // Offered as the hidden entry would be: not while a window keeps the report commands off.
            if (ws().isOpen() && w.commands().statisticsLinks && CommandMayStart(kStatLinksEntry))
                RunReportingFailure(w.commands().statisticsLinks);
        });
    }
    EcrGate::setOnClosedByChange([] {
        if (mainWindow) mainWindow->followEcrGate();
        if (frmViewError* results = openResultsWindow()) results->updateBuildButton();
    });
    AddReportCommands(w);
    AddNewReportCommand(w);
    // A window's Recalculate is Calculate Entire CRF's calculation: it passes the door as the
    // menu entry would, whoever calls it.
    WorksheetWindowHooks::recalculate = [] {
        if (mainWindow && CommandMayStart(kCalculateEntry)) RunCalcAll(*mainWindow);
    };
    // A row the report file cannot take is saved elsewhere with Save As, straight from the
    // window that holds it: the report's own file is not written first.
    EntryHooks::saveElsewhere = [] { return mainWindow && CommandMayStart() && saveCopyAs(*mainWindow); };
}

}  // namespace brevane
