#include "b_report.h"
#include "core/identity.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_grid.h"
#include "costcenters/cost_center_editor_rules.h"
#include "costcenters/cost_centers.h"
#include "shell/calc_all.h"
#include "worksheets/b/windows/b_windows.h"
#include "worksheets/b/windows/stat_links_window.h"

#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "support/holding_program.h"
#include "support/recorders.h"
#include "support/statement_counter.h"
#include "support/window_tests.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

using namespace brevane;
using db::Value;

namespace {

class BWindows : public test::WorksheetWindowTest {
protected:
    ~BWindows() override {
        deleteWindows();
        WorksheetWindowHooks::recalculate = nullptr;
    }
    test::ScriptedUser& user() { return *b.n.r.scope.user; }
    // Views B and B-1, open while View B's Recalculate runs Calculate Entire CRF, show the new
    // figures, in a row already shown before the calculation too.
    void expectViewsShowTheNewValuesAfterTheWholeReportCalculation() {
        WorksheetWindowHooks::recalculate = [] {
            CalcAllSurroundings around;
            around.refreshOpenForms = [] { RefreshOpenForms(true); };
            CalcAll(around);
        };
        auto* vb = open<ViewWorksheetWindow>("view", "B");
        auto* vb1 = open<ViewWorksheetWindow>("view", "B1");
        ASSERT_TRUE(vb && vb1);
        EXPECT_EQ(shown(vb, rowOf(vb, 5), columnOf(vb, "CC_100")), "0");
        b.db().exec("UPDATE A SET Other = 1000 WHERE LineNum = 1");
        b.stat("CC_100", 3, 3);
        b.stat("CC_100", 5, 1);
        vb->cmdRecalculate()->click();
        // Cost center 1 spreads 1000 over lines 3 and 5 by 3 to 1: 750 and 250.
        EXPECT_EQ(shown(vb, rowOf(vb, 3), columnOf(vb, "CC_100")), "750");
        EXPECT_EQ(shown(vb, rowOf(vb, 5), columnOf(vb, "CC_100")), "250");
        // B-1's line 66 holds the cost to be allocated.
        EXPECT_EQ(shown(vb1, rowOf(vb1, 66), columnOf(vb1, "CC_100")), "1000");
    }
    const std::vector<test::ScriptedUser::Box>& boxes() { return user().boxes; }
    // The column of the grid that shows the field; -1 when none does.
    static int columnOf(WorksheetWindow* w, const QString& field) {
        const auto& cols = w->spec().columns;
        for (size_t c = 0; c < cols.size(); ++c)
            if (cols[c].field == field) return static_cast<int>(c);
        return -1;
    }
    static const ColumnSpec& col(WorksheetWindow* w, const QString& field) {
        return w->spec().columns.at(static_cast<size_t>(columnOf(w, field)));
    }
    QString b1x() {
        QStringList out;
        for (const auto& r : ws().db().query("SELECT RowCCNum, ColumnCCNum, Amount FROM B1X ORDER BY RowCCNum, ColumnCCNum"))
            out << r[0].toString() + "/" + r[1].toString() + "=" + r[2].toString();
        return out.join(',');
    }
    // Types into a B-1 cell of the edit window and leaves the row (the row is written).
    bool type(frmEditB1* w, double line, const QString& field, const QString& text) {
        const int row = rowOf(w, line), c = columnOf(w, field);
        w->grd()->setCurrentCell(row, c);
        const bool taken = enter(w, row, c, text);
        commit(w);
        return taken;
    }

    test::StepDownReport b;
};

}  // namespace

// ------------------------------------------------------------------ views

TEST_F(BWindows, BViewHeadsItsColumnsFromTheCostCenterList) {
    auto* v = open<ViewWorksheetWindow>("view", "B");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->objectName(), "frmViewB");
    EXPECT_EQ(v->windowTitle(), "View Worksheet B");
    EXPECT_EQ(v->grd()->headerLines(), 6);

    QStringList subtitles;
    for (const auto& c : v->spec().columns) subtitles << c.subtitle;
    EXPECT_EQ(subtitles.join(','), ",,0.00,1.00,2.00,3.00,3A,4.00,5.00,6.00,7.00,8.00,9.00,10.00,11.00,12.00,13.00,14.00,17.00");
    EXPECT_EQ(col(v, "LineNum").caption, "CC #");
    EXPECT_EQ(col(v, "CCName").caption, "CC Description");
    EXPECT_EQ(col(v, "NetExpenses").caption, "Net Expenses For Cost Allocation");
    EXPECT_EQ(col(v, "SubTotal_1").caption, "SubTotal");
    EXPECT_EQ(col(v, "Total").caption, "Total");
    EXPECT_EQ(col(v, "CC_100").caption, "Cap Rel Bldgs & Fixtures (Square Feet)");
    EXPECT_EQ(col(v, "CC_400").caption.right(11), " ACCUM COST");
    // The caption shown ends with the column number on its last line.
    EXPECT_TRUE(v->model()->headerData(columnOf(v, "SubTotal_1"), Qt::Horizontal, Qt::DisplayRole)
                    .toString()
                    .endsWith("3A"));

    // Every row, line 65 and the TOTAL line included; the line number with two decimals.
    EXPECT_EQ(v->model()->rowCount(), 61 + 2);
    EXPECT_EQ(shown(v, 0, 0), "1.00");
    EXPECT_EQ(shown(v, rowOf(v, 66), 1), "TOTAL");
    // Line and description stay in the left pane, which takes no focus; the amounts scroll.
    QTableView* left = v->grd()->frozenView();
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->isColumnHidden(0));
    EXPECT_TRUE(left->isColumnHidden(2));
    EXPECT_TRUE(v->grd()->mainView()->isColumnHidden(1));
    EXPECT_EQ(left->focusPolicy(), Qt::NoFocus);
    EXPECT_NEAR(v->grd()->columnWidth(0, 0), 650, 20);
    EXPECT_NEAR(v->grd()->columnWidth(1, 0), 3400, 20);
    // No edit window: Open Edit is off. Nothing typed changes a cell.
    EXPECT_FALSE(v->cmdOpenEdit()->isEnabled());
    EXPECT_FALSE(enter(v, 0, columnOf(v, "CC_100"), "5"));
}

TEST_F(BWindows, BViewBeforeBIsMadeSaysSoAndOpensNothing) {
    b.db().exec("DROP TABLE B");
    OpenWorksheetForm("view", "B");
    EXPECT_EQ(FindWorksheetForm("view", "B"), nullptr);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "Worksheet B has not been calculated yet.");
}

TEST_F(BWindows, B1ViewAnnotatesTheLinksAndCutsLongHeadings) {
    b.link(0, 3);
    b.link(3, 5);
    b.link(4, 6);
    // Five full labels and both annotations make a heading of 105 characters.
    b.link(0, 13);
    b.link(13, 14);
    b.db().exec("UPDATE CostCenters SET ColLabel1 = ?, ColLabel2 = ?, ColLabel3 = ?, StatLabel1 = ?, StatLabel2 = ? "
                "WHERE LineNum = 13",
                {QString(16, 'a'), QString(16, 'b'), QString(16, 'c'), QString(16, 'd'), QString(16, 'e')});
    auto* v = open<ViewWorksheetWindow>("view", "B1");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->windowTitle(), "View Worksheet B1");
    EXPECT_EQ(v->grd()->headerLines(), 10);
    EXPECT_EQ(v->model()->rowCount(), 64);  // lines 65 to 67 included
    EXPECT_EQ(shown(v, 0, 0), "1.00");      // the line number with its two decimals
    EXPECT_EQ(col(v, "CC_300").caption, "Employee Benefits  (Gross Salaries) [Source CC] [From A]");
    EXPECT_TRUE(col(v, "CC_500").caption.endsWith(" [From 3.00]"));
    EXPECT_TRUE(col(v, "CC_600").caption.endsWith(" [From 4.00]"));
    EXPECT_FALSE(col(v, "CC_200").caption.contains('['));
    EXPECT_EQ(col(v, "Recon_400").subtitle, "4.00");
    EXPECT_EQ(col(v, "Recon_400").caption, "Recon.");
    EXPECT_EQ(col(v, "CC_400").subtitle, "4.00");
    EXPECT_TRUE(col(v, "CC_400").caption.endsWith(" ACCUM COST [Source CC]"));
    const QString long13 = col(v, "CC_1300").caption;
    EXPECT_EQ(long13, QStringList({QString(16, 'a'), QString(16, 'b'), QString(16, 'c'), QString(16, 'd'),
                                   QString(16, 'e') + " [Source CC] [Fr"})
                          .join(' '));
    EXPECT_TRUE(v->cmdOpenEdit()->isEnabled());
    EXPECT_FALSE(enter(v, rowOf(v, 5), columnOf(v, "CC_100"), "5"));
    // The column kinds are made afresh with the grid.
    EXPECT_EQ(ws().B1ColumnKinds.at(7), 4);  // CC_300: source and recipient
}

TEST_F(BWindows, ViewsShowTheNewValuesAfterTheWholeReportCalculation) {
    expectViewsShowTheNewValuesAfterTheWholeReportCalculation();
}

// ------------------------------------------------------------------ B-1 edit window

TEST(B1Locks, StatisticsAreTakenOnlyBelowTheColumnsOwnLineAndFromLine3InTheColumnsOf1And2) {
    struct Case {
        const char* field;
        double line;
        bool locked;
    } cases[] = {
        {"CC_100", 1, true},   {"CC_100", 1.01, true}, {"CC_100", 2, true},  {"CC_100", 2.99, true},
        {"CC_100", 3, false},  {"CC_200", 2.01, true}, {"CC_200", 3, false}, {"CC_200", 1, true},
        {"CC_400", 4, true},   {"CC_400", 4.01, false}, {"CC_400", 3, true}, {"CC_401", 4.01, true},
        {"CC_401", 4.02, false}, {"Recon_400", 5, true}, {"Recon_400", 60, true}, {"CCName", 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B1CellLocked(c.field, Value(c.line)), c.locked) << c.field << " line " << c.line;
}

TEST_F(BWindows, B1EditShowsTheEntryLinesWithTheLocksAndSixButtons) {
    b.link(0, 3);
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), "frmEditB1");
    EXPECT_EQ(w->windowTitle(), "Edit Worksheet B1");
    EXPECT_EQ(w->grd()->headerLines(), 10);
    // Lines 1-14, 29-38 and 45-64 of the default list: no CORF, other-provider or fixed line.
    EXPECT_EQ(w->model()->rowCount(), 14 + 10 + 20);
    for (double line : {15.0, 40.0, 65.0, 66.0, 67.0}) EXPECT_EQ(rowOf(w, line), -1) << line;
    EXPECT_EQ(col(w, "CC_300").caption, "Employee Benefits  (Gross Salaries) [From A]");
    EXPECT_EQ(col(w, "Recon_400").caption, "Recon.");
    EXPECT_NEAR(w->grd()->columnWidth(0, 0), 600, 20);

    EXPECT_FALSE(editable(w, rowOf(w, 2), columnOf(w, "CC_100")));
    EXPECT_TRUE(editable(w, rowOf(w, 3), columnOf(w, "CC_100")));
    EXPECT_FALSE(editable(w, rowOf(w, 4), columnOf(w, "CC_400")));
    EXPECT_TRUE(editable(w, rowOf(w, 5), columnOf(w, "CC_400")));
    EXPECT_FALSE(editable(w, rowOf(w, 5), columnOf(w, "Recon_400")));
    EXPECT_FALSE(editable(w, rowOf(w, 5), 1));

    EXPECT_FALSE(w->cmdAdd()->isEnabled());
    EXPECT_FALSE(w->cmdDelete()->isEnabled());
    EXPECT_EQ(w->cmdStatLinks()->text(), "&StatLinks");
    // Six buttons in a row, Add first, Close last, StatLinks between Open View and Recalculate.
    w->resize(twipsToPixels(12000), twipsToPixels(5000));
    const int x[] = {w->cmdAdd()->x(), w->cmdDelete()->x(), w->cmdOpenView()->x(), w->cmdStatLinks()->x(),
                     w->cmdRecalculate()->x(), w->cmdClose()->x()};
    for (int i = 1; i < 6; ++i) EXPECT_GT(x[i], x[i - 1]);
    EXPECT_NEAR(w->cmdStatLinks()->width(), w->cmdClose()->width(), 1);
}

// A key typed on a cell Edit B-1 locks (the capital lines in the columns of the capital cost
// centers, a Recon column) says so with the text every edit window gives, and changes nothing;
// a cell that takes an entry takes the key.
TEST_F(BWindows, B1TypingOnALockedCellSaysSo) {
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w && test::showActive(w));
    const struct {
        double line;
        const char* field;
        bool locked;
    } cells[] = {{1, "CC_100", true}, {2, "CC_100", true}, {2, "CC_200", true}, {5, "Recon_400", true},
                 {3, "CC_100", false}};
    for (const auto& c : cells) {
        SCOPED_TRACE(QStringLiteral("line %1, %2").arg(c.line).arg(QLatin1String(c.field)).toStdString());
        user().boxes.clear();
        const int row = rowOf(w, c.line), column = columnOf(w, c.field);
        w->grd()->setCurrentCell(row, column);
        const auto before = test::cellValues(w->model());
        test::typeKeys("5");
        if (c.locked) {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].prompt, kLockedCell);
            EXPECT_EQ(boxes()[0].title, "Entry Error");
            EXPECT_TRUE(test::changedCells(w->model(), before).isEmpty());
        } else {
            test::pressKey(Qt::Key_Return);
            EXPECT_TRUE(boxes().empty());
            EXPECT_EQ(w->model()->value(row, column).toDouble(), 5);
        }
    }
}

// A column of statistics typed down a grid as a preparer types it, value then Enter at 80 ms a
// key, without looking up: where the first value is not taken (a cell Edit B-1 or Edit A locks,
// an entry refused) or is taken with a warning, the box that says why comes up, and the rest of
// the column, typed on before the preparer could see the box, is dropped, a hesitation within it
// included: it neither answers the box (Enter would close it) nor lands in a cell once the box is
// gone. The box stays until a key pressed after the preparer stopped to look answers it, and the
// window is as the box left it. The box, and the line below the window's grid once it is gone,
// say at which cell the typing stopped and which values were not taken: from the locked cell, the
// key typed on it first; after Enter, from the cell below, which the cursor moves to once an
// entry taken with a warning is answered.
TEST_F(BWindows, KeysTypedOnBeforeABoxCouldBeSeenAreDropped) {
    const struct {
        const char* item;
        double line;
        const char* field;
        const char* first;   // the value typed that brings the box up
        const char* title;   // the box's
        QString text;        // the start of its text
        const char* after;   // what the cell then shows; null: what it showed before
        double lineAfter;    // the current line once the box is answered
        double lineNamed;    // the line the box says the typing stopped at
        const char* notTaken;
    } cases[] = {
        {"B1", 2, "CC_100", "1", "Entry Error", kLockedCell, nullptr, 2, 2, "12, 15, 9, 4"},
        {"A", 1, "Salaries", "1", "Entry Error", kLockedCell, nullptr, 1, 1, "12, 15, 9, 4"},
        {"B1", 3, "CC_100", "1O\r", "Entry Error", "You're attempting to enter invalid data ['1O']", nullptr, 3, 4,
         "2, 15, 9, 4"},
        {"B1", 5, "CC_100", "7.5\r", "Entry Warning", "You're attempting to enter invalid data ['7.5']", "8", 6, 6,
         "2, 15, 9, 4"},
    };
    const auto scripted = services().ui;
    services().ui = std::make_shared<QtUserInteraction>();
    const auto putBack = qScopeGuard([&] { services().ui = scripted; });
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 line %2 %3, typed %4").arg(c.item).arg(c.line).arg(c.field, c.first).toStdString());
        QPointer<WorksheetWindow> w = open<EditWorksheetWindow>("edit", c.item);
        ASSERT_TRUE(w && test::showActive(w));
        const int row = rowOf(w, c.line), column = columnOf(w, c.field);
        w->grd()->setCurrentCell(row, column);
        const auto before = test::cellValues(w->model());
        const QString shownBefore = shown(w, row, column);
        test::Typist typist(w, 80);
        bool up = false, upAfterTypingOn = false, answered = false;
        int otherBoxes = 0;
        QString title, text, textAfterTypingOn;
        QStringList changedMeanwhile;
        test::whenModalOpens([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            up = box && test::waitUntil([&] { return test::focusedWidget() && test::focusedWidget()->window() == m; });
            if (!up) return m->close(), void();
            title = box->windowTitle();
            text = box->text();
            // Another box that what is typed on brings up is closed, and counted.
            QTimer others;
            QObject::connect(&others, &QTimer::timeout, [&] {
                QWidget* a = QApplication::activeModalWidget();
                if (a && a != m) ++otherBoxes, a->close();
            });
            others.start(10);
            // The rest of the column, and a moment's hesitation is no look up.
            typist.type(QStringLiteral("2\r15\r9\r"));
            typist.type(QStringLiteral("4\r"), 300);
            upAfterTypingOn = box->isVisible();
            textAfterTypingOn = box->text();
            changedMeanwhile = test::changedCells(w->model(), before);
            // The preparer looks up and answers it.
            typist.type(QStringLiteral("\r"), test::Typist::kLookUp);
            answered = !box->isVisible();
            if (!answered) box->close();
        });
        const QString stoppedAt = QStringLiteral("at line %1, %2 of %3")
                                      .arg(QString::number(c.lineNamed, 'f', 2), w->model()->columnName(column),
                                           w->windowTitle());
        typist.type(QString::fromLatin1(c.first));
        ASSERT_TRUE(up);
        EXPECT_EQ(title, QLatin1String(c.title));
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_TRUE(upAfterTypingOn);
        const QString said = QStringLiteral("Typing stopped %1 when \"%2\" came up; what was typed on was not taken: %3.")
                                 .arg(stoppedAt, QLatin1String(c.title), QLatin1String(c.notTaken));
        EXPECT_EQ(textAfterTypingOn, text + QStringLiteral("\n\n") + said);
        EXPECT_EQ(w->grd()->notice(), said);
        EXPECT_TRUE(changedMeanwhile.isEmpty()) << changedMeanwhile.join(", ").toStdString();
        EXPECT_TRUE(answered);
        EXPECT_EQ(otherBoxes, 0);
        ASSERT_TRUE(w);
        // The window manager gives the window back the focus.
        ASSERT_TRUE(test::showActive(w));
        if (!c.after) {
            EXPECT_TRUE(test::changedCells(w->model(), before).isEmpty());
            EXPECT_TRUE(test::discardedIn(w->grd(), row, column, shownBefore));
        } else {
            EXPECT_EQ(shown(w, row, column), QLatin1String(c.after));
            EXPECT_EQ(test::changedCells(w->model(), before),
                      QStringList{QStringLiteral("row %1, column %2").arg(row).arg(column)});
            EXPECT_TRUE(test::onlyCellOfTheKeys(w->grd(), rowOf(w, c.lineAfter), column));
        }
        delete w;
    }
}

// "100 Enter 200 Enter abc Enter 300 Enter" typed into Edit A at 60 to 150 ms a key, as a
// preparer types a column without looking up. Started on a locked cell (line 1.00's salaries),
// the box lists every value of the run as not taken, the key that brought it up first, from that
// cell. Started at line 3.00, 100 and 200 land on 3.00 and 4.00 and abc is refused at 5.00: the
// box names 6.00, which 300 was typed for; the preparer, kept on 5.00, mends it and is then on the
// cell named, and 300 typed again lands on 6.00. The line below the grid keeps the sentence while
// the preparer moves about and lets it go once a cell is typed in; what the status line said
// meanwhile stays there.
TEST_F(BWindows, TheBoxListsEveryValueNotTakenFromTheCellTheFirstWasTypedFor) {
    const auto scripted = services().ui;
    services().ui = std::make_shared<QtUserInteraction>();
    const auto putBack = qScopeGuard([&] { services().ui = scripted; });
    QPointer<WorksheetWindow> w = open<EditWorksheetWindow>("edit", "A");
    ASSERT_TRUE(w && test::showActive(w));
    const int salaries = columnOf(w, "Salaries"), other = columnOf(w, "Other");
    const int line3 = rowOf(w, 3);
    ASSERT_TRUE(line3 >= 0 && rowOf(w, 4) == line3 + 1 && rowOf(w, 5) == line3 + 2 && rowOf(w, 6) == line3 + 3);
    ASSERT_FALSE(editable(w, rowOf(w, 1), salaries));
    ASSERT_TRUE(editable(w, rowOf(w, 1), other));

    const QString run = QStringLiteral("100\r200\rabc\r300\r");
    const ulong pace[] = {60, 150, 90, 120, 75, 140, 110};
    test::Typist typist(w);
    qsizetype next = 0;
    // The run from where it got to, each key at the typist's uneven pace.
    const auto typeOn = [&] {
        while (next < run.size()) {
            const qsizetype i = next++;
            typist.type(run.mid(i, 1), pace[i % std::size(pace)]);
        }
    };
    // The box that comes up while the run is typed: its text as it came up and once the run is
    // typed on, whether it was still up then; the preparer looks up and answers it.
    struct Box {
        QString asUp, afterRun;
        bool upAfterRun = false;
    };
    const auto typeRunAcrossBox = [&] {
        Box box;
        next = 0;
        test::whenModalOpens([&](QWidget* m) {
            auto* b = qobject_cast<QMessageBox*>(m);
            if (!b || !test::waitUntil([&] { return test::focusedWidget() && test::focusedWidget()->window() == m; }))
                return m->close(), void();
            box.asUp = b->text();
            typeOn();
            box.upAfterRun = b->isVisible();
            box.afterRun = b->text();
            typist.type(QStringLiteral("\r"), test::Typist::kLookUp);
            if (b->isVisible()) b->close();
        });
        typeOn();
        return box;
    };
    const QString stopped = QStringLiteral("Typing stopped at line %1, column 'Salaries 1' of Edit Worksheet A when "
                                           "\"Entry Error\" came up; what was typed on was not taken: %2.");

    {
        SCOPED_TRACE("started on line 1.00's salaries, a locked cell");
        w->grd()->setCurrentCell(rowOf(w, 1), salaries);
        const auto before = test::cellValues(w->model());
        test::StatusLineRecorded status;
        const Box box = typeRunAcrossBox();
        const QString said = stopped.arg(QStringLiteral("1.00"), QStringLiteral("100, 200, abc, 300"));
        EXPECT_EQ(box.asUp, kLockedCell);
        EXPECT_TRUE(box.upAfterRun);
        EXPECT_EQ(box.afterRun, kLockedCell + QStringLiteral("\n\n") + said);
        EXPECT_TRUE(test::changedCells(w->model(), before).isEmpty());
        ASSERT_TRUE(test::showActive(w));
        EXPECT_EQ(w->grd()->notice(), said);
        // Moving to the cell the preparer meant keeps the sentence; typing there lets it go, and
        // leaves what the status line says.
        typist.press(Qt::Key_Right, test::Typist::kLookUp);
        EXPECT_TRUE(test::onlyCellOfTheKeys(w->grd(), rowOf(w, 1), other));
        EXPECT_EQ(w->grd()->notice(), said);
        ShowProgress(QStringLiteral(" Print Entire CRF started."));
        typist.type(QStringLiteral("7"), test::Typist::kLookUp);
        EXPECT_EQ(w->grd()->notice(), QString());
        EXPECT_EQ(status.shown.back(), QStringLiteral(" Print Entire CRF started."));
        typist.press(Qt::Key_Escape);
        ShowProgress({});
    }
    {
        SCOPED_TRACE("started on line 3.00, passing abc, refused at 5.00");
        w->grd()->setCurrentCell(line3, salaries);
        const QString line5Before = shown(w, line3 + 2, salaries);
        const Box box = typeRunAcrossBox();
        const QString refused = QStringLiteral("You're attempting to enter invalid data ['abc'].");
        const QString said = stopped.arg(QStringLiteral("6.00"), QStringLiteral("300"));
        EXPECT_TRUE(box.asUp.startsWith(refused)) << box.asUp.toStdString();
        EXPECT_TRUE(box.upAfterRun);
        EXPECT_EQ(box.afterRun, box.asUp + QStringLiteral("\n\n") + said);
        ASSERT_TRUE(test::showActive(w));
        EXPECT_EQ(w->grd()->notice(), said);
        EXPECT_EQ(w->model()->value(line3, salaries).toDouble(), 100);
        EXPECT_EQ(w->model()->value(line3 + 1, salaries).toDouble(), 200);
        EXPECT_TRUE(test::discardedIn(w->grd(), line3 + 2, salaries, line5Before));
        // Mended, 5.00 takes its value and leads to the cell the box named, where 300 lands.
        typist.type(QStringLiteral("250\r"), test::Typist::kLookUp);
        EXPECT_EQ(w->grd()->notice(), QString());
        EXPECT_TRUE(test::onlyCellOfTheKeys(w->grd(), line3 + 3, salaries));
        typist.type(QStringLiteral("300\r"));
        EXPECT_EQ(w->model()->value(line3 + 2, salaries).toDouble(), 250);
        EXPECT_EQ(w->model()->value(line3 + 3, salaries).toDouble(), 300);
        EXPECT_EQ(w->grd()->notice(), QString());
    }
    delete w;
}

TEST_F(BWindows, B1EntriesAreWholeNumbersAndReconTakesOnlyZeroOrMinusOne) {
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    const int row = rowOf(w, 5), c = columnOf(w, "CC_100");
    w->grd()->setCurrentCell(row, c);
    EXPECT_TRUE(enter(w, row, c, "7.5"));
    EXPECT_EQ(boxes().back().title, "Entry Warning");
    EXPECT_TRUE(boxes().back().prompt.endsWith(
        "only accepts 0 digits to the right of the decimal point.  Your entry or modification is being rounded."));
    EXPECT_EQ(boxes().back().buttons, mb::Information);
    EXPECT_EQ(w->model()->value(row, c).toDouble(), 8);
    EXPECT_TRUE(enter(w, row, c, "-2.5"));
    EXPECT_EQ(w->model()->value(row, c).toDouble(), -3);
    const size_t before = boxes().size();
    EXPECT_TRUE(enter(w, row, c, "12.00005"));
    EXPECT_EQ(boxes().size(), before);
    EXPECT_FALSE(enter(w, row, c, "abc"));
    EXPECT_EQ(boxes().back().title, "Entry Error");
    EXPECT_TRUE(enter(w, row, c, ""));
    EXPECT_EQ(w->model()->value(row, c).debugText(), "0");

    // The Recon column is locked in the grid; its check holds all the same.
    Value v(1);
    EXPECT_FALSE(w->checkStatistic(row, columnOf(w, "Recon_400"), v));
    EXPECT_EQ(boxes().back().prompt, "Recon columns can only accept a zero or negative one.");
    EXPECT_EQ(boxes().back().title, "Entry Error");
    for (int ok : {0, -1}) {
        Value r(ok);
        EXPECT_TRUE(w->checkStatistic(row, columnOf(w, "Recon_400"), r)) << ok;
    }
    EXPECT_FALSE(w->relinkPending());
    EXPECT_EQ(b1x(), "");
}

namespace {

struct Message {
    const char* title;
    const char* text;
};
const Message kMessage1{
    "Warning: Modifying A Statistic Belonging To A StatLinks Recipient Cost Center",
    "The statistic you just modified belongs to a cost center that is a Recipient Cost Center within the StatLinks "
    "module.  Changing this statistic will establish an override.  Select OK to make this change, or Cancel to abort "
    "it."};
const Message kMessage2{
    "Warning: Modifying A Statistic Belonging To A StatLinks Source & Recipient Cost Center",
    "The statistic you just modified belongs to a cost center that is BOTH a Source Cost Center and a Recipient Cost "
    "Center within the StatLinks module.  Changing this statistic will establish an override [for the Recipient Cost "
    "Center] AND may also cause other statistics to change [as a Source Cost Center].  Select OK to make this change, "
    "or Cancel to abort it."};
const Message kMessage3{
    "Warning: Modifying A Statistic Having An Override Value",
    "The statistic you just modified belongs to a cost center that is a Recipient Cost Center within the StatLinks "
    "module and has also been assigned an override value.  Select Yes to replace the current override value.  Select "
    "No to remove this override altogether.  Select Cancel to abort this change request."};
const Message kMessage4{
    "Warning: Modifying A Statistic Belonging To An 'Accumulated Costs' Type Cost Center",
    "The statistic you just modified belongs to a cost center that is an 'Accumulated Costs' type Cost Center.  The "
    "only change you may make to 'Accumulated Costs' type Cost Centers is to establish one [or more] exclusions from "
    "the 'Accumulated Costs' calculation process.  Select OK to make this exclusion, or Cancel to abort it."};
const Message kMessage5{
    "Warning: Modifying An Excluded 'Accumulated Costs' Statistic",
    "The statistic you just modified belongs to a cost center that is an 'Accumulated Costs' type Cost Center and has "
    "previously been excluded from the 'Accumulated Costs' process.  The only change you may make to an 'Accumulated "
    "Costs' type Cost Center is to establish or remove exclusions from the 'Accumulated Costs' calculation process.  "
    "Select OK to remove this exclusion, or Cancel to abort this change request."};

}  // namespace

// (column kind, existing entry, answer) -> (B1X rows, cell value)
TEST_F(BWindows, B1OverridesAndExclusionsFollowTheAnswers) {
    b.link(0, 3);  // 3: recipient
    b.link(3, 5);  // 3: source and recipient, 5: recipient
    struct Case {
        const char* what;
        const char* field;
        double ccNum;
        bool existing;
        int answer;
        const Message* message;
        bool taken;
        const char* rows;  // B1X afterwards
    } cases[] = {
        {"recipient, OK", "CC_500", 5, false, mb::Ok, &kMessage1, true, "8/5=42"},
        {"recipient, Cancel", "CC_500", 5, false, mb::Cancel, &kMessage1, false, ""},
        {"source and recipient, OK", "CC_300", 3, false, mb::Ok, &kMessage2, true, "8/3=42"},
        {"source and recipient, Cancel", "CC_300", 3, false, mb::Cancel, &kMessage2, false, ""},
        {"override, Yes", "CC_500", 5, true, mb::Yes, &kMessage3, true, "8/5=42"},
        {"override, No", "CC_500", 5, true, mb::No, &kMessage3, true, ""},
        {"override, Cancel", "CC_500", 5, true, mb::Cancel, &kMessage3, false, "8/5=7"},
        {"accumulated, OK", "CC_400", 4, false, mb::Ok, &kMessage4, true, "8/4=-1"},
        {"accumulated, Cancel", "CC_400", 4, false, mb::Cancel, &kMessage4, false, ""},
        {"excluded, OK", "CC_400", 4, true, mb::Ok, &kMessage5, true, ""},
        {"excluded, Cancel", "CC_400", 4, true, mb::Cancel, &kMessage5, false, "8/4=-1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        b.db().exec("DELETE FROM B1X");
        if (k.existing) b.override(8, k.ccNum, k.ccNum == 4 ? -1 : 7);
        auto* w = open<frmEditB1>("edit", "B1");
        ASSERT_TRUE(w);
        const int row = rowOf(w, 8), c = columnOf(w, k.field);
        const QString before = w->model()->value(row, c).debugText();
        user().boxes.clear();
        user().answers = {k.answer};
        w->grd()->setCurrentCell(row, c);
        EXPECT_EQ(enter(w, row, c, "42"), k.taken);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, k.message->title);
        EXPECT_EQ(boxes()[0].prompt, k.message->text);
        EXPECT_EQ(boxes()[0].buttons & 0x70, mb::Exclamation);
        EXPECT_EQ(w->model()->value(row, c).debugText(), k.taken ? "42" : before);
        EXPECT_EQ(w->relinkPending(), k.taken);
        ASSERT_TRUE(commit(w));
        EXPECT_EQ(b1x(), k.rows);
        w->close();
        deleteWindows();
    }
}

// An entry finds what its column is without reading B-1's fields again, until the cost centers
// change: a column added before it (which moves it along) is followed.
TEST_F(BWindows, B1EntriesReadTheFieldsAgainOnlyAfterACostCenterChange) {
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    user().answers = {mb::Cancel};
    {
        test::StatementCounter fieldReads(ws().db(), "pragma_table_info");
        EXPECT_FALSE(type(w, 8, "CC_400", "1"));
        EXPECT_EQ(fieldReads.count(), 0);
    }
    w->close();
    deleteWindows();
    ASSERT_TRUE(InsertCostCenter(1.01));
    w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    ASSERT_LT(columnOf(w, "CC_101"), columnOf(w, "CC_400"));
    user().answers = {mb::Cancel};
    EXPECT_FALSE(type(w, 8, "CC_400", "1"));
    ASSERT_EQ(boxes().size(), 2u);
    for (const auto& box : boxes()) {
        EXPECT_EQ(box.title, kMessage4.title);
        EXPECT_EQ(box.prompt, kMessage4.text);
    }
}

TEST_F(BWindows, B1DefaultButtonsOfTheQuestions) {
    b.link(0, 5);
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    type(w, 8, "CC_500", "1");
    type(w, 8, "CC_500", "2");
    type(w, 8, "CC_400", "1");
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes()[0].buttons & 0xF0F, mb::OkCancel);                        // OK the default
    EXPECT_EQ(boxes()[1].buttons & 0xF0F, 3);                                   // Yes, No, Cancel; Yes
    EXPECT_EQ(boxes()[2].buttons & 0xF0F, mb::OkCancel | mb::DefaultButton2);  // Cancel the default
    EXPECT_EQ(user().beeps, 3);
}

TEST_F(BWindows, B1OverrideReachesB1XOnlyWithItsRow) {
    b.link(0, 5);
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    const int row = rowOf(w, 8), c = columnOf(w, "CC_500");
    w->grd()->setCurrentCell(row, c);
    ASSERT_TRUE(enter(w, row, c, "42"));
    EXPECT_EQ(b1x(), "");  // nothing before the row is written
    w->model()->revertPendingRow();  // Escape
    // The next entry, in another row, carries nothing of the abandoned one.
    const int row9 = rowOf(w, 9);
    w->grd()->setCurrentCell(row9, columnOf(w, "CC_100"));
    ASSERT_TRUE(enter(w, row9, columnOf(w, "CC_100"), "3"));
    ASSERT_TRUE(commit(w));
    EXPECT_EQ(b1x(), "");

    // A row the database refuses keeps its entries, and B1X stays as it was.
    b.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON B1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    w->grd()->setCurrentCell(row, c);
    ASSERT_TRUE(enter(w, row, c, "42"));
    EXPECT_FALSE(commit(w));
    EXPECT_EQ(b1x(), "");
    EXPECT_TRUE(w->model()->hasPendingRow());
    b.db().exec("DROP TRIGGER refuse");
    ASSERT_TRUE(commit(w));
    EXPECT_EQ(b1x(), "8/5=42");
    EXPECT_EQ(b.num("B1", "CC_500", 8), 42);
}

TEST_F(BWindows, B1SourceEntryReLinksAtTheNextCellMoveKeepingThePlace) {
    b.link(3, 5);
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    ASSERT_TRUE(test::showActive(w));
    w->resize(twipsToPixels(9000), w->height());
    const int row = rowOf(w, 8), c3 = columnOf(w, "CC_300"), c13 = columnOf(w, "CC_1300");
    w->grd()->setCurrentCell(row, c3);
    ASSERT_TRUE(enter(w, row, c3, "77"));
    EXPECT_TRUE(boxes().empty());  // a source column asks nothing
    EXPECT_TRUE(w->relinkPending());

    // Move far right on another row: the move writes the row and re-links.
    const int row12 = rowOf(w, 50);
    w->grd()->setCurrentCell(row12, c13);
    // The right pane scrolled to its end: the first column shown is not the one that merely
    // brings the current cell into view.
    QScrollBar* bar = w->grd()->mainView()->horizontalScrollBar();
    bar->setValue(bar->maximum());
    const int scroll = bar->value();
    ASSERT_GT(scroll, 0);
    EXPECT_TRUE(test::waitUntil([&] { return !w->relinkPending(); }));
    EXPECT_EQ(shown(w, row, columnOf(w, "CC_500")), "77");  // copied from the source
    EXPECT_EQ(b.num("B1", "CC_500", 8), 77);
    EXPECT_EQ(w->grd()->currentRow(), row12);
    EXPECT_EQ(w->grd()->currentColumn(), c13);
    EXPECT_EQ(bar->value(), scroll);

    // A plain column re-links nothing.
    ASSERT_TRUE(enter(w, row12, c13, "5"));
    EXPECT_FALSE(w->relinkPending());
}

// The open view shows what the links copied after an entry in a source column, not only the
// entry: the re-link rewrites the linked columns of the rows.
TEST_F(BWindows, B1ViewShowsWhatTheLinksCopiedAfterASourceEntry) {
    b.link(3, 5);
    auto* v = open<ViewWorksheetWindow>("view", "B1");
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(v && w);
    ASSERT_TRUE(test::showActive(w));
    const int row = rowOf(w, 8), c3 = columnOf(w, "CC_300");
    w->grd()->setCurrentCell(row, c3);
    ASSERT_TRUE(enter(w, row, c3, "77"));
    w->grd()->setCurrentCell(rowOf(w, 50), c3);
    EXPECT_TRUE(test::waitUntil([&] { return !w->relinkPending(); }));
    EXPECT_EQ(b.num("B1", "CC_500", 8), 77);
    EXPECT_EQ(shown(v, rowOf(v, 8), columnOf(v, "CC_300")), "77");
    EXPECT_EQ(shown(v, rowOf(v, 8), columnOf(v, "CC_500")), "77");
}

// The re-link runs from the window system's queue: a failure of any kind in it (here one
// while the row's refusal is told) is said there, and the window goes on: the next move of the
// current cell re-links. A move to another row first writes the row, and stays where it is when
// the row is refused.
TEST_F(BWindows, B1ReLinkThatFailsIsToldAndTriedAgain) {
    b.link(3, 5);
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    ASSERT_TRUE(test::showActive(w));
    const int row = rowOf(w, 8), c3 = columnOf(w, "CC_300");
    w->grd()->setCurrentCell(row, c3);
    ASSERT_TRUE(enter(w, row, c3, "77"));
    ASSERT_TRUE(w->relinkPending());
    auto write = w->model()->beforeRowWrite;
    w->model()->beforeRowWrite = [](int) { throw db::DbError("The disk refused the row."); };
    w->grd()->setCurrentCell(rowOf(w, 50), c3);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, "The disk refused the row.");
    EXPECT_EQ(w->grd()->currentRow(), row);

    bool thrown = false;
    user().whileShown = [&thrown] {
        if (!std::exchange(thrown, true)) throw std::logic_error("The message could not be shown.");
    };
    try {
        w->grd()->setCurrentCell(row, c3 + 1);  // within the row: the re-link writes it
        EXPECT_TRUE(test::waitUntil([&] { return boxes().size() >= 3; }));
    } catch (const std::exception& e) {
        ADD_FAILURE() << "a failure crossed the event loop: " << e.what();
    }
    user().whileShown = nullptr;
    QStringList said;
    for (const auto& box : boxes()) said << box.prompt;
    ASSERT_EQ(said.size(), 3);
    EXPECT_EQ(said[1], "The disk refused the row.");  // the re-link, which writes the row first
    EXPECT_EQ(said[2], "The command could not be completed: The message could not be shown.");
    EXPECT_TRUE(w->relinkPending());
    EXPECT_TRUE(w->isEnabled());

    w->model()->beforeRowWrite = write;
    w->grd()->setCurrentCell(rowOf(w, 50), c3 + 1);
    EXPECT_TRUE(test::waitUntil([&] { return !w->relinkPending(); }));
    EXPECT_EQ(b.num("B1", "CC_500", 8), 77);
}

// Every road that ends an entry passes the grid's one gate: a statistic typed in a column that
// links nothing is taken, or, letters, refused and kept in its cell to correct.
TEST_F(BWindows, EveryRoadThatEndsAnEntryPassesTheGate) {
    const Value initial = b.db().scalar("SELECT CC_1300 FROM B1 WHERE LineNum = 50");
    test::RoadCase c;
    c.user = &user();
    c.open = test::shownWindow([this] { return open<frmEditB1>("edit", "B1"); });
    c.row = test::readInCaseWindow(c, [](WorksheetWindow* w) { return rowOf(w, 50); });
    c.column = test::readInCaseWindow(c, [](WorksheetWindow* w) { return columnOf(w, "CC_1300"); });
    ASSERT_GE(c.row, 0);
    ASSERT_GE(c.column, 0);
    c.taken = "5";
    c.takenShows = "5";
    c.refused = "abc";
    c.refusal = "Entry Error";
    c.stored = [this] { return b.db().scalar("SELECT CC_1300 FROM B1 WHERE LineNum = 50").debugText(); };
    c.reset = [this, initial] { b.db().exec("UPDATE B1 SET CC_1300 = ? WHERE LineNum = 50", {initial}); };
    test::walkEveryRoad(c);
}

TEST_F(BWindows, B1EditWindowWritesItsRowWhenItClosesAndTheViewShowsIt) {
    auto* v = open<ViewWorksheetWindow>("view", "B1");
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(v && w);
    const int row = rowOf(w, 6), c = columnOf(w, "CC_100");
    w->grd()->setCurrentCell(row, c);
    ASSERT_TRUE(enter(w, row, c, "9"));
    EXPECT_TRUE(w->close());
    EXPECT_EQ(b.num("B1", "CC_100", 6), 9);
    EXPECT_EQ(shown(v, rowOf(v, 6), columnOf(v, "CC_100")), "9");
}

// ------------------------------------------------------------------ rows read as shown

namespace {

// Reads every table of more than no cells block by block, `rows` rows a block, keeping the
// fewest blocks the model keeps (four), for the life of the scope.
struct BlockReads {
    WorksheetTableModel::ReadLimits saved = WorksheetTableModel::readLimits();
    explicit BlockReads(int rows) { WorksheetTableModel::readLimits() = {0, rows, 0}; }
    ~BlockReads() { WorksheetTableModel::readLimits() = saved; }
};

// Counts the rows the report file hands to statements of more than `wide` columns.
class WideRowsRead {
public:
    explicit WideRowsRead(int wide) : wide_(wide) {
        sqlite3_trace_v2(ws().db().handle(), SQLITE_TRACE_ROW, &WideRowsRead::row, this);
    }
    ~WideRowsRead() { sqlite3_trace_v2(ws().db().handle(), 0, nullptr, nullptr); }
    int rows = 0;

private:
    static int row(unsigned, void* self, void* statement, void*) {
        auto* me = static_cast<WideRowsRead*>(self);
        if (sqlite3_column_count(static_cast<sqlite3_stmt*>(statement)) > me->wide_) ++me->rows;
        return 0;
    }
    int wide_;
};

// Every cell as the grid shows it, last row and last column first: "row,column=text;".
QString everyCell(WorksheetWindow* w) {
    QString out;
    for (int r = w->model()->rowCount() - 1; r >= 0; --r)
        for (int c = w->model()->columnCount() - 1; c >= 0; --c)
            out += QString("%1,%2=%3;").arg(r).arg(c).arg(
                w->model()->data(w->model()->index(r, c), Qt::DisplayRole).toString());
    return out;
}

// A row as the grid shows it, its cells joined by "|".
QString rowText(WorksheetWindow* w, int row) {
    QStringList out;
    for (int c = 0; c < w->model()->columnCount(); ++c)
        out << w->model()->data(w->model()->index(row, c), Qt::DisplayRole).toString();
    return out.join('|');
}

}  // namespace

// B-1 with a statistic, a link from the salaries, an override and an exclusion, typed in the
// edit window and shown in the view while both read their rows four at a time.
TEST_F(BWindows, B1ReadBlockByBlockShowsEveryCellAsStored) {
    b.link(0, 3);
    b.link(3, 5);
    b.salary(5, 120);
    b.salary(9, 40);
    ApplyStatLinks();
    const BlockReads blocks(4);
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(w);
    user().answers = {mb::Ok, mb::Ok};
    ASSERT_TRUE(type(w, 9, "CC_100", "7"));    // a statistic
    ASSERT_TRUE(type(w, 50, "CC_200", "11"));  // a statistic far down, in a block read later
    ASSERT_TRUE(type(w, 8, "CC_500", "42"));   // an override of a linked statistic
    ASSERT_TRUE(type(w, 8, "CC_400", "1"));    // an exclusion from the accumulated cost
    EXPECT_EQ(b1x(), "8/4=-1,8/5=42");
    EXPECT_EQ(b.num("B1", "CC_200", 50), 11);
    QApplication::processEvents();  // the links applied again after the entries
    EXPECT_FALSE(w->relinkPending());

    auto* v = open<ViewWorksheetWindow>("view", "B1");
    ASSERT_TRUE(v);
    // Columns: line, name, CC_100, CC_200, CC_300, Recon_400, CC_400, CC_500 ... CC_1400.
    ASSERT_EQ(v->model()->columnCount(), 2 + 15);
    EXPECT_EQ(col(v, "CC_300").caption, "Employee Benefits  (Gross Salaries) [Source CC] [From A]");
    EXPECT_TRUE(col(v, "CC_500").caption.endsWith(" [From 3.00]"));
    // Null above each column's own line, 0 from it down; the salaries copied into column 3 and
    // from there into column 5, but on line 8 the override.
    auto row = [&](double line, QStringList cells) {
        cells.insert(1, shown(v, rowOf(v, line), 1));
        return cells.join('|');
    };
    EXPECT_EQ(rowText(v, rowOf(v, 3)), row(3, {"3.00", "0", "0", "0", "", "", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(rowText(v, rowOf(v, 5)), row(5, {"5.00", "0", "0", "120", "0", "0", "0", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(rowText(v, rowOf(v, 8)), row(8, {"8.00", "0", "0", "0", "0", "-1", "42", "0", "0", "0", "", "", "", "", "", ""}));
    EXPECT_EQ(rowText(v, rowOf(v, 9)), row(9, {"9.00", "7", "0", "40", "0", "0", "40", "0", "0", "0", "0", "", "", "", "", ""}));
    EXPECT_EQ(rowText(v, rowOf(v, 50)),
              row(50, {"50.00", "0", "11", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}));

    // Every cell, headings and texts as the whole table read at once shows them.
    const QString blockByBlock = everyCell(v);
    QStringList captions;
    for (const auto& c : v->spec().columns) captions << c.caption;
    {
        WorksheetTableModel::readLimits() = WorksheetTableModel::ReadLimits();
        v->SetGrd();
        EXPECT_EQ(everyCell(v), blockByBlock);
        QStringList whole;
        for (const auto& c : v->spec().columns) whole << c.caption;
        EXPECT_EQ(whole, captions);
    }
}

TEST_F(BWindows, ViewsReadBlockByBlockShowTheNewValuesAfterTheWholeReportCalculation) {
    const BlockReads blocks(4);
    expectViewsShowTheNewValuesAfterTheWholeReportCalculation();
}

// The views of a long cost-center list, and B-1's edit window, read the rows they show and
// those scrolled to, not the whole table.
TEST(LargeB, WindowsReadOnlyTheRowsTheyShow) {
    test::StepDownReport b(false);
    {
        // 30 components on every line but 4: about 1,860 rows, B-1 with 407 columns.
        db::Transaction tx(b.db());
        for (const auto& r : b.db().query("SELECT LineNum, CCType FROM CostCenters WHERE LineNum <> 4 ORDER BY LineNum")) {
            const int line = static_cast<int>(r[0].toDouble());
            for (int c = 1; c <= 30; ++c) {
                const double n = CCRound(line + c / 100.0);
                b.db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                            "VALUES (?, ?, ?, ?, ?, 'U', 1)",
                            {n, n, QString("Part %1 of %2").arg(c).arg(line), GetCCGroup(n), r[1]});
            }
        }
        tx.commit();
    }
    MAKE_B1();
    MAKE_B();
    const QString lastEntryLine =
        b.db().scalar("SELECT CCName FROM CostCenters WHERE LineNum < 65 ORDER BY LineNum DESC LIMIT 1").toString();
    struct Case {
        const char* kind;
        const char* item;
        QString lastName;  // the description of the last row
    } cases[] = {{"view", "B1", "Unit Cost Multiplier"}, {"view", "B", "TOTAL"}, {"edit", "B1", lastEntryLine}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " " + k.item);
        WideRowsRead reads(20);
        OpenWorksheetForm(k.kind, k.item);
        auto* w = qobject_cast<WorksheetWindow*>(FindWorksheetForm(k.kind, k.item));
        ASSERT_TRUE(w);
        ASSERT_TRUE(test::showActive(w));
        const int rows = w->model()->rowCount(), columns = w->model()->columnCount();
        ASSERT_GT(rows, 1200);
        ASSERT_GT(columns, 400);
        EXPECT_LT(reads.rows, rows / 10);
        // Far right and down: the last row shows, read with the few around it.
        w->grd()->setCurrentCell(rows - 1, columns - 1);
        QApplication::processEvents();
        EXPECT_EQ(w->model()->data(w->model()->index(rows - 1, 1), Qt::DisplayRole).toString(), k.lastName);
        EXPECT_LT(reads.rows, rows / 5);
        delete w;
    }
}

namespace {

// The default list with line 1 divided into eleven general-service components, B-1 and B made
// from it.
class BNumbers : public test::WorksheetWindowTest {
protected:
    BNumbers() {
        db::Transaction tx(b.db());
        for (int c = 1; c <= 11; ++c) {
            const double n = CCRound(1 + c / 100.0);
            b.db().exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
                        "VALUES (?, ?, ?, ?, 'G', 'U', 1)",
                        {n, n, QString("Part %1 of 1").arg(c), GetCCGroup(n)});
        }
        tx.commit();
        MAKE_B1();
        MAKE_B();
    }
    ~BNumbers() override { deleteWindows(); }
    test::StepDownReport b{false};
};

}  // namespace

// The cost-center numbers of B and B-1 show their two decimals as the names and headings say
// them: line 1's tenth component reads 1.10 between 1.09 and 1.11, a whole line 3.00.
TEST_F(BNumbers, CostCenterNumbersShowTheirTwoDecimals) {
    for (const auto& [kind, item] : {std::pair{"view", "B1"}, std::pair{"edit", "B1"}, std::pair{"view", "B"}}) {
        SCOPED_TRACE(std::string(kind) + " " + item);
        auto* w = open<WorksheetWindow>(kind, item);
        ASSERT_TRUE(w);
        const int row = rowOf(w, 1.1);
        ASSERT_GT(row, 0);
        QStringList lines;
        for (int r = row - 1; r <= row + 1; ++r) lines << shown(w, r, 0) + " " + shown(w, r, 1);
        EXPECT_EQ(lines.join(", "), "1.09 Part 9 of 1, 1.10 Part 10 of 1, 1.11 Part 11 of 1");
        EXPECT_EQ(shown(w, rowOf(w, 3), 0), "3.00");
        delete w;
    }
}

// ------------------------------------------------------------------ links dialog

namespace {

QListWidgetItem* itemOf(frmStatLinks& d, const char* start) {
    for (int i = 0; i < d.lstOverheadCCs()->count(); ++i)
        if (d.lstOverheadCCs()->item(i)->text().startsWith(start)) return d.lstOverheadCCs()->item(i);
    return nullptr;
}

int checkedCount(frmStatLinks& d) {
    int n = 0;
    for (int i = 0; i < d.lstOverheadCCs()->count(); ++i) n += d.lstOverheadCCs()->item(i)->checkState() == Qt::Checked;
    return n;
}

QString links() {
    QStringList out;
    for (const auto& r : ws().db().query("SELECT FromCCNum, ToCCNum FROM StatLinks ORDER BY rowid"))
        out << r[0].debugText() + ">" + r[1].debugText();
    return out.join(',');
}

}  // namespace

TEST_F(BWindows, LinksDialogOpensOnTheSalariesWithNothingChecked) {
    frmStatLinks d;
    EXPECT_EQ(d.windowTitle(), "Allocation Statistics Links");
    EXPECT_EQ(d.cboSourceCC()->currentText(), "0 - Salaries From Worksheet A");
    EXPECT_EQ(d.cboSourceCC()->count(), 15);
    EXPECT_EQ(d.cboSourceCC()->itemText(4), "4 - Administrative & General");
    EXPECT_EQ(d.lstOverheadCCs()->count(), 14);
    EXPECT_EQ(checkedCount(d), 0);
    EXPECT_EQ(d.lstRecipientCCs()->count(), 0);
    EXPECT_TRUE(d.cmdClose()->isDefault());
    EXPECT_EQ(d.cmdClose()->x(), twipsToPixels(255));
}

// Both lists show at least ten rows and every cost center whole, the longest name a cost
// center takes included, with no scroll bar across, in a dialog that fits a 1024 by 768 screen.
TEST_F(BWindows, LinksDialogShowsTenRowsAndWholeNamesOnASmallScreen) {
    const QString longest = QStringLiteral("Other General Service Cost Centers-Pharm");
    ASSERT_EQ(longest.size(), 40);
    ws().db().exec("UPDATE CostCenters SET CCName = ? WHERE LineNum = 13", {longest});
    frmStatLinks d;
    d.show();
    QCoreApplication::processEvents();
    EXPECT_LE(d.width() + 10, 1024);
    EXPECT_LE(d.height() + 30, 768);
    ASSERT_NE(itemOf(d, "13 - "), nullptr);
    for (QListWidget* list : {d.lstOverheadCCs(), d.lstRecipientCCs()}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_GE(list->viewport()->height(), 10 * d.lstOverheadCCs()->sizeHintForRow(0));
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        EXPECT_GE(list->viewport()->width(), d.lstOverheadCCs()->sizeHintForColumn(0));
    }
    // Nothing overlaps: Clear All below the lists, Close below Clear All.
    EXPECT_GT(d.cmdClearAll()->y(), d.lstOverheadCCs()->geometry().bottom());
    EXPECT_GT(d.cmdClose()->mapTo(&d, QPoint(0, 0)).y(), d.cmdClearAll()->geometry().bottom());
}

TEST_F(BWindows, LinksDialogWritesAndRefusesLinks) {
    frmStatLinks d;
    itemOf(d, "3 - ")->setCheckState(Qt::Checked);
    EXPECT_EQ(links(), "0>3");
    ASSERT_EQ(d.lstRecipientCCs()->count(), 1);
    EXPECT_EQ(d.lstRecipientCCs()->item(0)->text(), itemOf(d, "3 - ")->text());
    EXPECT_TRUE(boxes().empty());

    // An accumulated-cost recipient, whatever the source.
    itemOf(d, "4 - ")->setCheckState(Qt::Checked);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error: Invalid Recipient Cost Center Selected");
    EXPECT_EQ(boxes()[0].prompt,
              "You attempted to select a Recipient Cost Center [4] which is invalid because it currently is an "
              "Accumulated Cost type Overhead Cost Center.  Your selection is being discarded.  Select OK to continue.");
    EXPECT_EQ(boxes()[0].buttons, mb::Critical);
    EXPECT_EQ(itemOf(d, "4 - ")->checkState(), Qt::Unchecked);

    // Source 3: itself and anything above it are not below it.
    d.cboSourceCC()->setCurrentIndex(3);
    EXPECT_EQ(checkedCount(d), 0);
    for (const char* item : {"3 - ", "2 - "}) {
        user().boxes.clear();
        itemOf(d, item)->setCheckState(Qt::Checked);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, "Error: Invalid Recipient Cost Center Selected");
        EXPECT_EQ(boxes()[0].prompt,
                  QString("You attempted to select a Recipient Cost Center [") + item[0] +
                      "] which is not 'below' the current Source Cost Center [3].  A valid Recipient Cost Center may be "
                      "any Cost Center 'below' the Source Cost Center which is not also a Recipient Cost Center of "
                      "another Source Cost Center.  [Here, 'below' means a Cost Center having a larger Cost Center "
                      "number and, on Worksheet B1, being located to the right of.]  Your selection is being discarded.  "
                      "Select OK to continue.");
        EXPECT_EQ(boxes()[0].buttons, mb::Critical);
        EXPECT_EQ(itemOf(d, item)->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(links(), "0>3");
    EXPECT_EQ(user().beeps, 3);

    // Choosing the accumulated-cost source warns, then lists its links.
    b.link(4, 6);
    user().boxes.clear();
    d.cboSourceCC()->setCurrentIndex(4);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Warning: Accumulated Cost type Source Cost Center Selected");
    EXPECT_EQ(boxes()[0].prompt,
              "You have selected an Accumulated Cost type Source Cost Center [4].  This is only appropriate in rare "
              "circumstances.  Select OK to continue.");
    EXPECT_EQ(boxes()[0].buttons, mb::Exclamation);
    EXPECT_EQ(itemOf(d, "6 - ")->checkState(), Qt::Checked);
    EXPECT_EQ(d.lstRecipientCCs()->count(), 1);

    // Unchecking removes the link.
    itemOf(d, "6 - ")->setCheckState(Qt::Unchecked);
    EXPECT_EQ(links(), "0>3");
    EXPECT_EQ(d.lstRecipientCCs()->count(), 0);
}

// The links of a source that another program keeps from being read are not shown, and that is
// said; once the file is let go, a recipient checked is written as ever.
TEST_F(BWindows, LinksDialogTakesChecksAgainAfterAReadAnotherProgramHeldUp) {
    const test::BusyTimeout shortWait(20);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    frmStatLinks d;
    {
        db::Database::allowHeldFileWaitAgain();
        test::WriterTakingFileAt other(ws().db(), "SELECT ToCCNum FROM StatLinks");
        d.cboSourceCC()->setCurrentIndex(1);
        ASSERT_TRUE(other.taken());
    }
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Error: CRF In Use");
    itemOf(d, "3 - ")->setCheckState(Qt::Checked);
    EXPECT_EQ(links(), "1>3");
    EXPECT_EQ(d.lstRecipientCCs()->count(), 1);
}

TEST_F(BWindows, LinksDialogAsksBeforeMovingARecipientToAnotherSource) {
    b.link(0, 5);
    for (int answer : {mb::Cancel, mb::Ok}) {
        frmStatLinks d;
        d.cboSourceCC()->setCurrentIndex(3);
        user().boxes.clear();
        user().answers = {answer};
        itemOf(d, "5 - ")->setCheckState(Qt::Checked);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, "Error: Duplicate Recipient Cost Center Selected");
        EXPECT_EQ(boxes()[0].prompt,
                  "You attempted to select a Recipient Cost Center [5] that is already a Recipient of another Source "
                  "Cost Center [0].  A valid Recipient Cost Center may only be a recipient of one Source Cost Center.  "
                  "Select Cancel to leave this Recipient Cost Center unchanged.  Or, select OK to change its Source "
                  "Cost Center [to 3].");
        EXPECT_EQ(boxes()[0].buttons, mb::Critical | mb::OkCancel | mb::DefaultButton2);
        if (answer == mb::Cancel) {
            EXPECT_EQ(links(), "0>5");
            EXPECT_EQ(itemOf(d, "5 - ")->checkState(), Qt::Unchecked);
            EXPECT_EQ(d.lstRecipientCCs()->count(), 0);
        } else {
            EXPECT_EQ(links(), "3>5");
            EXPECT_EQ(d.lstRecipientCCs()->count(), 1);
        }
    }
}

TEST_F(BWindows, LinksDialogClearAllRemovesOnlyTheChosenSourcesLinks) {
    b.link(0, 6);
    b.link(3, 5);
    b.link(3, 20);  // no longer a general-service cost center
    frmStatLinks d;
    d.cboSourceCC()->setCurrentIndex(3);
    EXPECT_EQ(checkedCount(d), 1);
    d.cmdClearAll()->click();
    EXPECT_EQ(links(), "0>6");
    EXPECT_EQ(checkedCount(d), 0);
    EXPECT_EQ(d.lstRecipientCCs()->count(), 0);
}

TEST_F(BWindows, LinksDialogCloseFillsTheLinksAndReloadsTheB1Windows) {
    b.salary(5, 120);
    auto* v = open<ViewWorksheetWindow>("view", "B1");
    auto* w = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(v && w);
    const int row = rowOf(w, 5), c = columnOf(w, "CC_300");
    EXPECT_EQ(shown(w, row, c), "0");
    test::whenModalOpens([](QWidget* m) {
        auto* d = qobject_cast<frmStatLinks*>(m);
        ASSERT_TRUE(d);
        for (int i = 0; i < d->lstOverheadCCs()->count(); ++i)
            if (d->lstOverheadCCs()->item(i)->text().startsWith("3 - "))
                d->lstOverheadCCs()->item(i)->setCheckState(Qt::Checked);
        d->cmdClose()->click();
    });
    w->cmdStatLinks()->click();
    EXPECT_EQ(links(), "0>3");
    EXPECT_EQ(b.num("B1", "CC_300", 5), 120);
    EXPECT_EQ(shown(w, row, c), "120");
    EXPECT_TRUE(col(w, "CC_300").caption.endsWith(" [From A]"));
    EXPECT_EQ(shown(v, rowOf(v, 5), columnOf(v, "CC_300")), "120");
    EXPECT_TRUE(col(v, "CC_300").caption.endsWith(" [From A]"));
}

TEST_F(BWindows, LinksDialogShutWithoutChangeStillFills) {
    b.link(0, 3);
    b.salary(5, 50);
    {
        frmStatLinks d;
        d.reject();
    }
    EXPECT_EQ(b.num("B1", "CC_300", 5), 50);
}

TEST_F(BWindows, ViewsPrintTheirOwnFileAndLeadOnByNextAndPrevious) {
    auto printer = std::make_shared<test::RecordingPrinter>();
    test::PrinterScope scope{printer};
    MAKE_HeaderLines();
    for (const char* item : {"B", "B1"}) {
        auto* v = open<ViewWorksheetWindow>("view", item);
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->cmdPrint()->isEnabled());
        v->cmdPrint()->click();
        ASSERT_FALSE(printer->jobs.empty()) << item;
        EXPECT_TRUE(printer->jobs.back().documentName.endsWith(QString("/") + item + ".prt"))
            << printer->jobs.back().documentName.toStdString();
        EXPECT_TRUE(v->isEnabled());
    }
    auto* vb1 = open<ViewWorksheetWindow>("view", "B1");
    auto* eb1 = open<frmEditB1>("edit", "B1");
    ASSERT_TRUE(vb1 && eb1);
    // This report ends with B-1; B has no edit window, so B-1's edit goes back to A-8-2.
    EXPECT_EQ(vb1->cmdPrevious()->toolTip(), "Open B For View");
    EXPECT_FALSE(vb1->cmdNext()->isEnabled());
    EXPECT_EQ(eb1->cmdPrevious()->toolTip(), "Open A-82 For Edit");
    EXPECT_FALSE(eb1->cmdNext()->isEnabled());
    QTest::mouseClick(vb1->cmdPrevious(), Qt::LeftButton);
    auto* vb = dynamic_cast<ViewWorksheetWindow*>(FindWorksheetForm("View", "B"));
    ASSERT_TRUE(vb);
    EXPECT_EQ(vb->cmdNext()->toolTip(), "Open B-1 For View");
}
