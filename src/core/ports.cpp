/*
 * Keeps one shared set of ports, built on first use and handed out by reference, so a clock
 * installed there serves every later now().
 */
#include "core/ports.h"

namespace brevane {

namespace {

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class SilentUser : public UserInteraction {
public:
    int messageBox(const QString&, int buttons, const QString&) override {
        // The low three bits hold the button set: 260 (Yes/No, second button default) leaves 4, so
        // Yes.
        return (buttons & 7) == mb::YesNo || (buttons & 7) == 3 ? mb::Yes : mb::Ok;
    }
    void beep() override {}
};

class NoWindows : public LoadedWindows {
public:
    QStringList formNames() const override { return {}; }
    QStringList boundFormNames() const override { return {}; }
    bool unloadAllExcept(const QStringList&) override { return true; }
};

}  // namespace

Services& services() {
    static Services s{std::make_shared<SystemClock>(), std::make_shared<SilentUser>(), std::make_shared<NoWindows>()};
    return s;
}

QDateTime now() {
    QDateTime t = services().clock->now();
    const QTime tm = t.time();
    // QTime built without milliseconds sets them to 0.
    t.setTime(QTime(tm.hour(), tm.minute(), tm.second()));
    return t;
}

}  // namespace brevane
