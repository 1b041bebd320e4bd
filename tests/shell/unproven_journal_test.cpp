// A journal beside a report that nothing shows to be the report's own change, and one whose program
// is still making its change: what Open asks and says is what is known and no more, a step it gives
// leaves a whole report, and a change under way is waited for, never taken for one cut short.
// Another program is always another process (OtherProgram).

#include "core/db/database.h"
#include "core/db/report_mark.h"
#include "core/files/file_journal.h"
#include "core/files/file_lock.h"
#include "core/files/own_leftovers.h"
#include "core/files/sidecars.h"
#include "file_safety.h"
#include "shell/report_family.h"
#include "shell/report_file.h"
#include "shell/report_judgement_parts.h"
#include "shell/report_leftovers.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/journal_bytes.h"
#include "support/other_program.h"
#include "support/raw_sql.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

class UnprovenJournal : public WholeReportTest {
protected:
    void TearDown() override {
        WholeReportTest::TearDown();
        db::Database::setBusyTimeoutMs(db::Database::kDefaultBusyTimeoutMs);
    }
    std::map<QString, QByteArray> family() const {
        std::map<QString, QByteArray> bytes;
        for (const char* suffix : {"", "-journal"})
            if (QFileInfo::exists(path + suffix)) bytes[QString::fromLatin1(suffix)] = fileBytes(path + suffix);
        return bytes;
    }
    // What the engine's check says of the report file alone, a copy of it with nothing beside it.
    QString checkOfTheFileAlone() {
        const QString alone = scratch.filePath("alone.CRF");
        QFile::remove(alone);
        writeFileBytes(alone, fileBytes(path));
        sqlite3* h = nullptr;
        QString said;
        if (sqlite3_open_v2(QFile::encodeName(alone).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
                const int rc = sqlite3_step(st);
                said = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                                        : QString::fromUtf8(sqlite3_errmsg(h));
            } else {
                said = QString::fromUtf8(sqlite3_errmsg(h));
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
        return said;
    }

    QTemporaryDir scratch;
};

// The files the program's file layer writes, syncs, names or removes while it stands ("write
// /path/.Mercy.CRF.Ab12Cd.open", ...). A journal is played only once a copy of it is written or
// named beside a copy of the report (journalsWritten).
struct FileStepsTaken {
    QStringList steps;
    QStringList journalsWritten() const { return steps.filter(QRegularExpression("^(write|link) .*-journal$")); }
    FileStepsTaken() {
        FileStepHooks::before = [this](const char* step, const QString& path) { steps << step + QString(" ") + path; };
    }
    ~FileStepsTaken() { FileStepHooks::before = nullptr; }
    FileStepsTaken(const FileStepsTaken&) = delete;
    FileStepsTaken& operator=(const FileStepsTaken&) = delete;
};

// A database browser with a cache of two pages, killed in the middle of a change that rewrote the
// row of the report's mark, emptied a table it had filled and changed A, B-1 and the cost-center
// list, leaves a journal that
// holds the mark's page and pages of the change written into the report, which is not whole
// without it. Nothing shows the journal to be the report's own (the program's changes renew the
// mark), so Open asks, saying the report is not whole without it and giving no step that drops the
// journal. Told no, it leaves both byte for byte under a title that says what happened; told yes,
// it takes the change back on a copy: the report is as it was before that change, and the pair as
// found is kept, with what to do with it.
TEST_F(UnprovenJournal, AnotherProgramsChangeThatWroteTheMarksPageIsAskedAndTakenBack) {
    std::map<QString, QByteArray> held;
    {
        OtherProgram other(path);
        other.ok("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
                 "'Deleted ' || i FROM n");
        held = tableFingerprints(path);
        other.ok("PRAGMA cache_size = 2");
        other.ok("BEGIN");
        other.ok("UPDATE ReportMark SET rowid = rowid");
        other.ok("DELETE FROM DeletedCCs");
        other.ok("UPDATE A SET Salaries = 4321, Other = 1234");
        other.ok("UPDATE B1 SET CCNum = CCNum");
        other.ok("UPDATE CostCenters SET CCName = upper(CCName)");
        other.kill();
    }
    const QString journal = path + "-journal";
    ASSERT_TRUE(QFileInfo::exists(journal));
    const QString alone = checkOfTheFileAlone();
    ASSERT_NE(alone, "ok") << "the change wrote nothing that leaves the report damaged alone";
    const auto found = family();

    scope.user->answers = {mb::No};
    const OpenResult declined = OpenReportFile(path, "Brevane");
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    const QString question = scope.user->boxes[0].prompt;
    EXPECT_EQ(scope.user->boxes[0].title, "Unfinished Change Beside the Report");
    EXPECT_TRUE(question.contains(journal + " stands beside the cost report file " + path + ": the journal of a "
                                  "change begun "))
        << question.toStdString();
    EXPECT_TRUE(question.contains("Nothing shows whether it is this report's journal, or came with a copy of the "
                                  "report, an earlier state of it or a backup restored by hand.  Without that journal "
                                  "the report is not whole ("))
        << question.toStdString();
    EXPECT_FALSE(question.contains("out of the folder")) << question.toStdString();
    EXPECT_EQ(declined.kind, OpenResult::NotAReport);
    EXPECT_EQ(declined.title, "CRF Not Opened: Unfinished Change Left As It Was");
    EXPECT_FALSE(declined.message.contains("out of the folder")) << declined.message.toStdString();
    EXPECT_EQ(family(), found);

    scope.user->boxes.clear();
    scope.user->answers = {mb::Yes};
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    const QString asFound = AsFoundNameFor(path, QDate::currentDate(), 1);
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Taken Back");
    // The report was not whole without the journal: it is as it was before that change.
    const QString asFoundName = QFileInfo(asFound).fileName();
    EXPECT_TRUE(r.notice.startsWith("The cost report file " + path + " is open as it was before a change begun "))
        << r.notice.toStdString();
    EXPECT_TRUE(r.notice.endsWith(" that was never finished: without that change's journal the report was not whole, "
                                  "so Brevane 2088 took the change back with it, on a copy it checked.  The report as "
                                  "it was found is kept beside it as " + asFoundName + ", with that journal as " +
                                  asFoundName + "-journal, so that nothing is lost.  Neither is needed to open the "
                                  "report: keep the two until you have checked it, then they may go."))
        << r.notice.toStdString();
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(path), held);
    EXPECT_EQ(fileBytes(asFound), found.at(""));
    EXPECT_EQ(fileBytes(asFound + "-journal"), found.at("-journal"));
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// Another program in the middle of its change, still running, holds the report's reserved lock:
// its journal is in use, not cut short, and the engine would play none of it. Open waits for the
// report as for any file another program holds, counting down, and then says it is in use, asking
// nothing and leaving the report and the journal as they are; the import does the same. Once that
// program has finished its change, Open opens the report as it now stands.
TEST_F(UnprovenJournal, AJournalWhoseProgramStillRunsIsWaitedForAndToldInUse) {
    db::Database::setBusyTimeoutMs(600);
    std::vector<int> countdown;
    int over = 0;
    const db::Database::HeldFileWait shownBefore = db::Database::setHeldFileWait(
        {[&](const QString& file, int secondsLeft) {
             EXPECT_EQ(file, path);
             countdown.push_back(secondsLeft);
         },
         [&] { ++over; }});
    OtherProgram other(path);
    other.ok("PRAGMA cache_size = 2");
    other.ok("BEGIN IMMEDIATE");
    other.ok("UPDATE CostCenters SET CCName = lower(CCName)");
    other.ok("UPDATE A SET Salaries = 4321");
    const QString journal = path + "-journal";
    ASSERT_TRUE(QFileInfo::exists(journal));
    const auto during = family();

    QElapsedTimer waited;
    waited.start();
    const OpenResult r = OpenReportFile(path, "Brevane");
    const qint64 ms = waited.elapsed();
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(r.kind, OpenResult::InUse);
    EXPECT_EQ(r.title, "Error: CRF In Use");
    EXPECT_EQ(r.message, db::Database::heldFileText(path));
    EXPECT_GE(ms, 550);
    ASSERT_FALSE(countdown.empty());
    EXPECT_EQ(countdown.front(), 1);
    EXPECT_EQ(over, 1);
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(family(), during);

    const FileJudgement forImport = JudgeReportFile(path, JudgedFor::Import);
    EXPECT_EQ(forImport.verdict, FileVerdict::Held);
    EXPECT_EQ(forImport.refusal(), Refusal::InUse);
    EXPECT_EQ(family(), during);

    other.ok("COMMIT");
    const OpenResult opened = OpenReportFile(path, "Brevane");
    ASSERT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 4321);
    ws().releaseReport();
    db::Database::setHeldFileWait(shownBefore);
}

// A database browser with one edit pending (BEGIN IMMEDIATE and an update of one row) holds the
// report's reserved lock, and its journal is still a header of zeros, which the engine would take
// no notice of: the change has not reached the file. The report is waited for all the same, as any
// file another program holds, on every road that judges it (Open, the import, a Save As or New onto
// it), and then told in use, nothing changed. Once that program lets go, however it lets go, the
// next Open opens the report as that program left it.
TEST_F(UnprovenJournal, AnEditPendingInAnotherProgramIsWaitedForWhateverItsJournalHoldsYet) {
    db::Database::setBusyTimeoutMs(400);
    int waits = 0;
    const db::Database::HeldFileWait shownBefore =
        db::Database::setHeldFileWait({[&](const QString&, int) {}, [&] { ++waits; }});
    const double before = db::Database::openReport(path, db::Database::Mode::ReadOnly)
                              ->scalar("SELECT Salaries FROM A WHERE LineNum = 5")
                              .toDouble();
    const QString journal = path + "-journal";
    const struct {
        const char* end;
        double salary;  // Salaries on A's line 5 once that program has let go
        const char* noticeTitle;
        const char* noticeEnd;
    } ends[] = {
        {"COMMIT", 4321, "", ""},
        {"ROLLBACK", before, "", ""},
        // Ended in the middle: nothing of its change reached the file, and its journal is the one
        // the engine takes no notice of.
        {nullptr, before, "Unfinished Change Wrote Nothing",
         " was not finished: the program writing it was stopped (ended, or the computer went down) before it wrote "
         "anything into the report, which is as it was last saved.  Its journal "},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.end ? e.end : "killed");
        OtherProgram other(path);
        other.ok("BEGIN IMMEDIATE");
        other.ok("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");
        ASSERT_TRUE(QFileInfo::exists(journal));
        ASSERT_EQ(fileBytes(journal).at(0), 0) << "the journal's header is already written";
        const auto during = family();

        waits = 0;
        QElapsedTimer waited;
        waited.start();
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_GE(waited.elapsed(), 350);
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(r.kind, OpenResult::InUse);
        EXPECT_EQ(r.title, "Error: CRF In Use");
        EXPECT_EQ(r.message, db::Database::heldFileText(path));
        EXPECT_TRUE(scope.user->boxes.empty());
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(family(), during);
        waits = 0;
        EXPECT_EQ(JudgeReportFile(path, JudgedFor::Import).verdict, FileVerdict::Held);
        EXPECT_EQ(ReadyToReplace(path), db::Database::heldFileText(path));
        EXPECT_EQ(waits, 2);
        EXPECT_EQ(family(), during);

        if (e.end)
            other.ok(e.end);
        else
            other.kill();
        const OpenResult opened = OpenReportFile(path, "Brevane");
        ASSERT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
        EXPECT_EQ(opened.noticeTitle, e.noticeTitle);
        if (e.end) {
            EXPECT_EQ(opened.notice, "");
        } else {
            EXPECT_TRUE(opened.notice.startsWith("A change of the cost report file " + path + " begun on "))
                << opened.notice.toStdString();
            EXPECT_TRUE(opened.notice.endsWith(e.noticeEnd + journal + " put nothing back, and is gone."))
                << opened.notice.toStdString();
        }
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), e.salary);
        ws().releaseReport();
        EXPECT_FALSE(QFileInfo::exists(journal));
        db::Database::openReport(path)->exec("UPDATE A SET Salaries = ? WHERE LineNum = 5", {before});
    }
    db::Database::setHeldFileWait(shownBefore);
}

// A page of a file with its four-byte numbers at the offsets given set so.
QByteArray withNumbers(QByteArray page, const std::map<int, std::uint32_t>& numbers) {
    for (const auto& [at, n] : numbers) put32(page, at, n);
    return page;
}

// A journal that states the report had 2^32 - 1 pages as its change began, as its own image of the
// first page does, would make the report a sparse file of 17 TB played back; so would one whose
// image of that page records no size, or is no database header. None puts back more than its own
// images and what the report holds. One that states 2^31 - 2 pages, as its image of the first page
// does, and puts back that last page (zeros) reaches the size it states, but played back it would
// leave that many pages of zeros, which a whole report holds only as free pages, and its first page
// counts none of them free: it cannot make a whole report. Each is refused at once on every road
// that judges the report (Open, which asks nothing, the import, and Save As or New onto it), in
// words true of it, whether it bears the nonce the report's mark names (with the image of the
// mark's page) or is another program's (its first page a commit below the report's), and the
// report and the journal stay byte for byte, alone: nothing grows, and no copy is made. The report
// is whole without it: moved away, as the refusal says, the report opens.
TEST_F(UnprovenJournal, AJournalThatCannotMakeTheReportIsRefusedAtOnceOnEveryRoad) {
    const QString journal = path + "-journal";
    const QByteArray file = fileBytes(path);
    const auto held = tableFingerprints(path);
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    const std::optional<db::ReportMark> mark = db::MarkOnPage(pageOf(file, 2), 2, kPage);
    ASSERT_TRUE(mark && mark->nonce);
    const std::uint32_t counter = db::DatabaseHeader::of(file)->changeCounter, most = 0xffffffffu;
    const std::uint32_t half = 0x7ffffffeu, free = db::BigEndian32(file, 36);
    const QByteArray first = pageOf(file, 1), markPage = pageOf(file, 2), zeros(kPage, '\0');
    QByteArray noHeader = first;
    noHeader.replace(0, 16, QByteArray(16, '\0'));
    const auto beyond = [&](std::uint32_t highest) {
        const QString why = QString("it is the journal of a change begun on a file of 4294967295 pages, where the "
                                    "report holds %1 and the journal puts back no page past page %2")
                                .arg(pages)
                                .arg(highest);
        return journal + " stands beside the cost report file " + path + ", but nothing shows it to be the journal of "
               "a change of " + path + ": " + why + ".  The database engine would play it back into " + path +
               " and write over the report pages of another file, or of " + path + " as it stood at another time.";
    };
    // 2^31 - 2 pages, less those the report holds, the last, put back, and the page of the engine's
    // locks, which no journal writes.
    const QString noWholeReport =
        journal + " stands beside the cost report file " + path + ", but it cannot be the journal of a change of " +
        path + ": " +
        QString("it is the journal of a change begun on a file of 2147483646 pages, where the report holds %1: played "
                "back, %2 of them that neither the report holds nor the journal puts back would be pages of zeros, "
                "where its own image of the report's first page gives a free-page count of %3")
            .arg(pages)
            .arg(half - pages - 2)
            .arg(free) +
        ".  A page of zeros is one a whole report holds only as a free page, so played back it would leave no whole "
        "report.";
    const QString wholeAlone = "  " + path + " is whole without it.  A report restored from a backup, or copied from "
                               "elsewhere, needs no journal of a later change: move " + journal + " out of the folder "
                               "(it may belong to a file kept elsewhere)";
    const QString movedAway = "  " + path + " is whole without it: move " + journal + " out of the folder (it may "
                              "belong to a file kept elsewhere)";
    const struct {
        const char* what;
        QByteArray journal;
        QString said, step;  // the refusal's first sentences, and the step it ends with
    } cases[] = {
        {"with the report's nonce, its image of the first page stating 2^32 - 1 pages",
         journalOf(*mark->nonce, most, {{1, withNumbers(first, {{28, most}})}, {2, markPage}}), beyond(2), wholeAlone},
        {"of another program, its image of the first page a commit below the report's stating 2^32 - 1 pages",
         journalOf(*mark->nonce ^ 0x5a5a5a5au, most,
                   {{1, withNumbers(first, {{24, counter - 1}, {28, most}, {92, counter - 1}})}}),
         beyond(1), wholeAlone},
        {"with the report's nonce, its image of the first page recording no pages",
         journalOf(*mark->nonce, most, {{1, withNumbers(first, {{28, 0}})}, {2, markPage}}), beyond(2), wholeAlone},
        {"with the report's nonce, its image of the first page no database header",
         journalOf(*mark->nonce, most, {{1, noHeader}, {2, markPage}}), beyond(2), wholeAlone},
        {"with the report's nonce, stating 2^31 - 2 pages and putting back that page",
         journalOf(*mark->nonce, half, {{1, withNumbers(first, {{28, half}})}, {2, markPage}, {half, zeros}}),
         noWholeReport, movedAway},
        {"of another program, stating 2^31 - 2 pages and putting back that page",
         journalOf(*mark->nonce ^ 0x5a5a5a5au, half,
                   {{1, withNumbers(first, {{24, counter - 1}, {28, half}, {92, counter - 1}})}, {half, zeros}}),
         noWholeReport, movedAway},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(journal, c.journal);
        scope.user->boxes.clear();
        std::optional<FileStepsTaken> taken(std::in_place);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(taken->journalsWritten(), QStringList()) << "Open";
        EXPECT_TRUE(scope.user->boxes.empty());
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.message, c.said + "  It is not opened; it and " + journal + " are left as they are." + c.step +
                                 ", then try again.");
        EXPECT_FALSE(ws().isOpen());

        taken.emplace();
        const FileJudgement imported = JudgeReportFile(path, JudgedFor::Import);
        EXPECT_EQ(taken->journalsWritten(), QStringList()) << "the import";
        EXPECT_EQ(imported.verdict, FileVerdict::ForeignJournal);
        EXPECT_EQ(imported.sentence, c.said + "  Nothing is imported from it; it and " + journal +
                                         " are left as they are." + c.step + ", then try again.");

        taken.emplace();
        const QString replaced = ReadyToReplace(path);
        EXPECT_EQ(taken->journalsWritten(), QStringList()) << "Save As or New";
        taken.reset();
        EXPECT_EQ(replaced, c.said + "  " + path + " is not replaced; it and " + journal + " are left as they are." +
                                c.step + ".");

        EXPECT_EQ(fileBytes(path), file);
        EXPECT_EQ(fileBytes(journal), c.journal);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
    }
    ASSERT_TRUE(QFile::rename(journal, scratch.filePath("Mercy.CRF-journal")));
    const OpenResult moved = OpenReportFile(path, "Brevane");
    ASSERT_EQ(moved.kind, OpenResult::Opened) << moved.message.toStdString();
    EXPECT_EQ(moved.noticeTitle, "");
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(path), held);
}

// The change of a report whose one free page (its free list's only trunk, zeros, as the engine
// leaves a page it frees while it wipes what it frees) was cut short by a crash that cost the
// report its tail from that page on: its journal, of the report's own change, puts back every page
// past the free one, so that played back that page alone comes out as zeros, as many as the report
// counts free. Open takes the change back, as ever, and the report is as it was. The same journal
// whose image of the first page counts no page free cannot make a whole report: it is refused at
// once, both files byte for byte, and since the report cut short is not whole without it either,
// moving it away is not the step given.
TEST_F(UnprovenJournal, AJournalLeavingAsManyPagesOfZerosAsTheReportCountsFreeIsPlayedAndOneMoreIsRefused) {
    runRawSql(path, "VACUUM; PRAGMA secure_delete = ON; CREATE TABLE Spare (x); INSERT INTO Spare VALUES (1); "
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
                    "'Deleted ' || i FROM n; DROP TABLE Spare");
    const QByteArray whole = fileBytes(path);
    const auto held = tableFingerprints(path);
    const auto pages = static_cast<std::uint32_t>(whole.size() / kPage);
    const std::uint32_t spare = db::BigEndian32(whole, 32);
    ASSERT_EQ(db::BigEndian32(whole, 36), 1u) << "free pages";
    ASSERT_GT(spare, 2u);
    ASSERT_LT(spare, pages);
    ASSERT_EQ(pageOf(whole, spare), QByteArray(kPage, '\0'));
    const std::optional<db::ReportMark> mark = db::MarkOnPage(pageOf(whole, 2), 2, kPage);
    ASSERT_TRUE(mark && mark->nonce);
    std::map<std::uint32_t, QByteArray> images{{2, pageOf(whole, 2)}};
    for (std::uint32_t page = spare + 1; page <= pages; ++page) images[page] = pageOf(whole, page);
    const QByteArray played = journalOf(*mark->nonce, pages, images);
    images[1] = withNumbers(pageOf(whole, 1), {{36, 0}});
    const QByteArray refused = journalOf(*mark->nonce, pages, images);
    const QByteArray cut = whole.left((spare - 1) * kPage);
    const QString journal = path + "-journal";

    writeFileBytes(path, cut);
    writeFileBytes(journal, refused);
    std::optional<FileStepsTaken> taken(std::in_place);
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(taken->journalsWritten(), QStringList());
    taken.reset();
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.startsWith(
        journal + " stands beside the cost report file " + path + ", but it cannot be the journal of a change of " +
        path + ": " +
        QString("it is the journal of a change begun on a file of %1 pages, where the report holds %2: played back, 1 "
                "of them that neither the report holds nor the journal puts back would be pages of zeros, where its "
                "own image of the report's first page gives a free-page count of 0.  ")
            .arg(pages)
            .arg(spare - 1)))
        << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("  It is not opened; it and " + journal + " are left as they are.  Without it " +
                                   path + " is not whole either ("))
        << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("out of the folder")) << r.message.toStdString();
    EXPECT_EQ(fileBytes(path), cut);
    EXPECT_EQ(fileBytes(journal), refused);

    writeFileBytes(journal, played);
    const OpenResult opened = OpenReportFile(path, "Brevane");
    ASSERT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
    EXPECT_EQ(opened.noticeTitle, "Unfinished Change Taken Back");
    ws().releaseReport();
    EXPECT_EQ(tableFingerprints(path), held);
    EXPECT_FALSE(QFileInfo::exists(journal));
}

// A copy of a report that a killed Close left beside it stands with the journal of its making,
// which states 2^32 - 1 pages (the engine, reading the copy, would grow it to 17 TB), or 2^31 - 2
// pages and puts back that last page, zeros (the engine would grow it to 8 TB and leave it no
// whole file). The judge of what a killed run left reads no such copy: it stays with its journal,
// byte for byte, unjudged, saying why, and the Open of the report beside it answers at once.
TEST_F(UnprovenJournal, TheJournalOfACopysMakingThatCannotMakeItIsNotPlayed) {
    const QString name = ".Mercy.CRF.Ab12Cd.compact";
    const QString copy = leaveCompaction(path, dir.path(), name);
    const QByteArray copied = fileBytes(copy);
    const auto pages = static_cast<std::uint32_t>(copied.size() / kPage);
    const std::uint32_t half = 0x7ffffffeu;
    // Its image of the first page bears no application's mark: the copy as it was in its making.
    const QByteArray first = withNumbers(pageOf(copied, 1), {{68, 0}});
    const struct {
        const char* what;
        QByteArray making;
        QString why;
    } cases[] = {
        {"stating 2^32 - 1 pages", journalOf(0x1234567u, 0xffffffffu, {{1, first}}),
         QString("it is the journal of a change begun on a file of 4294967295 pages, where the report holds %1 and the "
                 "journal puts back no page past page 1")
             .arg(pages)},
        // 2^31 - 2 pages, less those the copy holds, the last, put back, and the page of the engine's locks.
        {"stating 2^31 - 2 pages and putting back that page",
         journalOf(0x1234567u, half, {{1, withNumbers(first, {{28, half}})}, {half, QByteArray(kPage, '\0')}}),
         QString("it is the journal of a change begun on a file of 2147483646 pages, where the report holds %1: played "
                 "back, %2 of them that neither the report holds nor the journal puts back would be pages of zeros, "
                 "where its own image of the report's first page gives a free-page count of %3")
             .arg(pages)
             .arg(half - pages - 2)
             .arg(db::BigEndian32(copied, 36))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(copy + "-journal", c.making);
        const QStringList before = filesIn(dir.path());

        std::optional<FileStepsTaken> taken(std::in_place);
        const LeftoversDealtWith dealt = RemoveReportLeftovers(dir.path());
        EXPECT_EQ(taken->steps, QStringList());
        EXPECT_TRUE(dealt.removed.isEmpty());
        EXPECT_TRUE(dealt.kept.empty());
        ASSERT_EQ(dealt.unjudged.size(), 1u);
        EXPECT_EQ(dealt.unjudged[0].why, copy + "-journal stands beside it but is not its journal: " + c.why);
        EXPECT_EQ(filesIn(dir.path()), before);
        EXPECT_EQ(fileBytes(copy), copied);
        EXPECT_EQ(fileBytes(copy + "-journal"), c.making);

        taken.emplace();
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_TRUE(taken->steps.filter(name).isEmpty()) << taken->steps.join(", ").toStdString();
        taken.reset();
        EXPECT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        ws().releaseReport();
        EXPECT_EQ(fileBytes(copy), copied);
        EXPECT_EQ(fileBytes(copy + "-journal"), c.making);
    }
}

}  // namespace
}  // namespace brevane::test
