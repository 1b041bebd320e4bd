#pragma once

// The texts of numbers in what the program shows: a line, sub-line or cost-center number in
// each form the program needs, named for where it stands, every one made from the number's key
// (line_key.h) so that 4.0099999 read from a Double column reads as 4.01 from a Currency one;
// and any other number in a message.

#include "core/db/value.h"
#include "core/line_key.h"

#include <QString>

namespace brevane {

// In a message, the shortest form: 4, 4.01, 17.1 (and the column numbers of B's print).
QString LineMessageText(LineKey key);

// A number stored as a line or cost-center number, in a message: LineMessageText of its key, or,
// for a number no key holds (1e300, which only another program can have stored), the number as
// stored (NumberText), never a number made of it.
QString StoredLineText(double number);

// In the ECR build's messages, as the form numbers its lines: 4, 4.01, 17.10.
QString LineEcrText(LineKey key);

// In a column of a print or a list: two decimals, a whole line's point and zeros blanked, so
// that it stands flush with the decimal points of its sub-lines: "4   ", "4.01", "17.10". The
// caller pads it to its column.
QString LinePrintText(LineKey key);

// In a window (a grid's number column, a caption): always two decimals, 4.00, 4.01, 17.10.
QString LineWindowText(LineKey key);

// Any number in a message, an amount or a number that is no line number: its shortest form
// with a point, no thousands separator and no "-0": 0, 6, 30.015, -200.
QString NumberText(double n);
// A value so; Null gives empty text, a text that is no number stands as it is.
QString NumberText(const db::Value& v);

}  // namespace brevane
