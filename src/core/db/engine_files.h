#pragma once

#include <cstdint>

namespace brevane::db {

// The database engine reaches the disk through a file layer of the program's own, a thin one in
// front of the engine's own ("unix"): every call passes through it as it is, and the system's
// error number of each call that fails is kept where it fails, on the thread that made it. The
// engine tells a failure only by its own code ("disk I/O error"); by the time a statement returns,
// the calls it made after the failing one (undoing the change, looking for a journal, dropping a
// copy) have left errno, and the engine's own record of the error number, saying something else:
// an EIO told as "Invalid argument", a sync that found the disk full as a refused write.
//
// It is the engine's default from the program's start, so that every connection the program
// opens goes through it, those of the tests as well: what a test sees is what the program ships.
inline constexpr char kEngineFilesName[] = "brevane";

// Makes the program's file layer the engine's default; true once it is (done as the program
// starts: this only makes sure of it).
bool UseEngineFiles();

// The cause of an engine failure, taken from the calls of the engine's files that failed on this
// thread while one lives: made just before a call of the engine (a step, an exec, a copy), asked
// just after it fails.
class EngineFailureCause {
public:
    EngineFailureCause();
    // The system's error number of the call that failed behind the engine's result code, where that
    // code tells of a call that failed (an I/O error, a full disk, a file that cannot be opened): the
    // first call since this was made that failed with that very code (the engine's code names the
    // kind of call: a write, a sync, a truncation), else the first that failed with the same kind of
    // code, else the first that failed at all (a cause the engine passed on under another code). 0
    // when no call failed, or the code tells of none (a constraint, a file another program holds).
    int of(int code) const;

private:
    std::uint64_t from_;
};

}  // namespace brevane::db
