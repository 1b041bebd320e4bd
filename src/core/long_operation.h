#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace brevane {

// A long operation (the whole-report calculation, a print run, the edit checks, the ECR build,
// the import's copies, a copy to a drive, Close's compaction) yields to the window system as it
// goes; while one runs, no command starts (CommandMayStart) and no window takes input, so that
// nothing can close or change the report underneath it. Long operations, their yields and the
// hold belong to the thread that runs the windows and the commands: work that runs beside the
// windows (RunBesideTheWindows) neither starts an operation nor yields (both do nothing there).
// Whether one runs may be asked on any thread.
bool LongOperationRunning();
// True while the last long operation lets the windows go: the input queued meanwhile is being
// dropped and the door is still closed, but what is worked out now (the menus) is for the
// windows as they stand once it has ended.
bool LongOperationEnding();

class LongOperation {
public:
    LongOperation();
    // yield is what the routines the operation runs call to let waiting window events run
    // (the yield the operation's caller gave it); empty, they yield as they would without it.
    explicit LongOperation(std::function<void()> yield);
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;

private:
    friend void YieldToWindows();
    std::function<void()> yield_;
    const LongOperation* outer_ = nullptr;
    // Made beside the windows, where it holds nothing.
    const bool besideTheWindows_;
};

// Lets waiting window events run from inside a long routine (a print's rows, the cost
// allocation's columns), so that the windows stay painted: through the yield of the innermost
// running operation that was given one, else through the program's (SetProgramYield). With
// neither, nothing happens: the core never runs the window system's events itself. Nothing
// happens either beside the windows (in work RunBesideTheWindows runs): the window system's
// events run only on the windows' own thread.
void YieldToWindows();

// Lets the windows paint from inside a loop of many short steps (the rows of a wide table, the
// pages of a print read back): YieldToWindows at the first call, then once a fortieth of a
// second has passed since the last, so that the windows never wait long (whatever ran before the
// loop) and the steps are not slowed by a yield each. The loop's last steps may go a fortieth
// unyielded, and what follows the loop adds to that: the pace leaves it room within a tenth.
class PacedYield {
public:
    PacedYield();
    void operator()();

private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// True on a thread that runs work beside the windows (RunBesideTheWindows), false on the thread
// that runs the windows and the commands (and every other).
bool BesideTheWindows();

namespace long_operation_detail {
// Marks the thread it lives on as beside the windows.
class BesideMark {
public:
    BesideMark();
    ~BesideMark();
    BesideMark(const BesideMark&) = delete;
    BesideMark& operator=(const BesideMark&) = delete;
};
}  // namespace long_operation_detail

// Runs work on a thread of its own while the windows paint (at the pace of PacedYield, and once
// more as it ends, so that what follows does not add to the time the work ran since the last
// yield) until it is done, and returns what it returns or throws what it threw. It is called on
// the windows' thread, which waits and yields; should a yield throw, the work is still waited for,
// so that nothing it uses goes while it runs. For one call of a long command that would keep the
// windows unpainted (a sync, the seal of a large file, the engine's check or compaction of the
// report on a connection of its own, Database::besideTheWindowsInPieces), which touches nothing of
// the windows' thread: no window, no working state, not the report's working connection (its statements, its
// transactions, its wait for a file another program holds), no step of the command that the
// program's hooks for tests look at (FileStepHooks, EcrPairHooks, CloseHooks). A yield or long
// operation inside the work does nothing, and work beside the windows that runs more work beside
// them runs it where it is.
template <class F>
auto RunBesideTheWindows(F&& work) -> decltype(work()) {
    if (BesideTheWindows()) return work();
    auto done = std::async(std::launch::async, [&work]() -> decltype(work()) {
        const long_operation_detail::BesideMark beside;
        return work();
    });
    // The windows paint at once too: what ran before this may have kept them waiting a while.
    PacedYield paint;
    paint();
    while (done.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) paint();
    paint();
    return done.get();
}

// Runs work beside the windows (RunBesideTheWindows) while a long operation holds them, so that
// they paint meanwhile; here when none does, where a yield would give the windows input.
template <class F>
auto RunBesideTheWindowsWhileHeld(F&& work) -> decltype(work()) {
    if (!LongOperationRunning()) return work();
    return RunBesideTheWindows(std::forward<F>(work));
}

// The yield of routines that run outside a long operation that has one (a worksheet window's
// own print); the windows install the window system's event processing at start-up.
void SetProgramYield(std::function<void()> yield);

// What holds the windows while a long operation runs: engage runs as the first one starts,
// release as the last one ends. Before the release the last one yields once more, so that what
// the window system queued while it did not yield meets the hold and is dropped; both while it
// still counts as running, so that nothing that runs then starts a command. The windows install
// the hold; every long operation gets it.
void SetLongOperationHold(std::function<void()> engage, std::function<void()> release);

}  // namespace brevane
