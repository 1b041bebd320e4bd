#pragma once

// What tests do with a report's database that the program itself never does: make a report at a
// new name in one call, run one statement for many sets of values, copy a query into a new table,
// and hand work to a connection beside the windows in one piece. Each is built on the database
// class's public face, so that the class holds only what the program uses.

#include "core/db/database.h"

#include <QString>

#include <functional>
#include <memory>

namespace brevane::test {

// A new, empty report file at the path, made as New makes one (in an empty file, by
// Database::createReportInEmptyFile), on a connection that then syncs its writes as every other
// does. Throws DbError where something stands at the path already.
std::unique_ptr<db::Database> CreateReport(const QString& path);

// Runs one statement once for each set of values that next() fills in, compiled once; next()
// answers false when there are no more. Throws DbError for a set of the wrong size.
void ExecEach(db::Database& d, const QString& sql, const std::function<bool(db::Params&)>& next);

// "SELECT ... INTO newTable": creates newTable with the declared types of the selected columns (an
// expression's from what it yields in the first row) and copies the rows, in one transaction. When
// indexesFrom names a table, its indexes are made on the new table too ("ndx" + old name becomes
// "ndx" + new name).
void SelectInto(db::Database& d, const QString& newTable, const QString& selectSql, const db::Params& params = {},
                const QString& indexesFrom = {});

// The work as one piece on a connection of its own to the file d reads
// (Database::besideTheWindowsInPieces), for RunBesideTheWindows: it answers as that piece answers,
// and the connection goes on the thread that ran the work, as soon as it is done.
std::function<bool()> WorkBesideTheWindows(const db::Database& d, std::function<void(db::Database& own)> work,
                                           db::Database::Mode mode = db::Database::Mode::ReadOnly);

}  // namespace brevane::test
