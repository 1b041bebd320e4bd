#pragma once

namespace brevane {

// A long operation (the whole-report calculation, a print run) yields to the window system
// as it goes; while one runs, the main window's commands stay disabled so that nothing can
// close or change the report underneath it.
bool LongOperationRunning();

class LongOperation {
public:
    LongOperation();
    ~LongOperation();
    LongOperation(const LongOperation&) = delete;
    LongOperation& operator=(const LongOperation&) = delete;
};

}  // namespace brevane
