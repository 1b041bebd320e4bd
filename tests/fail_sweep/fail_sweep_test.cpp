// The sweep of failing steps: the kill sweep's commands (tests/kill_sweep/sweep.h) with one step
// made to fail instead of running, as a failing disk fails it, at every step by which they change
// the files of the report's folder but those within a run of writes of one file, where the first
// and the last are failed (every sync is), at a cache of a few pages where the cache reaches what
// the command writes and at the program's own otherwise. The tests' preload
// library (tests/kill_steps) fails the step in the child copy of the program: a sync, a rename, a
// link, a truncation and a removal with EIO (a sync once: the next sync of the file passes and says
// all is well), and the writes in turn with EIO, ENOSPC (the disk then stays full for every later
// write that grows a file) and EFBIG, so that every step is tried and every kind of failure is met
// by each command. The child runs on to its end, its boxes and the messages of its "View Messages"
// window printed; then this process opens the report (and the file the command makes) as the Open
// menu does, as the preparer would once the disk works again, and judges:
// - what the program said: a failed step that something rests on is told, in a box or a message,
//   with its cause in the program's words (for ENOSPC that the disk is full, for EFBIG that the
//   limit on a file's size is reached, for EIO that the disk or the folder refused it or the
//   system's own words for it) and, in the same box, a step the preparer can take (free room, raise
//   the limit, a copy written to another file or disk, make sure of the disk, or do it again once
//   the cause is put right).
//   What may pass unsaid: a failed removal of a file of the program's own making beside the report
//   (a hidden name: a copy, its journal, the engine's journal of such a copy), which nothing rests
//   on once its work is done: the next Open must clean it, or tell it, which the last judgement
//   below holds; and the engine's sync of the folder once it has made a journal, whose result the
//   engine passes over, so that the program cannot tell it, where no rename or link of the
//   program's own waits for that sync: the link that names the journal of a file the program
//   makes beside its name (a print's), which it never syncs, as nothing rests on that name
//   reaching the disk, does not count. Every other failed step is told.
// - the report is as before the command, as a commit between or as after it (its process logs,
//   which hold what it said, apart), or its journal takes the change back at the next Open, told
//   as the kill sweep tells it; the file the command makes stands as after it, or not at all. An
//   import of several worksheets writes each in a change of its own and goes on past one a failed
//   step left as it was: as after it with one worksheet left out is a state between too;
// - no copy whose write, truncation or sync failed takes a name the preparer sees
//   (FailedCopiesNamed, step_rules.h): with the sync before the rename taken out of a copy's
//   naming, a sync whose failure is dropped is the only one left, and this finds it;
// - nothing is left beside the report that the next Open neither cleans nor tells.
// Each command prints its counts: the tries, the failures met, what Open found, the tries with
// faults.

#include "kill_sweep/sweep.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// The errnos a write fails with, in turn.
const char* const kWriteFailures[] = {"EIO", "ENOSPC", "EFBIG"};

// The steps tried: every step but those within a run of writes of one file, where the first and
// the last are tried (a write of the run fails on the road its ends fail on, the engine's or the
// program's, with more or fewer pages written), and every sync.
std::vector<long> StepsTried(const std::vector<Step>& steps) {
    std::vector<long> tried = FirstAndLastOfRuns(steps);
    for (const Step& s : steps)
        if (s.kind == QLatin1String("sync")) tried.push_back(s.number);
    std::sort(tried.begin(), tried.end());
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    return tried;
}

// What the child said: its boxes, and the messages its "View Messages" window showed ("messages
// <title><tab><message>"), each as a box of that title; an exception that left the command, as
// the place that runs commands would show it.
Boxes SaidBy(const ChildRun& run) {
    Boxes said = boxesPrinted(run.output);
    QString messages;
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("messages "))) messages += QStringLiteral("box ") + line.mid(9) + QLatin1Char('\n');
        if (line.startsWith(QLatin1String("failed an exception: ")))
            said << Box{QStringLiteral("(an exception)"), line.mid(21)};
    }
    return said + boxesPrinted(messages);
}

// The program's words for the cause of a failure.
const QRegularExpression& CauseWords(const QString& failure) {
    static const auto i = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression full(QStringLiteral("disk[^.]* is full"), i);
    static const QRegularExpression limit(QStringLiteral("limit on a file's size"), i);
    static const QRegularExpression refused(
        QStringLiteral("refused|input/output error|did not answer|could not be (written|made sure)"), i);
    return failure == QLatin1String("ENOSPC") ? full : failure == QLatin1String("EFBIG") ? limit : refused;
}

// A step the preparer can take: free room, raise the limit, write a copy elsewhere, make sure of
// the disk, or do it again once the cause is put right.
const QRegularExpression kStepWords(QStringLiteral("free (some )?room|make room|raise (that|the) limit|takes larger "
                                                   "files|another (disk|file)|elsewhere|make sure|correct the cause|"
                                                   "put (that|it) right|\\bagain\\b"),
                                    QRegularExpression::CaseInsensitiveOption);

// Whether a failed step may pass unsaid: the removal of a file of the program's own making beside
// the report, which nothing rests on once the work it served is done; and the engine's sync of
// the folder once it has made a journal (no rename or link before it since the folder's last
// sync), whose result the engine itself passes over, so that the program never learns of it.
// The link that names the journal of a file the program makes beside its name (a print's
// ".12-3456.PRT.Ab12Cd.part.brevane-journal") does not count: that journal is never synced, by
// design (a power cut may take it, and then leaves at most a hidden file of the program's own),
// so that nothing rests on its name reaching the disk; a journal that must reach it is synced
// with its folder by the program itself at once, and a failure there is the program's to tell.
bool MayPassUnsaid(const std::vector<Step>& steps, const Step& failed) {
    if (failed.kind == QLatin1String("unlink"))
        return failed.name.startsWith(QLatin1Char('.')) || failed.name.startsWith(QLatin1Char('#'));
    if (failed.kind != QLatin1String("sync") || failed.name != QLatin1String(".")) return false;
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
        if (s->number >= failed.number) continue;
        if (s->kind == QLatin1String("link") && s->to.endsWith(QLatin1String(".brevane-journal"))) continue;
        if (s->kind == QLatin1String("rename") || s->kind == QLatin1String("link")) return false;
        if (s->kind == QLatin1String("sync") && s->name == QLatin1String(".")) return true;
    }
    return true;
}

// A fault where the failure of the step is not told in a box or message that gives its cause and
// the step that mends it; empty where it is, or where it may pass unsaid.
QString SaidFault(const std::vector<Step>& steps, const Step& failed, const Boxes& said) {
    if (MayPassUnsaid(steps, failed)) return {};
    for (const Box& b : said)
        if (CauseWords(failed.failed).match(b.text).hasMatch() && kStepWords.match(b.text).hasMatch()) return {};
    return QStringLiteral("step %1 (%2 %3 %4) failed, and no box said so with its cause and the step that mends it; "
                          "it said:\n%5")
        .arg(failed.number)
        .arg(failed.failed, failed.kind, failed.name, shown(said));
}

class FailSweep : public Sweep {};

TEST_P(FailSweep, EveryFailingStepIsToldAndLosesNothing) {
    const Command& command = GetParam();
    setUpCommand();
    if (HasFatalFailure()) return;
    Lane& first = lanes[0];

    // One cache: the small one where it reaches what the command writes (the engine then writes
    // pages into the file before the commit, and fails on more roads), else the program's own.
    for (const int cache : {command.cacheMatters ? kSmallCache : 0}) {
        const QString cacheName = cache ? QStringLiteral("cache of %1 pages").arg(cache) : QStringLiteral("program's cache");
        SCOPED_TRACE(cacheName.toStdString());

        // The command whole: its steps, and what it leaves.
        prepare(first);
        const ChildRun run = first.server.run(argumentsOf(first, cache), {first.work.path()});
        ASSERT_TRUE(run.done) << run.output.toStdString();
        const std::vector<Step> steps = StepsOf(run.steps);
        ASSERT_FALSE(steps.empty());
        Whole whole;
        wholeOf(cache, steps, whole);
        if (HasFatalFailure()) return;
        // An import of several worksheets copies each in a change of its own, and goes on past one
        // that a failed step left as it was: the report may be as the whole run leaves it with that
        // worksheet left out, a state between before and after that no run without a failure passes.
        const QStringList items = command.arguments.value(0) == QLatin1String("import")
                                      ? first.arguments.value(3).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                      : QStringList();
        for (qsizetype i = 0; items.size() > 1 && i < items.size(); ++i) {
            QStringList others = items;
            others.removeAt(i);
            QStringList arguments = first.arguments;
            arguments[3] = others.join(QLatin1Char(','));
            prepare(first);
            ASSERT_TRUE(first.server.run(cache ? arguments + QStringList{QStringLiteral("--cache"), QString::number(cache)}
                                               : arguments,
                                         {first.work.path()})
                            .done);
            const Opened apart = open(first.report());
            ASSERT_TRUE(apart.opened && apart.whole) << shown(apart.boxes).toStdString();
            whole.states.insert(whole.states.end() - 1, apart.rows);
        }

        // The step each try fails, and how.
        const std::vector<long> tried = StepsTried(steps);
        std::vector<QString> failures;
        int writes = 0;
        for (const long n : tried) {
            const Step& s = steps[static_cast<size_t>(n - 1)];
            failures.push_back(s.kind == QLatin1String("write") ? QLatin1String(kWriteFailures[writes++ % 3])
                                                                  : QStringLiteral("EIO"));
        }

        Tally t;
        std::map<QString, int> met;  // the failures met, by kind and errno
        tryEach(
            static_cast<int>(tried.size()),
            [&](Lane& lane, int i) {
                StepKill failing{lane.work.path()};
                failing.failAt = static_cast<int>(tried[static_cast<size_t>(i)]);
                failing.failErrno = failures[static_cast<size_t>(i)];
                lane.server.start(argumentsOf(lane, cache), failing);
            },
            [&](Lane& lane, const ChildRun& ran, int i) {
                ++t.tries;
                QStringList faults;
                const std::vector<Step> done = StepsOf(ran.steps);
                const auto asked = std::find_if(done.begin(), done.end(), [&](const Step& s) { return !s.failed.isEmpty(); });
                const std::string where = std::string(command.name) + ", " + cacheName.toStdString() + ", step " +
                                          std::to_string(tried[static_cast<size_t>(i)]) + " failed with " +
                                          failures[static_cast<size_t>(i)].toStdString();
                if (asked == done.end()) {
                    faults << QStringLiteral("the step did not fail: the run took another road");
                } else {
                    ++met[asked->kind + QLatin1Char(' ') + asked->failed];
                    if (!ran.end.startsWith(QLatin1String("ended exit")))
                        faults << QStringLiteral("the program did not end as a program ends: ") + ran.end;
                    if (const QString fault = SaidFault(done, *asked, SaidBy(ran)); !fault.isEmpty()) faults << fault;
                    faults << FailedCopiesNamed(done);
                }
                faults << judge(command, lane, ran, whole, t, true);
                t.faults += !faults.isEmpty();
                EXPECT_EQ(faults, QStringList()) << where << "\n" << ran.steps.join('\n').toStdString();
            });
        QStringList kinds;
        for (const auto& [kind, n] : met) kinds << QStringLiteral("%1 %2").arg(n).arg(kind);
        std::printf("%-44s %-17s %3zu steps: %3d tries (%s): %s; %d kept and told / %d with faults\n", command.name,
                    cacheName.toUtf8().constData(), steps.size(), t.tries, kinds.join(QStringLiteral(", ")).toUtf8().constData(),
                    t.line().toUtf8().constData(), t.kept, t.faults);
        std::fflush(stdout);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FailSweep, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace brevane::test
