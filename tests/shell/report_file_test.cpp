#include "core/files/beside_file.h"
#include "core/identity.h"
#include "core/identity_checks.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "file_safety.h"
#include "shell/report_file.h"
#include "shell/report_leftovers.h"
#include "support/database_for_tests.h"
#include "support/fixtures.h"
#include "worksheets/a/worksheet_a.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QFile>

using namespace brevane;
using brevane::test::fileHash;

namespace {

// A small report file with an identity and the tables every report file holds, closed, at the
// returned path.
QString makeReport(const QString& folder, const QString& name, const QString& form, QDate fyEnd) {
    const QString path = QDir(folder).filePath(name);
    auto& s = ws();
    s.CrfDatabase = test::CreateReport(path);
    s.setPath(path);
    MAKE_Worksheets();
    MAKE_Master({form, "12-3456", fyEnd.addYears(-1).addDays(1), fyEnd, "Mercy Rehab Center"});
    MAKE_CostCenters();
    MAKE_A();
    s.CrfDatabase.reset();
    s.CrfPath.clear();
    return path;
}

}  // namespace

TEST(ReportFile, RefusedFilesAreLeftUnchangedAndNothingIsOpen) {
    test::ServicesScope scope;
    QTemporaryDir dir;
    ws() = WorkingState{};
    ws().VersionText = "1.0.0";
    const QString wrongForm = makeReport(dir.path(), "Other.CRF", "2552", QDate(2026, 12, 31));
    const QString tooOld = makeReport(dir.path(), "Old.CRF", "2088", QDate(2005, 3, 30));
    const QString text = dir.filePath("x.CRF");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text\n");
    }
    struct Case {
        QString path;
        OpenResult::Kind kind;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {wrongForm, OpenResult::WrongForm, "Error: Attempting to Open Invalid CRF file",
         "You are presently running Brevane (V1.0.0) -- Other.CRF.  This program is for use only in producing CMS "
         "2088 Cost Reports.  You have just attempted to open a CRF file (Other.CRF) containing data for a CMS 2552 "
         "Cost Report.  Your request is being aborted.  Select OK to proceed."},
        {tooOld, OpenResult::TooOld, "Invalid Version",
         "You are currently running version 1.0.0, the version needed to process this CRF is 2.8.xx, please call "
         "Fennrow Systems, Inc. at " + SupportTelephone() + " for assistance."},
        {text, OpenResult::NotAReport, "Error: Attempting to Open Invalid CRF file", ""},
    };
    for (const auto& c : cases) {
        const QByteArray before = fileHash(c.path);
        const auto r = OpenReportFile(c.path, "Brevane (V1.0.0) -- " + QFileInfo(c.path).fileName());
        EXPECT_EQ(r.kind, c.kind) << c.path.toStdString();
        EXPECT_EQ(r.title, c.title);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(r.message, c.message);
        }
        EXPECT_FALSE(ws().isOpen());
        EXPECT_FALSE(ws().CrfDatabase);
        EXPECT_EQ(fileHash(c.path), before);
    }
    // A fiscal year that ends on 31 March 2005 opens.
    const QString edge = makeReport(dir.path(), "Edge.CRF", "2088", QDate(2005, 3, 31));
    EXPECT_EQ(OpenReportFile(edge, "x").kind, OpenResult::Opened);
    EXPECT_EQ(ws().CrfPath, edge);
    EXPECT_EQ(ws().ProviderNumber, QStringLiteral("12-3456"));
    EXPECT_EQ(ws().FiscalYearEnd, QDate(2005, 3, 31));
    ws() = WorkingState{};
}

TEST(ReportFile, CloseCompactsInPlaceAndSurvivesAFailedCompaction) {
    test::TempReport r;
    auto& d = r.db();
    MAKE_Worksheets();
    d.exec("CREATE TABLE Big (x LONGTEXT)");
    for (int i = 0; i < 200; ++i) d.exec("INSERT INTO Big VALUES (?)", {QString(2000, 'x')});
    d.exec("DELETE FROM Big");
    const qint64 before = QFileInfo(r.path()).size();
    QStringList progress;
    const auto res = CloseReportFile([&](const QString& t) { progress << t; });
    EXPECT_TRUE(res.compacted) << res.problem.toStdString();
    EXPECT_TRUE(res.problem.isEmpty());
    EXPECT_LT(QFileInfo(r.path()).size(), before);
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(progress, QStringList({" Repairing " + r.path(), " Compacting " + r.path()}));
    // Nothing of the compaction is left beside the report.
    EXPECT_EQ(QDir(r.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"TEST.CRF"});
    auto reopened = db::Database::openReport(r.path());
    EXPECT_EQ(reopened->scalar("SELECT count(*) FROM Worksheets").toInt(), 1);
    reopened.reset();

    // A compaction that cannot write its copy (the disk takes no file larger than 4 KiB).
    ws().CrfDatabase = db::Database::openReport(r.path());
    ws().setPath(r.path());
    const QByteArray hash = fileHash(r.path());
    CloseResult failed;
    {
        test::FileSizeLimit limit(4096);
        failed = CloseReportFile();
    }
    EXPECT_FALSE(failed.compacted);
    EXPECT_TRUE(failed.problem.contains("could not be compacted")) << failed.problem.toStdString();
    EXPECT_TRUE(failed.problem.contains("Everything entered is saved in it")) << failed.problem.toStdString();
    EXPECT_EQ(fileHash(r.path()), hash);
    EXPECT_EQ(QDir(r.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"TEST.CRF"});
    EXPECT_FALSE(ws().isOpen());
}

// Close and Save As touch no file but the report and copies of their own making: a report
// that happens to be named "FSTemp.CRF" lives beside another report and survives both.
TEST(ReportFile, CloseAndSaveAsLeaveEveryOtherFileAlone) {
    test::ServicesScope scope;
    QTemporaryDir dir;
    ws() = WorkingState{};
    const QString mercy = makeReport(dir.path(), "Mercy.CRF", "2088", QDate(2026, 12, 31));
    const QString fstemp = makeReport(dir.path(), "FSTemp.CRF", "2088", QDate(2026, 12, 31));
    db::Database::openReport(fstemp)->exec("UPDATE Master SET ProviderNumber = '99-9999'");
    auto providerOf = [](const QString& path) {
        return db::Database::openReport(path, db::Database::Mode::ReadOnly)
            ->scalar("SELECT ProviderNumber FROM Master")
            .toString();
    };
    const QByteArray fstempBefore = fileHash(fstemp);

    // A report only its owner may read stays so through compaction.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(mercy, ownerOnly));
    ASSERT_EQ(OpenReportFile(mercy, "x").kind, OpenResult::Opened);
    EXPECT_TRUE(CloseReportFile().compacted);
    EXPECT_EQ(fileHash(fstemp), fstempBefore);
    EXPECT_EQ(QFileInfo(mercy).permissions() & 0x7077, ownerOnly & 0x7077);

    ASSERT_EQ(OpenReportFile(fstemp, "x").kind, OpenResult::Opened);
    const auto closed = CloseReportFile();
    EXPECT_TRUE(closed.compacted) << closed.problem.toStdString();
    EXPECT_EQ(providerOf(fstemp), QStringLiteral("99-9999"));

    // Save As onto that name (the preparer agreed to replace it), then Close.
    ASSERT_EQ(OpenReportFile(mercy, "x").kind, OpenResult::Opened);
    ASSERT_TRUE(SaveReportFileAs(fstemp));
    EXPECT_TRUE(CloseReportFile().compacted);
    // The copy is a new file like any other the preparer makes there.
    QFile plain(dir.filePath("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(QFileInfo(fstemp).permissions(), QFileInfo(plain.fileName()).permissions());
    plain.remove();
    EXPECT_EQ(providerOf(fstemp), QStringLiteral("12-3456"));
    EXPECT_EQ(providerOf(mercy), QStringLiteral("12-3456"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"FSTemp.CRF", "Mercy.CRF"}));
}

// Two copies working beside the same report at once never share a name, and each holds its
// own file and journal against the other; a file of its own that is let go unsettled goes.
TEST(ReportFile, FilesOfOurOwnHaveUniqueNamesAndAreHeld) {
    QTemporaryDir dir;
    const QString report = dir.filePath("Mercy.CRF");
    auto first = BesideFile::create(report, "compact");
    auto second = BesideFile::create(report, "compact");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    EXPECT_TRUE(QRegularExpression("\\A\\.Mercy\\.CRF\\.[A-Za-z0-9]{6}\\.compact\\z")
                    .match(QFileInfo(first->path()).fileName())
                    .hasMatch())
        << first->path().toStdString();
    FileLock::Outcome outcome = FileLock::Outcome::Locked;
    EXPECT_FALSE(FileLock::lockExisting(first->path(), &outcome));
    EXPECT_EQ(outcome, FileLock::Outcome::Busy);
    EXPECT_FALSE(FileLock::lockExisting(first->path() + ".brevane-journal", &outcome));
    EXPECT_EQ(outcome, FileLock::Outcome::Busy);
    // Held files are nobody's leftovers.
    EXPECT_TRUE(RemoveReportLeftovers(dir.path()).removed.isEmpty());
    const QString firstName = QFileInfo(first->path()).fileName(), secondName = QFileInfo(second->path()).fileName();
    QStringList all{firstName, firstName + ".brevane-journal", secondName, secondName + ".brevane-journal"};
    all.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), all);
    first.reset();
    second.reset();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(ReportFile, SaveAsMakesTheCopyTheOpenFile) {
    test::TempReport r;
    MAKE_Worksheets();
    QTemporaryDir other;
    const QString copy = other.filePath("Copy.CRF");
    ASSERT_TRUE(SaveReportFileAs(copy));
    EXPECT_EQ(ws().CrfPath, copy);
    EXPECT_EQ(ws().CrfFolder, other.path());
    EXPECT_EQ(ws().CrfFileTitle, QStringLiteral("Copy.CRF"));
    ws().db().exec("UPDATE Worksheets SET Calc_Lvl = 1");
    auto original = db::Database::openReport(r.path());
    EXPECT_EQ(original->scalar("SELECT Calc_Lvl FROM Worksheets").toInt(), 999);
    QString why;
    EXPECT_FALSE(SaveReportFileAs(copy, &why));  // onto the open file itself
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(ws().CrfPath, copy);
    EXPECT_EQ(ws().db().scalar("SELECT Calc_Lvl FROM Worksheets").toInt(), 1);
}

// A Save As that the disk cuts short says so in the words every write failure uses, naming the
// copy (whose disk need not be the report's); the report stays open where it was, and nothing of
// the copy is left.
TEST(ReportFile, SaveAsOnAFullDiskNamesTheCopy) {
    test::TempReport r;
    MAKE_Worksheets();
    QTemporaryDir other;
    // Room for the copy's journal and its first page.
    const test::SmallDisk disk(other.filePath("disk"), 8);
    if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
    const QString copy = other.filePath("disk/Copy.CRF");
    QString why;
    EXPECT_FALSE(SaveReportFileAs(copy, &why));
    EXPECT_EQ(why,
              "The copy could not be written to " + copy + ": the disk is full.  Free room on that disk, then try again.");
    EXPECT_EQ(ws().CrfPath, r.path());
    EXPECT_EQ(test::filesIn(other.filePath("disk")), QStringList());
}

#include "core/close_forms.h"
#include "core/logs.h"
#include "core/ports.h"
#include "support/worksheet_tables.h"

TEST(ReportFile, OpenTimeUpgrades) {
    test::NewReport n;
    for (const char* item : {"A", "A3", "D"}) ASSERT_TRUE(test::runCatalogueMake(item)) << item;
    auto& d = n.db();
    // An older file: cost centers 7 and 9 missing, D without 17.01, A without some codes.
    d.exec("DELETE FROM CostCenters WHERE LineNum IN (7, 9)");
    d.exec("INSERT INTO DeletedCCs (LineNum, CCNum, CCName) VALUES (7, 7, 'Laundry'), (12, 12, 'Pro Ed')");
    d.exec("DELETE FROM D WHERE LineNum = 17.01");
    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName) VALUES (4.01, 4.01, 'A&G part')");
    d.exec("INSERT INTO A (LineNum, CCNum, CCName) VALUES (4.01, 4.01, 'A&G part')");
    d.exec("UPDATE A SET CCGroup = NULL WHERE LineNum IN (4.01, 65)");
    d.exec("UPDATE A3 SET CCName = NULL, CCNum = 4.01 WHERE LineNum = 1");
    d.exec("UPDATE A3 SET CCName = NULL, CCNum = 99 WHERE LineNum = 2");

    std::vector<double> carried;
    UpgradeCostCenters([&](double x) { carried.push_back(x); });
    UpgradeWorksheetD();
    EXPECT_EQ(carried, (std::vector<double>{7, 9}));
    const auto seven = d.queryOne("SELECT CCName, CCType, LineType, MaxLines, StatLabel1, ColLabel3, CCGroup "
                                  "FROM CostCenters WHERE CCNum = 7");
    ASSERT_TRUE(seven);
    EXPECT_EQ((*seven)[0].toString(), QStringLiteral("Laundry & Linen Service"));
    EXPECT_EQ((*seven)[1].toString(), QStringLiteral("G"));
    EXPECT_EQ((*seven)[2].toString(), QStringLiteral("S"));
    EXPECT_EQ((*seven)[3].toInt(), 100);
    EXPECT_EQ((*seven)[4].toString(), QStringLiteral("(Pounds of"));
    EXPECT_EQ((*seven)[5].toString(), QStringLiteral("Services"));
    EXPECT_EQ((*seven)[6].toInt(), 700);
    EXPECT_EQ(d.scalar("SELECT group_concat(LineNum) FROM DeletedCCs").toString(), QStringLiteral("12"));
    EXPECT_EQ(d.scalar("SELECT CCGroup FROM A WHERE CCNum = 4.01").toInt(), 401);
    EXPECT_TRUE(d.scalar("SELECT CCGroup FROM A WHERE LineNum = 65").isNull());
    EXPECT_EQ(d.scalar("SELECT CCName FROM A3 WHERE LineNum = 1").toString(), QStringLiteral("A&G part"));
    EXPECT_TRUE(d.scalar("SELECT CCName FROM A3 WHERE LineNum = 2").isNull());
    const auto line = d.queryOne("SELECT Description, Col_1, Col_101 FROM D WHERE LineNum = 17.01");
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)[0].toString(), QStringLiteral("Sequestration adjustment"));
    EXPECT_EQ((*line)[1].toDouble(), 0.0);
    EXPECT_TRUE((*line)[2].isNull());

    // A second open adds nothing.
    const int rowsD = d.scalar("SELECT count(*) FROM D").toInt();
    carried.clear();
    UpgradeCostCenters([&](double x) { carried.push_back(x); });
    UpgradeWorksheetD();
    EXPECT_TRUE(carried.empty());
    EXPECT_EQ(d.scalar("SELECT count(*) FROM D").toInt(), rowsD);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM CostCenters WHERE CCNum IN (7, 9)").toInt(), 2);
}

// A report made before the logs of the whole-report print and the ECR build came with every
// report gets them, empty, when it is opened; a log that holds rows keeps them, and a report that
// has both is not written to.
TEST(ReportFile, OpenGivesAnOlderReportTheLogsOfThePrintAndTheEcrBuild) {
    test::NewReport n;
    for (const char* item : {"A", "A3", "D"}) ASSERT_TRUE(test::runCatalogueMake(item)) << item;
    auto& d = n.db();
    ASSERT_FALSE(d.tableExists("ECRErrLog"));
    StartProcessLog("Print");
    LogMessage("Worksheet G could not be printed.", mb::Exclamation, "Warning: Worksheet G");
    EndProcessLog("Print", false);

    UpgradeReportFile({});
    EXPECT_EQ(d.scalar("SELECT count(*) FROM ECRErrLog").toInt(), 0);
    EXPECT_EQ(d.fieldNames("ECRErrLog"), (QStringList{"ErrLevel", "ErrForm", "ErrMessage"}));
    EXPECT_EQ(d.scalar("SELECT group_concat(ErrMessage) FROM PrintErrLog").toString(),
              "Worksheet G could not be printed.");

    const QByteArray before = fileHash(n.r.path());
    UpgradeReportFile({});
    EXPECT_EQ(fileHash(n.r.path()), before);
}

TEST(CloseForms, AsksOnceOnlyWhenAWindowBoundToTheReportIsOpen) {
    test::ServicesScope scope;
    auto& listed = *scope.windows;
    listed.bound = {"frmEditCCs", "frmViewCCs", "frmHeaderLines", "frmImportMDI"};
    // The message window holds no part of the report: alone, nothing is asked or closed.
    listed.names = {"frmMain", "frmBatchMsgs"};
    EXPECT_FALSE(CloseWorksheetForms(false));
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(listed.names.size(), 2);

    listed.names = {"frmMain", "frmEditCCs"};
    EXPECT_FALSE(CloseWorksheetForms(true));  // the kept editor alone: nothing asked
    EXPECT_TRUE(scope.user->boxes.empty());
    listed.names = {"frmMain", "frmImportMDI"};
    EXPECT_FALSE(CloseWorksheetForms(false, "frmImportMDI"));  // nor the window the operation runs in
    EXPECT_TRUE(scope.user->boxes.empty());

    listed.names = {"frmMain", "frmEditCCs", "frmBatchMsgs", "frmViewCCs"};
    scope.user->answers = {mb::Cancel};
    EXPECT_TRUE(CloseWorksheetForms(true));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Close forms frmViewCCs"));
    EXPECT_EQ(scope.user->boxes[0].prompt,
              QStringLiteral("This process requires all forms to be closed.  Pressing OK will close all open forms."));
    EXPECT_EQ(scope.user->boxes[0].buttons, 289);
    EXPECT_EQ(listed.names.size(), 4);
    EXPECT_FALSE(CloseWorksheetForms(true));
    EXPECT_EQ(listed.names, QStringList({"frmMain", "frmEditCCs"}));

    // A cost-center change rewrites the worksheets alone: the header lines, which it leaves as
    // they are, are not asked about; a worksheet window is, and once answered every window goes.
    listed.names = {"frmMain", "frmHeaderLines", "frmEditCCs"};
    scope.user->boxes.clear();
    EXPECT_FALSE(CloseWorksheetForms(true));
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(listed.names, QStringList({"frmMain", "frmHeaderLines", "frmEditCCs"}));
    listed.bound << "frmViewA";
    listed.names = {"frmMain", "frmHeaderLines", "frmEditCCs", "frmViewA"};
    scope.user->answers = {mb::Cancel};
    EXPECT_TRUE(CloseWorksheetForms(true));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Close forms frmViewA"));
    EXPECT_FALSE(CloseWorksheetForms(true));
    EXPECT_EQ(listed.names, QStringList({"frmMain", "frmEditCCs"}));

    // A window bound to the report that is no worksheet window asks as well, and every window goes.
    listed.names = {"frmMain", "frmBatchMsgs", "frmHeaderLines"};
    scope.user->boxes.clear();
    EXPECT_FALSE(CloseWorksheetForms(false));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Close forms frmHeaderLines"));
    EXPECT_EQ(listed.names, QStringList({"frmMain"}));
}
