#pragma once

#include <functional>

namespace brevane {

// A long operation (the whole-report calculation, a print run, the edit checks, the ECR build,
// the import's copies, a copy to a drive, Close's compaction) yields to the window system as it
// goes; while one runs, no command starts (CommandMayStart) and no window takes input, so that
// nothing can close or change the report underneath it.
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
    const LongOperation* outer_;
};

// Lets waiting window events run from inside a long routine (a print's rows, the cost
// allocation's columns), so that the windows stay painted: through the yield of the innermost
// running operation that was given one, else through the program's (SetProgramYield). With
// neither, nothing happens: the core never runs the window system's events itself.
void YieldToWindows();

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
