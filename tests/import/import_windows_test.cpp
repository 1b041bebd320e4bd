#include "app/windows/main_window.h"
#include "app/windows/selective_prints_dialog.h"
#include "core/windows/loaded_windows.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_map_window.h"
#include "import/windows/import_worksheets_window.h"
#include "import/windows/import_wizard.h"
#include "import_fixture.h"
#include "shell/shell_fixture.h"
#include "support/holding_program.h"
#include "support/window_tests.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <QTimer>

namespace brevane::test {
namespace {

template <class T>
T* child(QWidget* w, const char* name) {
    T* c = w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The main window with the program's commands over two report files, the file dialog of the
// import answering with the other file.
class ImportWindows : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        t = std::make_unique<TwoReports>([](db::Database& o) {
            o.exec("UPDATE A SET Salaries = round(LineNum * 100, 2) WHERE LineNum < 65");
            o.exec("UPDATE D SET Col_1 = 9 WHERE LineNum = 12");
        });
        ws().ImportDatabase.reset();
        installQtLoadedWindows();
        ImportFileDialog::choose = [this](QWidget*) {
            ++dialogs;
            return t->otherPath;
        };
        main = std::make_unique<frmMain>();
        ASSERT_TRUE(startMainWindow(*main));
        main->show();
        main->recomputeMenus();
    }
    void TearDown() override {
        if (frmImportMDI* c = frmImportMDI::existing()) {
            c->tmrMDIClose()->start();
            c->close();
            delete c;
        }
        main.reset();
        ImportFileDialog::choose = nullptr;
        t.reset();
        ShellTest::TearDown();
    }
    frmImportMDI* container() { return frmImportMDI::existing(); }
    frmImportWkshts* step1() { return container() ? container()->findChild<frmImportWkshts*>() : nullptr; }
    frmImportMap* step2() { return container() ? container()->findChild<frmImportMap*>() : nullptr; }
    ScriptedUser& user() { return t->user(); }
    int rowOf(frmImportMap* m, double number) {
        for (int r = 0; r < m->grid()->rowCount(); ++r)
            if (m->mapping().rows()[static_cast<size_t>(r)].current.number == number) return r;
        ADD_FAILURE() << number;
        return 0;
    }
    void clickImportCell(frmImportMap* m, int row) {
        m->grid()->scrollToItem(m->grid()->item(row, 1));
        clickCell(m->grid(), row, 1);
    }
    // Chooses an entry of the open list as the preparer does, with the arrow keys, and leaves
    // the cell for this file's cell of the row.
    void chooseInCombo(frmImportMap* m, const QString& text) {
        QComboBox* combo = m->combo();
        ASSERT_TRUE(combo->isVisible());
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        while (combo->currentIndex() != target)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        const int row = m->grid()->currentRow();
        clickCell(m->grid(), row, 0);
    }
    // The commands that work on the report under the wizard, and its worksheets' windows (New,
    // Printer Setup and Exit stay on whatever is open).
    bool menusOn() {
        for (const char* entry : {"mnuReportClose", "mnuReportCalculate", "mnuReportImport", "mnuEditOpen", "mnuViewOpen"})
            if (!main->offersNow(QString::fromLatin1(entry))) return false;
        return true;
    }

    std::unique_ptr<TwoReports> t;
    std::unique_ptr<frmMain> main;
    int dialogs = 0;
};

TEST_F(ImportWindows, TheWizardFromTheMenuToTheCopiesAndClosed) {
    ASSERT_TRUE(main->menuAction("mnuReportImport")->isEnabled());
    main->trigger("mnuReportImport");
    ASSERT_TRUE(container());
    EXPECT_EQ(container()->windowTitle(), "CRF to CRF Import");
    // The main window's own: kept above it.
    ASSERT_TRUE(container()->windowHandle());
    EXPECT_EQ(container()->windowHandle()->transientParent(), main->windowHandle());
    ASSERT_TRUE(step1());
    EXPECT_EQ(child<QLabel>(step1(), "Label1")->text(), "Worksheets in the import CRF:\n(\"" + t->otherPath +
                                                            "\")\nthat are also in the current CRF\n(\"" +
                                                            ws().CrfPath + "\")");
    // A-1 and A-3-1 part B are offered with a word that the import does not copy them.
    EXPECT_EQ(step1()->entries().join('|'),
              "A|A1 - not imported, rows logged|A3|A31pA|A31pB - not imported, rows logged|A31pC|A82|B|"
              "B1|C|D|G|S1|Sp1|Sp3|Sp4");
    EXPECT_FALSE(menusOn());

    // Select All, then Clear All: nothing is checked, the first entry current.
    child<QPushButton>(step1(), "cmdSelectAll")->click();
    EXPECT_EQ(step1()->checkedEntries().size(), 16);
    child<QPushButton>(step1(), "cmdClearAll")->click();
    EXPECT_TRUE(step1()->checkedEntries().isEmpty());
    EXPECT_EQ(step1()->list()->currentRow(), 0);

    child<QPushButton>(step1(), "cmdNext")->click();
    frmImportMap* map = step2();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->windowTitle(), "Map User Defined Cost Centers");
    QTableWidget* grid = map->grid();
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Current CRF");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Import CRF");
    struct Cell {
        double line;
        const char* current;
        const char* imported;
        QColor background;
    };
    for (const Cell& c :
         {Cell{1, " 1    Cap Rel Costs-Bldg & Fixt", " 1    Cap Rel Costs-Bldg & Fixt", QColor(192, 192, 192)},
          Cell{4.01, " 4.01 Admin", " 4.01 A&G Admin", QColor(255, 192, 192)}}) {
        const int r = rowOf(map, c.line);
        EXPECT_EQ(grid->item(r, 0)->text(), QString(c.current));
        EXPECT_EQ(grid->item(r, 0)->background().color(), QColor(0, 255, 255));
        EXPECT_EQ(grid->item(r, 1)->text(), QString(c.imported));
        EXPECT_EQ(grid->item(r, 1)->background().color(), c.background);
    }

    // Next with nothing checked.
    child<QPushButton>(map, "cmdNext")->click();
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "No worksheets were selected for import.  Please select one or more worksheets.");
    EXPECT_EQ(user().boxes[0].title, "No Worksheets Selected");

    // Back keeps the mapping window; A, A-1 and D are chosen; Next runs them.
    child<QPushButton>(map, "cmdBack")->click();
    EXPECT_EQ(step2(), map);
    const QStringList entries = step1()->entries();
    step1()->setChecked(static_cast<int>(entries.indexOf("A")), true);
    step1()->setChecked(static_cast<int>(entries.indexOf("A1 - not imported, rows logged")), true);
    step1()->setChecked(static_cast<int>(entries.indexOf("D")), true);
    child<QPushButton>(step1(), "cmdNext")->click();
    EXPECT_EQ(step2(), map);
    user().boxes.clear();
    child<QPushButton>(map, "cmdNext")->click();
    // The other file's 4.02, 30.01 and 64.01 were offered, not mapped, and hold amounts: the
    // run ends saying that rows were left out, and the log names each.
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt,
              "The import finished with rows left out: 3 rows holding amounts in the CRF being imported were not "
              "copied.  Each is named in the View Messages window.");
    EXPECT_EQ(user().boxes[0].title, "Import Finished");
    EXPECT_EQ(user().boxes[0].buttons, mb::Exclamation);
    EXPECT_EQ(rowText(t->db(), "SELECT Salaries FROM A WHERE LineNum = 30"), "3000");
    EXPECT_EQ(rowText(t->db(), "SELECT Col_1 FROM D WHERE LineNum = 12"), "9");
    EXPECT_FALSE(ws().ImportRunning);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(container()->findChild<frmImportProgress*>(), nullptr);
    QStringList logged;
    for (const auto& r : logRows("ImportErrLog")) logged << r.form + " " + r.message;
    const QString unmapped = "Warning: The cost center '%1' was not mapped into the current CRF.  Not imported: ";
    EXPECT_EQ(logged.join('\n'),
              "A " + unmapped.arg("4.02") + "worksheet A, line 4.02, cost center 4.02, Salaries 402.\n" + "A " +
                  unmapped.arg("30.01") + "worksheet A, line 30.01, cost center 30.01, Salaries 3001.\n" + "A " +
                  unmapped.arg("64.01") + "worksheet A, line 64.01, cost center 64.01, Salaries 6401.\n" +
                  "A1 Warning: Worksheet A1 is not imported; this CRF's A1 was left as it was.");
    EXPECT_EQ(t->window->shown.size(), 1u);
    EXPECT_FALSE(menusOn());

    // Closing: No keeps both windows, Yes closes both and the container half a second later.
    user().answers = {mb::No};
    CloseContainedWindow(map);
    EXPECT_TRUE(step1() && step2());
    EXPECT_EQ(user().boxes.back().prompt, "Are you finished importing \"" + t->otherPath + "\"?");
    EXPECT_EQ(user().boxes.back().buttons, mb::YesNo | mb::Question | mb::DefaultButton2);
    user().answers = {mb::Yes};
    const size_t asked = user().boxes.size();
    CloseContainedWindow(step1());
    EXPECT_EQ(user().boxes.size(), asked + 1);  // the other window closes without a question
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(step1());
    EXPECT_FALSE(step2());
    QPointer<frmImportMDI> gone = container();
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->tmrMDIClose()->isActive());
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_TRUE(menusOn());
}

TEST_F(ImportWindows, TheMappingIsChosenCellByCellFromTheList) {
    main->trigger("mnuReportImport");
    child<QPushButton>(step1(), "cmdNext")->click();
    frmImportMap* map = step2();
    ASSERT_TRUE(map && showActive(container()));
    const int r401 = rowOf(map, 4.01);
    clickImportCell(map, r401);
    QStringList listed;
    for (int i = 0; i < map->combo()->count(); ++i) listed << map->combo()->itemText(i);
    EXPECT_EQ(listed.join('|'),
              "      (None)| 4.01 A&G Admin| 4.02 A&G Fiscal|30.01 Partial Hosp Night|64.01 Gift Shop Annex");
    EXPECT_EQ(map->combo()->currentText(), " 4.01 A&G Admin");

    // Typing is refused: the message, and the list shows the cell's cost center again, also
    // after another entry was moved to.
    QTest::keyClick(map->combo(), Qt::Key_Down);
    ASSERT_EQ(map->combo()->currentText(), " 4.02 A&G Fiscal");
    QTest::keyClick(map->combo(), Qt::Key_X);
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Text entry is invalid");
    EXPECT_EQ(map->combo()->currentText(), " 4.01 A&G Admin");

    // A real message box takes the focus, and the container may bring step 1 forward: the
    // preparer is back on the same cell of the mapping, its list open on its cost center.
    user().whileShown = [&] {
        step1()->setFocus();
        container()->area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(step1()->parentWidget()));
    };
    QTest::keyClick(map->combo(), Qt::Key_Down);
    QTest::keyClick(map->combo(), Qt::Key_Y);
    user().whileShown = nullptr;
    ASSERT_EQ(user().boxes.size(), 2u);
    EXPECT_EQ(container()->area()->activeSubWindow(), map->parentWidget());
    EXPECT_TRUE(map->combo()->isVisible());
    EXPECT_EQ(map->combo()->currentText(), " 4.01 A&G Admin");
    EXPECT_EQ(map->grid()->currentRow(), r401);

    chooseInCombo(map, " 4.02 A&G Fiscal");
    QTableWidgetItem* cell = map->grid()->item(r401, 1);
    EXPECT_EQ(cell->text(), " 4.02 A&G Fiscal");
    EXPECT_EQ(cell->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(cell->foreground().color(), QColor(255, 255, 255));
    ASSERT_TRUE(map->mapping().rowReceiving(4.02));
    EXPECT_EQ(map->mapping().rowReceiving(4.02)->current.number, 4.01);

    // "(None)" on row 1: the cell empties and white, its cost center free for another row.
    clickImportCell(map, 0);
    chooseInCombo(map, "      (None)");
    EXPECT_EQ(map->grid()->item(0, 1)->text(), "");
    EXPECT_EQ(map->grid()->item(0, 1)->background().color(), QColor(255, 255, 255));
    clickImportCell(map, 1);
    EXPECT_GE(map->combo()->findText(" 1    Cap Rel Costs-Bldg & Fixt"), 0);
    // Closing the list leaves the grid on the row it was opened on.
    map->commitCellCombo();
    EXPECT_FALSE(map->combo()->isVisible());
    EXPECT_EQ(map->grid()->currentRow(), 1);

    // A choice made in the list is taken when the focus leaves the window for step 1.
    clickImportCell(map, 2);
    EXPECT_EQ(map->combo()->currentText(), " 3    Employee Benefits");
    QTest::keyClick(map->combo(), Qt::Key_Down);
    step1()->list()->setFocus();
    EXPECT_FALSE(map->combo()->isVisible());
    EXPECT_EQ(map->grid()->item(2, 1)->text(), " 4.01 A&G Admin");

    // Every row cleared: Next refuses.
    for (int r = 0; r < map->grid()->rowCount(); ++r)
        if (map->mapping().rows()[static_cast<size_t>(r)].imported) {
            clickImportCell(map, r);
            chooseInCombo(map, "      (None)");
        }
    step1()->setChecked(0, true);
    user().boxes.clear();
    child<QPushButton>(map, "cmdNext")->click();
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "No cost centers are selected.  Please select one or more cost centers.");
    EXPECT_EQ(user().boxes[0].title, "No Cost Centers Selected");
}

// The other file can no longer be read when step 2 is to show its cost centers (a drive
// unplugged, a file changed meanwhile): the preparer is told, and step 1 stays.
TEST_F(ImportWindows, AnOtherFileThatCannotBeReadAtStepTwoIsSaidAndStepOneStays) {
    main->trigger("mnuReportImport");
    ASSERT_TRUE(step1());
    const QString changed = QFileInfo(t->otherPath).dir().filePath("changed.CRF");
    ASSERT_TRUE(QFile::copy(t->otherPath, changed));
    {
        auto d = db::Database::openReport(changed);
        d->exec("ALTER TABLE CostCenters RENAME COLUMN CCName TO Name");
    }
    ws().ImportDatabase = db::Database::openReport(changed, db::Database::Mode::ReadOnly);
    child<QPushButton>(step1(), "cmdNext")->click();
    EXPECT_FALSE(step2());
    EXPECT_TRUE(step1());
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_TRUE(user().boxes[0].prompt.startsWith("The CRF being imported could not be read.  "))
        << user().boxes[0].prompt.toStdString();
    EXPECT_EQ(user().boxes[0].title, "Invalid CRF");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Another program that holds the other file when step 2 is to show its cost centers: said as
// held, naming that file; step 1 stays, and Next shows step 2 once the file is let go.
TEST_F(ImportWindows, AnOtherFileHeldAtStepTwoIsToldAsHeldAndStepOneStays) {
    const BusyTimeout shortWait(20);
    main->trigger("mnuReportImport");
    ASSERT_TRUE(step1());
    {
        db::Database::allowHeldFileWaitAgain();
        auto other = db::Database::openReport(t->otherPath);
        other->exec("BEGIN EXCLUSIVE");
        child<QPushButton>(step1(), "cmdNext")->click();
        other->exec("ROLLBACK");
    }
    EXPECT_FALSE(step2());
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(user().boxes[0].prompt, db::Database::heldFileText(t->otherPath));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    child<QPushButton>(step1(), "cmdNext")->click();
    EXPECT_TRUE(step2());
}

TEST_F(ImportWindows, TheWizardCannotBeClosedWhileTheCopiesRunAndB1AsksFirst) {
    main->trigger("mnuReportImport");
    child<QPushButton>(step1(), "cmdNext")->click();
    frmImportMap* map = step2();
    ASSERT_TRUE(map);
    const QStringList entries = step1()->entries();
    step1()->setChecked(static_cast<int>(entries.indexOf("B1")), true);
    step1()->setChecked(static_cast<int>(entries.indexOf("G")), true);

    // B-1's links and overrides would be cleared: No stops before anything changes.
    const auto before = digestsButLogs(t->db());
    user().answers = {mb::No};
    child<QPushButton>(map, "cmdNext")->click();
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Import Worksheet B1");
    EXPECT_EQ(digestsButLogs(t->db()), before);

    // Yes runs it; a close of either window meanwhile is refused into the log.
    user().answers = {mb::Yes};
    bool tried = false;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!ws().ImportRunning || tried) return;
        tried = true;
        auto* progress = container()->findChild<frmImportProgress*>();
        ASSERT_TRUE(progress);
        EXPECT_EQ(child<QProgressBar>(progress, "pbWrkshts")->maximum(), 2);
        CloseContainedWindow(step1());
        main->recomputeMenus();
        EXPECT_FALSE(main->menuAction("mnuReport")->isEnabled());
        EXPECT_FALSE(main->menuBar()->isEnabled());
    });
    during.start();
    child<QPushButton>(map, "cmdNext")->click();
    during.stop();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(step1() && step2());
    EXPECT_TRUE(main->menuBar()->isEnabled());
    EXPECT_EQ(user().beeps, 1);
    QStringList rows;
    for (const auto& r : logRows("ImportErrLog")) rows << r.message;
    EXPECT_TRUE(rows.contains("Unable to cancel import while import is in progress.")) << rows.join('\n').toStdString();
    ASSERT_EQ(t->window->shown.size(), 1u);
}

// Another program that holds the report when Next starts the copies: the run says so once, as
// held, and imports nothing; the wizard is no longer running, so that Next runs the copies once
// the file is let go, and the wizard closes when asked.
TEST_F(ImportWindows, NextWhileAnotherProgramHoldsTheReportIsToldOnceAndTheWizardGoesOn) {
    const BusyTimeout shortWait(20);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // the report's connection takes the short wait
    main->trigger("mnuReportImport");
    child<QPushButton>(step1(), "cmdNext")->click();
    frmImportMap* map = step2();
    ASSERT_TRUE(map);
    step1()->setChecked(static_cast<int>(step1()->entries().indexOf("A")), true);
    const QString before = rowText(t->db(), "SELECT Salaries FROM A WHERE LineNum = 30");
    ASSERT_NE(before, "3000");
    user().boxes.clear();
    {
        db::Database::allowHeldFileWaitAgain();
        ReaderHoldingFile other(ws().CrfPath);
        child<QPushButton>(map, "cmdNext")->click();
    }
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(user().boxes[0].prompt, db::Database::heldFileText(ws().CrfPath));
    EXPECT_EQ(rowText(t->db(), "SELECT Salaries FROM A WHERE LineNum = 30"), before);
    EXPECT_FALSE(ws().ImportRunning);
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    EXPECT_TRUE(main->isEnabled());

    // Next again, the file let go: the copies run.
    user().boxes.clear();
    child<QPushButton>(map, "cmdNext")->click();
    ASSERT_FALSE(user().boxes.empty());
    EXPECT_EQ(user().boxes.back().title, "Import Finished");
    EXPECT_EQ(rowText(t->db(), "SELECT Salaries FROM A WHERE LineNum = 30"), "3000");

    // And the wizard closes, asking the preparer, not refusing.
    user().boxes.clear();
    user().answers = {mb::Yes};
    CloseContainedWindow(step1());
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Cancel Import?");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(step1());
    EXPECT_FALSE(step2());
}

TEST_F(ImportWindows, TheContainersOwnCloseBoxAsksOnceForBothWindows) {
    main->trigger("mnuReportImport");
    child<QPushButton>(step1(), "cmdNext")->click();
    QPointer<frmImportMDI> c = container();
    ASSERT_TRUE(c && step2());
    user().answers = {mb::No};
    EXPECT_FALSE(c->close());
    EXPECT_TRUE(step1() && step2());
    EXPECT_EQ(user().boxes.size(), 1u);
    user().answers = {mb::Yes};
    EXPECT_TRUE(c->close());
    EXPECT_EQ(user().boxes.size(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(menusOn());
}

TEST_F(ImportWindows, ImportReplacesAnOpenPrintSelectionAndAFileRefusedEndsQuietly) {
    frmSelectivePrints::showSelection(QIcon());
    ASSERT_TRUE(container());
    EXPECT_EQ(container()->windowTitle(), "Print Worksheets");
    // The menus keep Import off while the container is open; started all the same, it asks nothing.
    StartImport(main.get());
    EXPECT_TRUE(user().boxes.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(container());
    EXPECT_EQ(container()->windowTitle(), "CRF to CRF Import");
    EXPECT_EQ(container()->findChild<frmSelectivePrints*>(), nullptr);
    ASSERT_TRUE(step1());

    // Import again, this time cancelling the dialog: the earlier wizard is gone, nothing opens.
    ImportFileDialog::choose = [](QWidget*) { return QString(); };
    main->recomputeMenus();
    StartImport(main.get());
    EXPECT_FALSE(container());
    main->recomputeMenus();
    EXPECT_TRUE(menusOn());
}

}  // namespace
}  // namespace brevane::test
