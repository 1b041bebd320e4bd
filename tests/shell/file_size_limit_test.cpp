// A limit on a file's size met while Open makes the copy it takes a change back on: the program
// tells that limit as the cause, in its own words, and goes on; the report and its journal stay as
// they were. The system ends a program that writes past its limit (the signal SIGXFSZ) unless the
// program has such a write fail instead, so the Open runs in a copy of the program (tests/kill_child,
// which starts as the program starts) begun as a shell with "ulimit -f" begins it: the limit set,
// and the signal at the system's default.

#include "core/files/write_failure.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "support/cut_short.h"
#include "support/files.h"
#include "support/journal_bytes.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// What the copy of the program said and how it ended, begun under the limit with the arguments.
struct ProgramRun {
    bool ended = false;
    bool crashed = false;
    QStringList said;
};

ProgramRun runUnderFileSizeLimit(const QStringList& arguments, rlim_t bytes) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(QStringLiteral(BREVANE_KILL_CHILD), arguments);
    ProgramRun run;
    run.ended = p.waitForFinished(60000);
    if (!run.ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.crashed = p.exitStatus() == QProcess::CrashExit;
    run.said = QString::fromUtf8(p.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

class FileSizeLimitAtOpen : public WholeReportTest {
protected:
    QTemporaryDir scratch;
};

// The program's own change cut short, its journal beside the report: the limit is met as the
// report is copied, or as the database engine plays the journal back into the copy and grows it by
// the last page of the report, which the change had cut off and its journal holds. Either way Open
// says that the copy could not be written for that limit and what to do, and the report and its
// journal stay byte for byte, alone.
TEST_F(FileSizeLimitAtOpen, IsToldAsThatLimitAndLeavesTheReportAsItWas) {
    const QString journal = path + "-journal";
    const QString original = scratch.filePath("Original.CRF");
    writeFileBytes(original, fileBytes(path));
    CutShort(original, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::BeforeTheFileIsWritten);
    const QByteArray file = fileBytes(original), own = fileBytes(original + "-journal");
    ASSERT_FALSE(own.isEmpty());
    const auto pages = static_cast<std::uint32_t>(file.size() / kPage);
    // The file cut short by its last page, which the journal puts back.
    const Header h = headerOf(own);
    QByteArray putsBackTheLast = own.left(h.sector + h.count * kRecord) + recordOf(pages, pageOf(file, pages), h.nonce);
    put32(putsBackTheLast, 8, h.count + 1);
    const QByteArray cut = file.left(file.size() - kPage);
    const struct {
        const char* what;
        QByteArray file, journal;
        rlim_t limit;
    } cases[] = {
        {"as the report is copied", file, own, static_cast<rlim_t>(file.size() / 2)},
        {"as the engine grows the copy", cut, putsBackTheLast, static_cast<rlim_t>(cut.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : filesIn(dir.path())) QFile::remove(dir.filePath(f));
        writeFileBytes(path, c.file);
        writeFileBytes(journal, c.journal);
        const ProgramRun run = runUnderFileSizeLimit({QStringLiteral("open"), path}, c.limit);
        ASSERT_TRUE(run.ended);
        EXPECT_FALSE(run.crashed) << run.said.join('\n').toStdString();
        EXPECT_TRUE(run.said.contains(
            "box Error: CRF Copy Not Written\tA copy that Brevane 2088 makes beside the cost report file " + path +
            " to put the change in " + journal + " back could not be written (the limit on a file's size is "
            "reached).  It is not opened; it and " + journal + " are left as they are.  Raise that limit, or copy it and " +
            journal + " together to a disk that takes larger files, and open it again."))
            << run.said.join('\n').toStdString();
        EXPECT_EQ(fileBytes(path), c.file);
        EXPECT_EQ(fileBytes(journal), c.journal);
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
    }
}

// Save As past the limit on a file's size says that limit, naming the file it could not write, as
// every other command does; the open report stays the open report, and nothing of the copy is left.
TEST_F(FileSizeLimitAtOpen, SaveAsPastTheLimitSaysThatLimit) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    const QString target = scratch.filePath("Copy.CRF");
    QString problem;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(path).size() / 2));
        EXPECT_FALSE(SaveReportFileAs(target, &problem));
    }
    EXPECT_EQ(problem, "The copy could not be written to " + target + ": the limit on a file's size is reached.  " +
                           WriteFailureStep(EFBIG));
    EXPECT_EQ(ws().CrfPath, path);
    EXPECT_EQ(filesIn(scratch.path()), QStringList());
}

// A change the limit on a file's size stopped in its commit, whose journal the limit also keeps the
// engine from playing back to the end (the pages past the limit it never wrote): Close cannot
// check the file, and says so with that limit as the cause, never that the file failed its check;
// the report and its journal stay, and the next Open finds the report as before the change.
using FileSizeLimitAtClose = FileSizeLimitAtOpen;

TEST_F(FileSizeLimitAtClose, CannotPutAChangeBackToCheckTheFileAndSaysThatLimit) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    MakeReportLogs();
    const qint64 before = QFileInfo(path).size();
    // A log row on pages past the report's size as it was, written whole.
    ws().CrfDatabase->exec("INSERT INTO PrintErrLog (ErrLevel, ErrForm, ErrMessage) VALUES ('E', 'A', ?)",
                           {QString(20000, QLatin1Char('x'))});
    ASSERT_GT(QFileInfo(path).size(), before);
    CloseResult closed;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(before));
        EXPECT_THROW(ws().CrfDatabase->exec("UPDATE PrintErrLog SET ErrMessage = replace(ErrMessage, 'x', 'y')"),
                     db::DbError);
        ASSERT_TRUE(QFileInfo::exists(path + "-journal"));
        closed = CloseReportFile();
    }
    EXPECT_FALSE(closed.compacted);
    EXPECT_EQ(closed.title, "Warning: Report File Not Compacted");
    EXPECT_EQ(closed.problem, "The report file " + path +
                                  " could not be checked, so it was not compacted; it is left as it is.  The report "
                                  "file could not be written: the limit on a file's size is reached.  " +
                                  WriteFailureStep(EFBIG));
    EXPECT_FALSE(ws().isOpen());
    const OpenResult again = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(again.kind, OpenResult::Opened);
    EXPECT_EQ(again.noticeTitle, "Unfinished Change Left Nothing to Take Back");
    EXPECT_EQ(ws().CrfDatabase->scalar("SELECT ErrMessage FROM PrintErrLog WHERE ErrForm = 'A'").toString(),
              QString(20000, QLatin1Char('x')));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

}  // namespace
}  // namespace brevane::test
