// The hold a connection keeps on its file against other writers, seen from another program in a
// process of its own: the operating system's locks are what keeps it off, and a handle of the file
// the program closes while it holds them would let them all go.

#include "core/db/database.h"
#include "core/db/file_hold.h"
#include "support/fixtures.h"
#include "support/other_program.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <utility>

#include <sys/stat.h>

namespace brevane::db {
namespace {

TableSchema oneTable() {
    TableSchema t;
    t.name = QStringLiteral("Sample");
    t.fields = {FieldSpec::text(QStringLiteral("Name"), 10)};
    return t;
}

// Another program cannot begin a change of the held file, however the program reads the file
// meanwhile, and can once the hold ends; what the hold reads is what the file holds.
TEST(FileHold, AnotherProgramBeginsNoChangeWhileTheFileIsReadInTheHold) {
    test::TempReport r;
    r.db().createTable(oneTable());
    r.db().exec("INSERT INTO Sample (Name) VALUES ('x')");
    QFile f(r.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    test::OtherProgram other(r.path());
    const std::pair<const char*, std::function<void(const FileHold&)>> reads[] = {
        {"the look at its header", [&](const FileHold&) { EXPECT_TRUE(Database::isReportFile(r.path())); }},
        {"a connection of the engine's, which looks at its journal mode",
         [&](const FileHold&) { Database::openOwnReport(r.path(), Database::Mode::ReadOnly); }},
        {"its bytes", [&](const FileHold&) { EXPECT_EQ(ReadFileBytes(r.path(), 0, 50).bytes, bytes.left(50)); }},
        {"its bytes through the hold",
         [&](const FileHold& hold) {
             EXPECT_EQ(hold.size(), bytes.size());
             EXPECT_EQ(hold.read(bytes.size() - 10, 100), bytes.right(10));
         }},
    };
    for (const auto& [what, read] : reads) {
        SCOPED_TRACE(what);
        {
            FileHold hold(r.db());
            EXPECT_EQ(FileHold::on(r.path()), &hold);
            read(hold);
            const QStringList began = other.run("BEGIN IMMEDIATE");
            EXPECT_TRUE(began.value(0).startsWith("error 5 ")) << began.join(' ').toStdString();
            if (began.value(0) == "ok") other.ok("ROLLBACK");
        }
        EXPECT_EQ(FileHold::on(r.path()), nullptr);
        other.ok("BEGIN IMMEDIATE");
        other.ok("ROLLBACK");
    }
}

// Bytes are read only from a regular file: a named pipe under the name is named, not waited on.
TEST(FileHold, BytesAreReadOnlyFromAFile) {
    test::TempReport r;
    const QString pipe = r.folder() + "/Pipe.CRF";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const FileBytes fromPipe = ReadFileBytes(pipe, 0, 100);
    EXPECT_FALSE(fromPipe.bytes);
    EXPECT_EQ(fromPipe.notAFile, "a named pipe");
    const FileBytes none = ReadFileBytes(r.folder() + "/None.CRF", 0, 100);
    EXPECT_FALSE(none.bytes);
    EXPECT_NE(none.error, 0);
    const FileBytes head = ReadFileBytes(r.path(), 0, 16);
    EXPECT_EQ(head.bytes, QByteArray("SQLite format 3\0", 16));
}

}  // namespace
}  // namespace brevane::db
