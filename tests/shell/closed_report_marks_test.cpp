// Open reads every value of a report file to find those only another program can have written,
// unless the file is the one the program itself compacted at Close and nothing has changed since:
// not even a file beside it that SQLite reads with it, nor a write in the instant after Close.

#include "file_safety.h"
#include "core/settings.h"
#include "shell/closed_report_marks.h"
#include "shell/report_file.h"
#include "support/fixtures.h"

#include <QFile>
#include <QSettings>

#include <sqlite3.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


namespace brevane::test {
namespace {

class ClosedReportMarks : public WholeReportTest {
protected:
    void TearDown() override {
        CloseHooks::afterRename = nullptr;
        WholeReportTest::TearDown();
    }
    // Changes the file as another program would: straight through the database, with the
    // rules of its fields switched off.
    static void changeFromOutside(const QString& file, const char* statement) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_exec(h, "PRAGMA ignore_check_constraints = ON", nullptr, nullptr, nullptr);
        EXPECT_EQ(sqlite3_exec(h, statement, nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        sqlite3_close(h);
    }
    // Opens and closes the report as the program does; true when Close compacted it.
    bool openAndClose() {
        if (OpenReportFile(path, "Brevane").kind != OpenResult::Opened) return false;
        return CloseReportFile().compacted;
    }
    OpenResult open() {
        const OpenResult r = OpenReportFile(path, "Brevane");
        if (r.kind == OpenResult::Opened) ws().releaseReport();
        return r;
    }
    // Records the marks of the file as it stands, as Close records those of its copy.
    static void recordAsItStands(const QString& file) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        RecordClosedReport(file, fd, MarksOfOpenFile(fd));
        ::close(fd);
    }

};

const char* const kBadSalary = "UPDATE A SET Salaries = 'abc' WHERE LineNum = 5";
const char* const kNamed = "table A, field Salaries, line 5 (\"abc\")";

// Another program's write after Close, even one that leaves the file's size as it was, has
// every value read again; so has another file put at the path, made by SQLite as a compacted
// copy (whose change counter is that of every such copy) with the size of the one Close left.
TEST_F(ClosedReportMarks, AFileChangedOrReplacedSinceCloseHasItsValuesRead) {
    EXPECT_FALSE(IsReportAsClosed(path));  // never closed by the program
    ASSERT_TRUE(openAndClose());
    EXPECT_TRUE(IsReportAsClosed(path));
    const qint64 closedSize = QFileInfo(path).size();

    changeFromOutside(path, kBadSalary);
    EXPECT_EQ(QFileInfo(path).size(), closedSize);
    EXPECT_FALSE(IsReportAsClosed(path));
    OpenResult r = open();
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.contains(kNamed)) << r.message.toStdString();

    changeFromOutside(path, "UPDATE A SET Salaries = 100 WHERE LineNum = 5");
    ASSERT_TRUE(openAndClose());
    const QString copy = dir.filePath("copy.CRF"), other = dir.filePath("other.CRF");
    ASSERT_TRUE(QFile::copy(path, copy));
    changeFromOutside(copy, kBadSalary);
    changeFromOutside(copy, QStringLiteral("VACUUM INTO '%1'").arg(other).toUtf8().constData());
    EXPECT_EQ(QFileInfo(other).size(), closedSize);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_FALSE(IsReportAsClosed(path));
    r = open();
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.contains(kNamed)) << r.message.toStdString();
}

// What the marks rest on: a file that shows every mark Close recorded is taken as the one it
// closed, and its values are not read again. Marks recorded of a file that holds a value of the
// wrong type (as no Close of the program records them) let it open unread; the next change of
// the file has it read again.
TEST_F(ClosedReportMarks, AFileThatShowsTheMarksOfCloseIsNotReadAgain) {
    ASSERT_TRUE(openAndClose());
    ASSERT_EQ(open().kind, OpenResult::Opened);
    ASSERT_TRUE(IsReportAsClosed(path));

    changeFromOutside(path, kBadSalary);
    EXPECT_FALSE(IsReportAsClosed(path));
    recordAsItStands(path);
    ASSERT_TRUE(IsReportAsClosed(path));
    EXPECT_EQ(open().kind, OpenResult::Opened);

    changeFromOutside(path, "UPDATE A SET Salaries = 'abd' WHERE LineNum = 5");
    EXPECT_FALSE(IsReportAsClosed(path));
    EXPECT_EQ(open().kind, OpenResult::NotAReport);
}

// The settings keep the marks of the reports closed last alone: the oldest go.
TEST_F(ClosedReportMarks, OnlyTheReportsClosedLastAreRemembered) {
    ASSERT_TRUE(openAndClose());
    ASSERT_TRUE(IsReportAsClosed(path));
    for (int i = 0; i < 64; ++i) {
        const QString other = dir.filePath(QStringLiteral("other%1.CRF").arg(i));
        ASSERT_TRUE(QFile::copy(path, other));
        recordAsItStands(other);
        ASSERT_TRUE(IsReportAsClosed(other));
    }
    EXPECT_FALSE(IsReportAsClosed(path));
    EXPECT_TRUE(IsReportAsClosed(dir.filePath(QStringLiteral("other1.CRF"))));
    EXPECT_EQ(ReadHints(setting::kApplication, QStringLiteral("ClosedReports")).size(), 64u);
}

// Another program's write in the instant after Close's copy took the report's name is not taken
// for part of what Close checked.
TEST_F(ClosedReportMarks, AWriteJustAfterCloseHasTheValuesRead) {
    CloseHooks::afterRename = [](const QString& file) { changeFromOutside(file, kBadSalary); };
    ASSERT_TRUE(openAndClose());
    CloseHooks::afterRename = nullptr;
    EXPECT_FALSE(IsReportAsClosed(path));
    const OpenResult r = open();
    EXPECT_EQ(r.kind, OpenResult::NotAReport);
    EXPECT_TRUE(r.message.contains(kNamed)) << r.message.toStdString();
}

// Files another program's connection leaves beside a report: a "-wal" file of committed pages
// and a hot journal (a change cut off half way, whose playback puts back the pages it saved).
// Each is made on a copy of the report, in which the value went in first, and put beside it.
void placeWal(const QString& report, const QString& copy) {
    ASSERT_TRUE(QFile::copy(report, copy));
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Closed without moving the pages into the file, the "-wal" file keeps them.
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    for (const char* sql : {"PRAGMA journal_mode = WAL", "PRAGMA ignore_check_constraints = ON", kBadSalary})
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(h);
    ASSERT_EQ(::rename(QFile::encodeName(copy + "-wal").constData(), QFile::encodeName(report + "-wal").constData()), 0);
}

void placeHotJournal(const QString& report, const QString& copy) {
    ASSERT_TRUE(QFile::copy(report, copy));
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(copy).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Without syncs the journal's heading is written whole at once, as it is once synced.
    for (const char* sql : {"PRAGMA synchronous = OFF", "PRAGMA ignore_check_constraints = ON", kBadSalary, "BEGIN",
                            "UPDATE A SET Salaries = 100 WHERE LineNum = 5"})
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    EXPECT_TRUE(QFile::copy(copy + "-journal", report + "-journal"));
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

// A report Close left, with such a file beside it: it is not taken for the file Close left. Neither
// is the report's own: the "-wal" beside a file kept in the rollback journal is not read, and the
// journal of the copy, changed since by another program, is not played back. The report and what
// stands beside it are left as they are.
TEST_F(ClosedReportMarks, AFileBesideTheClosedReportHasItsValuesRead) {
    const struct {
        const char* suffix;
        void (*place)(const QString&, const QString&);
    } cases[] = {{"-wal", placeWal}, {"-journal", placeHotJournal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        ASSERT_TRUE(openAndClose());
        ASSERT_TRUE(IsReportAsClosed(path));
        const QString copy = dir.filePath(QStringLiteral("copy%1.CRF").arg(c.suffix));
        c.place(path, copy);
        ASSERT_TRUE(QFileInfo::exists(path + c.suffix));
        const QByteArray before = fileHash(path);
        // Nothing tells the copy's journal from another program's change of the report cut short:
        // Open offers to take it back, which the preparer declines.
        scope.user->answers = {mb::No};
        const OpenResult r = open();
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        const bool wal = QLatin1String(c.suffix) == QLatin1String("-wal");
        EXPECT_TRUE(r.message.contains(wal ? "is none of its own" : "Nothing shows whether it is this report's journal"))
            << r.message.toStdString();
        EXPECT_EQ(fileHash(path), before);
        EXPECT_TRUE(QFileInfo::exists(path + c.suffix));
        // The report as it was before, for the next case.
        for (const char* sidecar : {"-wal", "-shm", "-journal"}) QFile::remove(path + sidecar);
        changeFromOutside(path, "UPDATE A SET Salaries = 100 WHERE LineNum = 5");
    }
}


// The file beside the settings where Close keeps the marks.
QString hintsFile() {
    const QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevane"), setting::kApplication);
    return QFileInfo(s.fileName()).dir().filePath(setting::kApplication + QStringLiteral(" ClosedReports.hints"));
}

// What stands under a name, its link not followed: its type bits and its size.
std::pair<unsigned, qint64> standing(const QString& name) {
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) return {0, -1};
    return {st.st_mode & S_IFMT, static_cast<qint64>(st.st_size)};
}

// Something other than the program's own hints file under its name holds up neither Open nor
// Close: a named pipe no program writes to, a link to a device that never ends, a file of
// gigabytes that begins as the program's own does, with the marks of this very report. Each reads
// as no mark (the values are read). Close leaves the pipe and the link as they stand, keeping no
// mark; the file, a regular one under the program's own name, it replaces by its own list.
TEST_F(ClosedReportMarks, AHintsFileThatIsNoneOfTheProgramsIsNotRead) {
    ASSERT_TRUE(openAndClose());
    ASSERT_TRUE(IsReportAsClosed(path));
    const QString hints = hintsFile();
    QFile own(hints);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    const QByteArray marks = own.readAll();
    own.close();
    ASSERT_TRUE(marks.contains('\t'));

    const struct {
        const char* what;
        std::function<void()> place;
        bool replaced;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(hints).constData(), 0600), 0); }, false},
        {"a link to a device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), hints)); }, false},
        {"a huge file",
         [&] {
             QFile f(hints);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(marks) == marks.size());
             ASSERT_TRUE(f.resize(qint64(4) << 30));  // sparse: no disk is used
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QFile::remove(hints));
        c.place();
        const auto placed = standing(hints);
        EXPECT_FALSE(IsReportAsClosed(path));
        EXPECT_EQ(open().kind, OpenResult::Opened);
        EXPECT_TRUE(openAndClose());
        EXPECT_EQ(IsReportAsClosed(path), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(standing(hints).first, unsigned(S_IFREG));
            EXPECT_LT(standing(hints).second, 2 * marks.size());
        } else {
            EXPECT_EQ(standing(hints), placed);
        }
    }
    ASSERT_TRUE(QFile::remove(hints));
}

}  // namespace
}  // namespace brevane::test
