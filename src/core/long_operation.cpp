#include "core/long_operation.h"

#include <utility>

namespace brevane {

namespace {
int running = 0;
const LongOperation* innermost = nullptr;
std::function<void()> programYield;
// Set from the windows' static initialisers: made on first use, whatever the order of those.
struct Hold {
    std::function<void()> engage;
    std::function<void()> release;
};
Hold& hold() {
    static Hold h;
    return h;
}
}  // namespace

bool LongOperationRunning() { return running > 0; }

LongOperation::LongOperation() : LongOperation(std::function<void()>{}) {}

LongOperation::LongOperation(std::function<void()> yield) : yield_(std::move(yield)), outer_(innermost) {
    ++running;
    innermost = this;
    // The door stays closed whatever becomes of the hold: a hold that fails never stops the
    // operation half made.
    if (running == 1 && hold().engage) {
        try {
            hold().engage();
        } catch (...) {
        }
    }
}

LongOperation::~LongOperation() {
    --running;
    innermost = outer_;
    if (running == 0 && hold().release) {
        // A release that fails leaves the windows as they are; it never ends the program.
        try {
            hold().release();
        } catch (...) {
        }
    }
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

void SetLongOperationHold(std::function<void()> engage, std::function<void()> release) {
    hold() = Hold{std::move(engage), std::move(release)};
}

}  // namespace brevane
