/*
 * Opens the view and edit windows of worksheets C, D and G on a test report and checks what their
 * grids show, which cells take an entry, and what reaches the report's SQLite tables. A test sets
 * the provider type and fiscal year first and opens the windows after that, because rows, columns
 * and headings are chosen from them. It then types through the fixture, has the row written by a
 * commit or by moving to another row, and compares the stored value with the expected one. Message
 * boxes go to a scripted user, whose recorded list the tests read back. Tests that loop over cases
 * delete their windows at the end of a pass, so the next pass opens new ones under its own
 * settings.
 */
#include "settlement_report.h"
#include "worksheets/settlement/windows/settlement_windows.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "support/window_tests.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace brevane;
using db::Value;

namespace {

// Fixture shared by the tests below. It owns the report, and its helpers either act through a
// window, as type() does, or go straight to the table, as addG(), g() and gGroup() do; a test that
// mixes the two must reload the window to see the direct changes.
class SettlementWindows : public test::WorksheetWindowTest {
protected:
    // The body of this destructor runs before the member r is destroyed, so the windows are gone
    // while the report they work on still exists.
    ~SettlementWindows() override { deleteWindows(); }
    test::ScriptedUser& user() { return *r.n.r.scope.user; }
    // This is the live list, not a copy: back() is the latest box, and a count to compare with
    // later has to be saved before the next entry.
    const std::vector<test::ScriptedUser::Box>& boxes() { return user().boxes; }
    // Changes only the settings. A window already open keeps its headings and takes up a new
    // provider type at its next SetGrd(), so call this before open().
    void setYear(int type, QDate start, QDate end) {
        ws().ProviderType = type;
        ws().FiscalYearStart = start;
        ws().FiscalYearEnd = end;
    }
    // The fields of the columns a window shows, joined by commas.
    static QString shownFields(WorksheetWindow* w) {
        // A column has the same index in the model, the grid and the spec, which lets one counter
        // serve all three. Visibility is asked for the split the column belongs to.
        QStringList out;
        for (int c = 0; c < w->model()->columnCount(); ++c)
            if (w->grd()->isColumnVisible(c, w->grd()->splitOfColumn(c)))
                out << w->spec().columns[static_cast<size_t>(c)].field;
        return out.join(',');
    }
    // Selects the cell and types into it as the grid would.
    static bool type(WorksheetWindow* w, double line, int column, const QString& text) {
        // The cell is made current first. If that leaves another row with a pending entry, the
        // move writes that row, so two calls on different lines also save the first. The result is
        // false when the entry is refused, and true when it is taken, even if rounded with a
        // warning.
        w->grd()->setCurrentCell(rowOf(w, line), column);
        return enter(w, rowOf(w, line), column, text);
    }
    QString g(double line) {
        return test::rowText(r.db(), "SELECT Description, Col_1 FROM G WHERE LineNum = ?", {line});
    }
    // Lists a whole line together with its sub-lines: for 20 the fraction is dropped from 20.01
    // and 20.02, so they count as part of the group, while 21 does not.
    QString gGroup(int n) {
        return column(QString("SELECT LineNum FROM G WHERE Int(LineNum) = %1 ORDER BY LineNum").arg(n).toUtf8());
    }
    // Inserts behind the back of an open window, with amount 0. The window does not have the row
    // until SetGrd() reloads it.
    void addG(double line, const char* text) {
        r.db().exec("INSERT INTO G (LineNum, Description, Col_1) VALUES (?, ?, 0)", {line, QString(text)});
    }
    // Column 0 holds the line number. Sub-lines are fractions, so callers compare the result with
    // EXPECT_DOUBLE_EQ.
    double currentLine(WorksheetWindow* w) { return w->model()->value(w->grd()->currentRow(), 0).toDouble(); }

    // Tests that never call setYear() run with these settings: provider type 5 and calendar year
    // 2013.
    test::SettlementReport r{5, QDate(2013, 1, 1), QDate(2013, 12, 31)};
};

// The message quotes the typed text, so these two constants fit only the entries abc and 12.5.
const QString kNonNumeric =
    "You're attempting to enter invalid data ['abc'].  The cell you're attempting to input or modify only accepts "
    "numeric data.  Your entry or modification is being discarded.  Select OK to continue.";
const QString kRounded =
    "You're attempting to enter invalid data ['12.5'].  The cell you're attempting to input or modify only accepts "
    "0 digits to the right of the decimal point.  Your entry or modification is being rounded.";

}  // namespace

// ------------------------------------------------------------------ C

TEST_F(SettlementWindows, CShowsTheGroupOfTheProviderTypeWithItsHeadings) {
    // One provider type and year start with the rows, columns and headings expected from them. The
    // year's end is worked out in the loop.
    struct Case {
        int type;
        QDate start;
        double first, total;  // the group's first row and TOTAL row; 0: every row of C
        const char* editFields;
        int viewLines, editLines;
        const char* charges;
        const char* net;
    };
    // The first two cases differ only in the year: for type 5, Charges can be edited in the year
    // from July 2003 but is hidden in the edit window for 2005. Types 2 and 4 show it in 2005 as
    // well, and type 0 has no group of its own.
    const Case cases[] = {
        {5, QDate(2005, 1, 1), 29, 39, "CCNum,CCName,Total_2,Title18_2,Other_2", 6, 6,
         "Title XVIII Charges on or after 8/1/00, 1/1/02, 1/1/03 to 1/1/04",
         "Title XVIII Costs Prior to 8/1/00, 1/1/02, 1/1/03 or 1/1/04"},
        {5, QDate(2003, 7, 1), 29, 39, "CCNum,CCName,Total_2,Title18_2,Other_2,Charges", 6, 6,
         "Title XVIII Charges on or after 8/1/00, 1/1/02, 1/1/03 to 1/1/04",
         "Title XVIII Costs Prior to 8/1/00, 1/1/02, 1/1/03 or 1/1/04"},
        {2, QDate(2005, 1, 1), 40, 44, "CCNum,CCName,Total_2,Title18_2,Other_2,Charges", 4, 5,
         "Title XVIII Charges 1/1/98 - 6/30/03", "Net"},
        {4, QDate(2005, 1, 1), 15, 28, "CCNum,CCName,Total_2,Title18_2,Other_2,Charges", 4, 5,
         "Title XVIII Charges 1/1/98 - 3/31/01", "Net"},
        {0, QDate(2005, 1, 1), 0, 0, "CCNum,CCName,Total_2,Title18_2,Other_2,Charges", 4, 5, "", "Net"},
    };
    // A component of a CMHC cost center has its row in C.
    r.db().exec("INSERT INTO C (CCNum, CCName, Total_2) VALUES (30.01, 'Component', 0)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A year less one day after the start: 2003-07-01 gives 2004-06-30.
        setYear(c.type, c.start, c.start.addYears(1).addDays(-1));
        auto* view = open<ViewWorksheetWindow>("view", "C");
        auto* edit = open("edit", "C");
        ASSERT_TRUE(view && edit);
        EXPECT_EQ(view->objectName(), "frmViewC");
        EXPECT_EQ(edit->windowTitle(), "Edit Worksheet C");

        // The view has the group's rows with its TOTAL row, the edit window the same rows without
        // it; without a provider type both have every row of C, the TOTAL rows included.
        if (c.first > 0) {
            // The upper bound leaves the TOTAL row out, so type 2 reads from 40 up to but not
            // including 44. That is the edit window's list as it stands; for the view the total is
            // appended by hand. The range also picks up the component 30.01 for type 5.
            const QString group = column(QString("SELECT CCNum FROM C WHERE CCNum >= %1 AND CCNum < %2 ORDER BY CCNum")
                                             .arg(c.first)
                                             .arg(c.total)
                                             .toUtf8());
            EXPECT_EQ(linesOf(edit), group);
            EXPECT_EQ(linesOf(view), group + "," + QString::number(c.total));
        } else {
            const QString every = column("SELECT CCNum FROM C ORDER BY CCNum");
            EXPECT_EQ(linesOf(edit), every);
            EXPECT_EQ(linesOf(view), every);
            // rowOf() gives -1 for a line that is not there, so zero or more means the TOTAL row
            // is present.
            for (double total : {28.0, 39.0, 44.0}) EXPECT_GE(rowOf(edit, total), 0);
        }

        EXPECT_EQ(shownFields(view),
                  "CCNum,CCName,Total_1,Total_2,Ratio,Title18_1,Title18_2,Other_1,Other_2,Charges,Costs,Reduction,Net");
        EXPECT_EQ(shownFields(edit), c.editFields);
        EXPECT_EQ(view->grd()->headerLines(), c.viewLines);
        EXPECT_EQ(edit->grd()->headerLines(), c.editLines);
        // The spec holds the captions of hidden columns too, so column 9, Charges, can be checked
        // in the edit window even in the case that hides it. Column 3 is Total_2 and column 12 is
        // Net.
        for (WorksheetWindow* w : {static_cast<WorksheetWindow*>(view), static_cast<WorksheetWindow*>(edit)}) {
            EXPECT_EQ(w->spec().columns[9].caption, c.charges);
            EXPECT_EQ(w->spec().columns[9].subtitle, "5");
            EXPECT_EQ(w->spec().columns[12].caption, c.net);
            EXPECT_EQ(w->spec().columns[3].subtitle, "1.02");
            EXPECT_EQ(w->spec().columns[3].caption, "Total");
        }
        // The cursor starts in Total_2, the first column that takes an entry; the name before it
        // is locked.
        EXPECT_EQ(edit->grd()->currentColumn(), 3);
        for (int col = 0; col < 13; ++col) EXPECT_FALSE(editable(view, 0, col)) << col;
        EXPECT_FALSE(editable(edit, 0, 1));
        EXPECT_TRUE(editable(edit, 0, 3));
        // Only the group of type 5 contains 30.01. It must sort directly between 30 and 31 instead
        // of landing at the end, where it was inserted.
        if (c.type == 5) {
            EXPECT_LT(rowOf(edit, 30), rowOf(edit, 30.01));
            EXPECT_EQ(rowOf(edit, 30.01) + 1, rowOf(edit, 31));
            EXPECT_GE(rowOf(view, 30.01), 0);
        }
        deleteWindows();
    }
}

// The headings of the period columns stay as they were when the window opened; its rows follow
// a new provider type at the next reload.
TEST_F(SettlementWindows, CRowsFollowAChangedProviderTypeAtTheNextReload) {
    setYear(2, QDate(2005, 1, 1), QDate(2005, 12, 31));
    auto* view = open<ViewWorksheetWindow>("view", "C");
    ASSERT_TRUE(view);
    ws().ProviderType = 4;
    ASSERT_TRUE(view->SetGrd());
    EXPECT_EQ(view->model()->value(0, 0).toDouble(), 15);
    EXPECT_EQ(view->spec().columns[9].caption, "Title XVIII Charges 1/1/98 - 6/30/03");
}

TEST_F(SettlementWindows, CEditTakesWholeChargesAndTheViewShowsThemAtOnce) {
    auto* view = open<ViewWorksheetWindow>("view", "C");
    auto* edit = open("edit", "C");
    ASSERT_TRUE(view && edit);
    // The comma is accepted as a thousands separator and .4 is rounded off with a warning, so the
    // entry counts as taken and 2500 is stored.
    EXPECT_TRUE(type(edit, 30, 6, "2,500.4"));  // Title XVIII charges
    EXPECT_EQ(boxes().back().title, "Error: Invalid Numeric Entry");
    EXPECT_TRUE(commit(edit));
    EXPECT_EQ(r.c(30, "Title18_2"), Value(2500.0));
    // The view was opened before the entry and is not reloaded here, so the saved row must have
    // reached it by itself. The view shows the number plain, the edit window with a comma.
    EXPECT_EQ(shown(view, rowOf(view, 30), 6), "2500");
    EXPECT_EQ(shown(edit, rowOf(edit, 30), 6), "2,500");
}

// ------------------------------------------------------------------ D

TEST_F(SettlementWindows, DEditRowsFollowProviderTypeAndFiscalYear) {
    // Expected edit lines for one provider type and year; col101 tells whether column 1.01 is
    // shown, in both windows alike.
    struct Case {
        int type;
        QDate start, end;
        const char* lines;
        bool col101;
    };
    const Case cases[] = {
        {5, QDate(2013, 1, 1), QDate(2013, 12, 31), "1.01,2,4,9,11,11.01,16.5,18.5", false},
        {4, QDate(2013, 1, 1), QDate(2013, 12, 31), "2,4,9,11,11.01,16.5,18.5", false},
        {4, QDate(2000, 7, 1), QDate(2001, 6, 30), "2,4,9,11,11.01,16,16.5,18.5", true},
        {5, QDate(2000, 7, 1), QDate(2001, 6, 30), "1.01,2,4,9,11,11.01,16,16.5,18.5", true},
        {2, QDate(1999, 7, 1), QDate(2000, 6, 30), "1.01,2,4,9,11,11.01,16,16.5,18.5,22,22.1,24,25", true},
        {5, QDate(2003, 7, 1), QDate(2004, 6, 30), "1.01,2,4,9,11,11.01,16,16.5,18.5", true},
        {1, QDate(2012, 10, 1), QDate(2013, 9, 30), "1.01,2,4,9,11,11.01,16.5,18.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        setYear(c.type, c.start, c.end);
        auto* view = open<ViewWorksheetWindow>("view", "D");
        auto* edit = open("edit", "D");
        ASSERT_TRUE(view && edit);
        EXPECT_EQ(edit->objectName(), "frmEditD");
        EXPECT_EQ(linesOf(edit), c.lines);
        // The view's row count does not depend on type or year, unlike the edit window's list. The
        // four heading lines are left out of it.
        EXPECT_EQ(view->model()->rowCount(), 39);
        for (double heading : {13.0, 14.0, 20.0, 23.0}) EXPECT_EQ(rowOf(view, heading), -1);
        const char* fields = c.col101 ? "LineNum,Description,Col_1,Col_101" : "LineNum,Description,Col_1";
        EXPECT_EQ(shownFields(view), fields);
        EXPECT_EQ(shownFields(edit), fields);
        EXPECT_EQ(edit->grd()->headerLines(), 3);
        // Checked in each case, since the spec keeps column 1.01 even where the grid hides it.
        EXPECT_EQ(edit->spec().columns[3].subtitle, "1.01");
        EXPECT_EQ(edit->grd()->currentColumn(), 2);
        EXPECT_FALSE(edit->cmdAdd()->isEnabled());
        EXPECT_FALSE(edit->cmdDelete()->isEnabled());
        deleteWindows();
    }
}

TEST_F(SettlementWindows, DLocksColumn1OfLine101InAYearSplitAt2000AndOpensColumn101ForACmhc) {
    // Per line: column 1 takes an entry, column 1.01 takes an entry.
    struct Lock {
        double line;
        bool col1, col101;
    };
    setYear(5, QDate(2000, 7, 1), QDate(2001, 6, 30));
    auto* edit = open("edit", "D");
    ASSERT_TRUE(edit);
    const Lock cmhc[] = {{1.01, false, true}, {2, true, true},   {4, true, true},     {9, true, true},
                         {11, true, true},    {11.01, true, true}, {16, true, false}, {16.5, true, false},
                         {18.5, true, false}};
    for (const Lock& l : cmhc) {
        // Grid column 2 is column 1 of the worksheet and grid column 3 is column 1.01.
        EXPECT_EQ(editable(edit, rowOf(edit, l.line), 2), l.col1) << l.line;
        EXPECT_EQ(editable(edit, rowOf(edit, l.line), 3), l.col101) << l.line;
    }
    // Another provider type types nothing in column 1.01, also in a year that shows it unsplit.
    deleteWindows();
    for (QDate start : {QDate(2000, 7, 1), QDate(1999, 7, 1)}) {
        setYear(2, start, start.addYears(1).addDays(-1));
        edit = open("edit", "D");
        ASSERT_TRUE(edit);
        const bool split = start.year() == 2000;
        EXPECT_EQ(editable(edit, rowOf(edit, 1.01), 2), !split);
        for (int row = 0; row < edit->model()->rowCount(); ++row) EXPECT_FALSE(editable(edit, row, 3)) << row;
        deleteWindows();
    }
}

TEST_F(SettlementWindows, DEntryCheckRoundsWarnsAndRefusesWithItsBoxes) {
    auto* edit = open("edit", "D");
    ASSERT_TRUE(edit);
    r.setD(2, 7.0);

    EXPECT_TRUE(type(edit, 2, 2, "12.5"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, kRounded);
    EXPECT_EQ(boxes()[0].title, "Error: Invalid Numeric Entry");
    EXPECT_EQ(boxes()[0].buttons, mb::Exclamation);
    EXPECT_EQ(user().beeps, 0);
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(r.d1(2), Value(13.0));

    // Together with 12.5 becoming 13, this fixes that halves are rounded away from zero: -12.5
    // gives -13, not -12.
    EXPECT_TRUE(type(edit, 2, 2, "-12.5"));
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(r.d1(2), Value(-13.0));

    // A refused entry beeps, where the rounded one did not, and leaves nothing to write: the
    // commit after it must keep -13.
    EXPECT_FALSE(type(edit, 2, 2, "abc"));
    EXPECT_EQ(boxes().back().prompt, kNonNumeric);
    EXPECT_EQ(boxes().back().title, "Error: Invalid Non-Numeric Entry");
    EXPECT_EQ(boxes().back().buttons, mb::Critical);
    EXPECT_EQ(user().beeps, 1);
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(r.d1(2), Value(-13.0));

    // Saved as a number because boxes() grows with each new box. Neither an empty cell, stored as
    // 0, nor a thousands comma may add one.
    const size_t shownBoxes = boxes().size();
    EXPECT_TRUE(type(edit, 2, 2, ""));
    EXPECT_TRUE(type(edit, 4, 2, "1,250"));
    EXPECT_EQ(boxes().size(), shownBoxes);
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(r.d1(2), Value(0.0));
    EXPECT_EQ(r.d1(4), Value(1250.0));
}

TEST_F(SettlementWindows, DSavedRowReloadsTheOpenViewAndLine185SurvivesTheCalculation) {
    auto* view = open<ViewWorksheetWindow>("view", "D");
    auto* edit = open("edit", "D");
    ASSERT_TRUE(view && edit);
    EXPECT_TRUE(type(edit, 18.5, 2, "4321"));
    edit->grd()->setCurrentCell(rowOf(edit, 2), 2);  // leaving the row writes it
    EXPECT_EQ(r.d1(18.5), Value(4321.0));
    EXPECT_EQ(shown(view, rowOf(view, 18.5), 2), "4321");
    CALC_D();
    EXPECT_EQ(r.d1(18.5), Value(4321.0));
}

TEST_F(SettlementWindows, DEditStaysOpenWhenItsRowCannotBeSaved) {
    auto* edit = open("edit", "D");
    ASSERT_TRUE(edit);
    // Makes SQLite abort each update of D, so the pending row fails inside the database itself.
    r.db().exec("CREATE TRIGGER refuse_d BEFORE UPDATE ON D BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    EXPECT_TRUE(type(edit, 9, 2, "55"));
    // Closing has to write the pending row first. When that fails the window must refuse to close
    // and stay findable, or the typed 55 would be lost.
    EXPECT_FALSE(edit->close());
    EXPECT_EQ(FindWorksheetForm("Edit", "D"), edit);
    EXPECT_TRUE(boxes().back().prompt.contains("the disk is full"));
    // With the trigger gone, the same close succeeds and writes the entry that was still waiting,
    // without typing it again.
    r.db().exec("DROP TRIGGER refuse_d");
    EXPECT_TRUE(edit->close());
    EXPECT_EQ(r.d1(9), Value(55.0));
}

// A row that cannot be written is said with its entries, each under the name its column has on
// the screen: D's amount column by the number above it, G's, which shows no heading, by its place.
TEST_F(SettlementWindows, AnEntryNotWrittenNamesItsColumnAsTheScreenShowsIt) {
    // otherLine is the row the cursor moves to in order to force the write of line. Both cases
    // type into grid column 2; counted from zero, that is the 3rd from the left, which is how G's
    // message puts it.
    const struct {
        const char* item;
        double line, otherLine;
        int column;
        const char* typed;
        const char* said;
    } cases[] = {
        {"D", 9, 11, 2, "55", "could not write line 9.00, column '1': 55 to the report file "},
        {"G", 6, 7, 2, "3333", "could not write line 6.00, the 3rd column from the left: 3333 to the report file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        auto* edit = open("edit", c.item);
        ASSERT_TRUE(edit);
        EXPECT_TRUE(type(edit, c.line, c.column, c.typed));
        // Throws just before the row would be written, as a full disk would. The hook belongs to
        // this window's model, so the next pass sets it again.
        edit->model()->beforeRowWrite = [](int) { throw db::DbError("database or disk is full", SQLITE_FULL); };
        // Cleared so that the count below covers the failed write alone. The answer must be queued
        // before the move, because the box comes up during it.
        user().boxes.clear();
        user().answers = {mb::No};
        edit->grd()->setCurrentCell(rowOf(edit, c.otherLine), c.column);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, "Entry Not Written");
        // Only the part naming line, column and value is compared; the prompt may hold more text
        // around it.
        EXPECT_TRUE(boxes()[0].prompt.contains(QLatin1String(c.said))) << boxes()[0].prompt.toStdString();
        deleteWindows();
    }
}

TEST_F(SettlementWindows, NextAndPreviousGoFromCToDToG) {
    auto* c = open("edit", "C");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->cmdNext()->toolTip(), "Open D For Edit");
    QTest::mouseClick(c->cmdNext(), Qt::LeftButton);
    // Each step looks up the window that the click opened and casts it to its own class, so a
    // wrong or missing window ends the test before it is used.
    auto* d = dynamic_cast<frmEditD*>(FindWorksheetForm("Edit", "D"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cmdPrevious()->toolTip(), "Open C For Edit");
    QTest::mouseClick(d->cmdNext(), Qt::LeftButton);
    auto* g = dynamic_cast<frmEditG*>(FindWorksheetForm("Edit", "G"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cmdPrevious()->toolTip(), "Open D For Edit");
    // The button keeps to the mode of its window: from a view it leads to D for view, from an edit
    // window to D for edit.
    auto* gv = open<ViewWorksheetWindow>("view", "G");
    ASSERT_TRUE(gv);
    EXPECT_EQ(gv->cmdPrevious()->toolTip(), "Open D For View");
}

// ------------------------------------------------------------------ G

TEST_F(SettlementWindows, GEditShowsTheTypedLinesAndTheTextOfTheOtherLinesOnly) {
    auto* view = open<ViewWorksheetWindow>("view", "G");
    auto* edit = open<frmEditG>("edit", "G");
    ASSERT_TRUE(view && edit);
    EXPECT_EQ(linesOf(edit), "1,2,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,25,26,27,28,29,30");
    EXPECT_EQ(view->model()->rowCount(), 32);
    for (int row = 0; row < edit->model()->rowCount(); ++row) {
        const int line = edit->model()->value(row, 0).toInt();
        const bool other = line == 20 || line == 21 || line == 22 || line >= 28;
        EXPECT_EQ(editable(edit, row, 1), other) << line;
        EXPECT_TRUE(editable(edit, row, 2)) << line;
        EXPECT_FALSE(editable(edit, row, 0)) << line;
        EXPECT_FALSE(editable(view, row, 2));
    }
    EXPECT_EQ(edit->grd()->headerLines(), 3);
    EXPECT_EQ(edit->grd()->currentColumn(), 2);
    EXPECT_TRUE(view->cmdPrint()->isEnabled());

    // A cleared Other text keeps a single blank; amounts are whole numbers.
    EXPECT_TRUE(type(edit, 21, 1, ""));
    // G rounds 12.5 to 13 as D does, but its boxes carry titles of their own. The refused abc that
    // follows must leave the 13 in place.
    EXPECT_TRUE(type(edit, 21, 2, "12.5"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    EXPECT_FALSE(type(edit, 21, 2, "abc"));
    EXPECT_EQ(boxes().back().title, "Entry Error");
    ASSERT_TRUE(commit(edit));
    EXPECT_EQ(g(21), "\" \"|13");
}

// Every road that ends an entry passes the grid's one gate: an amount typed is taken, or,
// letters, refused and kept in its cell to correct.
TEST_F(SettlementWindows, EveryRoadThatEndsAGEntryPassesTheGate) {
    const Value initial = r.db().scalar("SELECT Col_1 FROM G WHERE LineNum = 7");
    test::RoadCase c;
    c.user = &user();
    c.open = test::shownWindow([this] { return open<frmEditG>("edit", "G"); });
    // The row is looked up through the case itself, so user and open have to be filled in before
    // this step.
    c.row = test::readInCaseWindow(c, [](WorksheetWindow* w) { return rowOf(w, 7); });
    ASSERT_GE(c.row, 0);
    c.column = 2;
    c.taken = "700";
    c.takenShows = "700";
    c.refused = "abc";
    c.refusal = "Entry Error";
    // Reads the table anew at each call, so what is compared is the stored amount and not what the
    // grid shows.
    c.stored = [this] { return r.db().scalar("SELECT Col_1 FROM G WHERE LineNum = 7").debugText(); };
    c.reset = [this, initial] { r.db().exec("UPDATE G SET Col_1 = ? WHERE LineNum = 7", {initial}); };
    test::walkEveryRoad(c);
}

TEST_F(SettlementWindows, GAddPutsTheNewSubLineBelowTheCurrentOne) {
    auto* edit = open<frmEditG>("edit", "G");
    ASSERT_TRUE(edit);
    // Lines with a fixed description have no sub-lines, so both buttons stay off there.
    for (double line : {6.0, 19.0, 25.0}) {
        edit->grd()->setCurrentCell(rowOf(edit, line), 2);
        EXPECT_FALSE(edit->cmdAdd()->isEnabled()) << line;
        EXPECT_FALSE(edit->cmdDelete()->isEnabled()) << line;
    }
    edit->grd()->setCurrentCell(rowOf(edit, 20), 2);
    EXPECT_TRUE(edit->cmdAdd()->isEnabled());
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());
    edit->cmdAdd()->click();
    EXPECT_EQ(gGroup(20), "20,20.01");
    EXPECT_EQ(g(20.01), "\" \"|0");
    EXPECT_DOUBLE_EQ(currentLine(edit), 20.01);
    EXPECT_EQ(edit->grd()->currentColumn(), 2);
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());

    // With 20, 20.01 and 20.02 present, Add on 20 makes a new 20.01 and moves the others on.
    ASSERT_TRUE(type(edit, 20.01, 1, "first"));
    addG(20.02, "second");
    // Loads the 20.02 that was inserted directly into the table, so that the window knows the
    // whole group before Add renumbers it.
    ASSERT_TRUE(edit->SetGrd());
    edit->grd()->setCurrentCell(rowOf(edit, 20), 2);
    edit->cmdAdd()->click();
    EXPECT_EQ(gGroup(20), "20,20.01,20.02,20.03");
    // The texts prove the shift: first went from 20.01 to 20.02 and second from 20.02 to 20.03,
    // leaving 20.01 blank for the new row.
    EXPECT_EQ(column("SELECT Description FROM G WHERE Int(LineNum) = 20 AND LineNum > 20 ORDER BY LineNum"),
              "\" \",\"first\",\"second\"");
    EXPECT_DOUBLE_EQ(currentLine(edit), 20.01);

    // Add on 20.02 makes a new 20.03; group 21 is untouched.
    edit->grd()->setCurrentCell(rowOf(edit, 20.02), 2);
    edit->cmdAdd()->click();
    EXPECT_EQ(column("SELECT Description FROM G WHERE Int(LineNum) = 20 AND LineNum > 20 ORDER BY LineNum"),
              "\" \",\"first\",\" \",\"second\"");
    EXPECT_EQ(gGroup(20), "20,20.01,20.02,20.03,20.04");
    EXPECT_EQ(gGroup(21), "21");
    EXPECT_DOUBLE_EQ(currentLine(edit), 20.03);
}

TEST_F(SettlementWindows, GGroupTakesNinetyNineSubLines) {
    // Fills 20.01 to 20.97, so the click below adds the 98th sub-line and one number, 20.99, is
    // still free.
    for (int i = 1; i <= 97; ++i) addG(20 + i / 100.0, "x");
    auto* edit = open<frmEditG>("edit", "G");
    ASSERT_TRUE(edit);
    edit->grd()->setCurrentCell(rowOf(edit, 20.97), 2);
    edit->cmdAdd()->click();
    EXPECT_DOUBLE_EQ(currentLine(edit), 20.98);
    for (double line : {20.0, 20.5, 20.98}) {
        edit->grd()->setCurrentCell(rowOf(edit, line), 2);
        EXPECT_TRUE(edit->cmdAdd()->isEnabled()) << line;
    }
    // Another copy of the group filled behind the window's back: Add refuses and changes nothing.
    addG(20.99, "last");
    // The button is still enabled because the window has not reloaded, so the click itself must
    // find the group full.
    edit->cmdAdd()->click();
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().prompt,
              "Unable to add additional component to 20.  Ninety-nine (99) is the maximum number allowed.");
    EXPECT_EQ(boxes().back().title, "Table G Entry Error");
    EXPECT_EQ(r.db().scalar("SELECT Count(*) FROM G WHERE Int(LineNum) = 20"), Value(100LL));
    EXPECT_EQ(g(20.99), "\"last\"|0");

    // After the reload the window knows the group is full: Add is off on each of its lines, the
    // main one included, while Delete stays on.
    ASSERT_TRUE(edit->SetGrd());
    for (double line : {20.0, 20.01, 20.99}) {
        edit->grd()->setCurrentCell(rowOf(edit, line), 2);
        EXPECT_FALSE(edit->cmdAdd()->isEnabled()) << line;
        EXPECT_TRUE(edit->cmdDelete()->isEnabled()) << line;
    }
}

TEST_F(SettlementWindows, GDeleteRemovesTheCurrentEntryAndRenumbersItsGroup) {
    addG(28.01, "a");
    addG(28.02, "b");
    for (int i = 1; i <= 3; ++i) addG(30 + i / 100.0, "c");
    addG(20.01, "twenty-one");
    // Gives 20.01 an amount to recognise, so the test can tell that it moves along with the text.
    r.db().exec("UPDATE G SET Col_1 = 9 WHERE LineNum = 20.01");
    auto* edit = open<frmEditG>("edit", "G");
    ASSERT_TRUE(edit);

    edit->grd()->setCurrentCell(rowOf(edit, 28.01), 2);
    EXPECT_TRUE(edit->cmdDelete()->isEnabled());
    // Removing 28.01 turns 28.02 into 28.01, which the text b shows. The cursor stays on that
    // number and so lands on the row that moved up.
    edit->cmdDelete()->click();
    EXPECT_EQ(gGroup(28), "28,28.01");
    EXPECT_EQ(g(28.01), "\"b\"|0");
    EXPECT_DOUBLE_EQ(currentLine(edit), 28.01);
    EXPECT_EQ(edit->grd()->currentColumn(), 2);

    // Deleting the last sub-line leaves nothing to renumber, and the cursor falls back to the new
    // last one, 30.02.
    edit->grd()->setCurrentCell(rowOf(edit, 30.03), 2);
    edit->cmdDelete()->click();
    EXPECT_EQ(gGroup(30), "30,30.01,30.02");
    EXPECT_DOUBLE_EQ(currentLine(edit), 30.02);

    // Deleting line 20 itself makes its sub-line the line, text and amount with it.
    edit->grd()->setCurrentCell(rowOf(edit, 20), 2);
    edit->cmdDelete()->click();
    EXPECT_EQ(gGroup(20), "20");
    EXPECT_EQ(g(20), "\"twenty-one\"|9");
    EXPECT_FALSE(edit->cmdDelete()->isEnabled());

    // Two highlighted rows: nothing is deleted.
    edit->grd()->setCurrentCell(rowOf(edit, 28.01), 2);
    // setCurrentCell() moves to one cell only, so two whole rows are highlighted through the
    // view's selection model.
    QItemSelectionModel* sel = edit->grd()->mainView()->selectionModel();
    sel->select(edit->model()->index(rowOf(edit, 28), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(edit->model()->index(rowOf(edit, 28.01), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    edit->cmdDelete()->click();
    EXPECT_EQ(boxes().back().title, "Error: More Than One line Selected to Delete");
    EXPECT_EQ(gGroup(28), "28,28.01");
}
