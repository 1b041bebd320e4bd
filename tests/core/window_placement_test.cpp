#include "core/windows/dispatcher.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <gtest/gtest.h>

using namespace brevane;

namespace {

class WindowPlacement : public test::WorksheetWindowTest {
protected:
    WindowPlacement() { EXPECT_TRUE(test::runCatalogueMake(QStringLiteral("A"))); }
    ~WindowPlacement() override { deleteWindows(); }
    test::NewReport n;
};

}  // namespace

namespace {
// Counts the window-state changes of a window: maximising it to measure, then restoring it,
// races with a window manager that maximises later.
struct StateChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange) ++count;
        return false;
    }
};
}  // namespace

TEST_F(WindowPlacement, TheMaximisedSizeIsTheScreensAvailableAreaWhateverTheFirstFrame) {
    // A window still in its first frame, as it is while the window manager has not yet
    // maximised it.
    QWidget w;
    w.resize(600, 300);
    w.show();
    StateChanges changes;
    w.installEventFilter(&changes);
    const QRect available = w.screen()->availableGeometry();
    ASSERT_GT(available.width(), 700);
    ASSERT_GT(available.height(), 400);

    const double width = MeasureMaximizedForm(&w);
    // The outer size less 75 twips of border, in twips of the screen.
    EXPECT_NEAR(width, available.width() * twipsPerPixel() - 75, 0.5);
    EXPECT_NEAR(ws().MaxFormHeight, available.height() * twipsPerPixel() - 75, 0.5);
    // The window itself is left as it was: never maximised and restored on the way.
    EXPECT_EQ(w.size(), QSize(600, 300));
    EXPECT_EQ(changes.count, 0);
}

TEST_F(WindowPlacement, WorksheetWindowsOpenBelowTheMainWindowsMenuBar) {
    // A main window whose title and menu bar reach further down than the usual 700 twips.
    QMainWindow main;
    main.setObjectName(QStringLiteral("frmMain"));
    main.menuBar()->addMenu(QStringLiteral("&Report File"));
    main.menuBar()->setFixedHeight(80);
    main.setGeometry(40, 30, 640, 200);
    main.show();
    QCoreApplication::processEvents();
    const int menuBottom = main.menuBar()->mapToGlobal(QPoint(0, main.menuBar()->height())).y();
    ASSERT_GT(menuBottom, main.frameGeometry().top() + twipsToPixels(1100));

    for (const char* kind : {"edit", "view"}) {
        OpenWorksheetForm(QString::fromLatin1(kind), QStringLiteral("A"));
        QWidget* w = FindWorksheetForm(QString::fromLatin1(kind), QStringLiteral("A"));
        ASSERT_NE(w, nullptr) << kind;
        EXPECT_GE(w->frameGeometry().top(), menuBottom - 1) << kind;
        // Still within the maximised height.
        EXPECT_LE(pixelsToTwips(w->frameGeometry().bottom()), ws().MaxFormHeight + 75 + 15 * 15) << kind;
    }
}

// Every window opens inside the screen's available area, wherever it was put and however large
// it was made; one put inside stays where it was put.
TEST_F(WindowPlacement, EveryWindowOpensInsideTheScreen) {
    installQtLoadedWindows();  // the watcher of shown windows, as the program installs it
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QRect asked;
        Qt::WindowType type;
    } cases[] = {{"below the bottom edge", QRect(area.left() + 100, area.bottom() - 50, 400, 300), Qt::Window},
                 {"beyond the right edge", QRect(area.right() - 100, area.top() + 50, 400, 300), Qt::Dialog},
                 {"above and left of the screen", QRect(area.left() - 200, area.top() - 100, 400, 300), Qt::Dialog},
                 {"larger than the screen", QRect(area.topLeft(), area.size() + QSize(200, 100)), Qt::Window},
                 {"inside", QRect(area.left() + 10, area.top() + 20, 400, 300), Qt::Window}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w(nullptr, c.type);
        w.setGeometry(c.asked);
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(w.frameGeometry()));
        if (area.contains(c.asked)) {
            EXPECT_EQ(w.geometry(), c.asked);  // left where it was put
        } else if (c.asked.width() > area.width()) {
            EXPECT_EQ(w.frameGeometry().size(), area.size());  // as large as the screen allows
        } else {
            EXPECT_EQ(w.size(), c.asked.size());  // moved in whole
        }
    }
}
