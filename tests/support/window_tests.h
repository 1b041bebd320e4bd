#pragma once

// A base for tests that drive worksheet windows: open a window as the menus do, type into a
// cell as the grid would, commit the pending row, read what a cell shows.

#include "core/windows/dispatcher.h"
#include "core/windows/keys_after_sight.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWheelEvent>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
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

// Processes events until the condition holds; false when it never did. The ceiling is generous:
// on a busy machine a timer or a queued call comes late, and the test only waits longer.
inline bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 60000); }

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
// A preparer's typing as the window system delivers it: each key to whatever has the focus when
// it comes (the window's own focus before anything came up over it, or the window), stamped with the time it
// was typed by a clock of the test program's own, so that a pause is a stamp and not a wait.
// While it lives the program's clock is the typist's too: a key arrives as it is typed, and what
// the program brings up comes up at once, unless the test says the program took longer
// (programTakes). Keys come kKeyGap apart unless the typist is given another pace. The clock only
// goes forward, from one typist to the next, as the window system's does. "\r" is Enter.
class Typist {
public:
    static constexpr ulong kKeyGap = 40;
    // Longer than any pause a run of typing leaves, and than a box takes to come up.
    static constexpr ulong kLookUp = 3000;
    // A key held down repeats first after this long, then every kRepeatGap.
    static constexpr ulong kRepeatDelay = 500, kRepeatGap = 33;
    // The program watches every key from its start.
    explicit Typist(QWidget* window, ulong gap = kKeyGap) : window_(window), gap_(gap) {
        KeysAfterSight::watchKeys();
        before_ = KeysAfterSight::setClock([] { return static_cast<qint64>(clock_); });
    }
    ~Typist() { KeysAfterSight::setClock(before_); }
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;
    // The text typed at the typist's pace, its first key `after` the key before it (0: at the pace).
    void type(const QString& text, ulong after = 0) {
        for (const QChar ch : text) {
            send(ch == QLatin1Char('\r') ? int(Qt::Key_Return) : QKeySequence(QString(ch))[0].key(), QString(ch),
                 Qt::NoModifier, after);
            after = 0;
        }
    }
    void press(Qt::Key key, ulong after = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(key, QString(), modifiers, after);
    }
    // A key held down until it has repeated by itself that many times, then let go.
    void hold(Qt::Key key, int repeats, ulong after = 0) {
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
        deliver(QEvent::KeyPress, key, text, Qt::NoModifier, false, next(after));
        for (int i = 0; i < repeats; ++i) {
            const ulong at = next(i == 0 ? kRepeatDelay : kRepeatGap);
            deliver(QEvent::KeyRelease, key, text, Qt::NoModifier, true, at);
            deliver(QEvent::KeyPress, key, text, Qt::NoModifier, true, at);
        }
        deliver(QEvent::KeyRelease, key, text, Qt::NoModifier, false, last_);
    }
    // What the program brings up next comes up this long after the last key was typed: it was busy,
    // or no one typed meanwhile. The keys typed in that time arrive once it is up.
    void programTakes(ulong ms) { clock_ = std::max(clock_, last_ + ms); }

private:
    ulong next(ulong after) {
        last_ += after ? after : gap_;
        return last_;
    }
    void send(int key, const QString& text, Qt::KeyboardModifiers modifiers, ulong after) {
        const ulong at = next(after);
        deliver(QEvent::KeyPress, key, text, modifiers, false, at);
        deliver(QEvent::KeyRelease, key, text, modifiers, false, at);
    }
    void deliver(QEvent::Type type, int key, const QString& text, Qt::KeyboardModifiers modifiers, bool repeat,
                 ulong at) {
        clock_ = std::max(clock_, at);
        QWidget* to = QApplication::focusWidget();
        if (!to && window_) to = window_->focusWidget() ? window_->focusWidget() : window_.data();
        if (!to) return;
        QKeyEvent e(type, key, modifiers, text, repeat);
        e.setTimestamp(at);
        QApplication::sendEvent(to, &e);
    }
    QPointer<QWidget> window_;
    ulong gap_;
    KeysAfterSight::Clock before_ = nullptr;
    inline static ulong last_ = 1000000;   // when the last key was typed
    inline static ulong clock_ = 1000000;  // the program's clock
};

inline void clickCell(QTableView* view, int row, int column) {
    const QRect r = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
}
// Whether a list is shown just below that cell of the grid, where a drop-down list opens, with
// the mouse pointer wherever it was: at the cell's left edge, or moved in from the screen's
// right edge when it would pass it.
inline bool shownBelowCell(const QWidget* list, const QTableView* view, int row, int column) {
    const QRect r = view->visualRect(view->model()->index(row, column));
    const QPoint cell = view->viewport()->mapToGlobal(r.bottomLeft() + QPoint(0, 1));
    const QRect shown = list->geometry();
    const int screenRight = view->screen()->availableGeometry().right();
    const bool left = cell.x() + shown.width() - 1 <= screenRight ? shown.left() == cell.x() : shown.right() == screenRight;
    return list->isVisible() && shown.top() == cell.y() && left;
}

// The roads by which an entry ends, or that a preparer takes while typing one: every key that
// moves the current cell, with and without Shift, Ctrl and Alt; the mouse (a click on another
// cell, a double click, a click in a row or a column heading, the wheel); another window taking
// the focus; Escape once and twice; Close; a command of the main window. inText: the road ends
// nothing while an editor is open (it moves within the text typed, or scrolls).
struct Road {
    enum class Kind { Key, Click, DoubleClick, RowHeading, ColumnHeading, Wheel, OtherWindow, Close, Command };
    const char* name;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool inText = false;
    Kind kind = Kind::Key;
    bool isKey() const { return kind == Kind::Key; }
    bool isMouse() const { return kind != Kind::Key && kind != Kind::OtherWindow && kind != Kind::Close && kind != Kind::Command; }
    bool escapes() const { return key == Qt::Key_Escape; }
};
inline const std::vector<Road>& roads() {
    using K = Road::Kind;
    constexpr auto none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    static const std::vector<Road> all = {
        {"Tab", Qt::Key_Tab},
        {"Shift+Tab", Qt::Key_Backtab, shift},
        {"Ctrl+Tab", Qt::Key_Tab, ctrl},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, ctrl | shift},
        {"Enter", Qt::Key_Return},
        {"Shift+Enter", Qt::Key_Return, shift},
        {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},
        {"Shift+Down", Qt::Key_Down, shift},
        {"Ctrl+Up", Qt::Key_Up, ctrl},
        {"Alt+Up", Qt::Key_Up, alt},
        {"Alt+Down", Qt::Key_Down, alt},
        {"Left", Qt::Key_Left, none, true},
        {"Right", Qt::Key_Right, none, true},
        {"Home", Qt::Key_Home, none, true},
        {"End", Qt::Key_End, none, true},
        {"Shift+Left", Qt::Key_Left, shift, true},
        {"Ctrl+Left", Qt::Key_Left, ctrl, true},
        {"Ctrl+Right", Qt::Key_Right, ctrl, true},
        {"Alt+Left", Qt::Key_Left, alt},
        {"Alt+Right", Qt::Key_Right, alt},
        {"Ctrl+Home", Qt::Key_Home, ctrl},
        {"Ctrl+End", Qt::Key_End, ctrl},
        {"Page Up", Qt::Key_PageUp},
        {"Page Down", Qt::Key_PageDown},
        {"Ctrl+Page Up", Qt::Key_PageUp, ctrl},
        {"Ctrl+Page Down", Qt::Key_PageDown, ctrl},
        {"Escape", Qt::Key_Escape},
        {"click", Qt::Key_unknown, none, false, K::Click},
        {"double click", Qt::Key_unknown, none, false, K::DoubleClick},
        {"click in a row heading", Qt::Key_unknown, none, false, K::RowHeading},
        {"click in a column heading", Qt::Key_unknown, none, false, K::ColumnHeading},
        {"mouse wheel", Qt::Key_unknown, none, true, K::Wheel},
        {"another window takes the focus", Qt::Key_unknown, none, false, K::OtherWindow},
        {"Close", Qt::Key_unknown, none, false, K::Close},
        {"a command", Qt::Key_unknown, none, false, K::Command},
    };
    return all;
}

// Another window of the program, which a road makes the active one.
inline QWidget* otherWindow() {
    static QPointer<QWidget> other;
    if (!other) {
        other = new QWidget(nullptr, Qt::Window);
        other->setObjectName(QStringLiteral("frmOther"));
        other->setWindowTitle(QStringLiteral("Another window"));
        other->resize(200, 100);
    }
    return other;
}

// Takes the road where the focus is; a mouse road goes to that cell (or its row's or column's
// heading). False when a command the road runs was refused.
inline bool takeRoad(const Road& road, WorksheetGrid* grid, int row, int column) {
    QTableView* view = grid->viewOfSplit(grid->splitOfColumn(column));
    const QRect cell = view->visualRect(view->model()->index(row, column));
    switch (road.kind) {
    case Road::Kind::Key:
        pressKey(road.key, road.modifiers);
        return true;
    case Road::Kind::Click:
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        return true;
    case Road::Kind::DoubleClick:
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        return true;
    case Road::Kind::RowHeading: {
        // The pane whose row headings show.
        QTableView* headed = grid->frozenView() ? grid->frozenView() : grid->mainView();
        QHeaderView* h = headed->verticalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->width() / 2, h->sectionViewportPosition(row) + 2));
        return true;
    }
    case Road::Kind::ColumnHeading: {
        QHeaderView* h = view->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
        return true;
    }
    case Road::Kind::Wheel: {
        QWidget* at = focusedWidget();
        const QPointF inside(at->width() / 2.0, at->height() / 2.0);
        QWheelEvent wheel(inside, at->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(at, &wheel);
        return true;
    }
    case Road::Kind::OtherWindow:
        showActive(otherWindow());
        return true;
    case Road::Kind::Close:
        grid->window()->close();
        return true;
    case Road::Kind::Command:
        return CommitAllPendingEdits();
    }
    return true;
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

// A refused entry was discarded, as its box says: the cell shows again what it showed before,
// and it is the current cell, the only one highlighted, with the focus and no editor open, so
// that what is typed next lands there.
inline ::testing::AssertionResult discardedIn(WorksheetGrid* grid, int row, int column, const QString& shownBefore) {
    const QString shows = grid->model()->data(grid->model()->index(row, column), Qt::DisplayRole).toString();
    if (shows != shownBefore)
        return ::testing::AssertionFailure() << "the cell shows '" << shows.toStdString() << "', not '"
                                             << shownBefore.toStdString() << "'";
    return onlyCellOfTheKeys(grid, row, column);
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
        // The window manager gives the activation back to the window the box stood over; the
        // offscreen platform leaves it with whichever window had it before.
        window->activateWindow();
    };
}

// The grid holds the keys on one cell, wherever the road led: the current cell is the only one
// highlighted (a click in a heading highlights its row or column), no editor is open, and the
// grid has the focus (the right pane for a left pane that takes none), or, where Tab leaves the
// grid, the window's next control has it.
inline ::testing::AssertionResult keysOnOneCell(WorksheetGrid* grid, const Road& road) {
    const QModelIndex current = grid->mainView()->currentIndex();
    if (!current.isValid()) return ::testing::AssertionFailure() << "no current cell";
    QTableView* view = grid->viewOfSplit(grid->splitOfColumn(current.column()));
    const bool heading = road.kind == Road::Kind::RowHeading || road.kind == Road::Kind::ColumnHeading;
    if (!heading && view->selectionModel()->selectedIndexes() != QModelIndexList{current})
        return ::testing::AssertionFailure() << view->selectionModel()->selectedIndexes().size() << " cells highlighted";
    for (QLineEdit* e : grid->findChildren<QLineEdit*>())
        if (e->isVisible()) return ::testing::AssertionFailure() << "an editor is open holding '" << e->text().toStdString() << "'";
    QWidget* f = QApplication::focusWidget();
    const bool tabbedOut = (road.key == Qt::Key_Tab || road.key == Qt::Key_Backtab) && !view->tabKeyNavigation();
    if (tabbedOut) {
        if (!f || grid->isAncestorOf(f) || f->window() != grid->window())
            return ::testing::AssertionFailure() << "Tab did not go on to the window's next control";
        return ::testing::AssertionSuccess();
    }
    if (f != view && !(view->focusPolicy() == Qt::NoFocus && f == grid->mainView()))
        return ::testing::AssertionFailure() << "the current cell is (" << current.row() << ", " << current.column()
                                             << "), the focus on "
                                             << (f == grid->mainView()    ? "the right pane"
                                                 : f == grid->frozenView() ? "the left pane"
                                                 : f                       ? f->metaObject()->className()
                                                                           : "nothing");
    return ::testing::AssertionSuccess();
}

// One window's part in the table of roads: a cell, an entry its checks take and one they refuse.
struct RoadCase {
    std::function<WorksheetWindow*()> open;  // the window made afresh, shown and active
    int row = 0, column = 0;                // the cell typed in, with a row below or above it
    QString taken, takenShows;              // an entry taken, and what the cell then shows
    QString refused, refusal;               // an entry refused, and the title of its refusal
    std::function<QString()> stored;        // what the report file holds in the cell
    std::function<void()> reset;            // puts the file back as it was before the case
    ScriptedUser* user = nullptr;
};

// A case's window as the table of roads opens it: made afresh, sized (an invalid size keeps the
// window's own) and shown active; null when it could not be made or shown.
inline std::function<WorksheetWindow*()> shownWindow(std::function<WorksheetWindow*()> make,
                                                     QSize size = QSize(900, 400)) {
    return [make = std::move(make), size]() -> WorksheetWindow* {
        WorksheetWindow* w = make();
        if (!w) return nullptr;
        if (size.isValid()) w->resize(size);
        return showActive(w) ? w : nullptr;
    };
}

// What a window of the case shows (the row of a line, a column), read in one made for it.
inline int readInCaseWindow(const RoadCase& c, const std::function<int(WorksheetWindow*)>& read) {
    WorksheetWindow* w = c.open();
    if (!w) return -1;
    const int found = read(w);
    delete w;
    return found;
}

// Every road × (an entry taken, an entry refused) in one window. After each: what was typed is in
// its cell (and, written, in the file) or, refused, told once with the window in front and
// discarded: the cell shows its previous value, and the same road taken again goes on without
// another box; no other cell changed; the current cell, the highlight, the editor and the focus
// are one cell. What ends nothing (a move within the text, the wheel) leaves the entry being
// typed, and Enter then ends it.
inline void walkEveryRoad(const RoadCase& c) {
    ASSERT_TRUE(c.user);
    for (const bool refused : {false, true}) {
        for (const Road& road : roads()) {
            SCOPED_TRACE(std::string(road.name) + (refused ? ", an entry refused" : ", an entry taken"));
            QPointer<WorksheetWindow> w = c.open();
            ASSERT_TRUE(w);
            showRealBoxes(*c.user, w);
            WorksheetGrid* grid = w->grd();
            WorksheetTableModel* m = w->model();
            // However the case ends, even at a failed ASSERT, the next begins afresh.
            const auto putBack = qScopeGuard([&] {
                c.user->whileShown = nullptr;
                if (w) {
                    grid->takeBackEntry();
                    m->revertPendingRow();
                    delete w;
                }
                c.reset();
            });
            grid->setCurrentCell(c.row, c.column);
            QCoreApplication::processEvents();
            ASSERT_TRUE(onlyCellOfTheKeys(grid, c.row, c.column));
            ASSERT_TRUE(m->flags(m->index(c.row, c.column)) & Qt::ItemIsEditable);
            const auto before = cellValues(m);
            const QString shownBefore = m->data(m->index(c.row, c.column), Qt::DisplayRole).toString();
            const QString storedBefore = c.stored();
            const QString typed = refused ? c.refused : c.taken;
            const QString theCell = QStringLiteral("row %1, column %2").arg(c.row).arg(c.column);
            auto shows = [&] { return m->data(m->index(c.row, c.column), Qt::DisplayRole).toString(); };
            c.user->boxes.clear();

            // A key that has no cell to move to from here ends nothing, as a move within the text.
            QTableView* pane = grid->viewOfSplit(grid->splitOfColumn(c.column));
            const bool movesNowhere = road.isKey() && !road.inText && !road.escapes() && road.key != Qt::Key_Return &&
                                      !((road.key == Qt::Key_Tab || road.key == Qt::Key_Backtab) &&
                                        !pane->tabKeyNavigation()) &&
                                      !grid->keyTarget(pane, road.key, road.modifiers).isValid();
            typeKeys(typed);
            const int other = c.row + 1 < m->rowCount() ? c.row + 1 : c.row - 1;
            const bool commandTook = takeRoad(road, grid, other, c.column);
            if (road.kind == Road::Kind::OtherWindow) {
                // Nothing is said while the preparer is elsewhere; a refusal is told on the return.
                EXPECT_TRUE(c.user->boxes.empty()) << c.user->boxes.front().prompt.toStdString();
                ASSERT_TRUE(showActive(w));
                if (refused) {
                    EXPECT_TRUE(waitUntil([&] { return !c.user->boxes.empty(); }));
                }
            }
            QCoreApplication::processEvents();
            if (road.inText || movesNowhere) {
                // The entry goes on.
                EXPECT_TRUE(c.user->boxes.empty());
                const QLineEdit* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                EXPECT_TRUE(e && e->text() == typed && grid->isAncestorOf(e));
                EXPECT_EQ(grid->mainView()->currentIndex(), m->index(c.row, c.column));
                pressKey(Qt::Key_Return);
                QCoreApplication::processEvents();
            }

            if (road.escapes()) {
                // Taken back: the cell as it was, nothing said, the file unchanged.
                if (road.key == Qt::Key_Escape) pressKey(Qt::Key_Escape);  // the second finds no editor
                EXPECT_TRUE(c.user->boxes.empty());
                EXPECT_EQ(shows(), shownBefore);
                EXPECT_FALSE(m->hasPendingRow());
                EXPECT_EQ(c.stored(), storedBefore);
                EXPECT_TRUE(onlyCellOfTheKeys(grid, c.row, c.column));
            } else if (!refused) {
                EXPECT_TRUE(c.user->boxes.empty()) << c.user->boxes.front().prompt.toStdString();
                EXPECT_TRUE(commandTook);
                if (road.kind == Road::Kind::Close) {
                    EXPECT_TRUE(waitUntil([&] { return !w; }));
                } else {
                    EXPECT_EQ(shows(), c.takenShows);
                    EXPECT_EQ(changedCells(m, before), QStringList{theCell});
                    EXPECT_TRUE(keysOnOneCell(grid, road));
                    // Leaving the window moves no cell.
                    if (road.kind == Road::Kind::OtherWindow) {
                        EXPECT_EQ(grid->mainView()->currentIndex(), m->index(c.row, c.column));
                    }
                    // A row left is written as it is left.
                    if (grid->currentRow() != c.row) {
                        EXPECT_NE(c.stored(), storedBefore) << "the row left is not written";
                    }
                    EXPECT_TRUE(grid->takeEntry(EntryEnd::WriteQuietly));
                }
                EXPECT_NE(c.stored(), storedBefore);
            } else {
                ASSERT_EQ(c.user->boxes.size(), 1u);
                EXPECT_EQ(c.user->boxes[0].title, c.refusal);
                ASSERT_TRUE(w);
                EXPECT_TRUE(w->isVisible());
                EXPECT_TRUE(waitUntil([&] { return w->isActiveWindow(); }));  // in front, the box gone
                if (road.kind == Road::Kind::Command) {
                    EXPECT_FALSE(commandTook);
                }
                EXPECT_TRUE(changedCells(m, before).isEmpty());
                EXPECT_EQ(c.stored(), storedBefore);
                EXPECT_TRUE(discardedIn(grid, c.row, c.column, shownBefore));
                // Nothing refused is left to stop the same road taken again.
                const bool tookAgain = takeRoad(road, grid, other, c.column);
                if (road.kind == Road::Kind::OtherWindow) {
                    ASSERT_TRUE(showActive(w));
                }
                QCoreApplication::processEvents();
                EXPECT_EQ(c.user->boxes.size(), 1u) << c.user->boxes.back().prompt.toStdString();
                EXPECT_TRUE(tookAgain);
                if (road.kind == Road::Kind::Close) {
                    EXPECT_TRUE(waitUntil([&] { return !w; }));
                    EXPECT_EQ(c.stored(), storedBefore);
                } else {
                    ASSERT_TRUE(w);
                    EXPECT_TRUE(keysOnOneCell(grid, road));
                    EXPECT_TRUE(changedCells(m, before).isEmpty());
                    // Back on the cell, what is typed lands there.
                    grid->setCurrentCell(c.row, c.column);
                    typeKeys(c.taken);
                    pressKey(Qt::Key_Return);
                    EXPECT_EQ(shows(), c.takenShows);
                    EXPECT_EQ(c.user->boxes.size(), 1u);
                    EXPECT_TRUE(grid->takeEntry(EntryEnd::WriteQuietly));
                    EXPECT_NE(c.stored(), storedBefore);
                }
            }
        }
    }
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
    // Takes the entry being typed and writes the pending row, saying nothing of the row; false
    // when either was refused.
    static bool commit(WorksheetWindow* w) { return w->grd()->takeEntry(EntryEnd::WriteQuietly); }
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
