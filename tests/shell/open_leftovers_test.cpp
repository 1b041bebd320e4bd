// What a run of the program killed during Open leaves on a disk that makes no file without a name
// and gives no file a second name (a FAT or exFAT stick), and what the next Open makes of it: the
// program's own leftovers go, and nothing else. The kill is made in another process.

#include "core/files/file_lock.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "shell/report_judgement_parts.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/other_program.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// While it lives, the system makes no file without a name and gives no file a second name, as on
// a FAT or exFAT stick: open with O_TMPFILE fails with EOPNOTSUPP, link with EPERM.
class AsOnAFatStick {
public:
    AsOnAFatStick() {
        UnnamedFileCall = [](const char*) {
            errno = EOPNOTSUPP;
            return -1;
        };
        SecondNameCall = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    }
    ~AsOnAFatStick() {
        UnnamedFileCall = saved_;
        SecondNameCall = ::link;
    }
    AsOnAFatStick(const AsOnAFatStick&) = delete;
    AsOnAFatStick& operator=(const AsOnAFatStick&) = delete;

private:
    std::function<int(const char*)> saved_ = UnnamedFileCall;
};

// The copies of the program these tests start are the test program run again (ChildCopy): a
// copy starts as a program does, with one thread, whatever threads this run has going, so that
// no lock another thread held at a fork can leave it stuck. A copy that does not end all the same
// is ended after a minute, and the test fails naming what it was doing.
const QString kCopyTest = QStringLiteral("OpenLeftoversCopy.Run");
constexpr int kCopyMs = 60000;

// Opens the report in a copy of the program, on a disk without second names and answering Yes,
// which kills itself before the file layer's first write into a file whose name ends so. Empty
// when it was killed there; else what went otherwise.
QString KillOpenAtFirstWriteInto(const QString& path, const QString& ending) {
    ChildCopy copy({QStringLiteral("open-killed-at-first-write"), path, ending}, {}, kCopyTest);
    const QString doing = QStringLiteral("the copy opening %1 to be killed before its first write into a file "
                                         "ending \"%2\"")
                              .arg(path, ending);
    QProcess& p = copy.process();
    if (!p.waitForStarted(kCopyMs)) return doing + QStringLiteral(" did not start: ") + p.errorString();
    if (!p.waitForFinished(kCopyMs)) {
        const QStringList said = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        copy.kill();
        return doing + QStringLiteral(" had not ended after %1 s and was ended; its last word: \"%2\"")
                           .arg(kCopyMs / 1000)
                           .arg(said.last());
    }
    const QString said = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (p.exitStatus() == QProcess::CrashExit && said.contains(QLatin1String("killed before write"))) return {};
    return doing + QStringLiteral(" ended otherwise: ") + said + QLatin1Char(' ') +
           QString::fromUtf8(p.readAllStandardError()).trimmed();
}

// A copy of the program that makes an empty file under the name and holds it, as a running copy
// does between making a journal and writing it, until it is ended.
class HoldsAnEmptyFile {
public:
    explicit HoldsAnEmptyFile(const QString& path) : copy_({QStringLiteral("hold-empty-file"), path}, {}, kCopyTest) {
        const QString said = copy_.waitFor(QStringLiteral("hold "), kCopyMs);
        held_ = said == QLatin1String("hold made");
        if (said.isEmpty()) {
            copy_.kill();
            what_ = QStringLiteral("the copy making and holding %1 did not say it held it within %2 s, or ended "
                                   "first; it was ended")
                        .arg(path)
                        .arg(kCopyMs / 1000);
        } else if (!held_) {
            what_ = QStringLiteral("the copy could not make %1").arg(path);
        }
    }
    HoldsAnEmptyFile(const HoldsAnEmptyFile&) = delete;
    HoldsAnEmptyFile& operator=(const HoldsAnEmptyFile&) = delete;
    bool held() const { return held_; }
    // Why it does not hold the file.
    std::string what() const { return what_.toStdString(); }
    void end() { copy_.kill(); }

private:
    ChildCopy copy_;
    bool held_ = false;
    QString what_;
};

class OpenLeftovers : public WholeReportTest {
protected:
    // Another program killed in the middle of a change larger than its cache: its journal beside
    // the report, which Open offers to take back.
    void cutShortByAnotherProgram() {
        KillInTheMiddleOfAChange(path);
        ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
    }
    // The folder's files, hidden ones included, with the length of each: "name (length)".
    QStringList folder() const {
        QStringList out;
        for (const QString& name : filesIn(dir.path()))
            out << QStringLiteral("%1 (%2)").arg(name).arg(QFileInfo(dir.filePath(name)).size());
        out.sort();
        return out;
    }

};

}  // namespace

// On a disk that makes no file without a name, the program makes the journal of each copy Open
// makes beside the report (the report put together with the journal, the report as found and
// its journal) under its name and writes it after: a kill between the two left the journal empty,
// and no later Open removed it. The next Open removes it, and only it: a look-alike beside a file
// of the name it would give, one that holds anything, and one a running copy of the program holds
// all stay as they are.
TEST_F(OpenLeftovers, AnEmptyJournalAKilledOpenLeftOnADiskWithoutSecondNamesGoesWithTheNextOpen) {
    cutShortByAnotherProgram();
    const QByteArray report = fileBytes(path), journal = fileBytes(path + "-journal");
    const QString asFound = AsFoundNameFor(path, QDate::currentDate(), 1);
    // A preparer's files that look like the program's own.
    const QString besideItsFile = dir.filePath(".Mercy.CRF.Zz9Zz9.open.brevane-journal");
    const QString holdsBytes = dir.filePath(".Mercy.CRF.Yy8Yy8.found.brevane-journal");
    const QString held = dir.filePath(".Mercy.CRF.Xx7Xx7.open.brevane-journal");
    const QStringList preparers = {".Mercy.CRF.Yy8Yy8.found.brevane-journal (5)", ".Mercy.CRF.Zz9Zz9.open (14)",
                                   ".Mercy.CRF.Zz9Zz9.open.brevane-journal (0)"};
    // The copy of the report put together with the journal, or the copy of the journal as found,
    // the first that is made.
    for (const QString& killedAt : {QStringLiteral(".open.brevane-journal"), QStringLiteral(".found.brevane-journal")}) {
        SCOPED_TRACE(killedAt.toStdString());
        for (const QString& name : filesIn(dir.path())) QFile::remove(dir.filePath(name));
        writeFileBytes(path, report);
        writeFileBytes(path + "-journal", journal);
        writeFileBytes(besideItsFile, {});
        writeFileBytes(dir.filePath(".Mercy.CRF.Zz9Zz9.open"), "the preparer's");
        writeFileBytes(holdsBytes, "notes");
        const QString killed = KillOpenAtFirstWriteInto(path, killedAt);
        ASSERT_TRUE(killed.isEmpty()) << killed.toStdString();
        const AsOnAFatStick fat;
        QStringList left;
        for (const QString& name : filesIn(dir.path()))
            if (name.endsWith(killedAt) && QFileInfo(dir.filePath(name)).size() == 0 &&
                dir.filePath(name) != besideItsFile)
                left << name;
        ASSERT_EQ(left.size(), 1) << folder().join(", ").toStdString();
        EXPECT_EQ(fileBytes(path), report);
        EXPECT_EQ(fileBytes(path + "-journal"), journal);

        HoldsAnEmptyFile running(held);
        ASSERT_TRUE(running.held()) << running.what();
        scope.user->answers = {mb::Yes};
        const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
        ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
        EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 0);
        ws().releaseReport();
        QStringList expected = preparers;
        expected << QStringLiteral("%1 (%2)").arg(QFileInfo(asFound).fileName()).arg(report.size())
                 << QStringLiteral("%1-journal (%2)").arg(QFileInfo(asFound).fileName()).arg(journal.size())
                 << QStringLiteral(".Mercy.CRF.Xx7Xx7.open.brevane-journal (0)")
                 << QStringLiteral("Mercy.CRF (%1)").arg(QFileInfo(path).size());
        expected.sort();
        EXPECT_EQ(folder(), expected);
        EXPECT_EQ(fileBytes(dir.filePath(".Mercy.CRF.Zz9Zz9.open")), "the preparer's");
        EXPECT_EQ(fileBytes(holdsBytes), "notes");

        // Once the copy that held it has ended, it is a killed run's too.
        running.end();
        ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
        ws().releaseReport();
        expected.removeAll(QStringLiteral(".Mercy.CRF.Xx7Xx7.open.brevane-journal (0)"));
        EXPECT_EQ(folder(), expected);
    }
}

// The copy's side: what ChildCopy asked of it, as the copies above describe.
TEST(OpenLeftoversCopy, Run) {
    const QStringList args = ChildCopyAction();
    if (args.size() < 2) GTEST_SKIP() << "run only as a child copy of the program";
    ServicesScope scope;
    ws() = WorkingState{};
    ws().VersionText = QStringLiteral("1.0.0");
    const QString path = args[1];
    if (args[0] == QLatin1String("hold-empty-file")) {
        bool taken = false;
        const std::unique_ptr<FileLock> held = FileLock::createNew(path, &taken);
        TellParentAndWaitToBeEnded(held ? QStringLiteral("hold made") : QStringLiteral("hold refused"));
    }
    if (args[0] == QLatin1String("open-killed-at-first-write")) {
        const QString ending = args.value(2);
        const AsOnAFatStick fat;
        scope.user->answers = {mb::Yes};
        FileStepHooks::before = [ending](const char* step, const QString& file) {
            if (std::strcmp(step, "write") != 0 || !file.endsWith(ending)) return;
            TellParent(QStringLiteral("killed before write ") + file);
            ::kill(::getpid(), SIGKILL);
        };
        TellParent(QStringLiteral("opening"));
        const OpenResult r = OpenReportFile(path, "Brevane");
        TellParent(QStringLiteral("not killed: ") + r.message);
    }
}

}  // namespace brevane::test
