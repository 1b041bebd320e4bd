// Open's checked copy of a report put together with the journal of a change cut short, refused by
// the disk as it is to take the report's name (its sync or its rename fails), says nothing against
// the report: it is sound, and stands with its journal as it was. The box says what the disk
// refused, in the words of any refused write, and the step that mends it. The disk's refusal is the
// file layer's own step failed (FileStepHooks); the database engine's file layer is as it ships.

#include "core/files/file_lock.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "support/cut_short.h"
#include "support/files.h"
#include "support/raw_sql.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

class OpenCopyRefused : public WholeReportTest {};

TEST_F(OpenCopyRefused, IsToldByItsCauseWithTheStepThatMendsIt) {
    const QString journal = path + "-journal";
    CutShort(path, {"UPDATE A SET Salaries = 2222 WHERE LineNum = 5"}, CutAt::AfterItsFirstPage);
    const QByteArray report = fileBytes(path), itsJournal = fileBytes(journal);
    ASSERT_FALSE(itsJournal.isEmpty());
    const QString lead = "A copy that Brevane 2088 made beside the cost report file " + path +
                         " to put the change in " + journal + " back, and checked, could not be written to the disk "
                         "under the report's name (";
    const QString left = ").  It is not opened; it and " + journal + " are left as they are.  ";
    struct Case {
        const char* step;
        int error;
        QString said;
    };
    const Case cases[] = {
        {"sync", EIO, lead + "Input/output error" + left +
                          "Make sure that disk is connected and working, then open the report again."},
        {"sync", ENOSPC, lead + "the disk is full" + left + "Free room on that disk, then open the report again."},
        {"sync", EFBIG, lead + "the limit on a file's size is reached" + left + "Raise that limit, or copy it and " +
                            journal + " together to a disk that takes larger files, and open it again."},
        {"rename", EIO, lead + "Input/output error" + left +
                            "Make sure that disk is connected and working, then open the report again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::strerror(c.error));
        int copySyncs = 0, renames = 0;
        const bool failSync = std::strcmp(c.step, "sync") == 0;
        FileStepHooks::fails = [&](const char* step, const QString& at) {
            const QString name = QFileInfo(at).fileName();
            // The copy's first sync, while it is checked, passes; the one before it takes the name
            // does not.
            if (failSync && std::strcmp(step, "sync") == 0 && name.endsWith(".open"))
                return copySyncs++ == 1 ? c.error : 0;
            if (!failSync && std::strcmp(step, "rename") == 0 && name == "Mercy.CRF")
                return renames++ == 0 ? c.error : 0;
            return 0;
        };
        const OpenResult r = OpenReportFile(path, "Brevane");
        FileStepHooks::fails = nullptr;
        EXPECT_EQ(failSync ? copySyncs : renames, failSync ? 2 : 1);
        EXPECT_EQ(r.kind, OpenResult::NotWritten);
        EXPECT_EQ(r.title, "Error: CRF Copy Not Written");
        EXPECT_EQ(r.message, c.said);
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(filesIn(dir.path()), QStringList({"Mercy.CRF", "Mercy.CRF-journal"}));
        EXPECT_EQ(fileBytes(path), report);
        EXPECT_EQ(fileBytes(journal), itsJournal);
    }
    // Once the disk takes the copy, the change is taken back.
    const OpenResult r = NoticeShown(OpenReportFile(path, "Brevane"));
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(r.noticeTitle, "Unfinished Change Taken Back");
    ws().releaseReport();
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
}

// A report of an earlier version is given its mark on a copy that takes its name: a disk that
// refuses that copy's last sync leaves a sound report that was not brought up to date, told so and
// not as an invalid file, with the cause and the step that mends it.
TEST_F(OpenCopyRefused, AnEarlierVersionsMarkNotWrittenIsToldAsNotBroughtUpToDate) {
    runRawSql(path, "DROP TABLE ReportMark; VACUUM");
    const QByteArray report = fileBytes(path);
    int copySyncs = 0;
    FileStepHooks::fails = [&](const char* step, const QString& at) {
        return std::strcmp(step, "sync") == 0 && QFileInfo(at).fileName().endsWith(".mark") && copySyncs++ == 0
                   ? ENOSPC
                   : 0;
    };
    const OpenResult r = OpenReportFile(path, "Brevane");
    FileStepHooks::fails = nullptr;
    EXPECT_EQ(copySyncs, 1);
    EXPECT_EQ(r.kind, OpenResult::NotWritten);
    EXPECT_EQ(r.title, "Error: CRF Not Brought Up To Date");
    EXPECT_EQ(r.message, "The cost report file " + path +
                             ", made by an earlier version of Brevane 2088, could not be brought up to date for this "
                             "version (the disk is full), so it is not opened; it is left as it is.  Free room on "
                             "that disk, then try again.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(filesIn(dir.path()), QStringList{"Mercy.CRF"});
    EXPECT_EQ(fileBytes(path), report);
    // Once the disk takes the copy, the report opens with its mark.
    const OpenResult opened = OpenReportFile(path, "Brevane");
    ASSERT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
    EXPECT_TRUE(ws().db().hasWholeMark());
    ws().releaseReport();
}

}  // namespace
}  // namespace brevane::test
