#include "core/windows/batch_messages_window.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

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

// Every window the program opens belongs to the main window, which the window system then keeps
// below it: a click on the main window's menus hides none of them. A worksheet window opened as
// the menus open it, a window of the program's own (the results window, the import's container)
// and View Messages.
TEST_F(WindowPlacement, WindowsTheProgramOpensStayAboveTheMainWindow) {
    installQtLoadedWindows();
    QMainWindow main;
    main.setObjectName(QStringLiteral("frmMain"));
    main.menuBar()->addMenu(QStringLiteral("&Report File"));
    main.setGeometry(40, 30, 640, 200);
    main.show();
    QCoreApplication::processEvents();

    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("A"));
    QWidget* worksheet = FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("A"));
    ASSERT_NE(worksheet, nullptr);
    QWidget own(nullptr, OwnedWindowFlags(Qt::Window));
    own.show();
    QtMessageWindow messages;
    messages.show({QStringLiteral("Calc"),
                   QStringLiteral("The following messages were generated during the Calc process."), {}});
    for (QWidget* w : {worksheet, &own, static_cast<QWidget*>(messages.window())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), main.windowHandle());
        // A kind of window the window system keeps above the one it belongs to.
        EXPECT_EQ(w->windowType(), Qt::Dialog);
    }
    // Maximised and closed on its own; minimised with the main window, as the window system
    // minimises a window with the one it belongs to.
    EXPECT_TRUE(worksheet->windowFlags().testFlags(Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    EXPECT_FALSE(worksheet->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    messages.close();
}

// A window the program makes larger once it is open stays inside the screen (a container that
// grows to hold its next step), and one the window manager put over the main window's menu bar
// is moved just below it.
TEST_F(WindowPlacement, AWindowStaysInsideTheScreenAndClearOfTheMainMenusAfterItOpens) {
    installQtLoadedWindows();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget grows(nullptr, Qt::Window);
    grows.setGeometry(area.left() + 50, area.bottom() - 250, 300, 200);
    grows.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(area.contains(grows.frameGeometry()));
    grows.resize(300, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(grows.frameGeometry()));
    EXPECT_EQ(grows.size(), QSize(300, 400));

    QMainWindow main;
    main.setObjectName(QStringLiteral("frmMain"));
    main.menuBar()->addMenu(QStringLiteral("&Report File"));
    main.setGeometry(area.left() + 40, area.top() + 30, 640, 200);
    main.show();
    QCoreApplication::processEvents();
    const QRect menus(main.menuBar()->mapToGlobal(QPoint(0, 0)), main.menuBar()->size());
    QWidget placed(nullptr, OwnedWindowFlags(Qt::Window));
    placed.setGeometry(QRect(menus.topLeft(), QSize(300, 200)));
    placed.show();
    QCoreApplication::processEvents();
    placed.setAttribute(Qt::WA_Moved, false);  // put there by the window manager, not the program
    ASSERT_TRUE(placed.frameGeometry().intersects(menus));
    KeepBelowMainMenuBar(&placed);
    EXPECT_FALSE(placed.frameGeometry().intersects(menus));
    EXPECT_EQ(placed.frameGeometry().top(), menus.bottom() + 1);
}
