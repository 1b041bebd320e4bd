#pragma once

#include <QObject>
#include <QSet>
#include <QtGlobal>

class QKeyEvent;

namespace brevane {

// While one lives, what has just come up in answer to typing (a message box, a dialog) takes
// only the keys the preparer can have typed after seeing it. A preparer typing a column of
// values does not look up at every key: the keys typed on were meant for the cells, and given
// to the box they would close it (Enter presses its default button, a blank its OK button)
// before it was ever read. So every key pressed before it came up, and every key of the run
// of typing that goes on after it, is dropped: given neither to what came up nor to the cell
// behind it once that is gone. A key answers once the preparer has stopped to look: it comes
// at least kSightTime after both the moment it came up and the key before it. From that key,
// or from a click (the mouse is moved on purpose), everything is taken. What comes up when no
// one is typing (no key in the kSightTime before it, after a click on a menu, say) takes the
// keys typed after it at once: there is no run of typing they could belong to. A key typed
// before it came up is dropped all the same, and starts such a run.
//
// When a key was typed is its time stamp, however late the key is delivered; the moment
// something came up is placed on the same clock by the last key pressed before it, as the
// program watched it arrive (watchKeys). Where the window system stamps no keys, or its clock
// went round, the time a key arrives stands in.
class KeysAfterSight : public QObject {
public:
    // Longer than a preparer typing on leaves between keys, shorter than it takes to see a box
    // come up, read it and answer it.
    static constexpr qint64 kSightTime = 1000;  // milliseconds

    // Made as the box or dialog comes up.
    KeysAfterSight();
    ~KeysAfterSight() override;
    KeysAfterSight(const KeysAfterSight&) = delete;
    KeysAfterSight& operator=(const KeysAfterSight&) = delete;

    // From now on notes when each key pressed in the program was typed and arrived, so that
    // what comes up later knows where the last key before it stands. Once the application
    // exists; again, it does nothing.
    static void watchKeys();

    // The program's own clock, in milliseconds, that the moment something came up and the
    // moment each key arrived are read from: a steady clock. Replacing it (a test that moves
    // time on rather than waiting) gives back the one before; none puts the steady clock back.
    using Clock = qint64 (*)();
    static Clock setClock(Clock clock);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool typedAfterSight(const QKeyEvent& k) const;
    void noteDropped(const QKeyEvent& k);

    quint64 sinceStamp_ = 0;    // the later of the moment it came up and the last key dropped, by key stamps
    qint64 sinceArrival_ = 0;   // the same by the program's own clock
    QSet<int> droppedKeys_;     // keys whose press was dropped: their release is dropped too
    bool seen_ = false;
    // The keys go on from a run of typing: one came within kSightTime before it came up, or was
    // dropped since.
    bool inRun_ = false;
};

}  // namespace brevane
