#pragma once

#include <QDateTime>
#include <QString>

namespace brevane {

// What stands under a name when it is not a regular file, in the words a message uses. Nothing
// is opened to find out: opening a pipe or a device to read it can wait forever or act on the
// device.

// What stands at the path when it is not a regular file ("a named pipe", "a folder", ...), with
// a symbolic link followed; empty for a regular file and when nothing stands there.
QString NonRegularFileKind(const QString& path);
// The same for a name the program would write a file of its own under, where a link is not
// followed: "a symbolic link" (whatever it leads to, nowhere included), "a folder", "a named
// pipe", "a socket", "a device".
QString NonFileKindAt(const QString& path);
// What a file's type bits (st_mode) make it when it is no regular file, in the words above;
// empty for a regular file: for a file already open, whose type is read from its handle.
QString NonRegularKindOfMode(unsigned mode);
// The refusal of a name that holds something other than a file, for a message: "<named> is a
// named pipe, not a file; it is not replaced." named is how the sentence names the path ("The
// print file /x/A.prt").
QString NotReplacedText(const QString& named, const QString& kind);
// The refusal of a name whose folder is not there, or is no folder: the program makes no folder,
// so nothing could be written under the name. A folder that is a symbolic link to nothing names
// the folder it leads to, which is the one missing; one that leads round in a loop of links says
// so. Empty when the folder stands.
QString MissingFolderText(const QString& path);
// Why no file can be read under a name where none is found, for a message: "The file <path> does
// not exist.", or, where the symbolic links on the way lead round in a loop (the system gives up
// following them), that. Empty when a file stands there.
QString MissingFileText(const QString& path);

// The path with its folder as the system reaches it, every symbolic link on the way followed (a
// Documents folder that is a link to another disk, a home folder that is itself one), so that
// nothing the program hands the database engine, which refuses a link anywhere on a path, passes
// through one. The name itself stays as it stands, a link too: whether it is followed or refused
// is the caller's to say. The absolute path, as given, when the folder is not there.
QString WithFolderResolved(const QString& path);

// When the file at the path was made, where its file system keeps that; else when it was last
// written. Invalid when nothing stands there.
QDateTime MadeAt(const QString& path);

}  // namespace brevane
