// Every write of the ECR pair's new files failing once, as a disk fails one write and takes the
// next (EIO, the disk not full afterwards, so that the seal and every write after the failed one
// pass): a failure passed over, the ECR file's last buffered write's among them, would let a file
// whose write failed take its name, untold, for the writes after it show nothing of it. The build,
// run as the program runs it in a child copy of the program, with the tests' preload library
// failing the write, says which file could not be written, why and what to do, in one box after
// the calculation's, and no file whose write failed takes a name.

#include "kill_sweep/sweep.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// Whether the step writes one of the pair's new files (".CM123456.26A.Ab12Cd.brevane-new"), and
// which: the ECR file's or the print-image file's.
enum class PairFile { None, Ecr, PrintImage };
PairFile writtenFile(const Step& s) {
    static const QRegularExpression newFile(
        QStringLiteral("\\A\\.(CM|PI)123456\\.26A\\.[A-Za-z0-9]{6}\\.brevane-new\\z"));
    if (s.kind != QLatin1String("write")) return PairFile::None;
    const QRegularExpressionMatch m = newFile.match(s.name);
    if (!m.hasMatch()) return PairFile::None;
    return m.captured(1) == QLatin1String("CM") ? PairFile::Ecr : PairFile::PrintImage;
}

const Command& buildCommand() {
    for (const Command& c : kCommands)
        if (QLatin1String(c.test) == QLatin1String("ecr")) return c;
    throw std::logic_error("no ECR build among the sweep's commands");
}

class EcrWriteFailures : public Sweep {};

TEST_P(EcrWriteFailures, EachWriteOfThePairsNewFilesFailingOnceIsToldAndNamesNoFile) {
    setUpCommand();
    if (HasFatalFailure()) return;
    Lane& first = lanes[0];
    prepare(first);
    const ChildRun run = first.server.run(argumentsOf(first, 0), {first.work.path()});
    ASSERT_TRUE(run.done) << run.output.toStdString();
    // What the calculation before the build says, in every try as in the whole run.
    const Boxes whole = boxesPrinted(run.output);
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_EQ(whole[0].title, "CRF Calculated -- No Errors Found") << shown(whole).toStdString();
    const std::vector<Step> steps = StepsOf(run.steps);
    std::vector<long> tried;
    int ecrWrites = 0;
    for (const Step& s : steps) {
        if (writtenFile(s) == PairFile::None) continue;
        tried.push_back(s.number);
        ecrWrites += writtenFile(s) == PairFile::Ecr;
    }
    // The ECR file's records, the last of them written as the file is flushed, and its seal; the
    // print-image file's print and its seal.
    ASSERT_GE(ecrWrites, 2) << run.steps.join('\n').toStdString();
    ASSERT_GE(tried.size() - static_cast<size_t>(ecrWrites), 2u) << run.steps.join('\n').toStdString();

    tryEach(
        static_cast<int>(tried.size()),
        [&](Lane& lane, int i) {
            StepKill failing{lane.work.path()};
            failing.failAt = static_cast<int>(tried[static_cast<size_t>(i)]);
            failing.failErrno = QStringLiteral("EIO");
            lane.server.start(argumentsOf(lane, 0), failing);
        },
        [&](Lane& lane, const ChildRun& ran, int i) {
            SCOPED_TRACE("step " + std::to_string(tried[static_cast<size_t>(i)]) + " failed");
            const std::vector<Step> done = StepsOf(ran.steps);
            const auto failed = std::find_if(done.begin(), done.end(), [](const Step& s) { return !s.failed.isEmpty(); });
            ASSERT_NE(failed, done.end()) << "the step did not fail: the run took another road";
            const PairFile file = writtenFile(*failed);
            ASSERT_NE(file, PairFile::None) << "another step failed: " << failed->kind.toStdString() << " "
                                            << failed->name.toStdString();
            EXPECT_TRUE(ran.done) << ran.output.toStdString();
            const QString path = lane.file(file == PairFile::Ecr ? kEcrFile : kPrintImageFile);
            const Box told{QStringLiteral("ECR File Not Built"),
                           "The ECR file could not be built, and no ECR or print-image file of this build was kept."
                           "\n\nThe " +
                               QString(file == PairFile::Ecr ? "ECR file " : "print-image file ") + path +
                               " could not be written: Input/output error.  Make sure that disk is connected and "
                               "working, then try again."};
            EXPECT_EQ(boxesPrinted(ran.output), Boxes({whole[0], told})) << shown(boxesPrinted(ran.output)).toStdString();
            EXPECT_EQ(FailedCopiesNamed(done), QStringList()) << ran.steps.join('\n').toStdString();
            for (const QString& name : {kEcrFile, kPrintImageFile, kSPrint})
                EXPECT_FALSE(QFileInfo::exists(lane.file(name))) << name.toStdString();
        });
}

INSTANTIATE_TEST_SUITE_P(Build, EcrWriteFailures, ::testing::Values(buildCommand()),
                         [](const ::testing::TestParamInfo<Command>&) { return std::string("ecr"); });

}  // namespace
}  // namespace brevane::test
