#pragma once

#include <QString>

namespace brevane {

// Why a write the program made itself failed, from errno as the failed call left it, for a
// sentence that names the file: "the disk is full" when the disk, the user's share of it or the
// room a file may take ran out (a write cut short says nothing else), otherwise the system's
// own description.
QString WriteFailureText(int errorNumber);

}  // namespace brevane
