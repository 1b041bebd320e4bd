#pragma once

#include <QString>

namespace brevane {

// A report file's family (core/files/sidecars.h) when a file is put in its place.

// Readies target, a name the preparer chose for a new file, to take it in one rename: a file
// there goes with its family. Its stale journal, empty WAL file and index are removed; a change
// it never finished is first put back by the database engine (the file is opened, its journal
// rolled back, and its integrity checked), so that the journal goes with it. A file that holds
// changes in a "-wal", one another program is writing now, one whose change cannot be put back,
// a family without its file and a name beside it that holds no file are refused: the sentences
// say why, and everything is left as it was. Empty when the name is ready.
QString ReadyToReplace(const QString& target);

// Why a new file that has just taken the name would meet another's family there (something
// came in the instant before): the sentence to say, empty when nothing stands beside it.
QString SidecarsMetText(const QString& path);

}  // namespace brevane
