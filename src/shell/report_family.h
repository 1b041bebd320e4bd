#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace brevane {

class FileLock;
namespace db {
class Database;
}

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

// Why a new file that has just taken the name would meet another's family there (something
// came in the instant before): the sentence to say, empty when nothing stands beside it.
QString SidecarsMetText(const QString& path);

// Where a whole report file of the program's own (a Save As copy, a new report, a compaction, a
// report put back) takes its name.
struct NameForCopy {
    QString name;
    // A file standing at name when it is looked at is replaced, with its family: the file the
    // preparer chose to replace, or the report itself when Close compacts it. Otherwise nothing
    // is replaced: the copy takes name only while nothing stands there, nor any file of the
    // database engine's beside it.
    bool replaces = false;
    // Where name is taken, the names to try after it, next(2), next(3), ... (a report put back
    // beside the file that took its place); none: name alone.
    std::function<QString(int n)> next;
    // The caller's connection to the file replaced (Close: the report's working connection),
    // through which it is held; otherwise the hold is a connection of the routine's own.
    db::Database* heldThrough = nullptr;
    // Asked once the file replaced is held, before its family is looked at: a sentence stops it.
    std::function<QString()> whileHeld;
};

// What became of the name.
struct CopyNamed {
    QString name;     // the name the copy took; empty when it took none
    QString refusal;  // why not, as a sentence: what stands at or beside the name, another writer
    QString failure;  // the system's cause when the rename itself failed
    bool named() const { return !name.isEmpty(); }
};

// Gives a whole copy of the program's own its name, the one way every report file takes one. A
// file it replaces is held against other writers from the look at its family until the copy has
// its name, so that no journal or WAL file of another's can come to stand beside the name in
// between and be paired with the copy: a report file of the program's through a write transaction
// that never writes (a change it never finished is put back first, ReadyToReplace); a file that is
// not one is held by nobody's database engine. A file held by another writer is not replaced. On
// any refusal or failure the copy keeps its own name, and nothing at the name has changed.
CopyNamed GiveCopyItsName(FileLock& copy, const NameForCopy& where);

// Deals with what killed runs of the program left in the folder (RemoveOwnLeftovers), a whole
// file judged as a report: sound when it opens whole (the database engine puts back a change of
// it that was never finished, which only the program wrote), passes the integrity check and holds
// the identity record every report has; proven a copy of the file it was made beside when that
// file is a report that passes the integrity check, with nothing of the engine's beside it, and
// holds the same tables, indexes and rows under the same rowids (a compaction keeps each row's).
// Nothing is written to that file. Returns the names removed; kept gets the reports kept.
QStringList RemoveReportLeftovers(const QString& folder, QStringList* kept = nullptr);

// Opens the report file that has just taken its name (GiveCopyItsName) as the working report,
// only while nothing stands beside it: looked at before the connection reads the file and again
// once it has, so that what it read is the file alone, never a "-wal" or a journal that came in
// between. Throws DbError with the sentence (SidecarsMetText) when something does.
std::unique_ptr<db::Database> OpenCopyAlone(const QString& path);

}  // namespace brevane
