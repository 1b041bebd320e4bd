#include "core/windows/keys_after_sight.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace brevane {

namespace {

// A stamp this far behind the one it is compared with was not typed that long before: the
// window system's clock went round (its stamps are 32-bit milliseconds) or is another clock.
constexpr quint64 kClockTurn = 60000;

qint64 steadyClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

KeysAfterSight::Clock& clockInUse() {
    static KeysAfterSight::Clock clock = steadyClock;
    return clock;
}

qint64 programClock() { return clockInUse()(); }

// The last key pressed in the program: when it was typed (its stamp; 0 when it has none) and
// when it arrived.
struct LastKey {
    bool any = false;  // a key was pressed since the program started
    quint64 stamp = 0;
    qint64 arrived = 0;
};

LastKey& lastKey() {
    static LastKey key;
    return key;
}

void noteKey(const QKeyEvent& k) { lastKey() = {true, k.timestamp(), programClock()}; }

class KeyWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) noteKey(*static_cast<QKeyEvent*>(e));
        return false;
    }
};

}  // namespace

KeysAfterSight::Clock KeysAfterSight::setClock(Clock clock) {
    return std::exchange(clockInUse(), clock ? clock : steadyClock);
}

void KeysAfterSight::watchKeys() {
    static QPointer<KeyWatch> watch;
    if (watch || !qApp) return;
    watch = new KeyWatch(qApp);
    qApp->installEventFilter(watch);
}

KeysAfterSight::KeysAfterSight() {
    const LastKey& last = lastKey();
    sinceArrival_ = programClock();
    // The moment it comes up, on the clock of the stamps: as long after the last key's stamp
    // as it is after that key's arrival.
    if (last.stamp) sinceStamp_ = last.stamp + quint64(std::max<qint64>(0, sinceArrival_ - last.arrived));
    inRun_ = last.any && sinceArrival_ - last.arrived < kSightTime;
    qApp->installEventFilter(this);
}

KeysAfterSight::~KeysAfterSight() {
    if (qApp) qApp->removeEventFilter(this);
}

bool KeysAfterSight::typedAfterSight(const QKeyEvent& k) const {
    const quint64 stamp = k.timestamp();
    if (stamp && sinceStamp_ && stamp + kClockTurn >= sinceStamp_)
        return stamp >= sinceStamp_ && (!inRun_ || stamp - sinceStamp_ >= quint64(kSightTime));
    return !inRun_ || programClock() - sinceArrival_ >= kSightTime;
}

void KeysAfterSight::noteDropped(const QKeyEvent& k) {
    const quint64 stamp = k.timestamp();
    if (stamp) sinceStamp_ = sinceStamp_ && stamp + kClockTurn >= sinceStamp_ ? std::max(sinceStamp_, stamp) : stamp;
    sinceArrival_ = programClock();
    inRun_ = true;
    droppedKeys_.insert(k.key());
    noteKey(k);
}

bool KeysAfterSight::eventFilter(QObject*, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        seen_ = true;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // A key let go whose press was dropped is dropped with it (a button pressed by a blank
    // clicks as the blank is let go).
    if (type == QEvent::KeyRelease) return droppedKeys_.contains(k->key());
    if (seen_ || typedAfterSight(*k)) {
        seen_ = true;
        droppedKeys_.remove(k->key());
        return false;
    }
    if (type == QEvent::KeyPress) noteDropped(*k);
    else k->accept();  // no shortcut takes it either
    return true;
}

}  // namespace brevane
