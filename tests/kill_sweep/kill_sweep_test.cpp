// The kill sweep: the program's own commands ended at every step by which they change the files of
// the report's folder, as the program ships. Each command runs in a child copy of the program
// (tests/kill_child), built of its own libraries with nothing of the tests in front of the
// database engine, which the tests' preload library (tests/kill_steps) ends with SIGKILL before
// its nth write, sync, truncation, rename, link or removal of a file of the folder, for every n
// up to the steps the command takes whole (on the report the program makes with its default
// cost-center list a command takes 1 to some 160 of them). The commands are every one that writes
// the report or a file beside it: an entry, Calculate Entire CRF, a worksheet window's Recalculate,
// Run Edit Checks, the cost-center changes, Rebuild, the import (of A, and of parts of A-8-3, A-8-4
// and A-8-5 the report lacks), Print Entire CRF (its process log and print file), a worksheet's
// print, Close, Save As and New (also onto a report with the journal of a change cut short beside
// it), Build an ECR file and Copy to Disk, the provider information saved in its dialog, a header
// line, lines of A-1 added and deleted and a sub-line of A-3 deleted (the lines after it
// renumbered), Calculate Entire CRF removing an A-8-5 part that is no longer live, and Open of a
// report of an earlier version (which Open brings up to date) or with what a killed or another
// program leaves beside it (a change of the program's own or of another program cut short, a
// finished change's journal, WAL journal mode). On a report of about 250 cost centers the entry and
// Calculate Entire CRF are ended at the first and the last step of each run of steps of one kind
// on one file (Calculate: 110 of 181 steps at the small cache, 10 of 145 at the program's), and so
// is Recalculate, whose runs of writes are long: a kill within a run leaves what a kill at one of
// its ends leaves, with more or fewer pages of one file written, and every step of every kind is
// tried on the small report by the other commands. This process, with the program's own file layer
// in front of the engine's, as the program ships, then opens the report (and the file the command makes) as the Open menu does and judges what the
// kill left: every box Open shows is read whole against the sentence the sweep makes, in its own
// words, of what stood in the folder, and the tables against the state the kill left
// (Sweep::due and Sweep::judge, sweep.h, hold the table of what is accepted). The whole run of each
// command shows in its steps what it must do and what a power cut needs (step_rules.h), and no
// change of a file of the folder that no step counted. Each command runs at a cache of a few pages
// and at the program's own, where the cache reaches what it writes, and prints its counts.

#include "sweep.h"

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

class KillSweep : public Sweep {};

TEST_P(KillSweep, EveryStepLeavesWhatOpenTellsAndAPowerCutKeeps) {
    const Command& command = GetParam();
    setUpCommand();
    if (HasFatalFailure()) return;
    Lane& first = lanes[0];
    const QString report = first.report();

    for (const int cache : {kSmallCache, 0}) {
        if (cache && !command.cacheMatters) continue;
        const QString cacheName = cache ? QStringLiteral("cache of %1 pages").arg(cache) : QStringLiteral("program's cache");
        SCOPED_TRACE(cacheName.toStdString());
        const auto argumentsOf = [&](const Lane& lane) { return Sweep::argumentsOf(lane, cache); };

        // The command whole: its steps, what they show, what it showed and what the report (or the
        // file made) holds after it.
        prepare(first);
        const std::map<QString, QByteArray> folderBefore = folderContents(first.work.path());
        const Found foundBefore = foundAt(report);
        const ChildRun run = first.server.run(argumentsOf(first), {first.work.path()});
        ASSERT_TRUE(run.done) << run.output.toStdString();
        // Open says of the report what is due of what stood beside it.
        if (command.kind == Command::Open) {
            EXPECT_EQ(boxesFault(boxesPrinted(run.output), foundBefore, first.started), QString()) << command.name;
        }
        const std::vector<Step> steps = StepsOf(run.steps);
        const int stepCount = static_cast<int>(steps.size());
        ASSERT_GT(stepCount, 0);
        // What a power cut needs, at every rename onto a name the preparer sees and every end of
        // the report's journal.
        EXPECT_EQ(PowerCutFaults(steps), QStringList()) << command.name << ", " << cacheName.toStdString() << ":\n"
                                                         << run.steps.join('\n').toStdString();
        // What the command must do.
        const auto ends = std::count_if(steps.begin(), steps.end(),
                                        [](const Step& s) { return EndsJournalOf(s, QStringLiteral("Mercy.CRF")); });
        EXPECT_TRUE(!command.commits || ends > 0) << command.name << ": the report's journal never ends";
        for (const QString& name : command.renamesOnto)
            EXPECT_TRUE(RenamedOnto(steps, nameIn(first, name)))
                << command.name << ": nothing is renamed onto " << nameIn(first, name).toStdString();
        // No file of the folder changed by a call no step counted (for a command with a first
        // part, in a run counted from its start).
        std::vector<Step> counted = steps;
        if (!command.startsFrom.isEmpty()) {
            prepare(first);
            const ChildRun all = first.server.run(argumentsOf(first), {first.work.path(), 0, {}, {}, false, false});
            ASSERT_TRUE(all.done) << all.output.toStdString();
            counted = StepsOf(all.steps);
        }
        const std::map<QString, QByteArray> folderAfter = folderContents(first.work.path());
        QStringList changed;
        for (const auto& [name, digest] : folderBefore)
            if (!folderAfter.count(name) || folderAfter.at(name) != digest) changed << name;
        for (const auto& [name, digest] : folderAfter)
            if (!folderBefore.count(name)) changed << name;
        for (const QString& name : NamesChanged(counted)) changed.removeAll(name);
        EXPECT_EQ(changed, QStringList()) << command.name << ": changed by no step counted";

        // The files it writes whole beside the report, what it leaves and the states it passes
        // through.
        Whole whole;
        wholeOf(cache, steps, whole);
        if (HasFatalFailure()) return;

        // The steps tried: every one; where sampled, the first and the last of each run of steps
        // of one kind on one file. The try at the ith runs in lane i % kLanes; the next ones are
        // under way while this one is judged.
        const std::vector<long> tried = command.sampled ? FirstAndLastOfRuns(steps) : EveryStep(steps);
        Tally t;
        tryEach(
            static_cast<int>(tried.size()),
            [&](Lane& lane, int i) {
                lane.server.start(argumentsOf(lane), {lane.work.path(), static_cast<int>(tried[static_cast<size_t>(i)])});
            },
            [&](Lane& lane, const ChildRun& killed, int i) {
                ++t.tries;
                const std::string where = std::string(command.name) + ", " + cacheName.toStdString() + ", killed at " +
                                          killed.killedAt().toStdString();
                EXPECT_TRUE(killed.killed) << command.name << ": not ended at step " << tried[static_cast<size_t>(i)]
                                           << "\n"
                                           << killed.output.toStdString();
                const QStringList faults = judge(command, lane, killed, whole, t);
                t.faults += !faults.isEmpty();
                EXPECT_EQ(faults, QStringList()) << where;
            });
        std::printf("%-44s %-17s %3d steps, %zu commits: %3d tries: %s; %d kept and told / %d with faults\n", command.name,
                    cacheName.toUtf8().constData(), stepCount, whole.states.size() - 1, t.tries,
                    t.line().toUtf8().constData(), t.kept, t.faults);
        std::fflush(stdout);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, KillSweep, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.test); });

}  // namespace
}  // namespace brevane::test
