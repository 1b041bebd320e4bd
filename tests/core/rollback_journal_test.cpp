// Whether a journal a killed program left is the file's own: shown from the journal's page size,
// its record of the file's size and its image of the file's first page, against the file.

#include "core/db/rollback_journal.h"
#include "support/files.h"
#include "support/other_program.h"
#include "support/raw_sql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// A database of a few hundred rows, its pages of the size given.
QString makeFile(const QString& path, int pageSize = 4096) {
    runRawSql(path, QStringLiteral("PRAGMA page_size = %1; CREATE TABLE T (k INTEGER PRIMARY KEY, v TEXT); "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                             "INSERT INTO T (v) SELECT printf('row %d with some text', i) FROM n")
                  .arg(pageSize));
    return path;
}

// The journal a program leaves beside the file when it is killed in the middle of a change that
// already wrote pages of the file (its cache holds a page only). With newTable the change comes to
// the file's first page, where the schema begins (and the file grows); without, every row keeps its
// length and place.
QByteArray killedChangesJournal(const QString& path, bool newTable) {
    OtherProgram other(path);
    other.ok("PRAGMA cache_size = 1");
    other.ok("BEGIN");
    if (newTable) {
        other.ok("CREATE TABLE U (x)");
        other.ok("UPDATE T SET v = v || ' changed'");
    } else {
        other.ok("UPDATE T SET v = upper(v)");
    }
    other.kill();
    const QByteArray journal = fileBytes(path + "-journal");
    EXPECT_FALSE(journal.isEmpty());
    QFile::remove(path + "-journal");
    return journal;
}

// True when the journal holds an image of the first page: walked as the engine walks it.
bool holdsFirstPage(const QByteArray& j) {
    const auto big = [&](qint64 at) {
        const auto* p = reinterpret_cast<const unsigned char*>(j.constData() + at);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    };
    const qint64 sector = big(20), page = big(24), record = page + 8;
    for (qint64 header = 0; header + sector <= j.size() && j.mid(header, 4) == j.left(4);) {
        qint64 at = header + sector;
        for (quint32 n = 0, count = big(header + 8); n < count && at + record <= j.size(); ++n, at += record)
            if (big(at) == 1) return true;
        header = (at + sector - 1) / sector * sector;
    }
    return false;
}

}  // namespace

// The journal a program killed in the middle of a change leaves is its file's own, whether the
// change had come to the file's first page or not. It is not the own of a file laid out alike
// whose change counter has moved on since, nor of a file of another page size, nor of a file
// whose first page records another size; a journal whose header the engine would not play back
// changes nothing.
TEST(RollbackJournal, AKilledChangesJournalIsItsFilesOwnAndNoOtherFiles) {
    QTemporaryDir dir;
    for (const bool newTable : {true, false}) {
        SCOPED_TRACE(newTable ? "the change came to the first page" : "the change never came to the first page");
        const QString path = makeFile(dir.filePath(newTable ? "a.db" : "b.db"));
        const QString twin = dir.filePath(newTable ? "a-twin.db" : "b-twin.db");
        ASSERT_TRUE(QFile::copy(path, twin));
        const QByteArray journal = killedChangesJournal(path, newTable);
        ASSERT_EQ(holdsFirstPage(journal), newTable);
        const QByteArray head = fileBytes(path).left(100);
        EXPECT_TRUE(db::JournalBelongsTo(journal, head).own) << db::JournalBelongsTo(journal, head).why.toStdString();

        // The twin, changed twice since the copy (grown, its change counter moved on): not the file
        // the journal was made for.
        runRawSql(twin, "INSERT INTO T (v) SELECT v FROM T");
        runRawSql(twin, "INSERT INTO T (v) VALUES ('one more')");
        const db::JournalOwnership other = db::JournalBelongsTo(journal, fileBytes(twin).left(100));
        EXPECT_FALSE(other.own);
        EXPECT_FALSE(other.why.isEmpty());
    }

    const QString small = makeFile(dir.filePath("small.db"), 1024);
    const QString path = makeFile(dir.filePath("c.db"));
    const QByteArray journal = killedChangesJournal(path, false);
    const db::JournalOwnership otherSize = db::JournalBelongsTo(journal, fileBytes(small).left(100));
    EXPECT_FALSE(otherSize.own);
    EXPECT_EQ(otherSize.why, "its pages are of 4096 bytes, the file's of 1024");

    // The file's first page, which the change never came to, records another size than the
    // journal does.
    QByteArray head = fileBytes(path).left(100);
    head[31] = static_cast<char>(head[31] + 1);
    EXPECT_FALSE(db::JournalBelongsTo(journal, head).own);

    QByteArray cleared = journal;
    cleared.replace(0, 8, QByteArray(8, '\0'));
    EXPECT_TRUE(db::JournalBelongsTo(cleared, fileBytes(small).left(100)).own);
}

}  // namespace brevane::test
