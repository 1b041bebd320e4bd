#include "core/long_operation.h"

#include <utility>

namespace brevane {

namespace {
int running = 0;
const LongOperation* innermost = nullptr;
std::function<void()> programYield;
}  // namespace

bool LongOperationRunning() { return running > 0; }

LongOperation::LongOperation() : LongOperation(std::function<void()>{}) {}

LongOperation::LongOperation(std::function<void()> yield) : yield_(std::move(yield)), outer_(innermost) {
    ++running;
    innermost = this;
}

LongOperation::~LongOperation() {
    --running;
    innermost = outer_;
}

void YieldToWindows() {
    for (const LongOperation* op = innermost; op; op = op->outer_)
        if (op->yield_) {
            op->yield_();
            return;
        }
    if (programYield) programYield();
}

void SetProgramYield(std::function<void()> yield) { programYield = std::move(yield); }

}  // namespace brevane
