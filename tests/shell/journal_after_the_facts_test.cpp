// Another program's change cut short after Open has read what stands at and beside the report, and
// before it reads the file: the journal that change leaves is a fact like any other. The engine's
// connection that is to check the file would play it back on its own as it first reads the file;
// Open judges the family again instead, and asks whether to take that change back (or tells the
// file as in use), never playing it unasked. The other program is another process (OtherProgram).

#include "core/db/file_hold.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "shell/report_judgement.h"
#include "support/other_program.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

class JournalAfterTheFacts : public WholeReportTest {
protected:
    void TearDown() override {
        JudgementHooks::afterFacts = nullptr;
        WholeReportTest::TearDown();
    }
};

// The report as Close left it (read on one connection without its values checked again) and one
// that is checked whole: at the first Open the question is asked about the journal left between
// the facts and the first read, and answered No, which leaves the report and that journal byte for
// byte as the kill left them; asked again at the next Open and answered Yes, the change is taken
// back on a copy: the report holds what it held before that change.
TEST_F(JournalAfterTheFacts, IsAskedAboutAndNeverPlayedUnasked) {
    for (const bool asClosed : {true, false}) {
        SCOPED_TRACE(asClosed ? "a report as Close left it" : "a report checked whole");
        QTemporaryDir folder;
        const QString report = folder.filePath("Mercy.CRF");
        const QString journal = report + "-journal";
        ASSERT_TRUE(QFile::copy(path, report));
        if (asClosed) {
            ASSERT_EQ(OpenReportFile(report, "Brevane").kind, OpenResult::Opened);
            ASSERT_TRUE(CloseReportFile().compacted);
        }
        const auto before = tableFingerprints(report);
        QByteArray leftReport, leftJournal;
        bool killed = false;
        JudgementHooks::afterFacts = [&](const QString& judged) {
            if (judged != report || killed) return;
            killed = true;
            KillInTheMiddleOfAChange(report);
            leftReport = fileHash(report);
            leftJournal = fileHash(journal);
        };
        scope.user->boxes.clear();
        scope.user->answers = {mb::No};
        const OpenResult refused = OpenReportFile(report, "Brevane");
        JudgementHooks::afterFacts = nullptr;
        ASSERT_TRUE(killed);
        ASSERT_FALSE(leftJournal.isEmpty()) << "the other program left no journal";
        ASSERT_EQ(scope.user->boxes.size(), 1u) << "the journal was played back unasked";
        EXPECT_EQ(scope.user->boxes[0].title, "Unfinished Change of Another Program");
        EXPECT_TRUE(scope.user->boxes[0].prompt.startsWith(journal + " stands beside the cost report file " + report))
            << scope.user->boxes[0].prompt.toStdString();
        EXPECT_EQ(refused.kind, OpenResult::NotAReport);
        EXPECT_EQ(refused.title, "CRF Not Opened: Unfinished Change Left As It Was");
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(fileHash(report), leftReport);
        EXPECT_EQ(fileHash(journal), leftJournal);

        scope.user->boxes.clear();
        scope.user->answers = {mb::Yes};
        const OpenResult taken = OpenReportFile(report, "Brevane");
        ASSERT_EQ(taken.kind, OpenResult::Opened) << taken.message.toStdString();
        EXPECT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(taken.noticeTitle, "Unfinished Change Played Back");
        ws().releaseReport();
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_TRUE(tableFingerprints(report) == before) << "the report is not as before the change cut short";
    }
}

// The hold Open reads the file under keeps every other writer out for as long as it lives, also once
// the file layer has looked at the report's header again, as the engine's connection does as it
// opens the file: a handle of the file closed meanwhile would have let the hold go.
TEST_F(JournalAfterTheFacts, TheReadHoldKeepsOtherWritersOut) {
    const auto before = tableFingerprints(path);
    {
        const db::FileReadHold hold(path);
        ASSERT_TRUE(hold.held()) << hold.code();
        QString why;
        ASSERT_TRUE(db::Database::isReportFile(path, &why)) << why.toStdString();
        OtherProgram other(path);
        const QStringList answer = other.run("UPDATE A SET Salaries = 2222 WHERE LineNum = 5");
        EXPECT_TRUE(answer.value(answer.size() - 1).startsWith("error 5 ")) << answer.join('\n').toStdString();
    }
    EXPECT_TRUE(tableFingerprints(path) == before) << "another program wrote the report while it was held";
}

}  // namespace
}  // namespace brevane::test
