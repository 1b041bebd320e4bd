// What Open tells of a change cut short that it took back is owed until it has been told: Open
// ended after the journal went and before its notice was shown (while it removed what an earlier
// Open, ended too, had left in the folder, say) leaves the notice to the next Open of the report.
// The Opens ended are copies of the program as it ships (tests/kill_child), ended at each step by
// the tests' preload library.

#include "file_safety.h"
#include "shell/report_file.h"
#include "support/cut_short.h"
#include "support/files.h"
#include "support/kill_steps.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

using Folder = std::map<QString, QByteArray>;

Folder contentsOf(const QString& folder) {
    Folder files;
    for (const QString& name : filesIn(folder)) files[name] = fileBytes(QDir(folder).filePath(name));
    return files;
}

void restore(const QString& folder, const Folder& files) {
    for (const QString& name : filesIn(folder)) QFile::remove(QDir(folder).filePath(name));
    for (const auto& [name, bytes] : files) writeFileBytes(QDir(folder).filePath(name), bytes);
}

// The titles of the boxes a copy of the program printed as it showed them ("box <title><tab>...").
QStringList titlesShown(const QString& output) {
    QStringList titles;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("box "))) titles << line.mid(4).section(QLatin1Char('\t'), 0, 0);
    return titles;
}

// What tells the preparer that the change cut short was taken back.
bool tellsOfTheChange(const QString& title) { return title == QLatin1String("Unfinished Change Taken Back"); }

class NoticeOwed : public WholeReportTest {};

// An entry cut short leaves its journal beside the report; an Open ended as it writes the copy it
// puts the report together on leaves that copy in the folder. The next Open is ended at each of its
// steps, and the report is then opened again: whichever step ended it, the preparer has been told
// that the change was taken back, by the Open ended (before its end) or by the one after it, and the
// report holds what it held before the change, with nothing left beside it.
TEST_F(NoticeOwed, SurvivesAnOpenEndedAtEveryStep) {
    KillChildServer server;
    const QStringList open{QStringLiteral("open"), path};
    // Opened once as the program opens it, so that it holds what every Open brings it up to.
    ASSERT_TRUE(server.run(open, {dir.path()}).done);
    const auto before = tableFingerprints(path);
    CutShort(path,
             {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5",
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
              "INSERT INTO DeletedCCs (LineNum, CCNum, CCName) SELECT 100 + i / 100.0, 100 + i / 100.0, "
              "'Deleted ' || i FROM n"},
             CutAt::AfterItsFirstPage);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    const Folder cutShort = contentsOf(dir.path());

    // The first Open, ended as it first writes the copy of its own.
    const std::vector<Step> whole = StepsOf(server.run(open, {dir.path()}).steps);
    const auto intoCopy = std::find_if(whole.begin(), whole.end(), [](const Step& s) {
        return s.kind == QLatin1String("write") && s.name.endsWith(QLatin1String(".open"));
    });
    ASSERT_NE(intoCopy, whole.end());
    restore(dir.path(), cutShort);
    ASSERT_TRUE(server.run(open, {dir.path(), static_cast<int>(intoCopy->number)}).killed);
    const Folder leftByTheFirst = contentsOf(dir.path());
    ASSERT_EQ(filesIn(dir.path()).filter(QRegularExpression("^\\.Mercy\\.CRF\\.[A-Za-z0-9]{6}\\.open$")).size(), 1)
        << filesIn(dir.path()).join(' ').toStdString();

    // The second, whole, and then ended at each of its steps.
    const ChildRun second = server.run(open, {dir.path()});
    ASSERT_TRUE(second.done) << second.output.toStdString();
    EXPECT_EQ(titlesShown(second.output), QStringList{"Unfinished Change Taken Back"});
    const int steps = static_cast<int>(second.steps.size());
    int toldAfterTheJournalWent = 0;
    for (int step = 1; step <= steps; ++step) {
        restore(dir.path(), leftByTheFirst);
        const ChildRun ended = server.run(open, {dir.path(), step});
        ASSERT_TRUE(ended.killed) << "not ended at step " << step;
        const std::string where = ended.killedAt().toStdString();
        const bool journalGone = !QFile::exists(path + "-journal");

        scope.user->boxes.clear();
        const OpenResult next = NoticeShown(OpenReportFile(path, "Brevane"));
        ASSERT_EQ(next.kind, OpenResult::Opened) << where << ": " << next.message.toStdString();
        ws().releaseReport();
        bool told = tellsOfTheChange(next.noticeTitle) &&
                    next.notice.startsWith("A change of the cost report file " + path + " begun ");
        for (const QString& title : titlesShown(ended.output)) told = told || tellsOfTheChange(title);
        EXPECT_TRUE(told) << where << ": nothing told; the next Open said \"" << next.noticeTitle.toStdString()
                          << "\"";
        toldAfterTheJournalWent += journalGone && tellsOfTheChange(next.noticeTitle);
        EXPECT_TRUE(tableFingerprints(path) == before) << where << ": the report is not as before the change";
        EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"}) << where;
    }
    // The second Open was ended with the journal gone and its notice not yet shown.
    EXPECT_GT(toldAfterTheJournalWent, 0);
}

}  // namespace
}  // namespace brevane::test
