#pragma once

#include "core/line_key.h"

namespace brevane {

// What the G edit window does to table G, beside the worksheet's make, calculation and print.

// The last line of a group of G (a whole line number and its sub-lines) by line key; 0 for a
// group without lines.
LineKey LastGLineOfGroup(long long whole);
// True when G has that line.
bool GLineExists(LineKey line);
// Adds a sub-line (description one blank, amount 0) after the line; the later lines of its
// group move up by 0.01.
void AddGSubLine(LineKey after);

}  // namespace brevane
