// What a run of the program killed during Open leaves on a disk that makes no file without a name
// and gives no file a second name (a FAT or exFAT stick), and what the next Open makes of it: the
// program's own leftovers go, and nothing else. The kill is made in another process.

#include "core/files/file_lock.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "shell/report_judgement.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/other_program.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/wait.h>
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

// Runs work in a copy of the test program made on the spot, which kills itself before the file
// layer's first write into a file whose name ends so. True when it was killed there.
bool KilledAtFirstWriteInto(const std::function<void()>& work, const QString& ending) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileStepHooks::before = [ending](const char* step, const QString& path) {
            if (std::strcmp(step, "write") == 0 && path.endsWith(ending)) ::kill(::getpid(), SIGKILL);
        };
        try {
            work();
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A copy of the program that makes an empty file under the name and holds it, as a running copy
// does between making a journal and writing it, until it is ended.
class HoldsAnEmptyFile {
public:
    explicit HoldsAnEmptyFile(const QString& path) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = ::fork();
        if (pid_ == 0) {
            bool taken = false;
            const std::unique_ptr<FileLock> held = FileLock::createNew(path, &taken);
            const char made = held ? 'y' : 'n';
            if (::write(ready[1], &made, 1) != 1) ::_exit(4);
            for (;;) ::pause();
        }
        char made = 'n';
        held_ = pid_ > 0 && ::read(ready[0], &made, 1) == 1 && made == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~HoldsAnEmptyFile() { end(); }
    HoldsAnEmptyFile(const HoldsAnEmptyFile&) = delete;
    HoldsAnEmptyFile& operator=(const HoldsAnEmptyFile&) = delete;
    bool held() const { return held_; }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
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
        const AsOnAFatStick fat;
        scope.user->answers = {mb::Yes};
        ASSERT_TRUE(KilledAtFirstWriteInto([&] { OpenReportFile(path, "Brevane"); }, killedAt));
        QStringList left;
        for (const QString& name : filesIn(dir.path()))
            if (name.endsWith(killedAt) && QFileInfo(dir.filePath(name)).size() == 0 &&
                dir.filePath(name) != besideItsFile)
                left << name;
        ASSERT_EQ(left.size(), 1) << folder().join(", ").toStdString();
        EXPECT_EQ(fileBytes(path), report);
        EXPECT_EQ(fileBytes(path + "-journal"), journal);

        HoldsAnEmptyFile running(held);
        ASSERT_TRUE(running.held());
        scope.user->answers = {mb::Yes};
        const OpenResult r = OpenReportFile(path, "Brevane");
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

}  // namespace brevane::test
