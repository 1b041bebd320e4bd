// Input around the report that no preparer's work makes: a report's name too long for the names
// the program makes beside it, and report files whose content no report of the program holds.
// Each is refused before anything is written, with a sentence that says what is wrong, and the
// file is left as it was.

#include "file_safety.h"
#include "shell/report_file.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

class BadReportInput : public ::testing::Test {
protected:
    void SetUp() override {
        ws() = WorkingState{};
        ws().VersionText = QStringLiteral("1.0.0");
        path = makeWholeReport(dir.path());
    }
    void TearDown() override { ws() = WorkingState{}; }

    ServicesScope scope;
    QTemporaryDir dir;
    QString path;
};

// A name of n characters ending in ".CRF".
QString nameOf(int n) { return QString(n - 4, QLatin1Char('m')) + QStringLiteral(".CRF"); }

// The folder's limit is 255 bytes a name (the temporary folder's file system); the longest name
// the program makes beside "<s>.CRF" is the journal of a PDF print's hidden file,
// ".<s> - CalcErrors.pdf.XXXXXX.part.brevane-journal": 46 more than s, 42 more than the report's
// name. So a report's name may have 213 characters there.
QString tooLongText(const QString& name, const QString& folder, int length) {
    return QStringLiteral("The name %1 is too long for the folder %2, which takes names of at most 255 characters: "
                          "beside a report Brevane 2088 makes files whose names are up to 42 characters longer than "
                          "the report's own (its journal, copies of it, its PDF prints), so a report's name there may "
                          "have at most 213 characters, and this one has %3.")
        .arg(name, folder)
        .arg(length);
}

}  // namespace

// A name with room for every name the program makes beside it works on the ordinary road (Open,
// a write, Close's compaction beside it, Save As); one a character longer, whose journal would
// still fit, is refused at Open, Save As and New before anything is written, saying the limit,
// the room needed and the name's length; the file and its folder stay as they were.
TEST_F(BadReportInput, AReportNameTooLongForTheNamesMadeBesideItIsRefusedAtOnce) {
    QTemporaryDir folder;
    const QString longest = folder.filePath(nameOf(213));
    const QString tooLong = folder.filePath(nameOf(214));
    ASSERT_TRUE(QFile::copy(path, longest));
    ASSERT_TRUE(QFile::copy(path, tooLong));

    // Open.
    const QByteArray before = fileHash(tooLong);
    const OpenResult refused = OpenReportFile(tooLong, "Brevane");
    EXPECT_EQ(refused.kind, OpenResult::NotAReport);
    EXPECT_EQ(refused.title, "Error: CRF Name Too Long");
    EXPECT_EQ(refused.message, tooLongText(nameOf(214), folder.path(), 214) +
                                   "  It is not opened, and is left as it is: give it a shorter name, or copy it "
                                   "under one, and open it again.");
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(fileHash(tooLong), before);
    EXPECT_EQ(filesIn(folder.path()), (QStringList{nameOf(213), nameOf(214)}));

    const OpenResult opened = OpenReportFile(longest, "Brevane");
    ASSERT_EQ(opened.kind, OpenResult::Opened) << opened.message.toStdString();
    ws().db().exec("UPDATE A SET Salaries = 4321 WHERE LineNum = 5");

    // Save As and New choose their name through one routine, which refuses the name and asks
    // again; Save As itself refuses it too.
    const QString elsewhere = folder.filePath(nameOf(220));
    int asked = 0;
    const QString chosen = ChooseReportSaveTarget(
        [&] { return ++asked == 1 ? elsewhere : QString(); }, QStringLiteral("Save Cost Report File As ..."));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Save Cost Report File As ...");
    EXPECT_EQ(scope.user->boxes[0].prompt,
              tooLongText(nameOf(220), folder.path(), 220) + "  Choose a shorter name.");
    QString problem;
    EXPECT_FALSE(SaveReportFileAs(elsewhere, &problem));
    EXPECT_EQ(problem, tooLongText(nameOf(220), folder.path(), 220) + "  Choose a shorter name.");
    EXPECT_EQ(ws().CrfPath, longest);
    EXPECT_EQ(filesIn(folder.path()), (QStringList{nameOf(213), nameOf(214)}));

    // The longest name that fits takes Close's compacted copy, made beside it under a longer name.
    EXPECT_TRUE(CloseReportFile().compacted);
    EXPECT_EQ(filesIn(folder.path()), (QStringList{nameOf(213), nameOf(214)}));
    EXPECT_EQ(db::Database::openReport(longest, db::Database::Mode::ReadOnly)
                  ->scalar("SELECT Salaries FROM A WHERE LineNum = 5")
                  .toDouble(),
              4321);
}

}  // namespace brevane::test
