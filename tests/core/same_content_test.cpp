// Two database files compared as the judge of what a killed run left compares a copy with the
// file it copies: by their bytes first, else by their tables, indexes and rows, within one
// connection, and never by a guess: what cannot be read now is unknown.

#include "core/db/database.h"
#include "core/db/same_content.h"
#include "support/database_for_tests.h"
#include "support/other_program.h"
#include "support/raw_sql.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sqlite3.h>

namespace brevane::db {
namespace {

using test::runRawSql;

// The whole file is read into memory and hashed. A file that cannot be opened gives an empty
// array, while an empty file still gives the 32 bytes of a SHA-256, so the two stay apart.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A file that has been written to for a while: rows changed and deleted, pages freed.
void makeUsed(const QString& path) {
    // Of 3000 rows, those with a divisible by 50 carry 9000 bytes in e. The updates lengthen every
    // seventh row and the deletes drop every eleventh, so a compaction of this file has other
    // bytes but the same rows. The rows the cases change later (5, 8, 9, 10 and 50) are not
    // multiples of 11 and so survive.
    runRawSql(path,
        "CREATE TABLE t (a INTEGER, b TEXT COLLATE NOCASE, c REAL, d, e BLOB); CREATE INDEX ti ON t (b);"
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
        "INSERT INTO t SELECT x, 'row ' || x, x / 4.0, NULL, CASE WHEN x % 50 = 0 THEN zeroblob(9000) END FROM n;"
        "UPDATE t SET b = b || ' changed' WHERE a % 7 = 0; DELETE FROM t WHERE a % 11 = 0;");
}

TEST(SameContent, ACopyIsFoundTheSameOnlyWhenItHoldsTheSameRows) {
    QTemporaryDir dir;
    // Both files are built once and shared by the cases, which only copy or read them. A case that
    // wrote to one would change the start of those after it.
    const QString used = dir.filePath("used.db"), compacted = dir.filePath("compacted.db");
    makeUsed(used);
    runRawSql(used, "VACUUM INTO '" + compacted + "'");
    struct Case {
        const char* what;
        // Both paths lie in a fresh directory and name no file yet. That matters because
        // QFile::copy does not overwrite and VACUUM INTO refuses a file that already has content.
        std::function<void(const QString& copy, const QString& original)> make;
        Sameness expected;
    };
    // A report copied byte for byte, and the copy then changed by the statement.
    auto reportCopiedThen = [](const char* sql) {
        // The pointer is captured by value because the inner lambda runs after this one has
        // returned; the statements passed in are literals, which live long enough.
        return [sql](const QString& copy, const QString& original) {
            test::CreateReport(original)->exec("CREATE TABLE t (a)");
            QFile::copy(original, copy);
            runRawSql(copy, sql);
        };
    };
    const Case cases[] = {
        {"a compaction of a file compacted and unchanged since",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             runRawSql(original, "VACUUM INTO '" + copy + "'");
         },
         Sameness::SameBytes},
        {"a compaction of a file in use",
         [&](const QString& copy, const QString& original) {
             // The used file still has its freed pages, which the compaction leaves out, so the
             // bytes cannot match and the rows have to decide.
             QFile::copy(used, original);
             runRawSql(original, "VACUUM INTO '" + copy + "'");
         },
         Sameness::SameContent},
        {"a value changed since",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // Row 5 held 5 / 4.0 = 1.25, so one number in one row is all that differs.
             runRawSql(original, "UPDATE t SET c = 1.5 WHERE a = 5");
         },
         Sameness::Different},
        {"the last byte of a value longer than a page",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // Row 50 is one of those with 9000 bytes in e, and 8999 + 1 keeps that size. Neither
             // the size nor the leading bytes give the change away; the value must be read to its
             // end.
             runRawSql(original, "UPDATE t SET e = zeroblob(8999) || x'01' WHERE a = 50");
         },
         Sameness::Different},
        {"a whole number where the copy holds a real one",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // Column d has no declared type, so SQLite stores 2.0 as a real and 2 as an integer.
             // In c, declared REAL, both would become reals. SQL's = calls the two equal, so the
             // storage type has to be compared as well.
             runRawSql(copy, "UPDATE t SET d = 2.0 WHERE a = 8");
             runRawSql(original, "UPDATE t SET d = 2 WHERE a = 8");
         },
         Sameness::Different},
        {"a text in other case, which its column finds equal",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // Column b is NOCASE, so = finds 'row 9' and 'ROW 9' equal; only a comparison that
             // sets the column's collation aside sees the change.
             runRawSql(original, "UPDATE t SET b = upper(b) WHERE a = 9");
         },
         Sameness::Different},
        {"a row under another rowid",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // Column a is no primary key, so the rowid is separate from it and every field keeps
             // its value. 100000 lies above the 3000 rows and collides with none.
             runRawSql(original, "UPDATE t SET rowid = 100000 WHERE a = 10");
         },
         Sameness::Different},
        {"two rows that trade their values under a field that takes the rowid's name",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // The field named rowid hides the real one, which _rowid_ still reaches. Rowid 1
             // holds (1, 'a') in the copy and (2, 'b') in the original. Read in the order of the
             // field, both files would give (1, 'a'), (2, 'b') and look the same.
             runRawSql(copy, "CREATE TABLE r (rowid INTEGER, x TEXT); "
                             "INSERT INTO r (_rowid_, rowid, x) VALUES (1, 1, 'a'), (2, 2, 'b')");
             runRawSql(original, "CREATE TABLE r (rowid INTEGER, x TEXT); "
                                 "INSERT INTO r (_rowid_, rowid, x) VALUES (1, 2, 'b'), (2, 1, 'a')");
         },
         Sameness::Different},
        {"the same rows under a field that takes the rowid's name",
         [&](const QString& copy, const QString& original) {
             QFile::copy(used, original);
             // The field and the real rowid disagree in both rows here too, but now the copy is a
             // true one. Starting from the used file keeps the bytes from settling it.
             runRawSql(original, "CREATE TABLE r (rowid INTEGER, x TEXT); "
                                 "INSERT INTO r (_rowid_, rowid, x) VALUES (1, 2, 'b'), (2, 1, 'a')");
             runRawSql(original, "VACUUM INTO '" + copy + "'");
         },
         Sameness::SameContent},
        {"rows under fields that take every name of the rowid",
         [&](const QString& copy, const QString& original) {
             QFile::copy(used, original);
             // With all three names taken, SQL has no way left to ask for a row's real rowid. The
             // rows cannot be shown to be the same, so the answer is Different even for a plain
             // compaction.
             runRawSql(original, "CREATE TABLE r (rowid INTEGER, oid INTEGER, _rowid_ INTEGER); "
                                 "INSERT INTO r VALUES (1, 1, 1)");
             runRawSql(original, "VACUUM INTO '" + copy + "'");
         },
         Sameness::Different},
        {"an index more",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // An index adds no row, so comparing rows alone would miss it.
             runRawSql(original, "CREATE INDEX tc ON t (c)");
         },
         Sameness::Different},
        {"an original cut short",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, copy);
             QFile f(original);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             QFile in(compacted);
             ASSERT_TRUE(in.open(QIODevice::ReadOnly));
             // The first half keeps the start of a database file, so the original still looks like
             // one until its missing pages are needed.
             f.write(in.read(in.size() / 2));
         },
         Sameness::Different},
        {"an original that is no database",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, copy);
             QFile f(original);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // This file can be read in full and is simply no database, hence Different and not
             // Unknown.
             f.write("the preparer's notes");
         },
         Sameness::Different},
        // Each report the program copies gets a mark of its own, which is no part of what it
        // holds: the copy of a report, or of a file made before reports had one. Only a whole
        // mark's page is passed over among the bytes.
        {"a compaction of a report compacted and unchanged since, with a mark of its own",
         [&](const QString& copy, const QString& original) {
             test::CreateReport(original)->exec("CREATE TABLE t (a)");
             Database::openReport(original)->vacuumInto(original + ".compacted");
             // QFile::rename does not replace an existing file, so the original has to go first.
             ASSERT_TRUE(QFile::remove(original));
             ASSERT_TRUE(QFile::rename(original + ".compacted", original));
             Database::openReport(original)->vacuumInto(copy);
         },
         Sameness::SameBytes},
        // The bytes of the user version above the form version name each report's last change.
        {"a compaction of a report changed and changed back since its last compaction",
         [&](const QString& copy, const QString& original) {
             {
                 // The inner block ends this connection before the file under it is removed and
                 // another takes its name.
                 auto made = test::CreateReport(original);
                 made->exec("CREATE TABLE t (a)");
                 made->exec("INSERT INTO t VALUES (5)");
                 made->vacuumInto(original + ".compacted");
             }
             ASSERT_TRUE(QFile::remove(original));
             ASSERT_TRUE(QFile::rename(original + ".compacted", original));
             auto d = Database::openReport(original);
             // The value goes from 5 to 6 and back to 5, so the rows end as they began although
             // the report was written to twice.
             d->exec("UPDATE t SET a = 6");
             d->exec("UPDATE t SET a = 5");
             d->vacuumInto(copy);
         },
         Sameness::SameBytes},
        {"a copy that bears another form version", reportCopiedThen("PRAGMA user_version = 2"), Sameness::Different},
        {"a copy given its mark where the file had none",
         [&](const QString& copy, const QString& original) {
             test::CreateReport(original)->exec("CREATE TABLE t (a)");
             // The original loses its mark before it is copied, so the mark given to the copy
             // below is the only difference. One side then has a table the other lacks, and the
             // rows of t must still decide.
             runRawSql(original, "DROP TABLE ReportMark; INSERT INTO t VALUES (1), (2); VACUUM");
             QFile::copy(original, copy);
             Database::openOwnReport(copy, Database::Mode::ReadWrite)->giveFreshMark();
         },
         Sameness::SameContent},
        {"a mark whose text another program changed",
         reportCopiedThen("UPDATE ReportMark SET Marker = 'Brevane 2088 report note'"), Sameness::SameContent},
        {"a journal beside the original",
         [&](const QString& copy, const QString& original) {
             QFile::copy(compacted, original);
             QFile::copy(compacted, copy);
             // SQLite looks for a rollback journal under this name, and a journal left by an
             // unfinished write is played back into the database when it is next read. The
             // comparison has to answer Unknown instead, leaving the original and the journal as
             // they are.
             QFile f(original + "-journal");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(504, '\0'));
         },
         Sameness::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        const QString copy = work.filePath("copy.db"), original = work.filePath("original.db");
        c.make(copy, original);
        // The listing and the digests are taken after the case has made its files, so that they
        // show what the comparison itself does. A side file left behind, a journal removed or a
        // byte written to either database fails the case.
        const QStringList before = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        const QByteArray copyBefore = digest(copy), originalBefore = digest(original);
        EXPECT_EQ(CompareDatabaseFiles(copy, original), c.expected);
        EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_EQ(digest(copy), copyBefore);
        EXPECT_EQ(digest(original), originalBefore);
    }
}

// A file another program is writing cannot be compared now: nothing waits for it, and nothing of
// it is taken for the same or for different.
TEST(SameContent, AFileAnotherProgramIsWritingIsUnknownNow) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.db"), original = dir.filePath("original.db");
    makeUsed(original);
    // The copy is a compaction of a used file, so the bytes differ and the rows would have to be
    // read, which the lock below prevents.
    runRawSql(original, "VACUUM INTO '" + copy + "'");
    test::OtherProgram other(original);
    other.ok("BEGIN EXCLUSIVE");
    QString why;
    EXPECT_EQ(CompareDatabaseFiles(copy, original, &why), Sameness::Unknown);
    EXPECT_FALSE(why.isEmpty());
    // The other program changed nothing, so the lock was the only obstacle: the same pair now
    // compares as SameContent.
    other.ok("ROLLBACK");
    EXPECT_EQ(CompareDatabaseFiles(copy, original), Sameness::SameContent);
}

}  // namespace
}  // namespace brevane::db
