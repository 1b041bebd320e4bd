#include "core/long_operation.h"

#include <atomic>
#include <utility>

namespace brevane {

namespace {
// Whether an operation runs may be asked on any thread; it changes only on the windows' thread.
std::atomic<int> running{0};
std::atomic<bool> ending{false};
// Set on a thread while it runs work beside the windows.
thread_local bool besideTheWindows = false;
// The rest is read and changed on the windows' thread alone: an operation made beside the
// windows, and a yield there, touch none of it.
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

bool LongOperationEnding() { return ending; }

LongOperation::LongOperation() : LongOperation(std::function<void()>{}) {}

LongOperation::LongOperation(std::function<void()> yield)
    : yield_(std::move(yield)), besideTheWindows_(besideTheWindows) {
    if (besideTheWindows_) return;
    outer_ = innermost;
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
    if (besideTheWindows_) return;
    // The windows are let go while the operation still counts as running: what runs first (the
    // input queued meanwhile, which the hold drops) starts no command.
    if (running == 1) {
        ending = true;
        // What the window system queued while the windows were held, in a stretch that did not
        // yield (the painting of a PDF, a copy), would reach them as soon as they are let go: a
        // click on a Close that was greyed, keys typed into a grid. It is let run first, through
        // the operation's own yield, while the hold still drops it. A yield or release that fails
        // leaves the windows as they are; it never ends the program.
        try {
            YieldToWindows();
        } catch (...) {
        }
        if (hold().release) {
            try {
                hold().release();
            } catch (...) {
            }
        }
        ending = false;
    }
    --running;
    innermost = outer_;
}

void YieldToWindows() {
    if (besideTheWindows) return;
    for (const LongOperation* op = innermost; op; op = op->outer_)
        if (op->yield_) {
            op->yield_();
            return;
        }
    if (programYield) programYield();
}

PacedYield::PacedYield() = default;

void PacedYield::operator()() {
    if (last_ && std::chrono::steady_clock::now() - *last_ < std::chrono::milliseconds(25)) return;
    YieldToWindows();
    // The time the yield took is no time without one.
    last_ = std::chrono::steady_clock::now();
}

bool BesideTheWindows() { return besideTheWindows; }

long_operation_detail::BesideMark::BesideMark() { besideTheWindows = true; }

long_operation_detail::BesideMark::~BesideMark() { besideTheWindows = false; }

void SetProgramYield(std::function<void()> yield) { programYield = std::move(yield); }

void SetLongOperationHold(std::function<void()> engage, std::function<void()> release) {
    hold() = Hold{std::move(engage), std::move(release)};
}

}  // namespace brevane
