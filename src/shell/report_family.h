#pragma once

#include "core/files/sidecars.h"

#include <QString>

#include <vector>

namespace brevane {

// A report file's family (core/files/sidecars.h) when a file is put in its place.

// Readies target, a name the preparer chose for a new file, to take it in one rename: a file
// there goes with its family. Its stale journal, empty WAL file and index are removed; its own
// journal of a change it never finished, or its own changes in a "-wal" of SQLite's WAL journal
// mode, is first put into it by the database engine, once a copy has shown that this leaves it
// whole (JudgeFamilyToReplace), so that nothing of it stays beside the name. Another file's
// journal or "-wal", a change that leaves the file damaged, a file another program keeps open
// in WAL journal mode or is writing now, a family without its file and a name beside it that
// holds no file are refused: the sentences say why, and everything is left as it was. The
// target is read only through the database engine, so that this may run while a connection of
// the program's holds it. Empty when the name is ready.
QString ReadyToReplace(const QString& target);

// Why no new file may take the name target, where no file stands and another file's journal,
// "-wal" or index does (which the database engine would take as part of the new file), or
// something that is no file stands under such a name: the sentence to say. Empty when a file, or
// nothing of a family, stands there. Only looks.
QString FamilyWithoutItsFile(const QString& target);

// Why a new file that has just taken the name would meet another's family there (something
// came in the instant before), from what was found standing beside it (SidecarsOf): the sentence
// to say, empty when nothing stands there.
QString SidecarsMetText(const std::vector<Sidecar>& sidecars);

}  // namespace brevane
