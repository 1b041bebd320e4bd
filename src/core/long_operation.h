#pragma once

#include <functional>

namespace brevane {

// A long operation (the whole-report calculation, a print run) yields to the window system
// as it goes; while one runs, the main window's commands stay disabled so that nothing can
// close or change the report underneath it.
bool LongOperationRunning();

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

}  // namespace brevane
