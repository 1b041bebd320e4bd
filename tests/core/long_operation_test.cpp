#include "core/long_operation.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

using namespace brevane;

// Work beside the windows runs on a thread of its own while the windows' thread yields; the
// windows' events run on their own thread alone: a yield, a long operation or more work beside the
// windows made inside the work neither yields there nor changes what the windows' thread holds.
TEST(LongOperation, TheWindowsYieldOnTheirOwnThreadAloneWhileWorkRunsBesideThem) {
    const std::thread::id windows = std::this_thread::get_id();
    std::mutex m;
    std::set<std::thread::id> yieldedOn;
    int yields = 0;
    const LongOperation busy([&] {
        const std::lock_guard<std::mutex> lock(m);
        yieldedOn.insert(std::this_thread::get_id());
        ++yields;
    });
    std::thread::id workedOn, nestedOn;
    bool runningThere = false, besideThere = false;
    const int done = RunBesideTheWindows([&] {
        workedOn = std::this_thread::get_id();
        besideThere = BesideTheWindows();
        YieldToWindows();
        {
            const LongOperation inner([&] { ADD_FAILURE() << "an operation beside the windows yielded"; });
            YieldToWindows();
        }
        RunBesideTheWindows([&] { nestedOn = std::this_thread::get_id(); });
        runningThere = LongOperationRunning();
        // Long enough for the windows' thread to yield while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        return 7;
    });
    EXPECT_EQ(done, 7);
    EXPECT_NE(workedOn, windows);
    EXPECT_EQ(nestedOn, workedOn);
    EXPECT_TRUE(besideThere);
    EXPECT_FALSE(BesideTheWindows());
    EXPECT_TRUE(runningThere);
    EXPECT_GE(yields, 2);
    EXPECT_EQ(yieldedOn, std::set<std::thread::id>{windows});
    // The operation of the windows' thread is still the innermost: its yield is the one used.
    const int before = yields;
    YieldToWindows();
    EXPECT_EQ(yields, before + 1);
}
