#pragma once

#include <QByteArray>
#include <QString>

namespace brevane::db {

// What a comparison of two database files found.
enum class Sameness {
    // Byte for byte the same, but for the header's counters of changes and of the schema and the
    // number of the engine that wrote them, and each file's mark, in its page and in the header's
    // user version (a copy the program makes gets a mark of its own; a compaction of a report that
    // has not changed since its last compaction):
    // nothing the one holds is missing from the other, whatever either holds, whole or not.
    SameBytes,
    // The same form version (the low byte of the user version), the same tables, indexes and
    // triggers, and every table the same rows under the same rowids, value for value (a text is
    // not its number, -0 is not 0), the mark's table, which only one of them may have, and its row
    // aside; and the second file passes the integrity check, read in the same transaction.
    SameContent,
    // Not the same, or the second file is not whole (or cannot be read as a database at all).
    Different,
    // It cannot be told now: a file is held by another program (nothing waits for it), it cannot
    // be read (an input or output error), or a journal the engine would play back or a "-wal"
    // stands beside either file (what the engine would read with it is not the file alone).
    Unknown,
};

// Compares the database file at copy with the one at original, both only read, each in a read
// transaction so that no program commits a change to it while it is read. Cheap first: files of
// the same length are compared byte for byte, each read on a connection of its own that does not
// read its schema. Only when their bytes differ are their contents compared, within one
// connection that opens copy and attaches original: their schemas, then each table's rows, read
// straight from the pages record for record where they are the same bytes and value for value by
// the engine where they are not; and then original is checked whole (indexes included), which a
// byte comparison never needs. Neither file is written, and a journal beside either is never
// played back. why gets the cause of an Unknown.
Sameness CompareDatabaseFiles(const QString& copy, const QString& original, QString* why = nullptr);

}  // namespace brevane::db
