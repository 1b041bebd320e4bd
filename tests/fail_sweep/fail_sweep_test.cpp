// The sweep of failing steps: the kill sweep's commands (tests/kill_sweep/sweep.h) with one step
// made to fail instead of running, as a failing disk fails it, at every step by which they change
// the files of the report's folder but those within a run of writes of one file, where the first
// and the last are failed (every sync is), at a cache of a few pages where the cache reaches what
// the command writes and at the program's own otherwise. The tests' preload
// library (tests/kill_steps) fails the step in the child copy of the program, once with each
// errno a step of its kind meets (FailuresOf): a write with EIO, ENOSPC (the disk then stays full
// for every later write that grows a file) and EFBIG; a sync (once: the next sync of the file
// passes and says all is well) with EIO, ENOSPC and EDQUOT; a rename and a link with EIO and
// ENOSPC; a truncation and a removal with EIO. The child runs on to its end, its boxes and the
// messages of its "View Messages" window printed; then this process opens the report (and the file
// the command makes) as the Open menu does, as the preparer would once the disk works again, and
// judges:
// - what the program said: a failed step that something rests on is told, in a box or a message,
//   with its own cause in the program's words (for ENOSPC and EDQUOT that the disk is full, for
//   EFBIG that the limit on a file's size is reached, for EIO that the disk or the folder refused
//   it, or the system's own words for it) and, in the same box, the step that mends that cause
//   (free room on the disk; raise the limit, or a disk that takes larger files; make sure the disk
//   is connected and working); and no box tells another cause, in the program's words, the
//   engine's or the system's (a refused write where the disk is full, "Invalid argument" where a
//   write was refused): the error number told is the failing call's, whatever calls came after it.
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

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// The errnos a step fails with, each in a try of its own, as a disk answers a step of that kind: a
// write meets a disk that refuses it (EIO), a full disk (ENOSPC) and the limit on a file's size
// (EFBIG); a sync meets a write-back the disk refused (EIO) and a disk, or the user's share of it,
// with no room left for what the system took in (ENOSPC, EDQUOT: room is found for a file's data as
// it is written back), never the limit on a file's size, which a write meets as it grows the file;
// a rename or a link meets a refusal (EIO) and a folder with no room for the new name (ENOSPC); a
// truncation and a removal, which free room, a refusal alone.
QStringList FailuresOf(const Step& s) {
    if (s.kind == QLatin1String("write")) return {"EIO", "ENOSPC", "EFBIG"};
    if (s.kind == QLatin1String("sync")) return {"EIO", "ENOSPC", "EDQUOT"};
    if (s.kind == QLatin1String("rename") || s.kind == QLatin1String("link")) return {"EIO", "ENOSPC"};
    return {"EIO"};
}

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

// A cause as the program tells it: its words and the step that mends it (free room on a full disk,
// raise the limit on a file's size or write where the limit is higher, make sure of a disk that
// refused a step); the errnos it stands for, whose own words (the system's) it may use as well; and
// the engine's words for it, which are no words of the program's.
struct Cause {
    const char* name;
    QList<int> errnos;
    QRegularExpression words;
    QRegularExpression step;
    QString engines;
};

const std::vector<Cause>& Causes() {
    static const auto i = QRegularExpression::CaseInsensitiveOption;
    static const std::vector<Cause> causes = {
        {"a full disk", {ENOSPC, EDQUOT}, QRegularExpression(QStringLiteral("disk[^.]* is full"), i),
         QRegularExpression(QStringLiteral("free (some )?room|make room"), i), QStringLiteral("database or disk is full")},
        {"the limit on a file's size", {EFBIG}, QRegularExpression(QStringLiteral("limit on a file's size"), i),
         QRegularExpression(QStringLiteral("raise (that|the) limit|takes larger files"), i), {}},
        {"a refused step", {EIO}, QRegularExpression(QStringLiteral("input/output error|refused the write|did not answer"), i),
         QRegularExpression(QStringLiteral("make sure (that|the) disk|connected and working"), i),
         QStringLiteral("disk I/O error")},
    };
    return causes;
}

int ErrnoOf(const QString& failure) {
    return failure == QLatin1String("ENOSPC") ? ENOSPC
           : failure == QLatin1String("EDQUOT") ? EDQUOT
           : failure == QLatin1String("EFBIG")  ? EFBIG
                                                : EIO;
}

const Cause& CauseOf(const QString& failure) {
    for (const Cause& c : Causes())
        if (c.errnos.contains(ErrnoOf(failure))) return c;
    return Causes().back();
}

// The causes a text tells that are not the failure's: another cause in the program's words or the
// engine's ("disk I/O error" where the disk is full), or the system's words for any other error
// number ("Invalid argument", "No such file or directory"). In a run where one step failed, each is
// a cause told that is not the failing call's.
QStringList OtherCausesIn(const QString& failure, const QString& text) {
    const Cause& own = CauseOf(failure);
    QStringList found;
    for (const Cause& c : Causes()) {
        if (&c == &own) continue;
        if (c.words.match(text).hasMatch()) found << QLatin1String(c.name);
        if (!c.engines.isEmpty() && text.contains(c.engines, Qt::CaseInsensitive)) found << c.engines;
    }
    for (int e = 1; e < 134; ++e) {
        const QString words = QString::fromLocal8Bit(std::strerror(e));
        if (!own.errnos.contains(e) && !words.startsWith(QLatin1String("Unknown error")) && text.contains(words))
            found << words;
    }
    return found;
}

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

// The faults in what the program said of the failed step: it is not told in a box or message that
// gives its cause and the step that mends that cause (unless it may pass unsaid), or a box tells
// another cause.
QStringList SaidFaults(const std::vector<Step>& steps, const Step& failed, const Boxes& said) {
    QStringList faults;
    const Cause& cause = CauseOf(failed.failed);
    for (const Box& b : said)
        if (const QStringList others = OtherCausesIn(failed.failed, b.text); !others.isEmpty())
            faults << QStringLiteral("step %1 (%2 %3 %4) failed, and a box told another cause (%5): \"%6\": %7")
                          .arg(failed.number)
                          .arg(failed.failed, failed.kind, failed.name, others.join(QStringLiteral(", ")), b.title, b.text);
    if (MayPassUnsaid(steps, failed)) return faults;
    for (const Box& b : said)
        if (cause.words.match(b.text).hasMatch() && cause.step.match(b.text).hasMatch()) return faults;
    faults << QStringLiteral("step %1 (%2 %3 %4) failed, and no box said so with its cause (%5) and the step that "
                             "mends it; it said:\n%6")
                  .arg(failed.number)
                  .arg(failed.failed, failed.kind, failed.name, QLatin1String(cause.name), shown(said));
    return faults;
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

        // The step each try fails, and how: every errno its kind meets, a try each.
        std::vector<long> tried;
        std::vector<QString> failures;
        for (const long n : StepsTried(steps)) {
            for (const QString& failure : FailuresOf(steps[static_cast<size_t>(n - 1)])) {
                tried.push_back(n);
                failures.push_back(failure);
            }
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
                    faults << SaidFaults(done, *asked, SaidBy(ran));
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
