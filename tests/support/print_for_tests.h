#pragma once

// Print files made in one call and text in the code page of print files, as the tests make and
// compare them.

#include <QByteArray>
#include <QString>

#include <functional>

namespace brevane {

// Windows-1252, the single-byte code page of print files. A character the code page cannot
// hold becomes "?".
QByteArray toCp1252(const QString& text);

// Makes the print file at path (an earlier file of that name is replaced once the new one is
// whole), writes the body into it and closes it whole (MakePrintFile, then its name). A file
// that cannot be made or written throws PrintFileError; a failure of the body goes on to the
// caller. Either way the file is left closed, unfinished.
void WritePrintFile(const QString& path, const std::function<void(int file)>& body);

}  // namespace brevane
