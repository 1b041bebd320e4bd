#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "shell/report_file.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace brevane;

namespace {

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A small report file with an identity, closed, at the returned path.
QString makeReport(const QString& folder, const QString& name, const QString& form, QDate fyEnd) {
    const QString path = QDir(folder).filePath(name);
    auto& s = ws();
    s.CrfDatabase = db::Database::createReport(path);
    s.setPath(path);
    MAKE_Worksheets();
    MAKE_Master({form, "12-3456", fyEnd.addYears(-1).addDays(1), fyEnd, "Mercy Rehab Center"});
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
    // A compaction file left from an earlier close.
    const QString stray = CompactionFilePath(r.folder());
    {
        QFile f(stray);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    }
    QStringList progress;
    const auto res = CloseReportFile([&](const QString& t) { progress << t; });
    EXPECT_TRUE(res.compacted) << res.problem.toStdString();
    EXPECT_TRUE(res.problem.isEmpty());
    EXPECT_LT(QFileInfo(r.path()).size(), before);
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_FALSE(ws().isOpen());
    EXPECT_EQ(progress, QStringList({" Repairing " + r.path(), " Compacting " + r.path()}));
    auto reopened = db::Database::openReport(r.path());
    EXPECT_EQ(reopened->scalar("SELECT count(*) FROM Worksheets").toInt(), 1);
    reopened.reset();

    // Compaction that cannot write its copy (a folder stands where the copy would go).
    ws().CrfDatabase = db::Database::openReport(r.path());
    ws().setPath(r.path());
    ASSERT_TRUE(QDir(r.folder()).mkdir("FSTemp.CRF"));
    const QByteArray hash = fileHash(r.path());
    const auto failed = CloseReportFile();
    EXPECT_FALSE(failed.compacted);
    EXPECT_TRUE(failed.problem.contains("could not be compacted")) << failed.problem.toStdString();
    EXPECT_EQ(fileHash(r.path()), hash);
    EXPECT_TRUE(db::Database::isReportFile(r.path()));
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
