#pragma once

#include <QtGlobal>

namespace brevane::test {

// Where a test program makes the folder of its own that holds its temporary files and those of
// the programs it starts, removed when it ends.
enum class TemporaryFolder {
    Chosen,  // in the folder TMPDIR names: the person running the tests chose it
    Memory,  // in /dev/shm, a file system in memory
    System,  // in the system's temporary folder (/tmp)
};

// What the choice rests on, as the program finds it when it starts.
struct TemporaryFolderFacts {
    bool tmpdirSet = false;             // TMPDIR names a folder
    bool systemFolderInMemory = false;  // the system's temporary folder is in memory already
    bool memoryUsable = false;          // /dev/shm is a file system in memory this user may write
    qint64 memoryFree = 0;              // bytes free there
};

// The room /dev/shm must have free: twice the most a whole run of the tests keeps there at one
// time (about 21 MB with eight test programs at once, most of it one test's 20 MB field).
inline constexpr qint64 kTemporaryRoomNeeded = 48LL * 1024 * 1024;

// The tests make, sync, rename and remove thousands of small files (reports, journals, prints),
// and every sync of a file on a disk waits for the disk: they go to /dev/shm, where a sync waits
// for nothing, when the system's own temporary folder is on a disk and /dev/shm has the room
// (where it has not, a test fails with "database or disk is full"). A folder the person running
// the tests chose is never passed over.
inline TemporaryFolder ChooseTemporaryFolder(const TemporaryFolderFacts& f) {
    if (f.tmpdirSet) return TemporaryFolder::Chosen;
    if (!f.systemFolderInMemory && f.memoryUsable && f.memoryFree >= kTemporaryRoomNeeded)
        return TemporaryFolder::Memory;
    return TemporaryFolder::System;
}

}  // namespace brevane::test
