// Input around the report that no preparer's work makes: a report's name too long for the names
// the program makes beside it, and report files whose content no report of the program holds.
// Each is refused before anything is written, with a sentence that says what is wrong, and the
// file is left as it was.

#include "file_safety.h"
#include "import/import_run.h"
#include "shell/report_file.h"
#include "core/catalogue.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_editor_rules.h"
#include "shell/calc_all.h"
#include "shell/report_tables.h"
#include "support/cost_centers_for_tests.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/other_program.h"
#include "support/worksheet_tables.h"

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
        // Left empty where its field takes no Null, which only the engine's check reads.
        {"an empty item of the registry",
         {"PRAGMA writable_schema = ON",
          "UPDATE sqlite_master SET sql = replace(sql, '\"Item\" TEXT(16) NOT NULL', '\"Item\" TEXT(16)') "
          "WHERE name = 'Worksheets'",
          "PRAGMA writable_schema = RESET", "INSERT INTO Worksheets (Item, Calc_Lvl) VALUES (NULL, 5)",
          "PRAGMA writable_schema = ON",
          "UPDATE sqlite_master SET sql = replace(sql, '\"Item\" TEXT(16)', '\"Item\" TEXT(16) NOT NULL') "
          "WHERE name = 'Worksheets'",
          "PRAGMA writable_schema = RESET"},
         {},
         mistyped.arg("%1", "NULL value in Worksheets.Item")},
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
        {"a key index made again that tells the case of a text's letters apart",
         {"DROP INDEX ndxWorksheets", "CREATE UNIQUE INDEX ndxWorksheets ON Worksheets (Item COLLATE BINARY)"}, {},
         "The index ndxWorksheets of table Worksheets in the file %1 was made again by another program: it tells the "
         "texts of Item apart by the case of their letters.  Brevane 2088 makes it unique over one field, so that no "
         "two rows of the table share a key, and its commands rely on that." + notOpened},
        // The condition is worked out at every write of the table, as any index's over the rows that
        // meet one: an index the program never makes.
        {"a key index made again for some rows",
         {"DROP INDEX ndxWorksheets", "CREATE UNIQUE INDEX ndxWorksheets ON Worksheets (Item) WHERE Calc_Lvl < 999"},
         {},
         "The file %1 holds database objects that Brevane 2088 does not make: index \"ndxWorksheets\" on table "
         "Worksheets.  Another program has added them, and they would run with Brevane 2088's own work on the report, "
         "so the file is not opened; it is left as it is."},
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

// Files another program changed so that every value keeps its field's rule, but the report's own
// rules are broken: a row of a worksheet on no line of the cost-center list, a cost center on no
// line, two identity records, a key held twice where the key index is gone, a header that gives
// the text another encoding, a text that is no UTF-8. Each opened before, calculated "No Errors
// Found" and filed what the engine read: a row counted twice, or left out of the ECR file. Now
// each is refused at Open with a sentence that names the table and the line, and the file keeps
// every byte.
TEST_F(BadReportInput, AFileThatBreaksTheReportsOwnRulesIsRefusedAtOpen) {
    struct Case {
        const char* what;
        QStringList change;  // statements of the other program
        int headerAt = 0;    // or the header's field at that offset, set to value
        int value = 0;
        QString sentence;  // %1: the file
    };
    const QString notOpened =
        "  Another program must have written it; the file is not opened, and is left as it is.";
    const QString offList = "Worksheet %2 (table %3) of the file %1 holds %4.  Its rows follow the cost-center list, a "
                            "row for each cost center on the line of its number, and the calculations, the prints and "
                            "the ECR file take every row it holds." + notOpened;
    const QString lined = "The cost-center list of the file %1 holds %2.  Each cost center is the line of its number "
                          "on the worksheets, the prints and the ECR file." + notOpened;
    const Case cases[] = {
        {"A's key index dropped and a cost center's row added twice",
         {"DROP INDEX ndxA", "INSERT INTO A SELECT * FROM A WHERE LineNum = 45"}, 0, 0,
         "Table A of the file %1 has no index ndxA, and two of its rows share the CCNum 45.  Brevane 2088 keeps every "
         "CCNum of the table to one row, by that index, and its calculations, prints and ECR file rely on it." +
             notOpened},
        {"the registry's key index dropped and an item listed twice",
         {"DROP INDEX ndxWorksheets", "INSERT INTO Worksheets SELECT * FROM Worksheets WHERE Item = 'G'"}, 0, 0,
         "Table Worksheets of the file %1 has no index ndxWorksheets, and two of its rows share the Item \"G\".  "
         "Brevane 2088 keeps every Item of the table to one row, by that index, and its calculations, prints and ECR "
         "file rely on it." + notOpened},
        {"a key index made again over another field", {"DROP INDEX ndxA", "CREATE UNIQUE INDEX ndxA ON A (LineNum)"}, 0,
         0,
         "The index ndxA of table A in the file %1 was made again by another program: it is over LineNum, not "
         "CCNum.  Brevane 2088 makes it unique over one field, so that no two rows of the table share a key, and "
         "its commands rely on that." + notOpened},
        {"a row of A moved to a line no cost center has (one flipped byte)",
         {"UPDATE A SET LineNum = 45.27 WHERE LineNum = 45"}, 0, 0,
         offList.arg("%1", "A", "A",
                     "a row on line 45.27, which is neither the line of a cost center of the list that the worksheet "
                     "holds nor a line of its own")},
        {"a row of B-1 moved onto the line of another cost center", {"UPDATE B1 SET LineNum = 46 WHERE LineNum = 45"},
         0, 0, offList.arg("%1", "B-1", "B1", "a row on line 46 with the number of cost center 45")},
        {"a row of B-1 added under a number that rounds to a cost center's",
         {"INSERT INTO B1 (LineNum, CCNum, CCName, CCType, LineType) VALUES (45, 45.004, 'Copy', 'N', 'S')"}, 0, 0,
         offList.arg("%1", "B-1", "B1", "two rows on line 45, where it holds one")},
        {"a row of B on its line with another number", {"UPDATE B SET CCNum = 46.5 WHERE LineNum = 45"}, 0, 0,
         offList.arg("%1", "B", "B", "a row on line 45 with the number of cost center 46.5")},
        {"a row of C for a cost center outside its groups",
         {"INSERT INTO C (CCNum, CCName) SELECT CCNum, CCName FROM CostCenters WHERE CCNum = 14"}, 0, 0,
         offList.arg("%1", "C", "C",
                     "a row on line 14, which is neither the line of a cost center of the list that the worksheet "
                     "holds nor a line of its own")},
        {"a cost center of the list with no line number", {"UPDATE CostCenters SET LineNum = NULL WHERE CCNum = 45"}, 0,
         0, lined.arg("%1", "cost center 45 with no line number")},
        {"a cost center of the list on a line other than its number",
         {"UPDATE CostCenters SET LineNum = 45.02 WHERE CCNum = 45"}, 0, 0, lined.arg("%1", "cost center 45 on line 45.02")},
        {"two identity records", {"INSERT INTO Master SELECT * FROM Master"}, 0, 0,
         "The file %1 holds more than one identity record (table Master), where every cost report holds one, which "
         "every worksheet, print and ECR file reads." + notOpened},
        {"a header that gives the text an encoding no engine writes", {}, 56, 5,
         "The header of the file %1 gives its text the encoding number 5, which names none, which Brevane 2088 never "
         "writes (it keeps every report's text in UTF-8, encoding 1), so another program must have made it; the file "
         "is not opened, and is left as it is."},
        {"a name that is no UTF-8 text", {"UPDATE A SET CCName = CAST(x'4869c3' AS TEXT) WHERE LineNum = 45"}, 0, 0,
         "The file %1 holds values that their fields do not take, which another program must have written: table A, "
         "field CCName, line 45 (\"Hi" + QString(QChar(0xFFFD)) +
             "\"): the value is no text in UTF-8, the encoding of every text of a report.  The calculations, the prints "
             "and the ECR file would take them as they are, so the file is not opened; it is left as it is."},
    };
    const QString whole = dir.filePath("Whole.CRF");
    ASSERT_TRUE(QFile::copy(path, whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        if (!c.change.isEmpty()) {
            OtherProgram other(path);
            for (const QString& statement : c.change) other.ok(statement);
        }
        if (c.headerAt > 0) {
            QByteArray bytes = fileBytes(path);
            for (int i = 0; i < 4; ++i) bytes[c.headerAt + i] = static_cast<char>((c.value >> (24 - 8 * i)) & 0xff);
            writeFileBytes(path, bytes);
        }
        const QByteArray before = fileHash(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        EXPECT_EQ(r.kind, OpenResult::NotAReport);
        EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
        EXPECT_EQ(r.message, QString(c.sentence).arg(path));
        EXPECT_FALSE(ws().isOpen());
        EXPECT_EQ(fileHash(path), before);
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"Mercy.CRF", "Whole.CRF"}));
    }
}

// A worksheet that holds a row for each cost center of the list (A, B and B-1 every one, C those
// of its range), from which another program deleted one: it opened as sound, Calculate put that
// cost center's cost on another row with a warning alone, and the ECR was built and filed. Now it
// is refused at Open and as the file to import from, naming the worksheet and the cost center,
// and keeps every byte. A component's row counts as any other; C needs none of a component it
// carries on its line's row, and a worksheet the registry does not list as made needs none.
TEST_F(BadReportInput, AWorksheetWithoutTheRowOfACostCenterOfTheListIsRefusedAtOpenAndImport) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    // 25.01 has a row of its own on C; 30.01 is carried on line 30's.
    for (const double added : {25.01, 30.01, 45.01}) EXPECT_TRUE(InsertCostCenter(added)) << added;
    EXPECT_FALSE(CloseReportFile().title.startsWith("Error"));
    struct Case {
        const char* what;
        QStringList change;  // statements of the other program
        QString worksheet, table, costCenter;  // empty: the report opens
    };
    const Case cases[] = {
        {"B-1 without a general-service cost center's row", {"DELETE FROM B1 WHERE CCNum = 6"}, "B-1", "B1", "6"},
        {"A without a row", {"DELETE FROM A WHERE CCNum = 52"}, "A", "A", "52"},
        {"B without two rows: the lower is named", {"DELETE FROM B WHERE LineNum IN (46, 9)"}, "B", "B", "9"},
        {"B-1 without a component's row", {"DELETE FROM B1 WHERE LineNum = 45.01"}, "B-1", "B1", "45.01"},
        {"C without a row of its range", {"DELETE FROM C WHERE CCNum = 43"}, "C", "C", "43"},
        {"C without a component's row of its own", {"DELETE FROM C WHERE CCNum = 25.01"}, "C", "C", "25.01"},
        {"a changed amount", {"UPDATE A SET Salaries = 1000 WHERE LineNum = 30.01"}, {}, {}, {}},
        {"C, which the registry no longer lists, without a row",
         {"DELETE FROM Worksheets WHERE Item = 'C'", "DELETE FROM C WHERE CCNum = 25"}, {}, {}, {}},
    };
    const QString whole = dir.filePath("Whole.CRF");
    ASSERT_TRUE(QFile::copy(path, whole));
    QTemporaryDir intoDir;
    const QString into = makeWholeReport(intoDir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        {
            OtherProgram other(path);
            for (const QString& statement : c.change) other.ok(statement);
        }
        const QString sentence =
            c.costCenter.isEmpty()
                ? QString()
                : "Worksheet " + c.worksheet + " (table " + c.table + ") of the file " + path +
                      " has no row for cost center " + c.costCenter +
                      " of the cost-center list.  Its rows follow the cost-center list, a row for each cost center "
                      "on the line of its number, and without that row the calculations, the prints and the ECR file "
                      "would leave the cost center out or carry its amounts on another line.  Another program must "
                      "have written it; the file is not opened, and is left as it is.";
        const QByteArray before = fileHash(path);
        const OpenResult r = OpenReportFile(path, "Brevane");
        if (sentence.isEmpty()) {
            EXPECT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
            ws().releaseReport();
        } else {
            EXPECT_EQ(r.kind, OpenResult::NotAReport);
            EXPECT_EQ(r.title, "Error: Attempting to Open Invalid CRF file");
            EXPECT_EQ(r.message, sentence);
            EXPECT_FALSE(ws().isOpen());
            EXPECT_EQ(fileHash(path), before);
        }

        ASSERT_EQ(OpenReportFile(into, "Brevane").kind, OpenResult::Opened);
        scope.user->boxes.clear();
        int offered = 0;
        EXPECT_EQ(ChooseImportFile([&] { return offered++ == 0 ? path : QString(); }), sentence.isEmpty());
        if (sentence.isEmpty()) {
            EXPECT_TRUE(ws().ImportDatabase);
            EXPECT_TRUE(scope.user->boxes.empty());
        } else {
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            EXPECT_EQ(scope.user->boxes.back().prompt,
                      "The CRF file that was selected (\"" + path + "\") is not a valid CRF file.  " + sentence);
            EXPECT_FALSE(ws().ImportDatabase);
        }
        ws().ImportDatabase.reset();
        ws().releaseReport();
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"Mercy.CRF", "Whole.CRF"}));
    }
}

// The report's own rules are those the program's own work keeps: a report whose list gained
// components in each kind of line (general service, CMHC, non-reimbursable),
// lost one into another, turned Administrative and General into components and was calculated
// holds to every one of them, and opens once another program has changed a value of it.
TEST_F(BadReportInput, TheProgramsOwnCostCenterChangesKeepTheReportsRules) {
    ASSERT_EQ(OpenReportFile(path, "Brevane").kind, OpenResult::Opened);
    for (const double added : {13.01, 30.01, 45.01, 45.02}) EXPECT_TRUE(InsertCostCenter(added)) << added;
    EXPECT_TRUE(DeleteCostCenter(45.01, 46));
    EXPECT_TRUE(ComponentizeAG());
    CalcAll({});
    EXPECT_EQ(BrokenReportContent(ws().db()), QString());
    EXPECT_EQ(BrokenFieldRules(ws().db()), QString());
    EXPECT_FALSE(CloseReportFile().title.startsWith("Error"));
    {
        OtherProgram other(path);
        other.ok("UPDATE A SET Salaries = 1000 WHERE LineNum = 30.01");
    }
    const OpenResult r = OpenReportFile(path, "Brevane");
    EXPECT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_EQ(ws().db().scalar("SELECT Salaries FROM A WHERE LineNum = 30.01").toDouble(), 1000);
}

// Every key index the program's make routines make, dropped by another program from a file whose
// rows keep every key apart, is made again as the program makes it when the file opens, in the
// transaction of the upgrades, without a word to the preparer; and it keeps the keys apart again.
TEST_F(BadReportInput, KeyIndexesAnotherProgramDroppedAreMadeAgainWhenTheRowsAllowIt) {
    // The report with every worksheet the catalogue can make, the parts of A-8-3, A-8-4 and A-8-5
    // included, as its indexes stand.
    ws().CrfDatabase = db::Database::openReport(path);
    ws().setPath(path);
    LoadIdentityIntoWorkingState();
    for (const WorksheetEntry* e : WorksheetCatalogue::instance().entries())
        if (e->item.startsWith("A8") && e->item.contains('p')) {
            EXPECT_TRUE(runCatalogueMake(e->item)) << e->item.toStdString();
        }
    const QString indexes = "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name";
    auto indexesOf = [&](db::Database& d) {
        QStringList out;
        for (const auto& r : d.query(indexes)) out << r[0].toString() + ": " + r[1].toString();
        return out;
    };
    const QStringList made = indexesOf(ws().db());
    ws().releaseReport();
    ws() = WorkingState{};
    ASSERT_GT(made.size(), 30);
    {
        OtherProgram other(path);
        for (const QString& line : made) other.ok("DROP INDEX \"" + line.section(": ", 0, 0) + "\"");
    }
    const OpenResult r = OpenReportFile(path, "Brevane");
    ASSERT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    EXPECT_TRUE(r.notice.isEmpty());
    EXPECT_TRUE(r.recovered.isEmpty());
    EXPECT_TRUE(indexesOf(ws().db()).isEmpty());
    UpgradeReportFile({});
    EXPECT_EQ(indexesOf(ws().db()), made);
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_THROW(ws().db().exec("INSERT INTO A SELECT * FROM A WHERE LineNum = 45"), db::DbError);
    EXPECT_THROW(ws().db().exec("INSERT INTO A85p1O SELECT * FROM A85p1O LIMIT 1"), db::DbError);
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
