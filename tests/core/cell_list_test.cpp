#include "core/windows/cell_list.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace brevane;

namespace {

// A grid of 40 rows by 3 columns at a place on the screen, and a list of five choices, the
// first of which cannot be taken.
struct GridAndList {
    QStandardItemModel model{40, 3};
    QTableView view;
    QMenu list;
    explicit GridAndList(QPoint topLeft, QSize size) {
        view.setModel(&model);
        view.setGeometry(QRect(topLeft, size));
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (int i = 1; i <= 5; ++i) list.addAction(QStringLiteral("%1 - a choice of some length").arg(i));
        list.actions().first()->setEnabled(false);
    }
    ~GridAndList() { list.hide(); }
    QRect cellOnScreen(int row, int column) const {
        const QRect r = view.visualRect(model.index(row, column));
        return QRect(view.viewport()->mapToGlobal(r.topLeft()), r.size());
    }
};

}  // namespace

// Wherever the mouse pointer is, the list opens at the cell: below it, above it where the
// screen has no room below, and moved in from the screen's edge; Enter would take the first
// choice that can be taken.
TEST(CellList, OpensAtTheCellAndStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(screen.height(), 400);
    enum Where { Below, Above };
    struct Case {
        const char* name;
        QPoint topLeft;  // of the grid, from the screen's corner
        int row, column;
        Where where;
    };
    const Case cases[] = {
        {"a cell high on the screen", {20, 20}, 2, 1, Below},
        {"a cell at the screen's foot", {20, screen.height() - 200}, 5, 1, Above},
        {"a cell at the screen's right edge", {screen.width() - 330, 20}, 2, 2, Below},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridAndList g(screen.topLeft() + c.topLeft, QSize(320, 190));
        g.view.scrollTo(g.model.index(c.row, c.column));
        const QRect cell = g.cellOnScreen(c.row, c.column);
        ASSERT_TRUE(screen.contains(cell));
        PopupAtCell(&g.list, &g.view, g.model.index(c.row, c.column));
        ASSERT_TRUE(g.list.isVisible());
        const QRect shown = g.list.geometry();
        EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y();
        if (c.where == Below) EXPECT_EQ(shown.top(), cell.bottom() + 1);
        else EXPECT_EQ(shown.bottom() + 1, cell.top());
        // At the cell's left edge, unless the screen's edge moved it in.
        if (cell.left() + shown.width() <= screen.right() + 1) EXPECT_EQ(shown.left(), cell.left());
        else EXPECT_EQ(shown.right(), screen.right());
        EXPECT_EQ(g.list.activeAction(), g.list.actions().at(1));
    }
}

// The choice the cell holds is the one Enter takes; one that cannot be taken gives way to the
// first that can.
TEST(CellList, OpensOnTheChoiceTheCellHolds) {
    GridAndList g(QPoint(20, 20), QSize(320, 190));
    PopupAtCell(&g.list, &g.view, g.model.index(1, 1), g.list.actions().at(3));
    EXPECT_EQ(g.list.activeAction(), g.list.actions().at(3));
    g.list.hide();
    PopupAtCell(&g.list, &g.view, g.model.index(1, 1), g.list.actions().at(0));
    EXPECT_EQ(g.list.activeAction(), g.list.actions().at(1));
}
