#pragma once

#include "core/line_key.h"

#include <QString>

#include <optional>

namespace brevane {

// What the S-1 edit and view windows do to table S1, beside its make and calculation.

// A sub-line group of S-1 by line keys: its first and its last possible line (3.01-3.49,
// 3.50-3.98, 5.01-5.49, 5.50-5.98).
struct S1Group {
    LineKey first;
    LineKey end;
};
// The group of a line; none for a line outside the four groups.
std::optional<S1Group> S1GroupOf(LineKey line);

// The intermediary's name (Description of line 8) and number (line 9); none for a line
// that is missing, empty text for a Null description.
struct S1Intermediary {
    std::optional<QString> name;
    std::optional<QString> number;
};
S1Intermediary ReadS1Intermediary();
// Writes the description of line 8 or 9, adding the line when it is missing.
void SaveS1IntermediaryLine(int line, const QString& text);

// True when the group's last possible line exists: no sub-line can be added to it.
bool S1GroupIsFull(const S1Group& group);
// Adds a sub-line with amount 0 after the line; the later lines of its group move up by 0.01.
void AddS1SubLine(LineKey after, const S1Group& group);
// Deletes a sub-line; the later lines of its group move down by 0.01.
void DeleteS1SubLine(LineKey line, const S1Group& group);

}  // namespace brevane
