#pragma once

#include <QString>

namespace brevane {

// Why a write the program made itself failed, from errno as the failed call left it, for a
// sentence that names the file: "the disk is full" when the disk or the user's share of it ran
// out (a write cut short says nothing else), "the limit on a file's size is reached" when the file
// would grow past the largest a file may be (the system's limit for the program, or its disk's
// largest file), otherwise the system's own description.
QString WriteFailureText(int errorNumber);

// Has a write past the limit on a file's size fail as a write (EFBIG, told by WriteFailureText)
// instead of ending the program: the system ends a program that writes past its limit (SIGXFSZ)
// unless it ignores that signal. Called as the program starts.
void FailWritesPastFileSizeLimit();

}  // namespace brevane
