#include "core/catalogue.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "shell/print_all.h"
#include "shell/rebuild.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/statement_counter.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace brevane::test {

namespace {

// A new report file of a current year, "Lakeside.CRF" in dir, left open.
NewReportResult newLakeside(const QTemporaryDir& dir) {
    NewReportRequest req;
    req.path = dir.filePath("Lakeside.CRF");
    req.identity = {"2088", "45-6789", QDate(2025, 7, 1), QDate(2026, 6, 30), "Lakeside Rehab Center"};
    return CreateNewCrf(req);
}

}  // namespace

// A new report file as the preparer gets it: it calculates without a message and prints
// every worksheet that has a print routine, S Parts I to III first, as one job.
TEST_F(ShellTest, NewReportCalculatesCleanlyAndPrintsWhole) {
    ServicesScope scope;
    auto window = std::make_shared<RecordingWindow>();
    WindowScope windowScope(window);
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    QTemporaryDir dir;
    const NewReportResult made = newLakeside(dir);
    ASSERT_TRUE(made.created) << made.problem.toStdString();
    ASSERT_TRUE(ws().isOpen());

    ASSERT_TRUE(CalcAll({}));
    EXPECT_TRUE(logRows("CalcErrLog").empty()) << logRows("CalcErrLog").front().message.toStdString();
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes.back().title, QStringLiteral("CRF Calculated -- No Errors Found"));

    PrintEntireCrf(0);
    ASSERT_EQ(printer->jobs.size(), 1u);
    const PrintJob& job = printer->jobs[0];
    EXPECT_TRUE(job.documentName.endsWith("/45-6789.PRT"));
    ASSERT_FALSE(job.pages.empty());
    // The first page is S Part I's, in portrait.
    EXPECT_EQ(job.pages[0].orientation, kPortrait);
    const QString first = job.pages[0].lines.join('\n');
    EXPECT_TRUE(first.contains("LAKESIDE REHAB CENTER")) << first.toStdString();
    // Wide worksheets print on landscape pages.
    bool landscape = false;
    for (const auto& p : job.pages) landscape = landscape || p.orientation == kLandscape;
    EXPECT_TRUE(landscape);
    EXPECT_TRUE(window->shown.empty());
}

// A report of a current year receives no A-8-3, A-8-4 or A-8-5 from New, but Rebuild Worksheet
// makes them in it, and they then calculate, print and reach A-3: A-8-5 letter O with a supplier
// cost of 1,000 on line 64 and no allowance gives an excess of 1,000 on line 65, which A-3 line
// 17.2 takes negated. README says what the program does not do, and no more than that.
TEST_F(ShellTest, RebuildMakesTheA8WorksheetsOfAnyReportAndReadmeSaysSo) {
    ServicesScope scope;
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    QTemporaryDir dir;
    ASSERT_TRUE(newLakeside(dir).created);
    auto& d = ws().db();
    EXPECT_FALSE(d.tableExists("A83p1") || d.tableExists("A84p1") || d.tableExists("A85p1O"));
    for (const char* item : {"A83p1", "A84p1", "A85p1O"})
        EXPECT_TRUE(RebuildEntries().contains(QStringLiteral("Worksheet ") + item)) << item;
    for (int part = 1; part <= 6; ++part) ASSERT_TRUE(RebuildWorksheet(QStringLiteral("A85p%1O").arg(part))) << part;

    d.exec("UPDATE A85p6O SET Col_1 = 1000 WHERE LineNum = 64");
    ASSERT_TRUE(CalcAll({}));
    EXPECT_EQ(d.scalar("SELECT Col_1 FROM A85p6O WHERE LineNum = 65").toDouble(), 1000);
    EXPECT_EQ(d.scalar("SELECT Amount FROM A3 WHERE LineNum = 17.2").toDouble(), -1000);
    ASSERT_TRUE(PrintWorksheet("A85p1O", 0, true));
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_TRUE(printer->jobs[0].documentName.endsWith("A85pxO.prt"));
    EXPECT_FALSE(printer->jobs[0].pages.empty());

    QFile readme(QStringLiteral(QT_TESTCASE_SOURCEDIR) + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString notDone = QString::fromUtf8(readme.readAll()).section("## What it does not do", 1);
    QString a8;
    for (const QString& item : notDone.split("\n- "))
        if (item.contains("A-8-3")) a8 = item.simplified();
    EXPECT_TRUE(a8.contains("Rebuild Worksheet")) << a8.toStdString();
    EXPECT_FALSE(a8.contains("never")) << a8.toStdString();
}

// The calculation and the prints let waiting window events run only through the yield they
// are given, and as often as the windows need it: after every worksheet, on every page heading
// and on every row of A and both passes of A-8-2's rows. A worksheet window's own print, which
// no command gives a yield, yields through the program's. Without a yield, no event runs.
TEST_F(ShellTest, TheWholeReportLetsWindowEventsRunOnlyThroughItsYield) {
    ServicesScope scope;
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    QTemporaryDir dir;
    ASSERT_TRUE(newLakeside(dir).created);
    auto& d = ws().db();
    const int rowsOfA = d.scalar("SELECT count(*) FROM A").toInt();
    const int rowsOfA82 = d.scalar("SELECT count(*) FROM A82").toInt();
    ASSERT_GT(rowsOfA, 0);
    ASSERT_GT(rowsOfA82, 0);

    QObject context;
    bool eventRan = false;
    QMetaObject::invokeMethod(&context, [&eventRan] { eventRan = true; }, Qt::QueuedConnection);

    int yields = 0;
    CalcAllSurroundings around;
    around.yield = [&yields] { ++yields; };
    ASSERT_TRUE(CalcAll(around));
    EXPECT_GE(yields, 1);

    yields = 0;
    ASSERT_TRUE(PrintEntireCrf(0, {}, [&yields] { ++yields; }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    const int pages = static_cast<int>(printer->jobs[0].pages.size());
    EXPECT_GE(yields, pages + rowsOfA + 2 * rowsOfA82);

    int programYields = 0;
    SetProgramYield([&programYields] { ++programYields; });
    struct Restore {
        ~Restore() { SetProgramYield({}); }
    } restore;
    WorksheetCatalogue::instance().find("A")->print(0);
    EXPECT_GE(programYields, rowsOfA);
    SetProgramYield({});
    WorksheetCatalogue::instance().find("A82")->print(0);

    EXPECT_FALSE(eventRan);
    QCoreApplication::processEvents();
    EXPECT_TRUE(eventRan);
}

// A whole-report print reads the custom header lines once and shows one printed-at time on
// every page, however long it takes: a clock that moves on a second each time it is read.
TEST_F(ShellTest, TheWholePrintReadsItsHeaderTextsOnce) {
    ServicesScope scope;
    class TickingClock : public Clock {
    public:
        QDateTime now() const override { return t_ = t_.addSecs(1); }

    private:
        mutable QDateTime t_{QDate(2026, 12, 14), QTime(9, 30, 0)};
    };
    services().clock = std::make_shared<TickingClock>();
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    QTemporaryDir dir;
    ASSERT_TRUE(newLakeside(dir).created);
    ws().db().exec("UPDATE HeaderLines SET LineText = 'Prepared by Jane Doe, CPA' WHERE LineNum = 1");
    ASSERT_TRUE(CalcAll({}));

    StatementCounter headerReads(ws().db(), "FROM HeaderLines");
    ASSERT_TRUE(PrintEntireCrf(0));
    EXPECT_EQ(headerReads.count(), 1);
    ASSERT_EQ(printer->jobs.size(), 1u);
    const auto& pages = printer->jobs[0].pages;
    ASSERT_GT(pages.size(), 10u);
    static const QRegularExpression printedAt(" at \\d+:\\d\\d:\\d\\d [AP]M\\z");
    QSet<QString> times;
    int headers = 0, custom = 0;
    for (const auto& page : pages)
        for (const QString& line : page.lines) {
            if (line.trimmed() == QLatin1String("Prepared by Jane Doe, CPA")) ++custom;
            const auto m = printedAt.match(line);
            if (!line.contains("Worksheet ") || !m.hasMatch()) continue;
            ++headers;
            times.insert(m.captured());
        }
    EXPECT_EQ(headers, static_cast<int>(pages.size()));
    EXPECT_EQ(custom, headers);
    EXPECT_EQ(times.size(), 1) << QStringList(times.values()).join('|').toStdString();
}

}  // namespace brevane::test
