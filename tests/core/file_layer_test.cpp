// What the file layer costs in disk syncs: a file made beside its name costs its own data and
// one sync of its folder when it takes the name, and its journal costs nothing more, but for a
// file that may be the only copy of a report, whose journal reaches the disk first.
// The mark the journal recorded stays with the file once it has its name.

#include "core/files/beside_file.h"
#include "core/files/file_create.h"
#include "core/files/file_journal.h"
#include "core/files/file_lock.h"
#include "core/files/own_leftovers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/stat.h>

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

// The looks at a folder for what the program left in it take only the hidden regular files named
// as journals, in the order QDir gives names: no link, folder or pipe of such a name, no name
// shown to the preparer, nothing else among the reports beside them.
TEST(FileLayer, AFolderIsLookedAtForTheProgramsJournalsByTheirNamesAlone) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const char* name : {".R.CRF.Ab12Cd.compact.brevane-journal", ".b.brevane-journal", ".B.brevane-journal",
                             ".a.brevane-journal", "R.CRF.brevane-journal", ".R.CRF.Ab12Cd.part", "R.CRF",
                             ".brevane-journal.bak"}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (int i = 0; i < 50; ++i) {
        QFile f(folder.filePath(QStringLiteral("Report %1.CRF").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(folder.filePath(".a.brevane-journal"), folder.filePath(".link.brevane-journal")));
    ASSERT_TRUE(folder.mkdir(".folder.brevane-journal"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(".pipe.brevane-journal")).constData(), 0600), 0);
    const QStringList expected{".B.brevane-journal", ".R.CRF.Ab12Cd.compact.brevane-journal", ".a.brevane-journal",
                               ".b.brevane-journal"};
    EXPECT_EQ(HiddenJournalNamesIn(dir.path()), expected);
    // The names QDir gives of the same folder, as the looks took them before.
    QStringList fromQDir;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        if (name.startsWith('.') && name.endsWith(BesideFileJournal::nameFor({}))) fromQDir << name;
    EXPECT_EQ(fromQDir, expected);
    EXPECT_TRUE(HiddenJournalNamesIn(folder.filePath("no such folder")).isEmpty());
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

namespace {

// Has the file layer's steps of one kind at paths that end so fail with the error, the first
// `times` of them only, as a disk reports a failed write-back to one sync alone; lifted as it goes.
struct FailingSteps {
    FailingSteps(const char* step, const QString& pathEnd, int error, int times = 1) {
        FileStepHooks::fails = [=, left = times](const char* s, const QString& path) mutable {
            if (std::strcmp(s, step) != 0 || !path.endsWith(pathEnd) || left == 0) return 0;
            --left;
            return error;
        };
    }
    ~FailingSteps() { FileStepHooks::fails = nullptr; }
    FailingSteps(const FailingSteps&) = delete;
    FailingSteps& operator=(const FailingSteps&) = delete;
};

// An earlier print under the name, which a file that never took the name leaves as it was.
void writeEarlierPrint(const QString& path) {
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier print\r\n");
}

// The earlier print stands alone in its folder: nothing of the new file is left beside it.
void expectEarlierPrintAlone(const QString& path) {
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier print\r\n");
    EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
}

}  // namespace

// A file whose write or sync failed never takes a name: the system tells a failed write-back to
// the first sync that meets it and to no later one, so the sync before the rename, which the disk
// would let pass, is not asked again. The cause is told in the words of every failed write, and an
// earlier file under the name stays as it was.
TEST(FileLayer, AFileWhoseWriteOrSyncFailedNeverTakesAName) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("A.prt");
    struct Case {
        const char* what;
        const char* step;
        int error;
        // Meets the failure before the rename is asked for; false when it did not.
        std::function<bool(BesideFile&)> before;
        const char* cause;
    };
    const Case cases[] = {
        {"a sync beside the windows", "sync", EIO,
         [](BesideFile& f) {
             std::function<int()> toDisk = f.syncLater();
             int error = 0;
             std::thread([&] { error = toDisk(); }).join();
             return error == 0;
         },
         "Input/output error"},
        {"a sync on the windows' thread", "sync", EIO, [](BesideFile& f) { return f.sync(); }, "Input/output error"},
        {"a write of its data", "write", ENOSPC, [](BesideFile& f) { return f.append("page\r\n", nullptr, false); },
         "the disk is full"},
        {"a write past the limit on a file's size", "write", EFBIG,
         [](BesideFile& f) { return f.append("page\r\n", nullptr, false); }, "the limit on a file's size is reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        writeEarlierPrint(path);
        auto made = BesideFile::create(path, "part");
        ASSERT_TRUE(made);
        QStringList syncsAsked;
        FileStepHooks::before = [&](const char* step, const QString& at) {
            if (std::strcmp(step, "sync") == 0 && at == made->path()) syncsAsked << at;
        };
        {
            const FailingSteps failing(c.step, ".part", c.error);
            EXPECT_FALSE(c.before(*made));
        }
        const int asked = int(syncsAsked.size());
        QString why;
        EXPECT_FALSE(made->renameOver(path, &why));
        EXPECT_EQ(why, c.cause);
        bool taken = false;
        EXPECT_FALSE(made->renameToFree(QDir(dir.path()).filePath("B.prt"), &taken, &why));
        EXPECT_FALSE(taken);
        EXPECT_EQ(why, c.cause);
        // Nothing took a sync after the failure for one that mends it.
        EXPECT_EQ(syncsAsked.size(), asked);
        FileStepHooks::before = nullptr;
        EXPECT_EQ(made->descriptor() >= 0, true);
        made.reset();
        expectEarlierPrintAlone(path);
    }
}

// A disk that refuses the name of a file made without one stops the file, told as any refused
// write; only a system that gives such a file no name (no /proc, a file system without second
// names) has it made under its name instead, holding the same bytes.
TEST(FileLayer, ANameTheDiskRefusesStopsTheFileItWasFor) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(".A.prt.Ab12Cd.part.brevane-journal");
    const struct {
        int error;
        const char* why;  // empty: made under its name
    } cases[] = {{EIO, "Input/output error"}, {ENOSPC, "the disk is full"}, {ENOENT, ""}, {EPERM, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        QFile::remove(path);
        bool taken = true;
        QString why;
        std::unique_ptr<FileLock> made;
        {
            const FailingSteps failing("link", ".brevane-journal", c.error);
            made = CreateFileHolding(path, "journal bytes", &taken, &why, false);
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(bool(made), *c.why == 0);
        if (!made) {
            EXPECT_EQ(why, QString(c.why));
        }
        QFile f(path);
        EXPECT_EQ(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)"),
                  *c.why == 0 ? QByteArray("journal bytes") : QByteArray("(none)"));
    }
}

// A file of the program's own removed before it took its name goes with what the database engine
// kept beside it (the journal of a change of the copy); what cannot be removed stays named by the
// file's journal, so that the next look at the folder's leftovers removes it, and only then the
// journal. Where a removal fails at that look too, both stay for the one after.
TEST(FileLayer, WhatStaysOfARemovedCopyStaysNamedUntilItIsGone) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString report = folder.filePath("R.CRF");
    const auto noneJudged = [](const Leftover&, QString*) { return LeftoverVerdict::NoReport; };
    const auto filesLeft = [&] { return folder.entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    struct Case {
        const char* what;
        // Of the engine's journal beside the copy: as the copy is removed, again as it is let go,
        // and at the look.
        int failingRemovals;
        QStringList afterRemoval, afterFirstLook;
    };
    for (const Case& c : {Case{"removed with the copy", 0, {}, {}},
                          Case{"left by a failed removal", 2, {"journal", "engine"}, {}},
                          Case{"left again at the first look", 3, {"journal", "engine"}, {"journal", "engine"}}}) {
        SCOPED_TRACE(c.what);
        auto copy = BesideFile::create(report, "compact");
        ASSERT_TRUE(copy);
        const QString engines = copy->path() + "-journal";
        const QString journal = folder.filePath(BesideFileJournal::nameFor(QFileInfo(copy->path()).fileName()));
        QFile side(engines);
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
        side.write(QByteArray(512, 'j'));
        side.close();
        const auto named = [&](const QStringList& kinds) {
            QStringList names;
            if (kinds.contains("engine")) names << QFileInfo(engines).fileName();
            if (kinds.contains("journal")) names << QFileInfo(journal).fileName();
            names.sort();
            return names;
        };
        {
            const FailingSteps failing("unlink", "-journal", EIO, c.failingRemovals);
            EXPECT_EQ(copy->removeIfOurs(), c.failingRemovals == 0);
            copy.reset();
            EXPECT_EQ(filesLeft(), named(c.afterRemoval));
            RemoveOwnLeftovers(folder.path(), noneJudged);
            EXPECT_EQ(filesLeft(), named(c.afterFirstLook));
        }
        RemoveOwnLeftovers(folder.path(), noneJudged);
        EXPECT_EQ(filesLeft(), QStringList());
    }
}

// A step the disk refuses on a file's way to its name stops it, whatever the file: the link that
// names a journal made without a name (only a system without /proc makes it named instead), the
// block its journal records once the file is whole. A folder that cannot make the new name last
// once the file has it cannot be undone, and is kept for the command to tell.
TEST(FileLayer, ADiskThatRefusesAStepOnTheWayToANameIsToldNotPassedOver) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString path = folder.filePath("A.prt");
    const auto filesLeft = [&] { return folder.entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    {
        const FailingSteps failing("link", ".brevane-journal", EIO);
        QString why;
        errno = 0;
        EXPECT_FALSE(BesideFile::create(path, "part", &why));
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(why, "Input/output error");
        EXPECT_EQ(filesLeft(), QStringList());
    }
    // A journal that cannot record its file as whole keeps the file from its name, told as the
    // disk's refusal: an earlier file of the name stays as it was, nothing of the new one beside it.
    const struct {
        int error;
        const char* why;
    } refused[] = {{ENOSPC, "the disk is full"},
                   {EIO, "Input/output error"},
                   {EFBIG, "the limit on a file's size is reached"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        writeEarlierPrint(path);
        auto made = BesideFile::create(path, "part");
        ASSERT_TRUE(made);
        ASSERT_TRUE(made->append("new print\r\n", nullptr, false));
        QString why;
        {
            const FailingSteps failing("write", ".brevane-journal", r.error);
            EXPECT_FALSE(made->renameOver(path, &why));
        }
        EXPECT_EQ(why, QString(r.why));
        made.reset();
        expectEarlierPrintAlone(path);
    }
    auto made = BesideFile::create(path, "part");
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->append("new print\r\n", nullptr, false));
    {
        const FailingSteps failing("sync", QFileInfo(dir.path()).fileName(), EIO);
        EXPECT_TRUE(made->renameOver(path));
    }
    EXPECT_EQ(made->nameNotMadeSure(), EIO);
    EXPECT_TRUE(made->isAt(path));
    EXPECT_EQ(filesLeft(), QStringList{"A.prt"});
}
