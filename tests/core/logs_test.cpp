#include "core/db/value.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/windows/batch_messages_window.h"
#include "core/windows/keys_after_sight.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace brevane;
using test::logRows;
using test::RecordingWindow;
using test::WindowScope;


TEST(ProcessLog, LevelAndWorksheetFromButtonsAndTitle) {
    test::TempReport r;
    StartProcessLog("Calc");
    struct Case {
        int buttons;
        QString title;
        QString level;
        QString form;
    };
    const std::vector<Case> cases = {
        {48, "", "E", "CRF"},  // the exclamation icon carries bit 16
        {52, "Warning: Dates Span More Than One Fiscal Year", "W", "CRF"},
        {0, "", "I", "CRF"},
        {289, "Close forms frmEditA", "W", "CRF"},  // question icon
        {64, "Notice: Special Condition Encountered", "I", "CRF"},
        {16, "Warning: Worksheet A1", "W", "A1"},  // the title overrides the icon
        {0, "Error: Worksheet A3", "E", "A3"},
        {48, "Information", "I", "CRF"},
        {16, "Worksheet A85p1O Warning", "W", "A85p1O"},
        {16, "worksheet   B1   lower case", "E", "B1"},
        {16, "Error: Worksheet A85p1OxxLongName", "E", "A85p1OxxLong"},  // cut to the field's 12
    };
    for (const auto& c : cases) EXPECT_EQ(LogMessage("msg " + c.title, c.buttons, c.title), 0) << c.title.toStdString();
    const auto rows = logRows("CalcErrLog");
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rows[i].level, cases[i].level) << cases[i].title.toStdString();
        EXPECT_EQ(rows[i].form, cases[i].form) << cases[i].title.toStdString();
        EXPECT_EQ(rows[i].message, "msg " + cases[i].title);
    }
    EXPECT_TRUE(r.scope.user->boxes.empty());
}

TEST(ProcessLog, MessageTextWithQuotesIsStoredVerbatim) {
    test::TempReport r;
    StartProcessLog("Import");
    const QString text = "Cost center \"Physical Therapy\" isn't mapped; '); DROP TABLE Master; --";
    LogMessage(text, 16, "Error: Worksheet A");
    const auto rows = logRows("ImportErrLog");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, text);
}

TEST(ProcessLog, WithoutLogTheMessageIsAskedAndNothingWritten) {
    test::TempReport r;
    r.scope.user->answers = {mb::Cancel};
    const QString prompt = "This process requires all forms to be closed.  Pressing OK will close all open forms.";
    EXPECT_EQ(LogMessage(prompt, 289, "Close forms frmEditA"), mb::Cancel);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt, prompt);
    EXPECT_EQ(r.scope.user->boxes[0].buttons, 289);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Close forms frmEditA");
    EXPECT_FALSE(r.db().tableExists("CalcErrLog"));

    // With the log open, the same call is written as a warning and answers 0.
    StartProcessLog("Calc");
    EXPECT_EQ(LogMessage(prompt, 289, "Close forms frmEditA"), 0);
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(logRows("CalcErrLog").at(0).level, "W");
}

TEST(ProcessLog, StartReplacesSuspendResumeAndEnd) {
    test::TempReport r;
    auto window = std::make_shared<RecordingWindow>();
    WindowScope ws_(window);

    StartProcessLog("Calc");
    LogMessage("first run", 16, "");
    EndProcessLog("Calc", false);
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    EXPECT_TRUE(window->shown.empty());  // show False shows nothing though the log has a row

    StartProcessLog("Calc");
    EXPECT_EQ(window->closes, 2);  // every start closes the window
    LogMessage("second run", 16, "");
    SetProcessLog("");
    EXPECT_EQ(LogMessage("asked, not logged", 0, ""), mb::Ok);
    SetProcessLog("Calc");
    LogMessage("resumed", 0, "");
    const auto rows = logRows("CalcErrLog");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].message, "second run");
    EXPECT_EQ(rows[1].message, "resumed");
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);
}

// A log left empty is what a new one would be, and is kept as it is (the report's schema is not
// rewritten: nothing waits for the disk); a table of the log's name made otherwise (here without
// the log's fields) is made anew, and takes the messages.
TEST(ProcessLog, StartKeepsALogLeftEmptyAndRemakesAnyOther) {
    test::TempReport r;
    auto window = std::make_shared<RecordingWindow>();
    WindowScope ws_(window);
    const auto schemaVersion = [] { return ws().db().scalar("PRAGMA schema_version").toInt(); };

    StartProcessLog("Calc");
    EndProcessLog("Calc", false);
    const int version = schemaVersion();
    StartProcessLog("Calc");
    EXPECT_EQ(schemaVersion(), version);
    EXPECT_EQ(ws().CurrentLogName, "Calc");
    EXPECT_EQ(window->closes, 2);
    LogMessage("kept log", 16, "");
    EndProcessLog("Calc", false);

    ws().db().exec("DROP TABLE CalcErrLog");
    ws().db().exec("CREATE TABLE CalcErrLog (Note TEXT)");
    StartProcessLog("Calc");
    LogMessage("remade log", 32, "Worksheet A");
    const auto rows = logRows("CalcErrLog");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].level, "W");
    EXPECT_EQ(rows[0].form, "A");
    EXPECT_EQ(rows[0].message, "remade log");
}

TEST(ProcessLog, EndShowsRowsByWorksheetThenLevel) {
    test::TempReport r;
    auto window = std::make_shared<RecordingWindow>();
    WindowScope ws_(window);
    StartProcessLog("Calc");
    LogMessage("w A1", 32, "Worksheet A1 Warning");
    LogMessage("e crf", 16, "");
    LogMessage("i A1", 0, "Worksheet A1");
    LogMessage("e A1 first", 16, "Error: Worksheet A1");
    LogMessage("e A1 second", 16, "Error: Worksheet A1");
    LogMessage("e Sp1", 16, "Error: Worksheet Sp1");
    EndProcessLog("Calc", true);
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    ASSERT_EQ(window->shown.size(), 1u);
    const auto& v = window->shown[0];
    EXPECT_EQ(v.title, "The following messages were generated during the Calc process.");
    std::vector<QString> got;
    for (const auto& row : v.rows) got.push_back(row.level + " " + row.form + " " + row.message);
    const std::vector<QString> want = {"E A1 e A1 first", "E A1 e A1 second", "I A1 i A1", "W A1 w A1",
                                       "E CRF e crf",     "E Sp1 e Sp1"};
    EXPECT_EQ(got, want);

    // An empty log shows nothing, and neither does a process that never logged.
    StartProcessLog("Print");
    EndProcessLog("Print", true);
    EndProcessLog("DeleteCC", true);
    EXPECT_EQ(window->shown.size(), 1u);
}

TEST(ProcessLog, RefusesProcessNamesThatAreNotPlainWords) {
    test::TempReport r;
    EXPECT_THROW(StartProcessLog("Calc; DROP TABLE x"), db::DbError);
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
}

// ---------------------------------------------------------------- "View Messages"

TEST(ViewMessages, ShowsTheLogRowsAfterAnOperationAndNothingForAnEmptyLog) {
    test::TempReport r;
    auto window = std::make_shared<QtMessageWindow>();
    WindowScope ws_(window);

    StartProcessLog("Create");
    EndProcessLog("Create", true);
    EXPECT_EQ(window->window(), nullptr);

    StartProcessLog("Calc");
    for (int i = 1; i <= 5; ++i) LogMessage(QString("CALC_A%1: No total record found.").arg(i), 0, "");
    EndProcessLog("Calc", true);
    frmBatchMsgs* w = window->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "View Messages");
    EXPECT_EQ(w->titleBox()->text(), "The following messages were generated during the Calc process.");
    QTableWidget* g = w->grid();
    ASSERT_EQ(g->rowCount(), 5);  // plus the header row: 6 grid rows
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "Level");
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "Form");
    EXPECT_EQ(g->horizontalHeaderItem(2)->text(), "Message");
    EXPECT_EQ(g->item(0, 0)->text(), "I");
    EXPECT_EQ(g->item(0, 1)->text(), "CRF");
    EXPECT_EQ(g->item(4, 2)->text(), "CALC_A5: No total record found.");
    EXPECT_EQ(g->currentRow(), 0);

    // Never smaller than 2000 x 3000 twips.
    w->resize(10, 10);
    EXPECT_GE(w->width(), w->twips(2000));
    EXPECT_GE(w->height(), w->twips(3000));

    // The next process log closes the window.
    StartProcessLog("Calc");
    QApplication::processEvents();
    EXPECT_TRUE(window->window() == nullptr || !window->window()->isVisible());
    EndProcessLog("Calc", false);
}

// The window opens wide enough for its messages as far as the screen allows, and a message
// longer than that wraps onto as many lines as it needs: no row is cut short.
TEST(ViewMessages, OpensLargeEnoughToReadEveryMessageWhole) {
    test::TempReport r;
    auto window = std::make_shared<QtMessageWindow>();
    WindowScope ws_(window);
    // A message longer than two widths of the screen, whatever its font.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString clause = QStringLiteral("the worksheet was left as it was because the file could not be written, ");
    QString longest = QStringLiteral("Error: ");
    while (QFontMetrics(QApplication::font()).horizontalAdvance(longest) < 2 * area.width()) longest += clause;
    StartProcessLog("Import");
    LogMessage("Warning: short.", 48, "Warning");
    LogMessage(longest + "and the preparer may try again.", 16, "Error");
    LogMessage("Error: " + clause + "and the preparer may try again.", 16, "Error");
    EndProcessLog("Import", true);
    frmBatchMsgs* w = window->window();
    ASSERT_NE(w, nullptr);
    QTableWidget* g = w->grid();
    ASSERT_EQ(g->rowCount(), 3);

    EXPECT_GT(w->width(), w->twips(8265));  // wider than it was designed, for the long messages
    EXPECT_LE(w->width(), area.width());
    EXPECT_LE(w->height(), area.height());
    const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    const QFontMetrics fm(g->font());
    int longestRow = 0;
    for (int row = 0; row < g->rowCount(); ++row) {
        const QString text = g->item(row, 2)->text();
        const QRect needed =
            fm.boundingRect(QRect(0, 0, g->columnWidth(2) - 2 * margin, 100000), Qt::TextWordWrap, text);
        EXPECT_GE(g->rowHeight(row), needed.height()) << "row " << row;
        if (text.size() > g->item(longestRow, 2)->text().size()) longestRow = row;
    }
    EXPECT_GE(g->rowHeight(longestRow), 3 * fm.lineSpacing());  // the longest wraps onto three lines or more
    // Tall enough to show every row.
    int rows = 0;
    for (int row = 0; row < g->rowCount(); ++row) rows += g->rowHeight(row);
    EXPECT_GE(g->height() - 2 * g->frameWidth() - g->horizontalHeader()->height(), rows);
}

TEST(ViewMessages, CloseIsTheDefaultButtonOnlyInDebugMode) {
    ws().DebugMode = false;
    frmBatchMsgs normal;
    EXPECT_FALSE(normal.closeButton()->isDefault());
    ws().DebugMode = true;
    frmBatchMsgs debug;
    EXPECT_TRUE(debug.closeButton()->isDefault());
    EXPECT_EQ(debug.closeButton()->text(), "&Close");
    ws().DebugMode = false;
}

// ---------------------------------------------------------------- message boxes

TEST(QtMessageBoxes, ButtonCodesGiveButtonsIconAndDefault) {
    using B = QMessageBox::StandardButton;
    struct Case {
        int code;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        B defaultButton;
    };
    const std::vector<Case> cases = {
        {0, B::Ok, QMessageBox::NoIcon, B::Ok},
        {16, B::Ok, QMessageBox::Critical, B::Ok},
        {48, B::Ok, QMessageBox::Warning, B::Ok},
        {64, B::Ok, QMessageBox::Information, B::Ok},
        {273, B::Ok | B::Cancel, QMessageBox::Critical, B::Cancel},
        {49, B::Ok | B::Cancel, QMessageBox::Warning, B::Ok},
        {289, B::Ok | B::Cancel, QMessageBox::Question, B::Cancel},
        {292, B::Yes | B::No, QMessageBox::Question, B::No},
        {52, B::Yes | B::No, QMessageBox::Warning, B::Yes},
        {260, B::Yes | B::No, QMessageBox::NoIcon, B::No},
    };
    for (const auto& c : cases) {
        auto box = QtUserInteraction::buildBox("p", c.code, "T");
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.code;
        EXPECT_EQ(box->icon(), c.icon) << c.code;
        ASSERT_NE(box->defaultButton(), nullptr) << c.code;
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton) << c.code;
    }
    EXPECT_EQ(QtUserInteraction::buildBox("p", 0, "")->windowTitle(), "Brevane 2088");
    EXPECT_EQ(QtUserInteraction::buildBox("p", 0, "Printing Error")->windowTitle(), "Printing Error");
}

// A box is wide enough for its whole title beside the title bar's buttons, whatever its text.
TEST(QtMessageBoxes, ABoxIsWideEnoughForItsWholeTitle) {
    for (const auto& [title, prompt] :
         {std::pair<QString, QString>{"Warning: Componentizing 'General & Administrative' Cost Center", "Continue?"},
          {"Error: Invalid 'CCNum' Entry", "This CCNum is not a valid cost center"},
          {"", "OK"}}) {
        auto box = QtUserInteraction::buildBox(prompt, mb::Exclamation | mb::OkCancel, title);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_GE(box->frameGeometry().width(), captionRoomWidth(box->windowTitle())) << title.toStdString();
        // The text still sets the width where it is the wider.
        EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(prompt)) << title.toStdString();
        box->hide();
    }
}

TEST(QtMessageBoxes, TheChosenButtonIsAnswered) {
    QtUserInteraction ui;
    using B = QMessageBox::StandardButton;
    auto clickLater = [](B button) {
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(button)->click();
        });
    };
    clickLater(QMessageBox::Cancel);
    EXPECT_EQ(ui.messageBox("Close all?", 289, ""), mb::Cancel);
    clickLater(QMessageBox::Yes);
    EXPECT_EQ(ui.messageBox("Cancel Import?", 292, ""), mb::Yes);
    clickLater(QMessageBox::No);
    EXPECT_EQ(ui.messageBox("Cancel Import?", 292, ""), mb::No);
    clickLater(QMessageBox::Ok);
    EXPECT_EQ(ui.messageBox("Header Lines have been updated.", 48, ""), mb::Ok);
}

// A window with a field that has the focus, where a preparer types before a box comes up.
struct TypingWindow {
    QtUserInteraction ui;
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    bool show() {
        window.resize(300, 100);
        if (!test::showActive(&window)) return false;
        field->setFocus();
        return true;
    }
};

// A box takes only keys typed once the preparer can have seen it. The run of typing that goes on
// after it came up is dropped, a moment's hesitation included, even a letter that names one of
// its buttons ("n" for No) and Enter, which would press its default button; the first key after
// the preparer stopped to look answers it. A click answers it at once.
TEST(QtMessageBoxes, ABoxTakesOnlyKeysTypedOnceItCouldBeSeen) {
    TypingWindow w;
    ASSERT_TRUE(w.show());
    using B = QMessageBox::StandardButton;
    const struct {
        const char* how;
        bool click;
        int answer;
    } cases[] = {{"y typed after a pause", false, mb::Yes}, {"a click on Yes", true, mb::Yes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        test::Typist typist(&w.window);
        bool upAfterTypingOn = false;
        test::whenModalOpens([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            if (!box || !test::waitUntil([&] { return test::focusedWidget() && test::focusedWidget()->window() == m; }))
                return m->close(), void();
            if (c.click) return QTest::mouseClick(box->button(B::Yes), Qt::LeftButton);
            typist.type(QStringLiteral("n \r"));
            typist.type(QStringLiteral("n"), 900);
            // Up, and no button pressed (a letter presses its button, which clicks a moment later).
            upAfterTypingOn = box->isVisible() && !box->button(B::No)->isDown() && !box->button(B::Yes)->isDown();
            typist.type(QStringLiteral("y"), test::Typist::kLookUp);
            if (!test::waitUntil([&] { return !box->isVisible(); })) box->close();
        });
        // The box comes up at the last key of a run.
        typist.type(QStringLiteral("1250"));
        EXPECT_EQ(w.ui.messageBox("Replace the current override value?", mb::Question | mb::YesNo | mb::DefaultButton2, ""),
                  c.answer);
        EXPECT_EQ(upAfterTypingOn, !c.click);
        EXPECT_EQ(w.field->text(), QStringLiteral("1250"));
        w.field->clear();
    }
}

// A box that comes up when no one is typing (after a click on a menu) is answered by the first
// key typed after it; a key stamped before it came up is still dropped, and the keys typed on
// after that one are a run like any other.
TEST(QtMessageBoxes, ABoxThatComesUpWhenNoOneTypesTakesTheKeysTypedAfterItAtOnce) {
    TypingWindow w;
    ASSERT_TRUE(w.show());
    using B = QMessageBox::StandardButton;
    // No one types for kQuiet: the program's clock and the typist's stamps are both moved on by
    // it, so that the box comes up about kQuiet after the last key on either clock.
    constexpr ulong kQuiet = 1300;
    static KeysAfterSight::Clock steady = nullptr;
    static qint64 ahead = 0;
    steady = KeysAfterSight::setClock([] { return steady() + ahead; });
    const auto putBack = qScopeGuard([] { KeysAfterSight::setClock(steady); });
    const struct {
        const char* how;
        ulong yAfterBox;     // when "y" is typed, after the box came up
        bool nBeforeBox;     // an "n" stamped before the box came up, delivered once it is up
        bool upAfterFirstY;  // the box is still up after that "y"
    } cases[] = {{"y soon after the box", 300, false, false},
                 {"y soon after a key typed before the box", 300, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        test::Typist typist(&w.window);
        typist.type(QStringLiteral("1"));
        w.field->clear();
        ahead += qint64(kQuiet);
        bool upAfterFirstY = false;
        test::whenModalOpens([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            if (!box || !test::waitUntil([&] { return test::focusedWidget() && test::focusedWidget()->window() == m; }))
                return m->close(), void();
            // Stamped relative to the last key: the box came up kQuiet (and a little) after it.
            if (c.nBeforeBox) typist.type(QStringLiteral("n"), kQuiet - 400);
            typist.type(QStringLiteral("y"), c.nBeforeBox ? 400 + c.yAfterBox : kQuiet + c.yAfterBox);
            upAfterFirstY = !QTest::qWaitFor([&] { return !box->isVisible(); }, 300) && !box->button(B::No)->isDown();
            if (box->isVisible()) typist.type(QStringLiteral("y"), test::Typist::kLookUp);
            if (!test::waitUntil([&] { return !box->isVisible(); })) box->close();
        });
        EXPECT_EQ(w.ui.messageBox("Close the report?", mb::Question | mb::YesNo | mb::DefaultButton2, ""), mb::Yes);
        EXPECT_EQ(upAfterFirstY, c.upAfterFirstY);
        EXPECT_TRUE(w.field->text().isEmpty());
    }
}
