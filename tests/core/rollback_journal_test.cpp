// Whether a journal a killed program left is the change of the file it stands beside: shown only
// by the report's mark, which the first write of every change of the program's renews, never by
// what every report shares. The changes are cut short in another process.

#include "core/db/database.h"
#include "core/db/engine_handle.h"
#include "core/db/rollback_journal.h"
#include "support/cut_short.h"
#include "support/files.h"
#include "support/other_program.h"
#include "support/raw_sql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

using Kind = db::RollbackJournal::Kind;

// A report of a table of a few thousand rows, its salary on row 5.
QString makeReport(const QString& path) {
    auto d = db::Database::createReport(path);
    d->exec("CREATE TABLE T (k INTEGER PRIMARY KEY, v)");
    d->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
            "INSERT INTO T (v) SELECT printf('row %d with some text to fill its page', i) FROM n");
    return path;
}

// The journal beside the file, taken away (so that nothing plays it back), and what it is of it.
QByteArray takeJournal(const QString& path) {
    const QByteArray j = fileBytes(path + "-journal");
    EXPECT_FALSE(j.isEmpty()) << "no journal beside " << path.toStdString();
    QFile::remove(path + "-journal");
    return j;
}

db::JournalOwnership ownership(const QByteArray& journal, const QString& file) {
    const db::ReadOnlyHandle h(file);
    return db::JournalBelongsTo(db::RollbackJournal::read(journal),
                                [&](qint64 at, qint64 size) { return h.read(at, size); });
}

// A salary changed, and the file grown by rows that go on new pages.
const std::function<void(db::Database&)> kChanges[] = {
    [](db::Database& d) { d.exec("UPDATE T SET v = 'salary 9999' WHERE k = 5"); },
    [](db::Database& d) {
        d.exec("UPDATE T SET v = upper(v)");
        d.exec("INSERT INTO T (v) SELECT v || ' again' FROM T");
    },
};

}  // namespace

// How the engine takes what stands under a file's journal name: it takes no notice of an empty
// one or one whose first byte is zero; it takes up any other, but plays back only one whose
// first header is whole, with page and sector sizes that are powers of two in range.
TEST(RollbackJournal, TheEngineTakesAJournalByItsHeader) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("a.CRF"));
    CutShort(path, kChanges[1], CutAt::InTheMiddle);
    const QByteArray hot = takeJournal(path);
    auto with = [&](int at, const QByteArray& bytes) { return QByteArray(hot).replace(at, bytes.size(), bytes); };
    const struct {
        const char* what;
        QByteArray journal;
        Kind kind;
    } cases[] = {
        {"empty", {}, Kind::Ignored},
        {"its header cleared", with(0, QByteArray(8, '\0')), Kind::Ignored},
        {"no journal's mark", with(0, "Brevane!"), Kind::Unplayable},
        {"a page size of 4095", with(24, QByteArray("\0\0\x0f\xff", 4)), Kind::Unplayable},
        {"a sector size of 3000", with(20, QByteArray("\0\0\x0b\xb8", 4)), Kind::Unplayable},
        {"a header cut short", hot.left(20), Kind::Unplayable},
        {"whole", hot, Kind::Playable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(db::RollbackJournal::read(c.journal).kind, c.kind);
    }
}

// The program's own change cut short at any moment is shown to be its own: before it wrote the
// file (its mark's page and first page as the change found them), once it wrote its first page
// only, and once it wrote the mark (which holds the journal's nonce). Played back, it leaves the
// file as it was.
TEST(RollbackJournal, TheProgramsOwnChangeCutShortAnywhereIsItsOwn) {
    QTemporaryDir dir;
    const QString original = makeReport(dir.filePath("original.CRF"));
    const QByteArray before = fileBytes(original);
    for (const auto& change : kChanges)
        for (const CutAt at : {CutAt::BeforeTheFileIsWritten, CutAt::AfterItsFirstPage, CutAt::AfterTheFileIsWritten,
                               CutAt::InTheMiddle}) {
            SCOPED_TRACE(CutAtName(at));
            // Only a change larger than its cache writes pages of the file before its commit.
            if (at == CutAt::InTheMiddle && &change == &kChanges[0]) continue;
            const QString path = dir.filePath("a.CRF");
            QFile::remove(path);
            writeFileBytes(path, before);
            CutShort(path, change, at);
            // Where the kill left the file: untouched, its first page alone written, its mark's
            // page (the second) written.
            const QByteArray cut = fileBytes(path);
            const bool firstWritten = cut.left(4096) != before.left(4096);
            const bool markWritten = cut.mid(4096, 4096) != before.mid(4096, 4096);
            EXPECT_EQ(firstWritten, at == CutAt::AfterItsFirstPage || at == CutAt::AfterTheFileIsWritten);
            EXPECT_EQ(markWritten, at == CutAt::AfterTheFileIsWritten || at == CutAt::InTheMiddle);
            const QByteArray journal = fileBytes(path + "-journal");
            const db::RollbackJournal read = db::RollbackJournal::read(journal);
            ASSERT_EQ(read.kind, Kind::Playable);
            EXPECT_TRUE(read.markPage);
            const db::JournalOwnership own = ownership(journal, path);
            EXPECT_TRUE(own.own) << own.why.toStdString();
            // The engine plays it back as the file is next read.
            db::Database::openReport(path)->scalar("SELECT count(*) FROM T");
            EXPECT_EQ(fileBytes(path), before);
        }
}

// Nothing else is shown to be the file's: another program's change (it renews no mark), the
// change of a copy of the same age changed since, of this file in an earlier state, a journal
// beside a file another program wrote since the change began, or beside a file laid out otherwise.
TEST(RollbackJournal, NothingElseIsShownToBeTheFilesOwn) {
    QTemporaryDir dir;
    const QString original = makeReport(dir.filePath("original.CRF"));
    const struct {
        const char* what;
        // Leaves a journal beside `cut` and makes `beside` the file it is judged against.
        std::function<void(const QString& cut, const QString& beside)> make;
        const char* why;
    } cases[] = {
        {"another program's change",
         [&](const QString& cut, const QString& beside) {
             {
                 OtherProgram other(cut);
                 other.ok("PRAGMA cache_size = 10");
                 other.ok("BEGIN");
                 other.ok("UPDATE T SET v = upper(v)");
                 other.kill();
             }
             QFile::copy(cut, beside);
         },
         "it holds no image of the page where the report keeps its mark"},
        {"a copy of the same age changed since",
         [&](const QString& cut, const QString& beside) {
             QFile::copy(cut, beside);
             db::Database::openReport(beside)->exec("UPDATE T SET v = 'salary 1111' WHERE k = 5");
             db::Database::openReport(cut)->exec("UPDATE T SET v = 'salary 9999' WHERE k = 5");
             CutShort(cut, kChanges[0], CutAt::AfterItsFirstPage);
         },
         "its image of the report's mark is not the mark the report holds"},
        {"this file in an earlier state",
         [&](const QString& cut, const QString& beside) {
             QFile::copy(cut, beside);
             db::Database::openReport(beside)->exec("UPDATE T SET v = 'salary 7777' WHERE k = 5");
             CutShort(cut, kChanges[1], CutAt::InTheMiddle);
         },
         "its image of the report's mark is not the mark the report holds"},
        {"a file another program wrote since the change began",
         [&](const QString& cut, const QString& beside) {
             QFile::copy(cut, beside);
             runRawSql(beside, "UPDATE T SET v = 'by another program' WHERE k = 7");
             CutShort(cut, kChanges[1], CutAt::InTheMiddle);
         },
         "another program wrote the report after the change it belongs to began"},
        {"a file of another page size",
         [&](const QString& cut, const QString& beside) {
             runRawSql(beside, "PRAGMA page_size = 1024; CREATE TABLE T (k INTEGER PRIMARY KEY, v)");
             CutShort(cut, kChanges[0], CutAt::BeforeTheFileIsWritten);
         },
         "its pages are of 4096 bytes, the file's of 1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        const QString cut = work.filePath("cut.CRF"), beside = work.filePath("beside.CRF");
        QFile::copy(original, cut);
        c.make(cut, beside);
        const QByteArray journal = takeJournal(cut);
        ASSERT_EQ(db::RollbackJournal::read(journal).kind, Kind::Playable);
        const db::JournalOwnership own = ownership(journal, beside);
        EXPECT_FALSE(own.own);
        EXPECT_TRUE(own.why.startsWith(c.why)) << own.why.toStdString();
    }
}

}  // namespace brevane::test
