#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

class QKeyEvent;
class QModelIndex;

namespace brevane {

class WorksheetGrid;

// While one lives, what has just come up (a message box, a dialog, a file dialog) takes only the
// keys the preparer can have typed at it. A preparer typing a column of values does not look up
// at every key: the keys typed on were meant for the cells, and given to the box they would close
// it (Enter presses its default button, a blank its OK button) before it was ever read, or fill a
// field of a dialog. So:
// - a key typed before it came up (its time stamp is earlier, however late it is delivered) is
//   dropped: given neither to what came up nor to the cell behind it once that is gone;
// - the keys of a run of typing that goes on across its appearance are dropped while the run goes
//   on at a typist's pace: each comes less than kLookPause after the key before it;
// - the first key after a pause of kLookPause answers: the preparer stopped to look. The wait is
//   counted from the key before, so that a dropped key never makes it longer than that pause, and
//   a key pressed again and again at a deliberate pace (Enter every 0.6 s) is taken at once;
// - a key held down repeats by itself: its repeats never end a run;
// - from the first key taken, or from a click (the mouse is moved on purpose), everything is taken.
// What comes up when no one is typing (no key in the kLookPause before it, or a click after the
// last key, on a menu say) takes the first key typed after it; so does what a command key asked
// for (F2, Ctrl+F7: a key with Ctrl or Alt, a function key), which is pressed on purpose and is no
// typing. Only the keys typed before it came up are dropped then.
//
// When keys were dropped the preparer is told where the typing stopped and what was not taken, so
// that typing them again from there puts each where it was meant: the cell of a worksheet the
// first of them was typed for, or the window that had the focus when it came up, and every value
// of the run not taken, in order. What came up in answer to a key typed in a worksheet's grid
// (KeyInGrid) names the cell the keys typed on after that key were meant from, and lists that key
// first when the grid did not take it (a key typed on a locked cell); what came up otherwise
// names the cell or window that had the focus. It is said again where the preparer was typing:
// below the grid of the worksheet window the typing was in, until a cell of that grid is typed in
// again; typing elsewhere, on the main window's status line, until a cell is typed in again.
//
// When a key was typed is its time stamp, placed on the program's clock by the keys the program
// watched arrive (watchKeys); where the window system stamps no keys, or its clock went round,
// the time a key arrives stands in.
class KeysAfterSight : public QObject {
public:
    // Longer than a typist leaves between keys (80 to 150 ms, about 300 for a slow one), shorter
    // than it takes to see a box come up and press a key at it on purpose (0.6 s and more).
    static constexpr qint64 kLookPause = 450;  // milliseconds

    // Made as the box or dialog comes up.
    KeysAfterSight();
    ~KeysAfterSight() override;
    KeysAfterSight(const KeysAfterSight&) = delete;
    KeysAfterSight& operator=(const KeysAfterSight&) = delete;

    // From now on notes when each key pressed in the program was typed and arrived, so that
    // what comes up later knows whether a run of typing goes on and where its last key stands.
    // Once the application exists; again, it does nothing.
    static void watchKeys();

    // The program's own clock, in milliseconds, that the moment something came up and the
    // moment each key arrived are read from: a steady clock. Replacing it (a test that moves
    // time on rather than waiting) gives back the one before; none puts the steady clock back.
    using Clock = qint64 (*)();
    static Clock setClock(Clock clock);

    // How many live now: what is shown modally while one lives is guarded.
    static int living();

    // While one lives, a key typed in a worksheet's grid is being answered: what comes up
    // meanwhile came up in answer to it, and the keys typed on after it were meant from that cell
    // of the grid (the one the key moves to, or the one it was typed on). notTaken is the key's
    // text when the grid did not take it: it begins what was not taken. The first guard made
    // while it lives takes it.
    class KeyInGrid {
    public:
        KeyInGrid(WorksheetGrid& grid, const QModelIndex& cell, const QString& notTaken = {});
        ~KeyInGrid();
        KeyInGrid(const KeyInGrid&) = delete;
        KeyInGrid& operator=(const KeyInGrid&) = delete;

    private:
        friend class KeysAfterSight;
        QPointer<WorksheetGrid> grid_;
        QString place_;
        QString notTaken_;
        KeyInGrid* outer_;
        bool answered_ = false;  // a guard has taken it
    };

    // Where the typing stopped and what was not taken, for the preparer; empty when nothing was
    // dropped. `shown` names what came up ("Entry Error").
    QString droppedSentence(const QString& shown) const;
    // Says that sentence where the preparer was typing: below the grid of the worksheet window
    // the typing was in, where it stays until a cell of that grid is typed in again; typing
    // elsewhere (or in a window gone since), on the main window's status line, where it stays
    // until something else is shown there or a cell of a worksheet is typed in again.
    void tellWhereTyped(const QString& shown) const;
    // Called after each key it drops.
    std::function<void()> onDropped;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool takes(const QKeyEvent& k, qint64 typedAt) const;
    void drop(const QKeyEvent& k, qint64 typedAt);

    qint64 shownAt_ = 0;             // when it came up, on the program's clock
    std::optional<qint64> lastKey_;  // when the last key of the run of typing, before it or dropped by it, was typed
    bool seen_ = false;              // a key was taken, or a click made: everything is taken
    QSet<int> droppedPresses_;       // keys whose press was dropped: their release is dropped too
    int dropped_ = 0;
    QString place_;                  // where the focus was as it came up, for the preparer
    QPointer<WorksheetGrid> grid_;   // the grid that place is a cell of
    QStringList values_;             // what was typed among the keys dropped, value by value
    bool valueEnded_ = true;         // the next printable key begins another value
};

}  // namespace brevane
