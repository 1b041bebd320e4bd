#pragma once

#include <QString>

#include <exception>

namespace brevane {

// A failure of a command in words a preparer can act on: a read-only file or folder, a full
// disk and a missing table are named as such; any other database refusal keeps the
// database's own sentence.
QString PlainFailureText(const std::exception& e);

}  // namespace brevane
