#include "a_report.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "worksheets/a/windows/a_windows.h"
#include "worksheets/b/worksheet_b1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "support/holding_program.h"
#include "support/window_tests.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

class AWindows : public test::WorksheetWindowTest {
protected:
    ~AWindows() override {
        deleteWindows();
        AWindowHooks::applyStatLinks = nullptr;
    }
    const std::vector<test::ScriptedUser::Box>& boxes() { return a.n.r.scope.user->boxes; }

    test::AReport a;
};

}  // namespace

// ------------------------------------------------------------------ A

TEST_F(AWindows, AEditTakesSalariesOfTheEnteredLinesAndUpdatesTheView) {
    auto* view = open<ViewWorksheetWindow>("view", "A");
    auto* edit = open("edit", "A");
    ASSERT_TRUE(view && edit);
    EXPECT_EQ(edit->objectName(), "frmEditA");
    EXPECT_EQ(edit->windowTitle(), "Edit Worksheet A");

    // Lines 1-14, 29-38 and 45-64: no CORF, other-provider or TOTAL line. The view has all 62.
    EXPECT_EQ(edit->model()->rowCount(), 14 + 10 + 20);
    EXPECT_EQ(rowOf(edit, 15), -1);
    EXPECT_EQ(rowOf(edit, 40), -1);
    EXPECT_EQ(edit->model()->value(edit->model()->rowCount() - 1, 0).toDouble(), 64);
    EXPECT_EQ(view->model()->rowCount(), 62);
    EXPECT_EQ(view->model()->value(61, 0).toDouble(), 65);

    // Salaries of line 3: letters are refused, 1250.5 is rounded with a warning; the view
    // shows the saved row.
    const int row3 = rowOf(edit, 3);
    edit->grd()->setCurrentCell(row3, 3);
    EXPECT_FALSE(enter(edit, row3, 3, "abc"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Entry Error");
    EXPECT_TRUE(enter(edit, row3, 3, "1250.5"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    EXPECT_TRUE(enter(edit, row3, 4, "-1250"));
    EXPECT_EQ(shown(edit, row3, 4), "(1,250)");
    EXPECT_EQ(shown(view, rowOf(view, 3), 3), "0");  // nothing written while the row is current
    edit->grd()->setCurrentCell(row3 + 1, 3);      // leaving the row writes it
    EXPECT_EQ(a.cell("A", "Salaries", 3).toDouble(), 1251);
    EXPECT_EQ(shown(view, rowOf(view, 3), 3), "1251");
    EXPECT_EQ(shown(view, rowOf(view, 3), 4), "-1250");

    // A cleared cell is saved as 0.
    EXPECT_TRUE(enter(edit, row3, 3, ""));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(a.cell("A", "Salaries", 3).debugText(), "0");  // not Null
}

TEST_F(AWindows, AAmountsAreTypedInTheFormsTheGridShows) {
    auto* edit = open("edit", "A");
    ASSERT_NE(edit, nullptr);
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    QTableView* grid = edit->grd()->mainView();
    // Keys as the preparer types them: the first opens the cell's editor, Enter takes the entry.
    auto type = [grid](const QString& text) {
        for (const QChar c : text) QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid,
                                                   c.toLatin1());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Return);
    };
    const struct {
        double line;
        int column;
        const char* typed;
        double stored;
    } entries[] = {{3, 3, "1,234", 1234}, {3, 4, "$5,000", 5000}, {5, 3, "(500)", -500}, {5, 4, "-$1,250.40", -1250}};
    for (const auto& e : entries) {
        edit->grd()->setCurrentCell(rowOf(edit, e.line), e.column);
        type(QString::fromLatin1(e.typed));
        ASSERT_TRUE(commit(edit)) << e.typed;
    }
    EXPECT_EQ(a.cell("A", "Salaries", 3).toDouble(), 1234);
    EXPECT_EQ(a.cell("A", "Other", 3).toDouble(), 5000);
    EXPECT_EQ(a.cell("A", "Salaries", 5).toDouble(), -500);
    EXPECT_EQ(a.cell("A", "Other", 5).toDouble(), -1250);  // rounded to whole dollars, with the warning
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Entry Warning");

    // An exponent is no amount: refused, and the cell keeps its value.
    edit->grd()->setCurrentCell(rowOf(edit, 3), 3);
    type("1e3");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].title, "Entry Error");
    EXPECT_TRUE(boxes()[1].prompt.contains("['1e3']"));
    test::pressKey(Qt::Key_Escape);  // the text typed stays until taken back
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(a.cell("A", "Salaries", 3).toDouble(), 1234);
}

TEST_F(AWindows, ASalariesOfCostCenters1And2AreLockedWithTheLockedCellText) {
    auto* edit = open("edit", "A");
    ASSERT_NE(edit, nullptr);
    auto editable = [&](double line, int col) {
        return bool(edit->model()->flags(edit->model()->index(rowOf(edit, line), col)) & Qt::ItemIsEditable);
    };
    EXPECT_FALSE(editable(1, 3));
    EXPECT_FALSE(editable(2, 3));
    EXPECT_TRUE(editable(1, 4));
    EXPECT_TRUE(editable(3, 3));
    EXPECT_FALSE(editable(3, 2));

    // Typing into the salaries of line 2 is refused with the text; the cell keeps its value.
    edit->grd()->setCurrentCell(rowOf(edit, 2), 3);
    QTest::keyClicks(edit->grd()->mainView(), "5");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "The cell you are attempting to input or modify does not accept changes.");
    EXPECT_EQ(a.n.r.scope.user->beeps, 1);
    EXPECT_FALSE(edit->model()->hasPendingRow());
    EXPECT_EQ(a.cell("A", "Salaries", 2).toDouble(), 0);
}

TEST_F(AWindows, ASalaryChangeRefreshesLinkedStatisticsOnlyWhenALinkExists) {
    int applied = 0;
    AWindowHooks::applyStatLinks = [&] { ++applied; };
    MAKE_StatLinks();
    auto* edit = open("edit", "A");
    ASSERT_NE(edit, nullptr);
    const int row = rowOf(edit, 4);

    ASSERT_TRUE(enter(edit, row, 3, "100"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(applied, 0);  // no link from the salaries of A

    a.db().exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 3)");
    ASSERT_TRUE(enter(edit, row, 4, "100"));  // Other only
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(applied, 0);
    ASSERT_TRUE(enter(edit, row, 3, "200"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(enter(edit, row, 4, "300"));  // the flag was cleared with the save
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(applied, 1);
}

// A saved row shows in the open A view window, also when a salary changed and the linked
// statistics were written, without the view reading the whole of A again.
TEST_F(AWindows, ASavedSalaryShowsInTheViewWithoutAReloadOfA) {
    int applied = 0;
    AWindowHooks::applyStatLinks = [&] { ++applied; };
    MAKE_StatLinks();
    a.db().exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (0, 3)");
    auto* view = open<ViewWorksheetWindow>("view", "A");
    auto* edit = open("edit", "A");
    ASSERT_TRUE(view && edit);
    const int row = rowOf(edit, 4);
    for (const int column : {3, 4}) {  // Salaries, then Other
        QSignalSpy reloads(view->model(), &QAbstractItemModel::modelReset);
        ASSERT_TRUE(enter(edit, row, column, "700"));
        ASSERT_TRUE(commit(edit));
        EXPECT_EQ(reloads.count(), 0) << column;
        EXPECT_EQ(view->model()->value(rowOf(view, 4), column).toDouble(), 700) << column;
    }
    EXPECT_EQ(applied, 1);
}

TEST_F(AWindows, AViewHoldsItsLeftPaneWhileTheAmountsScroll) {
    auto* view = open<ViewWorksheetWindow>("view", "A");
    ASSERT_NE(view, nullptr);
    WorksheetGrid* g = view->grd();
    ASSERT_EQ(g->splitCount(), 2);
    for (int c = 0; c < 10; ++c) {
        EXPECT_EQ(g->isColumnVisible(c, 0), c < 3) << c;
        EXPECT_EQ(g->isColumnVisible(c, 1), c >= 3) << c;
    }
    EXPECT_EQ(g->headerLines(), 4);
    EXPECT_EQ(g->frozenView()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(view->model()->flags(view->model()->index(3, 0)) & Qt::ItemIsEditable);

    view->resize(400, 300);
    view->show();
    QCoreApplication::processEvents();
    QScrollBar* across = g->mainView()->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    const int before = g->frozenView()->columnViewportPosition(0);
    across->setValue(across->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(g->frozenView()->columnViewportPosition(0), before);
    EXPECT_EQ(g->frozenView()->horizontalScrollBar()->value(), 0);
    EXPECT_LT(g->mainView()->columnViewportPosition(3), 0);  // the amounts did move
}

TEST_F(AWindows, NextAndPreviousFromALeadToA1AndOn) {
    auto* edit = open("edit", "A");
    auto* view = open<ViewWorksheetWindow>("view", "A");
    ASSERT_TRUE(edit && view);
    EXPECT_FALSE(edit->cmdPrevious()->isEnabled());
    EXPECT_FALSE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());
    EXPECT_FALSE(view->cmdPrevious()->isEnabled());
    EXPECT_EQ(edit->cmdNext()->toolTip(), "Open A-1 For Edit");
    EXPECT_EQ(view->cmdNext()->toolTip(), "Open A-1 For View");

    QTest::mouseClick(edit->cmdNext(), Qt::LeftButton);
    auto* a1 = dynamic_cast<EditWorksheetWindow*>(FindWorksheetForm("Edit", "A1"));
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->objectName(), "frmEditA1");
    EXPECT_EQ(a1->cmdPrevious()->toolTip(), "Open A For Edit");
    EXPECT_EQ(a1->cmdNext()->toolTip(), "Open A-3 For Edit");
    QTest::mouseClick(a1->cmdNext(), Qt::LeftButton);
    auto* a3 = dynamic_cast<EditWorksheetWindow*>(FindWorksheetForm("Edit", "A3"));
    ASSERT_NE(a3, nullptr);
    EXPECT_EQ(a3->cmdPrevious()->toolTip(), "Open A-1 For Edit");
}

// ------------------------------------------------------------------

// In A's edit grid Tab leaves the grid for the next control, taking the entry with it.
TEST_F(AWindows, ATabLeavesTheEditGrid) {
    auto* edit = open("edit", "A");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(test::showActive(edit));
    const int row3 = rowOf(edit, 3);
    edit->grd()->setCurrentCell(row3, 3);
    test::typeKeys("45");
    test::pressKey(Qt::Key_Tab);
    EXPECT_FALSE(edit->grd()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(edit->model()->value(row3, 3).toDouble(), 45);
    EXPECT_EQ(edit->grd()->currentColumn(), 3);

    edit->grd()->setCurrentCell(row3, 4);
    test::pressKey(Qt::Key_Tab);  // no editor open
    EXPECT_FALSE(edit->grd()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(edit->grd()->currentColumn(), 4);
}

// Add runs with the window disabled; when it returns, the keys go to the new line.
TEST_F(AWindows, A1AddLeavesTheFocusOnTheNewLine) {
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(test::showActive(edit));
    QTest::mouseClick(edit->cmdAdd(), Qt::LeftButton);
    ASSERT_EQ(edit->model()->rowCount(), 1);
    EXPECT_EQ(QApplication::focusWidget(), edit->grd()->mainView());
    test::typeKeys("Rent");
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(edit->model()->value(0, 1), Value("Rent"));
}

// A-1 says in plain words what it could not write or read: its lines numbered again as it opens
// (that they were not, why, and that opening the window again numbers them; a file another
// program holds told as held), and its lines shown again (after Add or Delete, say).
TEST_F(AWindows, A1SaysInPlainWordsWhatItCouldNotWriteOrRead) {
    a.a1(3, Value(), Value(), Value(), Value());  // to be numbered 1 as the window opens
    const test::BusyTimeout shortWait(20);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    const QString notRenumbered = "The lines of worksheet A-1 were not renumbered as the window opened: they keep the "
                                  "numbers they had.\n\n";
    struct Case {
        const char* what;
        std::function<std::function<void()>()> refuse;  // the refusal begun, and what ends it
        QString title, prompt;
    };
    const Case cases[] = {
        {"a read-only file",
         [this] {
             a.db().exec("PRAGMA query_only = 1");
             return std::function<void()>([this] { a.db().exec("PRAGMA query_only = 0"); });
         },
         "Error: A-1 Lines Not Renumbered",
         notRenumbered + "The report file cannot be changed: the file or its folder is read-only.\n\nClose this "
                         "window and open it again once the cause is put right; it renumbers the lines as it opens."},
        {"a file another program holds",
         [this] {
             // A reader: the window's own reads go on, its write cannot be committed.
             auto other = std::make_shared<test::ReaderHoldingFile>(a.n.r.path());
             return std::function<void()>([other] { other->release(); });
         },
         "Error: CRF In Use",
         notRenumbered + "The file " + a.n.r.path() + " is in use by another program (a backup or a database "
                         "browser, for instance), which held it longer than Brevane 2088 waits.\n\nClose this window "
                         "and open it again once that program has let the file go; it renumbers the lines as it opens."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a.n.r.scope.user->boxes.clear();
        const std::function<void()> end = c.refuse();
        auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
        end();
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, c.title);
        EXPECT_EQ(boxes()[0].prompt, c.prompt);
        EXPECT_EQ(a.cell("A1", "LineNum", 3).debugText(), "3");
        delete edit;
    }
    // Opened again, it numbers them.
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(a.db().scalar("SELECT LineNum FROM A1 WHERE LineNum < 30").toInt(), 1);

    a.db().exec("DROP TABLE A1");
    EXPECT_FALSE(edit->SetGrd());
    EXPECT_EQ(edit->lastError(), "The report file has no table A1: it is damaged or incomplete.");
}

TEST_F(AWindows, A1AddEnterAndSaveReclassifiesAAtOnce) {
    auto* viewA = open<ViewWorksheetWindow>("view", "A");
    auto* viewA1 = open<ViewWorksheetWindow>("view", "A1");
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_TRUE(viewA && viewA1 && edit);
    EXPECT_EQ(edit->model()->rowCount(), 0);
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());

    edit->cmdAdd()->click();
    ASSERT_EQ(edit->model()->rowCount(), 1);
    EXPECT_EQ(edit->model()->value(0, 0).toDouble(), 1);
    EXPECT_EQ(edit->grd()->currentColumn(), 1);
    for (int c : {4, 5, 7, 8}) EXPECT_EQ(shown(edit, 0, c), "") << c;  // blank, not 0

    ASSERT_TRUE(enter(edit, 0, 1, "Move rent"));
    ASSERT_TRUE(enter(edit, 0, 2, "b"));
    EXPECT_EQ(edit->model()->value(0, 2), Value("B"));
    EXPECT_FALSE(enter(edit, 0, 4, "12.5"));  // no cost center 12.5
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "This CCNum is not a valid cost center");
    EXPECT_EQ(boxes()[0].title, "Error: Invalid 'CCNum' Entry");
    EXPECT_EQ(boxes()[0].buttons, mb::Critical);
    EXPECT_EQ(edit->grd()->currentColumn(), 4);
    ASSERT_TRUE(enter(edit, 0, 4, "4"));
    ASSERT_TRUE(enter(edit, 0, 5, "500"));
    ASSERT_TRUE(enter(edit, 0, 7, "5"));
    ASSERT_TRUE(enter(edit, 0, 8, "500"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(boxes().size(), 1u);  // balanced: the calculations say nothing

    // A-1's total and A's reclassifications follow at once, in the open views.
    EXPECT_EQ(shown(viewA1, rowOf(viewA1, 30), 5), "500");
    EXPECT_EQ(shown(viewA1, rowOf(viewA1, 30), 8), "500");
    EXPECT_EQ(shown(viewA1, 0, 3), "Administrative & General");
    EXPECT_EQ(shown(viewA1, 0, 6), "Maintenance & Repairs");
    EXPECT_EQ(shown(viewA, rowOf(viewA, 4), 6), "500");
    EXPECT_EQ(shown(viewA, rowOf(viewA, 5), 6), "-500");
    EXPECT_EQ(a.cell("A1", "Code", 1), Value("B"));
}

// Every road that ends an entry passes the grid's one gate: in Edit A a salary typed is taken
// or, letters, refused and kept in its cell to correct; in Edit A-1 a cost-center number that is
// no cost center likewise, the amounts beside it untouched.
TEST_F(AWindows, EveryRoadThatEndsAnEntryPassesTheGate) {
    SCOPED_TRACE("Edit A");
    test::RoadCase c;
    c.user = a.n.r.scope.user.get();
    c.open = test::shownWindow([this] { return open("edit", "A"); });
    c.row = test::readInCaseWindow(c, [](WorksheetWindow* w) { return rowOf(w, 3); });
    ASSERT_GE(c.row, 0);
    c.column = 3;
    c.taken = "1111";
    c.takenShows = "1,111";
    c.refused = "abc";
    c.refusal = "Entry Error";
    c.stored = [this] { return a.cell("A", "Salaries", 3).debugText(); };
    c.reset = [this] { a.db().exec("UPDATE A SET Salaries = 0 WHERE CCNum = 3"); };
    test::walkEveryRoad(c);
}

TEST_F(AWindows, EveryRoadThatEndsAnA1EntryPassesTheGate) {
    a.a1(1, 4.0, 500.0, 5.0, 500.0);
    a.a1(2, 4.0, 100.0, 5.0, 100.0);
    a.a1(3, 4.0, 50.0, 5.0, 50.0);
    test::RoadCase c;
    c.user = a.n.r.scope.user.get();
    c.open = test::shownWindow([this] { return open<NumberedLinesEditWindow>("edit", "A1"); });
    c.row = 1;  // line 2, between lines 1 and 3
    c.column = 7;  // Down CC Line #
    c.taken = "31";
    c.takenShows = "31.00";
    c.refused = "77";
    c.refusal = "Error: Invalid 'CCNum' Entry";
    c.stored = [this] { return a.cell("A1", "DnCCNum", 2).debugText(); };
    c.reset = [this] { a.db().exec("UPDATE A1 SET DnCCNum = 5"); };
    test::walkEveryRoad(c);
    EXPECT_EQ(a.cell("A1", "DnAmount", 2).toDouble(), 100);
}

// Two amounts typed on line 3, the second still in its cell's editor, and then a click on
// another window: both are written, nothing is lost, and back in Edit A the cell shows it.
TEST_F(AWindows, TypingIsTakenWhenThePreparerClicksAnotherWindow) {
    auto* edit = open("edit", "A");
    ASSERT_NE(edit, nullptr);
    edit->resize(900, 400);
    ASSERT_TRUE(test::showActive(edit));
    const int row3 = rowOf(edit, 3);
    test::clickCell(edit->grd()->mainView(), row3, 3);
    test::typeKeys("1111");
    test::clickCell(edit->grd()->mainView(), row3, 4);
    test::typeKeys("2222");
    ASSERT_TRUE(test::showActive(test::otherWindow()));
    EXPECT_EQ(a.cell("A", "Salaries", 3).toDouble(), 1111);
    EXPECT_EQ(a.cell("A", "Other", 3).toDouble(), 2222);
    ASSERT_TRUE(test::showActive(edit));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(edit, row3, 4), "2,222");
    EXPECT_TRUE(test::onlyCellOfTheKeys(edit->grd(), row3, 4));
    EXPECT_TRUE(boxes().empty());
}

// A new A-1 line typed across (explanation, code, cost center, then an amount): the first Escape
// takes back only the amount being typed, the second the whole line, as it is stored.
TEST_F(AWindows, A1TheFirstEscapeTakesBackTheAmountTheSecondTheLine) {
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);
    edit->resize(900, 400);
    ASSERT_TRUE(test::showActive(edit));
    edit->cmdAdd()->click();
    ASSERT_TRUE(test::showActive(edit));
    ASSERT_EQ(edit->grd()->currentColumn(), 1);
    for (const char* typed : {"Move rent", "B", "4"}) {
        test::typeKeys(typed);
        test::pressKey(Qt::Key_Tab);
    }
    test::typeKeys("777");
    test::pressKey(Qt::Key_Escape);
    EXPECT_EQ(shown(edit, 0, 1), "Move rent");
    EXPECT_EQ(shown(edit, 0, 2), "B");
    EXPECT_EQ(shown(edit, 0, 4), "4.00");
    EXPECT_EQ(shown(edit, 0, 5), "");
    EXPECT_TRUE(edit->model()->hasPendingRow());
    EXPECT_TRUE(test::onlyCellOfTheKeys(edit->grd(), 0, 5));
    test::pressKey(Qt::Key_Escape);
    EXPECT_EQ(shown(edit, 0, 1), "");
    EXPECT_EQ(shown(edit, 0, 2), "");
    EXPECT_FALSE(edit->model()->hasPendingRow());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AWindows, A1SaveCollectsTheRecalculationMessagesIntoOneBoxAndKeepsAnAmountWithoutCostCenter) {
    open<ViewWorksheetWindow>("view", "A");
    open<ViewWorksheetWindow>("view", "A1");
    a.a1(1, 4.0, 500.0, Value(), Value());
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);

    // A decrease of 300 typed with cost center 0: unbalanced, and an amount without a cost center.
    ASSERT_TRUE(enter(edit, 0, 7, "0"));
    ASSERT_TRUE(enter(edit, 0, 8, "300"));
    ASSERT_TRUE(commit(edit));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Recalculation Messages");
    EXPECT_EQ(boxes()[0].buttons, mb::Critical);
    EXPECT_TRUE(boxes()[0].prompt.startsWith("Error: DnAmount Without Cost Center Entry\nThere is a decrease amount "
                                             "entered on line 1which"))
        << boxes()[0].prompt.toStdString();
    EXPECT_TRUE(boxes()[0].prompt.contains("Error: Worksheet A1 Not In Balance\nFederal regulations require that the "
                                           "sum of Worksheet A1's increases equals the sum of its deceases.  "
                                           "[Currently, the increases sum to 500 while the decreases sum to 300.]"));
    EXPECT_EQ(a.cell("A1", "DnAmount", 1).toDouble(), 300);  // the typed amount stays
    EXPECT_EQ(a.cell("A1", "DnCCNum", 1).debugText(), "0");
}

TEST_F(AWindows, A1OpeningRenumbersAndTheCellChecksRefuseWithTheirTexts) {
    a.db().exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code) VALUES (5, 5, 'second', 'A'), (9, 9, 'third', 'A'), "
                "(2, 2, 'first', 'A')");
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(column("SELECT LineNum || '/' || SeqNum || '/' || Explanation FROM A1 ORDER BY LineNum"),
              "\"1/1/first\",\"2/2/second\",\"3/3/third\",\"30/999/TOTAL RECLASSIFICATIONS\"");
    EXPECT_EQ(edit->model()->value(2, 1), Value("third"));

    const struct {
        int column;
        const char* entry;
        const char* title;
    } refused[] = {
        {1, "", "Error: Blank EXPLANATION Item"}, {2, "", "Error: Invalid CODE Entry"},
        {2, "1", "Error: Invalid CODE Entry"},    {2, "[", "Error: Invalid CODE Entry"},
        {2, "AB", "Error: Invalid CODE Entry"},   {5, "lots", "Entry Error"},
    };
    for (const auto& c : refused) {
        const size_t before = boxes().size();
        EXPECT_FALSE(enter(edit, 0, c.column, c.entry)) << c.entry;
        ASSERT_EQ(boxes().size(), before + 1) << c.entry;
        EXPECT_EQ(boxes().back().title, c.title) << c.entry;
    }
    EXPECT_EQ(boxes()[0].prompt, "The EXPLANATION may not be left blank.  Enter any explanation before continuing.");
    EXPECT_EQ(boxes()[1].prompt, "A valid CODE [any letter from 'A' through 'Z'] must be entered.");
    EXPECT_EQ(a.n.r.scope.user->beeps, 5);  // the window's own refusals beep
    EXPECT_TRUE(enter(edit, 0, 5, "1234.56"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    EXPECT_EQ(edit->model()->value(0, 5).toDouble(), 1235);
    EXPECT_TRUE(enter(edit, 0, 4, "0"));  // 0 names no cost center
}

TEST_F(AWindows, A1DeleteClosesTheGapAndCloseWantsAnExplanation) {
    for (int i = 1; i <= 7; ++i) a.a1(i, Value(), Value(), Value(), Value());
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);
    a.db().exec("UPDATE A1 SET Explanation = 'line ' || LineNum WHERE LineNum < 30");
    ASSERT_TRUE(edit->SetGrd());

    edit->grd()->setCurrentCell(3, 1);  // line 4, nothing highlighted
    edit->cmdDelete()->click();
    EXPECT_EQ(column("SELECT Explanation FROM A1 WHERE LineNum < 30 ORDER BY LineNum"),
              "\"line 1\",\"line 2\",\"line 3\",\"line 5\",\"line 6\",\"line 7\"");
    EXPECT_EQ(column("SELECT LineNum FROM A1 ORDER BY LineNum"), "1,2,3,4,5,6,30");
    EXPECT_EQ(edit->grd()->currentRow(), 3);
    EXPECT_EQ(edit->model()->value(3, 1), Value("line 5"));

    // A new line without an explanation keeps the window open. It has its sequence number at
    // once, after the deleted line's, which the others kept.
    edit->cmdAdd()->click();
    EXPECT_EQ(edit->model()->value(edit->grd()->currentRow(), 0).toDouble(), 7);
    EXPECT_EQ(column("SELECT SeqNum FROM A1 WHERE LineNum = 7"), "8");
    EXPECT_FALSE(edit->close());
    EXPECT_EQ(boxes().back().title, "Error: Blank EXPLANATION Item");
    EXPECT_EQ(FindWorksheetForm("Edit", "A1"), edit);
    ASSERT_TRUE(enter(edit, 6, 1, "now explained"));
    EXPECT_TRUE(edit->close());
}

TEST_F(AWindows, A1AddStopsAt29Lines) {
    for (int i = 1; i <= 28; ++i) a.a1(i, Value(), Value(), Value(), Value());
    auto* edit = open<NumberedLinesEditWindow>("edit", "A1");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    edit->cmdAdd()->click();
    EXPECT_EQ(column("SELECT MAX(LineNum) FROM A1 WHERE LineNum < 30"), "29");
    EXPECT_FALSE(edit->cmdAdd()->isEnabled());
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());
}

// ------------------------------------------------------------------

TEST_F(AWindows, A3AddGivesTheNextSubLineAndDeleteRemovesIt) {
    auto* view = open<ViewWorksheetWindow>("view", "A3");
    auto* edit = open<NumberedLinesEditWindow>("edit", "A3");
    ASSERT_TRUE(view && edit);
    EXPECT_EQ(edit->model()->rowCount(), 24);
    EXPECT_EQ(view->model()->rowCount(), 25);

    // Add and Delete only on the lines of groups 18 and 19; a group keeps one line.
    for (double line : {1.0, 13.0, 17.3, 20.0, 21.0}) {
        edit->grd()->setCurrentCell(rowOf(edit, line), 1);
        EXPECT_FALSE(edit->cmdAdd()->isEnabled()) << line;
        EXPECT_FALSE(edit->cmdDelete()->isEnabled()) << line;
    }
    edit->grd()->setCurrentCell(rowOf(edit, 18), 2);
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());

    for (int i = 0; i < 10; ++i) edit->cmdAdd()->click();
    EXPECT_EQ(column("SELECT LineNum FROM A3 WHERE LineNum >= 18 AND LineNum < 19 ORDER BY LineNum"),
              "18,18.01,18.02,18.03,18.04,18.05,18.06,18.07,18.08,18.09,18.1");
    EXPECT_EQ(a.cell("A3", "Description", 18.01), Value("Other Adjustment #18.01"));
    EXPECT_EQ(a.cell("A3", "Description", 18.1), Value("Other Adjustment #18.1"));
    EXPECT_DOUBLE_EQ(edit->model()->value(edit->grd()->currentRow(), 0).toDouble(), 18.1);
    EXPECT_EQ(edit->grd()->currentColumn(), 1);
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());
    EXPECT_EQ(rowOf(view, 18.1) >= 0, true);  // the view follows
    EXPECT_TRUE(a.cell("A3", "Amount", 18.1).isNull());

    // Deleting 18.02 moves the later sub-lines down by 0.01; group 19 is untouched.
    edit->grd()->setCurrentCell(rowOf(edit, 18.02), 1);
    edit->cmdDelete()->click();
    EXPECT_EQ(column("SELECT LineNum FROM A3 WHERE LineNum >= 18 AND LineNum < 20 ORDER BY LineNum"),
              "18,18.01,18.02,18.03,18.04,18.05,18.06,18.07,18.08,18.09,19");
    EXPECT_EQ(a.cell("A3", "Description", 18.02), Value("Other Adjustment #18.03"));
    EXPECT_DOUBLE_EQ(edit->model()->value(edit->grd()->currentRow(), 0).toDouble(), 18.02);
    EXPECT_EQ(rowOf(view, 18.1), -1);
}

TEST_F(AWindows, A3AddNeverTakesANumberThatExists) {
    // A group whose last line is 18.99 (an imported worksheet): last + 0.01 would be 19.
    a.a3(18.99, 0.0, Value());
    auto* edit = open<NumberedLinesEditWindow>("edit", "A3");
    ASSERT_NE(edit, nullptr);
    edit->grd()->setCurrentCell(rowOf(edit, 18.99), 1);
    edit->cmdAdd()->click();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(column("SELECT LineNum FROM A3 WHERE LineNum >= 18 AND LineNum < 20 ORDER BY LineNum"),
              "18,18.01,18.99,19");
}

TEST_F(AWindows, A3LocksAndChecksItsCells) {
    auto* edit = open<NumberedLinesEditWindow>("edit", "A3");
    ASSERT_NE(edit, nullptr);
    // Locked cells by line: Basis (2), Amount (3), cost-center number (5).
    const struct {
        double line;
        bool basis, amount, cc;
    } locks[] = {{1, true, false, false},   {2, false, false, false}, {3, true, false, false},
                 {5, false, false, true},   {7, false, false, true},  {13, true, true, true},
                 {15, true, true, false},   {17.3, true, true, false}, {18, false, false, false},
                 {20, true, false, true},   {21, true, false, true}};
    for (const auto& l : locks) {
        const int row = rowOf(edit, l.line);
        auto locked = [&](int c) { return !(edit->model()->flags(edit->model()->index(row, c)) & Qt::ItemIsEditable); };
        EXPECT_EQ(locked(2), l.basis) << l.line;
        EXPECT_EQ(locked(3), l.amount) << l.line;
        EXPECT_EQ(locked(5), l.cc) << l.line;
        EXPECT_FALSE(locked(1)) << l.line;
    }

    const int r = rowOf(edit, 18);
    EXPECT_TRUE(enter(edit, r, 2, "b"));
    EXPECT_EQ(edit->model()->value(r, 2), Value("B"));
    EXPECT_TRUE(enter(edit, r, 2, "ab"));
    EXPECT_EQ(edit->model()->value(r, 2), Value("AB"));
    EXPECT_FALSE(enter(edit, r, 2, "1"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error: Invalid Non-Alphanumeric Entry");
    EXPECT_EQ(boxes()[0].prompt, "You're attempting to enter invalid data ['1'].  The cell you're attempting to input "
                                 "or modify only accepts \"A\" or \"B\".  Your entry or modification is being "
                                 "discarded.");
    EXPECT_TRUE(enter(edit, r, 3, "1234.56"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    EXPECT_TRUE(enter(edit, r, 5, "7.123"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(test::rowText(a.db(), "SELECT Basis, Amount, CCNum FROM A3 WHERE LineNum = 18"), "\"AB\"|1235|7.12");

    // Cleared basis and cost-center number are stored empty; a cleared amount as 0.
    EXPECT_TRUE(enter(edit, r, 2, ""));
    EXPECT_TRUE(enter(edit, r, 5, ""));
    EXPECT_TRUE(enter(edit, r, 3, ""));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(test::rowText(a.db(), "SELECT Basis, Amount, CCNum FROM A3 WHERE LineNum = 18"), "Null|0|Null");

    // A description of 37 characters is refused, and closing on such a line is too.
    const QString longText(37, QLatin1Char('x'));
    EXPECT_TRUE(enter(edit, r, 1, QString(36, QLatin1Char('x'))));
    EXPECT_FALSE(enter(edit, r, 1, longText));
    EXPECT_EQ(boxes().back().title, "Error: Invalid Length Entry");
    EXPECT_EQ(boxes().back().prompt, "You're attempting to enter invalid data ['" + longText +
                                         "'].  The cell you're attempting to input or modify only accepts up to 36 "
                                         "characters.  Your entry or modification is being discarded.");
    ASSERT_TRUE(commit(edit));
    a.db().exec("UPDATE A3 SET Description = ? WHERE LineNum = 18", {longText});
    ASSERT_TRUE(edit->SetGrd());
    edit->grd()->setCurrentCell(r, 1);
    EXPECT_FALSE(edit->close());
    EXPECT_EQ(boxes().back().title, "Error: Invalid Length Entry");
    EXPECT_EQ(FindWorksheetForm("Edit", "A3"), edit);
}
