#pragma once

#include <QString>

#include <exception>

class QFileDevice;

namespace brevane {

// A failure of a command in words a preparer can act on: a read-only file or folder, a full
// disk and a missing table are named as such; any other database refusal keeps the
// database's own sentence.
QString PlainFailureText(const std::exception& e);

// Why a write to a file failed, for a sentence that names the file: "the disk is full" when
// the disk, the user's share of it or the room a file may take ran out (a write cut short
// says nothing else), otherwise the system's own description. errorNumber is errno as the
// failed call left it.
QString FileWriteFailureText(const QFileDevice& file, int errorNumber);

}  // namespace brevane
