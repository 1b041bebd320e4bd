#include "core/progress.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/windows/cost_center_windows.h"
#include "support/holding_program.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace brevane;
using db::Value;

namespace {

class CostCenterWindows : public ::testing::Test {
protected:
    CostCenterWindows() {
        for (const char* item : {"A", "A1", "A3", "A31pB", "A82", "B", "B1", "C"})
            EXPECT_TRUE(test::runCatalogueMake(item)) << item;
        installQtLoadedWindows();
    }
    ~CostCenterWindows() override {
        for (QWidget* w : loadedWindows()) delete w;
    }

    db::Database& db() { return n.db(); }
    test::ScriptedUser& user() { return *n.r.scope.user; }
    QString scalar(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p).debugText(); }

    frmEditCCs* openEditor() {
        OpenWorksheetForm("edit", "CCs");
        return qobject_cast<frmEditCCs*>(FindWorksheetForm("edit", "CCs"));
    }
    frmViewCCs* openView() {
        OpenWorksheetForm("view", "CCs");
        return qobject_cast<frmViewCCs*>(FindWorksheetForm("view", "CCs"));
    }
    static double lineOf(WorksheetWindow* w, int row) { return w->model()->value(row, 0).toDouble(); }
    static double currentLine(WorksheetWindow* w) { return lineOf(w, w->grd()->currentRow()); }
    static bool editable(frmEditCCs* e, double line, int column) {
        return e->model()->flags(e->model()->index(e->rowOfLine(line), column)).testFlag(Qt::ItemIsEditable);
    }
    static bool enter(frmEditCCs* e, double line, int column, const QString& text) {
        return e->model()->setData(e->model()->index(e->rowOfLine(line), column), text, Qt::EditRole);
    }
    static void highlight(frmEditCCs* e, double line) { e->grd()->mainView()->selectRow(e->rowOfLine(line)); }
    // Runs what the merge dialog should do once it is up (the command lets events run first).
    static void whenMergeDialogShows(std::function<void(frmMergeInto*)> act, int tries = 200) {
        QTimer::singleShot(5, [act, tries] {
            auto* d = qobject_cast<frmMergeInto*>(QApplication::activeModalWidget());
            if (d && d->isVisible()) return act(d);
            ASSERT_GT(tries, 0) << "the merge dialog did not show";
            whenMergeDialogShows(act, tries - 1);
        });
    }
    QStringList prompts() {
        QStringList out;
        for (const auto& b : user().boxes) out << b.prompt;
        return out;
    }

    test::NewReport n;
    test::WindowScope quiet{std::make_shared<test::RecordingWindow>()};
};

}  // namespace

TEST_F(CostCenterWindows, ViewShowsEveryCostCenterAndHandsOverToTheEditor) {
    frmViewCCs* v = openView();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "VIEW: Cost Centers Structure Table");
    EXPECT_EQ(v->objectName(), "frmViewCCs");
    EXPECT_EQ(v->model()->rowCount(), 61);
    EXPECT_EQ(lineOf(v, 14), 15);  // the CORF lines the editor hides
    EXPECT_EQ(v->model()->data(v->model()->index(3, 1), Qt::DisplayRole).toString(), "4.00");
    EXPECT_FALSE(v->cmdRecalculate()->isEnabled());
    EXPECT_FALSE(v->cmdPrint()->isEnabled());
    EXPECT_TRUE(v->cmdOpenEdit()->isEnabled());
    EXPECT_EQ(v->cmdPrevious(), nullptr);
    // Number and name on the left; group, the labels and the code on the right.
    EXPECT_TRUE(v->grd()->isColumnVisible(2, 0));
    EXPECT_FALSE(v->grd()->isColumnVisible(3, 0));
    EXPECT_TRUE(v->grd()->isColumnVisible(12, 1));
    EXPECT_FALSE(v->grd()->isColumnVisible(4, 1));
    // 600 + 3200 + 850 + 5 x 1200 + 900, and 42 for the second pane (within a pixel a column).
    EXPECT_NEAR(v->visibleColumnsWidth(), 11592, 9 * 15);

    // Opening it again brings the one window forward, although its caption does not name CCs.
    EXPECT_EQ(openView(), v);

    // Open Edit: the view closes first, so the editor opens without asking.
    v->cmdOpenEdit()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(FindWorksheetForm("view", "CCs"), nullptr);
    EXPECT_NE(FindWorksheetForm("edit", "CCs"), nullptr);
    EXPECT_TRUE(user().boxes.empty());
}

TEST_F(CostCenterWindows, EditorOpensOnlyWhenTheOtherWindowsMayClose) {
    ASSERT_NE(openView(), nullptr);
    user().answers = {mb::Cancel};
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_NE(FindWorksheetForm("view", "CCs"), nullptr);
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "This process requires all forms to be closed.  Pressing OK will close all open forms.");

    frmEditCCs* e = openEditor();  // OK this time
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FindWorksheetForm("view", "CCs"), nullptr);
    EXPECT_EQ(e->windowTitle(), "EDIT: Cost Centers Structure Table");
}

TEST_F(CostCenterWindows, EditorShowsItsLinesWithTheirLocksButtonsAndMenus) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->model()->rowCount(), 44);
    for (int r = 0; r < 44; ++r) {
        const double l = lineOf(e, r);
        EXPECT_FALSE((l >= 15 && l < 28) || (l >= 40 && l < 44)) << l;
    }
    EXPECT_FALSE(e->cmdRecalculate()->isEnabled());
    EXPECT_FALSE(editable(e, 5, 2));
    EXPECT_TRUE(editable(e, 5, 10));
    EXPECT_TRUE(editable(e, 13, 2));
    EXPECT_TRUE(editable(e, 13, 7));
    EXPECT_FALSE(editable(e, 12, 7));
    EXPECT_FALSE(editable(e, 50, 12));
    EXPECT_TRUE(editable(e, 60, 2));

    e->selectLine(4);
    EXPECT_FALSE(e->cmdDelete()->isEnabled());
    EXPECT_TRUE(e->cmdAdd()->isEnabled());

    QAction* accum = e->ButtonListBases()->findChild<QAction*>("mnuBases_3");
    ASSERT_NE(accum, nullptr);
    EXPECT_EQ(accum->text(), "3 - Accum Costs");
    e->grd()->setCurrentCell(e->rowOfLine(2), 10);
    EXPECT_TRUE(e->cellButton()->isVisible());
    EXPECT_FALSE(accum->isEnabled());
    e->grd()->setCurrentCell(e->rowOfLine(5), 10);
    EXPECT_TRUE(accum->isEnabled());
    EXPECT_TRUE(e->cmdDelete()->isEnabled());
    e->grd()->setCurrentCell(e->rowOfLine(5), 12);
    EXPECT_TRUE(e->cellButton()->isVisible());
    e->grd()->setCurrentCell(e->rowOfLine(50), 12);  // not general service: no button
    EXPECT_FALSE(e->cellButton()->isVisible());
}

TEST_F(CostCenterWindows, EditorWorksFromTheKeyboardAlone) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    e->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e));
    QTableView* left = e->grd()->frozenView();
    QTableView* right = e->grd()->mainView();
    ASSERT_NE(left, nullptr);
    auto at = [&] { return std::pair{currentLine(e), e->grd()->currentColumn()}; };
    auto press = [](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), m);
    };

    // The left pane shows "CC #" and the names whole, and does not scroll sideways.
    EXPECT_EQ(left->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(left->viewport()->width(), left->columnWidth(1) + left->columnWidth(2));

    // Right from the name crosses into the right pane, Left comes back; Tab runs along the
    // row through both panes and on to the next row.
    e->grd()->setCurrentCell(e->rowOfLine(5), 2);
    press(Qt::Key_Right);
    EXPECT_EQ(at(), (std::pair{5.0, 3}));
    EXPECT_TRUE(right->hasFocus());
    press(Qt::Key_Left);
    EXPECT_EQ(at(), (std::pair{5.0, 2}));
    EXPECT_TRUE(left->hasFocus());
    press(Qt::Key_Tab);
    EXPECT_EQ(at(), (std::pair{5.0, 3}));
    e->grd()->setCurrentCell(e->rowOfLine(5), 12);
    press(Qt::Key_Tab);
    EXPECT_EQ(at(), (std::pair{6.0, 1}));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), (std::pair{5.0, 12}));

    // F4 on a stat label opens the basis menu below the cell; Down and Enter choose from it.
    e->grd()->setCurrentCell(e->rowOfLine(5), 10);
    press(Qt::Key_F4);
    ASSERT_TRUE(e->ButtonListBases()->isVisible());
    EXPECT_TRUE(test::shownBelowCell(e->ButtonListBases(), right, e->rowOfLine(5), 10));
    QTest::keyClick(e->ButtonListBases(), Qt::Key_Down);
    QTest::keyClick(e->ButtonListBases(), Qt::Key_Return);
    EXPECT_FALSE(e->ButtonListBases()->isVisible());
    EXPECT_EQ(e->model()->value(e->rowOfLine(5), 10).toString(), "(Gross");
    EXPECT_EQ(e->model()->value(e->rowOfLine(5), 11).toString(), "Salaries)");
    // Alt+Down on the statistic code opens the code menu.
    e->grd()->setCurrentCell(e->rowOfLine(5), 12);
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->ButtonListCodes()->isVisible());
    EXPECT_TRUE(test::shownBelowCell(e->ButtonListCodes(), right, e->rowOfLine(5), 12));
    QTest::keyClick(e->ButtonListCodes(), Qt::Key_Down);
    QTest::keyClick(e->ButtonListCodes(), Qt::Key_Return);
    EXPECT_EQ(e->model()->value(e->rowOfLine(5), 12).toDouble(), 2);
    // Each opens on what the row holds: Employee Benefits' gross salaries and code 3.
    for (const auto& [column, menu, item] : {std::tuple{10, e->ButtonListBases(), "mnuBases_2"},
                                             std::tuple{12, e->ButtonListCodes(), "mnuCodes_3"}}) {
        e->grd()->setCurrentCell(e->rowOfLine(3), column);
        press(Qt::Key_F4);
        ASSERT_TRUE(menu->activeAction());
        EXPECT_EQ(menu->activeAction()->objectName(), item);
        QTest::keyClick(menu, Qt::Key_Escape);
    }
    // Where the cell has no menu, F4 opens none.
    e->grd()->setCurrentCell(e->rowOfLine(5), 7);
    press(Qt::Key_F4);
    EXPECT_FALSE(e->ButtonListBases()->isVisible());
    EXPECT_FALSE(e->ButtonListCodes()->isVisible());
}

TEST_F(CostCenterWindows, TheAddBackListOpensWithTheFocusAndTheMergeListJumpsToATypedNumber) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    e->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e));

    // In the merge dialog, typing 3 then 3 goes to 33; a pause starts a new number: 4.01 is
    // not there, so 4 stays chosen after "4", "." and "0".
    highlight(e, 30);
    QStringList chosen;
    whenMergeDialogShows([&](frmMergeInto* d) {
        QComboBox* list = d->cboCC();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        EXPECT_TRUE(list->hasFocus());
        QTest::keyClicks(list, "33");
        chosen << list->currentText();
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(list, "4.0");
        chosen << list->currentText();
        d->btnCancel()->click();
    });
    e->cmdDelete()->click();
    EXPECT_EQ(chosen, (QStringList{" 33    Group Therapy", "  4    Administrative & General"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 30"), "1");

    // Add, from the list of deleted cost centers: the list has the focus, Space checks the
    // first entry and adds it back.
    highlight(e, 11);
    whenMergeDialogShows([](frmMergeInto* d) { d->btnProceed()->click(); });
    e->cmdDelete()->click();
    ASSERT_EQ(scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 11"), "0");
    e->activateWindow();  // back from the merge dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(e));
    e->selectLine(5);
    e->cmdAdd()->click();
    ASSERT_TRUE(e->fraAddStandard()->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(e->lstAddStandard()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(e->fraAddStandard()->isVisible());
    EXPECT_EQ(scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 11"), "1");
    EXPECT_EQ(currentLine(e), 11);
}

TEST_F(CostCenterWindows, AddingAndNamingAComponent) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    e->selectLine(5);
    e->cmdAdd()->click();
    ASSERT_GE(e->rowOfLine(5.01), 0);
    EXPECT_EQ(currentLine(e), 5.01);
    EXPECT_EQ(scalar("SELECT count(*) FROM A WHERE LineNum = 5.01"), "1");
    EXPECT_TRUE(user().boxes.empty());  // no deleted lines: no question
    // It carries line 5's labels and code; its column labels, unlike line 5's, can be typed.
    EXPECT_EQ(scalar("SELECT ColLabel1 || ' ' || StatCode FROM CostCenters WHERE LineNum = 5.01"), "\"Main- 1\"");
    EXPECT_TRUE(editable(e, 5.01, 7));
    EXPECT_FALSE(editable(e, 5, 7));

    // A second Add while 5.01 has no name is refused and goes back to it.
    e->selectLine(8);
    e->cmdAdd()->click();
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "All cost center names must be completed.");
    EXPECT_EQ(user().boxes[0].title, "Incomplete entry error, table CostCenters");
    EXPECT_EQ(currentLine(e), 5.01);
    EXPECT_EQ(scalar("SELECT count(*) FROM CostCenters WHERE LineNum > 5.01 AND LineNum < 6"), "0");

    // Names: a duplicate and a blank are refused, a new one reaches the worksheets at once.
    user().boxes.clear();
    EXPECT_FALSE(enter(e, 5.01, 2, " housekeeping"));
    EXPECT_FALSE(enter(e, 5.01, 2, ""));
    EXPECT_EQ(prompts(), (QStringList{"This cost center name has already been used, please enter a unique cost center title.",
                                      "A cost center may not be blank, please enter a cost center title."}));
    EXPECT_TRUE(enter(e, 5.01, 2, "Rehab Gym"));
    // Stored with the list at once, the name leaves the row nothing to write.
    EXPECT_FALSE(e->model()->hasPendingRow());
    EXPECT_EQ(scalar("SELECT CCName FROM CostCenters WHERE LineNum = 5.01"), "\"Rehab Gym\"");
    EXPECT_EQ(scalar("SELECT CCName FROM A WHERE LineNum = 5.01"), "\"Rehab Gym\"");
    EXPECT_EQ(scalar("SELECT CCName FROM B1 WHERE LineNum = 5.01"), "\"Rehab Gym\"");

    // Closing recounts the list into Master: 61 defaults and the new one.
    ASSERT_TRUE(e->close());
    EXPECT_EQ(scalar("SELECT AllCCs FROM Master"), "62");
}

// Every road that ends an entry passes the grid's one gate: a cost center's new name is taken
// (and carried into the worksheets), or, longer than the field holds, refused and discarded.
TEST_F(CostCenterWindows, EveryRoadThatEndsAnEntryPassesTheGate) {
    const Value initial = db().scalar("SELECT CCName FROM CostCenters WHERE CCNum = 38");
    test::RoadCase c;
    c.user = &user();
    c.open = test::shownWindow([this] { return openEditor(); }, QSize());
    c.row = test::readInCaseWindow(c, [](WorksheetWindow* w) { return static_cast<frmEditCCs*>(w)->rowOfLine(38); });
    ASSERT_GE(c.row, 0);
    c.column = cccol::CCName;
    c.taken = "Gift Shop";
    c.takenShows = "Gift Shop";
    c.refused = QString(41, QLatin1Char('n'));
    c.refusal = "Error: Invalid Length Entry";
    c.stored = [this] { return scalar("SELECT CCName FROM CostCenters WHERE CCNum = 38"); };
    c.reset = [this, initial] { db().exec("UPDATE CostCenters SET CCName = ? WHERE CCNum = 38", {initial}); };
    test::walkEveryRoad(c);
}

// A name taken is stored with the list and carried into the worksheets as it is taken: when the
// row cannot be written afterwards for a cause outside its entries, the box names only what is
// not yet written, and No drops that alone; the new name stays, in the list and the worksheets.
TEST_F(CostCenterWindows, ARenameIsStoredAndNoDropsOnlyWhatTheRowHasToWrite) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    const int row = e->rowOfLine(13);
    auto shows = [&](int column) { return e->model()->data(e->model()->index(row, column), Qt::DisplayRole).toString(); };
    const QString labelShown = shows(cccol::ColLabel1), labelStored = scalar("SELECT ColLabel1 FROM CostCenters WHERE CCNum = 13");
    ASSERT_NE(labelShown, "Nurses");
    e->grd()->setCurrentCell(row, cccol::CCName);
    ASSERT_TRUE(enter(e, 13, cccol::CCName, "Gift Shop"));
    ASSERT_TRUE(enter(e, 13, cccol::ColLabel1, "Nurses"));
    e->model()->beforeRowWrite = [](int) { throw db::DbError("database or disk is full", SQLITE_FULL); };
    user().boxes.clear();
    user().answers = {mb::No};
    e->grd()->setCurrentCell(e->rowOfLine(14), cccol::CCName);
    ASSERT_EQ(user().boxes.size(), 1u);
    const QString& prompt = user().boxes[0].prompt;
    EXPECT_TRUE(prompt.startsWith("EDIT: Cost Centers Structure Table could not write line 13.00, column 'Column "
                                  "Label 1': Nurses to the report file "))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.contains("No: drop this entry; the line stays as it is stored.")) << prompt.toStdString();
    EXPECT_FALSE(e->model()->hasPendingRow());
    EXPECT_EQ(e->grd()->currentRow(), e->rowOfLine(14));
    EXPECT_EQ(shows(cccol::CCName), "Gift Shop");
    EXPECT_EQ(shows(cccol::ColLabel1), labelShown);
    EXPECT_EQ(scalar("SELECT ColLabel1 FROM CostCenters WHERE CCNum = 13"), labelStored);
    EXPECT_EQ(scalar("SELECT CCName FROM CostCenters WHERE CCNum = 13"), "\"Gift Shop\"");
    EXPECT_EQ(scalar("SELECT CCName FROM A WHERE CCNum = 13"), "\"Gift Shop\"");
    e->model()->beforeRowWrite = nullptr;
}

// A name typed while another program holds the file stays in its cell, as typing in any row does:
// the row's write says the file is held and offers to keep the window and try again (Cancel) or
// to drop the name (No); once the file is let go, the name reaches the list and the worksheets
// with its row.
TEST_F(CostCenterWindows, ANameTypedWhileTheFileIsHeldStaysAndGoesWithItsRow) {
    const test::BusyTimeout shortWait(20);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    auto shows = [&](double line) {
        return e->model()->data(e->model()->index(e->rowOfLine(line), cccol::CCName), Qt::DisplayRole).toString();
    };
    auto names = [&](double line) {
        return scalar("SELECT CCName FROM CostCenters WHERE CCNum = ?", {line}) + " " +
               scalar("SELECT CCName FROM A WHERE CCNum = ?", {line});
    };
    // Types the name with the file held, and leaves the row for line 5 answering the box.
    auto typeWhileHeld = [&](double line, const QString& name, int answer) {
        e->grd()->setCurrentCell(e->rowOfLine(line), cccol::CCName);
        user().boxes.clear();
        user().answers = {answer};
        db::Database::allowHeldFileWaitAgain();
        test::ReaderHoldingFile other(ws().CrfPath);
        ASSERT_TRUE(enter(e, line, cccol::CCName, name));
        EXPECT_EQ(shows(line), name);
        e->grd()->setCurrentCell(e->rowOfLine(5), cccol::CCName);
        ASSERT_EQ(user().boxes.size(), 1u);
        const auto& box = user().boxes[0];
        EXPECT_EQ(box.title, "Error: CRF In Use");
        EXPECT_EQ(box.buttons, mb::Exclamation | mb::NoCancel | mb::DefaultButton2);
        EXPECT_TRUE(box.prompt.contains("column 'Cost Center Name': " + name)) << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.contains(db::Database::heldFileText(ws().CrfPath))) << box.prompt.toStdString();
    };

    // Cancel: the preparer stays on the row, the name typed in it, nothing written.
    const QString named13 = names(13);
    typeWhileHeld(13, "Gift Shop", mb::Cancel);
    EXPECT_EQ(e->grd()->currentRow(), e->rowOfLine(13));
    EXPECT_EQ(shows(13), "Gift Shop");
    EXPECT_EQ(names(13), named13);
    // The file let go, leaving the row writes the name into the list and the worksheets.
    user().boxes.clear();
    e->grd()->setCurrentCell(e->rowOfLine(5), cccol::CCName);
    EXPECT_TRUE(user().boxes.empty());
    EXPECT_EQ(e->grd()->currentRow(), e->rowOfLine(5));
    EXPECT_EQ(names(13), "\"Gift Shop\" \"Gift Shop\"");

    // No: the name is dropped, the cell shows the stored one, and the preparer goes on.
    const QString named14 = names(14), shown14 = shows(14);
    typeWhileHeld(14, "Chapel", mb::No);
    EXPECT_EQ(e->grd()->currentRow(), e->rowOfLine(5));
    EXPECT_EQ(shows(14), shown14);
    EXPECT_EQ(names(14), named14);
    EXPECT_FALSE(e->model()->hasPendingRow());
}

// The editor's closing rules cannot be checked while another program holds the file: that is
// said, and the editor stays open until they can be.
TEST_F(CostCenterWindows, AnEditorWhoseRulesAHeldFileKeepsUncheckedStaysOpen) {
    const test::BusyTimeout shortWait(20);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    {
        db::Database::allowHeldFileWaitAgain();
        test::WriterTakingFileAt other(ws().db(), "FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5");
        EXPECT_FALSE(e->close());
        ASSERT_TRUE(other.taken());
    }
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(FindWorksheetForm("edit", "CCs"), e);
    EXPECT_TRUE(e->close());
}

// A name pasted longer than the field holds is refused as it is entered, in the words of every
// length refusal, and discarded; nothing reaches the list or the worksheets.
TEST_F(CostCenterWindows, ANamePastedLongerThanItsFieldIsRefusedNamedAsShown) {
    frmEditCCs* e = openEditor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(test::showActive(e));
    const QString before = scalar("SELECT CCName FROM A WHERE CCNum = 38");
    e->grd()->setCurrentCell(e->rowOfLine(38), cccol::CCName);
    QApplication::clipboard()->setText(QString(45, QLatin1Char('n')));
    test::pressKey(Qt::Key_F2);
    test::pressKey(Qt::Key_A, Qt::ControlModifier);
    test::pressKey(Qt::Key_V, Qt::ControlModifier);
    test::pressKey(Qt::Key_Return);
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "You're attempting to enter invalid data ['" + QString(45, QLatin1Char('n')) +
                                          "'].  The cell you're attempting to input or modify only accepts up to 40 "
                                          "characters.  Your entry or modification is being discarded.");
    EXPECT_EQ(user().boxes[0].title, "Error: Invalid Length Entry");
    EXPECT_EQ(scalar("SELECT CCName FROM A WHERE CCNum = 38"), before);
    EXPECT_TRUE(test::discardedIn(e->grd(), e->rowOfLine(38), cccol::CCName,
                                  db().scalar("SELECT CCName FROM CostCenters WHERE CCNum = 38").toString()));
}

TEST_F(CostCenterWindows, LabelsAndTheReconciliationColumn) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    auto b1Has = [&](const char* column) { return db().fieldNames("B1").contains(column); };
    e->grd()->setCurrentCell(e->rowOfLine(5), 10);
    e->chooseBasis(2);  // "3 - Accum Costs"
    EXPECT_TRUE(b1Has("Recon_500"));
    e->chooseBasis(0);  // "1 - Square Footage"
    EXPECT_FALSE(b1Has("Recon_500"));
    e->chooseCode(1);
    ASSERT_TRUE(e->grd()->takeEntry(EntryEnd::WriteQuietly));
    EXPECT_EQ(scalar("SELECT StatLabel1 || '/' || StatLabel2 || '/' || StatCode FROM CostCenters WHERE LineNum = 5"),
              "\"(Square/Feet)/2\"");

    // An emptied label is stored as Null.
    EXPECT_TRUE(enter(e, 13, 7, "Chapel"));
    EXPECT_TRUE(enter(e, 13, 7, "   "));
    EXPECT_TRUE(e->grd()->takeEntry(EntryEnd::WriteQuietly));
    EXPECT_EQ(scalar("SELECT ColLabel1 FROM CostCenters WHERE LineNum = 13"), "Null");
    EXPECT_TRUE(user().boxes.empty());
}

TEST_F(CostCenterWindows, AddOnAdministrativeAndGeneralAndOnAFullLine) {
    db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
              "VALUES (6.99, 6.99, 'Last of six', 699, 'G', 'U', 1)");
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);

    e->selectLine(6.99);
    e->cmdAdd()->click();
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "Unable to add more cost centers components.  This cost center has reached its maximum "
                                      "number of components.");
    EXPECT_EQ(scalar("SELECT count(*) FROM CostCenters"), "62");

    user().boxes.clear();
    e->selectLine(4);
    user().answers = {mb::Cancel};
    e->cmdAdd()->click();
    EXPECT_EQ(user().boxes.at(0).title, "Warning: Componentizing 'General & Administrative' Cost Center");
    EXPECT_GE(e->rowOfLine(4), 0);
    EXPECT_EQ(e->rowOfLine(4.01), -1);

    e->selectLine(4);
    e->cmdAdd()->click();  // OK
    EXPECT_EQ(e->rowOfLine(4), -1);
    EXPECT_GE(e->rowOfLine(4.01), 0);
    EXPECT_GE(e->rowOfLine(4.02), 0);
    EXPECT_EQ(currentLine(e), 4.02);
    EXPECT_EQ(scalar("SELECT count(*) FROM A WHERE LineNum IN (4.01, 4.02)"), "2");
}

TEST_F(CostCenterWindows, DeleteWithTheMergeDialogAndAddBack) {
    db().exec("UPDATE A SET Salaries = 100 WHERE LineNum = 30");
    db().exec("UPDATE A SET Salaries = 50 WHERE LineNum = 33");
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);

    // Merge 30 into 33.
    highlight(e, 30);
    QStringList offered;
    QString message;
    whenMergeDialogShows([&](frmMergeInto* d) {
        for (int i = 0; i < d->cboCC()->count(); ++i) offered << d->cboCC()->itemText(i);
        message = d->txtMsg()->toPlainText();
        EXPECT_EQ(d->cboCC()->currentIndex(), 0);
        d->cboCC()->setCurrentIndex(d->cboCC()->findText(" 33    Group Therapy"));
        d->btnProceed()->click();
    });
    e->cmdDelete()->click();
    ASSERT_EQ(offered.size(), 61);  // "No" and the 60 others, hidden lines included
    EXPECT_EQ(offered[0], "- No, Don't Merge -");
    EXPECT_EQ(offered[1], "  1    Cap Rel Costs-Bldg & Fixt");
    EXPECT_TRUE(offered.contains(" 20    Medical Social Services"));
    EXPECT_FALSE(offered.contains(" 30    Occupational Therapy"));
    EXPECT_EQ(message, "You are in the process of deleting Cost Center \"30 Occupational Therapy\". Do you wish to sum it's "
                       "numbers into another cost center?");
    EXPECT_EQ(scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 30"), "0");
    EXPECT_EQ(scalar("SELECT Salaries FROM A WHERE LineNum = 33"), "150");
    EXPECT_EQ(currentLine(e), 31);  // the first line at or after the deleted one

    // Delete 11 without a merge, then put it back from the list with its labels.
    highlight(e, 11);
    whenMergeDialogShows([](frmMergeInto* d) { d->btnProceed()->click(); });
    e->cmdDelete()->click();
    EXPECT_EQ(scalar("SELECT count(*) FROM CostCenters WHERE LineNum = 11"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM DeletedCCs WHERE LineNum = 11"), "1");

    user().boxes.clear();
    e->selectLine(5);
    e->cmdAdd()->click();  // Yes: from the list
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Select Cost Center To Add From List?");
    EXPECT_TRUE(e->fraAddStandard()->isVisible());
    ASSERT_EQ(e->lstAddStandard()->count(), 2);  // 11, and 30 that was deleted too
    EXPECT_EQ(e->lstAddStandard()->item(0)->text(), " 11    Medical Records & Library");
    e->lstAddStandard()->item(0)->setCheckState(Qt::Checked);
    EXPECT_FALSE(e->fraAddStandard()->isVisible());
    EXPECT_EQ(currentLine(e), 11);
    EXPECT_EQ(scalar("SELECT ColLabel1 || ' ' || StatLabel1 || ' ' || StatCode FROM CostCenters WHERE LineNum = 11"),
              "\"Medical (Time 3\"");
    EXPECT_EQ(scalar("SELECT count(*) FROM DeletedCCs WHERE LineNum = 11"), "0");
    EXPECT_EQ(scalar("SELECT CCName FROM C WHERE CCNum = 11"), "Null");  // C has no general-service rows
    EXPECT_TRUE(db().fieldNames("B1").contains("CC_1100"));
}

TEST_F(CostCenterWindows, DeleteRefusalsAndTheLastAdministrativeAndGeneralComponent) {
    db().exec("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, LineType = 'U' WHERE LineNum = 4");
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);

    // Nothing highlighted on the first row.
    e->grd()->setCurrentCell(0, 2);
    e->grd()->mainView()->clearSelection();
    e->cmdDelete()->click();
    // Line 1 highlighted.
    highlight(e, 1);
    e->cmdDelete()->click();
    EXPECT_EQ(user().beeps, 1);
    ASSERT_EQ(user().boxes.size(), 2u);
    EXPECT_EQ(user().boxes[0].title, "Error: No Cost Center Selected to Delete");
    EXPECT_EQ(user().boxes[1].prompt, "Unable to delete this Cost Center from your Cost Report.  Your request has been "
                                      "aborted.  Select OK to proceed.");

    // Closing with 4.01 alone is refused.
    user().boxes.clear();
    EXPECT_FALSE(e->close());
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_TRUE(user().boxes[0].prompt.endsWith("\n\rPlease either add a new 4.xx cost center or delete the 4.01, which "
                                                "will revert it to 4.00."));

    // Deleting the only component asks to turn it back into line 4.
    user().boxes.clear();
    highlight(e, 4.01);
    e->cmdDelete()->click();
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].title, "Warning: An 'Administrative & General' Cost Center is required");
    EXPECT_EQ(scalar("SELECT CCName FROM CostCenters WHERE LineNum = 4"), "\"Administrative & General\"");
    EXPECT_EQ(currentLine(e), 4);
    EXPECT_FALSE(e->cmdDelete()->isEnabled());
}

// Closing writes the counts of the list into the report, a disk write that can take a while
// on a busy disk: the status line says so before the write, and is hidden after it.
TEST_F(CostCenterWindows, ClosingShowsOnTheStatusLineThatTheCountsAreWritten) {
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    db().exec("UPDATE Master SET AllCCs = 0");
    QStringList countsWhenShown;
    test::StatusLineRecorded status([&](const QString&) { countsWhenShown << scalar("SELECT AllCCs FROM Master"); });
    const QStringList& shown = status.shown;
    ASSERT_TRUE(e->close());
    EXPECT_EQ(shown, QStringList({" Writing the cost-center counts", ""}));
    EXPECT_EQ(countsWhenShown, QStringList({"0", "61"}));
    EXPECT_EQ(scalar("SELECT AllCCs FROM Master"), "61");
}

TEST_F(CostCenterWindows, ClosingWaitsForNamesAndOpenViewKeepsTheEditor) {
    ASSERT_TRUE(InsertCostCenter(50.01));
    frmEditCCs* e = openEditor();
    ASSERT_NE(e, nullptr);
    e->selectLine(5);

    EXPECT_FALSE(e->close());
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "All Cost Center names must be completed");
    EXPECT_EQ(user().boxes[0].title, "Entry Error");
    EXPECT_EQ(currentLine(e), 50.01);

    e->cmdOpenView()->click();
    QCoreApplication::processEvents();
    EXPECT_NE(FindWorksheetForm("view", "CCs"), nullptr);
    EXPECT_EQ(FindWorksheetForm("edit", "CCs"), e);
    EXPECT_TRUE(e->isEnabled());

    // The name goes into the worksheets, which first closes the view; named, the editor closes.
    user().boxes.clear();
    ASSERT_TRUE(enter(e, 50.01, 2, "Gift Shop"));
    ASSERT_EQ(user().boxes.size(), 1u);
    EXPECT_EQ(user().boxes[0].prompt, "This process requires all forms to be closed.  Pressing OK will close all open forms.");
    EXPECT_EQ(FindWorksheetForm("view", "CCs"), nullptr);
    EXPECT_EQ(scalar("SELECT CCName FROM A WHERE LineNum = 50.01"), "\"Gift Shop\"");
    EXPECT_TRUE(e->close());
}
