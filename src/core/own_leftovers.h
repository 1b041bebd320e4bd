#pragma once

#include <QString>
#include <QStringList>

namespace brevane {

// Leftovers of this program's own that a killed run left in a folder: the files made beside a
// report, a print or a PDF (BesideFile) whose journals stand there, with the database engine's
// "-journal", "-wal" and "-shm" files of theirs. A file is dealt with only when its journal is
// whole, checked and held by no running copy of the program, and it is a regular file the run
// had not finished (the journal holds its name only), which is removed, or one whose length and
// digest are those the journal recorded. Such a whole file is removed too, unless its journal
// says to keep it (a report that may be the only whole copy of what it holds): then it goes
// only while it is a copy of the file it was made beside and that file is as it was when the
// copy was whole; otherwise it takes a name the preparer sees, beside that file's own,
// "<name> (recovered <date it was written>).<extension>" (", 2", ", 3"... within the brackets
// when that name is taken), replacing nothing, and its path is added to kept. The journal goes
// once its file is dealt with. Every other file stays exactly as it is, whatever its name.
// Returns the names removed.
QStringList RemoveOwnLeftovers(const QString& folder, QStringList* kept = nullptr);

}  // namespace brevane
