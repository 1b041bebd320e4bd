/*
 * Opens the view and edit windows of the S worksheets and drives them as a user would, by choosing
 * cells, typing entries and clicking buttons, then compares the grid with the tables. An entry is
 * first checked and put in the window's model; the tests commit the row before they read the
 * table. Messages go to a scripted user, whose recorded boxes and beeps are read back. Buttons and
 * captions follow the current line, so the tests move the current cell before they look at them.
 * The S1 tests also cover the two intermediary boxes and the reload of a window that was inactive
 * during a calculation.
 */
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/worksheet_s1.h"
#include "worksheets/s/worksheet_s_part1.h"
#include "worksheets/s/worksheet_s_part3.h"
#include "worksheets/s/worksheet_s_part4.h"
#include "worksheets/s/windows/s_windows.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "support/window_tests.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {

// Gives each test a new report with the S tables already made, and sees that windows and the
// recalculation hook do not outlive it.
class SWindows : public test::WorksheetWindowTest {
protected:
    SWindows() {
        // The member n is constructed before this body runs, so the report is there for the
        // makers. Sp1 must come before Sp3, whose label depends on it.
        MAKE_HeaderLines();
        MAKE_Sp1();
        MAKE_Sp3();
        MAKE_Sp4();
        MAKE_S1();
    }
    ~SWindows() override {
        // The windows must go here: n is destroyed right after this body and before the base class
        // destructor runs, so windows left to the base would outlive their report.
        deleteWindows();
        // The hook is shared by all tests, so one set by a test would still be called in the next.
        WorksheetWindowHooks::recalculate = nullptr;
    }
    // A reference to the live list, which grows with each message. To tell whether an action
    // raised a box, note the size before it.
    const std::vector<test::ScriptedUser::Box>& boxes() { return n.r.scope.user->boxes; }

    test::NewReport n;
};

}  // namespace

// ------------------------------------------------------------------ S Part I view

TEST_F(SWindows, Sp1ViewCaptionsFollowTheCurrentLineAndNothingCanBeChanged) {
    auto* view = open<frmViewSp1>("view", "Sp1");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "View Worksheet Sp1");
    EXPECT_EQ(view->objectName(), "frmViewSp1");
    ASSERT_EQ(view->model()->rowCount(), 9);
    EXPECT_EQ(view->grd()->splitCount(), 2);  // line number and label held on the left
    // The arguments are the column and then the split: column 1 is in the left split 0, and column
    // 2 appears only in the right split 1.
    EXPECT_TRUE(view->grd()->isColumnVisible(1, 0));
    EXPECT_FALSE(view->grd()->isColumnVisible(2, 0));
    EXPECT_TRUE(view->grd()->isColumnVisible(2, 1));
    EXPECT_EQ(view->grd()->headerLines(), 4);
    EXPECT_FALSE(view->cmdRecalculate()->isEnabled());
    // Grid columns count from 0 and begin with line number and label, so Col_1 is grid column 2,
    // Col_2 is 3 and so on. The window starts on the first data column.
    EXPECT_EQ(view->grd()->currentColumn(), 2);
    EXPECT_EQ(shown(view, 0, 2), "Mercy Outpatient");

    const struct {
        double line;
        std::vector<std::pair<const char*, const char*>> columns;  // Col_1 to Col_5: subtitle, caption
    } cases[] = {
        {1, {{"", "Name"}, {"", "N/A"}, {"", "N/A"}, {"", "N/A"}, {"", "N/A"}}},
        {1.02, {{"", "City"}, {"", "State"}, {"", "Zip"}, {"", "N/A"}, {"", "N/A"}}},
        {2,
         {{"1", "Provider No."},
          {"2", "Type of Control #"},
          {"3", "Type of Control Description"},
          {"4", "Type of Provider"},
          {"5", "Date Certified"}}},
        {4, {{"", "Answer"}, {"", "N/A"}, {"", "N/A"}, {"", "N/A"}, {"", "N/A"}}},
    };
    for (const auto& c : cases) {
        const int row = rowOf(view, c.line);
        ASSERT_GE(row, 0);
        // The move to another line is what changes the captions of Col_1 to Col_5; the caption of
        // the label column must stay as it is.
        view->grd()->setCurrentCell(row, 3);
        EXPECT_EQ(view->spec().columns[1].caption, "Description");
        for (int i = 0; i < 5; ++i) {
            const auto& col = view->spec().columns[static_cast<size_t>(i + 2)];
            EXPECT_EQ(col.subtitle, c.columns[static_cast<size_t>(i)].first) << c.line << " column " << i + 2;
            EXPECT_EQ(col.caption, c.columns[static_cast<size_t>(i)].second) << c.line << " column " << i + 2;
            // The header shows the caption's words and, last, the subtitle.
            const QString header = view->model()->columnCaption(i + 2).simplified();
            EXPECT_TRUE(header.endsWith(col.subtitle)) << header.toStdString();
            // Looks for the caption's first word only, such as "Type" for "Type of Control #".
            EXPECT_TRUE(header.contains(col.caption.section(' ', 0, 0))) << header.toStdString();
        }
        // Covers the line number and the label as well as the five data columns.
        for (int column = 0; column < 7; ++column) EXPECT_FALSE(editable(view, row, column));
    }

    // Rows are 600 twips high and cannot be dragged below 210.
    EXPECT_NEAR(view->grd()->rowHeight(), 600, 15);
    emit view->grd()->rowResized(100);  // the user drags a row to 100 twips
    // The 100 twips are raised to the minimum. At 96 dots per inch a pixel is 15 twips, so 210 is
    // 14 pixels, and the bounds of 210 to 230 leave room for rounding to whole pixels at other
    // resolutions.
    EXPECT_GE(view->grd()->rowHeight(), 210);
    EXPECT_LT(view->grd()->rowHeight(), 230);

    // A reload (as after the provider-information dialog) shows the new name.
    n.db().exec("UPDATE Sp1 SET Col_1 = 'Mercy Clinic' WHERE LineNum = 1");
    // The UPDATE went past the window, so the new name reaches the grid through this reload. The
    // current column has to survive it.
    RefreshWorksheetForm("View", "Sp1");
    EXPECT_EQ(shown(view, 0, 2), "Mercy Clinic");
    EXPECT_EQ(view->grd()->currentColumn(), 2);
}

TEST_F(SWindows, Sp1AndSp3ViewsPrintSPartsIToIII) {
    // Kept in a variable of its own because the recorded jobs are read from it after the clicks.
    auto printer = std::make_shared<test::RecordingPrinter>();
    test::PrinterScope scope(printer);
    for (const char* item : {"Sp1", "Sp3"}) {
        auto* view = open<ViewWorksheetWindow>("view", item);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->cmdPrint()->isEnabled());
        view->cmdPrint()->click();
    }
    EXPECT_TRUE(boxes().empty());
    ASSERT_EQ(printer->jobs.size(), 2u);
    // Either view prints the same combined document, so two clicks give two jobs with one file
    // name. fileName() drops the folder, which may differ between runs.
    for (const auto& job : printer->jobs) EXPECT_EQ(QFileInfo(job.documentName).fileName(), "Spx.prt");
}

// ------------------------------------------------------------------ S Part III view

TEST_F(SWindows, Sp3ViewShowsTheSettlementLineWithoutAnEditWindow) {
    n.db().exec("UPDATE Sp3 SET Title18 = -1234.5");
    auto* view = open<ViewWorksheetWindow>("view", "Sp3");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "View Worksheet Sp3");
    EXPECT_EQ(view->objectName(), "frmViewSp3");
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(shown(view, 0, 1), "MENTAL HEALTH PROVIDER");
    EXPECT_EQ(shown(view, 0, 2), "-1234.5");  // a Double as it stands
    EXPECT_EQ(view->grd()->headerLines(), 3);
    EXPECT_EQ(view->spec().columns[2].caption, "Title XVIII Part B");
    // S Part III has no edit window, so the view's button for it is disabled and none can be
    // found.
    EXPECT_FALSE(view->cmdOpenEdit()->isEnabled());
    EXPECT_FALSE(editable(view, 0, 2));
    EXPECT_EQ(FindWorksheetForm("edit", "Sp3"), nullptr);
}

// ------------------------------------------------------------------ S Part IV

TEST_F(SWindows, Sp4EditChecksEachEntryWithItsOwnMessages) {
    auto* edit = open<frmEditSp4>("edit", "Sp4");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), "Edit Worksheet Sp4");
    // The total line is computed, so the edit window leaves it out: 28 of the table's 29 lines,
    // and rowOf finds no row for it.
    EXPECT_EQ(edit->model()->rowCount(), 28);  // every line but the total line 28
    EXPECT_EQ(rowOf(edit, 28), -1);
    // The lines of this worksheet are fixed, so none can be added or deleted.
    EXPECT_FALSE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());
    EXPECT_EQ(edit->grd()->currentColumn(), 2);

    const QString head = "You're attempting to enter invalid data ['";
    const QString rounding = "'].  The cell you're attempting to input or modify only accepts %1 digits to the right "
                             "of the decimal point.  Your entry or modification is being rounded.";
    // Grid columns 2 and 5 take whole numbers and 9 to 11 take two decimals. Halves round away
    // from zero: 12.5 becomes 13 and -2.5 becomes -3. An entry of blanks counts as 0 and one that
    // already fits, such as 0.75, is kept; neither brings up a message.
    const struct {
        int column;
        const char* entry;
        double stored;
        const char* decimals;  // named in the rounding message; null: no message
    } accepted[] = {
        {2, "12.5", 13, "0"},   {5, "-2.5", -3, "0"}, {9, "1.234", 1.23, "2"},
        {10, "1.235", 1.24, "2"}, {11, "0.75", 0.75, nullptr}, {3, "  ", 0, nullptr},
    };
    const int line5 = rowOf(edit, 5);
    for (const auto& a : accepted) {
        // Taken before the entry so that a box left from an earlier case is not mistaken for a new
        // one.
        const size_t before = boxes().size();
        ASSERT_TRUE(enter(edit, line5, a.column, a.entry)) << a.entry;
        EXPECT_EQ(edit->model()->value(line5, a.column).toDouble(), a.stored) << a.entry;
        if (!a.decimals) {
            EXPECT_EQ(boxes().size(), before) << a.entry;
            continue;
        }
        ASSERT_EQ(boxes().size(), before + 1) << a.entry;
        EXPECT_EQ(boxes().back().prompt, head + a.entry + rounding.arg(a.decimals));
        EXPECT_EQ(boxes().back().title, "Error: Invalid Numeric Entry");
        EXPECT_EQ(boxes().back().buttons, 48);
    }
    // A rounded entry is accepted with a message but no beep; only the refused entry below beeps.
    EXPECT_EQ(n.r.scope.user->beeps, 0);

    // Text that is no number is refused and discarded, where a number with too many decimals was
    // merely rounded.
    EXPECT_FALSE(enter(edit, line5, 4, "abc"));
    EXPECT_EQ(boxes().back().prompt,
              head + "abc'].  The cell you're attempting to input or modify only accepts numeric data.  Your entry or "
                     "modification is being discarded.  Select OK to continue.");
    EXPECT_EQ(boxes().back().title, "Error: Invalid Non-Numeric Entry");
    EXPECT_EQ(boxes().back().buttons, 16);
    EXPECT_EQ(n.r.scope.user->beeps, 1);

    ASSERT_TRUE(commit(edit));
    // The values are stored rounded, not just shown so. Col_2 is the blank entry and is stored as
    // 0, not Null.
    EXPECT_EQ(test::rowText(n.db(), "SELECT Col_1, Col_2, Col_4, Col_8, Col_9, Col_10 FROM Sp4 WHERE LineNum = 5"),
              "13|0|-3|1.23|1.24|0.75");

    // The census line takes the three patient columns only.
    const int line29 = rowOf(edit, 29);
    for (int column = 0; column < 12; ++column)
        EXPECT_EQ(editable(edit, line29, column), column >= 5 && column <= 7) << column;
    EXPECT_TRUE(editable(edit, line5, 3));

    // The entries reach the calculation: line 28 totals the visits.
    ASSERT_TRUE(enter(edit, rowOf(edit, 7), 2, "120"));
    ASSERT_TRUE(commit(edit));
    // Called directly instead of through the Recalculate button. It reads the table, so the entry
    // has to be committed first.
    CALC_Sp4();
    EXPECT_EQ(test::rowText(n.db(), "SELECT Col_1, Col_3, Col_10 FROM Sp4 WHERE LineNum = 28"), "133|133|0.75");
}

TEST_F(SWindows, Sp4ViewShowsValuesAsStoredWhileTheEditWindowFormatsThem) {
    // Written before the windows open, so both load the same stored values.
    n.db().exec("UPDATE Sp4 SET Col_1 = 1500, Col_7 = 12.5 WHERE LineNum = 2");
    auto* edit = open<EditWorksheetWindow>("edit", "Sp4");
    auto* view = open<ViewWorksheetWindow>("view", "Sp4");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model()->rowCount(), 29);
    // The edit window groups thousands in the whole-number columns and pads to two decimals in the
    // others. Grid column 8 is Col_7, so 12.5 shows as 12.50.
    EXPECT_EQ(shown(edit, rowOf(edit, 2), 2), "1,500");
    EXPECT_EQ(shown(edit, rowOf(edit, 2), 8), "12.50");
    EXPECT_EQ(shown(view, rowOf(view, 2), 2), "1500");
    EXPECT_EQ(shown(view, rowOf(view, 2), 8), "12.5");
    EXPECT_EQ(view->spec().columns[8].caption, "Staff Therapist FTEs");
    EXPECT_EQ(view->spec().columns[8].subtitle, "7");
    EXPECT_FALSE(editable(view, rowOf(view, 2), 2));

    // A saved row reloads the view.
    ASSERT_TRUE(enter(edit, rowOf(edit, 2), 3, "7"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(shown(view, rowOf(view, 2), 3), "7");

    // Next and Previous walk the S worksheets; the edit windows pass over S Part III.
    EXPECT_EQ(edit->cmdNext()->toolTip(), "Open S-1 For Edit");
    // The titles in the tool tips have two blanks after the S, as they are registered. From S Part
    // IV the edit window goes back to Part I, but the view goes back to Part III.
    EXPECT_EQ(edit->cmdPrevious()->toolTip(), "Open S  Part-1 For Edit");
    EXPECT_EQ(view->cmdPrevious()->toolTip(), "Open S  Part-3 For View");
    // The click opens the window that the tool tip named.
    edit->cmdNext()->click();
    EXPECT_NE(FindWorksheetForm("edit", "S1"), nullptr);
}

// ------------------------------------------------------------------ S-1

TEST_F(SWindows, S1EditLocksByLineAndChecksDatesAndAmounts) {
    auto* edit = open<frmEditS1>("edit", "S1");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), "Edit Worksheet S1");
    EXPECT_EQ(edit->model()->rowCount(), 25);  // lines 8 and 9 are in the boxes
    EXPECT_EQ(edit->grd()->currentColumn(), 2);
    // S-1 ends the walk through the worksheets, so there is no next one to open.
    EXPECT_FALSE(edit->cmdNext()->isEnabled());
    EXPECT_EQ(edit->cmdPrevious()->toolTip(), "Open S  Part-4 For Edit");

    // Lines outside the groups: description and date locked, no Add or Delete, amount open.
    for (double line : {1.0, 2.0, 3.99, 4.0, 5.0, 5.99, 6.01, 6.02, 7.0}) {
        const int row = rowOf(edit, line);
        ASSERT_GE(row, 0) << line;
        // Add and Delete are enabled for the current line, so the cell must be made current before
        // the buttons are read.
        edit->grd()->setCurrentCell(row, 3);
        EXPECT_FALSE(editable(edit, row, 1)) << line;
        EXPECT_FALSE(editable(edit, row, 2)) << line;
        EXPECT_TRUE(editable(edit, row, 3)) << line;
        EXPECT_FALSE(edit->cmdAdd()->isEnabled()) << line;
        EXPECT_FALSE(edit->cmdDelete()->isEnabled()) << line;
    }
    // The first line of each group can take a line after it but cannot go.
    for (double line : {3.01, 3.5, 5.01, 5.5}) {
        const int row = rowOf(edit, line);
        edit->grd()->setCurrentCell(row, 2);
        EXPECT_TRUE(editable(edit, row, 1)) << line;
        EXPECT_TRUE(editable(edit, row, 2)) << line;
        EXPECT_TRUE(edit->cmdAdd()->isEnabled()) << line;
        EXPECT_FALSE(edit->cmdDelete()->isEnabled()) << line;
    }
    // The third line of its group, so unlike 3.5 it may be deleted.
    edit->grd()->setCurrentCell(rowOf(edit, 3.52), 2);
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());

    const int row = rowOf(edit, 3.02);
    ASSERT_TRUE(enter(edit, row, 2, "3/7/2014"));
    EXPECT_EQ(shown(edit, row, 2), "3/7/2014");
    // An empty entry is refused like any other text that is no date, so a date that has been set
    // cannot be removed by blanking its cell. In the last case neither 13 is a month nor 40 a day.
    for (const char* bad : {"", "none", "13/40/2014"}) {
        EXPECT_FALSE(enter(edit, row, 2, bad)) << bad;
        EXPECT_EQ(boxes().back().prompt, QString("You're attempting to enter invalid data ['") + bad +
                                             "'].  The cell you're attempting to input or modify only accepts "
                                             "date-type data.  Your entry or modification is being discarded.");
        EXPECT_EQ(boxes().back().title, "Error: Invalid Non-Date Entry");
        EXPECT_EQ(boxes().back().buttons, 16);
    }
    // One beep for each of the three refused dates.
    EXPECT_EQ(n.r.scope.user->beeps, 3);
    EXPECT_EQ(shown(edit, row, 2), "3/7/2014");  // the earlier date stands
    // Accepted, but with a warning, as amounts are kept in whole numbers: 1234.56 becomes 1235.
    // The box has another title here than in S Part IV.
    ASSERT_TRUE(enter(edit, row, 3, "1234.56"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    ASSERT_TRUE(enter(edit, row, 1, "Rate adjustment"));
    ASSERT_TRUE(commit(edit));
    // The date is stored as text in year, month, day order with a midnight time, whatever form it
    // was typed in.
    EXPECT_EQ(test::rowText(n.db(), "SELECT Description, Date, Amount FROM S1 WHERE LineNum = 3.02"),
              "\"Rate adjustment\"|\"2014-03-07 00:00:00\"|1235");
    EXPECT_EQ(shown(edit, row, 3), "1,235");
}

TEST_F(SWindows, S1AddAndDeleteKeepEachGroupNumbered) {
    // Amounts that tell the lines apart: 3.01 -> 1, 3.02 -> 2, ... 3.05 -> 5.
    for (int i = 1; i <= 5; ++i) n.db().exec("UPDATE S1 SET Amount = ? WHERE LineNum = ?", {i, 3 + i / 100.0});
    auto* edit = open<frmEditS1>("edit", "S1");
    ASSERT_NE(edit, nullptr);

    // The new line goes in after the current one. It becomes 3.04, and the old 3.04 and 3.05 move
    // up to 3.05 and 3.06.
    edit->grd()->setCurrentCell(rowOf(edit, 3.03), 3);
    ASSERT_TRUE(edit->cmdAdd()->isEnabled());
    edit->cmdAdd()->click();
    EXPECT_EQ(column("SELECT LineNum FROM S1 WHERE LineNum > 3 AND LineNum < 3.5 ORDER BY LineNum"), "3.01,3.02,3.03,3.04,3.05,3.06");
    // The 0 in fourth place is the new line. The 4 and 5 after it show that the moved lines took
    // their amounts with them.
    EXPECT_EQ(column("SELECT Amount FROM S1 WHERE LineNum > 3 AND LineNum < 3.5 ORDER BY LineNum"), "1,2,3,0,4,5");
    EXPECT_EQ(test::rowText(n.db(), "SELECT Description, Date FROM S1 WHERE LineNum = 3.04"), "Null|Null");
    // The cursor goes to the date cell of the new line, ready for typing.
    EXPECT_EQ(edit->grd()->currentRow(), rowOf(edit, 3.04));
    EXPECT_EQ(edit->grd()->currentColumn(), 2);
    // The next group is untouched.
    EXPECT_EQ(column("SELECT LineNum FROM S1 WHERE LineNum >= 3.5 AND LineNum < 4 ORDER BY LineNum"), "3.5,3.51,3.52,3.53,3.54,3.99");

    // Nothing highlighted: the current line (3.02, below the top row) goes; 3.03 takes its number.
    edit->grd()->setCurrentCell(rowOf(edit, 3.02), 2);
    edit->cmdDelete()->click();
    EXPECT_EQ(column("SELECT LineNum FROM S1 WHERE LineNum > 3 AND LineNum < 3.5 ORDER BY LineNum"), "3.01,3.02,3.03,3.04,3.05");
    // Amount 2 has gone with the deleted line, and the others have each moved down one number in
    // the same order.
    EXPECT_EQ(column("SELECT Amount FROM S1 WHERE LineNum > 3 AND LineNum < 3.5 ORDER BY LineNum"), "1,3,0,4,5");
    EXPECT_EQ(edit->grd()->currentRow(), rowOf(edit, 3.02));
    // The line is deleted at once, without a question or message.
    EXPECT_TRUE(boxes().empty());

    // The settlements to program: deleting 5.51 moves 5.52 down.
    edit->grd()->setCurrentCell(rowOf(edit, 5.51), 2);
    edit->cmdDelete()->click();
    // The lower bound of 5.49 lets 5.5 in, and the upper bound of 5.99 keeps the subtotal line
    // out.
    EXPECT_EQ(column("SELECT LineNum FROM S1 WHERE LineNum > 5.49 AND LineNum < 5.99 ORDER BY LineNum"), "5.5,5.51");

    // Two lines highlighted: refused, nothing deleted.
    QTableView* v = edit->grd()->mainView();
    v->selectRow(rowOf(edit, 3.03));
    // selectRow replaces the selection, while this call adds a second row to it, so that two whole
    // rows are highlighted.
    v->selectionModel()->select(v->model()->index(rowOf(edit, 3.04), 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    edit->cmdDelete()->click();
    EXPECT_EQ(boxes().back().title, "Error: More Than One line Selected to Delete");
    EXPECT_EQ(boxes().back().buttons, 16);
    EXPECT_EQ(n.db().scalar("SELECT Count(*) FROM S1 WHERE LineNum > 3 AND LineNum < 3.5").toInt(), 5);

    // A full group (its end line 3.49 present) takes no more lines.
    n.db().exec("INSERT INTO S1 (LineNum, Amount) VALUES (3.49, 0)");
    // The line was inserted past the window, which has to reload before its buttons can take
    // account of it.
    ASSERT_TRUE(ReloadWindow(edit));
    edit->grd()->setCurrentCell(rowOf(edit, 3.02), 2);
    // Add is off although the group has just six lines, because its last number is taken. Delete
    // still works, and the group from 3.5 keeps its own Add.
    EXPECT_FALSE(edit->cmdAdd()->isEnabled());
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());
    edit->grd()->setCurrentCell(rowOf(edit, 3.5), 2);
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
}

TEST_F(SWindows, S1DeleteWithTheTopRowCurrentAndNothingHighlightedIsRefused) {
    auto* edit = open<frmEditS1>("edit", "S1");
    ASSERT_NE(edit, nullptr);
    // Scroll so that 3.02 is the top visible row.
    QTableView* v = edit->grd()->mainView();
    const int row = rowOf(edit, 3.02);
    v->scrollTo(v->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    // Checks the setup: the refusal depends on the current row being the top visible one, so the
    // test would prove nothing if the scroll had not put it there.
    ASSERT_EQ(v->rowAt(0), row);
    edit->grd()->setCurrentCell(row, 2);
    // Done after the move of the current cell, so that no highlight is left whatever the move
    // selected.
    v->clearSelection();
    // The button stays enabled; the refusal comes only when it is clicked. The same click on a
    // current row below the top one deletes that line.
    ASSERT_TRUE(edit->cmdDelete()->isEnabled());
    edit->cmdDelete()->click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error: No line Selected to Delete");
    EXPECT_EQ(boxes()[0].prompt,
              "You requested to Delete a line while no line was selected [highlighted].  To delete a line, first "
              "select the line to be deleted by clicking on the left margin area adjacent to that line.  That will "
              "highlight the line's entire row.  Then, clicking on the Delete button will delete the selected line.");
    EXPECT_EQ(n.r.scope.user->beeps, 1);
    EXPECT_EQ(n.db().scalar("SELECT Count(*) FROM S1 WHERE LineNum > 3 AND LineNum < 3.5").toInt(), 5);
}

TEST_F(SWindows, S1IntermediaryBoxesSaveToTheirLines) {
    n.db().exec("UPDATE S1 SET Description = 'Palmetto GBA' WHERE LineNum = 8");
    n.db().exec("UPDATE S1 SET Description = '11001' WHERE LineNum = 9");
    auto* edit = open<frmEditS1>("edit", "S1");
    auto* view = open<frmViewS1>("view", "S1");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(edit->tbName()->text(), "Palmetto GBA");
    EXPECT_EQ(edit->tbNumber()->text(), "11001");
    EXPECT_EQ(view->tbNumber()->text(), "11001");
    EXPECT_FALSE(view->tbName()->isEnabled());
    EXPECT_TRUE(view->tbName()->isReadOnly());
    EXPECT_FALSE(view->cmdNext()->isEnabled());
    EXPECT_EQ(view->model()->rowCount(), 25);
    EXPECT_FALSE(editable(view, 0, 3));

    // Leaving a box writes it; the view shows it.
    edit->activateWindow();
    edit->tbNumber()->setFocus();
    // Keyboard focus is given only in the active window, so without this wait the focus change
    // below might not happen and nothing would be saved.
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    QApplication::processEvents();
    ASSERT_TRUE(edit->tbNumber()->hasFocus());
    edit->tbNumber()->setText("11002");
    // setText alone does not count as leaving the box. The move of the focus to the grid is what
    // saves the number.
    edit->grd()->mainView()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(n.db().scalar("SELECT Description FROM S1 WHERE LineNum = 9"), Value("11002"));
    EXPECT_EQ(view->tbNumber()->text(), "11002");

    // An empty name is written as empty text; a missing line 8 is added.
    edit->tbName()->clear();
    // Saves directly, without the focus having to move.
    edit->saveBox(edit->tbName());
    // Empty text, not Null, the same as the line has when the table is made.
    EXPECT_EQ(n.db().scalar("SELECT Description FROM S1 WHERE LineNum = 8"), Value(""));
    n.db().exec("DELETE FROM S1 WHERE LineNum = 8");
    edit->tbName()->setText("Noridian");
    edit->saveBox(edit->tbName());
    EXPECT_EQ(column("SELECT Description FROM S1 WHERE LineNum = 8"), "\"Noridian\"");
    // The length of the Description field, Text40z, so a full box still fits its column.
    EXPECT_EQ(edit->tbName()->maxLength(), 40);
}

TEST_F(SWindows, S1IntermediaryBoxesShowTheStartOfALongName) {
    const QString name = "Wisconsin Physicians Service Insurance C";  // 40 characters, the most allowed
    // Guards the literal above: a longer name would not fit the field, and the typing below counts
    // on the box being exactly full.
    ASSERT_EQ(name.size(), 40);
    n.db().exec("UPDATE S1 SET Description = ? WHERE LineNum = 8", {name});
    auto* edit = open<frmEditS1>("edit", "S1");
    auto* view = open<frmViewS1>("view", "S1");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(view, nullptr);
    // The character at the left edge of a box, as it is drawn.
    auto firstShown = [](QLineEdit* box) {
        // A QLineEdit works out its horizontal scroll as it paints, so it must be painted now or
        // the position read next could belong to an earlier state.
        box->repaint();
        return box->cursorPositionAt(QPoint(4, box->height() / 2));
    };
    for (QLineEdit* box : {edit->tbName(), view->tbName()}) {
        ASSERT_EQ(box->text(), name);
        // If the name fitted the box there would be nothing to scroll, and the check after this
        // would pass without showing anything.
        ASSERT_GT(box->fontMetrics().horizontalAdvance(name), box->width());  // longer than the box
        EXPECT_EQ(firstShown(box), 0);
    }

    // Typed at its end and left, the box shows the name from its start again.
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    edit->tbName()->setFocus();
    QApplication::processEvents();
    // Goes to the end without marking text, which scrolls the start of the name out of the box.
    edit->tbName()->end(false);
    // Makes room for the next key: the box already holds its maximum of 40 characters and would
    // refuse another.
    edit->tbName()->backspace();
    QTest::keyClicks(edit->tbName(), "o");
    // Leaving the box saves the name and must also bring it back to its start, in this box as well
    // as in the view, which shows the saved text.
    edit->grd()->mainView()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(n.db().scalar("SELECT Description FROM S1 WHERE LineNum = 8").toString(), name.chopped(1) + "o");
    EXPECT_EQ(firstShown(edit->tbName()), 0);
    EXPECT_EQ(firstShown(view->tbName()), 0);
}

TEST_F(SWindows, S1EditNeverWritesStaleTotalsAndShowsNewOnesWhenActivated) {
    // Stands in for the program's recalculation behind the button. It calculates first and
    // refreshes afterwards, so the windows load the new totals. The fixture's destructor clears
    // it.
    WorksheetWindowHooks::recalculate = [] {
        CALC_S1();
        RefreshOpenForms(true);
    };
    auto* edit = open<frmEditS1>("edit", "S1");
    ASSERT_NE(edit, nullptr);
    // Interim payments 5,000 and 200, lump sums 1,000 to provider and 300 to program.
    const struct {
        double line;
        const char* amount;
    } entries[] = {{1, "5000"}, {2, "200"}, {3.01, "1000"}, {3.5, "300"}};
    for (const auto& e : entries) {
        ASSERT_TRUE(enter(edit, rowOf(edit, e.line), 3, e.amount));
        // Each row is committed before the next entry, so all four amounts are in the table when
        // the calculation reads it.
        ASSERT_TRUE(commit(edit));
    }
    edit->cmdRecalculate()->click();
    // The test has not opened a view itself; it is there once Recalculate has been clicked in the
    // edit window.
    auto* view = dynamic_cast<frmViewS1*>(FindWorksheetForm("view", "S1"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(shown(view, rowOf(view, 3.99), 3), "700");
    EXPECT_EQ(shown(view, rowOf(view, 4), 3), "5,900");

    // A later calculation while the view is the active window: the edit window keeps what it
    // showed until it is activated.
    view->activateWindow();
    // The view must really be active before the calculation, since an active edit window would
    // have no reason to hold its reload back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    n.db().exec("UPDATE S1 SET Amount = 6000 WHERE LineNum = 1");
    view->cmdRecalculate()->click();
    EXPECT_EQ(shown(view, rowOf(view, 4), 3), "6,900");
    EXPECT_TRUE(edit->reloadPending());
    EXPECT_NE(shown(edit, rowOf(edit, 4), 3), "6,900");

    // A change typed meanwhile writes only its own cell, never the totals the window still shows.
    ASSERT_TRUE(enter(edit, rowOf(edit, 2), 3, "250"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(column("SELECT Amount FROM S1 WHERE LineNum IN (2, 3.99, 4) ORDER BY LineNum"), "250,700,6900");

    // Activated again, it shows the calculated lines.
    edit->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(edit));
    // Lets the activation be handled, which is when the pending reload is carried out.
    QApplication::processEvents();
    EXPECT_FALSE(edit->reloadPending());
    EXPECT_EQ(shown(edit, rowOf(edit, 3.99), 3), "700");
    EXPECT_EQ(shown(edit, rowOf(edit, 4), 3), "6,900");
    // The entry made before the reload was already saved, so the reload brings it back from the
    // table.
    EXPECT_EQ(shown(edit, rowOf(edit, 2), 3), "250");
}
