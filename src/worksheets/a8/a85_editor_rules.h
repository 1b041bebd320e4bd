#pragma once

#include <QString>

namespace brevane {

// What the view window of A-8-5 Part IV does to its table: the line used of 44, 45 and 46 is
// the one whose description begins with the mark "*".

// True when the part's table has the line.
bool A85LineExists(const QString& table, int line);
// True when the line's description, marked, would be longer than its field (128 characters).
bool A85MarkedLabelTooLong(const QString& table, int line);
// Moves the mark to the line from every other line of the table, in one change.
void MarkA85LineUsed(const QString& table, int line);

}  // namespace brevane
