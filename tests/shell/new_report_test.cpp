#include "core/catalogue.h"
#include "core/logs.h"
#include "core/progress.h"
#include "core/registry.h"
#include "shell/new_report.h"
#include "support/disk_syncs.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace brevane::test {
namespace {

// The builder works on the catalogue as the program has it; the tests add stand-ins for the
// A-8 parts the program cannot make yet, and put the catalogue back afterwards.
class NewReportBuild : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = WorksheetCatalogue::instance().snapshot();
        ws() = WorkingState{};
    }
    void TearDown() override {
        ws().CrfDatabase.reset();
        ws() = WorkingState{};
        WorksheetCatalogue::instance().restore(saved_);
    }
    // A table of one column for each A-8 part, registered like a real make.
    static void addA8StandIns() {
        QStringList items;
        for (int p = 1; p <= 6; ++p) items << QStringLiteral("A83p%1").arg(p);
        for (int p = 1; p <= 5; ++p) items << QStringLiteral("A84p%1").arg(p);
        for (const char* l : {"O", "P", "R", "S"})
            for (int p = 1; p <= 6; ++p) items << QStringLiteral("A85p%1%2").arg(p).arg(QLatin1String(l));
        for (const QString& item : items)
            WorksheetCatalogue::instance().setMake(item, [item] {
                db::TableSchema t;
                t.name = item;
                t.fields = {db::FieldSpec::currency(QStringLiteral("LineNum"))};
                ws().db().createTable(t);
                EditWorksheets(item, QStringLiteral("Make"), *RegisteredCalcLevel(item));
            });
    }
    NewReportRequest request(const QDate& start) {
        NewReportRequest r;
        r.path = dir_.filePath(QStringLiteral("Mercy.CRF"));
        r.identity = {"2088", "12-3456", start, start.addYears(1).addDays(-1), "Mercy Outpatient Center"};
        return r;
    }
    QStringList filesInFolder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
    static int tablesBesideLogs() {
        QStringList t = ws().db().tableNames();
        for (const char* log : kLogs) t.removeAll(QString::fromLatin1(log));
        return static_cast<int>(t.size());
    }
    // The logs a new report is made with: its build's, and those of the commands that would
    // otherwise add theirs to it (the calculation, the whole-report print, the ECR build).
    static constexpr const char* kLogs[] = {"CreateErrLog", "CalcErrLog", "PrintErrLog", "ECRErrLog"};

    ServicesScope scope;
    QTemporaryDir dir_;
    std::map<QString, WorksheetEntry> saved_;
};

TEST_F(NewReportBuild, TablesByFiscalYearStart) {
    addA8StandIns();
    struct Case {
        QDate start;
        int tables, registryRows;
    };
    // 23 tables of every report (22 registered, Master not); 11 A-8-3/A-8-4 parts before
    // 10 April 1998; 24 A-8-5 parts before 1 January 1999.
    for (const Case& c : {Case{QDate(1998, 4, 9), 58, 57}, Case{QDate(1998, 4, 10), 47, 46},
                          Case{QDate(1999, 1, 1), 23, 22}, Case{QDate(2026, 7, 1), 23, 22}}) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString());
        QFile::remove(dir_.filePath(QStringLiteral("Mercy.CRF")));
        const NewReportResult r = CreateNewCrf(request(c.start));
        ASSERT_TRUE(r.created) << r.problem.toStdString();
        EXPECT_EQ(tablesBesideLogs(), c.tables);
        EXPECT_EQ(ws().db().scalar("SELECT count(*) FROM Worksheets").toInt(), c.registryRows);
        for (const char* log : kLogs)
            EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT count(*) FROM ") + log).toInt(), 0) << log;
        EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("Mercy.CRF")});
        ws().CrfDatabase.reset();
    }
    EXPECT_TRUE(scope.user->boxes.empty());
}

TEST_F(NewReportBuild, OrderIdentityAndTheSPartOnePause) {
    addA8StandIns();
    NewReportRequest req = request(QDate(1998, 4, 9));
    QStringList tablesDuringEdit;
    QString logDuringEdit = QStringLiteral("unset");
    req.editSp1 = [&] {
        tablesDuringEdit = ws().db().tableNames();
        logDuringEdit = ws().CurrentLogName;
        // A message while S Part I is edited is shown, not logged.
        LogMessage(QStringLiteral("shown"), mb::OkOnly, QStringLiteral("Info"));
        ws().ProviderType = 5;
    };
    const NewReportResult r = CreateNewCrf(req);
    ASSERT_TRUE(r.created) << r.problem.toStdString();

    QStringList expected{"Worksheets", "Master", "CostCenters", "HeaderLines", "A",     "Sp1",
                         "A1",         "A3",     "A31pA",       "A31pB",       "A31pC", "A82"};
    for (int p = 1; p <= 6; ++p) expected << QStringLiteral("A83p%1").arg(p);
    for (int p = 1; p <= 5; ++p) expected << QStringLiteral("A84p%1").arg(p);
    for (const char* l : {"O", "P", "R", "S"})
        for (int p = 1; p <= 6; ++p) expected << QStringLiteral("A85p%1%2").arg(p).arg(QLatin1String(l));
    expected << "B" << "B1" << "C" << "D" << "G" << "Sp3" << "Sp4" << "S1";
    EXPECT_EQ(r.itemsMade, expected);

    EXPECT_EQ(tablesDuringEdit, (QStringList{"A", "CostCenters", "CreateErrLog", "DeletedCCs", "HeaderLines", "Master",
                                             "Sp1", "Worksheets"}));
    EXPECT_EQ(logDuringEdit, QString());
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, QStringLiteral("shown"));

    auto& d = ws().db();
    EXPECT_EQ(rowText(d, "SELECT FormNum, ProviderNumber, FYStart, FYEnd, ProviderName, FacilityName FROM Master"),
              "\"2088\"|\"12-3456\"|\"1998-04-09 00:00:00\"|\"1999-04-08 00:00:00\"|\"Mercy Outpatient Center\"|"
              "\"Mercy Outpatient Center\"");
    EXPECT_EQ(rowText(d, "SELECT Col_1, Col_2, Col_3, Col_4 FROM Sp1 WHERE LineNum = 2"),
              "\"12-3456\"|\"4\"|\"Proprietary, Corporation\"|\"5\"");
    EXPECT_EQ(rowText(d, "SELECT Col_1, Col_2 FROM Sp1 WHERE LineNum = 1.03"), "\"04/09/1998\"|\"04/08/1999\"");
    EXPECT_EQ(ws().ProviderType, 5);
    EXPECT_EQ(ws().CrfPath, dir_.filePath(QStringLiteral("Mercy.CRF")));
    EXPECT_EQ(ws().ProviderNumber, QStringLiteral("12-3456"));
    EXPECT_EQ(ws().FiscalYearStart, QDate(1998, 4, 9));
    EXPECT_EQ(ws().CurrentLogName, QString());
}

// The build says on the status line which worksheet it is making, hides the line while the
// preparer fills in S Part I, and hides it when it ends, before any message about the build.
TEST_F(NewReportBuild, ProgressIsShownOnTheStatusLine) {
    std::vector<size_t> boxesWhenHidden;
    StatusLineRecorded status([&](const QString& t) {
        if (t.isEmpty()) boxesWhenHidden.push_back(scope.user->boxes.size());
    });
    QStringList& shown = status.shown;
    NewReportRequest req = request(QDate(2026, 1, 1));
    req.editSp1 = [&] { shown << "(S Part I)"; };
    ASSERT_TRUE(CreateNewCrf(req).created);
    ASSERT_GE(shown.size(), 8);
    EXPECT_EQ(shown.mid(0, 6), QStringList({" Building the new report", " Building the new report: worksheet A",
                                            " Building the new report: worksheet S  Part-1", "", "(S Part I)",
                                            " Building the new report: worksheet A-1"}));
    EXPECT_TRUE(shown.contains(" Building the new report: worksheet B-1"));
    EXPECT_EQ(shown.last(), "");

    // A failure hides the line before its message is shown.
    ws().releaseReport();
    shown.clear();
    boxesWhenHidden.clear();
    WorksheetCatalogue::instance().setMake(QStringLiteral("C"), [&] {
        shown << "(C)";
        throw db::DbError(QStringLiteral("disk full while writing C"));
    });
    req = request(QDate(2026, 1, 1));
    req.path = dir_.filePath(QStringLiteral("Other.CRF"));
    EXPECT_FALSE(CreateNewCrf(req).created);
    EXPECT_EQ(shown.mid(shown.indexOf("(C)")), QStringList({"(C)", ""}));
    EXPECT_EQ(boxesWhenHidden, std::vector<size_t>{0});
    EXPECT_EQ(scope.user->boxes.size(), 1u);
}

TEST_F(NewReportBuild, FailureHalfWayKeepsTheFileItWouldHaveReplaced) {
    const QString target = dir_.filePath(QStringLiteral("Mercy.CRF"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the preparer's old report");
    }
    WorksheetCatalogue::instance().setMake(QStringLiteral("C"),
                                           [] { throw db::DbError(QStringLiteral("disk full while writing C")); });
    const NewReportResult r = CreateNewCrf(request(QDate(2026, 1, 1)));
    EXPECT_FALSE(r.created);
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(ws().CrfDatabase, nullptr);
    EXPECT_EQ(ws().ProviderType, 0);
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("Mercy.CRF")});
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the preparer's old report"));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Error: New CRF Not Created"));
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains(QStringLiteral("the table C could not be made (disk full while "
                                                                    "writing C)")))
        << scope.user->boxes[0].prompt.toStdString();
    EXPECT_TRUE(scope.user->boxes[0].prompt.contains(QStringLiteral("the existing file of that name is unchanged")));
}

// A disk that refuses the build is told as such, in plain words with what mends it, whatever
// table the build was making.
TEST_F(NewReportBuild, ADiskThatRefusesTheBuildIsToldInPlainWords) {
    WorksheetCatalogue::instance().setMake(
        QStringLiteral("C"), [] { throw db::DbError(QStringLiteral("database or disk is full"), SQLITE_FULL); });
    const NewReportRequest req = request(QDate(2026, 1, 1));
    EXPECT_FALSE(CreateNewCrf(req).created);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, "The new cost report file " + req.path +
                                               " could not be made: The disk that holds the report file is full.  "
                                               "Free room on that disk, then try again.  No file was created.");
}

TEST_F(NewReportBuild, CompleteBuildReplacesAnExistingFile) {
    const QString target = dir_.filePath(QStringLiteral("Mercy.CRF"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_TRUE(CreateNewCrf(request(QDate(2026, 1, 1))).created);
    ws().CrfDatabase.reset();
    EXPECT_TRUE(db::Database::isReportFile(target));
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("Mercy.CRF")});
}

// The new report is written without the engine's syncs, its marks (the program's application id
// and form version) included: the program syncs the whole file once before it takes its name.
// What the preparer gets is a report file all the same, the program's own.
TEST_F(NewReportBuild, TheBuildAsksTheEngineForNoDiskSync) {
    const CountingFileLayer counting;
    const long long before = DiskSyncs();
    ASSERT_TRUE(CreateNewCrf(request(QDate(2026, 1, 1))).created);
    EXPECT_EQ(DiskSyncs(), before);
    ws().CrfDatabase.reset();
    const QString target = dir_.filePath(QStringLiteral("Mercy.CRF"));
    QString why;
    EXPECT_TRUE(db::Database::isReportFile(target, &why)) << why.toStdString();
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("Mercy.CRF")});
}

TEST_F(NewReportBuild, UnwritableFolderCreatesNothing) {
    NewReportRequest req = request(QDate(2026, 1, 1));
    req.path = dir_.filePath(QStringLiteral("missing/Mercy.CRF"));
    const NewReportResult r = CreateNewCrf(req);
    EXPECT_FALSE(r.created);
    EXPECT_FALSE(ws().isOpen());
    EXPECT_TRUE(filesInFolder().isEmpty());
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_TRUE(r.problem.contains(QStringLiteral("cannot be written to")));
}

}  // namespace
}  // namespace brevane::test
