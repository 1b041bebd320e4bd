#include "core/file_lock.h"
#include "ecr/ecr_build.h"
#include "ecr/ecr_pair.h"
#include "ecr_report.h"
#include "shell/file_safety.h"
#include "shell/report_file.h"

#include <QElapsedTimer>
#include <QThread>

#include <random>

// A second copy of the program: the test program itself, run again by ChildCopy. It reports
// "go" just before the build it was asked for, "step <name>" before each step of the change of
// the pair's names, "done" after the build, and "ready" (or "held" at the step it was asked
// to stop at) when it then waits to be ended.
TEST(ChildCopy, Run) {
    using namespace brevane;
    const QStringList args = test::ChildCopyAction();
    if (args.size() < 2) GTEST_SKIP() << "run only as a child copy of the program";
    test::ServicesScope scope;
    ws() = WorkingState{};
    if (args[0] == QLatin1String("hold")) {
        const auto lock = FileLock::lockExisting(args[1], nullptr);
        ASSERT_TRUE(lock);
        test::TellParentAndWaitToBeEnded(QStringLiteral("ready"));
    }
    if (args[0] == QLatin1String("build")) {
        // build|report|ECR file|creation minute|step to stop at
        ASSERT_EQ(args.size(), 5);
        ASSERT_EQ(OpenReportFile(args[1], QStringLiteral("Brevane")).kind, OpenResult::Opened);
        const QString stopAt = args[4];
        EcrPairHooks::beforeStep = [&](const QString& step) {
            test::TellParent(QStringLiteral("step ") + step);
            if (step == stopAt) test::TellParentAndWaitToBeEnded(QStringLiteral("held"));
        };
        EcrBuildSurroundings around;
        around.clock = std::make_shared<test::TickingClock>(QDateTime::fromString(args[3], Qt::ISODate));
        around.waitTickMs = 0;
        test::TellParent(QStringLiteral("go"));
        const EcrBuildResult r = BuildEcrFiles(args[2], around);
        EcrPairHooks::beforeStep = nullptr;
        test::TellParent(r.built ? QStringLiteral("done") : QStringLiteral("failed"));
    }
}

namespace brevane::test {
namespace {

// The lines a child writes until one starts with the word (that line included), each with
// the milliseconds since the start.
struct Said {
    QString line;
    qint64 ms;
};
std::vector<Said> readUntil(ChildCopy& child, const QString& word, int ms = 60000) {
    std::vector<Said> out;
    QElapsedTimer t;
    t.start();
    QProcess& p = child.process();
    while (t.elapsed() < ms) {
        while (p.canReadLine()) {
            out.push_back({QString::fromUtf8(p.readLine()).trimmed(), t.elapsed()});
            if (out.back().line.startsWith(word)) return out;
        }
        if (!p.waitForReadyRead(50) && p.state() == QProcess::NotRunning && !p.canReadLine()) break;
    }
    return out;
}

class EcrPairSafety : public ::testing::Test {
protected:
    void SetUp() override { ws() = WorkingState{}; }
    void TearDown() override {
        EcrPairHooks::beforeStep = nullptr;
        ws() = WorkingState{};
    }
    ServicesScope scope;
};

// What a build leaves at the pair's names after a kill at any moment: the earlier pair or the
// new one, never a file of each; and once the next build has cleaned the folder, one whole pair
// and nothing else of the killed build.
TEST_F(EcrPairSafety, AKilledBuildLeavesTheEarlierPairOrTheNewOneNeverOneOfEach) {
    QTemporaryDir originals;
    QTemporaryDir work;
    const QString base = makeWholeReport(originals.path(), "Mercy.CRF");
    ws().CrfDatabase = db::Database::openReport(base);
    ws().setPath(base);
    MAKE_HeaderLines();
    ws() = WorkingState{};
    const QString report = work.filePath("Mercy.CRF");
    const QString ecr = work.filePath("CM123456.26A");
    const QString pi = work.filePath("PI123456.26A");
    auto buildWhole = [&](const QString& minute) {
        ChildCopy child({"build", report, ecr, minute, ""});
        const auto said = readUntil(child, "done");
        EXPECT_TRUE(!said.empty() && said.back().line == "done");
        EXPECT_TRUE(child.finish());
        return said;
    };

    // The earlier pair, built from the report as it was.
    ASSERT_TRUE(QFile::copy(base, report));
    buildWhole("2027-02-01T10:01:00");
    const QByteArray earlierEcr = fileBytes(ecr);
    const QByteArray earlierPi = fileBytes(pi);
    ASSERT_TRUE(earlierEcr.startsWith("1           1"));
    // The report changes, and the new pair is built from it.
    db::Database::openReport(report)->exec("UPDATE Sp1 SET Col_1 = 'Mercy West' WHERE LineNum = 1");
    const QString changed = originals.filePath("Changed.CRF");
    ASSERT_TRUE(QFile::copy(report, changed));
    const auto said = buildWhole("2027-02-01T10:07:00");
    const QByteArray newEcr = fileBytes(ecr);
    const QByteArray newPi = fileBytes(pi);
    ASSERT_NE(newEcr, earlierEcr);
    ASSERT_NE(newPi, earlierPi);
    QStringList steps;
    qint64 go = 0;
    qint64 done = 0;
    for (const Said& s : said) {
        if (s.line.startsWith("step ")) steps << s.line.mid(5);
        if (s.line == "go") go = s.ms;
        if (s.line == "done") done = s.ms;
    }
    EXPECT_EQ(steps, QStringList({"complete PI123456.26A", "complete CM123456.26A", "aside CM123456.26A",
                                  "aside PI123456.26A", "name PI123456.26A", "name CM123456.26A",
                                  "remove earlier CM123456.26A", "remove earlier PI123456.26A"}));

    auto prepare = [&] {
        for (const QString& f : filesIn(work.path())) QFile::remove(work.filePath(f));
        ASSERT_TRUE(QFile::copy(changed, report));
        writeFileBytes(ecr, earlierEcr);
        writeFileBytes(pi, earlierPi);
    };
    auto check = [&](const std::string& where) {
        const QByteArray e = fileBytes(ecr);
        const QByteArray p = fileBytes(pi);
        // Right after the kill: no file of one build beside a file of the other.
        EXPECT_FALSE(e == earlierEcr && p == newPi) << where;
        EXPECT_FALSE(e == newEcr && p == earlierPi) << where;
        EXPECT_TRUE(!QFile::exists(ecr) || e == earlierEcr || e == newEcr) << where;
        EXPECT_TRUE(!QFile::exists(pi) || p == earlierPi || p == newPi) << where;
        // The next build's cleaning leaves one whole pair, and nothing else of the killed build.
        RemoveEcrLeftovers(work.path());
        const QByteArray e2 = fileBytes(ecr);
        const QByteArray p2 = fileBytes(pi);
        EXPECT_TRUE((e2 == earlierEcr && p2 == earlierPi) || (e2 == newEcr && p2 == newPi)) << where;
        QStringList left = filesIn(work.path());
        for (const char* expected : {"Mercy.CRF", "Mercy.CRF-journal", "CM123456.26A", "PI123456.26A", "SS123456.prt"})
            left.removeAll(expected);
        EXPECT_TRUE(left.isEmpty()) << where << ": " << left.join(" ").toStdString();
    };

    // A kill at each step of the change of names...
    for (const QString& step : steps) {
        prepare();
        ChildCopy child({"build", report, ecr, "2027-02-01T10:07:00", step});
        ASSERT_FALSE(readUntil(child, "held").empty()) << step.toStdString();
        child.kill();
        check("killed at " + step.toStdString());
    }
    // ...and at random moments of the whole build.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const int delay = std::uniform_int_distribution<int>(0, int((done - go) * 12 / 10) + 1)(random);
        prepare();
        ChildCopy child({"build", report, ecr, "2027-02-01T10:07:00", ""});
        ASSERT_FALSE(readUntil(child, "go").empty());
        QThread::msleep(static_cast<unsigned long>(delay));
        child.kill();
        check("killed after " + std::to_string(delay) + " ms");
    }
}

// A file another copy of the program still writes is left alone; once that copy has ended,
// the next cleaning takes it.
TEST_F(EcrPairSafety, AFileARunningCopyIsWritingIsLeftAlone) {
    QTemporaryDir dir;
    const QString partial = dir.filePath(".CM123456.05A.aB3dE9.partial");
    writeFileBytes(partial, "1           1   123456");
    writeFileBytes(dir.filePath(".PI123456.05A.aB3dE9.partial"), "");
    ChildCopy running({"hold", partial});
    ASSERT_FALSE(running.waitFor("ready").isEmpty());
    EXPECT_TRUE(RemoveEcrLeftovers(dir.path()).isEmpty());
    EXPECT_EQ(filesIn(dir.path()).size(), 2);
    running.kill();
    EXPECT_EQ(RemoveEcrLeftovers(dir.path()).size(), 2);
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// A file that cannot take its name while the pair changes names (the drive or the system
// refuses it) leaves the earlier pair as it was, and says which file it was.
TEST_F(EcrPairSafety, ARefusedNameLeavesTheEarlierPairAsItWas) {
    EcrReport r;
    for (const char* refused : {"complete CM123456.05A", "aside PI123456.05A", "name PI123456.05A",
                                "name CM123456.05A"}) {
        SCOPED_TRACE(refused);
        writeFileBytes(r.file("CM123456.05A"), "earlier ecr\r\n");
        writeFileBytes(r.file("PI123456.05A"), "earlier print\r\n");
        EcrPairHooks::beforeStep = [refused](const QString& step) {
            if (step == QLatin1String(refused)) throw std::runtime_error("the name is refused");
        };
        EcrBuildSurroundings around;
        around.clock = std::make_shared<TickingClock>(QDateTime(QDate(2005, 6, 15), QTime(14, 6, 0)));
        around.waitTickMs = 0;
        const size_t before = r.scope.user->boxes.size();
        EXPECT_FALSE(BuildEcrFiles(r.file("CM123456.05A"), around).built);
        EcrPairHooks::beforeStep = nullptr;
        ASSERT_EQ(r.scope.user->boxes.size(), before + 1);
        const QString file = QString(refused).section(' ', 1);
        EXPECT_TRUE(r.scope.user->boxes.back().prompt.endsWith(
            r.file(file) + " could not take its place: the name is refused.  The files that were there are as they "
                           "were."))
            << r.scope.user->boxes.back().prompt.toStdString();
        EXPECT_EQ(fileBytes(r.file("CM123456.05A")), "earlier ecr\r\n");
        EXPECT_EQ(fileBytes(r.file("PI123456.05A")), "earlier print\r\n");
        QStringList left = filesIn(r.dir.path());
        left.removeAll("Mercy.CRF");
        EXPECT_EQ(left, QStringList({"CM123456.05A", "PI123456.05A"}));
    }
}

}  // namespace
}  // namespace brevane::test
