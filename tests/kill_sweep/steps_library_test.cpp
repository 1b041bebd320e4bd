// The proof under the kill sweep: the tests' preload library (tests/kill_steps) counts every call
// by which the program's libraries may change a file, keeps the errno of what it passes through and
// holds no lock a signal handler's write could wait on; and the rules the sweep reads the steps
// by (step_rules.h) find a journal ended, or a file renamed, before the disk has it.

#include "shell/file_safety.h"
#include "step_rules.h"
#include "support/files.h"
#include "support/kill_steps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// The environment that has the library count every step of a copy of this test program on the
// folder from its start, into the log.
QProcessEnvironment countingFrom(const QString& folder, const QString& log) {
    QProcessEnvironment env;
    AddStepKill(env, {folder, 0, {}, {}, false, false}, log);
    return env;
}

struct Copy {
    bool ended = false;
    QStringList said;       // the lines it wrote
    std::vector<Step> steps;  // the steps the library logged
};

// Runs the copy of this program with the action, the library counting its steps on the folder,
// and waits for its end, at most that long.
Copy runCopy(const QStringList& action, const QString& folder, int ms) {
    QTemporaryFile log(QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log"));
    EXPECT_TRUE(log.open());
    log.close();
    ChildCopy child(action, countingFrom(folder, log.fileName()));
    Copy c;
    c.ended = child.finish(ms);
    if (!c.ended) child.kill();
    c.said = QString::fromUtf8(child.process().readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    c.steps = StepsOf(StepsLogged(log.fileName()));
    return c;
}

QStringList stepTexts(const std::vector<Step>& steps) {
    QStringList out;
    for (const Step& s : steps) out << (s.kind + QLatin1Char(' ') + s.name + (s.to.isEmpty() ? QString() : QLatin1Char(' ') + s.to));
    return out;
}

// Each call that changes a file of the folder, the step it is logged as, and nothing of what the
// call sees changed: a call that succeeds leaves errno as it found it, one that fails gives its own.
TEST(StepsLibrary, CountsEveryCallThatChangesAFileAndKeepsErrno) {
    QTemporaryDir folder, apart;
    const QString forkLog = apart.filePath(QStringLiteral("fork.log"));
    const Copy copy = runCopy({QStringLiteral("calls"), folder.path(), forkLog}, folder.path(), 30000);
    ASSERT_TRUE(copy.ended) << copy.said.join('\n').toStdString();
    EXPECT_EQ(copy.said.filter(QStringLiteral("errno")), QStringList()) << copy.said.join('\n').toStdString();
    // A copy made by fork reads the settings at its first step: the log its environment named then.
    EXPECT_EQ(StepsLogged(forkLog), QStringList({QStringLiteral("1 truncate f")}));
    // The calls as the copy makes them (ChildCopy.Run, "calls"), one step each.
    const QStringList expected = {
        QStringLiteral("truncate a"),       // open, O_TRUNC and O_CREAT
        QStringLiteral("write a"),          // write
        QStringLiteral("write a"),          // pwritev2
        QStringLiteral("write a"),          // pwritev64v2
        QStringLiteral("write a"),          // fallocate
        QStringLiteral("write a"),          // fallocate64
        QStringLiteral("write a"),          // posix_fallocate
        QStringLiteral("write a"),          // posix_fallocate64
        QStringLiteral("sync a"),           // fsync
        QStringLiteral("truncate b"),       // openat, O_TRUNC
        QStringLiteral("truncate b"),       // openat64, O_TRUNC
        QStringLiteral("truncate c"),       // creat
        QStringLiteral("truncate c"),       // creat64
        QStringLiteral("write b"),          // sendfile
        QStringLiteral("write b"),          // sendfile64
        QStringLiteral("write c"),          // copy_file_range
        QStringLiteral("truncate b"),       // truncate
        QStringLiteral("truncate b"),       // truncate64
        QStringLiteral("rename c d e"),     // rename, a name with a blank
        QStringLiteral("unlink missing"),   // unlink of what is not there: ENOENT
    };
    EXPECT_EQ(stepTexts(copy.steps), expected);
}

// A step made to fail does nothing and fails with the errno asked for, logged as failed, and the
// program goes on: a sync fails once, as Linux tells a failed write-back once to each open file;
// a full disk stays full for every later write that grows a file, while a write within a file's
// size lands, and so does a user's share of the disk used up; EIO and EFBIG fail the one step.
// A sync fails with what a sync meets: EIO, a full disk, a share used up.
TEST(StepsLibrary, FailsTheStepAskedForAsAFailingDiskWould) {
    struct Case {
        int failAt;
        const char* errnoName;
        QStringList results;  // each call's, in the order the copy makes them ("failing")
        QStringList failed;   // the failures logged
    };
    // The copy's calls and the step each is: 1 open O_TRUNC, 2 write "abcd", 3 write "efgh",
    // 4 pwrite "xy" at 0, the size then, 5 posix_fallocate to 128 bytes, 6 fsync, 7 fsync,
    // 8 rename a to b, 9 unlink b.
    const auto calls = [](std::map<int, const char*> failing, const char* size) {
        const char* names[] = {"open", "write", "write", "pwrite", "size", "posix_fallocate", "fsync", "fsync",
                               "rename", "unlink"};
        QStringList out;
        for (int i = 0; i < 10; ++i) {
            const int step = i < 4 ? i + 1 : i;
            out << QStringLiteral("%1 %2").arg(QLatin1String(names[i]),
                                               i == 4               ? QLatin1String(size)
                                               : failing.count(step) ? QLatin1String(failing[step])
                                                                     : QLatin1String("ok"));
        }
        return out;
    };
    const Case cases[] = {
        {0, "EIO", calls({}, "8"), {}},
        {3, "EIO", calls({{3, "EIO"}}, "4"), {"3 failed EIO write a"}},
        {3, "EFBIG", calls({{3, "EFBIG"}}, "4"), {"3 failed EFBIG write a"}},
        {3, "ENOSPC", calls({{3, "ENOSPC"}, {5, "ENOSPC"}}, "4"), {"3 failed ENOSPC write a", "5 failed ENOSPC write a"}},
        {3, "EDQUOT", calls({{3, "EDQUOT"}, {5, "EDQUOT"}}, "4"), {"3 failed EDQUOT write a", "5 failed EDQUOT write a"}},
        {6, "EIO", calls({{6, "EIO"}}, "8"), {"6 failed EIO sync a"}},
        {6, "ENOSPC", calls({{6, "ENOSPC"}}, "8"), {"6 failed ENOSPC sync a"}},
        {6, "EDQUOT", calls({{6, "EDQUOT"}}, "8"), {"6 failed EDQUOT sync a"}},
        // The rename did nothing: there is no b to remove.
        {8, "EIO", calls({{8, "EIO"}, {9, "ENOENT"}}, "8"), {"8 failed EIO rename a b"}},
        {9, "EIO", calls({{9, "EIO"}}, "8"), {"9 failed EIO unlink b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.failAt) + " " + c.errnoName);
        QTemporaryDir folder;
        QTemporaryFile log(QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log"));
        ASSERT_TRUE(log.open());
        log.close();
        QProcessEnvironment env;
        AddStepKill(env, {folder.path(), 0, {}, {}, false, false, c.failAt, QLatin1String(c.errnoName)}, log.fileName());
        ChildCopy child({QStringLiteral("failing"), folder.path()}, env);
        ASSERT_TRUE(child.finish(30000));
        QStringList said =
            QString::fromUtf8(child.process().readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        said.removeIf([](const QString& line) { return line.startsWith(QLatin1Char('[')); });  // the test runner's
        EXPECT_EQ(said, c.results);
        const QStringList logged = StepsLogged(log.fileName());
        EXPECT_EQ(logged.size(), 9) << logged.join('\n').toStdString();
        EXPECT_EQ(logged.filter(QStringLiteral(" failed ")), c.failed);
        QStringList failedSteps;
        for (const Step& s : StepsOf(logged))
            if (!s.failed.isEmpty()) failedSteps << QStringLiteral("%1 %2 %3").arg(s.number).arg(s.failed, s.kind);
        QStringList expected;
        for (const QString& line : c.failed) expected << line.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') +
                                                            line.section(QLatin1Char(' '), 2, 3);
        EXPECT_EQ(failedSteps, expected);
    }
}

// A signal handler that writes a file of the folder while the thread it stopped is in the middle
// of a step: every write is counted once, in one numbering, and nothing waits.
TEST(StepsLibrary, CountsTheWritesOfASignalHandlerWithoutWaitingOnTheStepItStopped) {
    QTemporaryDir folder;
    const int writes = 20000;
    const Copy copy = runCopy({QStringLiteral("signals"), folder.path(), QString::number(writes)}, folder.path(), 60000);
    ASSERT_TRUE(copy.ended) << "the copy did not end: a handler's write waited on the step it stopped";
    const QStringList handled = copy.said.filter(QRegularExpression(QStringLiteral("^handled \\d+$")));
    ASSERT_EQ(handled.size(), 1) << copy.said.join('\n').toStdString();
    const long byHandler = handled[0].section(QLatin1Char(' '), 1).toLong();
    EXPECT_GT(byHandler, 0);
    long main = 0, handler = 0;
    for (size_t i = 0; i < copy.steps.size(); ++i) {
        EXPECT_EQ(copy.steps[i].number, static_cast<long>(i) + 1);
        main += copy.steps[i].name == QLatin1String("main");
        handler += copy.steps[i].name == QLatin1String("handler");
    }
    EXPECT_EQ(main, writes);
    EXPECT_EQ(handler, byHandler);
}

// The thread that counts the step the process is ended before may be stopped by a signal handler
// before it ends the process: here it waits to write that step's line to a log that takes nothing
// for a while (a pipe kept full) while a timer's handler writes a file of the folder. The
// handler's step, past the kill, ends the process instead of waiting for the thread it stopped,
// once the log takes its line.
TEST(StepsLibrary, AStepPastTheKillEndsTheProcessWhicheverThreadReachesIt) {
    QTemporaryDir folder, apart;
    const QByteArray log = QFile::encodeName(apart.filePath(QStringLiteral("steps.log")));
    ASSERT_EQ(::mkfifo(log.constData(), 0600), 0);
    const int reader = ::open(log.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        const int filler = ::open(log.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        while (::write(filler, "#", 1) == 1) {
        }
        ASSERT_EQ(errno, EAGAIN);
        ::close(filler);
    }
    QProcessEnvironment env;
    AddStepKill(env, {folder.path(), 1, {}, {}, false, false}, QFile::decodeName(log));
    ChildCopy child({QStringLiteral("handler-at-kill"), folder.path()}, env);
    ASSERT_FALSE(child.waitFor(QStringLiteral("writing")).isEmpty());
    // The timer's handler has come many times over while the line of the kill waits.
    QThread::msleep(300);
    QByteArray logged;
    const auto drain = [&] {
        char bytes[65536];
        for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;) logged.append(bytes, n);
    };
    QElapsedTimer t;
    t.start();
    while (child.process().state() != QProcess::NotRunning && t.elapsed() < 10000) {
        drain();
        child.process().waitForFinished(20);
    }
    const bool ended = child.process().state() == QProcess::NotRunning;
    drain();
    ::close(reader);
    ASSERT_TRUE(ended) << "the handler's step past the kill waited for the thread it stopped";
    EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
    logged.replace('#', QByteArray());
    EXPECT_TRUE(logged.contains(" killed before write handler\n")) << logged.toStdString();
    EXPECT_EQ(child.waitFor(QStringLiteral("not ended")), QString());
}

// The engine ends a change's journal as its journal mode does, and syncs the file before it; the
// rules find the end in every mode, and find it unprotected where the engine syncs nothing.
TEST(StepsLibrary, TheEnginesJournalEndsAreFoundAndTheirSyncsKept) {
    struct Case {
        const char* mode;
        const char* synchronous;
        const char* end;  // the step that ends the journal of the commit
        bool protectedEnd;
    };
    const Case cases[] = {
        {"DELETE", "FULL", "unlink", true},   {"TRUNCATE", "FULL", "truncate", true},
        {"PERSIST", "FULL", "truncate", true}, {"DELETE", "OFF", "unlink", false},
        {"TRUNCATE", "OFF", "truncate", false}, {"PERSIST", "OFF", "truncate", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", synchronous " + c.synchronous);
        QTemporaryDir folder;
        QTemporaryFile log(QDir::tempPath() + QStringLiteral("/brevane-steps-XXXXXX.log"));
        ASSERT_TRUE(log.open());
        log.close();
        // An empty file is an empty database.
        writeFileBytes(folder.filePath(QStringLiteral("t.db")), {});
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        AddStepKill(env, {folder.path(), 0, {}, {}, false, false}, log.fileName());
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(BREVANE_OTHER_PROGRAM), {folder.filePath(QStringLiteral("t.db"))});
        // Two changes, so that the second begins beside the journal the first ended.
        other.write(QStringLiteral("PRAGMA journal_mode = %1\nPRAGMA synchronous = %2\nCREATE TABLE t (x)\n"
                                   "INSERT INTO t VALUES (1)\n.quit\n")
                        .arg(QLatin1String(c.mode), QLatin1String(c.synchronous))
                        .toUtf8());
        other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(20000));
        const std::vector<Step> steps = StepsOf(StepsLogged(log.fileName()));
        QStringList ends;
        for (const Step& s : steps)
            if (EndsJournalOf(s, QStringLiteral("t.db"))) ends << s.kind;
        EXPECT_EQ(ends, QStringList({QLatin1String(c.end), QLatin1String(c.end)})) << stepTexts(steps).join('\n').toStdString();
        EXPECT_EQ(PowerCutFaults(steps).size(), c.protectedEnd ? 0 : 2u) << PowerCutFaults(steps).join('\n').toStdString();
    }
}

// The rules on steps as a run would log them, worked by hand.
TEST(StepRules, FindWhatAPowerCutWouldLose) {
    struct Case {
        const char* what;
        QStringList log;
        QStringList faults;
    };
    const Case cases[] = {
        {"a commit whose file is synced before its journal goes",
         {"1 write Mercy.CRF-journal", "2 sync Mercy.CRF-journal", "3 write Mercy.CRF", "4 sync Mercy.CRF",
          "5 unlink Mercy.CRF-journal"},
         {}},
        {"a commit whose journal goes before the file is synced",
         {"1 write Mercy.CRF-journal", "2 sync Mercy.CRF-journal", "3 write Mercy.CRF", "4 write Mercy.CRF",
          "5 unlink Mercy.CRF-journal", "6 sync Mercy.CRF"},
         {"step 5 ends the journal of Mercy.CRF, written at step 3 and not synced since"}},
        {"a hidden copy's journal needs no sync of the copy",
         {"1 write .Mercy.CRF.Ab12Cd.compact", "2 unlink .Mercy.CRF.Ab12Cd.compact-journal"},
         {}},
        {"a copy made without a name, synced by its name, renamed, the folder synced before its journal goes",
         {"1 write #77", "2 link #77 .Saved.CRF.Ab12Cd.part", "3 write #77", "4 sync .Saved.CRF.Ab12Cd.part",
          "5 rename .Saved.CRF.Ab12Cd.part Saved.CRF", "6 sync .", "7 unlink .Saved.CRF.Ab12Cd.part.brevane-journal"},
         {}},
        {"a copy renamed onto the report before it is synced",
         {"1 write .Mercy.CRF.Ab12Cd.compact", "2 rename .Mercy.CRF.Ab12Cd.compact Mercy.CRF", "3 sync .",
          "4 sync Mercy.CRF"},
         {"step 2 renames .Mercy.CRF.Ab12Cd.compact onto Mercy.CRF, written at step 1 and not synced since"}},
        {"a rename whose journal goes before the folder is synced",
         {"1 write .A.prt.Ab12Cd.part", "2 sync .A.prt.Ab12Cd.part", "3 rename .A.prt.Ab12Cd.part A.prt",
          "4 unlink .A.prt.Ab12Cd.part.brevane-journal", "5 sync ."},
         {"step 3 renames .A.prt.Ab12Cd.part onto A.prt, and the folder is not synced after it before step 4 "
          "removes .A.prt.Ab12Cd.part.brevane-journal"}},
        {"two renames of a pair, each file synced, the folder synced after both",
         {"1 sync .PI.Ab12Cd.brevane-new", "2 rename .PI.Ab12Cd.brevane-new PI123456.26A",
          "3 sync .CM.Ab12Cd.brevane-new", "4 rename .CM.Ab12Cd.brevane-new CM123456.26A", "5 sync .",
          "6 unlink .CM.Ab12Cd.brevane-journal"},
         {}},
        {"a rename at the end with no sync of the folder after it",
         {"1 sync .B.prt.Ab12Cd.part", "2 rename .B.prt.Ab12Cd.part B.prt"},
         {"step 2 renames .B.prt.Ab12Cd.part onto B.prt, and the folder is not synced after it before the end"}},
        {"what comes after a kill is not the run's",
         {"1 write Mercy.CRF", "2 killed before unlink Mercy.CRF-journal"},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PowerCutFaults(StepsOf(c.log)), c.faults) << c.what;
}

TEST(StepRules, FindACopyWhoseWriteOrSyncFailedTakingAName) {
    struct Case {
        const char* what;
        QStringList log;
        QStringList faults;
    };
    const Case cases[] = {
        {"a copy synced, renamed",
         {"1 write .Mercy.CRF.Ab12Cd.open", "2 sync .Mercy.CRF.Ab12Cd.open", "3 rename .Mercy.CRF.Ab12Cd.open Mercy.CRF"},
         {}},
        {"a copy whose first sync failed and whose second said all is well, renamed",
         {"1 write .Mercy.CRF.Ab12Cd.open", "2 failed EIO sync .Mercy.CRF.Ab12Cd.open", "3 sync .Mercy.CRF.Ab12Cd.open",
          "4 rename .Mercy.CRF.Ab12Cd.open Mercy.CRF"},
         {"step 4 renames .Mercy.CRF.Ab12Cd.open onto Mercy.CRF, whose sync failed at step 2 (EIO)"}},
        {"a copy made without a name, its write failed, named and renamed",
         {"1 failed ENOSPC write #77", "2 write #77", "3 link #77 .Saved.CRF.Ab12Cd.part",
          "4 rename .Saved.CRF.Ab12Cd.part Saved.CRF"},
         {"step 4 renames .Saved.CRF.Ab12Cd.part onto Saved.CRF, whose write failed at step 1 (ENOSPC)"}},
        {"a copy whose write failed, removed, and another under the same name renamed",
         {"1 failed EFBIG write .A.prt.Ab12Cd.part", "2 unlink .A.prt.Ab12Cd.part", "3 write .A.prt.Ab12Cd.part",
          "4 sync .A.prt.Ab12Cd.part", "5 rename .A.prt.Ab12Cd.part A.prt"},
         {}},
        {"a rename that failed names nothing; a failed copy renamed onto a hidden name is no fault yet",
         {"1 failed EIO write .x", "2 failed EIO rename .x A.prt", "3 rename .x .y"},
         {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FailedCopiesNamed(StepsOf(c.log)), c.faults) << c.what;
}

TEST(StepRules, TellWhereAKillLeftTheChangeUnderWay) {
    struct Case {
        const char* what;
        QStringList log;
        bool cutShort;
        int commits;
        bool journalBegun, fileWritten;
    };
    const Case cases[] = {
        {"before its journal's first write", {"1 killed before write Mercy.CRF-journal"}, false, 0, true, false},
        {"before the report is written", {"1 write Mercy.CRF-journal", "2 killed before write Mercy.CRF"}, false, 0, true, false},
        {"as its journal goes",
         {"1 write Mercy.CRF-journal", "2 write Mercy.CRF", "3 sync Mercy.CRF", "4 killed before unlink Mercy.CRF-journal"},
         false, 0, true, true},
        {"once its journal went",
         {"1 write Mercy.CRF-journal", "2 write Mercy.CRF", "3 unlink Mercy.CRF-journal", "4 killed before write x"},
         false, 1, false, false},
        {"a change cut short beside it, before anything", {"1 killed before write .Mercy.CRF.Ab12Cd.open"}, true, 0, true, true},
        {"once the second change began its journal",
         {"1 unlink Mercy.CRF-journal", "2 write Mercy.CRF-journal", "3 truncate Mercy.CRF-journal",
          "4 write Mercy.CRF-journal", "5 killed before sync Mercy.CRF-journal"},
         false, 2, true, false},
    };
    for (const Case& c : cases) {
        const KillPoint k = KillPointOf(StepsOf(c.log), QStringLiteral("Mercy.CRF"), c.cutShort);
        EXPECT_EQ(k.commits, c.commits) << c.what;
        EXPECT_EQ(k.journalBegun, c.journalBegun) << c.what;
        EXPECT_EQ(k.fileWritten, c.fileWritten) << c.what;
    }
}

// ---- The copy's side ----

void say(const std::string& line) {
    const std::string out = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(1, out.data(), out.size());
}

// Calls f with errno set to a value no call here gives; says so when errno is not as expected
// after it (the value set for a call that succeeds, failsWith for one that fails).
template <typename F>
void checked(const char* call, F f, int failsWith = 0) {
    errno = E2BIG;
    const bool failed = f() < 0;
    const int expected = failsWith ? failsWith : E2BIG;
    if (failed != (failsWith != 0) || errno != expected)
        say(std::string("errno ") + call + ": " + std::to_string(errno) + (failed ? " (failed)" : ""));
}

std::atomic<long> handled{0};
int handlerFile = -1;
void handler(int) {
    const int saved = errno;
    if (::write(handlerFile, "h", 1) == 1) ++handled;
    errno = saved;
}

// Has a signal handler write a byte into the file at the path every so many microseconds.
void writeInHandlerEvery(const std::string& path, suseconds_t microseconds) {
    handlerFile = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGALRM, &action, nullptr);
    const itimerval often{{0, microseconds}, {0, microseconds}};
    ::setitimer(ITIMER_REAL, &often, nullptr);
}

}  // namespace
}  // namespace brevane::test

// The copy of this test program that makes the calls (ChildCopy runs it): "calls|folder" makes
// each call StepsLibrary.CountsEveryCallThatChangesAFileAndKeepsErrno expects, in order, once
// in a copy made by fork (whose first step reads the library's settings again) and then on its
// own; "signals|folder|n" writes n bytes to "main" while a timer's handler writes "handler";
// "handler-at-kill|folder" writes a byte to "main" while a timer's handler writes "handler" every
// millisecond, and says so before and after; "failing|folder" makes the calls
// StepsLibrary.FailsTheStepAskedForAsAFailingDiskWould fails, saying how each ended.
TEST(ChildCopy, Run) {
    using namespace brevane::test;
    const QStringList args = ChildCopyAction();
    if (args.size() < 2) GTEST_SKIP() << "run only as a child copy of the program";
    const QByteArray folder = QFile::encodeName(args[1]);
    const auto in = [&](const char* name) { return std::string(folder.constData()) + "/" + name; };
    if (args[0] == QLatin1String("calls")) {
        // A copy made by fork reads the settings at its first step, from the environment it set
        // (its own log), and keeps errno there too.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("BREVANE_STEPS_LOG", QFile::encodeName(args.value(2)).constData(), 1);
            errno = E2BIG;
            const int fd = ::open(in("f").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::_exit(fd >= 0 && errno == E2BIG ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) say("errno after fork");
        int a = -1, b = -1, c = -1;
        checked("open", [&] { return a = ::open(in("a").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); });
        checked("write", [&] { return ::write(a, "abcd", 4); });
        iovec piece{const_cast<char*>("efgh"), 4};
        checked("pwritev2", [&] { return ::pwritev2(a, &piece, 1, 4, 0); });
        checked("pwritev64v2", [&] { return ::pwritev64v2(a, &piece, 1, 8, 0); });
        checked("fallocate", [&] { return ::fallocate(a, 0, 0, 64); });
        checked("fallocate64", [&] { return ::fallocate64(a, 0, 0, 64); });
        checked("posix_fallocate", [&] { return -::posix_fallocate(a, 0, 128); });
        checked("posix_fallocate64", [&] { return -::posix_fallocate64(a, 0, 128); });
        checked("fsync", [&] { return ::fsync(a); });
        checked("openat", [&] { return b = ::openat(AT_FDCWD, in("b").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); });
        ::close(b);
        checked("openat64", [&] { return b = ::openat64(AT_FDCWD, in("b").c_str(), O_RDWR | O_TRUNC); });
        checked("creat", [&] { return c = ::creat(in("c").c_str(), 0600); });
        ::close(c);
        checked("creat64", [&] { return c = ::creat64(in("c").c_str(), 0600); });
        checked("sendfile", [&] {
            off_t at = 0;
            return ::sendfile(b, a, &at, 4);
        });
        checked("sendfile64", [&] {
            off64_t at = 0;
            return ::sendfile64(b, a, &at, 4);
        });
        checked("copy_file_range", [&] {
            off64_t from = 0, to = 0;
            return ::copy_file_range(a, &from, c, &to, 4, 0);
        });
        checked("truncate", [&] { return ::truncate(in("b").c_str(), 2); });
        checked("truncate64", [&] { return ::truncate64(in("b").c_str(), 1); });
        checked("rename", [&] { return ::rename(in("c").c_str(), in("d e").c_str()); });
        checked("unlink", [&] { return ::unlink(in("missing").c_str()); }, ENOENT);
        ::close(a);
        ::close(b);
        ::close(c);
        say("done");
    }
    if (args[0] == QLatin1String("failing")) {
        const auto result = [](const char* call, long r) {
            const int e = r < 0 ? errno : static_cast<int>(r);
            say(std::string(call) + " " +
                (e == 0 ? "ok" : e == EIO ? "EIO" : e == ENOSPC ? "ENOSPC" : e == EDQUOT ? "EDQUOT" : e == EFBIG ? "EFBIG"
                 : e == ENOENT ? "ENOENT" : std::to_string(e)));
        };
        const int a = ::open(in("a").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        result("open", a < 0 ? -1 : 0);
        result("write", std::min<long>(::write(a, "abcd", 4), 0));
        result("write", std::min<long>(::write(a, "efgh", 4), 0));
        result("pwrite", std::min<long>(::pwrite(a, "xy", 2, 0), 0));
        struct stat st {};
        ::fstat(a, &st);
        say("size " + std::to_string(st.st_size));
        result("posix_fallocate", ::posix_fallocate(a, 0, 128));
        result("fsync", ::fsync(a));
        result("fsync", ::fsync(a));
        result("rename", ::rename(in("a").c_str(), in("b").c_str()));
        result("unlink", ::unlink(in("b").c_str()));
        ::close(a);
    }
    if (args[0] == QLatin1String("handler-at-kill")) {
        const int main = ::open(in("main").c_str(), O_WRONLY | O_CREAT, 0600);
        writeInHandlerEvery(in("handler"), 1000);
        say("writing");
        [[maybe_unused]] const ssize_t written = ::write(main, "m", 1);
        say("not ended");
    }
    if (args[0] == QLatin1String("signals")) {
        const int n = args.value(2).toInt();
        const int main = ::open(in("main").c_str(), O_WRONLY | O_CREAT, 0600);
        writeInHandlerEvery(in("handler"), 50);
        for (int i = 0; i < n; ++i) [[maybe_unused]] const ssize_t written = ::write(main, "m", 1);
        const itimerval never{};
        ::setitimer(ITIMER_REAL, &never, nullptr);
        say("handled " + std::to_string(handled.load()));
    }
}
