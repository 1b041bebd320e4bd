#pragma once

#include <QByteArray>
#include <QString>

namespace brevane {

// Windows-1252, the single-byte code page of print files. A character the code page cannot
// hold becomes "?".

// Adds the text's bytes to the end of out. Returns the place in the text of the first
// character that became "?", -1 when there is none.
qsizetype appendCp1252(QByteArray& out, const QString& text);
// The same into room for as many bytes as the text has characters.
qsizetype writeCp1252(char* out, const QString& text);
QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, qsizetype size);
// The same into out, whose room is used again where it is its own (a line of a page read
// back from a print file takes the place of the line before it).
void fromCp1252Into(QString& out, const char* data, qsizetype size);

}  // namespace brevane
