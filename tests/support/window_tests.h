#pragma once

// A base for tests that drive worksheet windows: open a window as the menus do, type into a
// cell as the grid would, commit the pending row, read what a cell shows.

#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace brevane::test {

// Runs the action on the next modal window that opens (the command waits in it meanwhile).
inline void whenModalOpens(const std::function<void(QWidget*)>& action) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            action(m);
        }
    });
    poll->start();
}

// Driving a shown window as a preparer does: the window made the active one, keys typed
// where the focus is, cells clicked with the mouse.
inline bool showActive(QWidget* w) {
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}
inline QWidget* focusedWidget() {
    QWidget* f = QApplication::focusWidget();
    return f ? f : QApplication::activeWindow();
}
inline void typeKeys(const QString& text) {
    for (QChar c : text) QTest::keyClick(focusedWidget(), c.toLatin1());
}
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(focusedWidget(), key, modifiers);
}
inline void clickCell(QTableView* view, int row, int column) {
    const QRect r = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// The roads by which a preparer leaves a cell: the keys, and a click on another cell. Left,
// Right, Home and End move within the text of an open editor instead (inText).
struct Road {
    const char* name;
    Qt::Key key;  // Qt::Key_unknown for the click
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool inText = false;
};
inline const std::vector<Road>& roads() {
    static const std::vector<Road> all = {
        {"Tab", Qt::Key_Tab},       {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Enter", Qt::Key_Return},  {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},     {"Left", Qt::Key_Left, Qt::NoModifier, true},
        {"Right", Qt::Key_Right, Qt::NoModifier, true}, {"Home", Qt::Key_Home, Qt::NoModifier, true},
        {"End", Qt::Key_End, Qt::NoModifier, true},     {"Page Up", Qt::Key_PageUp},
        {"Page Down", Qt::Key_PageDown},                {"click", Qt::Key_unknown}};
    return all;
}
// Takes the road where the focus is; the click goes to that cell of the view.
inline void takeRoad(const Road& road, QTableView* view, int row, int column) {
    if (road.key == Qt::Key_unknown) clickCell(view, row, column);
    else pressKey(road.key, road.modifiers);
}

// The cell is the current one, the only one highlighted and the one with the focus: the grid
// has the focus and no editor is open in it, so that what is typed next lands there.
inline ::testing::AssertionResult onlyCellOfTheKeys(WorksheetGrid* grid, int row, int column) {
    QTableView* view = grid->viewOfSplit(grid->splitOfColumn(column));
    const QModelIndex cell = view->model()->index(row, column);
    auto where = [](const QModelIndex& i) { return QStringLiteral("(%1, %2)").arg(i.row()).arg(i.column()).toStdString(); };
    if (view->currentIndex() != cell) return ::testing::AssertionFailure() << "current " << where(view->currentIndex());
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected != QModelIndexList{cell})
        return ::testing::AssertionFailure() << selected.size() << " cells highlighted, the first "
                                             << (selected.isEmpty() ? std::string("none") : where(selected.front()));
    for (QLineEdit* e : grid->findChildren<QLineEdit*>())
        if (e->isVisible()) return ::testing::AssertionFailure() << "an editor is open holding '" << e->text().toStdString() << "'";
    if (QApplication::focusWidget() != view)
        return ::testing::AssertionFailure() << "the focus is on "
                                             << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                             : "nothing");
    return ::testing::AssertionSuccess();
}

// Every cell's value, row by row, and the cells whose values differ from such a record.
inline std::vector<QStringList> cellValues(const WorksheetTableModel* m) {
    std::vector<QStringList> out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c) row << m->value(r, c).debugText();
        out.push_back(row);
    }
    return out;
}
inline QStringList changedCells(const WorksheetTableModel* m, const std::vector<QStringList>& before) {
    QStringList changed;
    const std::vector<QStringList> now = cellValues(m);
    for (size_t r = 0; r < std::max(now.size(), before.size()); ++r)
        for (qsizetype c = 0; c < m->columnCount(); ++c)
            if (r >= now.size() || r >= before.size() || now[r].value(c) != before[r].value(c))
                changed << QStringLiteral("row %1, column %2").arg(r).arg(c);
    return changed;
}

// Message boxes as the program shows them: a real box over the window, which takes the focus
// while it is up and is answered with Enter; afterwards the window is the active one again, as
// the window manager makes it.
inline void showRealBoxes(ScriptedUser& user, QWidget* window) {
    user.whileShown = [&user, window] {
        const auto shown = user.boxes.back();
        auto box = QtUserInteraction::buildBox(shown.prompt, shown.buttons, shown.title, window);
        whenModalOpens([](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });
        box->exec();
    };
}

class WorksheetWindowTest : public ::testing::Test {
protected:
    ~WorksheetWindowTest() override { deleteWindows(); }
    // Fixtures that own the report file call this first in their destructor, so that no window
    // outlives the database it is bound to.
    static void deleteWindows() {
        for (QWidget* w : loadedWindows()) delete w;
    }
    // Opens the window of that kind ("edit", "view") and item as the menus do.
    template <class W = EditWorksheetWindow>
    W* open(const char* kind, const char* item) {
        OpenWorksheetForm(kind, item);
        return dynamic_cast<W*>(FindWorksheetForm(kind, item));
    }
    // Types a text into a cell; false when the cell refused it.
    static bool enter(WorksheetWindow* w, int row, int column, const QString& text) {
        return w->model()->setData(w->model()->index(row, column), text, Qt::EditRole);
    }
    // Writes the pending row; false when the database refused it.
    static bool commit(WorksheetWindow* w) {
        bool failed = false;
        CommitGridEdit(w->grd(), failed);
        return !failed;
    }
    static bool editable(WorksheetWindow* w, int row, int column) {
        return w->model()->flags(w->model()->index(row, column)) & Qt::ItemIsEditable;
    }
    // The line numbers of a window's rows, as its first column holds them.
    static QString linesOf(WorksheetWindow* w) {
        QStringList out;
        for (int row = 0; row < w->model()->rowCount(); ++row) out << w->model()->value(row, 0).toString();
        return out.join(',');
    }
    // What a cell shows.
    static QString shown(WorksheetWindow* w, int row, int column) {
        return w->model()->data(w->model()->index(row, column), Qt::DisplayRole).toString();
    }
    // The row whose first column holds that number; -1 when none does.
    static int rowOf(WorksheetWindow* w, double number) {
        for (int r = 0; r < w->model()->rowCount(); ++r)
            if (std::llround(w->model()->value(r, 0).toDouble() * 100) == std::llround(number * 100)) return r;
        return -1;
    }
    // The first field of every row of a query on the open report, joined by commas.
    static QString column(const char* sql) {
        QStringList out;
        for (const auto& r : ws().db().query(QString::fromUtf8(sql))) out << r[0].debugText();
        return out.join(QLatin1Char(','));
    }
};

// Processes events until the condition holds; false when it never did. The ceiling is generous:
// on a busy machine a timer or a queued call comes late, and the test only waits longer.
inline bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 60000); }

}  // namespace brevane::test
