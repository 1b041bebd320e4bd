#include "core/windows/modal_windows.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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

// A save dialog given a name in a folder that is not there (or in a file taken for a folder, a link
// to a folder that is not there, links that lead round in a loop) says so and stays open with the
// name as typed, whether or not it adds an extension; a name in a folder that stands is taken.
TEST(ModalWindows, ASaveDialogTakesNoNameInAFolderThatIsNotThere) {
    test::ServicesScope scope;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile note(dir.filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Moved")), dir.filePath(QStringLiteral("Reports"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Round")), dir.filePath(QStringLiteral("Loop"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Loop")), dir.filePath(QStringLiteral("Round"))));
    const QString title = QStringLiteral("Name New Cost Report File (CRF)");
    const auto missing = [](const QString& folder) {
        return "The folder " + folder +
               " does not exist, so nothing can be written there.  Choose a folder that exists, or make this one "
               "first.";
    };
    struct Refused {
        QString typed, said;
    };
    const std::vector<Refused> refused = {
        {"nosuch/Mercy", missing(dir.filePath("nosuch"))},
        {dir.filePath("gone/deeper/Mercy"), missing(dir.filePath("gone/deeper"))},
        {"nosuch/", missing(dir.filePath("nosuch"))},
        {"note.txt/Mercy", dir.filePath("note.txt") + " is a file, not a folder, so nothing can be written there.  "
                                                      "Choose a folder."},
        {"Reports/Mercy", "The folder " + dir.filePath("Reports") + " is a symbolic link to " + dir.filePath("Moved") +
                              ", which does not exist, so nothing can be written there.  Choose a folder that exists, "
                              "or make " + dir.filePath("Moved") + " first."},
        {"Loop/Mercy", "The folder " + dir.filePath("Loop") + " cannot be reached: the symbolic links on the way to it "
                                                           "lead round in a loop, so nothing can be written there.  "
                                                           "Choose another folder."},
    };
    for (const QString& suffix : {QStringLiteral("CRF"), QString()}) {
        SCOPED_TRACE(suffix.toStdString());
        scope.user->boxes.clear();
        test::whenModalOpens([&](QWidget* m) {
            auto* d = qobject_cast<QFileDialog*>(m);
            auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            auto* buttons = d ? d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
            QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            if (!name || !save) return m->close(), void();
            for (const Refused& r : refused) {
                SCOPED_TRACE(r.typed.toStdString());
                const size_t before = scope.user->boxes.size();
                name->setText(r.typed);
                save->click();
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(name->text(), r.typed);
                ASSERT_EQ(scope.user->boxes.size(), before + 1);
                EXPECT_EQ(scope.user->boxes.back().prompt, r.said);
                EXPECT_EQ(scope.user->boxes.back().title, title);
            }
            name->setText(QStringLiteral("sub/Mercy"));
            save->click();
        });
        const QString chosen = ChooseFileToSave(nullptr, title, dir.path(), QStringLiteral("Cost Report Files (*.CRF *.crf)"),
                                                ReplaceQuestion::CallerAsks, suffix);
        EXPECT_EQ(chosen, dir.filePath(suffix.isEmpty() ? "sub/Mercy" : "sub/Mercy.CRF"));
        EXPECT_EQ(scope.user->boxes.size(), refused.size());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("nosuch")));
    }
}

namespace brevane::test {
namespace {

// An open dialog given a name whose symbolic links lead round in a loop says so in the program's
// words and stays open with the name as typed; a report that stands is then taken.
TEST(ModalWindows, AnOpenDialogTellsALoopOfLinksAsThatLoop) {
    ServicesScope scope;
    QTemporaryDir dir;
    QFile report(dir.filePath(QStringLiteral("Mercy.CRF")));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.close();
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Loop.CRF")), dir.filePath(QStringLiteral("Loop.CRF"))));
    const QString title = QStringLiteral("Open An Existing CRF");
    whenModalOpens([&](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name) return m->close(), void();
        // Typed and Enter, as the preparer does: the dialog's Open button stays off for a name it
        // cannot find.
        name->setText(QStringLiteral("Loop.CRF"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(name->text(), "Loop.CRF");
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes.back().prompt, "The file " + dir.filePath("Loop.CRF") +
                                                        " cannot be reached: the symbolic links on the way to it lead "
                                                        "round in a loop.");
        EXPECT_EQ(scope.user->boxes.back().title, title);
        name->setText(QStringLiteral("Mercy.CRF"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(ChooseFileToOpen(nullptr, title, dir.path(), QStringLiteral("Cost Report Files (*.CRF *.crf)")),
              dir.filePath("Mercy.CRF"));
    EXPECT_EQ(scope.user->boxes.size(), 1u);
}

}  // namespace
}  // namespace brevane::test
