#pragma once

#include "core/files/file_journal.h"

#include <QString>

#include <functional>

namespace brevane {

class FileLock;
namespace db {
class Database;
class DbError;
}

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
    // The caller's connection through which the file is held: Close's, the report's working
    // connection to the file it replaces; the put-back's, the working connection to the report's
    // file that left the name, which a program that still has that file open would write beside
    // the name. Otherwise a file replaced is held through a connection of the routine's own.
    db::Database* heldThrough = nullptr;
    // Asked once the file replaced is held, before its family is looked at: a sentence stops it.
    std::function<QString()> whileHeld;
    // The file replaced is held by the database engine's locks alone, taken before any connection
    // of the engine's reads a page of it, and so is the copy until the hold ends: no journal beside
    // the name is ever played back into either, and while the hold lives no other program's engine
    // takes such a journal up or begins a change. Its family is not readied (ReadyToReplace):
    // whileHeld says whether the copy may take the name. Open's checked copy of a report put
    // together with its journal takes the report's name so.
    bool heldUnread = false;
    // Run once the copy has taken the name, while the hold still lives (heldUnread).
    std::function<void()> onceNamed;
};

// What became of the name.
struct CopyNamed {
    QString name;     // the name the copy took; empty when it took none
    QString refusal;  // why not, as a sentence: what stands at or beside the name, another writer
    bool held = false;  // the refusal is another program holding the file under the name
    QString failure;  // the system's cause when the rename itself failed
    int error = 0;    // and its error number, where the system gave one
    // Named, the system's error number where the disk refused to make the name last
    // (FileLock::nameNotMadeSure); 0 where it did.
    int notMadeSure = 0;
    bool named() const { return !name.isEmpty(); }
};

// The system's error number of a write of a copy of the program's own that the database engine
// failed (SQLITE_FULL, SQLITE_IOERR): the disk full, a file past the limit on a file's size, or
// the disk's refusal, which the engine tells only as "disk I/O error" (EIO where it names no
// call's error). 0 for a failure that is no such write.
int CopyWriteError(const db::DbError& e);

// What is said once a file of the program's own has taken its name (lead, a whole sentence without
// its full stop, says which and where) on a disk that then refused to make that name last (the
// system's error number): a power cut before the disk writes its folder may undo the name.
QString NameNotMadeSureText(const QString& lead, int error);
// The title it is said under.
QString NameNotMadeSureTitle();

// Gives a whole copy of the program's own its name, the one way every report file takes one. A
// file it replaces is held against other writers from the look at its family until the copy has
// its name (db::FileHold), so that no journal or WAL file of another's can come to stand beside
// the name in between and be paired with the copy: a report file of the program's through a write
// transaction that never writes (a change it never finished is put back first, ReadyToReplace); a
// file that is not one is held by nobody's database engine. While the hold lives, the file is read
// only through it. A file held by another writer is not replaced. On any refusal or failure the
// copy keeps its own name, and nothing at the name has changed.
CopyNamed GiveCopyItsName(FileLock& copy, const NameForCopy& where);

// Removes what stands beside the file at path under one of the database engine's names (a
// journal the engine plays nothing of), only while it is as was marks it, with the file held
// unread (NameForCopy::heldUnread) so that no engine takes it up or writes one meanwhile. Empty
// when it is gone; otherwise why not: another program holds the file (held), it changed, or the
// system's cause (and, where the removal itself failed, its error number in error). first, where
// given, runs once the file is held and what stands beside it is found as was marks it, before it
// is removed (a connection of the program's may read the file meanwhile, which takes what stands
// beside it for the journal of a change under way): what it returns, where not empty, keeps it
// where it stands, and is returned.
QString RemoveBesideHeldUnread(const QString& path, const QString& beside, const FileMark& was, bool* held,
                               int* error = nullptr, const std::function<QString()>& first = {});

}  // namespace brevane
