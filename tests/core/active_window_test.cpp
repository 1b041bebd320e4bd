#include "core/long_operation.h"
#include "core/windows/loaded_windows.h"
#include "support/window_tests.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace brevane::test {
namespace {

// The program's main window and the windows a command opens over it, each with a field that
// takes the focus.
class ActiveAfterACommand : public ::testing::Test {
protected:
    void SetUp() override {
        installQtLoadedWindows();
        main_ = window("frmMain");
        ASSERT_TRUE(showActive(main_));
    }
    QWidget* window(const char* name) {
        auto& w = windows_.emplace_back(std::make_unique<QWidget>(nullptr, Qt::Window));
        w->setObjectName(QString::fromLatin1(name));
        w->resize(300, 200);
        new QLineEdit(w.get());
        return w.get();
    }
    // A box over the main window, answered. The window manager then gives the activation to the
    // window the box stood over, as it does when a box goes; the offscreen platform leaves it
    // with the box.
    void answeredBox() {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Done"), QStringLiteral("Done."), QMessageBox::Ok,
                        main_);
        whenModalOpens([](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });
        box.exec();
        main_->activateWindow();
    }

    QWidget* main_ = nullptr;
    std::vector<std::unique_ptr<QWidget>> windows_;
};

// The window a command opens, or brings to the front, is the active one once the command is done
// with the windows, with the focus in it, whatever a box or a long operation after it left
// active; a box that opens no window gives the activation back to the window it came over (a
// dialog of its own belongs to the main window, which the window manager would choose). Where
// no box or long operation came between, the windows stay as the command left them.
TEST_F(ActiveAfterACommand, TheWindowItOpensOrBringsForwardIsTheActiveOne) {
    QWidget* earlier = window("frmEditA");
    ASSERT_TRUE(showActive(earlier));
    QWidget* opened = window("frmViewError");
    struct Case {
        const char* what;
        std::function<void()> command;
        QWidget* active;
    };
    const std::vector<Case> cases = {
        {"a window opened, then a box", [&] { opened->show(); answeredBox(); }, opened},
        {"a window opened in a long operation that ends with a box",
         [&] {
             const LongOperation running;
             opened->show();
             answeredBox();
         },
         opened},
        {"a window brought forward, then a box", [&] { ShowActive(earlier); answeredBox(); }, earlier},
        {"a dialog of its own over a window",
         [&] {
             ASSERT_TRUE(showActive(earlier));
             QDialog dialog;
             whenModalOpens([](QWidget* m) { static_cast<QDialog*>(m)->accept(); });
             dialog.exec();
             main_->activateWindow();
         },
         earlier},
        {"a window opened, then the main window made the active one",
         [&] {
             opened->show();
             main_->activateWindow();
         },
         main_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened->hide();
        ASSERT_TRUE(showActive(main_));
        c.command();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == c.active; }));
        // What the rule had to do is done by now: the active window stays.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), c.active);
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && focus->window() == c.active);
    }
}

}  // namespace
}  // namespace brevane::test
