#pragma once

#include "core/db/value.h"

#include <QString>

namespace brevane {

// Checks a numeric cell entry before the grid takes it.
// - A blank entry becomes the number 0, without a message.
// - An entry that does not read as a number is refused: the text says so and decimals
//   becomes -1.
// - A number with more decimals than allowed is rounded (halves away from zero) and the
//   text says so.
// - Otherwise the entry stands and the text is empty.
QString ValidateNumericEntry(db::Value& value, int& decimals);

// What an edit window does with a numeric cell entry before the grid writes it: the check
// above, a refusal shown in an "Entry Error" box, a rounding in an "Entry Warning" box
// (both through services().ui). Returns false when the entry is refused; otherwise the
// value is the number to write.
bool AcceptNumericEntry(db::Value& value, int decimals);

// True for the number forms a preparer may type, which are the forms the grids show: digits
// with an optional decimal point and thousands separators in their places ("1,234.50"), an
// optional sign and an optional leading dollar sign ("-$5,000"), or parentheses for a negative
// ("(500)"); blanks around are allowed. Exponents ("1e3") are refused.
bool ReadsAsNumber(const QString& text, double* number = nullptr);

// A number shown in a grid cell by a display format: "#,##0" (grouping), ".00"
// (decimals), and a second section after ";" for negatives ("(#,##0)" shows them in
// parentheses). An empty format or "General Number" shows the number as it is.
QString FormatGridNumber(double number, const QString& format);

}  // namespace brevane
