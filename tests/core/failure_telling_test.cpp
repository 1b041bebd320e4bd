#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/files/file_lock.h"
#include "support/database_for_tests.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>

#include <sys/resource.h>

namespace brevane::test {
namespace {

db::TableSchema notesTable() {
    db::TableSchema t;
    t.name = QStringLiteral("Notes");
    t.fields = {db::FieldSpec::text(QStringLiteral("Note"), 20)};
    return t;
}

// Another program with a write begun on the report: every read and write of the program waits
// for it, then fails.
std::unique_ptr<db::Database> holdFile(const QString& path) {
    auto other = db::Database::openReport(path);
    other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    return other;
}

}  // namespace

// Whatever window or command meets a failure says it the one way: a file another program holds
// under the held file's own title and sentence, any other failure under the caller's title, in
// plain words after the caller's lead (the disk full is said as such, not in the database's
// words).
TEST(FailureTelling, AHeldFileIsToldAsHeldAndAnyOtherFailureInPlainWords) {
    const BusyTimeout shortWait(20);
    TempReport r;
    const std::unique_ptr<db::Database> other = holdFile(r.path());
    std::optional<db::DbError> held;
    try {
        db::Database::allowHeldFileWaitAgain();
        r.db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    } catch (const db::DbError& e) {
        held = e;
    }
    other->exec(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(held);

    struct Case {
        const char* what;
        std::function<void(const QString& title, const QString& lead)> tell;
        QString title, prompt;
    };
    const QString lead = QStringLiteral("The provider information could not be saved: ");
    const Case cases[] = {
        {"a held file", [&](const QString& t, const QString& l) { TellFailure(*held, t, l); }, "Error: CRF In Use",
         db::Database::heldFileText(r.path())},
        {"a full disk",
         [](const QString& t, const QString& l) {
             TellFailure(db::DbError(QStringLiteral("database or disk is full"), SQLITE_FULL), t, l);
         },
         "Error: Provider Information Not Saved",
         lead + "The disk that holds the report file is full.  Free room on that disk, then try again."},
        {"a failure of another kind",
         [](const QString& t, const QString& l) { TellFailure(std::runtime_error("disk unplugged"), t, l); },
         "Error: Provider Information Not Saved", lead + "disk unplugged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.scope.user->boxes.clear();
        c.tell(QStringLiteral("Error: Provider Information Not Saved"), lead);
        ASSERT_EQ(r.scope.user->boxes.size(), 1u);
        EXPECT_EQ(r.scope.user->boxes[0].title, c.title);
        EXPECT_EQ(r.scope.user->boxes[0].prompt, c.prompt);
    }
}

// A change that fails half-way is undone whole, and told once it is undone: a held file as held
// (the caller's own words are not used), any other failure through the caller's words.
TEST(FailureTelling, AFailedChangeIsUndoneWholeAndToldAfterwards) {
    const BusyTimeout shortWait(20);
    TempReport r;
    r.db().createTable(notesTable());
    auto rows = [&r] { return r.db().scalar(QStringLiteral("SELECT count(*) FROM Notes")).toInt(); };
    auto insertTwice = [&r](const std::function<void()>& between) {
        return TryChange([&] {
            db::Transaction tx(r.db());
            r.db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('first')"));
            between();
            r.db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('second')"));
            tx.commit();
        });
    };
    QStringList toldByCaller;
    auto callerSays = [&toldByCaller](const QString& why) { toldByCaller << why; };

    const ChangeFailure stopped = insertTwice([] { throw std::runtime_error("disk unplugged"); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(rows(), 0);
    stopped.tell(callerSays);
    EXPECT_EQ(toldByCaller, QStringList{"disk unplugged"});
    EXPECT_TRUE(r.scope.user->boxes.empty());

    // Held before the change begins: nothing of it is written.
    toldByCaller.clear();
    std::unique_ptr<db::Database> other = holdFile(r.path());
    db::Database::allowHeldFileWaitAgain();
    const ChangeFailure held = insertTwice([] {});
    other->exec(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(held);
    EXPECT_EQ(rows(), 0);
    held.tell(callerSays);
    EXPECT_TRUE(toldByCaller.isEmpty());
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(r.scope.user->boxes[0].prompt, db::Database::heldFileText(r.path()));

    r.scope.user->boxes.clear();
    const ChangeFailure written = insertTwice([] {});
    EXPECT_FALSE(written);
    written.tell(callerSays);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(toldByCaller.isEmpty());
    EXPECT_TRUE(r.scope.user->boxes.empty());
}

// A file that cannot be read is said in plain words, never as a write the disk refused, and for
// the report with what the preparer can do: a damaged report is replaced by a copy kept elsewhere,
// a disk that did not answer may answer again. Another file (the one imported from) is only named.
TEST(FailureTelling, AFileThatCannotBeReadSaysWhatCanBeDone) {
    TempReport r;
    const QString otherPath = QFileInfo(r.path()).dir().filePath(QStringLiteral("Other.CRF"));
    const std::unique_ptr<db::Database> other = test::CreateReport(otherPath);
    for (db::Database* d : {&r.db(), other.get()}) {
        d->createTable(notesTable());
        db::Transaction tx(*d);
        for (int i = 0; i < 2000; ++i) d->exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('a note of a line')"));
        tx.commit();
    }
    // Another program cuts each file short, as a failing copy or a crash of its own would.
    const auto cutShort = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(2 * 4096));
    };
    cutShort(r.path());
    cutShort(otherPath);
    const auto failureOf = [](db::Database& d) -> QString {
        try {
            d.query(QStringLiteral("SELECT count(*), max(Note) FROM Notes"));
        } catch (const std::exception& e) {
            return PlainFailureText(e);
        }
        return QStringLiteral("read");
    };

    // A command that reads the damaged report: the box the preparer sees.
    EXPECT_FALSE(RunReportingFailure([&r] { r.db().query(QStringLiteral("SELECT count(*), max(Note) FROM Notes")); }));
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt,
              "The command could not be completed: The report file " + r.path() +
                  " cannot be read: it is damaged.  Close it, then open a copy of the report kept elsewhere (a "
                  "backup); the damaged file is left as it is.");
    EXPECT_EQ(failureOf(*other), "The file " + otherPath + " cannot be read: it is damaged.");

    // A disk that did not answer a read, and one that refused a write.
    EXPECT_EQ(PlainFailureText(db::DbError(QStringLiteral("disk I/O error"), SQLITE_IOERR_SHORT_READ, r.path())),
              "The report file " + r.path() +
                  " could not be read: the disk that holds it did not answer.  Make sure that disk is connected and "
                  "working, then try again; should the file still not be read, close the report and open it again.");
    EXPECT_EQ(PlainFailureText(db::DbError(QStringLiteral("disk I/O error"), SQLITE_IOERR_READ, otherPath)),
              "The file " + otherPath + " could not be read: the disk that holds it did not answer.");
    EXPECT_EQ(PlainFailureText(db::DbError(QStringLiteral("disk I/O error"), SQLITE_IOERR_WRITE, r.path())),
              "The report file could not be written: the disk or the folder refused the write.  Make sure that disk "
              "is connected and working, then try again.");
}

// What a change that failed says is left of the report, wherever its file went while it was open:
// one true sentence for that place, with the one way to put the report on disk again. A change
// that meets the file gone names the file, and leaves the rest to that sentence; a command that
// meets it says both together.
TEST(FailureTelling, WhatIsLeftOfTheReportIsSaidTrulyWhereverItsFileWent) {
    struct Case {
        const char* what;
        // Moves the file or its folder as another program would; answers what is said, given the
        // report's path.
        std::function<QString(const QString& path)> change;
    };
    const QString gone = QStringLiteral("the report is unchanged, but no longer on disk: ");
    const Case cases[] = {
        {"at its path", [](const QString&) { return QStringLiteral("the report file is unchanged"); }},
        {"deleted",
         [&](const QString& path) {
             EXPECT_TRUE(QFile::remove(path));
             return gone + "its file was deleted while it was open, and it exists only in Brevane 2088 until Close "
                           "writes it back to " + path;
         }},
        {"replaced by another file",
         [&](const QString& path) {
             EXPECT_TRUE(QFile::remove(path));
             QFile other(path);
             EXPECT_TRUE(other.open(QIODevice::WriteOnly));
             return gone + "its file was replaced by another file while it was open, and it exists only in Brevane "
                           "2088 until Close writes it beside that file";
         }},
        {"deleted with its folder",
         [&](const QString& path) {
             EXPECT_TRUE(QFileInfo(path).dir().removeRecursively());
             return gone + "its file was deleted with its folder while it was open, and it exists only in Brevane "
                           "2088 until Save As writes it to another folder";
         }},
        {"moved within its folder",
         [](const QString& path) {
             const QString to = QFileInfo(path).dir().filePath("Moved.CRF");
             EXPECT_TRUE(QFile::rename(path, to));
             return "the report file is unchanged, at " + QFileInfo(to).canonicalFilePath() +
                    ", where it was moved while it was open; Close writes it back to " + path;
         }},
        {"moved, another file at its path",
         [](const QString& path) {
             const QString to = QFileInfo(path).dir().filePath("Moved.CRF");
             EXPECT_TRUE(QFile::rename(path, to));
             QFile other(path);
             EXPECT_TRUE(other.open(QIODevice::WriteOnly));
             return "the report file is unchanged, at " + QFileInfo(to).canonicalFilePath() +
                    ", where it was moved while it was open; Close writes it beside the file that now stands at " +
                    path;
         }},
        {"moved with its folder, which is gone from its place",
         [](const QString& path) {
             const QString folder = QFileInfo(path).absolutePath();
             EXPECT_TRUE(QDir().rename(folder, folder + "-renamed"));
             return "the report file is unchanged, at " +
                    QFileInfo(folder + "-renamed/" + QFileInfo(path).fileName()).canonicalFilePath() +
                    ", where it was moved while it was open";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        const QString path = home.filePath("reports/Mercy.CRF");
        ASSERT_TRUE(QDir().mkpath(home.filePath("reports")));
        ServicesScope scope;
        ws() = WorkingState{};
        ws().CrfDatabase = test::CreateReport(path);
        ws().setPath(path);
        ws().CrfDatabase->createTable(notesTable());
        FileLock::Outcome outcome = FileLock::Outcome::Failed;
        ws().CrfLock = FileLock::lockExisting(path, &outcome);
        ASSERT_TRUE(ws().CrfLock);

        const QString left = c.change(path);
        EXPECT_EQ(ReportLeftText(QStringLiteral("unchanged")), left);

        const ChangeFailure failure =
            TryChange([] { ws().db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('one')")); });
        if (QString(c.what) == "at its path") {
            EXPECT_FALSE(failure);
        } else {
            EXPECT_EQ(failure.why, "Nothing more can be written to the report file " + path + ".");
            // A command says the same of the report, as it was last written.
            try {
                ws().db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('two')"));
                ADD_FAILURE() << "written into a file that is not at its path";
            } catch (const std::exception& e) {
                QString rest = left;
                rest.replace("the report is unchanged", "The report is as it was last written");
                rest.replace("the report file is unchanged", "The report file is as it was last written");
                EXPECT_EQ(PlainFailureText(e),
                          "Nothing more can be written to the report file " + path + ".  " + rest + ".");
            }
        }
        ws() = WorkingState{};
    }
}

}  // namespace brevane::test

namespace brevane::test {

// A write of the report that runs out of room is told by what ran out, whichever way the engine
// tells it, with what mends it: a file past the limit on a file's size (only ever an I/O error to
// the engine, met as the report grows within a change, or as the change is committed, where the
// engine keeps no system error of its own) as that limit, a full disk as full also where a sync
// found it so; any other I/O error as the disk refusing the write.
TEST(FailureTelling, NoRoomIsToldAsWhatRanOutWhicheverWayTheEngineTellsIt) {
    const QString limit = QStringLiteral("The report file could not be written: the limit on a file's size is "
                                         "reached.  Raise that limit, or copy the report to a disk that takes larger "
                                         "files, then try again.");
    const QString full =
        QStringLiteral("The disk that holds the report file is full.  Free room on that disk, then try again.");
    const QString refused = QStringLiteral("The report file could not be written: the disk or the folder refused the "
                                           "write.  Make sure that disk is connected and working, then try again.");

    TempReport r;
    r.db().createTable(notesTable());
    // Many pages, so that the journal of a change of a few stays within the file's size.
    r.db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                               "INSERT INTO Notes (Note) SELECT 'a note' FROM n"));
    // The change tried with the report's file held to the size it has: what it grows to is written
    // within it once the cache is full, else as it is committed.
    auto grown = [&](int notes) {
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit atItsSize = saved;
        atItsSize.rlim_cur = static_cast<rlim_t>(QFileInfo(r.path()).size());
        ::setrlimit(RLIMIT_FSIZE, &atItsSize);
        const ChangeFailure f = TryChange([&] {
            db::Transaction tx(r.db());
            for (int i = 0; i < notes; ++i)
                r.db().exec(QStringLiteral("INSERT INTO Notes (Note) VALUES ('a note')"));
            tx.commit();
        });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
        return f;
    };
    const ChangeFailure atCommit = grown(400);
    ASSERT_TRUE(atCommit);
    EXPECT_EQ(atCommit.why, limit);
    r.db().exec(QStringLiteral("PRAGMA cache_size = 10"));
    const ChangeFailure within = grown(20000);
    ASSERT_TRUE(within);
    EXPECT_EQ(within.why, limit);

    struct Case {
        const char* what;
        int code, systemError;
        QString said;
    };
    const Case cases[] = {
        {"a sync that found the disk full", SQLITE_IOERR_FSYNC, ENOSPC, full},
        {"a write past the user's share of the disk", SQLITE_IOERR_WRITE, EDQUOT, full},
        {"a sync the disk refused", SQLITE_IOERR_FSYNC, EIO, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlainFailureText(db::DbError(QStringLiteral("disk I/O error"), c.code, {}, c.systemError)), c.said);
    }
}

}  // namespace brevane::test
