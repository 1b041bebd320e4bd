#include "core/files/file_lock.h"
#include "ecr/ecr_build.h"
#include "ecr/ecr_names.h"
#include "ecr/ecr_pair.h"
#include "ecr/ecr_pair_journal.h"
#include "ecr/ecr_recovery.h"
#include "ecr/fingerprint.h"
#include "ecr/removable_volumes.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "ecr_report.h"
#include "shell/file_safety.h"
#include "shell/report_file.h"
#include "support/name_not_made_last.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <random>

#include <sys/stat.h>

namespace brevane::test {
namespace {

class OneDrive : public RemovableVolumes {
public:
    explicit OneDrive(QString root) : root_(std::move(root)) {}
    std::vector<RemovableVolume> list() override { return {{QStringLiteral("STICK"), root_}}; }

private:
    QString root_;
};

// Tells the parent each step of the change of names, and waits to be ended at the one asked for.
void tellStepsAndHoldAt(const QString& stopAt) {
    EcrPairHooks::beforeStep = [stopAt](const QString& step) {
        TellParent(QStringLiteral("step ") + step);
        if (step == stopAt) TellParentAndWaitToBeEnded(QStringLiteral("held"));
    };
}

}  // namespace
}  // namespace brevane::test

// A second copy of the program: the test program itself, run again by ChildCopy. It reports
// "go" just before the build or copy it was asked for, "step <name>" before each step of the
// change of the pair's names, "done" after it, and "ready" (or "held" at the step it was asked
// to stop at) when it then waits to be ended. Its settings are kept where the parent keeps its own.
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
        // build|report|ECR file|creation minute|step to stop at|settings folder
        ASSERT_EQ(args.size(), 6);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, args[5]);
        ASSERT_EQ(OpenReportFile(args[1], QStringLiteral("Brevane")).kind, OpenResult::Opened);
        test::tellStepsAndHoldAt(args[4]);
        EcrBuildSurroundings around;
        around.clock = std::make_shared<test::TickingClock>(QDateTime::fromString(args[3], Qt::ISODate));
        around.waitTickMs = 0;
        test::TellParent(QStringLiteral("go"));
        const EcrBuildResult r = BuildEcrFiles(args[2], around);
        EcrPairHooks::beforeStep = nullptr;
        test::TellParent(r.built ? QStringLiteral("done") : QStringLiteral("failed"));
    }
    if (args[0] == QLatin1String("copy")) {
        // copy|ECR file|drive|step to stop at|settings folder
        ASSERT_EQ(args.size(), 5);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, args[4]);
        const auto before = removableVolumes();
        removableVolumes() = std::make_shared<test::OneDrive>(args[2]);
        test::tellStepsAndHoldAt(args[3]);
        frmCopy2Floppy* copy = frmCopy2Floppy::showFor(args[1], PrintImagePath(args[1]));
        copy->driveButton(1)->setChecked(true);
        test::TellParent(QStringLiteral("go"));
        copy->cmdProcess_Click();
        EcrPairHooks::beforeStep = nullptr;
        removableVolumes() = before;
        const bool failed = !scope.user->boxes.empty() && scope.user->boxes.back().title == "Copy Error";
        test::TellParent(failed ? QStringLiteral("failed") : QStringLiteral("done"));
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

// The steps a child named, and how long its whole run took.
struct ChildRun {
    QStringList steps;
    qint64 ms = 0;
};
ChildRun runWhole(const QStringList& action) {
    ChildCopy child(action);
    const auto said = readUntil(child, "done");
    EXPECT_TRUE(!said.empty() && said.back().line == "done");
    EXPECT_TRUE(child.finish());
    ChildRun run;
    qint64 go = 0;
    for (const Said& s : said) {
        if (s.line.startsWith("step ")) run.steps << s.line.mid(5);
        if (s.line == "go") go = s.ms;
        if (s.line == "done") run.ms = s.ms - go;
    }
    return run;
}

// The steps of a change of names over an earlier pair.
QStringList changeSteps(const QString& ecr, const QString& pi) {
    return {"journal " + ecr,     "aside " + ecr,          "aside " + pi,           "name " + pi, "name " + ecr,
            "remove earlier " + ecr, "remove earlier " + pi, "remove journal " + ecr};
}

QString finishedText(const QString& folder, const QString& ecr, const QString& pi) {
    return "Finished an interrupted change of names: " + ecr + " and " + pi + " in " + folder + " are the new pair.";
}

class EcrPairSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ws() = WorkingState{};
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    }
    void TearDown() override {
        EcrPairHooks::beforeStep = nullptr;
        ws() = WorkingState{};
    }

    // Checks a folder right after a kill in a change of names from the earlier pair to the
    // fresh one, runs the recovery the program runs at start (or at Open of the report), and
    // checks that the final names then hold one whole pair and nothing else of the change is
    // left. naming: the kill came after the journal recorded the change (1), before it (0), or
    // either (-1); only a recorded change is said to be finished.
    void checkAfterKill(const std::string& where, const QString& folder, const QString& ecr, const QString& pi,
                        const std::pair<QByteArray, QByteArray>& earlier,
                        const std::pair<QByteArray, QByteArray>& fresh, bool atStart, const QString& report,
                        int naming) {
        SCOPED_TRACE(where);
        const QByteArray e = fileBytes(ecr);
        const QByteArray p = fileBytes(pi);
        // Right after the kill: never a file of one pair beside a file of the other.
        EXPECT_FALSE(e == earlier.first && p == fresh.second);
        EXPECT_FALSE(e == fresh.first && p == earlier.second);
        EXPECT_TRUE(!QFile::exists(ecr) || e == earlier.first || e == fresh.first);
        EXPECT_TRUE(!QFile::exists(pi) || p == earlier.second || p == fresh.second);

        const QString said = atStart ? RecoverEcrPairsAtStart() : RecoverEcrPairsAtOpen(report);
        const std::pair<QByteArray, QByteArray> now{fileBytes(ecr), fileBytes(pi)};
        EXPECT_TRUE(now == earlier || now == fresh);
        EXPECT_EQ(filesIn(folder), QStringList({QFileInfo(ecr).fileName(), QFileInfo(pi).fileName()}));
        const QString finished = finishedText(folder, QFileInfo(ecr).fileName(), QFileInfo(pi).fileName());
        if (naming == 1) {
            EXPECT_EQ(said, finished);
        } else if (naming == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(said.isEmpty() || said == finished) << said.toStdString();
        }
        if (said == finished) {
            EXPECT_TRUE(now == fresh);
        }
    }

    // A whole report, with the header lines its prints need, closed: folder/Mercy.CRF.
    static QString makeReportToBuild(const QString& folder) {
        const QString path = makeWholeReport(folder, "Mercy.CRF");
        ws().CrfDatabase = db::Database::openReport(path);
        ws().setPath(path);
        MAKE_HeaderLines();
        ws() = WorkingState{};
        return path;
    }

    QTemporaryDir config;
    ServicesScope scope;
};

// A build killed at any moment leaves the earlier pair or the new one at the final names,
// never a file of each; once the program starts again, or opens the report, the final names
// hold one whole pair, the change the kill cut short is finished and the status line says so.
TEST_F(EcrPairSafety, AfterAKilledBuildTheProgramPutsAWholePairInPlaceAtStartOrAtOpen) {
    QTemporaryDir originals;
    QTemporaryDir work;
    const QString base = makeReportToBuild(originals.path());
    const QString report = work.filePath("Mercy.CRF");
    // The ECR files are filed in a folder of their own: the program remembers it.
    ASSERT_TRUE(QDir(work.path()).mkdir("filed"));
    const QString folder = work.filePath("filed");
    const QString ecr = work.filePath("filed/CM123456.26A");
    const QString pi = work.filePath("filed/PI123456.26A");
    auto build = [&](const QString& minute, const QString& stopAt) {
        return QStringList{"build", report, ecr, minute, stopAt, config.path()};
    };

    // The earlier pair, built from the report as it was.
    ASSERT_TRUE(QFile::copy(base, report));
    runWhole(build("2027-02-01T10:01:00", ""));
    const std::pair earlier{fileBytes(ecr), fileBytes(pi)};
    ASSERT_TRUE(earlier.first.startsWith("1           1"));
    // The report changes, and the new pair is built from it.
    db::Database::openReport(report)->exec("UPDATE Sp1 SET Col_1 = 'Mercy West' WHERE LineNum = 1");
    const QString changed = originals.filePath("Changed.CRF");
    ASSERT_TRUE(QFile::copy(report, changed));
    const ChildRun whole = runWhole(build("2027-02-01T10:07:00", ""));
    const std::pair fresh{fileBytes(ecr), fileBytes(pi)};
    ASSERT_NE(fresh.first, earlier.first);
    ASSERT_NE(fresh.second, earlier.second);
    EXPECT_EQ(whole.steps, changeSteps("CM123456.26A", "PI123456.26A"));

    auto prepare = [&] {
        for (const QString& f : filesIn(folder)) QFile::remove(QDir(folder).filePath(f));
        for (const QString& f : filesIn(work.path())) QFile::remove(work.filePath(f));
        ASSERT_TRUE(QFile::copy(changed, report));
        writeFileBytes(ecr, earlier.first);
        writeFileBytes(pi, earlier.second);
    };

    // A kill at each step of the change of names, then a start (or an Open)...
    for (qsizetype i = 0; i < whole.steps.size(); ++i) {
        const QString& step = whole.steps[i];
        prepare();
        ChildCopy child(build("2027-02-01T10:07:00", step));
        ASSERT_FALSE(readUntil(child, "held").empty()) << step.toStdString();
        child.kill();
        checkAfterKill("killed at " + step.toStdString(), folder, ecr, pi, earlier, fresh, i % 2 == 0, report,
                       i == 0 ? 0 : 1);
    }
    // ...and at random moments of the whole build.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const int delay = std::uniform_int_distribution<int>(0, int(whole.ms * 12 / 10) + 1)(random);
        prepare();
        ChildCopy child(build("2027-02-01T10:07:00", ""));
        ASSERT_FALSE(readUntil(child, "go").empty());
        QThread::msleep(static_cast<unsigned long>(delay));
        child.kill();
        checkAfterKill("killed after " + std::to_string(delay) + " ms", folder, ecr, pi, earlier, fresh, seed % 2 == 0,
                       report, -1);
    }
}

// The same for the copy to a removable drive: a copy killed while the pair takes its names on
// the drive leaves a whole pair there once the program starts again or opens a report.
TEST_F(EcrPairSafety, AfterAKilledCopyTheProgramPutsAWholePairOnTheDriveAtStartOrAtOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("filed"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("STICK"));
    const QString drive = dir.filePath("STICK");
    const std::pair<QByteArray, QByteArray> fresh{"1           1   123456 new records\r\n", "\f\x01\r\nnew print\r\n"};
    const std::pair<QByteArray, QByteArray> earlier{"1           1   123456 earlier records\r\n",
                                                    "\f\x01\r\nearlier print\r\n"};
    writeFileBytes(dir.filePath("filed/CM123456.26A"), fresh.first);
    writeFileBytes(dir.filePath("filed/PI123456.26A"), fresh.second);
    const QString ecr = dir.filePath("STICK/CM123456.26A");
    const QString pi = dir.filePath("STICK/PI123456.26A");
    auto prepare = [&] {
        for (const QString& f : filesIn(drive)) QFile::remove(QDir(drive).filePath(f));
        writeFileBytes(ecr, earlier.first);
        writeFileBytes(pi, earlier.second);
    };
    auto copy = [&](const QString& stopAt) {
        return QStringList{"copy", dir.filePath("filed/CM123456.26A"), drive, stopAt, config.path()};
    };
    prepare();
    const ChildRun whole = runWhole(copy(""));
    EXPECT_EQ(std::pair(fileBytes(ecr), fileBytes(pi)), fresh);
    EXPECT_EQ(whole.steps, changeSteps("CM123456.26A", "PI123456.26A"));
    for (qsizetype i = 0; i < whole.steps.size(); ++i) {
        const QString& step = whole.steps[i];
        prepare();
        ChildCopy child(copy(step));
        ASSERT_FALSE(readUntil(child, "held").empty()) << step.toStdString();
        child.kill();
        checkAfterKill("killed at " + step.toStdString(), drive, ecr, pi, earlier, fresh, i % 2 == 1,
                       dir.filePath("Mercy.CRF"), i == 0 ? 0 : 1);
    }
}

// Files of the preparer's own that carry the names of the program's working files, of this
// version and of earlier ones, with contents that look like the program's (a whole sealed ECR
// file among them: a copy of a filed pair): a build, a build killed half way through its change
// of names, the start and the Open that follow and the next build leave every one exactly as it
// was.
TEST_F(EcrPairSafety, ThePreparersFilesNamedLikeWorkingFilesAreNeverTouched) {
    QTemporaryDir work;
    const QString report = makeReportToBuild(work.path());
    // A journal for another file's name, whole and checked, is not this folder's journal of the pair.
    EcrPairJournal elsewhere;
    elsewhere.tag = "Zz9Yy8";
    elsewhere.ecrName = "CM123456.26A";
    elsewhere.piName = "PI123456.26A";
    const QByteArray ecrHead = "1           1   123456202601012026365\r\n";
    const QByteArray printHead = "\f\x01\r\n                 Test Firm\r\n";
    const QStringList names = {
        // an earlier version's working names
        ".thesis.Draft1.earlier", ".data.abc123.earlier", "budget.partial", "notes.partial",
        ".CM123456.26A.aB3dE9.partial", ".CM123456.26A.aB3dE9.ecr", ".PI123456.26A.aB3dE9.pi",
        ".PI123456.26A.aB3dE9.earlier", "CM123456.26A.partial", "PI123456.26A.partial.ascii",
        "Backup of CM123456.13A.partial", "CM123456.26A - filed 2026.partial", "keep-pi.partial",
        ".PI123456.13A.Kk22Jj.earlier",
        // this version's
        ".CM123456.26A.Zz9Yy8.brevane-new", ".PI123456.26A.Zz9Yy8.brevane-new", ".CM123456.26A.Zz9Yy8.brevane-earlier",
        ".notes.Zz9Yy8.brevane-journal", ".CM123456.26A.Xx1Ww2.brevane-journal", ".CM123456.26A.Xx1Ww2.brevane-new"};
    const QString sealedCopy = work.filePath("sealed");
    writeFileBytes(sealedCopy, ecrHead + "a filed pair's records\r\n");
    ASSERT_EQ(StandInFingerPrinter().seal(sealedCopy, sealedCopy, FingerPrinter::EcrFile, {}).status, 0);
    const QByteArray sealed = fileBytes(sealedCopy);
    QFile::remove(sealedCopy);
    const std::vector<QByteArray> contents = {"precious", "1", "\fform feed first\r\n", ecrHead + printHead, "",
                                              sealed};
    const QString ecr = work.filePath("CM123456.26A");
    int minute = 10;
    auto build = [&](const QString& stopAt) {
        return QStringList{"build", report, ecr, QString("2027-02-01T10:%1:00").arg(minute++), stopAt, config.path()};
    };
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        std::map<QString, QByteArray> written;
        for (const QString& name : names) written[name] = content;
        // A journal that is not whole (no check line), and one whose check fails.
        written[".CM123456.26A.Xx1Ww2.brevane-journal"] =
            content + "Brevane 2088 ECR pair journal 1\ntag Xx1Ww2\necr CM123456.26A\npi PI123456.26A\n";
        written[".notes.Zz9Yy8.brevane-journal"] = elsewhere.firstBlock();
        for (const auto& [name, bytes] : written) writeFileBytes(work.filePath(name), bytes);
        auto expectUntouched = [&](const char* after) {
            for (const auto& [name, bytes] : written) {
                EXPECT_TRUE(QFile::exists(work.filePath(name))) << after << ": " << name.toStdString();
                EXPECT_EQ(fileBytes(work.filePath(name)), bytes) << after << ": " << name.toStdString();
            }
        };
        runWhole(build(""));
        expectUntouched("a build");
        ChildCopy killed(build("name PI123456.26A"));
        ASSERT_FALSE(readUntil(killed, "held").empty());
        killed.kill();
        expectUntouched("a killed build");
        EXPECT_EQ(RecoverEcrPairsAtStart(), finishedText(work.path(), "CM123456.26A", "PI123456.26A"));
        expectUntouched("the start after it");
        EXPECT_EQ(RecoverEcrPairsAtOpen(report), "");
        expectUntouched("the Open after it");
        runWhole(build(""));
        expectUntouched("the next build");
        for (const QString& f : filesIn(work.path()))
            if (!written.count(f) && !f.startsWith("Mercy.CRF")) QFile::remove(work.filePath(f));
    }
}

// On a disk that makes no file without a name, a build killed between making its journal and
// writing it leaves the journal empty, before any file of the pair: the next recovery removes it
// and says nothing. An empty look-alike beside a new file of its pair, and one a running copy holds,
// stay as they are.
TEST_F(EcrPairSafety, AnEmptyJournalOfAPairNeverBegunGoes) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(".CM123456.05A.aB3dE9.brevane-journal");
    writeFileBytes(empty, "");
    const QString besideNew = dir.filePath(".CM123456.06A.cD4eF0.brevane-journal");
    writeFileBytes(besideNew, "");
    writeFileBytes(dir.filePath(".CM123456.06A.cD4eF0.brevane-new"), "1           1   123456");
    const QString held = dir.filePath(".CM123456.07A.gH5iJ1.brevane-journal");
    writeFileBytes(held, "");
    ChildCopy running({"hold", held});
    ASSERT_FALSE(running.waitFor("ready").isEmpty());
    QStringList said;
    EXPECT_EQ(RecoverEcrPairs(dir.path(), &said), QStringList{QFileInfo(empty).fileName()});
    EXPECT_TRUE(said.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(QFileInfo::exists(besideNew));
    EXPECT_TRUE(QFileInfo::exists(held));
    running.kill();
    EXPECT_EQ(RecoverEcrPairs(dir.path()), QStringList{QFileInfo(held).fileName()});
    EXPECT_TRUE(QFileInfo::exists(besideNew));
}

// A file another copy of the program still writes is left alone; once that copy has ended,
// the next recovery takes it.
TEST_F(EcrPairSafety, AChangeARunningCopyIsMakingIsLeftAlone) {
    QTemporaryDir dir;
    EcrPairJournal j;
    j.tag = "aB3dE9";
    j.ecrName = "CM123456.05A";
    j.piName = "PI123456.05A";
    const QString journal = dir.filePath(".CM123456.05A.aB3dE9.brevane-journal");
    writeFileBytes(journal, j.firstBlock());
    writeFileBytes(dir.filePath(".CM123456.05A.aB3dE9.brevane-new"), "1           1   123456");
    writeFileBytes(dir.filePath(".PI123456.05A.aB3dE9.brevane-new"), "");
    ChildCopy running({"hold", journal});
    ASSERT_FALSE(running.waitFor("ready").isEmpty());
    EXPECT_TRUE(RecoverEcrPairs(dir.path()).isEmpty());
    EXPECT_EQ(filesIn(dir.path()).size(), 3);
    running.kill();
    QStringList said;
    EXPECT_EQ(RecoverEcrPairs(dir.path(), &said).size(), 3);
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
    // No name had changed: there is nothing to say.
    EXPECT_TRUE(said.isEmpty());
}

// Builds the report's pair, which does not come about, at the minute the build tests begin; it says
// why in one box.
void buildFailingWithOneBox(EcrReport& r) {
    EcrBuildSurroundings around;
    around.clock = std::make_shared<TickingClock>(QDateTime(QDate(2005, 6, 15), QTime(14, 6, 0)));
    around.waitTickMs = 0;
    const size_t before = r.scope.user->boxes.size();
    EXPECT_FALSE(BuildEcrFiles(r.file("CM123456.05A"), around).built);
    ASSERT_EQ(r.scope.user->boxes.size(), before + 1);
}

// A file that cannot take its name while the pair changes names (the drive or the system
// refuses it) leaves the earlier pair as it was, and says which file it was.
TEST_F(EcrPairSafety, ARefusedNameLeavesTheEarlierPairAsItWas) {
    EcrReport r;
    for (const char* refused : {"journal CM123456.05A", "aside PI123456.05A", "name PI123456.05A",
                                "name CM123456.05A"}) {
        SCOPED_TRACE(refused);
        writeFileBytes(r.file("CM123456.05A"), "earlier ecr\r\n");
        writeFileBytes(r.file("PI123456.05A"), "earlier print\r\n");
        EcrPairHooks::beforeStep = [refused](const QString& step) {
            if (step == QLatin1String(refused)) throw std::runtime_error("the name is refused");
        };
        ASSERT_NO_FATAL_FAILURE(buildFailingWithOneBox(r));
        EcrPairHooks::beforeStep = nullptr;
        const QString file = QString(refused).section(' ', 1);
        EXPECT_TRUE(r.scope.user->boxes.back().prompt.endsWith(
            r.file(file) + " could not take its place: the name is refused.  The files that were there are as they "
                           "were.  Make sure that disk is connected and working, then try again."))
            << r.scope.user->boxes.back().prompt.toStdString();
        EXPECT_EQ(fileBytes(r.file("CM123456.05A")), "earlier ecr\r\n");
        EXPECT_EQ(fileBytes(r.file("PI123456.05A")), "earlier print\r\n");
        QStringList left = filesIn(r.dir.path());
        left.removeAll("Mercy.CRF");
        EXPECT_EQ(left, QStringList({"CM123456.05A", "PI123456.05A"}));
    }
}

// A folder that cannot keep a name the pair took (the disk refuses the sync that makes it last,
// which no later sync would tell again): the print-image file leaves its name again and the earlier
// pair stands as it was; once both have their names, the pair stands, the build says that the disk
// could not make sure of them and what to do, and their journal stays, so that the recovery makes
// sure of the names and removes the earlier pair.
TEST_F(EcrPairSafety, ANameTheFolderCannotKeepIsToldAndLeftWhole) {
    for (const char* name : {"PI123456.05A", "CM123456.05A"}) {
        SCOPED_TRACE(name);
        EcrReport r;
        writeFileBytes(r.file("CM123456.05A"), "earlier ecr\r\n");
        writeFileBytes(r.file("PI123456.05A"), "earlier print\r\n");
        {
            const NameNotMadeLast failing(r.file(name));
            ASSERT_NO_FATAL_FAILURE(buildFailingWithOneBox(r));
        }
        const auto& box = r.scope.user->boxes.back();
        const QString step = "Make sure that disk is connected and working, then try again.";
        QStringList left = filesIn(r.dir.path());
        left.removeAll("Mercy.CRF");
        if (QString(name) == "PI123456.05A") {
            EXPECT_EQ(box.title, "ECR File Not Built");
            EXPECT_EQ(box.prompt, "The ECR file could not be built, and no ECR or print-image file of this build was "
                                  "kept.\n\n" +
                                      r.file(name) +
                                      " could not take its place: Input/output error.  The files that were there "
                                      "are as they were.  " +
                                      step);
            EXPECT_EQ(fileBytes(r.file("CM123456.05A")), "earlier ecr\r\n");
            EXPECT_EQ(fileBytes(r.file("PI123456.05A")), "earlier print\r\n");
            EXPECT_EQ(left, QStringList({"CM123456.05A", "PI123456.05A"}));
            continue;
        }
        // Built and named: the box says so, and what is not sure.
        EXPECT_EQ(box.title, "Warning: ECR File Built, Names Not Made Sure On Disk");
        EXPECT_EQ(box.prompt, "The ECR file " + r.file("CM123456.05A") + " and its print-image file " +
                                  r.file("PI123456.05A") +
                                  " are built, sealed and in place, but the disk refused to make their names last "
                                  "(Input/output error): should the computer lose power before the disk has written "
                                  "them, the names may be undone.  Brevane 2088 makes sure of them when it next starts "
                                  "or opens the report.  S Parts I to III, which carry their creation time and "
                                  "encryption texts, were not printed.  " +
                                  step);
        const QByteArray built = fileBytes(r.file("CM123456.05A"));
        EXPECT_NE(built, "earlier ecr\r\n");
        EXPECT_EQ(left.size(), 5) << left.join(' ').toStdString();
        QStringList said;
        RecoverEcrPairs(r.dir.path(), &said);
        EXPECT_EQ(said.size(), 1) << said.join('\n').toStdString();
        left = filesIn(r.dir.path());
        left.removeAll("Mercy.CRF");
        EXPECT_EQ(left, QStringList({"CM123456.05A", "PI123456.05A"}));
        EXPECT_EQ(fileBytes(r.file("CM123456.05A")), built);
    }
}

// A new pair built over an earlier one in the folder "built" of dir, whose change of names a kill
// cut short at the step: the folder as it then stood, copied into "cut", the path of which it gives.
QString pairCutAtStep(const QTemporaryDir& dir, const char* step) {
    EXPECT_TRUE(QDir(dir.path()).mkpath("built"));
    EXPECT_TRUE(QDir(dir.path()).mkpath("cut"));
    const QString built = dir.filePath("built");
    writeFileBytes(built + "/CM123456.05A", "earlier ecr\r\n");
    writeFileBytes(built + "/PI123456.05A", "earlier print\r\n");
    const FolderAtStep atStep(built, dir.filePath("cut"), step);
    EcrPairFiles files(built + "/CM123456.05A", built + "/PI123456.05A");
    writeFileBytes(files.ecrPartial(), "new ecr\r\n");
    writeFileBytes(files.piPartial(), "new print\r\n");
    files.commit();
    return dir.filePath("cut");
}

// A change whose files are no longer those its journal recorded is undone, not finished: the
// earlier files come back and the status line says so; a file that is not what the change
// recorded stays, under whatever name.
TEST_F(EcrPairSafety, AChangeWhoseNewFileWasAlteredIsUndone) {
    QTemporaryDir dir;
    const QString cut = pairCutAtStep(dir, "name CM123456.05A");
    // The print-image file has its name, the ECR file waits; the earlier files stand aside.
    QStringList left = filesIn(cut);
    EXPECT_EQ(left.size(), 5) << left.join(' ').toStdString();
    EXPECT_EQ(fileBytes(cut + "/PI123456.05A"), "new print\r\n");
    EXPECT_FALSE(QFile::exists(cut + "/CM123456.05A"));
    const QStringList waiting = QDir(cut).entryList({".CM123456.05A.*.brevane-new"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(waiting.size(), 1);
    writeFileBytes(cut + "/" + waiting[0], "new ecr, changed since\r\n");
    QStringList said;
    RecoverEcrPairs(cut, &said);
    EXPECT_EQ(said, QStringList({"Undid an interrupted change of names: CM123456.05A and PI123456.05A in " + cut +
                                 " are as they were before it."}));
    // The changed file is no longer the one the journal names: it stays, as it is.
    EXPECT_EQ(filesIn(cut), QStringList({waiting[0], "CM123456.05A", "PI123456.05A"}));
    EXPECT_EQ(fileBytes(cut + "/" + waiting[0]), "new ecr, changed since\r\n");
    EXPECT_EQ(fileBytes(cut + "/CM123456.05A"), "earlier ecr\r\n");
    EXPECT_EQ(fileBytes(cut + "/PI123456.05A"), "earlier print\r\n");
}

// A change of names cut short once the new pair had its names, whose earlier files the recovery
// cannot remove (the disk refuses it), keeps the journal that names them: the next look removes
// them, and only then the journal. The new pair stands as it was built throughout.
TEST_F(EcrPairSafety, WhatTheRecoveryCannotRemoveStaysNamedByItsJournal) {
    QTemporaryDir dir;
    const QString cut = pairCutAtStep(dir, "remove earlier CM123456.05A");
    const QStringList asCut = filesIn(cut);
    ASSERT_EQ(asCut.size(), 5) << asCut.join(' ').toStdString();
    const auto pairStands = [&] {
        EXPECT_EQ(fileBytes(cut + "/CM123456.05A"), "new ecr\r\n");
        EXPECT_EQ(fileBytes(cut + "/PI123456.05A"), "new print\r\n");
    };
    QStringList said;
    FileStepHooks::fails = [](const char* step, const QString& path) {
        return std::strcmp(step, "unlink") == 0 && path.endsWith(".brevane-earlier") ? EIO : 0;
    };
    RecoverEcrPairs(cut, &said);
    FileStepHooks::fails = nullptr;
    EXPECT_EQ(filesIn(cut), asCut);
    pairStands();
    RecoverEcrPairs(cut, &said);
    EXPECT_EQ(filesIn(cut), QStringList({"CM123456.05A", "PI123456.05A"}));
    pairStands();
}

// Each build remembers its folder for the report it is built from, writing the settings file
// only when that changes, and keeps the folders of the reports built most recently: those of
// others go, one for every report an earlier version ever built among them.
TEST_F(EcrPairSafety, TheRememberedFoldersAreWrittenOnlyWhenTheyChangeAndStayFew) {
    QTemporaryDir dir;
    const QString file = config.filePath("Brevane/Brevane 2088.ini");
    {
        QSettings earlier(file, QSettings::IniFormat);
        for (int i = 0; i < 40; ++i) earlier.setValue(QString("ECR/FolderOf%1").arg(i, 40, 10, QChar('0')), dir.path());
    }
    auto inode = [&file] {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto folderOf = [&dir](int report) { return dir.filePath(QString("filed%1").arg(report)); };
    for (int report = 0; report < 12; ++report)
        RememberEcrFolder(dir.filePath(QString("R%1.CRF").arg(report)), folderOf(report));
    QSettings written(file, QSettings::IniFormat);
    written.beginGroup("ECR");
    QStringList folders;
    for (const QString& key : written.childKeys())
        if (key.startsWith("FolderOf")) folders << written.value(key).toString();
    folders.sort();
    QStringList recent;
    for (int report = 4; report < 12; ++report) recent << folderOf(report);
    recent.sort();
    EXPECT_EQ(folders, recent);
    EXPECT_EQ(written.value("LastFolder").toString(), folderOf(11));

    // The same build again changes nothing: the file is not written.
    const ino_t before = inode();
    const QByteArray bytes = fileBytes(file);
    RememberEcrFolder(dir.filePath("R11.CRF"), folderOf(11));
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(fileBytes(file), bytes);
    // Another folder for it is written (in a new file put in place of the old).
    RememberEcrFolder(dir.filePath("R11.CRF"), folderOf(12));
    EXPECT_NE(inode(), before);
    // Opening the report finishes what a build cut short there.
    ASSERT_TRUE(QDir().mkpath(folderOf(12)));
    EcrPairJournal j;
    j.tag = "aB3dE9";
    j.ecrName = "CM123456.05A";
    j.piName = "PI123456.05A";
    writeFileBytes(folderOf(12) + "/.CM123456.05A.aB3dE9.brevane-journal", j.firstBlock());
    writeFileBytes(folderOf(12) + "/.CM123456.05A.aB3dE9.brevane-new", "1           1   123456");
    RecoverEcrPairsAtOpen(dir.filePath("R11.CRF"));
    EXPECT_TRUE(filesIn(folderOf(12)).isEmpty()) << filesIn(folderOf(12)).join(' ').toStdString();
}

// Only whole blocks whose check holds count: a journal cut short anywhere, or changed in any
// byte, reads as what it held before that block (nothing before the first).
TEST(EcrPairJournal, OnlyWholeCheckedBlocksCount) {
    EcrPairJournal j;
    j.tag = "aB3dE9";
    j.ecrName = "CM 123456.05A";  // a name with a blank
    j.piName = "PI 123456.05A";
    j.newEcr = {1200, "aa11"};
    j.newPi = {380000000, "bb22"};
    j.earlierEcr = {1100, "cc33"};
    const QByteArray first = j.firstBlock();
    const QByteArray all = first + j.namingBlock(first);
    const auto whole = EcrPairJournal::read(all);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->naming);
    EXPECT_EQ(whole->ecrName, j.ecrName);
    EXPECT_EQ(whole->piName, j.piName);
    EXPECT_EQ(whole->newPi, j.newPi);
    EXPECT_EQ(whole->earlierEcr, j.earlierEcr);
    EXPECT_FALSE(whole->earlierPi.exists());
    for (qsizetype n = 0; n < all.size(); ++n) {
        const auto cut = EcrPairJournal::read(all.left(n));
        EXPECT_EQ(bool(cut), n >= first.size()) << n;
        EXPECT_FALSE(cut && cut->naming) << n;
        QByteArray changed = all;
        changed[n] = char(changed[n] ^ 1);
        const auto bent = EcrPairJournal::read(changed);
        EXPECT_EQ(bool(bent), n >= first.size()) << n;
        EXPECT_FALSE(bent && bent->naming) << n;
    }
}

}  // namespace
}  // namespace brevane::test
