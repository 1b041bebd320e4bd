#include "app/windows/main_window.h"

#include "core/command_door.h"
#include "core/failure_text.h"
#include "core/files/own_leftovers.h"
#include "core/files/write_failure.h"
#include "core/logs.h"
#include "core/long_operation.h"

#include "core/ports.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/working_state.h"
#include "ecr/ecr_recovery.h"
#include "editchecks/ecr_gate.h"
#include "shell/windows/help_about_dialog.h"
#include "shell/windows/splash_window.h"
#include "shell/windows/logo.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace brevane {

namespace {

const QString kApplicationTitle = QStringLiteral("Brevane 2088");

// The application's style, but a menu's disabled entries take the highlight as the pointer
// rests on them.
class DisabledEntriesHighlighted : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QLabel* welcomeLabel(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPushButton* welcomeButton(const QString& text, QWidget* parent, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(96);
    return b;
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Fennrow System Inc.'s Brevane 2088"));
    setWindowIcon(QIcon(FennrowLogo(64)));
    resize(594, 422);  // 8910 by 6330 twips
    openUrl_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    buildMenus();
    buildFace();

    // The timer starts with the report face; on the welcome face the help text would run
    // across the welcome frame.
    tmrMain_ = new QTimer(this);
    tmrMain_->setObjectName(QStringLiteral("tmrMain"));
    connect(tmrMain_, &QTimer::timeout, this, &frmMain::tickHelpScroll);

    // Long operations without a window of their own (a cost-center change, the new-report
    // build) show their progress on this window's status line.
    setStatusLine([this](const QString& text) { setStatusText(text); });
    // Every command that meets a file another program holds waits for it here, on the status line.
    // Told through a guarded pointer: a window that went first is not told.
    const QPointer<frmMain> self(this);
    heldFileWaitBefore_ = db::Database::setHeldFileWait({[self](const QString& path, int secondsLeft) {
                                                             if (self) self->showHeldFileWait(path, secondsLeft);
                                                         },
                                                         [self] {
                                                             if (self) self->endHeldFileWait();
                                                         }});
    // What runs from the moment the program wakes until it is back waiting for the preparer is
    // one command, which waits for a held file once; a message or dialog still open belongs to
    // the command before. The program's start is the first.
    command_.emplace();
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!QApplication::activeModalWidget()) command_.reset();
        });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (!command_) command_.emplace();
        });
    }
    AddMainWindow(this);
    // The menus' rule is the door's for every road that starts what a menu entry starts: the
    // rule of the main window made last, worked out for the windows open at that moment.
    SetMenuRule([](const QString& entry, const QWidget* asking, QString* why) {
        const auto* main = dynamic_cast<const frmMain*>(TheMainWindow());
        return !main || main->offersNow(entry, asking, why);
    });
}

frmMain::~frmMain() {
    RemoveMainWindow(this);
    setStatusLine({});
    db::Database::setHeldFileWait(heldFileWaitBefore_);
}

void frmMain::showReportFileMoved() {
    setWindowTitle(MainWindowCaptionWithFile(ws().CrfFileTitle));
    setPathLabel(ws().CrfPath);
    setBuildEcrEnabled(false);
}

void frmMain::buildMenus() {
    const auto& tree = MenuTree();
    QSet<QString> parents;
    for (const auto& e : tree) parents.insert(e.parent);
    for (const auto& a : A8Arrays()) parents.insert(a.submenu);

    for (const auto& e : tree) {
        QAction* action = nullptr;
        if (e.parent.isEmpty()) {
            QMenu* m = menuBar()->addMenu(e.caption);
            m->setObjectName(e.name);
            menus_[e.name] = m;
            action = m->menuAction();
        } else {
            QMenu* parentMenu = menus_.at(e.parent);
            if (e.caption == QLatin1String("-")) {
                action = parentMenu->addSeparator();
            } else if (parents.contains(e.name)) {
                QMenu* m = parentMenu->addMenu(e.caption);
                m->setObjectName(e.name);
                menus_[e.name] = m;
                action = m->menuAction();
            } else {
                action = parentMenu->addAction(e.caption);
                if (!e.shortcut.isEmpty()) action->setShortcut(QKeySequence(e.shortcut, QKeySequence::PortableText));
                const QString name = e.name;
                connect(action, &QAction::triggered, this,
                        [this, name] { RunReportingFailure([&] { onEntry(name); }); });
            }
        }
        action->setObjectName(e.name);
        action->setEnabled(e.enabled);
        action->setVisible(e.visible);
        actions_[e.name] = action;
    }

    // Whether the report may be filed is asked again each time the menu opens: another program
    // may have written to the report while this window stayed in front.
    QMenu* report = menus_.at(QStringLiteral("mnuReport"));
    connect(report, &QMenu::aboutToShow, this, [this] { followEcrGate(); });
    // Their greyed entries take the highlight under the pointer, so that their status tips show.
    for (const char* name : {"mnuReport", "mnuReportUtilities", "mnuEdit", "mnuView"}) {
        QMenu* menu = menus_.at(QString::fromLatin1(name));
        auto* highlight = new DisabledEntriesHighlighted;
        highlight->setParent(menu);
        menu->setStyle(highlight);
        menu->setToolTipsVisible(true);
    }

    // F9 on a greyed "Build an ECR file" is no silent key: while the entry is off, the key says
    // why through an action of its own (a greyed entry's shortcut does not fire).
    buildEcrKey_ = new QAction(this);
    buildEcrKey_->setObjectName(QStringLiteral("actBuildEcrKey"));
    buildEcrKey_->setShortcut(actions_.at(QStringLiteral("mnuReportSubmit"))->shortcut());
    buildEcrKey_->setEnabled(false);
    addAction(buildEcrKey_);
    connect(buildEcrKey_, &QAction::triggered, this, [this] { RunReportingFailure([this] { sayWhyNoEcr(); }); });
    // So are the other F-keys (Calculate Entire CRF's F4 with View Messages open after a run,
    // Print Entire CRF's F7): each says its greyed entry's reason.
    for (const auto& e : tree) {
        if (e.shortcut.isEmpty() || e.name == QLatin1String("mnuReportSubmit")) continue;
        auto* key = new QAction(this);
        key->setObjectName(QStringLiteral("actOffKey_") + e.name);
        key->setShortcut(actions_.at(e.name)->shortcut());
        key->setEnabled(false);
        addAction(key);
        const QString name = e.name;
        connect(key, &QAction::triggered, this,
                [this, name] { RunReportingFailure([this, name] { sayWhyOff(name); }); });
        offKeys_[e.name] = key;
    }

    // Entry 0 of each A-8 array belongs to the design and is never removed.
    for (const auto& a : A8Arrays()) {
        QAction* zero = menus_.at(a.submenu)->addAction(a.family.left(1) + QLatin1Char('-') + a.family.mid(1) +
                                                        QLatin1Char('x'));
        zero->setObjectName(a.name + QStringLiteral("_0"));
        const QString arrayName = a.name;
        connect(zero, &QAction::triggered, this, [this, arrayName, zero] { onArrayEntry(arrayName, zero); });
        arrays_[a.name] = {zero};
    }
}

void frmMain::buildFace() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);

    txtCalcMsg_ = new QLineEdit(central);
    txtCalcMsg_->setObjectName(QStringLiteral("txtCalcMsg"));
    txtCalcMsg_->setReadOnly(true);
    txtCalcMsg_->setFocusPolicy(Qt::NoFocus);
    txtCalcMsg_->setStyleSheet(QStringLiteral("QLineEdit { background: yellow; color: red; font-weight: bold; }"));
    QFont mf = txtCalcMsg_->font();
    mf.setPointSizeF(9.75);
    mf.setBold(true);
    txtCalcMsg_->setFont(mf);
    txtCalcMsg_->hide();

    imgFennrow_ = new QLabel(central);
    imgFennrow_->setObjectName(QStringLiteral("imgFennrow"));
    imgFennrow_->setPixmap(FennrowLogo(150));

    lblHelp_ = new QLabel(kHelpText, central);
    lblHelp_->setObjectName(QStringLiteral("lblHelp"));
    lblHelp_->setWordWrap(true);
    lblHelp_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont hf = lblHelp_->font();
    hf.setPointSizeF(13.5);
    lblHelp_->setFont(hf);

    lblCRFName_ = new QLabel(central);
    lblCRFName_->setObjectName(QStringLiteral("lblCRFName"));
    lblCRFName_->setAlignment(Qt::AlignCenter);
    QFont nf = lblCRFName_->font();
    nf.setPointSizeF(12);
    nf.setBold(true);
    lblCRFName_->setFont(nf);
    lblCRFName_->setStyleSheet(QStringLiteral("color: #000080;"));

    fraWelcome_ = new QGroupBox(QStringLiteral("Welcome to Fennrow System's Brevane 2088 Program"), central);
    fraWelcome_->setObjectName(QStringLiteral("fraWelcome"));
    fraWelcome_->setStyleSheet(QStringLiteral(
        "QGroupBox#fraWelcome { font-weight: bold; font-style: italic; border: 1px solid #8080c0; "
        "border-radius: 4px; margin-top: 1.2em; } "
        "QGroupBox#fraWelcome::title { color: blue; subcontrol-origin: margin; left: 10px; padding: 0 4px; }"));
    auto* grid = new QGridLayout(fraWelcome_);
    grid->setContentsMargins(16, 24, 16, 16);
    grid->setVerticalSpacing(18);
    grid->setHorizontalSpacing(12);
    cmdNew_ = welcomeButton(QStringLiteral("&New"), fraWelcome_, "cmdNew");
    cmdOpen_ = welcomeButton(QStringLiteral("&Open"), fraWelcome_, "cmdOpen");
    cmdExit_ = welcomeButton(QStringLiteral("E&xit"), fraWelcome_, "cmdExit");
    grid->addWidget(welcomeLabel(QStringLiteral("To create a new Cost Report File, select ..."), fraWelcome_,
                                 "lblWelcomeNew"),
                    0, 0);
    grid->addWidget(cmdNew_, 0, 1);
    grid->addWidget(welcomeLabel(QStringLiteral("To open an existing Cost Report File, select ..."), fraWelcome_,
                                 "lblWelcomeOpen"),
                    1, 0);
    grid->addWidget(cmdOpen_, 1, 1);
    grid->addWidget(welcomeLabel(QStringLiteral("To close and leave the Brevane program, select ..."), fraWelcome_,
                                 "lblWelcomeExit"),
                    2, 0);
    grid->addWidget(cmdExit_, 2, 1);
    grid->setColumnStretch(0, 1);
    connect(cmdNew_, &QPushButton::clicked, this, [this] { runCommand(commands_.newReport); });
    connect(cmdOpen_, &QPushButton::clicked, this, [this] { runCommand(commands_.openReport); });
    connect(cmdExit_, &QPushButton::clicked, this, [this] { RunReportingFailure([this] { exitProgram(); }); });
    cmdNew_->setEnabled(false);
    cmdOpen_->setEnabled(false);

    lblHelp_->hide();
    lblCRFName_->hide();
    imgFennrow_->hide();
    layoutFace();
}

void frmMain::layoutFace() {
    if (!centralWidget()) return;
    const int w = centralWidget()->width();
    const int h = centralWidget()->height();
    txtCalcMsg_->setGeometry(8, 6, qMax(0, w - 16), 24);
    const int fw = qMin(qMax(0, w - 40), 540);
    fraWelcome_->setGeometry((w - fw) / 2, qMax(40, (h - 240) / 2), fw, 200);
    imgFennrow_->setGeometry(16, 40, 150, 150);
    lblHelp_->setGeometry(190, 40, qMax(0, w - 206), qMax(0, h - 96));
    lblCRFName_->setGeometry(0, h - 44, w, 32);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutFace();
}

bool frmMain::startUp(const StartupOptions& options) {
    options_ = options;
    // A file that would grow past the limit on a file's size is a write that fails and is told,
    // never the end of the program.
    FailWritesPastFileSizeLimit();
    programFolder_ =
        options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder;

    lblHelp_->hide();
    lblCRFName_->hide();
    imgFennrow_->hide();
    ws().VersionText = VersionText();
    move(0, 0);
    focusRoutine();

    // The wait is measured as elapsed time, so it ends on time across midnight too.
    {
        const int wait = splashWaitMs_ = SplashWaitMs(ws().DebugMode, options.splashWaitMs);
        QElapsedTimer elapsed;
        elapsed.start();
        frmSplash splash;
        splash.show();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (elapsed.elapsed() < wait) QThread::msleep(10);
        } while (elapsed.elapsed() < wait);
        splash.close();
    }

    lblHelp_->hide();
    lblCRFName_->hide();
    imgFennrow_->hide();
    fraWelcome_->show();
    setWindowTitle(MainWindowCaption());
    lblCRFName_->setText(ws().CrfPath);
    setBuildEcrEnabled(false);

    lock_ = std::make_unique<SingleCopyLock>(options.lockPath.isEmpty() ? SingleCopyLock::defaultPath()
                                                                         : options.lockPath);
    if (!lock_->acquire()) {
        services().ui->messageBox(SecondCopyText(), mb::Critical | mb::OkOnly, SecondCopyTitle());
        endProgram();
        return false;
    }

    focusRoutine();
    // A settings file that is not read is told once, as the program starts: the program works
    // with its defaults meanwhile.
    for (const QString& refused : SettingsFilesNotRead())
        services().ui->messageBox(refused, mb::Exclamation, QStringLiteral("Settings Not Read"));
    // A change of the ECR pair's names that a crash cut short is finished or undone.
    sayRecovered(RecoverEcrPairsAtStart());
    // What a run killed in the middle of checking a report left among the system's temporary files
    // goes, unsaid: only a copy made to be checked.
    RemoveKilledCheckFolders();
    helpFile_ = HelpFilePath(programFolder_);
    actions_.at(QStringLiteral("mnuReportUtilitiesHQ"))->setText(HighQualityCaption());
    return true;
}

void frmMain::focusRoutine() {
    RunFocusRoutine(programFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder_);
}

void frmMain::setCommands(MainWindowCommands commands) {
    commands_ = std::move(commands);
    recomputeMenus();
}

QSet<QString> frmMain::unwiredEntries() const {
    QSet<QString> out;
    const auto need = [&](bool wired, std::initializer_list<const char*> names) {
        if (!wired)
            for (const char* n : names) out.insert(QString::fromLatin1(n));
    };
    const auto& c = commands_;
    need(bool(c.newReport), {"mnuReportNew"});
    need(bool(c.openReport), {"mnuReportOpen"});
    need(bool(c.closeReport), {"mnuReportClose"});
    need(bool(c.saveAs), {"mnuReportSaveAs"});
    need(bool(c.runEditChecks), {"mnuReportEditCheck"});
    need(bool(c.calculateAll), {"mnuReportCalculate"});
    need(bool(c.printerSetup), {"mnuReportPrinterSetup"});
    need(bool(c.printSelect), {"mnuReportPrintSelect"});
    need(bool(c.printAll), {"mnuReportPrint"});
    need(bool(c.importReport), {"mnuReportImport"});
    need(bool(c.buildEcr), {"mnuReportSubmit"});
    need(bool(c.rebuildWorksheet), {"mnuReportUtilitiesReBuild"});
    need(bool(c.headerLines), {"mnuReportUtilitiesHeader"});
    need(bool(c.statisticsLinks), {"mnuReportUtilitiesStats"});
    need(bool(c.showLastCalcLog), {"mnuReportUtilitiesLog"});
    need(bool(c.openWorksheet), {"mnuEditOpen", "mnuViewOpen"});
    need(bool(c.closeAllEdits), {"mnuEditClose"});
    need(bool(c.closeAllViews), {"mnuViewCloseAll"});
    return out;
}

// The working state knows whether a report is open: asking the file would take one that another
// program holds for the moment for no report at all, and leave the preparer without Close and
// Save As.
bool frmMain::reportFileOpen() const { return ws().CrfDatabase && ws().isOpen(); }

MenuInputs frmMain::menuInputs(const QWidget* leftOut) const {
    // The menus only look at the report: they never keep the preparer waiting for a held file,
    // and show what they showed before until the file can be read again.
    const db::Database::HeldFileNotAwaited noWait;
    MenuInputs in;
    in.fileOpen = reportFileOpen();
    in.loadedWindows = services().windows->formNames();
    // The captions name the windows in the reasons of the greyed entries.
    const QList<QWidget*> windows = loadedWindows();
    for (const QString& name : in.loadedWindows) {
        QString caption;
        for (const QWidget* x : windows)
            if (x->objectName() == name) caption = x->windowTitle();
        in.windowCaptions << caption;
    }
    if (leftOut) {
        const qsizetype at = in.loadedWindows.lastIndexOf(leftOut->objectName());
        if (at >= 0) {
            in.loadedWindows.removeAt(at);
            in.windowCaptions.removeAt(at);
        }
    }
    if (!in.fileOpen) {
        registryRows_.clear();
        registryRowsOf_ = 0;
    } else {
        try {
            registryRows_ = ReadMenuRegistryRows(ws().db());
            registryRowsOf_ = OpenReportSerial();
        } catch (const std::exception& e) {
            // A file without a readable registry lists no A-8 parts. The report they were read
            // from is the open one however its path changed since (Save As).
            if (!IsHeldFile(e) || registryRowsOf_ != OpenReportSerial()) registryRows_.clear();
        }
        in.registryRows = registryRows_;
    }
    in.debugMode = ws().DebugMode;
    in.buildEcrEnabled = buildEcr_;
    in.editCheckShown = editCheckShown_;
    in.unwired = unwiredEntries();
    return in;
}

void frmMain::recomputeMenus() {
    if (ending_) return;
    if (reportFileOpen()) followEcrGate();
    const MenuState st = ComputeMenuState(menuInputs());

    for (const auto& [name, on] : st.enabled) {
        const auto it = actions_.find(name);
        if (it == actions_.end()) continue;
        it->second->setEnabled(on);
        // A greyed entry says why under the pointer, as "Build an ECR file" does (below).
        if (name == QLatin1String("mnuReportSubmit")) continue;
        const QString why = st.reasonOff(name);
        it->second->setStatusTip(why);
        it->second->setToolTip(why);
    }
    buildEcr_ = st.buildEcrEnabled;
    updateBuildEcrTip();
    editCheckShown_ = st.editCheckShown;
    actions_.at(QStringLiteral("mnuReportEditCheck"))->setVisible(editCheckShown_);
    for (const auto& [name, key] : offKeys_) {
        const QAction* entry = actions_.at(name);
        key->setEnabled(!entry->isEnabled() && entry->isVisible() && !entry->statusTip().isEmpty());
    }

    for (const auto& a : A8Arrays()) {
        QList<QAction*>& list = arrays_[a.name];
        const auto found = st.arrays.find(a.name);
        if (found == st.arrays.end()) {
            for (QAction* act : list) act->setEnabled(true);
            continue;
        }
        const auto& items = found->second;
        QMenu* menu = menus_.at(a.submenu);
        while (list.size() < static_cast<qsizetype>(items.size())) {
            QAction* act = menu->addAction(QString());
            act->setObjectName(a.name + QLatin1Char('_') + QString::number(list.size()));
            const QString arrayName = a.name;
            connect(act, &QAction::triggered, this, [this, arrayName, act] { onArrayEntry(arrayName, act); });
            list.push_back(act);
        }
        const qsizetype keep = qMax<qsizetype>(1, static_cast<qsizetype>(items.size()));
        while (list.size() > keep) {
            QAction* act = list.takeLast();
            menu->removeAction(act);
            delete act;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            QAction* act = list[static_cast<qsizetype>(i)];
            act->setText(items[i].caption);
            act->setEnabled(items[i].enabled);
            act->setVisible(true);
        }
        if (items.empty()) list.front()->setEnabled(true);
    }

    cmdNew_->setEnabled(bool(commands_.newReport));
    cmdOpen_->setEnabled(bool(commands_.openReport));
    // A calculation or print that yields to the window system keeps the top menus closed.
    if (LongOperationRunning() && !LongOperationEnding()) setTopMenusEnabled(false);
}

void frmMain::setTopMenusEnabled(bool on) {
    for (const char* name : {"mnuEdit", "mnuHelp", "mnuReport", "mnuView"})
        if (QAction* a = menuAction(QString::fromLatin1(name))) a->setEnabled(on);
}

void frmMain::setStatusText(const QString& text) {
    if (text.isEmpty())
        hideStatusMessage();
    else
        showStatusMessage(text);
}

void frmMain::sayRecovered(const QString& said) {
    if (said.isEmpty()) return;
    setStatusText(said);
    ShowProcessMessages(QStringLiteral("ECR"), {{QStringLiteral("I"), QStringLiteral("ECR"), said}});
}

void frmMain::setBuildEcrEnabled(bool on) {
    // Closed here, closed for the ECR build as well: the report now open (or the copy Save As
    // made) has not been judged by the edit checks yet.
    if (!on) EcrGate::close();
    showBuildEcrState(on);
}

void frmMain::followEcrGate() {
    // Debug mode offers the build without the edit checks, and so without their gate.
    if (ws().DebugMode) {
        showBuildEcrState(reportFileOpen());
        return;
    }
    // Only a look: a file another program holds for the moment leaves the entry as it was, and
    // the next look that reads the file decides.
    const db::Database::HeldFileNotAwaited noWait;
    try {
        showBuildEcrState(reportFileOpen() && EcrGate::isOpen());
    } catch (const std::exception& e) {
        if (!IsHeldFile(e)) throw;
    }
}

void frmMain::showBuildEcrState(bool on) {
    buildEcr_ = on;
    actions_.at(QStringLiteral("mnuReportSubmit"))->setEnabled(on && bool(commands_.buildEcr));
    updateBuildEcrTip();
}

QString frmMain::whyNoEcr() const {
    // Debug mode offers the build whenever a report is open; with none there is nothing to file.
    if (buildEcr_ || !reportFileOpen() || ws().DebugMode) return {};
    return EcrGate::closedText();
}

void frmMain::updateBuildEcrTip() {
    // A greyed entry says why when the pointer rests on it: on the status line, and beside the
    // pointer, where the open menu does not cover it. F9 says the same while it is greyed.
    QAction* build = actions_.at(QStringLiteral("mnuReportSubmit"));
    const QString tip = build->isEnabled() ? QString() : whyNoEcr();
    build->setStatusTip(tip);
    build->setToolTip(tip);
    buildEcrKey_->setEnabled(!build->isEnabled() && !tip.isEmpty());
}

void frmMain::sayWhyNoEcr() {
    if (!CommandMayStart(kBuildEcrEntry)) return;
    // Offered since the menus were last worked out: the key builds, as the entry would.
    if (buildEcrOffered()) {
        trigger(QStringLiteral("mnuReportSubmit"));
        return;
    }
    const QString why = whyNoEcr();
    if (why.isEmpty()) return;
    services().ui->beep();
    services().ui->messageBox(why, mb::Exclamation, QStringLiteral("ECR File Not Built"));
}

void frmMain::sayWhyOff(const QString& entryName) {
    // While a long command runs the key is dropped, as every input is.
    if (!CommandMayStart()) return;
    QString why;
    // Offered since the menus were last worked out: the key starts the command, as the entry would.
    if (offersNow(entryName, nullptr, &why)) {
        recomputeMenus();
        trigger(entryName);
        return;
    }
    if (why.isEmpty()) return;
    services().ui->beep();
    services().ui->messageBox(why, mb::Exclamation, kApplicationTitle);
}

bool frmMain::buildEcrOffered() {
    followEcrGate();
    return actions_.at(QStringLiteral("mnuReportSubmit"))->isEnabled();
}

void frmMain::runCommand(const std::function<void()>& command) {
    // A calculation or print that yields to the window system runs alone: a shortcut pressed
    // meanwhile (a rebuild, a print, the last log) would work on the report underneath it.
    if (!command || !CommandMayStart()) return;
    // A command never ends the program: whatever it did not handle itself is told here, and
    // the menus are worked out again for the state it left.
    if (!RunReportingFailure(command)) recomputeMenus();
}

bool frmMain::entriesTaken() {
    if (!CommandMayStart()) return false;
    bool taken = false;
    RunReportingFailure([&taken] { taken = CommitAllPendingEdits(EntryEnd::KeepRow); });
    return taken;
}

bool frmMain::offersNow(const QString& entryName, const QWidget* asking, QString* why) const {
    if (ending_) return false;
    static const std::map<QString, QString> parents = [] {
        std::map<QString, QString> m;
        for (const auto& e : MenuTree()) m[e.name] = e.parent;
        return m;
    }();
    // "Build an ECR file" keeps its own state, which the build itself asks again as it starts:
    // here only what the windows and the open file say counts.
    MenuInputs in = menuInputs(asking);
    in.buildEcrEnabled = true;
    const MenuState st = ComputeMenuState(in);
    for (QString at = entryName; !at.isEmpty();) {
        if (!st.isEnabled(at)) {
            if (why) *why = st.reasonOff(at);
            return false;
        }
        const auto up = parents.find(at);
        at = up == parents.end() ? QString() : up->second;
    }
    return true;
}

void frmMain::onEntry(const QString& name) {
    // A window opened since the menus were worked out may keep the command off (a window bound
    // to the report, a dialog): the menus decide as they would stand with the windows open now.
    if (!CommandMayStart(name) || !entriesTaken()) return;
    const auto& c = commands_;
    static const std::map<QString, std::function<void()> MainWindowCommands::*> simple = {
        {QStringLiteral("mnuReportNew"), &MainWindowCommands::newReport},
        {QStringLiteral("mnuReportOpen"), &MainWindowCommands::openReport},
        {QStringLiteral("mnuReportClose"), &MainWindowCommands::closeReport},
        {QStringLiteral("mnuReportSaveAs"), &MainWindowCommands::saveAs},
        {QStringLiteral("mnuReportEditCheck"), &MainWindowCommands::runEditChecks},
        {QStringLiteral("mnuReportCalculate"), &MainWindowCommands::calculateAll},
        {QStringLiteral("mnuReportPrinterSetup"), &MainWindowCommands::printerSetup},
        {QStringLiteral("mnuReportPrintSelect"), &MainWindowCommands::printSelect},
        {QStringLiteral("mnuReportPrint"), &MainWindowCommands::printAll},
        {QStringLiteral("mnuReportImport"), &MainWindowCommands::importReport},
        {QStringLiteral("mnuReportSubmit"), &MainWindowCommands::buildEcr},
        {QStringLiteral("mnuReportUtilitiesReBuild"), &MainWindowCommands::rebuildWorksheet},
        {QStringLiteral("mnuReportUtilitiesHeader"), &MainWindowCommands::headerLines},
        {QStringLiteral("mnuReportUtilitiesStats"), &MainWindowCommands::statisticsLinks},
        {QStringLiteral("mnuReportUtilitiesLog"), &MainWindowCommands::showLastCalcLog},
    };
    if (const auto it = simple.find(name); it != simple.end()) {
        runCommand(c.*(it->second));
        return;
    }
    if (name == QLatin1String("mnuReportExit")) {
        exitProgram();
    } else if (name == QLatin1String("mnuReportUtilitiesHQ")) {
        switchHighQuality();
    } else if (name == QLatin1String("mnu1")) {
        openProgramFile(QDir(programFolder_).filePath(kPart1Document), QStringLiteral("document"));
    } else if (name == QLatin1String("mnu2")) {
        openProgramFile(QDir(programFolder_).filePath(kBadDebtDocument), QStringLiteral("document"));
    } else if (name == QLatin1String("mnuHelpContents")) {
        openProgramFile(helpFile_.isEmpty() ? HelpFilePath(programFolder_) : helpFile_, QStringLiteral("help file"));
    } else if (name == QLatin1String("mnuHelpAbout")) {
        showAbout();
    } else if (name == QLatin1String("mnuEditClose")) {
        runCommand(c.closeAllEdits);
        recomputeMenus();
    } else if (name == QLatin1String("mnuViewCloseAll")) {
        runCommand(c.closeAllViews);
        recomputeMenus();
    } else {
        for (const auto& e : MenuTree()) {
            if (e.name != name || e.itemCode.isEmpty()) continue;
            if (c.openWorksheet) {
                const QString mode =
                    name.startsWith(QLatin1String("mnuEdit")) ? QStringLiteral("edit") : QStringLiteral("view");
                const QString item = e.itemCode;
                runCommand([&c, mode, item] { c.openWorksheet(mode, item); });
            }
            return;
        }
    }
}

void frmMain::onArrayEntry(const QString& arrayName, QAction* action) {
    if (!commands_.openWorksheet) return;
    const QString item = ItemCodeFromMenuCaption(action->text());
    const auto array = std::find_if(A8Arrays().begin(), A8Arrays().end(),
                                    [&arrayName](const A8Array& a) { return a.name == arrayName; });
    if (item.isEmpty() || array == A8Arrays().end() || !CommandMayStart(array->submenu) || !entriesTaken()) return;
    const QString mode = arrayName.startsWith(QLatin1String("mnuEdit")) ? QStringLiteral("edit") : QStringLiteral("view");
    runCommand([this, mode, item] { commands_.openWorksheet(mode, item); });
}

void frmMain::trigger(const QString& entryName) {
    if (QAction* a = menuAction(entryName)) a->trigger();
}

QAction* frmMain::menuAction(const QString& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* frmMain::submenu(const QString& name) const {
    const auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

QList<QAction*> frmMain::arrayEntries(const QString& arrayName) const {
    const auto it = arrays_.find(arrayName);
    return it == arrays_.end() ? QList<QAction*>{} : it->second;
}

void frmMain::switchHighQuality() {
    actions_.at(QStringLiteral("mnuReportUtilitiesHQ"))->setText(SwitchHighQualityPrinting());
}

void frmMain::openProgramFile(const QString& path, const QString& what) {
    // There is no help viewer to complain about a missing file, so the program says it.
    if (!QFileInfo(path).isFile()) {
        services().ui->messageBox(QStringLiteral("The %1 \"%2\" could not be found.").arg(what, path),
                                  mb::Exclamation | mb::OkOnly, kApplicationTitle);
        return;
    }
    if (!openUrl_ || !openUrl_(QUrl::fromLocalFile(path)))
        services().ui->messageBox(QStringLiteral("No program is set up to open the %1 \"%2\".").arg(what, path),
                                  mb::Exclamation | mb::OkOnly, kApplicationTitle);
}

void frmMain::showAbout() {
    if (!about_) {
        about_ = new frmHelpAbout(this);
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    ShowActive(about_);
}

void frmMain::showReportFace() {
    fraWelcome_->hide();
    lblCRFName_->setText(ws().CrfPath);
    lblCRFName_->show();
    imgFennrow_->show();
    scroll_.start();
    tmrMain_->start(scroll_.interval);
}

void frmMain::showWelcomeFace() {
    stopHelpScroll();
    hideStatusMessage();
    setWindowTitle(MainWindowCaption());
    lblCRFName_->clear();
    fraWelcome_->show();
    lblHelp_->hide();
    lblCRFName_->hide();
    imgFennrow_->hide();
}

void frmMain::setPathLabel(const QString& path) { lblCRFName_->setText(path); }

void frmMain::showStatusMessage(const QString& text) {
    NoteStatusLine(text);
    txtCalcMsg_->setText(text);
    // A text longer than the line shows its beginning, and whole when the pointer rests on it.
    txtCalcMsg_->setCursorPosition(0);
    txtCalcMsg_->setToolTip(text);
    txtCalcMsg_->show();
    txtCalcMsg_->repaint();
}

void frmMain::hideStatusMessage() {
    NoteStatusLine({});
    txtCalcMsg_->hide();
}

bool frmMain::event(QEvent* event) {
    // The window has no status bar: a menu entry's status tip goes to the status line while
    // the pointer rests on the entry, and what the line showed before comes back after it.
    if (event->type() != QEvent::StatusTip) return QMainWindow::event(event);
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (!tip.isEmpty()) {
        if (tipShown_.isEmpty()) lineBeforeTip_ = txtCalcMsg_->isHidden() ? QString() : txtCalcMsg_->text();
        tipShown_ = tip;
        showStatusMessage(tip);
    } else if (!tipShown_.isEmpty()) {
        // Unless something else has taken the line since.
        if (!txtCalcMsg_->isHidden() && txtCalcMsg_->text() == tipShown_) setStatusText(lineBeforeTip_);
        tipShown_.clear();
    }
    return true;
}

void frmMain::showHeldFileWait(const QString& path, int secondsLeft) {
    const QString text = QStringLiteral("Waiting %1 second%2 for another program to let go of %3")
                             .arg(secondsLeft)
                             .arg(secondsLeft == 1 ? QString() : QStringLiteral("s"), QFileInfo(path).fileName());
    if (!beforeWait_) {
        beforeWait_ = StatusBeforeWait{txtCalcMsg_->text(), !txtCalcMsg_->isHidden(), nullptr, {}};
        // A worksheet window in front of this one hides the status line: the preparer, who is
        // looking at it, is told there too.
        if (QWidget* front = QApplication::activeWindow(); front && front != this)
            if (auto* grid = front->findChild<WorksheetGrid*>()) {
                beforeWait_->grid = grid;
                beforeWait_->gridNotice = grid->notice();
            }
    } else if (txtCalcMsg_->text() == text) {
        return;
    }
    showStatusMessage(text);
    if (beforeWait_->grid) beforeWait_->grid->setNotice(text);
    // The windows are painted, each second of the wait, over whatever a dialog that has just
    // closed left on the screen. They are given no events: nothing may run meanwhile.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) window->repaint();
    repaint();
}

void frmMain::endHeldFileWait() {
    if (!beforeWait_) return;
    const StatusBeforeWait before = *beforeWait_;
    beforeWait_.reset();
    if (before.grid) before.grid->setNotice(before.gridNotice);
    if (before.shown) {
        showStatusMessage(before.text);
    } else {
        txtCalcMsg_->setText(before.text);
        txtCalcMsg_->setToolTip(before.text);
        hideStatusMessage();
    }
}

void frmMain::tickHelpScroll() {
    const bool moved = scroll_.tick();
    lblHelp_->setText(scroll_.text);
    if (moved) lblHelp_->show();
    if (scroll_.interval == 0) tmrMain_->stop();
}

void frmMain::stopHelpScroll() { scroll_.requestStop(); }

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !ending_) {
        focusRoutine();
        recomputeMenus();
    }
}

void frmMain::exitProgram() {
    if (ending_) return;
    // Every open window is asked first, and rows typed into a grid are saved; one that refuses
    // keeps the whole program, this window with it. The open report file is then released as
    // it stands, neither repaired nor compacted.
    if (commands_.readyToEnd && !commands_.readyToEnd()) {
        recomputeMenus();
        return;
    }
    fraWelcome_->hide();
    endProgram();
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!ending_) {
        RunReportingFailure([this] { exitProgram(); });
        if (!ending_) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void frmMain::endProgram() {
    if (ending_) return;
    ending_ = true;
    tmrMain_->stop();
    emit programEnded();
    if (isVisible()) close();
}

}  // namespace brevane
