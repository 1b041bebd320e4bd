#pragma once

#include <QString>

namespace brevane {

// Opens the regular file at path for writing, made when missing with the permissions any new
// file of the user's gets, emptied (or, with append, written after what it holds). Only a file
// is written: a name that holds a symbolic link (whose target would get the bytes), a named pipe
// (which would hold the program until a reader came), a device or a folder is not, and the open
// never waits. What is opened is checked again from its handle, so that nothing put under the
// name between the look and the open is written to. Returns the descriptor, whose writes then
// wait as a file's do; -1 with kind set to what stands there (NonFileKindAt's words), or with
// why set when the file could not be opened.
int OpenFileForWriting(const QString& path, bool append, QString* kind, QString* why);

}  // namespace brevane
