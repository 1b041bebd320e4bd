#pragma once

#include <QString>
#include <QStringList>

namespace brevane {

// Leftovers of this program's own that a killed run left in a folder: the files made beside a
// report, a print or a PDF (BesideFile) whose journals stand there, with the database engine's
// "-journal", "-wal" and "-shm" files of theirs. A file is removed only when its journal is
// whole, checked and held by no running copy of the program, and it is a regular file the run
// had not finished (the journal holds its name only) or one whose length and digest are those
// the journal recorded; the journal goes once its file is dealt with. Every other file stays
// exactly as it is, whatever its name. Returns the names removed.
QStringList RemoveOwnLeftovers(const QString& folder);

}  // namespace brevane
