#pragma once

// A base for tests that drive worksheet windows: open a window as the menus do, type into a
// cell as the grid would, commit the pending row, read what a cell shows.

#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"

#include <QApplication>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

}  // namespace brevane::test
