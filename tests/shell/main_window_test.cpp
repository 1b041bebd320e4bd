/*
 * Drives a real frmMain through its start-up, menus, progress line and exit, and checks the texts,
 * enabled states, message boxes and stored settings that result. Each test sets up a services
 * scope, or a TempReport that carries one, before it builds the window, then calls startUp.
 * Settings, title files and locks must be in place before startUp, because that call reads them.
 * Commands then go in as hooks through setCommands, and recomputeMenus brings the entries up to
 * date after the report or the window list changes. Message boxes are collected in the scope's
 * user object, so a test can count and read them.
 */
#include "app/windows/main_window.h"
#include "core/progress.h"
#include "core/registry.h"
#include "shell_fixture.h"
#include "support/fixtures.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace brevane::test {
namespace {

class MainWindow : public ShellTest {
protected:
    // findChild gives null unless a child has both this object name and a type that casts to T.
    // Callers use the result at once, so the name and the type must match the widget exactly.
    template <class T>
    static T* child(const frmMain& w, const char* name) {
        return w.findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(MainWindow, StartsToTheWelcomeFace) {
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fennrow System Inc.'s Brevane 2088 (V1.0.0)"));
    // isHidden reads the widget's own state. isVisible would also be false when only the parent
    // window is not shown, and so could not tell the two faces apart.
    EXPECT_FALSE(child<QGroupBox>(w, "fraWelcome")->isHidden());
    EXPECT_TRUE(child<QLabel>(w, "lblCRFName")->isHidden());
    EXPECT_TRUE(child<QLabel>(w, "lblCRFName")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(w, "imgFennrow")->isHidden());
    EXPECT_TRUE(child<QLabel>(w, "lblHelp")->isHidden());
    // The help text does not run across the welcome frame: its timer has not started.
    EXPECT_FALSE(child<QTimer>(w, "tmrMain")->isActive());
    EXPECT_FALSE(w.buildEcrEnabled());
    // The caption names what a click will do, not the present state: "Off" here means high-quality
    // printing is on, which is the default.
    EXPECT_EQ(w.menuAction("mnuReportUtilitiesHQ")->text(), QStringLiteral("Turn High Quality Printing Off"));
    EXPECT_EQ(ws().PrintTitleFirm, QStringLiteral("The Fennrow Systems, Inc."));
    EXPECT_TRUE(scope.user->boxes.empty());

    // The menus as a user finds them: a few captions and shortcuts of the tree.
    EXPECT_EQ(w.menuAction("mnuReportCalculate")->text(), QStringLiteral("Ca&lculate Entire CRF"));
    EXPECT_EQ(w.menuAction("mnuReportCalculate")->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(w.menuAction("mnuReportUtilitiesLog")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F8));
    EXPECT_EQ(w.menuAction("mnuEditOpenA31pA")->text(), QStringLiteral("A-31 Part A"));
    EXPECT_EQ(w.arrayEntries("mnuViewA85x").front()->text(), QStringLiteral("A-85x"));
    EXPECT_FALSE(w.menuAction("mnuReportUtilitiesStats")->isVisible());
}

// A long operation without a window of its own (a cost-center change, the new-report build)
// shows its progress on the main window's status line.
TEST_F(MainWindow, LongOperationsShowTheirProgressOnTheStatusLine) {
    ServicesScope scope;
    {
        // The inner block ends the window's life while the services scope lives on, which sets up
        // the last call, made with no window to show it.
        frmMain w;
        ASSERT_TRUE(w.startUp(quickStart()));
        auto* line = child<QLineEdit>(w, "txtCalcMsg");
        {
            // The guard's lifetime is the operation: its constructor shows the line and the end of
            // the block hides it again, so the checks on the text must stay inside the block.
            const ProgressShown progress("Adding the cost center");
            EXPECT_FALSE(line->isHidden());
            EXPECT_EQ(line->text(), " Adding the cost center");
            ShowProgressStep("worksheet B-1");
            // A step is added after the operation's own title, with a colon between them, and does
            // not replace it.
            EXPECT_EQ(line->text(), " Adding the cost center: worksheet B-1");
        }
        EXPECT_TRUE(line->isHidden());
    }
    // Without the window nothing is shown, and nothing fails.
    ShowProgress(" after the window closed");
}

TEST_F(MainWindow, SecondCopyIsRefusedWithTheExactTextAndEnds) {
    // The lock held here plays the first running copy. It has to be taken before startUp and kept
    // until the end of the test, or the window would start normally.
    SingleCopyLock running(lockPath());
    ASSERT_TRUE(running.acquire());
    ServicesScope scope;
    frmMain w;
    // The signal is sent during startUp, so the spy must be connected first; one made afterwards
    // would count 0.
    QSignalSpy ended(&w, &frmMain::programEnded);
    EXPECT_FALSE(w.startUp(quickStart()));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Attempt to Run Multiple Copies of Brevane 2088-92"));
    EXPECT_EQ(scope.user->boxes[0].prompt, SecondCopyText());
    EXPECT_EQ(scope.user->boxes[0].buttons, mb::Critical);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MainWindow, DebugModeSkipsTheSplashWait) {
    ServicesScope scope;
    {
        frmMain w;
        QElapsedTimer t;
        t.start();
        // Without debug mode startUp itself waits out the splash time, so at least the 400 ms
        // passed in must have gone by when it returns.
        ASSERT_TRUE(w.startUp(quickStart(400)));
        EXPECT_EQ(w.splashWaitMs(), 400);
        EXPECT_GE(t.elapsed(), 400);
        EXPECT_FALSE(ws().DebugMode);
    }
    // The setting is read at start-up, so it is stored before the second window starts. The same
    // 400 ms request then gives a wait of 0.
    storeSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Startup/Debug"), QStringLiteral("True"));
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart(400)));
    EXPECT_EQ(w.splashWaitMs(), 0);
    EXPECT_TRUE(ws().DebugMode);
}

// A settings file that is a named pipe, or far larger than the program writes one, is told as
// the program starts, once, naming the file; the program starts all the same, with its defaults
// (debug mode off, high-quality printing on), and the files stay as they are.
TEST_F(MainWindow, SettingsFilesThatAreNotReadAreToldAtTheStart) {
    storeSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Startup/Debug"), QStringLiteral("True"));
    // False is the opposite of the default. If the oversized file were read after all, the menu
    // caption checked below would say "On".
    storeSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality"), QStringLiteral("False"));
    // QSettings is asked for the path, so the test follows the platform's own folder and gets the
    // same name that the message must quote.
    const QString settings =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevane"), QStringLiteral("Brevane 2088"))
            .fileName();
    const QString printing =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevane"), QStringLiteral("Brevane"))
            .fileName();
    ASSERT_TRUE(QFile::remove(settings));
    // Opening a pipe for reading normally blocks until a writer comes. Start-up therefore has to
    // recognise the pipe before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    {
        QFile huge(printing);
        // Append mode keeps the stored text, and resize then stretches the file to 3 * 1024 * 1024
        // = 3145728 bytes, which the message gives as 3 MB.
        ASSERT_TRUE(huge.open(QIODevice::Append));
        ASSERT_TRUE(huge.resize(3LL * 1024 * 1024));
    }
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart(400)));
    const QString tail = QStringLiteral(", so Brevane 2088 does not read it and works with its default settings; what "
                                        "it would remember (the folder of the last report, the printer chosen) is not "
                                        "kept while that stands there.  It is left as it is: remove it, and Brevane "
                                        "2088 makes a new settings file.");
    // Exactly two boxes means one for each file. The assertion stops the test here on any other
    // count, because the next lines index into the list.
    ASSERT_EQ(scope.user->boxes.size(), 2u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Settings Not Read"));
    EXPECT_EQ(scope.user->boxes[0].prompt, "The settings file " + settings + " is a named pipe, not a file" + tail);
    EXPECT_EQ(scope.user->boxes[1].prompt, "The settings file " + printing +
                                               " holds 3 MB, far more than the few kilobytes Brevane 2088 writes to "
                                               "one" + tail);
    EXPECT_EQ(w.splashWaitMs(), 400);
    EXPECT_FALSE(ws().DebugMode);
    EXPECT_EQ(w.menuAction("mnuReportUtilitiesHQ")->text(), QStringLiteral("Turn High Quality Printing Off"));
    // The path must still exist and still not be a regular file, which shows that the pipe was not
    // replaced by a new settings file.
    EXPECT_TRUE(QFileInfo(settings).exists() && !QFileInfo(settings).isFile());
    EXPECT_EQ(QFileInfo(printing).size(), 3LL * 1024 * 1024);
}

TEST_F(MainWindow, TitleFileReplacesThePrintTitle) {
    // Two lines are written to show that only the first becomes the title, without its line break.
    writeProgramFile(QStringLiteral("PrtTitle.txt"), "Harbor Cost Consultants\nsecond\n");
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    EXPECT_EQ(ws().PrintTitleFirm, QStringLiteral("Harbor Cost Consultants"));
}

TEST_F(MainWindow, ReportFaceScrollsTheHelpTextInAndCloseStopsIt) {
    TempReport report;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    auto* help = child<QLabel>(w, "lblHelp");
    w.showReportFace();
    EXPECT_TRUE(child<QGroupBox>(w, "fraWelcome")->isHidden());
    EXPECT_FALSE(child<QLabel>(w, "lblCRFName")->isHidden());
    EXPECT_EQ(child<QLabel>(w, "lblCRFName")->text(), report.path());
    EXPECT_FALSE(child<QLabel>(w, "imgFennrow")->isHidden());

    // Ticks are called directly, so nothing depends on the timer's real pace. The first tick still
    // shows nothing; the second shows the text pushed down by 13 line breaks.
    w.tickHelpScroll();
    EXPECT_TRUE(help->isHidden());
    w.tickHelpScroll();
    EXPECT_FALSE(help->isHidden());
    EXPECT_TRUE(help->text().startsWith(QString(13, QLatin1Char('\n')) + QStringLiteral("Use the menus")));
    // Ticks 3 to 15 are 13 calls, one for each leading line break, so after the last one the plain
    // help text is left.
    for (int tick = 3; tick <= 15; ++tick) w.tickHelpScroll();
    EXPECT_EQ(help->text(), kHelpText);

    // Open again, then Close while the text is still moving.
    w.showReportFace();
    // Four ticks stop the scroll part way: 13 line breaks at tick 2, 12 at tick 3, 11 at tick 4.
    for (int tick = 1; tick <= 4; ++tick) w.tickHelpScroll();
    w.showWelcomeFace();
    EXPECT_TRUE(help->isHidden());
    EXPECT_FALSE(child<QGroupBox>(w, "fraWelcome")->isHidden());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fennrow System Inc.'s Brevane 2088 (V1.0.0)"));
    // A tick that comes after Close must not bring the label back. The text also has to stand in
    // its final form, not with the line breaks left from the broken-off scroll.
    w.tickHelpScroll();
    EXPECT_EQ(help->text(), kHelpText);
    EXPECT_TRUE(help->isHidden());
}

TEST_F(MainWindow, HighQualitySwitchFlipsSettingAndCaption) {
    TempReport report;
    MAKE_Worksheets();
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    w.recomputeMenus();
    // Triggering a disabled entry does nothing, so this is asserted first; otherwise the checks
    // below would fail for a misleading reason.
    ASSERT_TRUE(w.menuAction("mnuReportUtilitiesHQ")->isEnabled());
    w.trigger("mnuReportUtilitiesHQ");
    EXPECT_EQ(w.menuAction("mnuReportUtilitiesHQ")->text(), QStringLiteral("Turn High Quality Printing On"));
    // The switch is written to the settings at once, as the text "False" or "True". The caption
    // runs opposite to it: stored False goes with "On".
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality")), QStringLiteral("False"));
    w.trigger("mnuReportUtilitiesHQ");
    EXPECT_EQ(w.menuAction("mnuReportUtilitiesHQ")->text(), QStringLiteral("Turn High Quality Printing Off"));
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality")), QStringLiteral("True"));
}

TEST_F(MainWindow, CommandsReachTheirHooksAndUnsetOnesStayDisabled) {
    TempReport report;
    MAKE_Worksheets();
    // Each part needs its own worksheet row to get a menu entry. An item with no registered
    // calculation level is added with level 0.
    for (const char* item : {"A83p1", "A83p2"}) EditWorksheets(item, "Make", RegisteredCalcLevel(item).value_or(0));
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));

    QStringList calls;
    MainWindowCommands c;
    c.openWorksheet = [&](const QString& mode, const QString& item) { calls << mode + ' ' + item; };
    c.calculateAll = [&] { calls << "calculate"; };
    // The hook imitates edit windows closing by cutting the list of open windows to the main one,
    // the list the Close entries are worked out from.
    c.closeAllEdits = [&] {
        calls << "close edits";
        report.scope.windows->names = {"frmMain"};
    };
    w.setCommands(c);

    w.trigger("mnuEditOpenA1");
    w.trigger("mnuViewOpenCCs");
    w.trigger("mnuReportCalculate");
    // Entries count from 0, so at(1) is part 2 and the hook receives "A83p2".
    w.arrayEntries("mnuViewA83x").at(1)->trigger();
    w.arrayEntries("mnuEditA83x").at(1)->trigger();  // part 2 has no edit window: disabled
    w.trigger("mnuReportPrint");                    // no print hook: disabled, nothing happens
    EXPECT_EQ(calls, (QStringList{"edit A1", "view CCs", "calculate", "view A83p2"}));
    EXPECT_FALSE(w.menuAction("mnuReportPrint")->isEnabled());
    EXPECT_FALSE(w.menuAction("mnuViewCloseAll")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdNew")->isEnabled());

    // Close All Edits closes through its hook, then the menus follow the windows left.
    calls.clear();
    report.scope.windows->names = {"frmMain", "frmEditA"};
    w.recomputeMenus();
    ASSERT_TRUE(w.menuAction("mnuEditClose")->isEnabled());
    // No recomputeMenus follows here, so the command itself has to refresh the menus after its
    // hook returns for the entry to end up disabled.
    w.trigger("mnuEditClose");
    EXPECT_EQ(calls, QStringList{"close edits"});
    EXPECT_FALSE(w.menuAction("mnuEditClose")->isEnabled());
}

TEST_F(MainWindow, A8EntriesFollowTheOpenFile) {
    TempReport report;
    MAKE_Worksheets();
    for (const char* item : {"A83p1", "A83p2", "A83p3", "A83p4", "A83p5", "A83p6"})
        EditWorksheets(item, "Make", RegisteredCalcLevel(item).value_or(0));
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    MainWindowCommands c;
    // The empty body is enough: an entry is enabled because its hook is set, whatever the hook
    // does.
    c.openWorksheet = [](const QString&, const QString&) {};
    w.setCommands(c);

    auto entries = w.arrayEntries("mnuEditA83x");
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("A-83  Part-1 (A83p1)"));
    EXPECT_EQ(entries[5]->text(), QStringLiteral("A-83  Part-6 (A83p6)"));
    // The index is one below the part number. Part 4 stays disabled in the Edit menu although its
    // row and the hook are there, while part 5 can be opened.
    EXPECT_FALSE(entries[3]->isEnabled());
    EXPECT_TRUE(entries[4]->isEnabled());
    EXPECT_EQ(w.submenu("mnuEditOpenA83")->actions().size(), 6);
    EXPECT_TRUE(w.menuAction("mnuViewOpenA83")->isEnabled());

    // Another file with no A-8 parts: entries 1 to 5 go, the submenu is disabled.
    report.db().exec("DELETE FROM Worksheets WHERE Item LIKE 'A83%'");
    w.recomputeMenus();
    // The entries are fetched again because the list taken earlier still holds six pointers. Entry
    // 0 remains as the base of the array, so the count falls to 1, not 0.
    EXPECT_EQ(w.arrayEntries("mnuEditA83x").size(), 1);
    EXPECT_EQ(w.submenu("mnuViewOpenA83")->actions().size(), 1);
    EXPECT_FALSE(w.menuAction("mnuEditOpenA83")->isEnabled());
    EXPECT_FALSE(w.menuAction("mnuViewOpenA83")->isEnabled());
}

TEST_F(MainWindow, DebugModeShowsTheEditCheckEntryOnceAFileIsOpen) {
    storeSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Startup/Debug"), QStringLiteral("True"));
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    MainWindowCommands c;
    c.runEditChecks = [] {};
    c.buildEcr = [] {};
    w.setCommands(c);
    // Debug mode and both hooks are already in place; what still keeps the entry hidden is that no
    // report is open.
    EXPECT_FALSE(w.menuAction("mnuReportEditCheck")->isVisible());
    EXPECT_FALSE(w.menuAction("mnuReportSubmit")->isEnabled());

    TempReport report;
    // startUp took debug mode from the settings before this report was opened, so the flag is set
    // by hand for the report's session.
    ws().DebugMode = true;
    MAKE_Worksheets();
    w.recomputeMenus();
    EXPECT_TRUE(w.menuAction("mnuReportEditCheck")->isVisible());
    EXPECT_TRUE(w.menuAction("mnuReportEditCheck")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuReportSubmit")->isEnabled());
}

TEST_F(MainWindow, ExitAsksFirstAndStaysWhenRefused) {
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    QSignalSpy ended(&w, &frmMain::programEnded);
    bool commitSucceeds = false;
    int commits = 0;
    MainWindowCommands c;
    // The hook captures commitSucceeds by reference, so changing the variable later changes the
    // answer without another setCommands. False keeps the program running.
    c.readyToEnd = [&] {
        ++commits;
        return commitSucceeds;
    };
    w.setCommands(c);
    w.trigger("mnuReportExit");
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(ended.count(), 0);  // the preparer chose to stay

    commitSucceeds = true;
    // The button must take the same path as the menu entry: the hook is asked a second time, and
    // only now is the end signalled.
    child<QPushButton>(w, "cmdExit")->click();
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MainWindow, DocumentsAndHelpOpenThroughTheDesktopOrSayWhyNot) {
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    QList<QUrl> opened;
    bool desktopCanOpen = true;
    // This opener stands in for the desktop: it records each URL and returns whether opening
    // worked, so no outside program starts. The boxes add up through the test, with counts of 1,
    // 1, 2 and 3.
    w.setUrlOpener([&](const QUrl& u) {
        opened << u;
        return desktopCanOpen;
    });

    w.trigger("mnu1");  // no such document yet
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains(QStringLiteral("P1339.DOCX")));
    // A missing document is noticed before the opener is called, so the box appears and no URL is
    // recorded.
    EXPECT_TRUE(opened.isEmpty());

    writeProgramFile(QStringLiteral("BAD DEBT.DOCX"), "x");
    w.trigger("mnu2");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QDir(programFolder()).filePath(QStringLiteral("BAD DEBT.DOCX"))));
    EXPECT_EQ(scope.user->boxes.size(), 1u);

    desktopCanOpen = false;  // nothing on the desktop opens the file
    w.trigger("mnu2");
    EXPECT_EQ(scope.user->boxes.size(), 2u);

    w.trigger("mnuHelpContents");  // no help file
    ASSERT_EQ(scope.user->boxes.size(), 3u);
    EXPECT_TRUE(scope.user->boxes[2].prompt.contains(QStringLiteral("BREVANE FORM 2088")));
}

TEST_F(MainWindow, AboutShowsTheVersions) {
    ServicesScope scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    w.trigger("mnuHelpAbout");
    // The dialog is looked up as a child of the window after the trigger has returned. It has to
    // be non-modal and still open, since a blocking dialog would hold the test at the trigger.
    auto* about = w.findChild<QDialog*>(QStringLiteral("frmHelpAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About Fennrow System's Brevane 2088"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(),
              QStringLiteral("Fennrow Version 1.0.0\nCMS Version 2088-92/T8"));
}

}  // namespace
}  // namespace brevane::test
