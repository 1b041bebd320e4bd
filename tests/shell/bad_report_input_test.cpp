// Input around the report that no preparer's work makes: a report's name too long for the names
// the program makes beside it, and report files whose content no report of the program holds.
// Each is refused before anything is written, with a sentence that says what is wrong, and the
// file is left as it was.

#include "file_safety.h"
#include "import/import_run.h"
#include "shell/report_file.h"
#include "support/files.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>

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

    // Changes the file as another program would, straight through the database engine; the
    // fields' rules stay on, so whatever passes them goes in.
    static void changeFromOutside(const QString& file, const QStringList& statements) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        for (const QString& statement : statements) {
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(h, statement.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
                << (error ? error : "") << " in " << statement.toStdString();
            sqlite3_free(error);
        }
        sqlite3_close(h);
    }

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

// Files that no report of the program is, though every value keeps its field's rules, as another
// program leaves them: each is refused at Open and as the file to import from, saying what is
// wrong, before anything is written; the file keeps every byte. Today each opened, and failed
// later: Calculate with "duplicate column name: CC_500", the edit checks with "Internal error",
// every write with "attempt to write a readonly database", Open itself with "Invalid Version".
TEST_F(BadReportInput, AFileNoReportOfTheProgramIsIsRefusedAtOpenAndImportSayingWhatIsWrong) {
    struct Case {
        const char* what;
        QStringList change;   // statements of another program
        QByteArray header;    // or bytes 18 and 19 of the file's header
        QString sentence;     // %1: the file
    };
    const QString notOpened =
        "  Another program must have written it; the file is not opened, and is left as it is.";
    const QString mistyped = "The file %1 holds values that their fields do not take, which another program must have "
                             "written: %2.  The calculations, the prints and the ECR file would take them as they "
                             "are, so the file is not opened; it is left as it is.";
    const Case cases[] = {
        {"infinity in an amount", {"UPDATE A SET Salaries = 9e999 WHERE LineNum = 5"}, {},
         mistyped.arg("%1", "table A, field Salaries, line 5 (\"inf\"): the value is no finite number")},
        {"minus infinity in a cost-center number", {"UPDATE CostCenters SET CCNum = -9e999 WHERE CCNum = 3"}, {},
         mistyped.arg("%1", "table CostCenters, field CCNum, line 3 (\"-inf\"): the value is no finite number")},
        {"an empty fiscal-year end", {"UPDATE Master SET FYEnd = NULL"}, {},
         "The identity record of the file %1 has no end of the fiscal year, which every cost report has and every "
         "worksheet and print reads." + notOpened},
        {"a cost-center number given twice",
         {"INSERT INTO CostCenters SELECT * FROM CostCenters WHERE CCNum = 5",
          "INSERT INTO CostCenters SELECT * FROM CostCenters WHERE CCNum = 30 LIMIT 1"},
         {},
         "The cost-center list of the file %1 gives one number to more than one cost center: 5 to 2 cost centers; 30 "
         "to 2 cost centers.  Each cost center's rows on the worksheets, and its columns of worksheets B and B-1, are "
         "named after its number to two decimals, so the calculations could not tell those cost centers apart." +
             notOpened},
        {"two cost-center numbers that round alike",
         {"INSERT INTO CostCenters SELECT LineNum, 5.004, CCName, CCGroup, CCType, LineType, MaxLines, ColLabel1, "
          "ColLabel2, ColLabel3, StatLabel1, StatLabel2, StatCode FROM CostCenters WHERE CCNum = 5"},
         {},
         "The cost-center list of the file %1 gives one number to more than one cost center: 5 to 2 cost centers "
         "(stored as 5 and 5.004).  Each cost center's rows on the worksheets, and its columns of worksheets B and "
         "B-1, are named after its number to two decimals, so the calculations could not tell those cost centers "
         "apart." + notOpened},
        {"a key index made again without UNIQUE", {"DROP INDEX ndxA", "CREATE INDEX ndxA ON A (CCNum)"}, {},
         "The index ndxA of table A in the file %1 was made again by another program: it is not unique.  Brevane "
         "2088 makes it unique over one field, so that no two rows of the table share a key, and its commands rely "
         "on that." + notOpened},
        {"a key index made again over other fields",
         {"DROP INDEX ndxG", "CREATE UNIQUE INDEX ndxG ON G (LineNum, Description)"}, {},
         "The index ndxG of table G in the file %1 was made again by another program: it is over 2 fields (LineNum, "
         "Description), not one.  Brevane 2088 makes it unique over one field, so that no two rows of the table share "
         "a key, and its commands rely on that." + notOpened},
        {"a key index made again for some rows",
         {"DROP INDEX ndxWorksheets", "CREATE UNIQUE INDEX ndxWorksheets ON Worksheets (Item) WHERE Calc_Lvl < 999"},
         {},
         "The index ndxWorksheets of table Worksheets in the file %1 was made again by another program: it covers "
         "only the rows that meet a condition.  Brevane 2088 makes it unique over one field, so that no two rows of "
         "the table share a key, and its commands rely on that." + notOpened},
        {"a newer file format of the database engine", {}, QByteArray("\x03\x03", 2),
         "The file %1 was changed by a program whose database engine writes a newer file format (version 3) than the "
         "engine of Brevane 2088 can write, so it cannot be worked on.  It is not opened, and is left as it is: open "
         "a copy of the report kept elsewhere."},
        {"a file the engine may read but not write", {}, QByteArray("\x04\x01", 2),
         "The file %1 was changed by a program whose database engine writes a newer file format (version 4) than the "
         "engine of Brevane 2088 can write, so it cannot be worked on.  It is not opened, and is left as it is: open "
         "a copy of the report kept elsewhere."},
    };
    const QString whole = dir.filePath("Whole.CRF");
    ASSERT_TRUE(QFile::copy(path, whole));
    QTemporaryDir intoDir;
    const QString into = makeWholeReport(intoDir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        changeFromOutside(path, c.change);
        if (!c.header.isEmpty()) {
            QByteArray bytes = fileBytes(path);
            bytes.replace(18, 2, c.header);
            writeFileBytes(path, bytes);
        }
        const QString sentence = QString(c.sentence).arg(path);
        const QByteArray before = fileHash(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
        EXPECT_EQ(r.message, sentence);
        EXPECT_FALSE(ws().isOpen());

        ASSERT_EQ(OpenReportFile(into, "Brevane").kind, OpenResult::Opened);
        scope.user->boxes.clear();
        int offered = 0;
        EXPECT_FALSE(ChooseImportFile([&] { return offered++ == 0 ? path : QString(); }));
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes.back().prompt,
                  "The CRF file that was selected (\"" + path + "\") is not a valid CRF file.  " + sentence);
        EXPECT_FALSE(ws().ImportDatabase);
        ws().releaseReport();
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"Mercy.CRF", "Whole.CRF"}));
    }
}

// Every report file made so far holds the rule of its amount fields as the program wrote it
// before amounts had to be finite numbers (a number, whole or real): such a file opens, and the
// layer keeps infinity out of it on every write; Close compacts it.
TEST_F(BadReportInput, AReportMadeBeforeAmountsHadToBeFiniteStillOpens) {
    const QString earlierD =
        "CREATE TABLE \"D\" (\"LineNum\" CURRENCY CONSTRAINT \"D.LineNum:number\" CHECK (\"LineNum\" IS NULL OR "
        "(typeof(\"LineNum\") IN ('integer', 'real'))), \"Description\" TEXTZL(255) COLLATE NOCASE CONSTRAINT "
        "\"D.Description:len255\" CHECK (\"Description\" IS NULL OR (length(\"Description\") <= 255)) CONSTRAINT "
        "\"D.Description:ctrl\" CHECK (\"Description\" IS NULL OR (NOT \"Description\" GLOB '*[' || char(1) || '-' "
        "|| char(31) || char(127) || ']*')), \"Col_1\" DOUBLE CONSTRAINT \"D.Col_1:number\" CHECK (\"Col_1\" IS NULL "
        "OR (typeof(\"Col_1\") IN ('integer', 'real'))), \"Col_101\" DOUBLE CONSTRAINT \"D.Col_101:number\" CHECK "
        "(\"Col_101\" IS NULL OR (typeof(\"Col_101\") IN ('integer', 'real'))))";
    QString quoted = earlierD;
    quoted.replace("'", "''");
    changeFromOutside(path, {"PRAGMA writable_schema = ON", "UPDATE sqlite_master SET sql = '" + quoted +
                                                                "' WHERE type = 'table' AND name = 'D'",
                             "PRAGMA writable_schema = OFF"});
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    auto& d = ws().db();
    EXPECT_EQ(d.scalar("SELECT sql FROM sqlite_master WHERE name = 'D'").toString(), earlierD);
    EXPECT_THROW(d.exec("UPDATE D SET Col_1 = ? WHERE LineNum = 12", {std::numeric_limits<double>::infinity()}),
                 db::DbError);
    d.exec("UPDATE D SET Col_1 = ? WHERE LineNum = 12", {1234.5});
    EXPECT_TRUE(CloseReportFile().compacted);
    const OpenResult again = OpenReportFile(path, "Brevane");
    ASSERT_EQ(again.kind, OpenResult::Opened) << again.message.toStdString();
    EXPECT_EQ(ws().db().scalar("SELECT Col_1 FROM D WHERE LineNum = 12").toDouble(), 1234.5);
}

}  // namespace brevane::test
