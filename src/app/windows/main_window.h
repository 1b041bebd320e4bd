#pragma once

#include "core/db/database.h"
#include "shell/menu_state.h"
#include "shell/startup.h"
#include "shell/windows/main_window_port.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace brevane {

class frmHelpAbout;
class WorksheetGrid;

// The commands of the main window that other parts of the program carry out. A command
// whose function is not set has its menu entry (and button) disabled.
struct MainWindowCommands {
    std::function<void()> newReport;          // Report File > New, the welcome frame's New
    std::function<void()> openReport;         // Report File > Open, the welcome frame's Open
    std::function<void()> closeReport;        // Report File > Close
    std::function<void()> saveAs;             // Report File > Save As
    std::function<void()> runEditChecks;      // Report File > Just run the edit checks (result ignored)
    std::function<void()> calculateAll;       // Report File > Calculate Entire CRF
    std::function<void()> printerSetup;       // Report File > Printer Setup
    std::function<void()> printSelect;        // Report File > Print Select Worksheets
    std::function<void()> printAll;           // Report File > Print Entire CRF
    std::function<void()> importReport;       // Report File > Import
    std::function<void()> buildEcr;           // Report File > Build an ECR file
    std::function<void()> rebuildWorksheet;   // Utilities > ReBuild A Worksheet
    std::function<void()> headerLines;        // Utilities > Set/Change Custom Header Lines
    std::function<void()> statisticsLinks;    // Utilities > Set/Change Allocation Statistics Links (modal)
    std::function<void()> showLastCalcLog;    // Utilities > View Last Edit Check Entries
    // Opens a worksheet window: mode "edit" or "view", the item code ("A1", "CCs", "A85p1O").
    std::function<void(const QString& mode, const QString& item)> openWorksheet;
    // Close every loaded window whose form name begins with "frmEdit" ("frmView"), the most
    // recently loaded first, committing pending rows; the menus are recomputed afterwards.
    std::function<void()> closeAllEdits;
    std::function<void()> closeAllViews;
    // Asked before the program ends (Exit, closing the main window): the report kept, the
    // pending grid rows written, every other window closed; false when the program stays (a
    // window refused to close, or the preparer chose not to leave).
    std::function<bool()> readyToEnd;
};

// How the program starts; tests shorten the splash wait and use their own folders.
struct StartupOptions {
    int splashWaitMs = 3000;
    QString programFolder;   // empty: the folder of the executable
    QString lockPath;        // empty: the user's own lock file
};

// The main window of the program: the menus, the welcome frame while no report file is
// open, the path, logo and help text while one is, and the status line of long operations.
class frmMain : public QMainWindow, public MainWindowPort {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The start-up sequence: settings, splash window, welcome face, refusal of a second copy.
    // False when this copy must end (another copy runs); the refusal has been shown.
    bool startUp(const StartupOptions& options = {});

    void setCommands(MainWindowCommands commands);
    const MainWindowCommands& commands() const { return commands_; }

    // The menu recomputation: run on activation and after the commands that open, close or
    // save a report file or close windows.
    void recomputeMenus() override;
    // Caption and path of the report file that Save As has just made the open one; no offer
    // of "Build an ECR file" for it.
    void showReportFileMoved() override;

    // The own state of "Build an ECR file", kept across recomputations; off closes the ECR gate.
    void setBuildEcrEnabled(bool on);
    // "Build an ECR file" follows the ECR gate: offered while it is open (in debug mode while a
    // report is open); greyed with a status tip that says so when another program's change
    // closed it. A file another program holds for the moment leaves it as it was.
    void followEcrGate();
    bool buildEcrEnabled() const { return buildEcr_; }
    // True while "Build an ECR file" is offered. The gate is asked first, so that a change
    // another program wrote to the report since the edit checks turns the offer off.
    bool buildEcrOffered();

    // The two faces. The report face shows CrfPath and starts the help-text scroll; the
    // welcome face (after Close) stops it and puts the caption without a file title back.
    void showReportFace();
    void showWelcomeFace();
    void setPathLabel(const QString& path);

    // The status line of long operations.
    void showStatusMessage(const QString& text);
    void hideStatusMessage();
    // Shows the text on the status line; empty text hides it.
    void setStatusText(const QString& text);
    // Says what the program finished or undid of an ECR build that was cut short (empty when
    // nothing): on the status line and, whole, in the "View Messages" window, since such a text
    // is often longer than the line.
    void sayRecovered(const QString& said);
    // The four top menus (Edit, Help, Report File, View) on or off while a long operation runs.
    void setTopMenusEnabled(bool on);

    // The help-text scroll: one timer tick, and the state that Close sets.
    void tickHelpScroll();
    void stopHelpScroll();

    // Runs a menu entry's command as a click would: nothing when the entry is disabled.
    void trigger(const QString& entryName);
    // Whether the menus, worked out for the windows and the report open now, offer the entry: the
    // entry and every menu above it enabled ("Build an ECR file" asks its own state as it runs).
    // A command run by a shortcut, or from menus worked out before a window opened, runs only when
    // it is offered. asking (a window whose own button starts the command) is left out of the
    // windows looked at; where the entry is off, why gets the reason its greyed entry gives.
    bool offersNow(const QString& entryName, const QWidget* asking = nullptr, QString* why = nullptr) const;
    QAction* menuAction(const QString& name) const;
    QMenu* submenu(const QString& name) const;
    // The entries of an A-8 array ("mnuEditA83x"), entry 0 first.
    QList<QAction*> arrayEntries(const QString& arrayName) const;

    // How documents and the help file are handed to the desktop; tests replace it.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
    QString programFolder() const { return programFolder_; }
    // How long the start showed the splash screen, in milliseconds (none in debug mode).
    int splashWaitMs() const { return splashWaitMs_; }

    // Exit: asks readyToEnd, then ends the program without repairing or compacting the open
    // report file. When it may not end, the program stays as it was, this window shown.
    void exitProgram();

signals:
    // The program is ending (Exit, closing the main window, or the refusal of a second copy).
    void programEnded();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showBuildEcrState(bool on);
    void updateBuildEcrTip();
    // Why "Build an ECR file" is not offered, in the words of the ECR gate; empty while it is
    // (or while no report is open).
    QString whyNoEcr() const;
    // F9 while "Build an ECR file" is greyed: says why, or builds when it is offered by now.
    void sayWhyNoEcr();
    // The F-key of a greyed entry other than "Build an ECR file": its greyed entry's reason.
    void sayWhyOff(const QString& entryName);
    void buildMenus();
    void buildFace();
    void layoutFace();
    void onEntry(const QString& name);
    void onArrayEntry(const QString& arrayName, QAction* action);
    void focusRoutine();
    void switchHighQuality();
    void openProgramFile(const QString& path, const QString& what);
    void showAbout();
    void endProgram();
    QSet<QString> unwiredEntries() const;
    // What the menu recomputation works from, as the program stands now (but the window left out).
    MenuInputs menuInputs(const QWidget* leftOut = nullptr) const;
    bool reportFileOpen() const;
    void runCommand(const std::function<void()>& command);
    // Before a menu command: the entries being typed in the worksheet windows are taken through
    // their grids' gate. False (the command does not run) when one was refused, its window in
    // front on the cell, or while a calculation or print runs, which no entry may write under.
    bool entriesTaken();
    // A wait for another program that holds the report file, counted down on the status line.
    void showHeldFileWait(const QString& path, int secondsLeft);
    void endHeldFileWait();

    MainWindowCommands commands_;
    StartupOptions options_;
    QString programFolder_;
    int splashWaitMs_ = 0;
    QString helpFile_;
    std::unique_ptr<SingleCopyLock> lock_;
    std::function<bool(const QUrl&)> openUrl_;
    bool buildEcr_ = false;
    // A menu entry's status tip on the status line, and what the line showed before it.
    QString tipShown_;
    QString lineBeforeTip_;
    bool editCheckShown_ = false;
    bool ending_ = false;
    HelpScroll scroll_;

    std::map<QString, QAction*> actions_;
    QAction* buildEcrKey_ = nullptr;
    // For each other entry with an F-key, the key's own action while the entry is greyed.
    std::map<QString, QAction*> offKeys_;
    std::map<QString, QMenu*> menus_;
    std::map<QString, QList<QAction*>> arrays_;
    // The registry's rows that the A-8 submenus were last built from, and the report they were
    // read from: the submenus stay so while another program holds the file.
    mutable std::vector<RegistryMenuRow> registryRows_;
    mutable quint64 registryRowsOf_ = 0;

    QGroupBox* fraWelcome_ = nullptr;
    QPushButton* cmdNew_ = nullptr;
    QPushButton* cmdOpen_ = nullptr;
    QPushButton* cmdExit_ = nullptr;
    QLabel* lblCRFName_ = nullptr;
    QLabel* imgFennrow_ = nullptr;
    QLabel* lblHelp_ = nullptr;
    QLineEdit* txtCalcMsg_ = nullptr;
    QTimer* tmrMain_ = nullptr;
    QPointer<frmHelpAbout> about_;
    // What the status line showed before a wait for a held file took it over, and the worksheet
    // window in front then, whose line below its grid says the wait too (it covers the status
    // line), with what that line said before.
    struct StatusBeforeWait {
        QString text;
        bool shown = false;
        QPointer<WorksheetGrid> grid;
        QString gridNotice;
    };
    std::optional<StatusBeforeWait> beforeWait_;
    db::Database::HeldFileWait heldFileWaitBefore_;
    // The command under way, for its one wait for a held file.
    std::optional<db::Database::HeldFileWaitOnce> command_;
};

}  // namespace brevane
