#pragma once

#include <QString>

namespace brevane {

// Why a write the program made itself failed, from errno as the failed call left it, for a
// sentence that names the file: "the disk is full" when the disk or the user's share of it ran
// out (a write cut short says nothing else), "the limit on a file's size is reached" when the file
// would grow past the largest a file may be (the system's limit for the program, or its disk's
// largest file), otherwise the system's own description.
QString WriteFailureText(int errorNumber);

// What the preparer does about a write that failed so, in one sentence for the end of the message
// that tells it: room freed on a full disk, a raised limit (or a disk that takes larger files) past
// the limit on a file's size, and otherwise a disk made sure of (connected and working: it may have
// been taken away, or be failing); then the command tried again.
QString WriteFailureStep(int errorNumber);

// The system's error number a cause stands for as WriteFailureText words it (ENOSPC for a full
// disk, EFBIG for the limit, EIO for "Input/output error"), for a sentence that was handed the
// cause alone and ends with its step; 0 for a cause in other words.
int WriteFailureNumber(const QString& cause);

// Has a write past the limit on a file's size fail as a write (EFBIG, told by WriteFailureText)
// instead of ending the program: the system ends a program that writes past its limit (SIGXFSZ)
// unless it ignores that signal. Called as the program starts.
void FailWritesPastFileSizeLimit();

}  // namespace brevane
