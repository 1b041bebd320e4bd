#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace brevane {

// What the file layer cannot tell of a whole file a run left, and asks of those who know reports.
struct LeftoverJudge {
    // True when the file is a report that opens whole (any change of it that was never finished
    // put back first): a copy cut short, a print or a PDF is none.
    std::function<bool(const QString& path)> soundReport;
    // True when the sound report at copy is proven a copy of the file original: that file is a
    // sound report with nothing beside it, and holds the same. Nothing is written to original.
    std::function<bool(const QString& copy, const QString& original)> provenCopyOf;
};

// Leftovers of this program's own that a killed run left in a folder: the files made beside a
// report, a print or a PDF (BesideFile) whose journals stand there, with the database engine's
// "-journal", "-wal" and "-shm" files of theirs. A file is dealt with only when its journal is
// whole, checked and held by no running copy of the program, and it is a regular file the run
// had not finished (the journal holds its name only) or one whose length and digest are those
// the journal recorded. Such a file is judged by what it holds (judge), however far its journal
// got: one that is no sound report (a copy cut short, a print, a PDF) is removed; a sound report
// is removed only when it is proven a copy of the file it was made beside. Any other sound report
// may be all there is of what it holds: it takes a name the preparer sees, beside that file's
// own, "<name> (recovered <date it was written>).<extension>" (", 2", ", 3"... within the
// brackets when that name is taken), replacing nothing, and its path is added to kept. The
// journal goes once its file is dealt with. Every other file stays exactly as it is, whatever its
// name. Returns the names removed.
QStringList RemoveOwnLeftovers(const QString& folder, const LeftoverJudge& judge, QStringList* kept = nullptr);

// The name a report the program keeps instead of removing takes beside the file forName it was
// made for: "<name> (recovered <date>).<extension>", the nth (n > 1) with ", n" within the brackets.
QString RecoveredNameFor(const QString& forName, const QDate& written, int n);

}  // namespace brevane
