// The report's mark, which every write transaction of the program renews first: what the engine
// does with the journal of such a transaction (its nonce, its first header, the order in which
// it writes pages into the file) is checked here against the engine itself.

#include "core/db/database.h"
#include "core/db/file_format.h"
#include "core/db/report_mark.h"
#include "core/db/rollback_journal.h"
#include "support/database_for_tests.h"
#include "support/disk_syncs.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace brevane::test {
namespace {

using db::Database;

// The mark the file at path holds on the page given, read from its bytes without the engine.
std::optional<db::ReportMark> markIn(const QByteArray& file, std::uint32_t page) {
    const auto header = db::DatabaseHeader::of(file);
    if (!header) return std::nullopt;
    return db::MarkOnPage(file.mid(qint64(page - 1) * header->pageSize, header->pageSize), page,
                          header->usableSize());
}

std::uint32_t counterOf(const QByteArray& file) { return db::DatabaseHeader::of(file)->changeCounter; }
std::uint32_t userVersionOf(const QByteArray& file) { return db::DatabaseHeader::of(file)->userVersion; }

// The user version a change whose journal has this nonce writes: the form version, 1, in the low
// byte, and the nonce's low 23 bits above it.
std::uint32_t namingNonce(std::uint32_t nonce) {
    const std::uint32_t bits = nonce & 0x7fffffu;
    return ((bits == 0 ? 0x7fffffu : bits) << 8) | 1u;
}

// The file holds a mark of its own that names no journal: a random value other than the one
// given, no nonce, and the form version alone in its user version.
void expectMarkNamingNoJournal(const QByteArray& file, const QByteArray& otherRandom) {
    const std::optional<db::ReportMark> mark = markIn(file, 2);
    ASSERT_TRUE(mark);
    EXPECT_NE(mark->random, otherRandom);
    EXPECT_FALSE(mark->nonce);
    EXPECT_EQ(userVersionOf(file), 1u);
}

// A report with a table of a few thousand rows beside its mark.
QString makeReport(const QString& path) {
    auto d = test::CreateReport(path);
    d->exec("CREATE TABLE T (k INTEGER PRIMARY KEY, v)");
    d->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
            "INSERT INTO T (v) SELECT printf('row %d and some text to fill the page', i) FROM n");
    return path;
}

}  // namespace

// A new report keeps its mark in the first table it has, on its second page, and every write
// renews it: a new random value and the nonce of the change's journal, which the file's user
// version names too, above the form version. A new report's names none. A read, and a
// transaction that changes no row, leave the file byte for byte, with no journal beside it.
TEST(ReportMark, ANewReportKeepsItOnItsSecondPageAndEveryWriteRenewsIt) {
    QTemporaryDir dir;
    test::CreateReport(dir.filePath("New.CRF"));
    const QByteArray made = fileBytes(dir.filePath("New.CRF"));
    ASSERT_TRUE(markIn(made, 2));
    EXPECT_FALSE(markIn(made, 2)->nonce);
    EXPECT_EQ(userVersionOf(made), 1u);

    const QString path = makeReport(dir.filePath("Mark.CRF"));
    auto d = Database::openReport(path);
    EXPECT_TRUE(d->hasWholeMark());
    EXPECT_EQ(d->scalar("SELECT rootpage FROM sqlite_schema WHERE name = 'ReportMark'").toInt(), 2);
    EXPECT_FALSE(d->tableNames().contains("ReportMark"));

    QByteArray file = fileBytes(path);
    std::optional<db::ReportMark> mark = markIn(file, 2);
    ASSERT_TRUE(mark && mark->nonce);
    EXPECT_EQ(userVersionOf(file), namingNonce(*mark->nonce));
    QSet<QByteArray> seen{mark->random};
    for (int i = 0; i < 3; ++i) {
        d->exec("UPDATE T SET v = v || '.' WHERE k = ?", {i + 1});
        file = fileBytes(path);
        mark = markIn(file, 2);
        ASSERT_TRUE(mark);
        EXPECT_FALSE(seen.contains(mark->random));
        seen.insert(mark->random);
        ASSERT_TRUE(mark->nonce.has_value());
        EXPECT_EQ(userVersionOf(file), namingNonce(*mark->nonce));
    }

    d->scalar("SELECT count(*) FROM T");
    d->exec("UPDATE T SET v = 'none' WHERE k < 0");
    {
        db::Transaction tx(*d);
        d->exec("DELETE FROM T WHERE k > 100000");
        tx.commit();
    }
    EXPECT_EQ(fileBytes(path), file);
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

// The renewal is the first write of the transaction: the engine opens the journal with it and
// writes its first header at once, nonce and all, its mark left zero until the journal is synced;
// the row holds that nonce, and the user version names it, so that the journal holds the image of
// the first page from the start. When the change outgrows the cache, the engine syncs the journal
// (its mark written, the first nonce kept, later headers with nonces of their own) and writes the
// mark's page into the file first, never the first page: the counter and the user version move
// only with the commit.
TEST(ReportMark, TheJournalsFirstNonceIsInTheRowAndTheMarksPageReachesTheFileFirst) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("Mark.CRF"));
    const QString journal = path + "-journal";
    const QByteArray unchanged = fileBytes(path);
    const std::uint32_t before = counterOf(unchanged);
    auto d = Database::openReport(path);
    d->exec("PRAGMA cache_size = 10");
    db::Transaction tx(*d);
    d->exec("UPDATE T SET v = upper(v) WHERE k = 1");
    QByteArray j = fileBytes(journal);
    ASSERT_GE(j.size(), 28);
    EXPECT_EQ(j.left(8), QByteArray(8, '\0'));
    const std::uint32_t nonce = db::BigEndian32(j, 12);
    EXPECT_EQ(d->scalar("SELECT Nonce FROM ReportMark").toDouble(), double(nonce));
    EXPECT_TRUE(d->scalar("SELECT Counter FROM ReportMark").isNull());
    EXPECT_EQ(d->scalar("PRAGMA user_version").toInt(), namingNonce(nonce));
    // Not yet in the file.
    EXPECT_NE(markIn(fileBytes(path), 2)->nonce, nonce);

    d->exec("UPDATE T SET v = v || ' changed'");
    j = fileBytes(journal);
    EXPECT_EQ(j.left(8), QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
    EXPECT_EQ(db::BigEndian32(j, 12), nonce);
    const qint64 sector = db::BigEndian32(j, 20);
    int laterHeaders = 0;
    for (qint64 at = sector; at + 28 <= j.size(); at += sector)
        if (j.mid(at, 8) == j.left(8)) {
            ++laterHeaders;
            EXPECT_NE(db::BigEndian32(j, at + 12), nonce);
        }
    EXPECT_GT(laterHeaders, 0);
    const QByteArray file = fileBytes(path);
    EXPECT_EQ(markIn(file, 2)->nonce, nonce);
    EXPECT_EQ(file.left(4096), unchanged.left(4096));
    EXPECT_EQ(db::RollbackJournal::read(j).firstPage, unchanged.left(4096));

    tx.commit();
    EXPECT_EQ(counterOf(fileBytes(path)), before + 1);
    EXPECT_EQ(userVersionOf(fileBytes(path)), namingNonce(nonce));
}

// A write outside any transaction is one transaction with its renewal; undone as a whole when it
// fails. A savepoint undone with the renewal in it renews again at the next write.
TEST(ReportMark, AStatementAloneOrAfterAnUndoneSavepointRenewsIt) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("Mark.CRF"));
    auto d = Database::openReport(path);
    const QByteArray file = fileBytes(path);
    EXPECT_THROW(d->exec("INSERT INTO T (k, v) VALUES (1, 'taken')"), db::DbError);
    EXPECT_EQ(fileBytes(path), file);
    EXPECT_EQ(d->scalar("PRAGMA main.journal_mode").toString(), "delete");

    {
        db::Transaction outer(*d);
        {
            db::Transaction inner(*d);
            d->exec("UPDATE T SET v = 'inner' WHERE k = 1");
        }
        d->exec("UPDATE T SET v = 'outer' WHERE k = 2");
        outer.commit();
    }
    const QByteArray now = fileBytes(path);
    ASSERT_TRUE(markIn(now, 2)->nonce);
    EXPECT_EQ(userVersionOf(now), namingNonce(*markIn(now, 2)->nonce));
    EXPECT_NE(markIn(now, 2)->random, markIn(file, 2)->random);
    EXPECT_EQ(d->scalar("SELECT v FROM T WHERE k = 1").toString(), "row 1 and some text to fill the page");
}

// The renewal finds the mark's table in the connection's own picture of the schema and reads no
// page of the schema for it: a change of one row reads as many pages in a report of hundreds of
// tables as in one of two, and renews the mark in both.
TEST(ReportMark, ItsRenewalReadsNoPageOfTheSchema) {
    QTemporaryDir dir;
    const QString few = makeReport(dir.filePath("Few.CRF")), many = makeReport(dir.filePath("Many.CRF"));
    {
        auto d = Database::openReport(many);
        db::Transaction tx(*d);
        for (int t = 0; t < 300; ++t) {
            QStringList fields;
            for (int f = 0; f < 20; ++f) fields << QStringLiteral("\"Statistic of column %1\" DOUBLE").arg(f);
            d->exec(QStringLiteral("CREATE TABLE \"Extra%1\" (%2)").arg(t).arg(fields.join(", ")));
        }
        tx.commit();
    }
    // The pages one change reads, from the connection's cache or from the file.
    const auto pagesOfAChange = [](Database& d) {
        int unused = 0, hits = 0, misses = 0;
        sqlite3_db_status(d.handle(), SQLITE_DBSTATUS_CACHE_HIT, &unused, &unused, 1);
        sqlite3_db_status(d.handle(), SQLITE_DBSTATUS_CACHE_MISS, &unused, &unused, 1);
        db::Transaction tx(d);
        d.exec("UPDATE T SET v = v || '.' WHERE k = 7");
        tx.commit();
        sqlite3_db_status(d.handle(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &unused, 1);
        sqlite3_db_status(d.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &unused, 1);
        return hits + misses;
    };
    auto small = Database::openReport(few), large = Database::openReport(many);
    // Each connection's first change compiles its statements.
    pagesOfAChange(*small);
    pagesOfAChange(*large);
    const QByteArray before = markIn(fileBytes(many), 2)->random;
    const int fewPages = pagesOfAChange(*small), manyPages = pagesOfAChange(*large);
    EXPECT_GT(fewPages, 0);
    EXPECT_EQ(manyPages, fewPages);
    const std::optional<db::ReportMark> renewed = markIn(fileBytes(many), 2);
    ASSERT_TRUE(renewed && renewed->nonce);
    EXPECT_NE(renewed->random, before);
    EXPECT_EQ(userVersionOf(fileBytes(many)), namingNonce(*renewed->nonce));
}

// The tests of the mark run with the program's file layer in front of the engine's own, as the
// program ships: the default is the program's ("brevane"), which passes every call to "unix", and
// a change made through them names its journal's nonce in the mark and the user version. The
// tests' counting layer is the default only while a test holds it, and only for what it opens
// meanwhile.
TEST(ReportMark, TheProgramsFileLayerIsTheDefaultAndTheMarkNamesItsJournal) {
    ASSERT_STREQ(sqlite3_vfs_find(nullptr)->zName, "brevane");
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("Mark.CRF"));
    auto d = Database::openReport(path);
    char* layer = nullptr;
    ASSERT_EQ(sqlite3_file_control(d->handle(), "main", SQLITE_FCNTL_VFSNAME, &layer), SQLITE_OK);
    EXPECT_STREQ(layer, "brevane/unix");
    sqlite3_free(layer);
    std::uint32_t nonce = 0;
    {
        db::Transaction tx(*d);
        d->exec("UPDATE T SET v = 'as shipped' WHERE k = 1");
        sqlite3_file* journal = nullptr;
        sqlite3_file* file = nullptr;
        ASSERT_EQ(sqlite3_file_control(d->handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal), SQLITE_OK);
        ASSERT_EQ(sqlite3_file_control(d->handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
        ASSERT_TRUE(journal && journal->pMethods && file && file->pMethods);
        nonce = db::BigEndian32(fileBytes(path + "-journal"), 12);
        tx.commit();
    }
    const QByteArray changed = fileBytes(path);
    const std::optional<db::ReportMark> mark = markIn(changed, 2);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->nonce, nonce);
    EXPECT_EQ(userVersionOf(changed), namingNonce(nonce));
    EXPECT_NE(userVersionOf(changed), 1u);

    {
        const CountingFileLayer counting;
        EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, "brevane-counting-syncs");
    }
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, "brevane");
}

// A change whose journal the engine keeps in memory, not in a file beside the report, renews the
// mark without a nonce: neither the row nor the user version names a journal no one could find.
TEST(ReportMark, AJournalKeptInMemoryIsNamedNowhere) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("Mark.CRF"));
    const std::optional<db::ReportMark> before = markIn(fileBytes(path), 2);
    ASSERT_TRUE(before && before->nonce);
    auto d = Database::openReport(path);
    ASSERT_EQ(sqlite3_exec(d->handle(), "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr), SQLITE_OK);
    d->exec("UPDATE T SET v = 'kept in memory' WHERE k = 1");
    expectMarkNamingNoJournal(fileBytes(path), before->random);
    EXPECT_EQ(d->scalar("SELECT v FROM T WHERE k = 1").toString(), "kept in memory");
}

// Every copy of a report the layer makes is a report of its own: compacted or page for page, it
// gets a mark no other file has, which names no journal, and a user version that is the form
// version alone. A copy in memory renews nothing.
TEST(ReportMark, ACopyGetsAMarkOfItsOwn) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("Mark.CRF"));
    auto d = Database::openReport(path);
    const std::optional<db::ReportMark> original = markIn(fileBytes(path), 2);
    ASSERT_TRUE(original && original->nonce);
    EXPECT_EQ(userVersionOf(fileBytes(path)), namingNonce(*original->nonce));
    const QString compacted = dir.filePath("compacted.CRF"), paged = dir.filePath("paged.CRF");
    d->vacuumInto(compacted);
    QFile(paged).open(QIODevice::WriteOnly);
    d->copyInto(paged);
    for (const QString& copy : {compacted, paged}) {
        SCOPED_TRACE(copy.toStdString());
        expectMarkNamingNoJournal(fileBytes(copy), original->random);
        EXPECT_TRUE(Database::openReport(copy)->hasWholeMark());
    }
    const auto memory = Database::inMemoryCopy(*d);
    memory->exec("UPDATE T SET v = 'in memory' WHERE k = 1");
    EXPECT_EQ(memory->scalar("SELECT Random FROM ReportMark").toString().toLatin1(), original->random);
}

// A first page that names no journal (a new report's, a copy's) never names one whose nonce has
// low bits of 0: "no nonce" is told apart from every nonce.
TEST(ReportMark, AUserVersionThatNamesNoJournalNamesNone) {
    const struct {
        std::uint32_t nonce;
        std::uint32_t userVersion;
    } cases[] = {
        {0x00000005u, 0x00000501u},
        {0x12345678u, 0x34567801u},
        {0u, 0x7fffff01u},
        {0x00800000u, 0x7fffff01u},
        {0xff800000u, 0x7fffff01u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nonce);
        EXPECT_EQ(db::ReportUserVersion(1, c.nonce), c.userVersion);
        EXPECT_TRUE(db::UserVersionNames(c.userVersion, c.nonce));
        EXPECT_FALSE(db::UserVersionNames(db::ReportUserVersion(1, std::nullopt), c.nonce));
    }
    EXPECT_EQ(db::ReportUserVersion(1, std::nullopt), 1u);
}

}  // namespace brevane::test
