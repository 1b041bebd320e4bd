// Whether a journal a killed program left is the change of the file it stands beside: shown only
// by the report's mark, which the first write of every change of the program's renews, never by
// what every report shares. The changes are cut short in another process.

#include "core/db/database.h"
#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/report_mark.h"
#include "core/db/rollback_journal.h"
#include "support/cut_short.h"
#include "support/database_for_tests.h"
#include "support/db_test_support.h"
#include "support/files.h"
#include "support/journal_bytes.h"
#include "support/other_program.h"
#include "support/raw_sql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

using Kind = db::RollbackJournal::Kind;

// A report of a table of a few thousand rows, its salary on row 5.
QString makeReport(const QString& path) {
    auto d = test::CreateReport(path);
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
    return db::JournalBelongsTo(db::RollbackJournal::read(journal, 0, 4096),
                                [&](qint64 at, qint64 size) { return h.read(at, size); });
}

// A salary changed, and the file grown by rows that go on new pages.
const Change kChanges[] = {
    {"UPDATE T SET v = 'salary 9999' WHERE k = 5"},
    {"UPDATE T SET v = upper(v)", "INSERT INTO T (v) SELECT v || ' again' FROM T"},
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

// The program's own change cut short before any step the engine takes on the report or its
// journal is shown to be its own wherever the kill left the file: untouched, its first page alone
// written by the commit, its mark's page written (by the commit, or before it by a change larger
// than its cache), or the file written whole. Played back, it leaves the file as it was; a journal
// the engine plays nothing of leaves it so too.
TEST(RollbackJournal, TheProgramsOwnChangeCutShortAtAnyStepIsItsOwn) {
    QTemporaryDir dir;
    const QByteArray before = fileBytes(makeReport(dir.filePath("original.CRF")));
    using Written = std::pair<bool, bool>;  // the first page, the mark's page
    const struct {
        const char* what;
        Change change;
        bool smallCache;
        std::set<Written> left;  // where the kills with a journal the engine plays left the file
    } changes[] = {
        {"a salary changed", kChanges[0], false, {{false, false}, {true, false}, {true, true}}},
        {"a change larger than its cache", {"UPDATE T SET v = upper(v) WHERE k <= 1200"}, true,
         {{false, false}, {false, true}, {true, true}}},
    };
    const QString path = dir.filePath("a.CRF");
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        std::set<Written> left;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            QFile::remove(path + "-journal");
            writeFileBytes(path, before);
            if (!CutShortAtStep(path, c.change, step, c.smallCache)) break;
            const QByteArray cut = fileBytes(path);
            const QByteArray journal = fileBytes(path + "-journal");
            if (db::RollbackJournal::read(journal).kind == Kind::Playable) {
                const db::JournalOwnership own = ownership(journal, path);
                EXPECT_TRUE(own.own) << own.why.toStdString();
                // It changes nothing exactly where the kill left the file untouched.
                EXPECT_EQ(own.changesNothing, cut == before);
                left.insert({cut.left(4096) != before.left(4096), cut.mid(4096, 4096) != before.mid(4096, 4096)});
            } else {
                EXPECT_EQ(cut, before);
            }
            // The engine plays it back as the file is next read.
            db::Database::openReport(path)->scalar("SELECT count(*) FROM T");
            EXPECT_EQ(fileBytes(path), before);
        }
        EXPECT_EQ(left, c.left);
        EXPECT_NE(fileBytes(path), before);
        EXPECT_FALSE(QFile::exists(path + "-journal"));
    }
}

// Nothing else is shown to be the file's: another program's change (it renews no mark), the
// change of a copy of the same age changed since, of this file in an earlier state, a journal
// beside a file laid out otherwise, and the nearest likeness of all: the change of a copy of this
// very state, cut short anywhere, beside the file after another program's one change of it (the
// mark is the journal's image, the counter one up from the image's first page).
TEST(RollbackJournal, NothingElseIsShownToBeTheFilesOwn) {
    QTemporaryDir dir;
    const QString original = makeReport(dir.filePath("original.CRF"));
    struct Case {
        std::string what;
        // Leaves a journal beside `cut` and makes `beside` the file it is judged against.
        std::function<void(const QString& cut, const QString& beside)> make;
        const char* why;
    };
    std::vector<Case> cases = {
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
        {"a file of another page size",
         [&](const QString& cut, const QString& beside) {
             runRawSql(beside, "PRAGMA page_size = 1024; CREATE TABLE T (k INTEGER PRIMARY KEY, v)");
             CutShort(cut, kChanges[0], CutAt::BeforeTheFileIsWritten);
         },
         "its pages are of 4096 bytes, the file's of 1024"},
    };
    for (const CutAt at : {CutAt::BeforeTheFileIsWritten, CutAt::AfterItsFirstPage, CutAt::AfterTheFileIsWritten,
                           CutAt::InTheMiddle})
        cases.push_back({std::string("a copy of this state, its change cut short ") + CutAtName(at) +
                             ", beside the file another program changed once since",
                         [at](const QString& cut, const QString& beside) {
                             QFile::copy(cut, beside);
                             OtherProgram(beside).ok("UPDATE T SET v = 'salary 1111' WHERE k = 5");
                             CutShort(cut, kChanges[at == CutAt::InTheMiddle ? 1 : 0], at);
                         },
                         "the report has been written since the change it belongs to began"});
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

// A report of the version before this one (its user version the form version alone) opens, and
// the journal of a change of that version, which took the image of the first page only at its
// commit, is the report's own where the file shows it: cut short before the file was written, or
// once the mark was. Cut short between the first page and the mark's, nothing tells it from the
// journal of a copy of that state beside the file another program changed once: refused, as that
// is. The program's next change names its journal in the user version.
TEST(RollbackJournal, AnEarlierVersionsReportOpensAndItsJournalIsOwnWhereTheFileShowsIt) {
    QTemporaryDir dir;
    const QString older = makeReport(dir.filePath("older.CRF"));
    runRawSql(older, "PRAGMA user_version = 1");
    const QByteArray before = fileBytes(older);
    const struct {
        CutAt at;
        bool own;
    } cases[] = {
        {CutAt::BeforeTheFileIsWritten, true},
        {CutAt::AfterItsFirstPage, false},
        {CutAt::AfterTheFileIsWritten, true},
        {CutAt::InTheMiddle, true},
    };
    const QString path = dir.filePath("a.CRF");
    for (const auto& c : cases) {
        SCOPED_TRACE(CutAtName(c.at));
        QFile::remove(path + "-journal");
        writeFileBytes(path, before);
        const bool large = c.at == CutAt::InTheMiddle;
        EXPECT_TRUE(KilledAtStep(
            ChangeAsAnEarlierVersion(path, large ? "UPDATE T SET v = upper(v)" : "UPDATE T SET v = 'x' WHERE k = 5",
                                     large),
            KillsAt(path, c.at)));
        const QByteArray journal = fileBytes(path + "-journal");
        ASSERT_EQ(db::RollbackJournal::read(journal).kind, Kind::Playable);
        const db::JournalOwnership own = ownership(journal, path);
        EXPECT_EQ(own.own, c.own) << own.why.toStdString();
        if (!c.own) {
            EXPECT_TRUE(own.why.startsWith("the report has been written since the change it belongs to began"))
                << own.why.toStdString();
        }
    }

    QString why;
    EXPECT_TRUE(db::Database::isReportFile(older, &why)) << why.toStdString();
    auto d = db::Database::openReport(older);
    d->exec("UPDATE T SET v = 'salary 1234' WHERE k = 5");
    const auto nonce = static_cast<std::uint32_t>(d->scalar("SELECT Nonce FROM ReportMark").toDouble());
    EXPECT_EQ(db::DatabaseHeader::of(fileBytes(older))->userVersion, ((nonce & 0x7fffffu) << 8) | 1u);
}

}  // namespace brevane::test

namespace brevane::test {
namespace {

// A copy of a report as Close leaves one (compacted, with a mark of its own), and the journal of
// the program's change of it cut short before the file was written: every image in it is exact.
struct ClosedAndCut {
    QTemporaryDir dir;
    QString closed;
    QByteArray file, journal;
    ClosedAndCut() {
        const QString original = makeReport(dir.filePath("original.CRF"));
        closed = dir.filePath("closed.CRF");
        db::Database::openReport(original)->vacuumInto(closed);
        file = fileBytes(closed);
        CutShort(closed, kChanges[0], CutAt::BeforeTheFileIsWritten);
        journal = takeJournal(closed);
        EXPECT_EQ(fileBytes(closed), file);
    }
};

// Judges a journal of one header beside the file read: whether it is the file's own change, or else
// may be its hot journal, and why it is neither where why is given (both say the same).
void expectJudged(const QByteArray& journal, const db::FileReader& read, bool own, bool mayBeHot,
                  const QString& why) {
    const db::RollbackJournal j = db::RollbackJournal::read(journal, 0, kPage);
    ASSERT_EQ(j.kind, Kind::Playable);
    const db::JournalOwnership owner = db::JournalBelongsTo(j, read);
    EXPECT_EQ(owner.own, own) << owner.why.toStdString();
    if (own) return;
    const db::JournalOwnership hot = db::JournalMayBeHot(j, read);
    EXPECT_EQ(hot.own, mayBeHot) << hot.why.toStdString();
    if (why.isEmpty()) return;
    EXPECT_EQ(owner.why, why);
    EXPECT_EQ(hot.why, why);
}

// Hands judge a reader of a file at the path that holds the bytes given.
void readingAFileOf(const QString& path, const QByteArray& bytes,
                    const std::function<void(const db::FileReader&)>& judge) {
    QFile::remove(path);
    writeFileBytes(path, bytes);
    const db::ReadOnlyHandle handle(path);
    judge([&](qint64 at, qint64 size) { return handle.read(at, size); });
}

}  // namespace

// After Close or Save As the report's first page names no journal, and its mark holds none. A
// journal whose nonce is 0, or whose low 23 bits are (what a user version holds of a nonce), with
// exact images of the first page and the mark's page is not thereby the report's: one that would
// write any page the report does not hold is refused, though the engine would play it (a row of T
// read "salary 7777"); one that writes nothing the report does not hold changes nothing played.
TEST(RollbackJournal, AJournalWithoutTheNonceTheReportNamesIsOwnOnlyWhereItChangesNothing) {
    ClosedAndCut c;
    EXPECT_EQ(db::DatabaseHeader::of(c.file)->userVersion, 1u);
    // The leaf of T that row 5 stands on, as another state of the report holds it.
    const QString other = c.dir.filePath("other.CRF");
    writeFileBytes(other, c.file);
    runRawSql(other, "UPDATE T SET v = 'salary 7777' WHERE k = 5");
    std::uint32_t leaf = 0;
    for (const std::uint32_t page : pagesIn(c.journal))
        if (page > 2 && pageOf(fileBytes(other), page) != pageOf(c.file, page)) leaf = page;
    ASSERT_NE(leaf, 0u);
    for (const std::uint32_t nonce : {0u, 0x800000u, 0xff800000u, headerOf(c.journal).nonce}) {
        SCOPED_TRACE(nonce);
        const QByteArray exact = rewritten(c.journal, nonce);
        const db::JournalOwnership own = ownership(exact, c.closed);
        EXPECT_TRUE(own.own) << own.why.toStdString();
        EXPECT_TRUE(own.changesNothing);
        EXPECT_EQ(playedByTheEngine(c.file, exact).file, c.file);

        const QByteArray crafted = rewritten(c.journal, nonce, {{leaf, pageOf(fileBytes(other), leaf)}});
        const db::JournalOwnership refused = ownership(crafted, c.closed);
        EXPECT_FALSE(refused.own);
        EXPECT_TRUE(refused.why.startsWith("it would write pages the report does not hold")) << refused.why.toStdString();
        const Played played = playedByTheEngine(c.file, crafted);
        EXPECT_EQ(pageOf(played.file, leaf), pageOf(fileBytes(other), leaf));
    }
}

// A journal states the size its file had as its change began, and the engine cuts or grows the file
// to that size as it plays the journal back. One whose stated size is not the one the first page as
// that change found it records (its own image of that page, or the file's, which the change never
// wrote, where it holds none) is no change of the file whatever its nonce: neither the file's own
// nor maybe another program's. One that states the size that page records is judged as before.
TEST(RollbackJournal, AJournalStatingAnotherSizeThanItsFirstPageRecordsIsNoChangeOfTheFile) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("a.CRF"));
    const QByteArray file = fileBytes(path);
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    ASSERT_EQ(db::DatabaseHeader::of(file)->recordedPages(), pages);
    // The report's mark, on its second page, names the journal of its last change.
    const std::optional<db::ReportMark> mark = db::MarkOnPage(pageOf(file, 2), 2, kPage);
    ASSERT_TRUE(mark && mark->nonce);
    const std::uint32_t own = *mark->nonce, another = own ^ 0x5a5a5a5au;
    CutShort(path, kChanges[0], CutAt::BeforeTheFileIsWritten);
    const Header h = headerOf(takeJournal(path));
    ASSERT_EQ(fileBytes(path), file);
    // A journal of one header as the engine writes it, with the nonce, the stated size and the
    // images of the pages given, each as the file holds it but page 3's, of another page's bytes:
    // played back, it changes the file.
    const auto journal = [&](std::uint32_t nonce, std::uint32_t stated, const std::vector<std::uint32_t>& images) {
        QByteArray j = QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + be32(0) + be32(nonce) + be32(stated) +
                       be32(h.sector) + be32(kPage);
        j.append(QByteArray(h.sector - j.size(), '\0'));
        put32(j, 8, static_cast<std::uint32_t>(images.size()));
        for (const std::uint32_t page : images) j += recordOf(page, pageOf(file, page == 3 ? 4 : page), nonce);
        return j;
    };
    const QString belied = "it is the journal of a change begun on a file of %1 pages, and its own image of the "
                           "report's first page as that change found it records %2";
    const QString beliedByTheFile = "it is the journal of a change begun on a file of %1 pages, and the report's first "
                                    "page, which that change never wrote, records %2";
    const struct {
        const char* what;
        QByteArray journal;
        bool own, mayBeHot;
        QString why;  // of one neither
    } cases[] = {
        {"2^32 - 1 pages, its one image the first page unchanged", journal(another, 0xffffffffu, {1}), false, false,
         belied.arg(0xffffffffu).arg(pages)},
        {"2^32 - 1 pages, with the report's nonce and the images of its first page and its mark",
         journal(own, 0xffffffffu, {1, 2}), false, false, belied.arg(0xffffffffu).arg(pages)},
        {"a page more than the file, with the report's nonce and no image of the first page",
         journal(own, pages + 1, {2}), false, false, beliedByTheFile.arg(pages + 1).arg(pages)},
        {"the size the first page records", journal(another, pages, {1, 3}), false, true, {}},
        {"the size the first page records, with the report's nonce", journal(own, pages, {1, 2, 3}), true, false, {}},
    };
    const db::ReadOnlyHandle handle(path);
    const db::FileReader read = [&](qint64 at, qint64 size) { return handle.read(at, size); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectJudged(c.journal, read, c.own, c.mayBeHot, c.why);
    }
    // Played back by the engine, a stated size a page more grows the file by that page.
    EXPECT_EQ(playedByTheEngine(file, journal(another, pages + 1, {1})).file.size(), (pages + 1) * kPage);
}

// The engine cuts or grows the file to the size a journal states before it writes the journal's
// images. A change of the file found it at that size, and while its journal stands the file keeps
// every page of it but those the journal puts back: so a journal that states more pages than the
// file holds and than the highest page it puts back is no change of the file, whatever its nonce,
// whatever its image of the first page records (as many pages, none, or no database header at all),
// and whether or not its first page is a commit's. Not so a journal of a change that grew the file,
// one beside a file cut short whose last page it puts back (played back, the file is whole again),
// one beside a file that holds its last page in part (the engine counts that page), and one that
// states every page up to the page of the engine's locks, which no journal holds, and puts back the
// page below it (its first page counting free the pages of zeros it leaves between).
TEST(RollbackJournal, AJournalStatingMorePagesThanTheFileAndItHoldIsNoChangeOfTheFile) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("a.CRF"));
    const QByteArray file = fileBytes(path);
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    const std::optional<db::ReportMark> mark = db::MarkOnPage(pageOf(file, 2), 2, kPage);
    ASSERT_TRUE(mark && mark->nonce);
    const std::uint32_t own = *mark->nonce, another = own ^ 0x5a5a5a5au;
    const std::uint32_t counter = db::DatabaseHeader::of(file)->changeCounter;
    ASSERT_EQ(db::DatabaseHeader::of(file)->recordedPages(), pages);
    // The report's first page with the change counter, the size and the counter that size holds for.
    const auto firstPage = [&](std::uint32_t changeCounter, std::uint32_t recorded, std::uint32_t validFor) {
        QByteArray page = pageOf(file, 1);
        put32(page, 24, changeCounter);
        put32(page, 28, recorded);
        put32(page, 92, validFor);
        return page;
    };
    // A first page counting as many pages free.
    const auto counting = [](QByteArray page, std::uint32_t free) {
        put32(page, 36, free);
        return page;
    };
    QByteArray noHeader = pageOf(file, 1);
    noHeader.replace(0, 16, QByteArray(16, '\0'));
    const auto journal = journalOf;
    const auto beyond = [](std::uint32_t stated, std::uint32_t held, std::uint32_t highest) {
        return QString("it is the journal of a change begun on a file of %1 pages, where the report holds %2 and the "
                       "journal puts back no page past page %3")
            .arg(stated)
            .arg(held)
            .arg(highest);
    };
    const std::uint32_t most = 0xffffffffu, locks = 0x40000000u / kPage + 1;
    const QByteArray cut = file.left((pages - 1) * kPage);
    const QByteArray putsBackTheLastPage = journal(another, pages, {{1, pageOf(file, 1)}, {pages, pageOf(file, pages)}});
    // The program's own change that grew the file, cut short once the file was written whole.
    const QString grown = dir.filePath("grown.CRF");
    writeFileBytes(grown, file);
    CutShort(grown, kChanges[1], CutAt::AfterTheFileIsWritten);
    const QByteArray grew = takeJournal(grown);
    ASSERT_EQ(db::RollbackJournal::read(grew, 0, kPage).filePages, pages);
    ASSERT_GT(fileBytes(grown).size(), file.size());
    const struct {
        const char* what;
        QByteArray file, journal;
        bool own, mayBeHot;
        QString why;  // of one neither
    } cases[] = {
        {"2^32 - 1 pages, as its image of the first page records, with the report's nonce and its mark's image",
         file, journal(own, most, {{1, firstPage(counter, most, counter)}, {2, pageOf(file, 2)}}), false, false,
         beyond(most, pages, 2)},
        {"2^32 - 1 pages, as its image of the first page, a commit below the report's, records, another's nonce",
         file, journal(another, most, {{1, firstPage(counter - 1, most, counter - 1)}}), false, false,
         beyond(most, pages, 1)},
        {"2^32 - 1 pages, its image of the first page recording none, with the report's nonce", file,
         journal(own, most, {{1, firstPage(counter, 0, counter)}, {2, pageOf(file, 2)}}), false, false,
         beyond(most, pages, 2)},
        {"2^32 - 1 pages, its image of the first page no database header, with the report's nonce", file,
         journal(own, most, {{1, noHeader}, {2, pageOf(file, 2)}}), false, false, beyond(most, pages, 2)},
        {"a page more than the file, as its image of the first page records, with the report's nonce", file,
         journal(own, pages + 1, {{1, firstPage(counter, pages + 1, counter)}, {2, pageOf(file, 2)}}), false, false,
         beyond(pages + 1, pages, 2)},
        {"a file cut short by its last page, which the journal does not put back", cut,
         journal(another, pages, {{1, pageOf(file, 1)}}), false, false, beyond(pages, pages - 1, 1)},
        {"a file cut short by its last page, which the journal puts back", cut, putsBackTheLastPage, false, true, {}},
        {"a file that holds its last page in part", file.left(file.size() - 100),
         journal(another, pages, {{1, pageOf(file, 1)}}), false, true, {}},
        {"every page up to the page of the engine's locks", file,
         journal(another, locks,
                 {{1, counting(firstPage(counter - 1, locks, counter - 1), locks - pages - 2)},
                  {locks - 1, pageOf(file, 3)}}),
         false, true, {}},
        {"the program's own change that grew the file", fileBytes(grown), grew, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        readingAFileOf(dir.filePath("beside.CRF"), c.file, [&](const db::FileReader& read) {
            expectJudged(c.journal, read, c.own, c.mayBeHot, c.why);
        });
    }
    EXPECT_EQ(playedByTheEngine(cut, putsBackTheLastPage).file, file);
}

// Played back, a journal makes the file the size it states, and every page of it that the file does
// not hold and the journal does not put back comes out as zeros, which a whole report holds only as
// a free page. A journal that would leave more such pages than the first page it puts back counts
// free (its image of that page, or the report's own where it holds none, a page that is no database
// header counting none) leaves no whole report: it is neither the report's own change, though it
// bears the nonce the report's mark names, nor maybe another program's, however far its last image
// reaches, and the one that would have taken it says why. One that leaves as many
// as that page counts free is judged as before; the page of the engine's locks, which no journal
// puts back, is no page of zeros a free count must hold.
TEST(RollbackJournal, AJournalLeavingMorePagesOfZerosThanItsFirstPageCountsFreeLeavesNoWholeReport) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("a.CRF"));
    const QByteArray file = fileBytes(path);
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    ASSERT_EQ(db::BigEndian32(file, 36), 0u) << "the report has free pages";
    const std::optional<db::ReportMark> mark = db::MarkOnPage(pageOf(file, 2), 2, kPage);
    ASSERT_TRUE(mark && mark->nonce);
    const std::uint32_t own = *mark->nonce, another = own ^ 0x5a5a5a5au;
    const std::uint32_t counter = db::DatabaseHeader::of(file)->changeCounter;
    // The report's first page as a change found it a commit below the report's (another program's
    // change) or at the report's own commit, recording the size and free count given.
    const auto firstPage = [&](std::uint32_t changeCounter, std::uint32_t recorded, std::uint32_t free) {
        QByteArray page = pageOf(file, 1);
        put32(page, 24, changeCounter);
        put32(page, 28, recorded);
        put32(page, 36, free);
        put32(page, 92, changeCounter);
        return page;
    };
    QByteArray noHeader = pageOf(file, 1);
    noHeader.replace(0, 16, QByteArray(16, '\0'));
    const auto journal = journalOf;
    const auto zeros = [](std::uint32_t stated, std::uint32_t held, std::uint32_t count,
                          const QString& firstPageCounts) {
        return QString("it is the journal of a change begun on a file of %1 pages, where the report holds %2: played "
                       "back, %3 of them that neither the report holds nor the journal puts back would be pages of "
                       "zeros, where %4")
            .arg(stated)
            .arg(held)
            .arg(count)
            .arg(firstPageCounts);
    };
    const QString image = "its own image of the report's first page gives a free-page count of %1";
    const std::uint32_t half = 0x7ffffffeu, locks = 0x40000000u / kPage + 1;
    const QByteArray empty(kPage, '\0');
    // The report cut short by its last two pages: played back, the page before its last is zeros.
    const QByteArray cut = file.left((pages - 2) * kPage);
    const QByteArray lastPage = pageOf(file, pages);
    const struct {
        const char* what;
        QByteArray file, journal;
        bool own, mayBeHot;
        QString why;  // of one that leaves no whole report
    } cases[] = {
        // 2^31 - 2 pages, less those the report holds, the last one put back and the page of the locks.
        {"2^31 - 2 pages, as its image of the first page records, its last put back, with the report's nonce", file,
         journal(own, half, {{1, firstPage(counter, half, 0)}, {2, pageOf(file, 2)}, {half, empty}}), false, false,
         zeros(half, pages, half - pages - 2, image.arg(0))},
        {"2^31 - 2 pages, its last put back, another program's change", file,
         journal(another, half, {{1, firstPage(counter - 1, half, 0)}, {half, empty}}), false, false,
         zeros(half, pages, half - pages - 2, image.arg(0))},
        {"one page of zeros, its first page counting one free", cut,
         journal(another, pages, {{1, firstPage(counter - 1, pages, 1)}, {pages, lastPage}}), false, true, {}},
        {"one page of zeros, its first page counting none free", cut,
         journal(another, pages, {{1, firstPage(counter - 1, pages, 0)}, {pages, lastPage}}), false, false,
         zeros(pages, pages - 2, 1, image.arg(0))},
        {"one page of zeros, no image of the first page, the report's counting none free", cut,
         journal(another, pages, {{pages, lastPage}}), false, false,
         zeros(pages, pages - 2, 1,
               "the report's first page, which that change never wrote, gives a free-page count of 0")},
        {"one page of zeros, its image of the first page no database header", cut,
         journal(own, pages, {{1, noHeader}, {2, pageOf(file, 2)}, {pages, lastPage}}), false, false,
         zeros(pages, pages - 2, 1, "its own image of the report's first page is no database header, which counts no "
                                    "page free")},
        // Past the page of the locks: every page from the report's last on but that one and the last.
        {"up to a page past the engine's locks, its first page counting the rest free", file,
         journal(another, locks + 1, {{1, firstPage(counter - 1, locks + 1, locks - pages - 1)}, {locks + 1, empty}}),
         false, true, {}},
        {"up to a page past the engine's locks, its first page counting one fewer free", file,
         journal(another, locks + 1, {{1, firstPage(counter - 1, locks + 1, locks - pages - 2)}, {locks + 1, empty}}),
         false, false, zeros(locks + 1, pages, locks - pages - 1, image.arg(locks - pages - 2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        readingAFileOf(dir.filePath("beside.CRF"), c.file, [&](const db::FileReader& read) {
            const db::RollbackJournal j = db::RollbackJournal::read(c.journal, 0, kPage);
            ASSERT_EQ(j.kind, Kind::Playable);
            const db::JournalOwnership owner = db::JournalBelongsTo(j, read), hot = db::JournalMayBeHot(j, read);
            EXPECT_EQ(owner.own, c.own) << owner.why.toStdString();
            EXPECT_EQ(hot.own, c.mayBeHot) << hot.why.toStdString();
            EXPECT_EQ(db::ZeroPagesNoWholeFileHolds(j, read), c.why);
            // Refused for that by the judgement that would have taken it else, in its words.
            const db::JournalOwnership& refusing = owner.leavesNoWholeFile ? owner : hot;
            EXPECT_EQ(refusing.leavesNoWholeFile, !c.why.isEmpty());
            if (!c.why.isEmpty()) {
                EXPECT_EQ(refusing.why, c.why);
            }
        });
    }
    // The engine leaves the page neither holds as zeros.
    const Played played =
        playedByTheEngine(cut, journal(another, pages, {{1, firstPage(counter - 1, pages, 1)}, {pages, lastPage}}));
    ASSERT_EQ(played.file.size(), qint64(pages) * kPage);
    EXPECT_EQ(pageOf(played.file, pages - 1), empty);
}

// The engine plays every record of a journal in order, so that the last image of a page is what
// stays in the file: a journal whose later image of the mark's page is another state's is judged
// by that image, and is not the report's own.
TEST(RollbackJournal, TheLastImageOfAPageIsTheOneThatCounts) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("a.CRF"));
    const QString other = dir.filePath("other.CRF");
    QFile::copy(path, other);
    db::Database::openReport(other)->exec("UPDATE T SET v = 'salary 1111' WHERE k = 5");
    const QByteArray otherMark = pageOf(fileBytes(other), 2);
    const QByteArray file = fileBytes(path);
    ASSERT_NE(otherMark, pageOf(file, 2));
    CutShort(path, kChanges[0], CutAt::BeforeTheFileIsWritten);
    const QByteArray cut = takeJournal(path);
    ASSERT_TRUE(ownership(cut, path).own);

    const Header h = headerOf(cut);
    QByteArray twice = cut.left(h.sector + h.count * kRecord) + recordOf(2, otherMark, h.nonce);
    put32(twice, 8, h.count + 1);
    const db::RollbackJournal read = db::RollbackJournal::read(twice);
    ASSERT_TRUE(read.markPage);
    EXPECT_EQ(*read.markPage, otherMark);
    EXPECT_EQ(*ImageOf(read, 2), otherMark);
    const db::JournalOwnership own = ownership(twice, path);
    EXPECT_FALSE(own.own);
    EXPECT_TRUE(own.why.startsWith("its image of the report's mark is not the mark the report holds"))
        << own.why.toStdString();
    EXPECT_EQ(pageOf(playedByTheEngine(file, twice).file, 2), otherMark);
}

// A journal that names a super-journal (a change of several files at once) is taken as the engine
// takes it: where no file stands under that name (or an empty one) the change was finished in
// every file, and the engine plays nothing and removes the journal; where one stands it plays it,
// and the journal is not the report's own (the program changes one file at a time); a name whose
// sum does not add up names none. A journal that records no page size is played with the file's.
TEST(RollbackJournal, ASuperJournalNameAndAMissingPageSizeAreTakenAsTheEngineTakesThem) {
    QTemporaryDir dir;
    const QString path = makeReport(dir.filePath("a.CRF"));
    const QByteArray before = fileBytes(path);
    CutShort(path, kChanges[0], CutAt::AfterTheFileIsWritten);
    const QByteArray changed = fileBytes(path);
    const QByteArray journal = takeJournal(path);
    ASSERT_NE(changed, before);
    const QByteArray stands = QFile::encodeName(dir.filePath("stands-mj01")), empty = QFile::encodeName(dir.filePath("empty-mj02"));
    writeFileBytes(QFile::decodeName(stands), "a.CRF-journal");
    writeFileBytes(QFile::decodeName(empty), "");
    QByteArray noPageSize = journal;
    put32(noPageSize, 24, 0);
    const struct {
        const char* what;
        QByteArray journal;
        Kind kind;
        bool own;
    } cases[] = {
        {"naming a super-journal that is gone", journal + superJournalRecord(QFile::encodeName(dir.filePath("gone-mj03"))),
         Kind::Unplayable, false},
        {"naming an empty file", journal + superJournalRecord(empty), Kind::Unplayable, false},
        {"naming a super-journal that stands", journal + superJournalRecord(stands), Kind::Playable, false},
        {"naming one whose sum does not add up", journal + superJournalRecord(stands, false), Kind::Playable, true},
        {"recording no page size", noPageSize, Kind::Playable, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const db::RollbackJournal read = db::RollbackJournal::read(c.journal, 0, 4096);
        ASSERT_EQ(read.kind, c.kind);
        if (c.kind == Kind::Playable) {
            const db::JournalOwnership own = ownership(c.journal, path);
            EXPECT_EQ(own.own, c.own) << own.why.toStdString();
        }
        const Played played = playedByTheEngine(changed, c.journal);
        EXPECT_EQ(played.file, c.kind == Kind::Playable ? before : changed);
        EXPECT_FALSE(played.journalLeft);
    }
    EXPECT_EQ(db::RollbackJournal::read(noPageSize).kind, Kind::Unplayable);
}

}  // namespace brevane::test
