#include "app/windows/main_commands.h"

#include "app/windows/new_commands.h"
#include "app/windows/report_commands.h"
#include "core/close_forms.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/helpers.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/settings.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_centers.h"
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
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <optional>

namespace brevane {

namespace {

QPointer<frmMain> mainWindow;

QString startFolder(const frmMain& w) {
    const QString remembered = LastReportFolder();
    return remembered == QLatin1String("None") ? w.programFolder() : remembered;
}

void closeWindowsWhoseNameStarts(const QString& prefix) {
    if (!CommitAllPendingEdits()) return;
    const QList<QWidget*> windows = loadedWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if ((*it)->objectName().startsWith(prefix, Qt::CaseInsensitive)) (*it)->close();
}

// Runs a long operation with the hourglass, reporting a failure nobody else caught.
void busy(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        work();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        services().ui->messageBox(QString::fromUtf8(e.what()), mb::Critical, QStringLiteral("Brevane 2088"));
        return;
    }
    QApplication::restoreOverrideCursor();
}

}  // namespace

namespace {

// What the whole-report calculation does to the main window while it runs: status line, menus,
// reload of the open windows; the worksheet windows are held still until it ends.
class MainWindowCalcSurroundings {
public:
    explicit MainWindowCalcSurroundings(frmMain& w) {
        around_.setTopMenusEnabled = [&w](bool on) { w.setTopMenusEnabled(on); };
        around_.showStatus = [&w](const QString& t) { w.setStatusText(t); };
        around_.refreshOpenForms = [] { RefreshOpenForms(true); };
        around_.yield = [] { QApplication::processEvents(); };
        // A row typed or a button pressed in a worksheet window while the calculation yields
        // would write into the calculation's transaction: the windows take no input until it ends.
        around_.setWindowsEnabled = [this, &w](bool on) {
            if (on)
                held_.reset();
            else
                held_.emplace(&w);
        };
    }
    MainWindowCalcSurroundings(const MainWindowCalcSurroundings&) = delete;
    MainWindowCalcSurroundings& operator=(const MainWindowCalcSurroundings&) = delete;
    const CalcAllSurroundings& around() const { return around_; }

private:
    CalcAllSurroundings around_;
    std::optional<OtherWindowsHeld> held_;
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
        open->raise();
        open->activateWindow();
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
    results->show();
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
    if (QWidget* results = openResultsWindow()) results->close();
    // The calculation and the checks of what it calculated are one change of the report; the
    // preparer is told the outcome once the checks' results are shown.
    int severity = NonFatalErrorFound;
    if (ws().isOpen() && CommitAllPendingEdits()) {
        const MainWindowCalcSurroundings surroundings(w);
        severity = CalcAllAndCheck(surroundings.around(), [&w] { showEditCheckResults(w); });
    }
    // Built only from what these checks have just judged, and only until the next change.
    const bool fileable = severity != NonFatalErrorFound;
    if (fileable)
        EcrGate::open();
    else
        EcrGate::close();
    w.setBuildEcrEnabled(fileable || ws().DebugMode);
    if (frmViewError* results = openResultsWindow()) results->updateBuildButton();
    if (calc) calc->setEnabled(true);
}

void RunEditChecksFrom(frmMain& w) {
    if (!ws().isOpen() || !CommitAllPendingEdits()) return;
    RunEditChecks(editCheckSurroundings(w));
}

void ShowLastEditCheckResults(frmMain& w) {
    if (!ws().isOpen()) return;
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
    w.showReportFace();
    w.recomputeMenus();
}

void OpenReportCommand(frmMain& w) {
    if (ws().isOpen() && CloseWorksheetForms(false)) return;
    const QString path = QFileDialog::getOpenFileName(&w, QStringLiteral("Open An Existing CRF"), startFolder(w),
                                                      QStringLiteral("Cost Report Files (*.CRF *.crf)"));
    if (path.isEmpty()) {
        w.recomputeMenus();
        return;
    }
    OpenReportPath(w, path);
}

namespace {

// While it lives, a wait for another program that holds the report file is shown in the status
// line, counting down, and the window is painted as the wait goes on.
class HeldFileWaitShown {
public:
    explicit HeldFileWaitShown(frmMain& w)
        : w_(w), previous_(db::Database::setBusyWaitObserver([this](const QString& path, int waitedMs, int timeoutMs) {
              const int left = (timeoutMs - waitedMs + 999) / 1000;
              w_.setStatusText(QStringLiteral("Waiting %1 seconds for another program to let go of %2")
                                   .arg(left)
                                   .arg(QFileInfo(path).fileName()));
              w_.repaint();
              shown_ = true;
          })) {}
    ~HeldFileWaitShown() {
        db::Database::setBusyWaitObserver(previous_);
        if (shown_) w_.setStatusText({});
    }
    HeldFileWaitShown(const HeldFileWaitShown&) = delete;
    HeldFileWaitShown& operator=(const HeldFileWaitShown&) = delete;

private:
    frmMain& w_;
    db::Database::BusyWaitObserver previous_;
    bool shown_ = false;
};

}  // namespace

void OpenReportPath(frmMain& w, const QString& path) {
    const QString folder = folderOfPath(path);
    // A folder on removable media is not remembered: the stick may be gone next time.
    if (!IsOnRemovableMedia(folder)) SaveLastReportFolder(folder);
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
            const HeldFileWaitShown waiting(w);
            r = OpenReportFile(path, caption);
        }
        if (r.kind != OpenResult::Opened) return refuse(r.message, r.title);
        try {
            UpgradeReportFile(CarryAddedCostCenter);
            SetB1ColumnKinds();
            LoadProviderType();
        } catch (const std::exception& e) {
            // The upgrades were undone as a whole: the file is let go exactly as it was found.
            ws().releaseReport();
            return refuse(QStringLiteral("The cost report file %1 could not be brought up to date for this version "
                                         "(%2).  It was closed unchanged.")
                              .arg(path, QString::fromUtf8(e.what())),
                          QStringLiteral("Error: Attempting to Open Invalid CRF file"));
        }
        ShowOpenReport(w, caption);
    });
}

void CloseReportCommand(frmMain& w) {
    if (!ws().isOpen()) return;
    // A report file that left its path while open is put back first, so that what the windows
    // still hold is written into it.
    if (const CloseResult back = PutBackVanishedReport(); !back.problem.isEmpty()) {
        services().ui->messageBox(back.problem, mb::Exclamation, back.title);
        w.setWindowTitle(MainWindowCaptionWithFile(ws().CrfFileTitle));
        w.setPathLabel(ws().CrfPath);
    }
    if (CloseWorksheetForms(false)) return;
    w.setEnabled(false);
    CloseResult r;
    busy([&] {
        r = CloseReportFile([&w](const QString& t) {
            w.showStatusMessage(t);
            QApplication::processEvents();
        });
    });
    w.hideStatusMessage();
    w.setEnabled(true);
    w.showWelcomeFace();
    w.recomputeMenus();
    if (!r.problem.isEmpty())
        services().ui->messageBox(r.problem, mb::Exclamation, r.title);
}

void SaveAsCommand(frmMain& w) {
    if (!ws().isOpen()) return;
    if (!CommitAllPendingEdits()) return;
    const QString target = ChooseReportSaveTarget([&w] { return SaveAsDialog::choose(w, startFolder(w)); },
                                                  QStringLiteral("Save Cost Report File As ..."));
    if (target.isEmpty()) return;
    QString problem;
    // The copy is the report that was checked: its offer of an ECR goes with it.
    const bool ecrOffered = EcrGate::isOpen();
    if (!SaveReportFileAs(target, &problem)) {
        services().ui->beep();
        LogMessage(QStringLiteral("PROBLEM Encountered: Your Save As request failed and was not able to be "
                                  "accomplished.  Your original CRF file has not been altered.  Hit OK to continue "
                                  "running Brevane."),
                   mb::Critical, QStringLiteral("Error: Save As Request Failed"));
        return;
    }
    SetB1ColumnKinds();
    if (ecrOffered) EcrGate::open();
    w.setWindowTitle(MainWindowCaptionWithFile(ws().CrfFileTitle));
    w.setPathLabel(ws().CrfPath);
    // Every open window now works on the copy.
    RefreshOpenForms(true);
    w.recomputeMenus();
}

void InstallMainWindowCommands(frmMain& w) {
    if (!SaveAsDialog::choose)
        SaveAsDialog::choose = [](frmMain& main, const QString& folder) {
            // The replacing question is the program's own, asked once the name is complete.
            return QFileDialog::getSaveFileName(&main, QStringLiteral("Save Cost Report File As ..."), folder,
                                                QStringLiteral("Cost Report Files (*.CRF *.crf)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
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
    c.commitPendingEdits = [] { return CommitAllPendingEdits(); };
    c.openReport = [&w] { OpenReportCommand(w); };
    c.closeReport = [&w] { CloseReportCommand(w); };
    c.saveAs = [&w] { SaveAsCommand(w); };
    c.calculateAll = [&w] { CalculateEntireCrf(w); };
    c.runEditChecks = [&w] { RunEditChecksFrom(w); };
    c.showLastCalcLog = [&w] { ShowLastEditCheckResults(w); };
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
            if (ws().isOpen() && w.commands().statisticsLinks && !LongOperationRunning())
                RunReportingFailure(w.commands().statisticsLinks);
        });
    }
    EcrGate::setOnClosedByChange([] {
        if (mainWindow && !ws().DebugMode) mainWindow->setBuildEcrEnabled(false);
        if (frmViewError* results = openResultsWindow()) results->updateBuildButton();
    });
    AddReportCommands(w);
    AddNewReportCommand(w);
    WorksheetWindowHooks::recalculate = [] {
        if (mainWindow) RunCalcAll(*mainWindow);
    };
}

}  // namespace brevane
