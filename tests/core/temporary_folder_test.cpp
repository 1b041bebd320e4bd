#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <vector>

namespace brevane::test {
namespace {

// Where a test program keeps its temporary files: in /dev/shm only when the system's folder is on
// a disk and /dev/shm, a file system in memory it may write, has the room the tests take at most;
// never in place of a TMPDIR the person running the tests set.
TEST(TemporaryFolderOfTheTests, MemoryOnlyWithRoomAndNeverOverAChosenFolder) {
    constexpr qint64 kMB = 1024 * 1024;
    struct Case {
        const char* what;
        TemporaryFolderFacts facts;
        TemporaryFolder chosen;
    };
    const std::vector<Case> cases = {
        {"room in memory", {false, false, true, 2048 * kMB}, TemporaryFolder::Memory},
        {"just the room needed", {false, false, true, 48 * kMB}, TemporaryFolder::Memory},
        {"a byte less", {false, false, true, 48 * kMB - 1}, TemporaryFolder::System},
        {"a small /dev/shm", {false, false, true, 16 * kMB}, TemporaryFolder::System},
        {"a full /dev/shm", {false, false, true, 0}, TemporaryFolder::System},
        {"no /dev/shm to write", {false, false, false, 2048 * kMB}, TemporaryFolder::System},
        {"the system's folder in memory already", {false, true, true, 2048 * kMB}, TemporaryFolder::System},
        {"TMPDIR set, room in memory", {true, false, true, 2048 * kMB}, TemporaryFolder::Chosen},
        {"TMPDIR set, a small /dev/shm", {true, false, true, 16 * kMB}, TemporaryFolder::Chosen},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseTemporaryFolder(c.facts), c.chosen) << c.what;
}

}  // namespace
}  // namespace brevane::test
