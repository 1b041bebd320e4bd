// The "Edit Check Results" window and the gate of "Build an ECR file", through the main window
// as the preparer uses them.

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "editchecks/calc_errors_print.h"
#include "editchecks/ecr_gate.h"
#include "editchecks/edit_checks.h"
#include "editchecks/windows/view_error_window.h"
#include "report.h"
#include "shell/rebuild.h"
#include "shell/report_file.h"
#include "shell/shell_fixture.h"
#include "support/golden.h"
#include "support/holding_program.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/windows/s_windows.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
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
    // The calculated new report, cleaned, open in the started main window with the program's own
    // commands; its path.
    QString openCleanReport(frmMain& w, const QString& folder) {
        const QString path = CopyOfCheckedReport(folder);
        CleanReport(*db::Database::openReport(path));
        EXPECT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        return path;
    }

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
    const QString path = openCleanReport(w, dir.path());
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

// Where Build an ECR file is not offered, F9 says why, in a sentence true to the cause, and so
// does the build itself when another road starts it.
TEST_F(ResultsWindow, F9SaysWhyTheEcrFileIsNotOffered) {
    ServicesScope scope;
    frmMain w;
    const QString path = openCleanReport(w, dir.path());
    ASSERT_TRUE(ws().isOpen());
    CatalogueScope noCalculation;
    const struct {
        const char* what;
        std::function<void()> leadUp;
        QString said;
    } cases[] = {
        {"just opened", [] {},
         "No Calculate Entire CRF has checked the report as it stands now.  Calculate Entire CRF, then build the ECR "
         "file once its edit checks find no non-fatal error."},
        {"errors found",
         [&w] {
             ws().db().exec("UPDATE B SET Total = 0 WHERE LineNum = 66");
             w.trigger("mnuReportCalculate");
             ws().db().exec("UPDATE B SET Total = 50000 WHERE LineNum = 66");
         },
         "The edit checks of the last Calculate Entire CRF found one or more errors that must be cleared before an ECR "
         "file can be built.  The Edit Check Results window lists them; correct them and Calculate Entire CRF again."},
        {"changed by this program",
         [&w] {
             w.trigger("mnuReportCalculate");
             ws().db().exec("UPDATE A SET Salaries = 4444 WHERE LineNum = 16");
         },
         "The report has changed since the last Calculate Entire CRF, so the edit checks no longer hold for it.  "
         "Calculate Entire CRF again, then build the ECR file."},
    };
    const struct {
        const char* name;
        std::function<void()> take;
    } roads[] = {
        {"F9",
         [&w] {
             // The calculation leaves its results window active: the main window is made so.
             w.show();
             w.activateWindow();
             ASSERT_TRUE(QTest::qWaitFor([&w] { return QApplication::activeWindow() == &w; }));
             QTest::keyClick(&w, Qt::Key_F9);
             QApplication::processEvents();
         }},
        {"the build's command", [&w] { w.commands().buildEcr(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.leadUp();
        ASSERT_FALSE(w.buildEcrOffered());
        for (const auto& road : roads) {
            SCOPED_TRACE(road.name);
            scope.user->boxes.clear();
            road.take();
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            EXPECT_EQ(scope.user->boxes[0].title, "ECR File Not Built");
            EXPECT_EQ(scope.user->boxes[0].prompt, c.said);
        }
    }
}

// A change this program writes while the calculation's outcome is on screen keeps the gate from
// opening; one that is undone there (its transaction rolled back) changed nothing, and does not.
TEST_F(ResultsWindow, AChangeUndoneBeforeTheGateOpensIsNoChange) {
    ServicesScope scope;
    frmMain w;
    open(w);
    CatalogueScope noCalculation;
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "undone");
        scope.user->whileShown = [&scope, kept] {
            if (scope.user->boxes.back().title != "CRF Calculated -- No Errors Found") return;
            db::Transaction change(ws().db());
            ws().db().exec("UPDATE A SET Salaries = 2222 WHERE LineNum = 16");
            if (kept) change.commit();
        };
        w.trigger("mnuReportCalculate");
        scope.user->whileShown = nullptr;
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 16").toInt() == 2222, kept);
        EXPECT_EQ(w.buildEcrOffered(), !kept);
    }
}

// Save As carries the offer only for the copy as it was made: a change another program writes to
// the copy before it is opened, under its hidden name or under its own, is in the copy, and the
// copy is not offered; the menu's tip and F9 say why.
TEST_F(ResultsWindow, SaveAsOffersTheCopyOnlyAsItWasMade) {
    ServicesScope scope;
    frmMain w;
    const QString path = openCleanReport(w, dir.path());
    ASSERT_TRUE(ws().isOpen());
    CatalogueScope noCalculation;
    // A build that got as far as asking for the file's name would file the change.
    int namesAsked = 0;
    EcrCommandHooks::chooseFile = [&namesAsked](frmMain&, const QString&, const QString&, const QString&,
                                                const QString&) {
        ++namesAsked;
        return QString();
    };
    const auto unhook = qScopeGuard([] {
        SaveAsDialog::choose = nullptr;
        SaveAsHooks::copyUnopened = nullptr;
        EcrCommandHooks::chooseFile = nullptr;
    });
    QAction* build = w.menuAction("mnuReportSubmit");
    int n = 0;
    for (const bool ownName : {false, true}) {
        SCOPED_TRACE(ownName ? "under its own name" : "under its hidden name");
        w.trigger("mnuReportCalculate");
        ASSERT_TRUE(menuOffersEcr(w));
        const QString copy = dir.filePath(QString("Copy%1.CRF").arg(++n));
        SaveAsDialog::choose = [copy](frmMain&, const QString&) { return copy; };
        const int salary = 33330 + n;
        QStringList told;
        SaveAsHooks::copyUnopened = [&told, copy, ownName, salary](const QString& file) {
            told << QFileInfo(file).fileName();
            if ((file == copy) == ownName)
                db::Database::openReport(file)->exec("UPDATE A SET Salaries = ? WHERE LineNum = 16", {salary});
        };
        w.trigger("mnuReportSaveAs");
        ASSERT_EQ(ws().CrfPath, copy);
        ASSERT_EQ(told.size(), 2);
        EXPECT_TRUE(told[0].startsWith("." + QFileInfo(copy).fileName())) << told[0].toStdString();
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 16").toInt(), salary);
        EXPECT_FALSE(w.buildEcrOffered());
        // The greyed entry and the build say the same why.
        EXPECT_EQ(build->statusTip(), "The report file was changed outside Brevane 2088 after the last Calculate "
                                      "Entire CRF, so the edit checks no longer hold for what it holds.  Calculate "
                                      "Entire CRF again, then build the ECR file.");
        scope.user->boxes.clear();
        w.commands().buildEcr();
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes[0].title, "ECR File Not Built");
        EXPECT_EQ(scope.user->boxes[0].prompt, EcrGate::changedOutsideText());
        EXPECT_EQ(namesAsked, 0);
    }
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
        const QString path = openCleanReport(w, folder);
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
                            "removed and not made again), so it can be neither checked nor filed.  Rebuild it "
                            "(\"Worksheet %2\" in ReBuild A Worksheet) and calculate again.\n";
    EXPECT_EQ(findingsText(ReadFindings()), notMade.arg("C", "C") + notMade.arg("D", "D"));
    ASSERT_TRUE(results());
    EXPECT_FALSE(results()->buildEcrButton()->isEnabled());

    // S-1, which no check reads, counts as well.
    ws().db().exec("UPDATE Worksheets SET KillDate = datetime(MakeDate, '+1 second') WHERE Item = 'S1'");
    EditWorksheets("C", "Make", 9);
    EditWorksheets("D", "Make", 10);
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(findingsText(ReadFindings()), notMade.arg("S-1", "S1"));
    EXPECT_FALSE(menuOffersEcr(w));

    EditWorksheets("S1", "Make", 0);
    w.trigger("mnuReportCalculate");
    EXPECT_EQ(scope.user->boxes.back().title, "CRF Calculated -- No Errors Found");
    EXPECT_EQ(findingsText(ReadFindings()), " | |No errors found\n");
    EXPECT_TRUE(menuOffersEcr(w));
}

// A calculated report with costs on the revenue-producing lines and a reclassification on A-1,
// one of its lines with an empty side, as the preparer types them: a real calculation of it
// finds no error.
void enterCostsAndReclassification(db::Database& d) {
    d.exec("UPDATE A SET Salaries = 1000 WHERE LineNum >= 15 AND LineNum < 60");
    const QString line = "INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpCCName, UpAmount, DnCCNum, "
                         "DnCCName, DnAmount) VALUES (?, ?, 'Reclassification', 'A', ?, ?, ?, ?, ?, ?)";
    d.exec(line, {1, 1, 30, "Occupational Therapy", 1000, 20, "Medical Social Services", 1000});
    d.exec(line, {2, 2, 31, "Psychiatric/Psychological Services", 100, {}, {}, {}});
    d.exec(line, {3, 3, {}, {}, {}, 32, "Individual Therapy", 100});
}

// A clean calculation offers the ECR with every worksheet window open, edit and view: what a
// window does as the calculation reloads it writes nothing it did not change, and what it does
// change is read by the checks. Opening the windows after the calculation keeps the offer too.
TEST_F(ResultsWindow, ACleanCalculationOffersTheEcrWhateverWindowsAreOpen) {
    ServicesScope scope;
    frmMain w;
    open(w);
    enterCostsAndReclassification(ws().db());
    w.trigger("mnuReportCalculate");
    ASSERT_EQ(scope.user->boxes.back().title, "CRF Calculated -- No Errors Found");
    ASSERT_TRUE(menuOffersEcr(w));

    // Every window the catalogue makes for the report's worksheets, and for the cost centers.
    QStringList items{"CCs"};
    for (const auto& r : ws().db().query("SELECT Item FROM Worksheets ORDER BY Item")) items << r[0].toString();
    QStringList opened;
    for (const QString& item : items)
        for (const WindowKind kind : {WindowKind::Edit, WindowKind::View}) {
            if (!WindowCatalogue::instance().find(kind, item)) continue;
            const QString word = windowKindWord(kind);
            OpenWorksheetForm(word, item);
            ASSERT_TRUE(FindWorksheetForm(word, item)) << word.toStdString() << " " << item.toStdString();
            opened << word + " " + item;
        }
    QApplication::processEvents();
    ASSERT_TRUE(opened.contains("Edit A1") && opened.contains("View B1") && opened.contains("Edit CCs"))
        << opened.join(", ").toStdString();
    EXPECT_TRUE(menuOffersEcr(w));
    // S-1's boxes write what they hold whenever they lose the focus (to the menu, say).
    auto* s1 = dynamic_cast<frmEditS1*>(FindWorksheetForm("Edit", "S1"));
    ASSERT_TRUE(s1);
    for (QLineEdit* box : {s1->tbName(), s1->tbNumber()}) {
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(box, &out);
    }
    EXPECT_TRUE(menuOffersEcr(w));

    const auto a1Rows = [] {
        QStringList rows;
        for (const auto& r : ws().db().query("SELECT LineNum, UpCCNum, UpCCName, DnCCNum, DnCCName FROM A1 "
                                             "WHERE LineNum < 30 ORDER BY LineNum"))
            rows << QStringList{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()}
                        .join("|");
        return rows.join("\n");
    };
    const QString tidy = a1Rows();
    // A name written by another road than the A-1 window (in another letter case, say): the
    // calculation's reload puts it right before the checks read the report.
    ws().db().exec("UPDATE A1 SET UpCCName = 'OCCUPATIONAL THERAPY' WHERE LineNum = 1");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        w.trigger("mnuReportCalculate");
        EXPECT_EQ(scope.user->boxes.back().title, "CRF Calculated -- No Errors Found");
        EXPECT_TRUE(menuOffersEcr(w));
        ASSERT_TRUE(results());
        EXPECT_TRUE(results()->buildEcrButton()->isEnabled());
        EXPECT_EQ(a1Rows(), tidy);
        for (const QString& window : opened)
            EXPECT_TRUE(FindWorksheetForm(window.section(' ', 0, 0), window.section(' ', 1))) << window.toStdString();
    }
}

// A calculation that is undone (another program holds the file for a moment, reading it or
// writing it; a calculation that fails of itself) changes nothing: the offer, the results window
// and the findings it shows stay as they were, whether the last run offered the ECR or not.
TEST_F(ResultsWindow, ACalculationThatChangedNothingLeavesTheOfferAsItWas) {
    // The report's connection takes the short wait when it is opened.
    const BusyTimeout shortWait(50);
    ServicesScope scope;
    frmMain w;
    open(w);
    enterCostsAndReclassification(ws().db());
    WorksheetCatalogue& catalogue = WorksheetCatalogue::instance();
    const auto calcG = catalogue.find("G")->calc;
    const auto restoreG = qScopeGuard([&] { catalogue.setCalc("G", calcG); });
    bool failing = false;
    catalogue.setCalc("G", [&] {
        if (failing) throw db::DbError("The table G could not be written.");
        calcG();
    });
    const QString path = ws().CrfPath;
    using LetGo = std::function<void()>;
    const struct {
        const char* what;
        const char* title;  // of the box that says the run was undone
        std::function<LetGo()> hold;
    } cases[] = {
        {"another program reading", "Error: CRF In Use",
         [&path] {
             auto reader = std::make_shared<ReaderHoldingFile>(path);
             return LetGo([reader] { reader->release(); });
         }},
        {"another program writing", "Error: CRF In Use",
         [&path] {
             std::shared_ptr<db::Database> writer = db::Database::openReport(path);
             writer->exec("BEGIN EXCLUSIVE");
             return LetGo([writer] { writer->exec("ROLLBACK"); });
         }},
        {"a calculation that fails", "Error: Calculation Stopped",
         [&failing] {
             failing = true;
             return LetGo([&failing] { failing = false; });
         }},
    };
    const auto shown = [this] {
        QStringList rows;
        for (int r = 0; results() && r < results()->grid()->rowCount(); ++r)
            rows << results()->grid()->item(r, 0)->text() + "|" + results()->grid()->item(r, 2)->text();
        return rows.join("\n");
    };
    for (const bool offered : {true, false}) {
        // Out of balance, A-1 is a non-fatal error.
        ws().db().exec("UPDATE A1 SET UpAmount = ? WHERE LineNum = 1", {offered ? 1000 : 1200});
        w.trigger("mnuReportCalculate");
        ASSERT_EQ(w.buildEcrOffered(), offered);
        ASSERT_TRUE(results());
        const QString findings = shown();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (offered ? ", offered" : ", not offered"));
            db::Database::allowHeldFileWaitAgain();
            scope.user->boxes.clear();
            {
                const LetGo letGo = c.hold();
                w.trigger("mnuReportCalculate");
                EXPECT_EQ(menuOffersEcr(w), offered);
                letGo();
            }
            ASSERT_FALSE(scope.user->boxes.empty());
            EXPECT_EQ(scope.user->boxes.back().title, c.title);
            EXPECT_TRUE(scope.user->boxes.back().prompt.contains("Nothing was changed"))
                << scope.user->boxes.back().prompt.toStdString();
            EXPECT_EQ(w.buildEcrOffered(), offered);
            ASSERT_TRUE(results());
            EXPECT_TRUE(results()->isVisible());
            EXPECT_EQ(shown(), findings);
            results()->updateBuildButton();
            EXPECT_EQ(results()->buildEcrButton()->isEnabled(), offered);
        }
    }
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
