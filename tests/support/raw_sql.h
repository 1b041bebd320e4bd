#pragma once

// SQL run on a file through a connection of the database engine's own, not the
// program's: as another tool would write the file.

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {

// Runs the statements on the file, made where none stands; a statement that
// fails fails the test.
inline void runRawSql(const QString &path, const QString &sql) {
  sqlite3 *h = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr),
            SQLITE_OK);
  char *message = nullptr;
  EXPECT_EQ(
      sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &message),
      SQLITE_OK)
      << (message ? message : "") << " in: " << sql.toStdString();
  sqlite3_free(message);
  sqlite3_close(h);
}

} // namespace brevane::test
