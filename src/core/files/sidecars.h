#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace brevane {

// A database file is a family: the database engine keeps a change it has not finished in a
// "-journal" beside the file, and a file in its WAL journal mode keeps changes in a "-wal" with
// its "-shm" index. The engine pairs whatever stands under those names with whatever file
// stands at the path when it opens it, so a file put in place of another must never meet the
// other's.
struct Sidecar {
    enum Kind {
        // A rollback journal the engine takes up as it reads the file at the path, to play back
        // what of it it can: a change that was never finished (or one another program is making
        // now). Anything under the journal's name that is not a plain file counts as one.
        HotJournal,
        // A journal the engine takes no notice of: empty, or its first byte zero (its header
        // cleared, or never written). Told by its bytes alone: the journal of a change another
        // program is making now looks so too until that change commits, and only the file's locks
        // tell that it is in use (db::ReadOnlyHandle::changeUnderWay).
        StaleJournal,
        // A WAL file that holds changes not yet in the file.
        Wal,
        // An empty WAL file, or the index of one.
        StaleWal,
    };
    QString path;
    Kind kind;
};

// The names under which the engine keeps files beside a database file, in that order: its
// rollback journal, its WAL file and the WAL file's index.
QStringList SidecarNames(const QString& path);
QString JournalOf(const QString& path);
QString WalOf(const QString& path);
QString ShmOf(const QString& path);

// What stands beside the path under the engine's names, in the order "-journal", "-wal", "-shm".
std::vector<Sidecar> SidecarsOf(const QString& path);

}  // namespace brevane
