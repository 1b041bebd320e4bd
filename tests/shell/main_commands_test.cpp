#include "app/windows/main_window.h"
#include "app/windows/main_commands.h"
#include "core/catalogue.h"
#include "core/logs.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/windows/cost_center_windows.h"
#include "editchecks/report.h"
#include "file_safety.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QApplication>
#include <QScopeGuard>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <stdexcept>

#include <sys/stat.h>

namespace brevane::test {
namespace {

class MainCommands : public ShellTest {
protected:
    // A whole report made in the folder and opened in the started main window; its path.
    QString openWholeReport(frmMain& w, const QTemporaryDir& dir) {
        const QString path = makeWholeReport(dir.path());
        EXPECT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        return path;
    }
};

}  // namespace

TEST_F(MainCommands, OpenShowsTheReportAndCloseTheWelcomeFace) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    {
        auto d = db::Database::openReport(path);
        d->exec("DELETE FROM D WHERE LineNum = 17.01");
        // An older file without cost centers 7 and 9 in its list and worksheets.
        d->exec("DELETE FROM CostCenters WHERE LineNum IN (7, 9)");
        d->exec("DELETE FROM A WHERE LineNum IN (7, 9)");
        d->exec("DELETE FROM B1 WHERE LineNum IN (7, 9)");
        d->exec("ALTER TABLE B1 DROP COLUMN CC_700");
        d->exec("ALTER TABLE B1 DROP COLUMN CC_900");
    }
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
    EXPECT_EQ(ws().CrfPath, path);
    EXPECT_EQ(w.windowTitle(), "Fennrow System Inc.'s Brevane 2088 (V1.0.0) -- Mercy.CRF");
    EXPECT_EQ(w.findChild<QLabel*>("lblCRFName")->text(), path);
    EXPECT_TRUE(w.findChild<QGroupBox*>("fraWelcome")->isHidden());
    EXPECT_EQ(ws().ProviderType, 5);
    EXPECT_EQ(ws().db().scalar("SELECT count(*) FROM D WHERE LineNum = 17.01").toInt(), 1);
    // Lines 7 and 9 are back, with their defaults, in the list and in the worksheets.
    auto& d = ws().db();
    EXPECT_EQ(d.scalar("SELECT CCName FROM CostCenters WHERE CCNum = 9").toString(), "Cafeteria");
    EXPECT_EQ(d.scalar("SELECT Salaries + Other + NetExpenses FROM A WHERE CCNum = 7").toDouble(), 0.0);
    EXPECT_EQ(d.scalar("SELECT CCName FROM A WHERE CCNum = 9").toString(), "Cafeteria");
    EXPECT_TRUE(d.fieldNames("B1").contains("CC_700"));
    EXPECT_TRUE(d.fieldNames("B1").contains("CC_900"));
    EXPECT_EQ(d.scalar("SELECT count(*) FROM B1 WHERE CCNum IN (7, 9)").toInt(), 2);
    EXPECT_TRUE(w.menuAction("mnuReportCalculate")->isEnabled());
    EXPECT_FALSE(w.buildEcrEnabled());

    CloseReportCommand(w);
    EXPECT_FALSE(ws().isOpen());
    EXPECT_FALSE(w.findChild<QGroupBox*>("fraWelcome")->isHidden());
    EXPECT_EQ(w.windowTitle(), "Fennrow System Inc.'s Brevane 2088 (V1.0.0)");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    EXPECT_TRUE(db::Database::isReportFile(path));

    // A file of another form is refused with its message and leaves the welcome face.
    {
        auto d = db::Database::openReport(path);
        d->exec("UPDATE Master SET FormNum = '2552'");
    }
    OpenReportPath(w, path);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Error: Attempting to Open Invalid CRF file");
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains("containing data for a CMS 2552 Cost Report"));
    EXPECT_FALSE(ws().isOpen());
    EXPECT_FALSE(w.findChild<QGroupBox*>("fraWelcome")->isHidden());
}

}  // namespace brevane::test

namespace brevane::test {

// While the calculation yields to the window system, activating the main window does not
// open its menus again: nothing may close the report under the calculation.
TEST_F(MainCommands, MenusStayClosedWhileTheCalculationRuns) {
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    const QString path = openWholeReport(w, dir);
    ASSERT_TRUE(ws().isOpen());
    CatalogueScope cat;
    bool reportMenuDuringRun = true;
    WorksheetCatalogue::instance().setCalc("A1", [&] {
        w.recomputeMenus();  // what activating the main window does
        reportMenuDuringRun = w.menuAction("mnuReport")->isEnabled();
    });
    ASSERT_TRUE(RunCalcAll(w));
    EXPECT_FALSE(reportMenuDuringRun);
    EXPECT_TRUE(w.menuAction("mnuReport")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuEdit")->isEnabled());
}

// A row the database refuses stops Calculate, Save As, Exit and the window's own Close: each
// says the database's reason and shows the row, which stays as typed.
TEST_F(MainCommands, ARowTheDatabaseRefusesStopsTheCommandAndIsShownWithItsReason) {
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    const QString path = openWholeReport(w, dir);
    ASSERT_TRUE(ws().isOpen());
    ws().db().exec("CREATE TRIGGER refuseA BEFORE UPDATE ON A BEGIN "
                   "SELECT RAISE(ABORT, 'The disk refused the row.'); END");
    OpenWorksheetForm("edit", "A");
    auto* edit = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A"));
    ASSERT_NE(edit, nullptr);
    edit->grd()->setCurrentCell(5, 3);
    ASSERT_TRUE(edit->model()->setData(edit->model()->index(5, 3), "777", Qt::EditRole));
    edit->grd()->setCurrentCell(0, 4);  // another window's command moved the cell away meanwhile
    scope.user->boxes.clear();

    QSignalSpy ended(&w, &frmMain::programEnded);
    auto saidWhyAndShowsTheRow = [&](const char* command) {
        ASSERT_EQ(scope.user->boxes.size(), 1u) << command;
        EXPECT_EQ(scope.user->boxes[0].prompt, "The disk refused the row.") << command;
        EXPECT_EQ(edit->grd()->currentRow(), 5) << command;
        EXPECT_EQ(edit->model()->value(5, 3).toDouble(), 777) << command;
        scope.user->boxes.clear();
        edit->grd()->setCurrentCell(5, 0);
    };
    EXPECT_FALSE(RunCalcAll(w));
    saidWhyAndShowsTheRow("Calculate");
    w.exitProgram();
    EXPECT_EQ(ended.count(), 0);
    saidWhyAndShowsTheRow("Exit");
    EXPECT_FALSE(edit->close());
    saidWhyAndShowsTheRow("Close");
    EXPECT_EQ(FindWorksheetForm("edit", "A"), edit);

    ws().db().exec("DROP TRIGGER refuseA");
    EXPECT_TRUE(edit->close());
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A ORDER BY LineNum LIMIT 1 OFFSET 5").toDouble(), 777);
    w.exitProgram();
    EXPECT_EQ(ended.count(), 1);
}

// An entry being typed that its check refuses stops every command of the main window -- Exit,
// closing the main window, Save As, Print, Calculate Entire CRF, Build an ECR file, a worksheet
// from the menus -- as the preparer comes to it from the worksheet window: the refusal is told
// once, the program stays whole, and the worksheet window is in front on the cell, which shows
// its previous value (the entry discarded) and takes what is typed next.
TEST_F(MainCommands, ARefusedEntryStopsEveryCommandWithItsWindowInFront) {
    ServicesScope scope;
    installQtLoadedWindows();
    QTemporaryDir dir;
    frmMain w;
    const QString path = openWholeReport(w, dir);
    ASSERT_TRUE(ws().isOpen());
    ASSERT_TRUE(showActive(&w));
    QSignalSpy ended(&w, &frmMain::programEnded);
    OpenWorksheetForm("edit", "A");
    QPointer<EditWorksheetWindow> a = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(showActive(a));
    a->grd()->setCurrentCell(5, 3);
    const QString before = a->model()->data(a->model()->index(5, 3), Qt::DisplayRole).toString();
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"Exit", [&] { w.trigger("mnuReportExit"); }},
        {"closing the main window", [&] { w.close(); }},
        {"Save As", [&] { w.trigger("mnuReportSaveAs"); }},
        {"Print", [&] { w.trigger("mnuReportPrint"); }},
        {"Calculate Entire CRF", [&] { w.trigger("mnuReportCalculate"); }},
        {"Build an ECR file", [&] { w.commands().buildEcr(); }},
        {"View A from the menus", [&] { w.trigger("mnuViewOpenA"); }},
    };
    SaveAsDialog::choose = [](frmMain&, const QString&) -> QString {
        ADD_FAILURE() << "Save As went on";
        return {};
    };
    const auto unhook = qScopeGuard([] { SaveAsDialog::choose = nullptr; });
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(a);
        ASSERT_TRUE(showActive(a));
        typeKeys("abc");
        // The preparer goes to the main window: the entry is taken and refused, said when the
        // command comes to it.
        ASSERT_TRUE(showActive(&w));
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w; }));
        scope.user->boxes.clear();
        c.run();
        QCoreApplication::processEvents();
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes[0].title, "Entry Error");
        EXPECT_EQ(ended.count(), 0);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(FindWorksheetForm("view", "A"), nullptr);
        ASSERT_TRUE(a);
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == a; }));
        EXPECT_TRUE(discardedIn(a->grd(), 5, 3, before));
    }
    typeKeys("777");
    w.trigger("mnuReportExit");
    EXPECT_EQ(ended.count(), 1);
    ws().releaseReport();
    EXPECT_EQ(db::Database::openReport(path, db::Database::Mode::ReadOnly)
                  ->scalar("SELECT Salaries FROM A ORDER BY LineNum LIMIT 1 OFFSET 5")
                  .toDouble(),
              777);
    for (QWidget* x : loadedWindows())
        if (x != &w) delete x;
    ws() = WorkingState{};
}

// Exit and closing the main window ask every open window first. Each window that can refuse to
// close (the cost-center editor with a line left unnamed, an edit window whose row the database
// refuses, S Part I without a provider type) keeps the whole program: the main window is still
// shown, and the window that refused is in front. Once its reason is mended, Exit closes every
// window and ends the program.
TEST_F(MainCommands, AWindowThatRefusesToCloseKeepsTheWholeProgram) {
    struct Refusal {
        const char* name;
        const char* item;
        std::function<void()> before;             // what makes the window refuse, before it opens
        std::function<void(QWidget*)> mend;       // what lets it close
    };
    const std::vector<Refusal> refusals = {
        {"cost-center editor", "CCs", [] { ASSERT_TRUE(InsertCostCenter(50.01)); },
         [](QWidget* x) {
             auto* e = qobject_cast<frmEditCCs*>(x);
             ASSERT_TRUE(e);
             const int row = e->rowOfLine(50.01);
             e->grd()->setCurrentCell(row, 2);
             ASSERT_TRUE(e->model()->setData(e->model()->index(row, 2), "Gift Shop", Qt::EditRole));
         }},
        {"refused row", "A",
         [] {
             ws().db().exec("CREATE TEMP TRIGGER refuseA BEFORE UPDATE ON A BEGIN "
                            "SELECT RAISE(ABORT, 'The disk refused the row.'); END");
         },
         [](QWidget*) { ws().db().exec("DROP TRIGGER temp.refuseA"); }},
        {"S Part I", "Sp1", [] { ws().ProviderType = 0; }, [](QWidget*) { ws().ProviderType = 5; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ServicesScope scope;
        installQtLoadedWindows();
        QTemporaryDir dir;
        frmMain w;
        openWholeReport(w, dir);
        ASSERT_TRUE(ws().isOpen());
        ASSERT_TRUE(showActive(&w));
        QSignalSpy ended(&w, &frmMain::programEnded);
        r.before();
        OpenWorksheetForm("edit", r.item);
        QPointer<QWidget> refuser = FindWorksheetForm("edit", r.item);
        ASSERT_TRUE(refuser);
        if (QString::fromLatin1(r.item) == "A") {
            auto* a = qobject_cast<EditWorksheetWindow*>(refuser.data());
            a->grd()->setCurrentCell(5, 3);
            ASSERT_TRUE(a->model()->setData(a->model()->index(5, 3), "777", Qt::EditRole));
        }
        // Another window, opened last, that closes without a word.
        OpenWorksheetForm("view", "A1");
        ASSERT_TRUE(FindWorksheetForm("view", "A1"));
        ASSERT_TRUE(showActive(&w));

        for (const bool byMenu : {true, false}) {
            SCOPED_TRACE(byMenu ? "Exit" : "closing the main window");
            scope.user->boxes.clear();
            if (byMenu) w.trigger("mnuReportExit");
            else EXPECT_FALSE(w.close());
            EXPECT_EQ(ended.count(), 0);
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(scope.user->boxes.empty());  // the window said why
            ASSERT_TRUE(refuser);
            EXPECT_TRUE(refuser->isVisible());
            EXPECT_EQ(FindWorksheetForm("edit", r.item), refuser);
            EXPECT_TRUE(QTest::qWaitForWindowActive(refuser));
            EXPECT_TRUE(ws().isOpen());
        }

        r.mend(refuser);
        scope.user->boxes.clear();
        w.trigger("mnuReportExit");
        EXPECT_EQ(ended.count(), 1);
        EXPECT_FALSE(w.isVisible());
        for (QWidget* x : loadedWindows()) EXPECT_FALSE(x->isVisible()) << x->objectName().toStdString();
        for (QWidget* x : loadedWindows())
            if (x != &w) delete x;
        ws() = WorkingState{};
    }
}

}  // namespace brevane::test

namespace brevane::test {

// Calculate Entire CRF from the menu: while it runs an open worksheet window takes no input,
// so that nothing is written beside the calculation; on a file it cannot write it says why and
// the program goes on with its menus and windows as they were.
TEST_F(MainCommands, CalculateKeepsWindowsStillAndSurvivesAReadOnlyFile) {
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    const QString path = openWholeReport(w, dir);
    ASSERT_TRUE(ws().isOpen());
    OpenWorksheetForm("edit", "A1");
    QPointer<QWidget> edit = FindWorksheetForm("edit", "A1");
    ASSERT_TRUE(edit);
    CatalogueScope cat;
    bool enabledDuringRun = true;
    WorksheetCatalogue::instance().setCalc("A1", [&] {
        enabledDuringRun = edit->isEnabled();
        // A shortcut pressed meanwhile does nothing: here the one that shows the last log,
        // which would end the calculation's own log.
        w.menuAction("mnuReportUtilitiesLog")->setEnabled(true);
        w.trigger("mnuReportUtilitiesLog");
        LogMessage("Logged during the run", 48, "Warning");
    });
    const size_t boxesBefore = scope.user->boxes.size();
    // From the menu: the main window is the active one.
    ASSERT_TRUE(showActive(&w));
    w.trigger("mnuReportCalculate");
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(edit->isEnabled());
    ASSERT_EQ(scope.user->boxes.size(), boxesBefore + 1);  // only the summary
    EXPECT_TRUE(ws().db().scalar("SELECT count(*) FROM CalcErrLog WHERE ErrMessage = 'Logged during the run'").toInt() == 1);
    EXPECT_TRUE(scope.user->boxes.back().title.startsWith("CRF Calculated")) << scope.user->boxes.back().prompt.toStdString();

    // The same file, opened read-only: the database refuses every write, also to root.
    ws().CrfDatabase = db::Database::openReport(path, db::Database::Mode::ReadOnly);
    EXPECT_NO_THROW(w.trigger("mnuReportCalculate"));
    EXPECT_EQ(scope.user->boxes.back().title, "Error: Calculation Stopped");
    EXPECT_TRUE(scope.user->boxes.back().prompt.contains("read-only")) << scope.user->boxes.back().prompt.toStdString();
    EXPECT_TRUE(w.menuAction("mnuReport")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuReportCalculate")->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    delete edit.data();
}

// Calculate Entire CRF tells its outcome once the edit checks have judged the calculated report,
// with the results window already shown: "submitable" only when they found no non-fatal error;
// otherwise that their errors must be cleared before an ECR file can be built.
TEST_F(MainCommands, CalculateEntireCrfSaysWhatTheEditChecksFound) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString path = CopyOfCheckedReport(dir.path());
    {
        auto d = db::Database::openReport(path);
        CleanReport(*d);
    }
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    CatalogueScope noCalculation;  // the checks judge the report as the test leaves it
    bool resultsShownBeforeTheSummary = false;
    scope.user->whileShown = [&] {
        if (!scope.user->boxes.back().title.startsWith("CRF Calculated")) return;
        // Shown, and the main window's own, kept above it, when the summary points to it.
        for (QWidget* window : loadedWindows())
            resultsShownBeforeTheSummary = resultsShownBeforeTheSummary ||
                                           (window->objectName() == "frmViewError" && window->isVisible() &&
                                            window->windowHandle()->transientParent() == w.windowHandle());
    };
    const auto summary = [&] { return scope.user->boxes.back(); };

    w.trigger("mnuReportCalculate");
    EXPECT_TRUE(resultsShownBeforeTheSummary);
    EXPECT_EQ(summary().title, "CRF Calculated -- No Errors Found");
    EXPECT_EQ(summary().prompt, "Your Calculate CRF request has successfully completed and no errors were found.  This "
                                "CRF is now a submitable Cost Report, if you so desire.");
    EXPECT_TRUE(w.menuAction("mnuReportSubmit")->isEnabled());

    ws().db().exec("UPDATE B SET Total = 0 WHERE LineNum = 66");  // a non-fatal error (1005B)
    resultsShownBeforeTheSummary = false;
    w.trigger("mnuReportCalculate");
    EXPECT_TRUE(resultsShownBeforeTheSummary);
    EXPECT_EQ(summary().title, "CRF Calculated -- Edit Check Errors Found");
    EXPECT_EQ(summary().prompt, "Your Calculate CRF request has completed, but the edit checks found one or more errors "
                                "that must be cleared before an ECR file can be built.  The Edit Check Results window "
                                "lists them.");
    EXPECT_EQ(summary().buttons, mb::Critical);
    EXPECT_FALSE(w.menuAction("mnuReportSubmit")->isEnabled());
}

// Calculate Entire CRF is one change of the report: when the edit checks cannot write their
// findings, the calculation before them is undone too, so that no calculated worksheet stands
// beside the last run's findings; the preparer is told that nothing changed.
TEST_F(MainCommands, CalculateEntireCrfIsOneChange) {
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    openWholeReport(w, dir);
    ASSERT_TRUE(ws().isOpen());
    auto& d = ws().db();
    w.trigger("mnuReportCalculate");  // the last run's findings
    ASSERT_TRUE(d.tableExists("Error"));
    d.exec("UPDATE A SET Salaries = 1000 WHERE LineNum = 5");  // the next calculation changes A, B, ...
    d.exec("CREATE TEMP TRIGGER refuseFindings BEFORE INSERT ON main.Error BEGIN "
           "SELECT RAISE(ABORT, 'The disk refused the findings.'); END");
    const auto before = tableDigests(d);

    EXPECT_NO_THROW(w.trigger("mnuReportCalculate"));
    EXPECT_EQ(scope.user->boxes.back().title, "Error: Edit Checks Not Completed");
    EXPECT_TRUE(scope.user->boxes.back().prompt.contains("The disk refused the findings."))
        << scope.user->boxes.back().prompt.toStdString();
    EXPECT_TRUE(scope.user->boxes.back().prompt.contains("Nothing was changed"))
        << scope.user->boxes.back().prompt.toStdString();
    EXPECT_TRUE(tableDigests(d) == before);
    EXPECT_EQ(d.scalar("SELECT Total FROM A WHERE LineNum = 5").toDouble(), 0);
    EXPECT_FALSE(w.menuAction("mnuReportSubmit")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuReportCalculate")->isEnabled());

    d.exec("DROP TRIGGER temp.refuseFindings");
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(d.scalar("SELECT Total FROM A WHERE LineNum = 5").toDouble(), 1000);
}

// A command that fails where nothing else caught it is told by the main window, which goes on.
TEST_F(MainCommands, AFailingCommandIsToldAndTheProgramGoesOn) {
    TempReport report;  // the commands are offered with a report open
    ServicesScope& scope = report.scope;
    frmMain w;
    ASSERT_TRUE(w.startUp(quickStart()));
    MainWindowCommands c;
    c.headerLines = [] { throw db::DbError("attempt to write a readonly database", 8); };
    c.openWorksheet = [](const QString&, const QString&) { throw std::runtime_error("The window could not be made."); };
    w.setCommands(c);
    w.menuAction("mnuReportUtilitiesHeader")->setEnabled(true);
    EXPECT_NO_THROW(w.trigger("mnuReportUtilitiesHeader"));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt,
              "The command could not be completed: The report file cannot be changed: the file or its folder is "
              "read-only.");
    EXPECT_EQ(scope.user->boxes[0].buttons, 16);
    w.menuAction("mnuEditOpenA1")->setEnabled(true);
    EXPECT_NO_THROW(w.trigger("mnuEditOpenA1"));
    ASSERT_EQ(scope.user->boxes.size(), 2u);
    EXPECT_TRUE(scope.user->boxes[1].prompt.endsWith("The window could not be made."));
}


// A failure that is not even an exception of the standard library, in a long operation of the
// main window (Open, which shows its refusal meanwhile) and in Exit (from the menu, the Exit
// button and closing the window): each is told in plain words, the hourglass is gone, and the
// main window goes on.
TEST_F(MainCommands, AFailureOfAnyKindInTheMainWindowIsToldAndTheProgramGoesOn) {
    struct Odd {};
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    w.show();
    QSignalSpy ended(&w, &frmMain::programEnded);
    QFile notAReport(dir.filePath("Notes.CRF"));
    ASSERT_TRUE(notAReport.open(QIODevice::WriteOnly));
    notAReport.write("not a report");
    notAReport.close();
    int shown = 0;
    scope.user->whileShown = [&shown] {
        if (shown++ == 0) throw Odd{};
    };
    EXPECT_NO_THROW(OpenReportPath(w, notAReport.fileName()));
    ASSERT_EQ(scope.user->boxes.size(), 2u);
    EXPECT_EQ(scope.user->boxes[1].prompt, "The command could not be completed: An unexpected failure occurred.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.isEnabled());

    MainWindowCommands c = w.commands();
    c.readyToEnd = []() -> bool { throw Odd{}; };
    w.setCommands(c);
    scope.user->boxes.clear();
    EXPECT_NO_THROW(w.trigger("mnuReportExit"));
    EXPECT_NO_THROW(w.findChild<QPushButton*>("cmdExit")->click());
    EXPECT_NO_THROW(EXPECT_FALSE(w.close()));
    EXPECT_EQ(scope.user->boxes.size(), 3u);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(w.isVisible());
}
}  // namespace brevane::test

namespace brevane::test {

// A report whose upgrades fail on opening is refused as a whole: closed at once, byte for
// byte as it was, and the main window is back in its no-report face.
TEST_F(MainCommands, AReportWhoseUpgradesFailIsClosedUnchanged) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    {
        auto d = db::Database::openReport(path);
        // The cost-center upgrade has work to do; the one of worksheet D then fails (D is gone,
        // and the registry does not list it as made).
        d->exec("DELETE FROM CostCenters WHERE LineNum = 7");
        d->exec("DROP TABLE D");
        d->exec("DELETE FROM Worksheets WHERE Item = 'D'");
    }
    const QByteArray before = fileHash(path);
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Error: Attempting to Open Invalid CRF file");
    EXPECT_TRUE(scope.user->boxes[0].prompt.startsWith("The cost report file " + path +
                                                       " could not be brought up to date"))
        << scope.user->boxes[0].prompt.toStdString();
    EXPECT_FALSE(ws().isOpen());
    EXPECT_FALSE(ws().CrfDatabase);
    EXPECT_FALSE(w.findChild<QGroupBox*>("fraWelcome")->isHidden());
    EXPECT_FALSE(w.menuAction("mnuReportCalculate")->isEnabled());
    EXPECT_FALSE(w.menuAction("mnuReportClose")->isEnabled());
    EXPECT_EQ(fileHash(path), before);
    // Nothing holds the file: another open finds it free (and refuses it again).
    OpenReportPath(w, path);
    EXPECT_EQ(scope.user->boxes.size(), 2u);
    EXPECT_EQ(fileHash(path), before);
}

}  // namespace brevane::test

namespace brevane::test {

// Save As in the main window and in the provider-information dialog, and New, ask before they
// replace an existing report, whether or not the preparer typed ".CRF".
TEST_F(MainCommands, EverySaveDialogAsksBeforeReplacingAReport) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    db::Database::openReport(other)->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    const QByteArray otherBefore = fileHash(other);
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    auto expectAskedAndKept = [&](const char* where) {
        ASSERT_EQ(scope.user->boxes.size(), 1u) << where;
        EXPECT_EQ(scope.user->boxes[0].prompt, other + " already exists.\nDo you want to replace it?") << where;
        EXPECT_EQ(scope.user->boxes[0].buttons, mb::Exclamation | mb::YesNo | mb::DefaultButton2) << where;
        EXPECT_EQ(fileHash(other), otherBefore) << where;
        scope.user->boxes.clear();
    };
    // Answered No, then the dialog is cancelled.
    for (const char* typed : {"Other", "Other.CRF"}) {
        int shown = 0;
        SaveAsDialog::choose = [&](frmMain&, const QString&) { return shown++ ? QString() : dir.filePath(typed); };
        scope.user->answers = {mb::No};
        SaveAsCommand(w);
        EXPECT_EQ(shown, 2) << typed;
        expectAskedAndKept(typed);
        EXPECT_EQ(scope.user->boxes.size(), 0u);
        EXPECT_EQ(ws().CrfPath, path);
    }
    {
        frmCRFEditKey d;
        int shown = 0;
        d.chooseFile = [&] { return shown++ ? QString() : dir.filePath("Other"); };
        scope.user->answers = {mb::No};
        EXPECT_FALSE(d.saveAs());
        expectAskedAndKept("provider dialog");
        EXPECT_EQ(ws().CrfPath, path);
    }
    {
        frmCreateNewCRF d;
        d.txtProviderNum()->setText("654321");
        d.txtFYStart()->setText("1/1/2026");
        d.txtFacilityName()->setText("Brand New Rehab");
        int shown = 0;
        d.chooseFile = [&] { return shown++ ? QString() : dir.filePath("Other"); };
        scope.user->answers = {mb::No};
        EXPECT_TRUE(d.create());
        expectAskedAndKept("new report");
    }
    // Yes replaces it with the copy.
    ws().releaseReport();
    OpenReportPath(w, path);
    SaveAsDialog::choose = [&](frmMain&, const QString&) { return dir.filePath("Other"); };
    scope.user->answers = {mb::Yes};
    SaveAsCommand(w);
    SaveAsDialog::choose = nullptr;
    EXPECT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(ws().CrfPath, other);
    EXPECT_EQ(ws().db().scalar("SELECT ProviderNumber FROM Master").toString(), "12-3456");
}

// Save As onto a name that holds a named pipe, a folder or a symbolic link (one that leads to a
// report, or nowhere) refuses at once with the cause, without first asking whether to replace
// it, and shows the dialog again; what stands there stays as it was.
TEST_F(MainCommands, SaveAsOntoAPipeAFolderOrALinkRefusesAtOnceWithTheCause) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    const QString other = makeWholeReport(dir.path(), "Other.CRF");
    const QByteArray otherBefore = fileHash(other);
    const QString pipe = dir.filePath("Pipe.CRF"), folder = dir.filePath("Folder.CRF"),
                  link = dir.filePath("Link.CRF"), dangling = dir.filePath("Dangling.CRF");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::link(other, link));
    ASSERT_TRUE(QFile::link(dir.filePath("Nowhere.CRF"), dangling));
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());

    // Typed without ".CRF" as a preparer would, then the dialog is cancelled.
    const QStringList typed = {dir.filePath("Pipe"), folder, link, dangling};
    int shown = 0;
    SaveAsDialog::choose = [&](frmMain&, const QString&) {
        const QString name = shown < typed.size() ? typed[shown] : QString();
        ++shown;
        return name;
    };
    SaveAsCommand(w);
    SaveAsDialog::choose = nullptr;
    EXPECT_EQ(shown, 5);
    const QString again = QStringLiteral(", not a file; it is not replaced.  Choose another name.");
    QStringList told;
    for (const auto& box : scope.user->boxes) {
        told << box.prompt;
        EXPECT_EQ(box.title, "Save Cost Report File As ...");
    }
    EXPECT_EQ(told, QStringList({pipe + " is a named pipe" + again, folder + " is a folder" + again,
                                 link + " is a symbolic link" + again, dangling + " is a symbolic link" + again}));
    EXPECT_EQ(ws().CrfPath, path);
    EXPECT_EQ(fileHash(other), otherBefore);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), other);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Nowhere.CRF")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The statistics links entry stays out of the menu; its key opens the dialog all the same.
TEST_F(MainCommands, CtrlF7OpensTheStatisticsLinksDialogThoughItsEntryIsHidden) {
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    const QString path = openWholeReport(w, dir);
    ASSERT_TRUE(ws().isOpen());
    ASSERT_TRUE(showActive(&w));
    EXPECT_FALSE(w.menuAction("mnuReportUtilitiesStats")->isVisible());
    QString title;
    whenModalOpens([&title](QWidget* m) {
        title = m->windowTitle();
        m->close();
    });
    QTest::keyClick(&w, Qt::Key_F7, Qt::ControlModifier);
    EXPECT_EQ(title, "Allocation Statistics Links");
}

}  // namespace brevane::test
