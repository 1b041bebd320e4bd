#pragma once

#include <QString>

namespace brevane {

// Where a message is broken to fit a width: 0 when it fits whole; else the place (from 1) of
// the last blank at or before the place equal to the width, or the width itself when there is
// no such blank (a longer word is cut).
int FindWrapBreak(const QString& text, int width);

// The width of the message pieces in "CalcErrors.prt".
constexpr int kCalcErrorsWrapWidth = 56;

// Writes the findings of table Error to "CalcErrors.prt" in the report file's folder under a
// header of its own: "Error Report For", the provider, the
// report file's path and the date and time; then Level, Code and the message wrapped at 56
// characters from column 24, and prints it in portrait; the print engine's outcome (0 printed).
// A file that cannot be made or written throws PrintFileError, and nothing is printed. The file
// takes its name once printed (PrintKeepsItsFile): a failure at the printer or the PDF leaves an
// earlier one as it was.
int PrintCalcErrors();

}  // namespace brevane
