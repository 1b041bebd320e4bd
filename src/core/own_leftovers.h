#pragma once

#include <QString>
#include <QStringList>

namespace brevane {

// Leftovers of this program's own that a killed run left in a folder: the files made beside a
// report, a print or a PDF (BesideFile) whose journals stand there, with the database engine's
// "-journal", "-wal" and "-shm" files of theirs. A file is dealt with only when its journal is
// whole, checked and held by no running copy of the program, and it is a regular file the run
// had not finished (the journal holds its name only) or one whose length and digest are those
// the journal recorded. Such a file is judged by what it holds, however far its journal got: one
// that is no sound report (a copy cut short, a print, a PDF) is removed; a sound report is removed
// only when it is proven a copy of the file it was made beside (that file passes the integrity
// check, nothing stands beside it, and it holds the same rows). Any other sound report may be all
// there is of what it holds: it takes a name the preparer sees, beside that file's own,
// "<name> (recovered <date it was written>).<extension>" (", 2", ", 3"... within the brackets when
// that name is taken), replacing nothing, and its path is added to kept. The journal goes once its
// file is dealt with. Every other file stays exactly as it is, whatever its name. Returns the
// names removed.
QStringList RemoveOwnLeftovers(const QString& folder, QStringList* kept = nullptr);

}  // namespace brevane
