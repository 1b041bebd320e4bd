#include "core/windows/modal_windows.h"
#include "support/recorders.h"
#include "support/window_tests.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevane;

// A file dialog opened by Enter typed while the program was busy comes up after the keys typed
// on behind that Enter: none of them fills its file name or presses its button, nor do the keys
// of the run that goes on once it is up; the name typed after a pause to look is taken. The
// status line says which window the typing stopped in and what was not taken.
TEST(ModalWindows, AFileDialogOpenedByAKeyTypedAheadTakesNoneOfTheKeysBeforeIt) {
    QTemporaryDir dir;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Reports"));
    auto* open = new QPushButton(QStringLiteral("Open"), &window);
    open->setAutoDefault(true);  // Enter presses it
    QString chosen = QStringLiteral("(not closed)");
    QObject::connect(open, &QPushButton::clicked, &window, [&] {
        chosen = ChooseFileToOpen(&window, QStringLiteral("Open An Existing CRF"), dir.path(),
                                  QStringLiteral("Cost Report Files (*.CRF *.crf)"));
    });
    window.resize(300, 100);
    ASSERT_TRUE(test::showActive(&window));
    open->setFocus();
    test::StatusLineRecorded status;
    test::Typist typist(&window, 80);
    QString nameAfterTypingOn, nameAfterPause;
    bool upAfterTypingOn = false;
    test::whenModalOpens([&](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !test::waitUntil([&] { return test::focusedWidget() == name; })) return m->close(), void();
        typist.type(QStringLiteral("Harbor.CRF\r"));
        upAfterTypingOn = d->isVisible();
        nameAfterTypingOn = name->text();
        typist.type(QStringLiteral("Mercy"), 600);
        nameAfterPause = name->text();
        d->reject();
    });
    // Enter is pressed while the program is busy: it, and what is typed behind it, come in late.
    typist.type(QStringLiteral("1250"));
    typist.programTakes(400);
    typist.press(Qt::Key_Return);
    EXPECT_TRUE(upAfterTypingOn);
    EXPECT_EQ(nameAfterTypingOn, QString());
    EXPECT_EQ(nameAfterPause, QStringLiteral("Mercy"));
    EXPECT_EQ(chosen, QString());
    ASSERT_FALSE(status.shown.isEmpty());
    EXPECT_EQ(status.shown.back(), QStringLiteral("Typing stopped in Reports when \"Open An Existing CRF\" came up; what "
                                                  "was typed on was not taken: Harbor.CRF."));
}
