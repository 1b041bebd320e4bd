// What the file layer costs in disk syncs: a file made beside its name costs its own data and
// one sync of its folder when it takes the name, and its journal costs nothing more, but for a
// file that may be the only copy of a report, whose journal reaches the disk first.
// The mark the journal recorded stays with the file once it has its name.

#include "core/files/beside_file.h"
#include "core/files/file_create.h"
#include "core/files/file_journal.h"
#include "core/files/file_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevane;

TEST(FileLayer, AFileMadeBesideItsNameCostsItsDataAndOneFolderSync) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        bool mayBeOnlyCopy;
        long long syncs;
    };
    const Case cases[] = {
        {"a print or a compaction", false, 2},
        {"a report that may be the only copy", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(dir.path()).filePath("A.prt");
        const long long before = FileSyncCount();
        auto made = BesideFile::create(path, "part");
        ASSERT_TRUE(made);
        made->setMayBeOnlyCopy(c.mayBeOnlyCopy);
        QFile f;
        ASSERT_TRUE(f.open(made->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle));
        f.write("page after page\r\n");
        f.close();
        ASSERT_TRUE(made->renameOver(path));
        EXPECT_EQ(FileSyncCount() - before, c.syncs);
        // What the journal recorded of it stays to compare with what is read of it later.
        EXPECT_EQ(made->wholeMark(), MarkOf(path));
        EXPECT_EQ(made->wholeMark().size, 17);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"A.prt"});
    }

    // A file that must be on the disk with its name before anything else happens (the journal of
    // an ECR pair) costs its data and its folder; one that need not, nothing.
    bool taken = false;
    long long before = FileSyncCount();
    ASSERT_TRUE(CreateFileHolding(QDir(dir.path()).filePath("synced"), "bytes", &taken));
    EXPECT_EQ(FileSyncCount() - before, 2);
    before = FileSyncCount();
    ASSERT_TRUE(CreateFileHolding(QDir(dir.path()).filePath("unsynced"), "bytes", &taken, nullptr, false));
    EXPECT_EQ(FileSyncCount() - before, 0);
}

// The journal of a copy names the file it copies, by its whole path; the journal of the earlier
// version, which names none, is read as before; and one that names something that is no whole
// path is none of the program's.
TEST(FileLayer, AJournalNamesTheFileItsCopyCopies) {
    BesideFileJournal j;
    j.fileName = QStringLiteral(".Other.CRF.Ab12Cd.part");
    j.source = QStringLiteral("/home/preparer/Reports 2026/Mercy%1.CRF");
    QByteArray bytes = j.firstBlock();
    j.whole = FileMark{4096, "abc"};
    bytes += j.wholeBlock(bytes);
    const auto read = BesideFileJournal::read(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fileName, j.fileName);
    EXPECT_EQ(read->source, j.source);
    EXPECT_EQ(read->whole, j.whole);

    const QByteArray earlier = JournalBlock({}, "Brevane 2088 file journal 1\nfile .Other.CRF.Ab12Cd.part\n");
    const auto old = BesideFileJournal::read(earlier);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->fileName, j.fileName);
    EXPECT_EQ(old->source, QString());
    EXPECT_FALSE(old->whole.exists());

    for (const QByteArray& source : {QByteArray("Mercy.CRF"), QByteArray("%2Fa%0Ab"), QByteArray()})
        EXPECT_FALSE(BesideFileJournal::read(
            JournalBlock({}, "Brevane 2088 file journal 1\nfile .Other.CRF.Ab12Cd.part\nsource " + source + "\n")))
            << source.toStdString();
}
