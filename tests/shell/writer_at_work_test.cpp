// Another program at work on a report (a script, a sync tool or a database browser writing small
// changes): what the engine gives for a moment as that program's change comes and goes (its journal
// gone between a look and a read, a reader's READONLY_ROLLBACK, a held file) is waited for and
// looked at again, never told as damage or as a change cut short. Another program is always
// another process (OtherProgram).

#include "file_safety.h"
#include "shell/report_family.h"
#include "shell/report_file.h"
#include "shell/report_judgement.h"
#include "support/disk_syncs.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/other_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <set>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

const char* const kChange = "UPDATE Master SET Extra_16 = coalesce(Extra_16, 0) + 1";

class WriterAtWork : public WholeReportTest {
protected:
    // Extra_16 of the identity record as the file holds it, read by a connection of the engine's own.
    long long counted() {
        sqlite3* h = nullptr;
        long long value = -1;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "SELECT coalesce(Extra_16, 0) FROM Master", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                value = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
        return value;
    }
    QStringList filesBeside() { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

// A script committing one small change every two milliseconds, refused whenever Open's read holds
// the file, while the report is opened a hundred times: every Open opens the report, with no box
// and no notice, or tells it in use; none tells it damaged or tells of a change cut short. Open
// changes nothing: every change the script committed is in the file, and nothing stands beside it.
TEST_F(WriterAtWork, EveryOpenOpensTheReportOrTellsItInUse) {
    OtherProgram writer(path);
    ASSERT_TRUE(writer.send(QStringLiteral(".commit-every 2 ") + kChange));
    // The script's count as each Open that opened the report found it.
    std::set<long long> found;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const OpenResult r = OpenReportFile(path, "Brevane");
        if (r.kind == OpenResult::Opened) {
            found.insert(ws().db().scalar("SELECT coalesce(Extra_16, 0) FROM Master").toInt());
            EXPECT_EQ(r.notice, "") << r.noticeTitle.toStdString();
            EXPECT_EQ(r.recovered, "");
        } else {
            EXPECT_EQ(r.kind, OpenResult::InUse) << r.title.toStdString() << ": " << r.message.toStdString();
            EXPECT_EQ(r.message, db::Database::heldFileText(path));
        }
        EXPECT_TRUE(scope.user->boxes.empty());
        scope.user->boxes.clear();
        ws().releaseReport();
    }
    ASSERT_TRUE(writer.send("stop"));
    const QStringList answer = writer.answer();
    ASSERT_EQ(answer.value(answer.size() - 1), "ok") << answer.join('\n').toStdString();
    const long long committed = answer.value(0).section('|', 1, 1).toLongLong();
    EXPECT_GT(found.size(), 10u) << "the script was not at work while the report was opened";
    EXPECT_EQ(counted(), committed);
    EXPECT_EQ(filesBeside(), QStringList({"Mercy.CRF"}));
}

// The instants the script above meets now and then, made exact: the other program ends its change
// (its journal goes, and its hold) just as the program looks at whether a program holds the file,
// after it has seen the journal: an edit pending (the journal's header not yet written), or a
// change larger than that program's cache, which has written pages of the file (the header
// written, as in a journal cut short). Each road that judges the file looks again once the family
// is still and takes the file as that program left it; the engine's own reader, met so, answers
// READONLY_ROLLBACK, which the program reads as a file held for a moment, not as damage.
TEST_F(WriterAtWork, AJournalGoneBetweenTheLookAndTheReadIsLookedAtAgain) {
    const CountingFileLayer layer;
    const long long before = counted();
    const QString journal = path + "-journal";
    enum class Road { Open, Import, Replace, EnginesReader };
    const struct {
        const char* what;
        Road road;
        bool spilled;     // the change has written pages of the file, and its journal's header
        const char* end;  // how that program ends its change at the look
        long long after;  // Extra_16 once it has
    } cases[] = {
        {"an edit pending, committed: Open", Road::Open, false, "COMMIT", before + 1},
        {"an edit pending, committed: the import", Road::Import, false, "COMMIT", before + 2},
        {"an edit pending, committed: Save As onto it", Road::Replace, false, "COMMIT", before + 3},
        {"an edit pending, undone: Open", Road::Open, false, "ROLLBACK", before + 3},
        {"a change in the file, undone: Open", Road::Open, true, "ROLLBACK", before + 3},
        {"a change in the file, undone: the import", Road::Import, true, "ROLLBACK", before + 3},
        {"a change in the file, undone: Save As onto it", Road::Replace, true, "ROLLBACK", before + 3},
        {"an edit pending, undone: the engine's own reader", Road::EnginesReader, false, "ROLLBACK", before + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram other(path);
        if (c.spilled) other.ok("PRAGMA cache_size = 10");
        other.ok("BEGIN IMMEDIATE");
        other.ok(kChange);
        if (c.spilled)
            other.ok("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                     "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
                     "'Deleted ' || i FROM n");
        ASSERT_TRUE(QFileInfo::exists(journal));
        // The engine writes a journal's header before the first page of the file it writes.
        ASSERT_EQ(fileBytes(journal).startsWith(char(0xd9)), c.spilled);
        // The first look at the report's reserved lock: that program ends its change just before.
        bool ended = false;
        OnDatabaseFileLockLook([&](const char* file) {
            if (ended || !QString::fromUtf8(file).endsWith("/Mercy.CRF")) return;
            ended = true;
            other.ok(c.end);
        });
        switch (c.road) {
        case Road::Open: {
            const OpenResult r = OpenReportFile(path, "Brevane");
            ASSERT_EQ(r.kind, OpenResult::Opened) << r.title.toStdString() << ": " << r.message.toStdString();
            EXPECT_EQ(r.notice, "") << r.noticeTitle.toStdString();
            EXPECT_TRUE(scope.user->boxes.empty());
            EXPECT_EQ(ws().db().scalar("SELECT coalesce(Extra_16, 0) FROM Master").toInt(), c.after);
            ws().releaseReport();
            break;
        }
        case Road::Import: {
            const FileJudgement j = JudgeReportFile(path, JudgedFor::Import);
            EXPECT_EQ(j.verdict, FileVerdict::Sound) << j.sentence.toStdString();
            break;
        }
        case Road::Replace: EXPECT_EQ(ReadyToReplace(path), ""); break;
        case Road::EnginesReader: {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            sqlite3_extended_result_codes(h, 1);
            const int code = sqlite3_exec(h, "SELECT count(*) FROM Master", nullptr, nullptr, nullptr);
            sqlite3_close(h);
            EXPECT_EQ(code, SQLITE_READONLY_ROLLBACK);
            EXPECT_EQ(db::ReadEngineCode(code), db::EngineCode::Held);
            break;
        }
        }
        OnDatabaseFileLockLook(nullptr);
        EXPECT_TRUE(ended) << "nothing looked at whether a program holds the report";
        EXPECT_EQ(counted(), c.after);
        EXPECT_EQ(filesBeside(), QStringList({"Mercy.CRF"}));
    }
}

// A program whose changes keep coming and going as Open looks (each edit it begins is undone just as
// Open looks at whether a program holds the file, and the next begun while Open waits) never lets
// the family be still: Open waits for it as for any held file, counting the wait down, and then
// says the report is in use, nothing changed and nothing left beside it.
TEST_F(WriterAtWork, AFamilyThatIsNeverStillIsWaitedForAndToldInUse) {
    const CountingFileLayer layer;
    const long long before = counted();
    const BusyTimeout shortWait(300);
    OtherProgram other(path);
    bool pending = false;
    const auto begin = [&] {
        other.ok("BEGIN IMMEDIATE");
        other.ok(kChange);
        pending = true;
    };
    int countedDown = 0;
    const db::Database::HeldFileWait shownBefore = db::Database::setHeldFileWait({[&](const QString& file, int) {
                                                                                      EXPECT_EQ(file, path);
                                                                                      ++countedDown;
                                                                                      if (!pending) begin();
                                                                                  },
                                                                                  [] {}});
    OnDatabaseFileLockLook([&](const char* file) {
        if (!pending || !QString::fromUtf8(file).endsWith("/Mercy.CRF")) return;
        other.ok("ROLLBACK");
        pending = false;
    });
    begin();
    QElapsedTimer waited;
    waited.start();
    const OpenResult r = OpenReportFile(path, "Brevane");
    const qint64 took = waited.elapsed();
    OnDatabaseFileLockLook(nullptr);
    db::Database::setHeldFileWait(shownBefore);
    if (pending) other.ok("ROLLBACK");
    EXPECT_EQ(r.kind, OpenResult::InUse) << r.title.toStdString() << ": " << r.message.toStdString();
    EXPECT_EQ(r.message, db::Database::heldFileText(path));
    EXPECT_GT(countedDown, 3);
    EXPECT_GE(took, 250);
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(counted(), before);
    EXPECT_EQ(filesBeside(), QStringList({"Mercy.CRF"}));
}

}  // namespace
}  // namespace brevane::test
