#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a31_a82/worksheet_a31_part_a.h"
#include "worksheets/a31_a82/worksheet_a31_part_b.h"
#include "worksheets/a31_a82/worksheet_a31_part_c.h"
#include "worksheets/a31_a82/worksheet_a82.h"
#include "core/windows/numbered_lines_window.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTableView>

#include "support/window_tests.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

class A31A82Windows : public test::WorksheetWindowTest {
protected:
    A31A82Windows() {
        MAKE_A();
        MAKE_A31pA();
        MAKE_A31pB();
        MAKE_A31pC();
        MAKE_A82();
    }
    ~A31A82Windows() override { deleteWindows(); }
    const std::vector<test::ScriptedUser::Box>& boxes() { return n.r.scope.user->boxes; }

    test::NewReport n;
};

}  // namespace

// Part A opens on the first answer, as every edit window opens on a cell that takes entries:
// the first letter typed is that answer.
TEST_F(A31A82Windows, A31PartAOpensOnTheFirstAnswer) {
    auto* edit = open("edit", "A31pA");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(test::showActive(edit));
    EXPECT_EQ(edit->grd()->currentRow(), 0);
    EXPECT_EQ(edit->grd()->currentColumn(), 1);
    test::typeKeys("y");
    test::pressKey(Qt::Key_Return);
    ASSERT_TRUE(commit(edit));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(column("SELECT Answer FROM A31pA"), "\"Y\"");
}

TEST_F(A31A82Windows, A82EditAddsChecksAndResortsOnClose) {
    auto* edit = open<NumberedLinesEditWindow>("edit", "A82");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), "Edit Worksheet A82");
    EXPECT_EQ(edit->objectName(), "frmEditA82");
    EXPECT_EQ(edit->model()->rowCount(), 0);  // the TOTAL line is not shown
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());

    // Three lines entered in the order (30, B), (30, A), (7, C).
    const struct {
        const char* aLine;
        const char* id;
    } entries[] = {{"30", "B"}, {"30", "A"}, {"7", "C"}};
    for (int i = 0; i < 3; ++i) {
        edit->cmdAdd()->click();
        ASSERT_EQ(edit->model()->rowCount(), i + 1);
        EXPECT_EQ(edit->grd()->currentRow(), i);
        EXPECT_EQ(edit->grd()->currentColumn(), 1);
        ASSERT_TRUE(enter(edit, i, 1, entries[i].aLine));
        ASSERT_TRUE(enter(edit, i, 2, entries[i].id));
        ASSERT_TRUE(commit(edit));
    }
    EXPECT_EQ(column("SELECT LineNum FROM A82 ORDER BY LineNum"), "1,2,3,101");
    EXPECT_EQ(n.db().scalar("SELECT Remuneration FROM A82 WHERE LineNum = 3"), Value(0.0));  // a new line's amounts
    EXPECT_TRUE(boxes().empty());

    // Refusals: no cost center 28; a blank identifier; a negative remuneration. A negative
    // provider component is taken, and an amount with decimals is rounded with a warning.
    EXPECT_FALSE(enter(edit, 0, 1, "28"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "This A Line # is not a valid cost center");
    EXPECT_EQ(boxes()[0].title, "Error: Invalid Cost Center Entry");
    EXPECT_FALSE(enter(edit, 0, 2, ""));
    EXPECT_EQ(boxes().back().prompt, "The Cost Center / Physician Identifier may not be left blank.");
    EXPECT_FALSE(enter(edit, 0, 3, "-5"));
    EXPECT_EQ(boxes().back().prompt, "Valid entries may not be negative numbers.");
    EXPECT_TRUE(enter(edit, 0, 5, "-5"));
    EXPECT_TRUE(enter(edit, 0, 3, "1234.56"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(n.r.scope.user->beeps, 3);
    EXPECT_EQ(n.db().scalar("SELECT Remuneration FROM A82 WHERE LineNum = 1"), Value(1235.0));

    EXPECT_TRUE(edit->close());
    QCoreApplication::processEvents();
    // Numbered afresh by A line, then identifier: C, A, B; the TOTAL line keeps 101.
    EXPECT_EQ(column("SELECT CC_Phys_ID FROM A82 ORDER BY LineNum"), "\"C\",\"A\",\"B\",\"TOTAL\"");
    EXPECT_EQ(column("SELECT LineNum FROM A82 ORDER BY LineNum"), "1,2,3,101");
}

TEST_F(A31A82Windows, A82DeleteClosesTheGapAndCloseRefusesAnUnknownALine) {
    for (int i = 1; i <= 5; ++i)
        n.db().exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID) VALUES (?, 30, ?)", {i, QString("P%1").arg(i)});
    auto* edit = open<NumberedLinesEditWindow>("edit", "A82");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());

    // Nothing highlighted: the current line goes.
    edit->grd()->setCurrentCell(2, 2);
    edit->cmdDelete()->click();
    EXPECT_EQ(column("SELECT CC_Phys_ID FROM A82 ORDER BY LineNum"), "\"P1\",\"P2\",\"P4\",\"P5\",\"TOTAL\"");
    EXPECT_EQ(column("SELECT LineNum FROM A82 ORDER BY LineNum"), "1,2,3,4,101");
    EXPECT_EQ(edit->grd()->currentRow(), 2);  // the former line 4

    // Two lines highlighted: refused, nothing deleted.
    QTableView* v = edit->grd()->mainView();
    v->selectRow(0);
    v->selectionModel()->select(v->model()->index(1, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    edit->cmdDelete()->click();
    EXPECT_EQ(boxes().back().title, "Error: More Than One line Selected to Delete");
    EXPECT_EQ(n.db().scalar("SELECT Count(*) FROM A82").toInt(), 5);

    // A line holding a number that is no cost center keeps the window open.
    n.db().exec("UPDATE A82 SET \"A_Line#\" = 28 WHERE LineNum = 4");
    ASSERT_TRUE(ReloadWindow(edit));
    edit->grd()->setCurrentCell(3, 2);
    EXPECT_FALSE(edit->close());
    EXPECT_EQ(boxes().back().prompt, "This A Line # is not a valid cost center");
    EXPECT_EQ(FindWorksheetForm("edit", "A82"), edit);
}

TEST_F(A31A82Windows, A31pBRefusesAnUnknownCostCenterAndKeepsItsLimit) {
    auto* edit = open<NumberedLinesEditWindow>("edit", "A31pB");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->model()->rowCount(), 0);  // the TOTALS line is not shown
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    edit->cmdAdd()->click();
    EXPECT_EQ(test::rowText(n.db(), "SELECT SeqNum, LineNum, Col_2, Col_3, Col_4, Col_5 FROM A31pB WHERE SeqNum = 1"),
              "1|0|\"0\"|0|0|0");

    EXPECT_FALSE(enter(edit, 0, 1, "31.5"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "This line number is not a valid cost center");
    EXPECT_EQ(boxes()[0].title, "Error: Invalid 'Line #' Entry");
    EXPECT_EQ(boxes()[0].buttons, 16);
    EXPECT_EQ(n.r.scope.user->beeps, 1);
    EXPECT_TRUE(enter(edit, 0, 1, "30.004"));  // rounds to 30, a cost center
    EXPECT_TRUE(enter(edit, 0, 3, "1234.6"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(test::rowText(n.db(), "SELECT LineNum, Col_3 FROM A31pB WHERE SeqNum = 1"), "30|1235");

    for (int i = 2; i <= 24; ++i) edit->cmdAdd()->click();
    EXPECT_EQ(edit->model()->rowCount(), 24);
    EXPECT_FALSE(edit->cmdAdd()->isEnabled());
    // Deleting the second line renumbers the rest; the TOTALS line keeps 999.
    edit->grd()->setCurrentCell(1, 1);
    edit->cmdDelete()->click();
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    EXPECT_EQ(n.db().scalar("SELECT Max(SeqNum) FROM A31pB WHERE SeqNum < 999").toInt(), 23);
    EXPECT_EQ(n.db().scalar("SELECT Count(*) FROM A31pB WHERE SeqNum = 999").toInt(), 1);

    // The view window shows every line with the TOTALS line last.
    auto* view = open<ViewWorksheetWindow>("view", "A31pB");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 24);
    EXPECT_EQ(view->model()->value(23, 2), Value("TOTALS"));
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 3)) & Qt::ItemIsEditable);
}

// A file whose part B numbers have a gap (a cost center deleted by an earlier version) still
// takes a new line: it follows the last number.
TEST_F(A31A82Windows, A31pBAddFollowsTheLastNumberOverAGap) {
    n.db().exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_3, Col_4, Col_5) VALUES (1, 30, 'a', 0, 0, 0), "
                "(3, 16, 'b', 0, 0, 0)");
    auto* edit = open<NumberedLinesEditWindow>("edit", "A31pB");
    ASSERT_NE(edit, nullptr);
    edit->cmdAdd()->click();
    EXPECT_TRUE(boxes().empty()) << boxes().front().prompt.toStdString();
    EXPECT_EQ(column("SELECT SeqNum FROM A31pB ORDER BY SeqNum"), "1,3,4,999");
    EXPECT_EQ(edit->model()->rowCount(), 3);
    EXPECT_EQ(edit->grd()->currentRow(), 2);
}

TEST_F(A31A82Windows, A31pAAcceptsOnlyYesOrNo) {
    auto* edit = open<EditWorksheetWindow>("edit", "A31pA");
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->model()->flags(edit->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(enter(edit, 0, 1, "yes"));
    EXPECT_EQ(edit->model()->value(0, 1), Value("Y"));
    EXPECT_FALSE(enter(edit, 0, 1, "maybe"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt,
              "You're attempting to enter invalid data ['M'].  The cell you're attempting to input or modify only "
              "accepts Yes or No ('Y' or 'N') data.  Your entry or modification is being discarded.");
    EXPECT_EQ(boxes()[0].title, "Error: Invalid Yes/No Entry");
    EXPECT_FALSE(enter(edit, 0, 1, ""));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(n.db().scalar("SELECT Answer FROM A31pA"), Value("Y"));
}

// The one-line heading "Answer" shows whole over its narrow column, and the questions wrap
// within their rows.
TEST_F(A31A82Windows, A31pAShowsItsHeadingAndQuestionsWhole) {
    auto* edit = open<EditWorksheetWindow>("edit", "A31pA");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString().trimmed(), "Answer");
    QTableView* v = edit->grd()->mainView();
    QStyleOptionViewItem option;
    option.initFrom(v);
    option.rect = QRect(0, 0, v->columnWidth(0), v->rowHeight(0));
    const QSize question = v->itemDelegate()->sizeHint(option, edit->model()->index(0, 0));
    EXPECT_LE(question.width(), v->columnWidth(0));
    EXPECT_GE(question.height(), 2 * QFontMetrics(v->font()).height());
}

TEST_F(A31A82Windows, A31pCChecksTheWholeLine) {
    auto* edit = open<NumberedLinesEditWindow>("edit", "A31pC");
    ASSERT_NE(edit, nullptr);
    edit->cmdAdd()->click();
    EXPECT_EQ(test::rowText(n.db(), "SELECT SeqNum, Symbol, Col_3, Col_5 FROM A31pC"), "1|Null|0|0");
    // A name before a symbol is refused through the message routine; the symbol cell becomes current.
    EXPECT_FALSE(enter(edit, 0, 2, "Jane Roe"));
    EXPECT_EQ(boxes().back().prompt, "Valid Symbol entries are 'A' through 'G' only.");
    EXPECT_EQ(edit->grd()->currentColumn(), 1);
    EXPECT_FALSE(enter(edit, 0, 1, "h"));
    EXPECT_TRUE(enter(edit, 0, 1, "b"));
    EXPECT_EQ(edit->model()->value(0, 1), Value("B"));
    EXPECT_TRUE(enter(edit, 0, 3, "12.345"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    EXPECT_FALSE(enter(edit, 0, 5, "-5"));
    EXPECT_EQ(boxes().back().title, "Error: Invalid Negative 'Percentage' Entry");
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(test::rowText(n.db(), "SELECT Symbol, Col_3 FROM A31pC"), "\"B\"|12.35");

    // A line whose R/O % is empty refuses a change of its other cells.
    n.db().exec("UPDATE A31pC SET Col_5 = NULL");
    ASSERT_TRUE(ReloadWindow(edit));
    EXPECT_FALSE(enter(edit, 0, 2, "Jane Roe"));
    EXPECT_EQ(boxes().back().prompt, "Valid Percentage_2 entries are numeric only.");
    EXPECT_FALSE(edit->close());
}
