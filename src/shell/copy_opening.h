#pragma once

#include <QString>

#include <memory>

namespace brevane {

namespace db {
class Database;
}

// Opens the report file that has just taken its name (GiveCopyItsName) as the working report,
// only while nothing stands beside it: looked at before the connection reads the file and again
// once it has, so that what it read is the file alone, never a "-wal" or a journal that came in
// between. Throws DbError with the sentence (SidecarsMetText) when something does.
std::unique_ptr<db::Database> OpenCopyAlone(const QString& path);

}  // namespace brevane
