// What Open tells of a change cut short that it took back is owed until it has been told: Open
// ended after the journal went and before its notice was shown (while it removed what an earlier
// Open, ended too, had left in the folder, say) leaves the notice to the next Open of the report.
// The Opens ended are copies of the program as it ships (tests/kill_child), ended at each step by
// the tests' preload library; a notice is told only of the report it was kept for. A disk that
// refuses a step is the file layer's own step failed (FileStepHooks), the database engine's file
// layer as it ships.

#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "support/cut_short.h"
#include "support/files.h"
#include "support/kill_steps.h"
#include "support/raw_sql.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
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

// The text of the box a copy of the program showed under the title, as it printed it (a backslash
// doubled, a line end as a backslash and "n"); empty when it showed none.
QString textShown(const QString& output, const QString& title) {
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("box ") + title + QLatin1Char('\t'))) continue;
        const QString written = line.section(QLatin1Char('\t'), 1);
        QString text;
        for (qsizetype i = 0; i < written.size(); ++i) {
            if (written[i] == QLatin1Char('\\') && i + 1 < written.size()) {
                text += written[++i] == QLatin1Char('n') ? QLatin1Char('\n') : written[i];
            } else {
                text += written[i];
            }
        }
        return text;
    }
    return {};
}

// The notices owed beside the reports of a folder.
QStringList noticesIn(const QString& folder) {
    return filesIn(folder).filter(QRegularExpression("\\.notice(\\.brevane-journal)?$"));
}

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

// An Open that took a change back, ended once its copy had the report's name, owes its notice of
// the report as that copy left it. Another file put under the name meanwhile (by Save As or New,
// the preparer answering Yes to replace the report, or a copy of another report written over it by
// hand) is not that report: nothing was taken back in it, and its Open tells nothing. Save As and New
// settle the notice of the report they replace at once; the copy by hand leaves it to the next
// Open, which removes it unsaid.
TEST_F(NoticeOwed, ToldOnlyOfTheReportItWasKeptFor) {
    KillChildServer server;
    const QStringList open{QStringLiteral("open"), path};
    ASSERT_TRUE(server.run(open, {dir.path()}).done);
    const auto before = tableFingerprints(path);
    const QString other = makeWholeReport(dir.path(), QStringLiteral("Lakeside.CRF"));
    CutShort(path, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::AfterItsFirstPage);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    // An Open ended as it first writes its copy leaves that copy, which the next Open removes once
    // the report stands alone: after its journal went, before its notice is shown.
    const Folder cutShort = contentsOf(dir.path());
    const std::vector<Step> first = StepsOf(server.run(open, {dir.path()}).steps);
    const auto intoCopy = std::find_if(first.begin(), first.end(), [](const Step& s) {
        return s.kind == QLatin1String("write") && s.name.endsWith(QLatin1String(".open"));
    });
    ASSERT_NE(intoCopy, first.end());
    restore(dir.path(), cutShort);
    ASSERT_TRUE(server.run(open, {dir.path(), static_cast<int>(intoCopy->number)}).killed);
    const Folder leftByTheFirst = contentsOf(dir.path());

    // The next Open as it runs whole: what it tells, and the step after its copy took the report's
    // name and the journal went.
    const ChildRun whole = server.run(open, {dir.path()});
    ASSERT_TRUE(whole.done) << whole.output.toStdString();
    const QString told = textShown(whole.output, QStringLiteral("Unfinished Change Taken Back"));
    ASSERT_TRUE(told.startsWith("A change of the cost report file " + path + " begun ")) << told.toStdString();
    const std::vector<Step> steps = StepsOf(whole.steps);
    const auto named = std::find_if(steps.begin(), steps.end(), [](const Step& s) {
        return s.kind == QLatin1String("rename") && s.name.endsWith(QLatin1String(".open")) &&
               s.to == QLatin1String("Mercy.CRF");
    });
    ASSERT_NE(named, steps.end());
    const auto journalGone = std::find_if(named, steps.end(), [](const Step& s) {
        return s.kind == QLatin1String("unlink") && s.name == QLatin1String("Mercy.CRF-journal");
    });
    ASSERT_NE(journalGone, steps.end());
    const int afterTheName = static_cast<int>(journalGone->number) + 1;

    struct Case {
        const char* name;
        std::function<void()> putInItsPlace;
        bool told;
    };
    const Case cases[] = {
        {"nothing in its place", [] {}, true},
        {"Save As of another report onto it",
         [&] {
             const ChildRun saved = server.run({QStringLiteral("save-as"), other, path}, {dir.path()});
             ASSERT_TRUE(saved.done) << saved.output.toStdString();
             EXPECT_TRUE(noticesIn(dir.path()).isEmpty()) << noticesIn(dir.path()).join(' ').toStdString();
         },
         false},
        {"New onto it",
         [&] {
             const ChildRun made = server.run({QStringLiteral("new"), path, path}, {dir.path()});
             ASSERT_TRUE(made.done) << made.output.toStdString();
             EXPECT_TRUE(noticesIn(dir.path()).isEmpty()) << noticesIn(dir.path()).join(' ').toStdString();
         },
         false},
        {"another report copied over it by hand",
         [&] {
             // Written into the report's own file, as a copy over it does: the file is the same one.
             const QByteArray bytes = fileBytes(other);
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(f.write(bytes), bytes.size());
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore(dir.path(), leftByTheFirst);
        const ChildRun ended = server.run(open, {dir.path(), afterTheName});
        ASSERT_TRUE(ended.killed) << ended.output.toStdString();
        ASSERT_TRUE(titlesShown(ended.output).isEmpty()) << ended.output.toStdString();
        ASSERT_EQ(noticesIn(dir.path()).size(), 2) << filesIn(dir.path()).join(' ').toStdString();
        ASSERT_FALSE(QFile::exists(path + "-journal"));
        ASSERT_TRUE(tableFingerprints(path) == before);
        c.putInItsPlace();
        const auto inItsPlace = tableFingerprints(path);

        const OpenResult next = NoticeShown(OpenReportFile(path, "Brevane"));
        ASSERT_EQ(next.kind, OpenResult::Opened) << next.message.toStdString();
        ws().releaseReport();
        if (c.told) {
            EXPECT_EQ(next.noticeTitle, "Unfinished Change Taken Back");
            EXPECT_EQ(next.notice, told);
        } else {
            EXPECT_EQ(next.noticeTitle, "");
            EXPECT_EQ(next.notice, "");
        }
        EXPECT_TRUE(tableFingerprints(path) == inItsPlace);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Lakeside.CRF", "Mercy.CRF"}));
    }
}

// A report made by an earlier version, which bears no mark, with a journal beside it that the
// engine plays nothing of: Open removes the journal, owing its notice of the report, and then gives
// the report its mark by a copy that takes its name. The notice is owed of that copy too: Open
// ended with its box still up leaves it to the next Open, which tells it.
TEST_F(NoticeOwed, FollowsTheReportGivenItsMark) {
    runRawSql(path, "DROP TABLE ReportMark; VACUUM");
    CutShort(path, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::BeforeTheFileIsWritten);
    // A header never finished: the engine plays nothing of it.
    QByteArray journal = fileBytes(path + "-journal");
    ASSERT_GT(journal.size(), 8);
    journal.replace(0, 8, QByteArray(8, '\0'));
    writeFileBytes(path + "-journal", journal);
    const auto before = tableFingerprints(path);

    Folder owed;
    QString told, title;
    {
        const OpenResult r = OpenReportFile(path, "Brevane");
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        ASSERT_TRUE(ws().db().hasWholeMark());
        ASSERT_EQ(r.noticeTitle, "Unfinished Change Wrote Nothing");
        told = r.notice;
        title = r.noticeTitle;
        // Ended here, the box up: what stands beside the report then.
        for (const QString& name : noticesIn(dir.path())) owed[name] = fileBytes(dir.filePath(name));
        ws().releaseReport();
    }
    ASSERT_EQ(owed.size(), 2u);
    for (const auto& [name, bytes] : owed) writeFileBytes(dir.filePath(name), bytes);

    const OpenResult next = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(next.kind, OpenResult::Opened) << next.message.toStdString();
    ws().releaseReport();
    EXPECT_EQ(next.noticeTitle, title);
    EXPECT_EQ(next.notice, told);
    EXPECT_TRUE(tableFingerprints(path) == before);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// An Open whose checked copy the disk refused as it was to take the report's name (its sync failed)
// settles the notice it kept of that copy; should the disk refuse to remove the notice too (and
// again as that Open looks at the folder's leftovers), nothing of it is left where no later look
// finds it: the next Open of the report, or a Save As into its folder, removes it unsaid, for the
// copy it told of never took the name.
TEST_F(NoticeOwed, OneThatCannotBeRemovedGoesWithTheNextLook) {
    CutShort(path, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::AfterItsFirstPage);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    const Folder cutShort = contentsOf(dir.path());
    // The notice tells when the journal was made; each restore below makes it anew.
    auto begun = [&] { return MadeAt(path + "-journal").toString(QStringLiteral("'on' yyyy-MM-dd 'at' HH:mm")); };
    const QString firstBegun = begun();
    // What the Open says once the disk takes the copy.
    const OpenResult whole = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(whole.kind, OpenResult::Opened) << whole.message.toStdString();
    ASSERT_EQ(whole.noticeTitle, "Unfinished Change Taken Back");
    EXPECT_TRUE(whole.notice.contains(firstBegun)) << whole.notice.toStdString();
    ws().releaseReport();
    QTemporaryDir elsewhere;
    const QString other = makeWholeReport(elsewhere.path(), QStringLiteral("Lakeside.CRF"));

    QString restoredBegun;
    struct Case {
        const char* name;
        std::function<void()> nextLook;
        QStringList left;
    };
    const Case cases[] = {
        {"the next Open of the report",
         [&] {
             const OpenResult next = NoticeShown(OpenReportFile(path, "Brevane"));
             ASSERT_EQ(next.kind, OpenResult::Opened) << next.message.toStdString();
             ws().releaseReport();
             EXPECT_EQ(next.noticeTitle, whole.noticeTitle);
             EXPECT_EQ(next.notice, QString(whole.notice).replace(firstBegun, restoredBegun));
         },
         {"Mercy.CRF"}},
        {"a Save As into its folder",
         [&] {
             ASSERT_EQ(OpenReportFile(other, "Brevane").kind, OpenResult::Opened);
             QString problem;
             EXPECT_TRUE(SaveReportFileAs(dir.filePath("Copy.CRF"), &problem)) << problem.toStdString();
             ws().releaseReport();
         },
         {"Copy.CRF", "Mercy.CRF", "Mercy.CRF-journal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore(dir.path(), cutShort);
        restoredBegun = begun();
        int copySyncs = 0, noticeUnlinks = 0;
        FileStepHooks::fails = [&](const char* step, const QString& at) {
            const QString name = QFileInfo(at).fileName();
            // The copy's second sync, as it is to take the name (its first, while it is checked, passes).
            if (std::strcmp(step, "sync") == 0 && name.endsWith(".open")) return copySyncs++ == 1 ? EIO : 0;
            if (std::strcmp(step, "unlink") == 0 && name.endsWith(".notice")) return noticeUnlinks++ < 2 ? EIO : 0;
            return 0;
        };
        const OpenResult refused = OpenReportFile(path, "Brevane");
        FileStepHooks::fails = nullptr;
        ASSERT_EQ(refused.kind, OpenResult::NotWritten) << refused.message.toStdString();
        ASSERT_EQ(copySyncs, 2);
        ASSERT_EQ(noticeUnlinks, 2);
        // The notice stays, named by its journal, beside the report and its journal as they were.
        EXPECT_EQ(noticesIn(dir.path()).size(), 2) << filesIn(dir.path()).join(' ').toStdString();
        EXPECT_EQ(fileBytes(path), cutShort.at("Mercy.CRF"));
        EXPECT_EQ(fileBytes(path + "-journal"), cutShort.at("Mercy.CRF-journal"));

        c.nextLook();
        EXPECT_EQ(filesIn(dir.path()), c.left);
    }
}

}  // namespace
}  // namespace brevane::test
