#pragma once

#include "core/line_key.h"

#include <QString>

#include <set>

namespace brevane {

// What the edit windows of worksheets A and A-3 do to the report file, beside the worksheets'
// make, calculation and print (A-1's are in a1_tidy.h).

// True when a statistics link takes its statistic from worksheet A's salaries (source 0):
// a change of salaries then changes B-1.
bool SalariesFeedStatLinks();

// The lines of an A-3 group (the whole line number and its sub-lines), by line key.
std::set<LineKey> A3GroupLines(int whole);
// Adds an A-3 line of that number with its description.
void InsertA3Line(LineKey line, const QString& description);

}  // namespace brevane
