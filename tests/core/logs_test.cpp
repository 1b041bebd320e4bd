#include "core/db/value.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/windows/batch_messages_window.h"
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
        window.setWindowTitle(QStringLiteral("Typing Window"));
        window.resize(300, 100);
        if (!test::showActive(&window)) return false;
        field->setFocus();
        return true;
    }
};

// A box takes only the keys the preparer typed at it. "1250" is typed into a field at 80 ms a
// key, and the box comes up at its last key (or once no one has typed for a while, or while the
// program was busy); then the preparer goes on as each case says. Keys typed on at a typist's
// pace are dropped however long the run goes on, a hesitation within it included: the box stays
// up, and nothing typed on reaches the field behind it, neither while the box is up nor once it
// is gone. The first key after a pause to look answers it: Enter 0.6 s after the last key, Enter
// every 0.6 s from the box's appearance at its first, never a key held down. A box that comes up
// when no one types takes the first key; a key typed before it came up is dropped even then, and
// the keys typed on after it are a run. Where keys were dropped, the box says, once the first is,
// where the typing stopped and what was not taken, and the status line says it once the box is
// gone.
TEST(QtMessageBoxes, ABoxTakesTheFirstKeyTypedAfterAPauseToLook) {
    TypingWindow w;
    ASSERT_TRUE(w.show());
    using B = QMessageBox::StandardButton;
    struct Step {
        ulong after;       // since the key before it
        const char* keys;  // typed 80 ms apart; null: Enter held down for 20 repeats
    };
    const struct {
        const char* how;
        ulong comesUp;  // after the last key of "1250"
        std::vector<Step> steps;
        size_t answeredBy;  // the step whose first key answers the box
        int answer;
        const char* notTaken;  // what the box and the status line say; null: nothing was dropped
    } cases[] = {
        {"a run at 80 ms a key, then Enter 0.6 s after its last key", 0,
         {{80, "3000\r4000\r5000\r"}, {600, "\r"}}, 1, mb::No, "what was typed on was not taken: 3000, 4000, 5000"},
        {"Enter every 0.6 s from the box's appearance", 0, {{600, "\r"}, {600, "\r"}, {600, "\r"}}, 0, mb::No, nullptr},
        {"a hesitation within the run", 0, {{80, "30"}, {300, "00\r"}, {700, "y"}}, 2, mb::Yes,
         "what was typed on was not taken: 3000"},
        {"Enter pressed again and again, faster than a look, then once more after one", 0,
         {{80, "\r"}, {300, "\r"}, {300, "\r"}, {600, "\r"}}, 3, mb::No, "the 3 keys pressed on were not taken"},
        {"Enter held down across the box", 0, {{80, nullptr}, {800, "y"}}, 1, mb::Yes, "the 21 keys pressed on were not taken"},
        {"y 0.3 s after a box that came up when no one typed", 2000, {{2300, "y"}}, 0, mb::Yes, nullptr},
        {"n typed before a box that came up when no one typed, y on after it", 2000,
         {{1900, "n"}, {200, "n"}, {600, "y"}}, 2, mb::Yes, "what was typed on was not taken: nn"},
        {"a run typed while the program was busy bringing the box up", 600, {{80, "3000\r4000"}, {600, "y"}}, 1, mb::Yes,
         "what was typed on was not taken: 3000, 4000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The window manager gives the window back the focus once the last box is gone.
        ASSERT_TRUE(w.show());
        test::StatusLineRecorded status;
        test::Typist typist(&w.window, 80);
        std::vector<bool> upAfter;
        const QString prompt = QStringLiteral("Close the report?");
        QString boxText = prompt;
        test::whenModalOpens([&](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            if (!box || !test::waitUntil([&] { return test::focusedWidget() && test::focusedWidget()->window() == m; }))
                return m->close(), void();
            for (const Step& s : c.steps) {
                if (!box->isVisible()) break;
                if (s.keys) typist.type(QString::fromLatin1(s.keys), s.after);
                else typist.hold(Qt::Key_Return, 20, s.after);
                // A letter presses its button, which clicks a moment later.
                upAfter.push_back(box->isVisible() && !box->button(B::No)->isDown() && !box->button(B::Yes)->isDown());
                if (upAfter.back()) boxText = box->text();
                if (box->button(B::No)->isDown() || box->button(B::Yes)->isDown())
                    test::waitUntil([&] { return !box->isVisible(); });
            }
            if (box->isVisible()) box->close();
        });
        typist.type(QStringLiteral("1250"));
        if (c.comesUp) typist.programTakes(c.comesUp);
        EXPECT_EQ(w.ui.messageBox(prompt, mb::Question | mb::YesNo | mb::DefaultButton2, ""), c.answer);
        std::vector<bool> expected(c.answeredBy + 1, true);
        expected.back() = false;
        EXPECT_EQ(upAfter, expected);
        EXPECT_EQ(w.field->text(), QStringLiteral("1250"));
        const QString said =
            c.notTaken ? QStringLiteral("Typing stopped in Typing Window when \"Brevane 2088\" came up; %1.").arg(c.notTaken)
                       : QString();
        EXPECT_EQ(boxText, c.notTaken ? prompt + QStringLiteral("\n\n") + said : prompt);
        EXPECT_EQ(status.shown.isEmpty() ? QString() : status.shown.back(), said);
        w.field->clear();
    }
}

// A click on the box ends a run of typing at once: the key typed right after it answers the box.
TEST(QtMessageBoxes, AClickOnTheBoxEndsTheRunOfTyping) {
    TypingWindow w;
    ASSERT_TRUE(w.show());
    test::Typist typist(&w.window, 80);
    test::whenModalOpens([&](QWidget* m) {
        if (!test::waitUntil([&] { return test::focusedWidget() && test::focusedWidget()->window() == m; }))
            return m->close(), void();
        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(2, 2));
        typist.type(QStringLiteral("y"));
        if (!test::waitUntil([&] { return !m->isVisible(); })) m->close();
    });
    typist.type(QStringLiteral("1250"));
    EXPECT_EQ(w.ui.messageBox("Close the report?", mb::Question | mb::YesNo | mb::DefaultButton2, ""), mb::Yes);
    EXPECT_EQ(w.field->text(), QStringLiteral("1250"));
}
