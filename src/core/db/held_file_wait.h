// The waits for a file another program holds (a backup job, a database browser reading it): one
// budget of a few seconds for each command, counted on the monotonic clock, however many holds
// the command meets on however many connections, and shown to the preparer as it runs down.
// Defined beside the connection (database.cpp), whose engine calls them at every hold.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace brevane::db {

// How the program shows such a wait: waiting is told, about every tenth of a second while a
// connection waits, which file it waits for and how many whole seconds of the command's wait
// are left (never more than were told before within the command); over once that wait has
// ended, however it ended. Nothing told may use a connection.
struct HeldFileWait {
    std::function<void(const QString& path, int secondsLeft)> waiting;
    std::function<void()> over;
};

// The clock a wait is counted on, in nanoseconds, and the sleep of a step of it: the system's
// monotonic clock, which no change of the system's time moves, and the engine's sleep. A test
// puts in a clock whose time it moves itself (a look that takes a known time, a sleep that
// takes none); an empty member keeps the system's.
struct HeldWaitClock {
    std::function<std::int64_t()> nowNs;
    std::function<void(int ms)> sleep;
};

// One operation's wait for files other programs hold (a command, from the moment it starts
// until the program is back waiting for the preparer): it waits once, for the time set in all:
// what it waits at every hold it meets, on any connection (Database::waitWhileFileHeld too), is
// counted against that one time, from its first wait on: the time on the clock from the first
// step of each hold to the end of its last look at the file, the looks between the steps
// included, so that however long a look takes the command waits no longer than that time in all,
// and the countdown tells what is left of it. Once that time is spent, every connection that
// meets a held file during it gives up at once, so that one command never keeps the preparer
// waiting twice; the operation after it waits again. Operations nest: one begun inside another is
// part of that command and shares its wait. An entry taken (the grid's gate) is a command of its
// own, which the command that follows it in the same moment (the key that ended the entry starts
// one) does not count as its own wait: the entries taken within one command share one wait of
// their own, the time set in all, and leave the command's as it was. Outside every operation,
// each wait is one of its own.
class HeldFileWaitOnce {
public:
    enum class Scope { PartOfCommand, EntryTaken };
    explicit HeldFileWaitOnce(Scope scope = Scope::PartOfCommand);
    ~HeldFileWaitOnce();
    HeldFileWaitOnce(const HeldFileWaitOnce&) = delete;
    HeldFileWaitOnce& operator=(const HeldFileWaitOnce&) = delete;

    // What a wait has used of the time set, and whether it is spent: the time on the clock
    // (HeldWaitClock) from the first step of each hold met to the end of its last look, the
    // looks between its steps included, summed over the holds.
    struct Budget {
        std::int64_t waitedNs = 0;               // the holds that ended
        std::optional<std::int64_t> holdFromNs;  // the hold under way: its first step
        std::int64_t stepEndNs = 0;              // the end of its last step
        std::int64_t lookNs = 0;                 // the look before its last step
        bool spent = false;
    };

private:
    friend class HeldFileWaits;
    bool entry_ = false;
    Budget command_;  // the command's own
    Budget entries_;  // the entries taken within it
};

// While one lives, a connection that meets a held file gives up at once, without a wait: for
// what only looks at the report between commands (the menus worked out again, whether an ECR may
// be built), which leaves what it shows as it was when the file is held.
class HeldFileNotAwaited {
public:
    HeldFileNotAwaited();
    ~HeldFileNotAwaited();
    HeldFileNotAwaited(const HeldFileNotAwaited&) = delete;
    HeldFileNotAwaited& operator=(const HeldFileNotAwaited&) = delete;
};

// The waits as the thread that runs the commands keeps them (what it sets holds for all its
// connections), and the wait of one connection of it: connections for work beside the windows,
// the only ones made on another thread, never wait and never read what is kept here.
class HeldFileWaits {
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    // The time set for a command's wait; the value holds for connections opened afterwards.
    static void setTimeoutMs(int ms);
    static int timeoutMs();
    // Each returns the one installed until now.
    static HeldFileWait setShown(HeldFileWait shown);
    static HeldWaitClock setClock(HeldWaitClock clock);
    // The operation under way may wait again, the whole time set.
    static void allowAgain();
    // Waits as a connection waits, for as long as held answers true (Database::waitWhileFileHeld).
    static bool whileFileHeld(const QString& path, const std::function<bool()>& held);

    // One connection's waits, for the file at path (which outlives it): none at all for a
    // connection beside the windows, which is told at once that another program holds the file.
    HeldFileWaits(const QString& path, bool besideTheWindows) : path_(path), beside_(besideTheWindows) {}
    bool besideTheWindows() const { return beside_; }
    void setBesideTheWindows(bool beside) { beside_ = beside; }
    // For as long as one lives, the connection waits as one beside the windows, not at all.
    class Beside {
    public:
        explicit Beside(HeldFileWaits& w) : w_(w), was_(w.beside_) { w_.beside_ = true; }
        ~Beside() { w_.beside_ = was_; }
        Beside(const Beside&) = delete;
        Beside& operator=(const Beside&) = delete;

    private:
        HeldFileWaits& w_;
        bool was_;
    };
    // The time this connection waits, taken as it was set up.
    void takeTimeout() { timeoutMs_ = beside_ ? 0 : timeoutMs(); }
    // One step of the wait at a hold, the count-th at it (the engine's busy handler calls it with
    // the waits as self): shown and slept, and true to try again; false once the wait is spent.
    static int step(void* self, int count);
    // The wait shown during the connection's last call of the engine is over (told once).
    void endShown();

private:
    // The wait of the command under way (HeldFileWaitOnce); null outside every operation.
    static HeldFileWaitOnce::Budget* commandWait();

    const QString& path_;
    bool beside_;
    int timeoutMs_ = kDefaultTimeoutMs;
    // The wait under way on this connection outside every operation: each is one of its own.
    HeldFileWaitOnce::Budget own_;
    // A wait for another program is being shown (HeldFileWait::waiting was told).
    bool shown_ = false;
};

}  // namespace brevane::db
