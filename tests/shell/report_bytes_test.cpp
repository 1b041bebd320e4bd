// Bytes around and in a report that no program of the preparer's writes but that another program
// may: a journal whose image of a page holds a record beyond every length, a number beyond every
// line, an index over an expression of its own. Open, the import and the judge of what killed runs
// left refuse such a file or leave it for later, with a sentence that names what they found, and
// leave every file as it was.

#include "file_safety.h"
#include "core/db/file_format.h"
#include "core/files/file_journal.h"
#include "core/files/own_leftovers.h"
#include "shell/report_file.h"
#include "shell/report_judgement.h"
#include "shell/report_leftovers.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/raw_sql.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace brevane::test {
namespace {

void put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A rollback journal the engine would play back, of one page image: its header (the journal's
// mark, one record, a nonce, the file's size in pages, sectors of 512 bytes, the page size), then
// the page's number, its image and the checksum the engine checks.
QByteArray journalOf(std::uint32_t page, const QByteArray& image, std::uint32_t filePages) {
    const std::uint32_t nonce = 0x5eed1234u;
    QByteArray j(512, '\0');
    j.replace(0, 8, QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8));
    put32(j, 8, 1);
    put32(j, 12, nonce);
    put32(j, 16, filePages);
    put32(j, 20, 512);
    put32(j, 24, static_cast<std::uint32_t>(image.size()));
    QByteArray record(4, '\0');
    put32(record, 0, page);
    record += image;
    std::uint32_t sum = nonce;
    for (qsizetype i = image.size() - 200; i > 0; i -= 200) sum += static_cast<unsigned char>(image.at(i));
    record += QByteArray(4, '\0');
    put32(record, record.size() - 4, sum);
    return j + record;
}

// The image of a leaf page of a table with one row whose record's first serial type is 2^64 - 1 (a
// text of 2^63 - 7 bytes, where a few stand), and its second a whole number of one byte after it.
QByteArray leafOfARecordBeyondEveryLength(qsizetype pageSize) {
    QByteArray cell;
    cell += '\x0f';  // the record's size: 15 bytes
    cell += '\x01';  // its rowid
    cell += '\x0b';  // its header: eleven bytes, the first serial type's nine among them
    cell += QByteArray(9, '\xff');
    cell += '\x01';
    cell += "abcd";
    QByteArray page(pageSize, '\0');
    page[0] = 13;
    const qsizetype at = pageSize - cell.size();
    page[3] = 0;
    page[4] = 1;
    page[5] = static_cast<char>(at >> 8);
    page[6] = static_cast<char>(at);
    page[8] = static_cast<char>(at >> 8);
    page[9] = static_cast<char>(at);
    page.replace(at, cell.size(), cell);
    return page;
}

class ReportBytes : public ::testing::Test {
protected:
    void SetUp() override { ws() = WorkingState{}; }
    void TearDown() override { ws() = WorkingState{}; }

    // The journal of a record beyond every length in its image of the report's mark page, beside
    // the file at path.
    static QByteArray plantJournal(const QString& path) {
        const QByteArray file = fileBytes(path);
        const auto header = db::DatabaseHeader::of(file);
        EXPECT_TRUE(header);
        const QByteArray journal = journalOf(2, leafOfARecordBeyondEveryLength(header->pageSize),
                                             static_cast<std::uint32_t>(file.size() / header->pageSize));
        writeFileBytes(path + "-journal", journal);
        return journal;
    }

    ServicesScope scope;
};

}  // namespace

// A journal beside a report whose image of a one-row leaf page holds a record with a serial type
// of 2^64 - 1: the engine would play it into the report, and nothing shows it to be the report's
// own. Open, which may take it back on a copy, and the import refuse the report, naming the journal; the judge of what a killed run
// left leaves a copy with such a journal beside it for later. Every file stays byte for byte.
TEST_F(ReportBytes, AJournalImageOfARecordBeyondEveryLengthIsRefused) {
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    plantJournal(path);
    const QByteArray report = fileHash(path), journal = fileHash(path + "-journal");

    // Nothing shows whose change the journal is, so Open offers to take it back on a copy; the
    // copy it puts back is no whole report, and the report is refused as it was found.
    const QStringList found = filesIn(dir.path());
    const OpenResult opened = OpenReportFile(path, "Brevane");
    EXPECT_NE(opened.kind, OpenResult::Opened);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Unfinished Change of Another Program");
    EXPECT_TRUE(opened.message.contains(path + "-journal")) << opened.message.toStdString();
    EXPECT_TRUE(opened.message.contains("is not whole")) << opened.message.toStdString();
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(filesIn(dir.path()), found);
    const FileJudgement imported = JudgeReportFile(path, JudgedFor::Import);
    EXPECT_EQ(imported.verdict, FileVerdict::OthersJournal);
    EXPECT_TRUE(imported.refused());
    EXPECT_EQ(fileHash(path), report);
    EXPECT_EQ(fileHash(path + "-journal"), journal);

    // A compaction a killed Close left beside a report, with such a journal beside it.
    QTemporaryDir other;
    const QString kept = makeWholeReport(other.path());
    const QString copy = leaveCompaction(kept, other.path(), QStringLiteral(".Mercy.CRF.Ab12Cd.compact"));
    plantJournal(copy);
    const QStringList before = filesIn(other.path());
    const QByteArray copyHash = fileHash(copy), copyJournal = fileHash(copy + "-journal");
    const LeftoversDealtWith dealt = RemoveReportLeftovers(other.path());
    EXPECT_TRUE(dealt.removed.isEmpty());
    EXPECT_TRUE(dealt.kept.empty());
    ASSERT_EQ(dealt.unjudged.size(), 1u);
    EXPECT_EQ(filesIn(other.path()), before);
    EXPECT_EQ(fileHash(copy), copyHash);
    EXPECT_EQ(fileHash(copy + "-journal"), copyJournal);
}

// The header's text-encoding field is a number of 32 bits without a sign: a number no engine
// writes, with its top bit set, is told as it stands.
TEST_F(ReportBytes, TheTextEncodingFieldIsToldWithoutASign) {
    QTemporaryDir dir;
    const QString path = makeWholeReport(dir.path());
    QByteArray bytes = fileBytes(path);
    put32(bytes, 56, 0x80000005u);
    writeFileBytes(path, bytes);
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_EQ(r.message, QStringLiteral("The header of the file %1 gives its text the encoding number 2147483653, which "
                                        "names none, which Brevane 2088 never writes (it keeps every report's text in "
                                        "UTF-8, encoding 1), so another program must have made it; the file is not "
                                        "opened, and is left as it is.")
                             .arg(path));
    EXPECT_EQ(fileBytes(path), bytes);
}

// A cost center or a line whose number is beyond every line another program stored: Open
// refuses the report naming the number as it is stored, never a number made of it.
TEST_F(ReportBytes, ANumberBeyondEveryLineIsToldAsItIsStored) {
    QTemporaryDir dir;
    const QString whole = makeWholeReport(dir.path(), "Whole.CRF");
    const QString path = QDir(dir.path()).filePath("Mercy.CRF");
    const struct {
        const char* what;
        QStringList change;
        const char* told;
    } cases[] = {
        {"a cost center numbered 1e300",
         {"UPDATE CostCenters SET CCNum = 1e300, LineNum = 1e300 WHERE CCNum = 5",
          "UPDATE A SET CCNum = 1e300, LineNum = 1e300 WHERE CCNum = 5"},
         "1e+300"},
        {"a cost center numbered -1e300 on line 5", {"UPDATE CostCenters SET CCNum = -1e300 WHERE CCNum = 5"},
         "-1e+300"},
        {"a row of A on line 2e19", {"UPDATE A SET LineNum = 2e19 WHERE CCNum = 5"}, "2e+19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        runRawSql(path, c.change.join(";"));
        const QByteArray before = fileHash(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_TRUE(r.message.contains(QString::fromLatin1(c.told))) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("92233720368547758")) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("90000000000000000")) << r.message.toStdString();
        EXPECT_EQ(fileHash(path), before);
        EXPECT_FALSE(ws().isOpen());
    }
}

// An index another program added over an expression of its own, or over the rows that meet a
// condition: the engine works it out at every write of the table, and such an expression may fail
// every entry ("integer overflow"). Open and the import refuse the report as they refuse a trigger
// or view the program does not make, naming it, and leave the file as it is.
TEST_F(ReportBytes, AnIndexOverAnExpressionOfAnotherProgramsIsRefused) {
    QTemporaryDir dir;
    const QString whole = makeWholeReport(dir.path(), "Whole.CRF");
    const QString path = QDir(dir.path()).filePath("Mercy.CRF");
    const struct {
        const char* what;
        const char* index;
        const char* named;
    } cases[] = {
        {"over an expression",
         "CREATE INDEX Overflowing ON A (abs(CASE WHEN Salaries > 0 THEN -9223372036854775807 - 1 ELSE 0 END))",
         "index \"Overflowing\" on table A"},
        {"over the rows that meet a condition",
         "CREATE INDEX Some ON G (LineNum) WHERE abs(CASE WHEN Col_1 > 0 THEN -9223372036854775807 - 1 ELSE 0 END) "
         "> 0",
         "index \"Some\" on table G"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        runRawSql(path, c.index);
        const QByteArray before = fileHash(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.message, QStringLiteral("The file %1 holds database objects that Brevane 2088 does not make: %2.  "
                                            "Another program has added them, and they would run with Brevane 2088's "
                                            "own work on the report, so the file is not opened; it is left as it is.")
                                 .arg(path, c.named));
        const FileJudgement imported = JudgeReportFile(path, JudgedFor::Import);
        EXPECT_EQ(imported.verdict, FileVerdict::ForeignObjects);
        EXPECT_EQ(fileHash(path), before);

        // Added while the report is open, it stops the next write, which leaves the file as it is.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        auto report = db::Database::openReport(path);
        runRawSql(path, c.index);
        const QByteArray added = fileHash(path);
        EXPECT_THROW(report->exec("UPDATE A SET Salaries = 100 WHERE CCNum = 5"), db::ForeignSchema);
        EXPECT_THROW(report->exec("UPDATE G SET Col_1 = 100 WHERE LineNum = 1"), db::ForeignSchema);
        EXPECT_EQ(fileHash(path), added);
    }
}

}  // namespace brevane::test
