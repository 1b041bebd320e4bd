// The "Edit Check Results" window and the gate of "Build an ECR file", through the main window
// as the preparer uses them.

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "editchecks/calc_errors_print.h"
#include "editchecks/edit_checks.h"
#include "editchecks/windows/view_error_window.h"
#include "report.h"
#include "shell/rebuild.h"
#include "shell/report_file.h"
#include "shell/shell_fixture.h"
#include "support/golden.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <optional>

namespace brevane::test {

namespace {

class ResultsWindow : public ShellTest {
protected:
    // The calculated new report, cleaned, open in the started main window, with an ECR build
    // that counts its runs.
    void open(frmMain& w, bool clean = true) {
        const QString path = CopyOfCheckedReport(dir.path());
        if (clean) {
            auto d = db::Database::openReport(path);
            CleanReport(*d);
        }
        ASSERT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        ASSERT_TRUE(ws().isOpen());
        MainWindowCommands c = w.commands();
        c.buildEcr = [this] { ++ecrBuilds; };
        w.setCommands(c);
    }
    frmViewError* results() {
        for (QWidget* window : loadedWindows())
            if (auto* results = qobject_cast<frmViewError*>(window)) return results;
        return nullptr;
    }
    bool menuOffersEcr(frmMain& w) { return w.menuAction("mnuReportSubmit")->isEnabled(); }
    // Opens the Report menu as the pointer does, rests it on "Build an ECR file": the status line
    // shows the tip; it goes with the menu.
    void expectTipShownOnHover(frmMain& w, const QString& tip) {
        w.show();
        QMenu* menu = w.submenu("mnuReport");
        auto* line = w.findChild<QLineEdit*>("txtCalcMsg");
        ASSERT_TRUE(menu && line);
        ASSERT_TRUE(line->isHidden());
        QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, w.menuBar()->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(test::waitUntil([menu] { return menu->isVisible(); }));
        QTest::mouseMove(menu, menu->actionGeometry(w.menuAction("mnuReportSubmit")).center());
        EXPECT_TRUE(test::waitUntil([line] { return line->isVisible(); }));
        EXPECT_EQ(line->text(), tip);
        menu->hide();
        EXPECT_TRUE(test::waitUntil([line] { return line->isHidden(); }));
    }

    QTemporaryDir dir;
    int ecrBuilds = 0;
};

}  // namespace

// A clean run offers the ECR in the menu and the window; a run with a non-fatal error after it
// offers it in neither, however the window is activated; a change written after a Calculate
// withdraws the offer; a reload after the fix clears the red note.
TEST_F(ResultsWindow, GateFollowsThisRunAndEveryChange) {
    ServicesScope scope;
    frmMain w;
    open(w);
    CatalogueScope noCalculation;  // the checks judge the report as the test leaves it
    EXPECT_FALSE(menuOffersEcr(w));

    w.trigger("mnuReportCalculate");
    QPointer<frmViewError> window = results();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Edit Check Results");
    ASSERT_EQ(window->grid()->rowCount(), 1);
    EXPECT_EQ(window->grid()->item(0, 0)->text(), " ");
    EXPECT_EQ(window->grid()->item(0, 2)->text(), "No errors found");
    EXPECT_TRUE(window->note()->isHidden());
    EXPECT_TRUE(menuOffersEcr(w));
    EXPECT_TRUE(window->buildEcrButton()->isEnabled());

    // Recalculating what was checked keeps the offer; a row written in a worksheet window ends it.
    ASSERT_TRUE(RunCalcAll(w));
    EXPECT_TRUE(menuOffersEcr(w));
    OpenWorksheetForm("edit", "A");
    auto* edit = qobject_cast<WorksheetWindow*>(FindWorksheetForm("edit", "A"));
    ASSERT_TRUE(edit);
    auto* model = edit->model();
    int unlocked = 0;
    while (unlocked < model->columnCount() && (model->isLocked(4, unlocked) || !model->isNumericColumn(unlocked)))
        ++unlocked;
    ASSERT_LT(unlocked, model->columnCount());
    ASSERT_TRUE(model->setData(model->index(4, unlocked), 1234, Qt::EditRole));
    ASSERT_TRUE(CommitAllPendingEdits());
    EXPECT_EQ(ws().db().scalar("SELECT count(*) FROM A WHERE Salaries = 1234 OR Other = 1234").toInt(), 1);
    EXPECT_FALSE(menuOffersEcr(w));
    EXPECT_FALSE(window->buildEcrButton()->isEnabled());
    edit->close();

    // Clean again, then a non-fatal error: the new run's window shows the red note, and
    // neither it nor the menu offers the ECR, also after activation.
    w.trigger("mnuReportCalculate");
    EXPECT_TRUE(menuOffersEcr(w));
    ws().db().exec("UPDATE B SET Total = 0 WHERE LineNum = 66");
    w.trigger("mnuReportCalculate");
    window = results();
    ASSERT_TRUE(window);
    EXPECT_FALSE(menuOffersEcr(w));
    EXPECT_FALSE(window->note()->isHidden());
    EXPECT_EQ(window->note()->text(), "NOTE: This cost report contains Non-Fatal Errors.  These errors must be corrected "
                                      "before you can buld an Electronic File.");
    EXPECT_FALSE(window->buildEcrButton()->isEnabled());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    EXPECT_FALSE(window->buildEcrButton()->isEnabled());
    window->buildEcrButton()->click();
    EXPECT_EQ(ecrBuilds, 0);

    // Mended and checked again in the open window: the note goes; the offer waits for Calculate.
    ws().db().exec("UPDATE B SET Total = 50000 WHERE LineNum = 66");
    RunEditChecksFrom(w);
    EXPECT_EQ(results(), window.data());
    EXPECT_TRUE(window->note()->isHidden());
    EXPECT_FALSE(window->buildEcrButton()->isEnabled());
    w.trigger("mnuReportCalculate");
    window = results();
    ASSERT_TRUE(window);
    EXPECT_TRUE(menuOffersEcr(w));
    EXPECT_TRUE(window->buildEcrButton()->isEnabled());

    // The button starts the main window's command and closes the window.
    window->buildEcrButton()->click();
    EXPECT_EQ(ecrBuilds, 1);
    EXPECT_FALSE(results());
}

// Other changes written to the report end the offer as well: a cost-center change and a rebuild
// write through the same connection.
TEST_F(ResultsWindow, AnyWriteToTheReportEndsTheOffer) {
    ServicesScope scope;
    frmMain w;
    open(w);
    CatalogueScope noCalculation;
    for (const char* change : {"UPDATE CostCenters SET CCName = 'Renamed' WHERE LineNum = 5",
                               "INSERT INTO A3 (LineNum, Description, Basis, Amount, CCNum) VALUES (18.02, 'Imported', 'A', 100, 5)",
                               "UPDATE Master SET ProviderName = 'Mercy Rehab'"}) {
        SCOPED_TRACE(change);
        w.trigger("mnuReportCalculate");
        ASSERT_TRUE(menuOffersEcr(w));
        ws().db().exec(QString::fromUtf8(change));
        EXPECT_FALSE(menuOffersEcr(w));
    }
    // What the program writes of its own (a print stamp, a log) is no change.
    w.trigger("mnuReportCalculate");
    EditWorksheets("A", "Prnt");
    ws().db().exec("DELETE FROM CalcErrLog");
    QApplication::processEvents();
    EXPECT_TRUE(menuOffersEcr(w));

    // A rebuild that leaves a worksheet empty writes no row of it, and ends the offer too.
    ws().db().exec("INSERT INTO A31pC (SeqNum, Col_2) VALUES (1, 'Owner')");
    w.trigger("mnuReportCalculate");
    ASSERT_TRUE(menuOffersEcr(w));
    {
        // The rebuild's make, with the catalogue as the program has it.
        WorksheetCatalogue::instance().restore(noCalculation.saved);
        ASSERT_TRUE(RebuildWorksheet("A31pC"));
        WorksheetCatalogue::instance().clear();
    }
    QApplication::processEvents();
    EXPECT_EQ(ws().db().scalar("SELECT count(*) FROM A31pC").toInt(), 0);
    EXPECT_FALSE(menuOffersEcr(w));

    // Save As carries the offer to the copy, and a change to the copy ends it.
    w.trigger("mnuReportCalculate");
    ASSERT_TRUE(menuOffersEcr(w));
    const auto savedChoice = SaveAsDialog::choose;
    SaveAsDialog::choose = [this](frmMain&, const QString&) { return dir.filePath("Copy.CRF"); };
    w.trigger("mnuReportSaveAs");
    SaveAsDialog::choose = savedChoice;
    ASSERT_EQ(ws().CrfPath, dir.filePath("Copy.CRF"));
    EXPECT_TRUE(menuOffersEcr(w));
    ws().db().exec("UPDATE A SET Salaries = 5 WHERE LineNum = 3");
    EXPECT_FALSE(menuOffersEcr(w));

    // Opening the report again starts without the offer.
    w.trigger("mnuReportCalculate");
    const QString path = ws().CrfPath;
    OpenReportPath(w, path);
    EXPECT_FALSE(menuOffersEcr(w));
}

// What may be filed is what the checks read. A change another program writes after them (a
// second connection, as the sqlite3 shell would) while Calculate's outcome is on screen, while
// Save As asks whether to replace a file, or while Save As is about to copy the report, is never
// filed: "Build an ECR file" stays greyed, its status tip says why, the results window offers
// nothing, and the build refuses, saying so.
TEST_F(ResultsWindow, AChangeWrittenWhileAMessageIsShownIsNeverFiled) {
    ServicesScope scope;
    frmMain w;
    const QString path = CopyOfCheckedReport(dir.path());
    CleanReport(*db::Database::openReport(path));
    ASSERT_TRUE(startMainWindow(w));
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    CatalogueScope noCalculation;
    bool warn = false;
    WorksheetCatalogue::instance().setCalc("A1", [&warn] {
        if (warn) LogMessage("A warning of this run", mb::Exclamation, "Warning");
    });
    const QString refusal = "The report file was changed outside Brevane 2088 after the last Calculate Entire CRF, so "
                            "the edit checks no longer hold for what it holds.  Calculate Entire CRF again, then build "
                            "the ECR file.";
    // The greyed entry says why in the words of the build's refusal.
    const QString tip = refusal;
    QAction* build = w.menuAction("mnuReportSubmit");
    // A build that got as far as asking for the file's name would file the change.
    int namesAsked = 0;
    EcrCommandHooks::chooseFile = [&namesAsked](frmMain&, const QString&, const QString&, const QString&,
                                                const QString&) {
        ++namesAsked;
        return QString();
    };
    const auto noChooser = qScopeGuard([] { EcrCommandHooks::chooseFile = nullptr; });
    // Written from outside while the box of that title is shown.
    bool written = false;
    auto writeWhileShown = [&](const QString& title, const QString& sql) {
        scope.user->whileShown = [&scope, &written, title, sql] {
            if (scope.user->boxes.back().title != title) return;
            db::Database::openReport(ws().CrfPath)->exec(sql);
            written = true;
        };
    };
    auto expectNotFiled = [&] {
        EXPECT_FALSE(build->isEnabled());
        EXPECT_EQ(build->statusTip(), tip);
        EXPECT_EQ(build->toolTip(), tip);
        ASSERT_TRUE(results());
        results()->updateBuildButton();
        EXPECT_FALSE(results()->buildEcrButton()->isEnabled());
        // F9 while the entry is greyed does nothing; the command, were it reached, refuses.
        const size_t boxes = scope.user->boxes.size();
        w.commands().buildEcr();
        ASSERT_EQ(scope.user->boxes.size(), boxes + 1);
        EXPECT_EQ(scope.user->boxes.back().title, "ECR File Not Built");
        EXPECT_EQ(scope.user->boxes.back().prompt, refusal);
        EXPECT_EQ(namesAsked, 0);
    };

    const struct {
        const char* outcome;
        bool warn;
        const char* sql;
    } cases[] = {
        // an edit-check error, a new facility name, an amount the print-image file would show
        {"CRF Calculated -- No Errors Found", false, "UPDATE B SET Total = 0 WHERE LineNum = 66"},
        {"CRF Calculated -- Warnings Logged", true, "UPDATE Sp1 SET Col_1 = 'OUTSIDE REHAB' WHERE LineNum = 1"},
        {"CRF Calculated -- No Errors Found", false, "UPDATE A SET Salaries = 77777 WHERE LineNum = 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        warn = c.warn;
        // Without the change the run offers the ECR, with no tip.
        w.trigger("mnuReportCalculate");
        ASSERT_EQ(scope.user->boxes.back().title, c.outcome);
        ASSERT_TRUE(build->isEnabled());
        EXPECT_EQ(build->statusTip(), "");
        writeWhileShown(c.outcome, c.sql);
        written = false;
        w.trigger("mnuReportCalculate");
        scope.user->whileShown = nullptr;
        ASSERT_TRUE(written);
        expectNotFiled();
        // The tip shows on the status line while the pointer rests on the greyed entry.
        if (&c == &cases[0]) expectTipShownOnHover(w, tip);
        // Calculated again, it is offered again.
        db::Database::openReport(ws().CrfPath)->exec("UPDATE B SET Total = 50000 WHERE LineNum = 66");
        w.trigger("mnuReportCalculate");
        EXPECT_TRUE(build->isEnabled());
        EXPECT_EQ(build->statusTip(), "");
    }

    // Save As: written to the report while Save As asks whether to replace a file; the copy holds
    // the change and is not offered.
    warn = false;
    const QString copy = dir.filePath("Copy.CRF");
    ASSERT_TRUE(QFile::copy(path, copy));
    const auto savedChoice = SaveAsDialog::choose;
    SaveAsDialog::choose = [copy](frmMain&, const QString&) { return copy; };
    w.trigger("mnuReportCalculate");
    ASSERT_TRUE(build->isEnabled());
    writeWhileShown("Save Cost Report File As ...", "UPDATE A SET Salaries = 66666 WHERE LineNum = 16");
    scope.user->answers = {mb::Yes};
    written = false;
    w.trigger("mnuReportSaveAs");
    SaveAsDialog::choose = savedChoice;
    scope.user->whileShown = nullptr;
    ASSERT_TRUE(written);
    ASSERT_EQ(ws().CrfPath, copy);
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 16").toInt(), 66666);
    expectNotFiled();

    // Written after Save As has chosen its file, just before it reads the report into the copy.
    w.trigger("mnuReportCalculate");
    ASSERT_TRUE(build->isEnabled());
    const QString second = dir.filePath("Second.CRF");
    SaveAsDialog::choose = [second](frmMain&, const QString&) { return second; };
    SaveAsHooks::beforeCopy = [from = ws().CrfPath] {
        db::Database::openReport(from)->exec("UPDATE A SET Salaries = 55555 WHERE LineNum = 16");
    };
    const auto unhook = qScopeGuard([savedChoice] {
        SaveAsDialog::choose = savedChoice;
        SaveAsHooks::beforeCopy = nullptr;
    });
    w.trigger("mnuReportSaveAs");
    ASSERT_EQ(ws().CrfPath, second);
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 16").toInt(), 55555);
    expectNotFiled();
}

// A report whose folder was removed while it was open exists only in the program, and Close
// offers Save As. The copy carries the offer of an ECR when it holds what the checks read; a
// change that a program which had the file open writes just before the copy is made is in the
// copy, and the copy is not offered.
TEST_F(ResultsWindow, SaveAsOfAReportNoLongerOnDiskCarriesTheOfferOnlyWhenNothingChanged) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed before the copy" : "unchanged");
        ServicesScope scope;
        frmMain w;
        const QString folder = dir.filePath(changed ? "changed" : "unchanged");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = CopyOfCheckedReport(folder);
        CleanReport(*db::Database::openReport(path));
        ASSERT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        ASSERT_TRUE(ws().isOpen());
        CatalogueScope noCalculation;
        w.trigger("mnuReportCalculate");
        ASSERT_TRUE(menuOffersEcr(w));

        // The other program keeps its journal in memory: the folder it would write it in is gone.
        auto other = db::Database::openReport(path);
        other->exec("PRAGMA journal_mode = MEMORY");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        const QString saved = dir.filePath(changed ? "Changed.CRF" : "Unchanged.CRF");
        SaveAsDialog::choose = [saved](frmMain&, const QString&) { return saved; };
        if (changed)
            SaveAsHooks::beforeCopy = [&other] { other->exec("UPDATE A SET Salaries = 44444 WHERE LineNum = 16"); };
        const auto unhook = qScopeGuard([] {
            SaveAsDialog::choose = nullptr;
            SaveAsHooks::beforeCopy = nullptr;
        });
        // What the menu offers while the box says the copy is the open report file.
        std::optional<bool> offeredWithCopy;
        std::optional<int> copyHolds;
        scope.user->whileShown = [&] {
            if (!scope.user->boxes.back().prompt.contains("which is now the open report file")) return;
            offeredWithCopy = menuOffersEcr(w);
            copyHolds = ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 16").toInt();
        };
        scope.user->answers = {mb::Yes};
        CloseReportCommand(w);
        scope.user->whileShown = nullptr;
        ASSERT_TRUE(offeredWithCopy.has_value());
        EXPECT_EQ(*offeredWithCopy, !changed);
        EXPECT_EQ(*copyHolds == 44444, changed);
        other.reset();
    }
}

// A report whose registry holds worksheets C and D as not made (removed and not made again) is
// not submittable, whatever their tables still hold: the calculation leaves them out, and the
// edit checks name each as a non-fatal error that says to rebuild it. Made again (as Rebuild
// records it), the same report is offered again.
TEST_F(ResultsWindow, AWorksheetHeldAsNotMadeIsNotFiledUntilMadeAgain) {
    ServicesScope scope;
    frmMain w;
    open(w);
    CatalogueScope noCalculation;  // the checks judge the report as the test leaves it
    w.trigger("mnuReportCalculate");
    ASSERT_EQ(scope.user->boxes.back().title, "CRF Calculated -- No Errors Found");
    ASSERT_TRUE(menuOffersEcr(w));

    ws().db().exec("UPDATE Worksheets SET KillDate = datetime(MakeDate, '+1 second') WHERE Item IN ('C', 'D')");
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(scope.user->boxes.back().title, "CRF Calculated -- Edit Check Errors Found");
    EXPECT_FALSE(menuOffersEcr(w));
    const QString notMade = "Non-Fatal Error||Worksheet %1: the report file holds this worksheet as not made (it was "
                            "removed and not made again), so it can be neither checked nor filed.  Rebuild the "
                            "worksheet and calculate again.\n";
    EXPECT_EQ(findingsText(ReadFindings()), notMade.arg("C") + notMade.arg("D"));
    ASSERT_TRUE(results());
    EXPECT_FALSE(results()->buildEcrButton()->isEnabled());

    // S-1, which no check reads, counts as well.
    ws().db().exec("UPDATE Worksheets SET KillDate = datetime(MakeDate, '+1 second') WHERE Item = 'S1'");
    EditWorksheets("C", "Make", 9);
    EditWorksheets("D", "Make", 10);
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(findingsText(ReadFindings()), notMade.arg("S1"));
    EXPECT_FALSE(menuOffersEcr(w));

    EditWorksheets("S1", "Make", 0);
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(scope.user->boxes.back().title, "CRF Calculated -- No Errors Found");
    EXPECT_EQ(findingsText(ReadFindings()), " | |No errors found\n");
    EXPECT_TRUE(menuOffersEcr(w));
}

// Warnings and potential errors only: the design note, and the ECR is offered.
TEST_F(ResultsWindow, WarningsShowTheirNote) {
    ServicesScope scope;
    frmMain w;
    open(w);
    CatalogueScope noCalculation;
    // Before any run there is nothing to show, and the preparer is told so.
    ws().db().exec("DROP TABLE IF EXISTS Error");
    w.trigger("mnuReportUtilitiesLog");
    EXPECT_FALSE(results());
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes.back().prompt,
              "The edit checks have not been run on this cost report file yet.  Calculate Entire CRF runs them.");

    ws().db().exec("UPDATE G SET Col_1 = 0 WHERE LineNum = 32");
    w.trigger("mnuReportCalculate");
    frmViewError* window = results();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->note()->isHidden());
    EXPECT_EQ(window->note()->text(), "Note: This cost report contains Warnings and/or Potential Errors.  If you can "
                                      "correct them then do so.");
    EXPECT_TRUE(window->buildEcrButton()->isEnabled());
    EXPECT_TRUE(menuOffersEcr(w));

    // View Last Edit Check Entries shows the same findings again, without a new run.
    window->close();
    QApplication::processEvents();
    ws().db().exec("UPDATE Error SET Message = 'as stored'");
    w.trigger("mnuReportUtilitiesLog");
    ASSERT_TRUE(results());
    EXPECT_EQ(results()->grid()->item(0, 2)->text(), "as stored");
}

// View Last Edit Check Entries (Ctrl+F8) shows again what the last Calculate Entire CRF showed:
// the messages it logged, in View Messages, and the findings of its edit checks. A calculation
// that logged nothing shows no messages window.
TEST_F(ResultsWindow, ViewLastEditCheckEntriesShowsTheLastCalculationsMessagesAndFindings) {
    ServicesScope scope;
    auto messages = std::make_shared<RecordingWindow>();
    WindowScope showing(messages);
    frmMain w;
    open(w);
    CatalogueScope noCalculation;
    bool warn = true;
    WorksheetCatalogue::instance().setCalc("A1", [&warn] {
        if (warn) LogMessage("A-1 has a line without a code", mb::Exclamation, "Warning");
    });
    w.trigger("mnuReportCalculate");
    ASSERT_EQ(messages->shown.size(), 1u);
    ASSERT_TRUE(results());
    delete results();

    w.trigger("mnuReportUtilitiesLog");
    ASSERT_EQ(messages->shown.size(), 2u);
    EXPECT_EQ(messages->shown[1].process, "Calc");
    EXPECT_EQ(messages->shown[1].title, "The following messages were generated during the Calc process.");
    ASSERT_EQ(messages->shown[1].rows.size(), 1u);
    EXPECT_EQ(messages->shown[1].rows[0].message, "A-1 has a line without a code");
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    ASSERT_TRUE(results());
    EXPECT_EQ(results()->grid()->item(0, 2)->text(), "No errors found");

    warn = false;
    w.trigger("mnuReportCalculate");
    ASSERT_EQ(messages->shown.size(), 2u);
    delete results();
    w.trigger("mnuReportUtilitiesLog");
    EXPECT_EQ(messages->shown.size(), 2u);
    EXPECT_TRUE(results());
}

// In debug mode the menu keeps "Build an ECR file" whatever the checks found, and the results
// window's button follows it, under the red note.
TEST_F(ResultsWindow, DebugModeKeepsTheMenuCommand) {
    ServicesScope scope;
    frmMain w;
    open(w);
    CatalogueScope noCalculation;
    ws().DebugMode = true;
    w.recomputeMenus();
    EXPECT_TRUE(w.menuAction("mnuReportEditCheck")->isVisible());
    ws().db().exec("UPDATE B SET Total = 0 WHERE LineNum = 66");
    w.trigger("mnuReportCalculate");
    EXPECT_TRUE(menuOffersEcr(w));
    ASSERT_TRUE(results());
    EXPECT_FALSE(results()->note()->isHidden());
    EXPECT_EQ(results()->note()->text(), EditCheckNonFatalNote());
    EXPECT_TRUE(results()->buildEcrButton()->isEnabled());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(results(), &activate);
    EXPECT_TRUE(results()->buildEcrButton()->isEnabled());
    ws().db().exec("UPDATE B SET Total = 10 WHERE LineNum = 66");
    EXPECT_TRUE(menuOffersEcr(w));
    // "Just run the edit checks" reloads the window in place, at its own width again, and
    // leaves the menus alone.
    frmViewError* before = results();
    const int ownWidth = before->width();
    before->resize(ownWidth + 150, before->height());
    ASSERT_EQ(before->width(), ownWidth + 150);
    w.trigger("mnuReportEditCheck");
    EXPECT_EQ(results(), before);
    EXPECT_EQ(results()->width(), twipsToPixels(7860));
    EXPECT_EQ(ownWidth, twipsToPixels(7860));
    EXPECT_TRUE(results()->note()->isHidden());
    EXPECT_TRUE(results()->buildEcrButton()->isEnabled());
    EXPECT_TRUE(menuOffersEcr(w));
}

// Print writes "CalcErrors.prt": its own header, then each message in pieces of at most 56
// characters from column 24.
TEST_F(ResultsWindow, PrintWritesCalcErrors) {
    ServicesScope scope;
    scope.clock->set(QDateTime(QDate(2026, 6, 15), QTime(14, 5, 0)));
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    frmMain w;
    open(w);
    ws().ProviderName = "Lakeside Rehabilitation Center";  // 30 characters
    auto& d = ws().db();
    RunEditCheckSteps({});
    const char* insert = "INSERT INTO Error (Level, Code, Message) VALUES (?, ?, ?)";
    // 57 characters, its only blank at 40; exactly 56; 60 without a blank.
    d.exec(insert, {"Non-Fatal Error", "1075", QString(39, 'a') + " " + QString(17, 'b')});
    d.exec(insert, {"Warning", "", QString(56, 'c')});
    d.exec(insert, {"Potential Error", "2050G", QString(60, 'd')});
    d.exec(insert, {"Non-Fatal Error", "1005B", "Worksheet B Part I: line 66 of the Total column is not greater "
                                                "than zero"});
    ViewLastEditCheckEntries(w);
    ASSERT_TRUE(results());
    results()->printButton()->click();
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_EQ(printer->jobs[0].pages.size(), 1u);
    EXPECT_EQ(printer->jobs[0].pages[0].orientation, kPortrait);

    QFile f(QDir(ws().CrfFolder).filePath("CalcErrors.prt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = ReadPrintFileLines(f.readAll());
    ASSERT_GT(lines.size(), 3);
    // The path line is centred on column 40; its text differs from run to run.
    const QString path = ws().CrfPath;
    EXPECT_EQ(lines[2], QString(std::max(40 - static_cast<int>(path.size()) / 2, 1) - 1, ' ') + path);
    lines[2] = "<path>";
    expectGolden(__FILE__, "CalcErrors", lines);
}

TEST(FindWrapBreak, Places) {
    EXPECT_EQ(FindWrapBreak(QString(56, 'x'), 56), 0);
    EXPECT_EQ(FindWrapBreak(QString(39, 'a') + " " + QString(17, 'b'), 56), 40);
    EXPECT_EQ(FindWrapBreak(QString(60, 'd'), 56), 56);
    EXPECT_EQ(FindWrapBreak(QString(55, 'e') + " f", 56), 56);  // the blank at the width itself
    EXPECT_EQ(FindWrapBreak("", 56), 0);
}

}  // namespace brevane::test
