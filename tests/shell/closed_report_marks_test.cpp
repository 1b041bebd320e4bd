// Open reads every value of a report file to find those only another program can have written,
// unless the file is the one the program itself compacted at Close and nothing has changed since.

#include "file_safety.h"
#include "core/settings.h"
#include "shell/closed_report_marks.h"
#include "shell/report_file.h"
#include "support/fixtures.h"

#include <QFile>

#include <sqlite3.h>


namespace brevane::test {
namespace {

class ClosedReportMarks : public ::testing::Test {
protected:
    void SetUp() override {
        ws() = WorkingState{};
        ws().VersionText = QStringLiteral("1.0.0");
        path = makeWholeReport(dir.path());
    }
    void TearDown() override {
        ws().releaseReport();
        ws() = WorkingState{};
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

    ServicesScope scope;
    QTemporaryDir dir;
    QString path;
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
    RecordClosedReport(path);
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
        RecordClosedReport(other);
        ASSERT_TRUE(IsReportAsClosed(other));
    }
    EXPECT_FALSE(IsReportAsClosed(path));
    EXPECT_TRUE(IsReportAsClosed(dir.filePath(QStringLiteral("other1.CRF"))));
    EXPECT_LE(SectionSettings(setting::kApplication, QStringLiteral("ClosedReports")).size(), 65u);
}

}  // namespace
}  // namespace brevane::test
