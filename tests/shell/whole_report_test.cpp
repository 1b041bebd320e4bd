#include "core/print/print_engine.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "shell/print_all.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"

#include <QTemporaryDir>

namespace brevane::test {

// A new report file as the preparer gets it: it calculates without a message and prints
// every worksheet that has a print routine, S Parts I to III first, as one job.
TEST_F(ShellTest, NewReportCalculatesCleanlyAndPrintsWhole) {
    ServicesScope scope;
    auto window = std::make_shared<RecordingWindow>();
    WindowScope windowScope(window);
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    QTemporaryDir dir;
    NewReportRequest req;
    req.path = dir.filePath("Lakeside.CRF");
    req.identity = {"2088", "45-6789", QDate(2025, 7, 1), QDate(2026, 6, 30), "Lakeside Rehab Center"};
    const NewReportResult made = CreateNewCrf(req);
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

}  // namespace brevane::test
