#include "core/catalogue.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "core/registry.h"
#include "shell/calc_all.h"
#include "shell/print_all.h"
#include "shell/file_safety.h"
#include "support/disk_syncs.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"
#include "support/recorders.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace brevane;

namespace {

void registerRow(const QString& item) {
    const int level = RegisteredCalcLevel(item).value_or(0);
    EditWorksheets(item, "Make", level);
}

struct Recorder {
    QStringList calls, statuses;
    std::vector<bool> menus;
    int refreshes = 0;
    CalcAllSurroundings around() {
        return {[this](bool e) { menus.push_back(e); }, [this](const QString& t) { statuses << t; },
                [this] { ++refreshes; }, [] {}};
    }
};

// The report's identity record, which every print reads with its figures.
void makeIdentity(const QString& providerNumber) {
    MAKE_Master({"2088", providerNumber, QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy Outpatient"});
}

// A report with its registry, a catalogue of the test's own and the "View Messages" window recorded.
struct CalcReport {
    test::TempReport r;
    test::CatalogueScope cat;
    std::shared_ptr<test::RecordingWindow> window = std::make_shared<test::RecordingWindow>();
    test::WindowScope windowScope{window};
    CalcReport() { MAKE_Worksheets(); }
};

// Such a report with its identity, whose one worksheet, A, prints what the test gives it, and the
// printer recorded.
struct OneWorksheetPrint : CalcReport {
    std::shared_ptr<test::RecordingPrinter> printer = std::make_shared<test::RecordingPrinter>();
    test::PrinterScope printerScope{printer};
    OneWorksheetPrint() {
        makeIdentity("12-3456");
        registerRow("A");
        r.db().exec("CREATE TABLE A (x)");
    }
};

}  // namespace

TEST(CalcAll, RunsLiveWorksheetsByLevelInItemOrder) {
    CalcReport t;
    auto& r = t.r;
    auto& window = t.window;
    Recorder rec;
    auto& c = WorksheetCatalogue::instance();
    for (const char* item : {"Sp3", "A", "B1", "A1", "A85p2O", "A85p1O", "D"}) {
        const QString it = QString::fromLatin1(item);
        c.setCalc(it, [&rec, it] { rec.calls << it; });
    }
    // Rows of one level run in item order, whatever order they were registered in.
    for (const char* item : {"Sp3", "A", "B", "B1", "A85p2O", "A85p1O", "A1", "A31pA", "D"}) registerRow(item);
    r.scope.clock->advance(5);
    EditWorksheets("D", "Kill");  // killed: not calculated

    EXPECT_TRUE(CalcAll(rec.around()));
    EXPECT_EQ(rec.calls, QStringList({"A1", "A85p1O", "A85p2O", "A", "B1", "Sp3"}));
    // Every live row shows in the status line once, calculated or not.
    EXPECT_TRUE(rec.statuses.contains(" Calculating level 8: B1"));
    EXPECT_EQ(rec.statuses.filter("B1").size(), 1);
    EXPECT_TRUE(rec.statuses.contains(" Calculating level 0: A31pA"));
    EXPECT_FALSE(rec.statuses.filter(": D").size());
    EXPECT_EQ(rec.statuses.last(), QString());
    EXPECT_EQ(rec.menus, (std::vector<bool>{false, true}));
    EXPECT_EQ(rec.refreshes, 1);
    EXPECT_TRUE(window->shown.empty());
    ASSERT_FALSE(r.scope.user->boxes.empty());
    EXPECT_EQ(r.scope.user->boxes.back().title, QStringLiteral("CRF Calculated -- No Errors Found"));
    EXPECT_EQ(r.scope.user->boxes.back().buttons, 64);
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
}

TEST(CalcAll, LoggedMessagesAndFailures) {
    CalcReport t;
    auto& r = t.r;
    auto& window = t.window;
    auto& c = WorksheetCatalogue::instance();
    registerRow("A1");
    registerRow("A");
    c.setCalc("A1", [] { LogMessage("Notice: Special Condition Encountered", 64, "Notice"); });
    bool reentered = true;
    Recorder rec;
    c.setCalc("A", [&] { reentered = CalcAll(rec.around()); });
    EXPECT_TRUE(CalcAll(rec.around()));
    EXPECT_FALSE(reentered);  // a run cannot start inside a run
    ASSERT_EQ(window->shown.size(), 1u);
    EXPECT_EQ(window->shown[0].rows.size(), 1u);

    // Only errors make the box say errors: logged at the error level, or counted by the
    // calculation whatever level it logged them at. Notices and warnings alone are told as such.
    struct Case {
        const char* what;
        std::function<void()> a1;
        const char* title;
        int buttons;
    };
    const Case cases[] = {
        {"a notice", [] { LogMessage("Notice: Special Condition Encountered", 64, "Notice"); },
         "CRF Calculated -- Warnings Logged", 64},
        {"a warning",
         [] { LogMessage("There is a Surplus of Allowable Expenses.", 48, "Warning: Surplus of Allowable Expenses"); },
         "CRF Calculated -- Warnings Logged", 64},
        {"an error row", [] { LogMessage("No cost center.", 16, "Error: Invalid CCNum"); },
         "CRF Calculated -- Errors Found", 16},
        {"a counted error logged plainly",
         [] {
             LogMessage("CALC_A1: No total record found.");
             EditWorksheets("A1", "Calc", 1);
         },
         "CRF Calculated -- Errors Found", 16},
    };
    c.setCalc("A", [] {});
    for (const auto& k : cases) {
        c.setCalc("A1", k.a1);
        EXPECT_TRUE(CalcAll(rec.around())) << k.what;
        EXPECT_EQ(r.scope.user->boxes.back().title, QString::fromLatin1(k.title)) << k.what;
        EXPECT_EQ(r.scope.user->boxes.back().buttons, k.buttons) << k.what;
    }
    EXPECT_EQ(r.scope.user->boxes.back().prompt,
              QStringLiteral("Your Calculate CRF request has completed and one or more errors were found."));
    EXPECT_EQ(r.scope.user->boxes.front().prompt,
              QStringLiteral("Your Calculate CRF request has completed and no errors were found, but one or more "
                             "warnings were logged."));

    // A routine that fails: the run ends, everything is put back and the failure is told.
    c.setCalc("A", [] { throw db::DbError("Table A3 does not exist."); });
    Recorder rec2;
    EXPECT_FALSE(CalcAll(rec2.around()));
    EXPECT_EQ(rec2.menus, (std::vector<bool>{false, true}));
    EXPECT_EQ(rec2.statuses.last(), QString());
    EXPECT_EQ(rec2.refreshes, 0);
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    EXPECT_EQ(r.scope.user->boxes.back().title, QStringLiteral("Error: Calculation Stopped"));
    EXPECT_TRUE(r.scope.user->boxes.back().prompt.contains("Table A3 does not exist."));
    EXPECT_FALSE(CalcAllRunning());
}

// The whole run, its log included, is one transaction: a run that fails leaves every
// worksheet and the last run's log as they were.
TEST(CalcAll, AFailedRunChangesNothing) {
    CalcReport t;
    auto& r = t.r;
    r.db().exec("CREATE TABLE Sums (Amount)");
    auto& c = WorksheetCatalogue::instance();
    registerRow("A1");
    registerRow("A");
    c.setCalc("A1", [] { LogMessage("First run", 48, "Warning"); });
    ASSERT_TRUE(CalcAll({}));

    c.setCalc("A1", [] {
        ws().db().exec("INSERT INTO Sums (Amount) VALUES (10)");
        EditWorksheets("A1", "Calc", 0);
        LogMessage("Second run", 48, "Warning");
    });
    c.setCalc("A", [] { throw db::DbError("Division by zero."); });
    const QString calcDate = r.db().scalar("SELECT CalcDate FROM Worksheets WHERE Item = 'A1'").toString();
    r.scope.clock->advance(60);
    EXPECT_FALSE(CalcAll({}));
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM Sums").toInt(), 0);
    EXPECT_EQ(r.db().scalar("SELECT CalcDate FROM Worksheets WHERE Item = 'A1'").toString(), calcDate);
    const auto log = test::logRows("CalcErrLog");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "First run");
    EXPECT_EQ(r.scope.user->boxes.back().title, QStringLiteral("Error: Calculation Stopped"));
    EXPECT_TRUE(r.scope.user->boxes.back().prompt.contains("Nothing was changed")) << r.scope.user->boxes.back().prompt.toStdString();
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
}

// A file the calculation cannot write, or one without its registry, stops the run with a
// message in plain words; the program goes on, its menus come back and the file is as it was.
TEST(CalcAll, AFileItCannotWriteOrReadIsToldInPlainWords) {
    struct Case {
        const char* what;
        std::function<void(test::TempReport&)> spoil;
        const char* told;
    };
    const Case cases[] = {
        {"read-only",
         [](test::TempReport& r) {
             // Opened read-only: the database refuses every write, also to root.
             ws().CrfDatabase = db::Database::openReport(r.path(), db::Database::Mode::ReadOnly);
         },
         "The report file cannot be changed: the file or its folder is read-only."},
        {"full disk",
         [](test::TempReport& r) {
             r.db().exec("VACUUM");
             const int pages = r.db().scalar("PRAGMA page_count").toInt();
             r.db().exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
         },
         "The disk that holds the report file is full."},
        {"no registry", [](test::TempReport& r) { r.db().exec("DROP TABLE Worksheets"); },
         "The report file has no table Worksheets: it is damaged or incomplete."},
    };
    for (const auto& k : cases) {
        test::TempReport r;
        test::CatalogueScope cat;
        MAKE_Worksheets();
        registerRow("A1");
        r.db().exec("CREATE TABLE Sums (Amount)");
        WorksheetCatalogue::instance().setCalc("A1", [] {
            ws().db().exec("INSERT INTO Sums (Amount) VALUES (zeroblob(20000))");
        });
        k.spoil(r);
        Recorder rec;
        bool ok = true;
        EXPECT_NO_THROW(ok = CalcAll(rec.around())) << k.what;
        EXPECT_FALSE(ok) << k.what;
        ASSERT_FALSE(r.scope.user->boxes.empty()) << k.what;
        EXPECT_EQ(r.scope.user->boxes.back().title, QStringLiteral("Error: Calculation Stopped")) << k.what;
        EXPECT_TRUE(r.scope.user->boxes.back().prompt.contains(QString::fromLatin1(k.told)))
            << k.what << ": " << r.scope.user->boxes.back().prompt.toStdString();
        EXPECT_EQ(rec.menus, (std::vector<bool>{false, true})) << k.what;
        EXPECT_EQ(rec.statuses.last(), QString()) << k.what;
        EXPECT_TRUE(ws().CurrentLogName.isEmpty()) << k.what;
        // The windows are held no longer: the long command has ended with the failure.
        EXPECT_FALSE(LongOperationRunning()) << k.what;
        if (r.db().tableExists("Sums")) {
            EXPECT_EQ(r.db().scalar("SELECT count(*) FROM Sums").toInt(), 0) << k.what;
        }
    }
}

TEST(PrintAll, WholeReportOrderGroupsAndMissingTables) {
    test::TempReport r;
    test::CatalogueScope cat;
    auto printerRec = std::make_shared<test::RecordingPrinter>();
    test::PrinterScope ps(printerRec);
    auto window = std::make_shared<test::RecordingWindow>();
    test::WindowScope ws_(window);
    MAKE_Worksheets();
    makeIdentity("12-3456");
    auto& c = WorksheetCatalogue::instance();
    QStringList printed;
    auto printer = [&printed](const QString& name) {
        return [&printed, name](int file) {
            printed << name;
            if (file >= 1) PrintLine(file, name);
        };
    };
    c.setPrint("A", printer("A"));
    c.setPrint("A1", printer("A1"));
    c.setPrint("A31pA", printer("A31x"), "A31x");
    c.setPrint("A31pB", printer("A31x"), "A31x");
    c.setPrint("A85p1O", printer("A85pxO"), "A85pxO");
    c.setPrint("A85p2O", printer("A85pxO"), "A85pxO");
    c.setPrint("A85p1P", printer("A85pxP"), "A85pxP");
    c.setPrint("Sp1", printer("Spx"), "Spx");
    c.setPrint("Sp3", printer("Spx"), "Spx");
    c.setPrint("S1", printer("S1"));
    c.setPrint("G", printer("G"));
    for (const char* item : {"G", "S1", "Sp3", "Sp1", "A85p2O", "A85p1P", "A85p1O", "A31pB", "A31pA", "A1", "A",
                             "A3"}) {
        registerRow(item);
        if (QString(item) != "G") r.db().exec(QStringLiteral("CREATE TABLE %1 (x)").arg(item));
    }
    r.scope.clock->advance(5);
    EditWorksheets("A1", "Kill");  // killed rows still print

    PrintEntireCrf(0);
    EXPECT_EQ(printed, QStringList({"Spx", "S1", "A", "A1", "A31x", "A85pxO", "A85pxP"}));
    ASSERT_EQ(printerRec->jobs.size(), 1u);
    EXPECT_TRUE(printerRec->jobs[0].documentName.endsWith("/12-3456.PRT"));
    // G has no table: told in the Print log, not printed.
    ASSERT_EQ(window->shown.size(), 1u);
    ASSERT_EQ(window->shown[0].rows.size(), 1u);
    EXPECT_EQ(window->shown[0].rows[0].form, QStringLiteral("G"));

    // Appending to a caller's file sends nothing to the printer.
    printed.clear();
    const int file = OpenPrintFile(r.folder() + "/PI.txt");
    PrintEntireCrf(file);
    EXPECT_TRUE(PrintFileIsOpen(file));
    ClosePrintFile(file);
    EXPECT_EQ(printerRec->jobs.size(), 1u);

    const QStringList entries = PrintSelectionEntries();
    EXPECT_EQ(entries.first(), QStringLiteral("S  Part-1 (Sp1)"));
    EXPECT_TRUE(entries.contains("A-85  Occupational  Part-1 (A85p1O)"));
    EXPECT_FALSE(entries.contains("A-3 (A3)"));  // no print routine
    EXPECT_EQ(ItemOfSelectionEntry("A-85  Occupational  Part-1 (A85p1O)"), QStringLiteral("A85p1O"));

    printed.clear();
    PrintSelectedWorksheets({"A-31  Part-A (A31pA)", "A-31  Part-B (A31pB)", "S  Part-1 (Sp1)", "S  Part-3 (Sp3)",
                             "A-85  Occupational  Part-1 (A85p1O)", "A-85  Physical  Part-1 (A85p1P)"});
    EXPECT_EQ(printed, QStringList({"A31x", "Spx", "A85pxO", "A85pxP"}));
    EXPECT_FALSE(PrintWorksheet("CCs", 0, false));
    EXPECT_FALSE(PrintWorksheet("B2", 0, false));
}

// A worksheet that fails for a cause of its own while its lines wait for a disk that takes
// none (but the few bytes the print's journal needs): that cause is what the preparer is told,
// once; the file left unfinished is closed without a word of its own and not printed, and the
// log and the status line are closed.
TEST(PrintAll, TheCleanUpAfterAFailureNeverTakesItsPlace) {
    const test::CountingFileLayer counting;
    OneWorksheetPrint t;
    WorksheetCatalogue::instance().setPrint("A", [](int f) {
        PrintLine(f, "a line that waits for the disk");
        throw std::runtime_error("Worksheet A could not be read.");
    });
    QStringList shown;
    bool printed = true;
    {
        const test::FileSizeLimit diskFull(512, true);
        EXPECT_NO_THROW(printed = PrintEntireCrf(0, [&](const QString& text) { shown << text; }));
    }
    EXPECT_FALSE(printed);
    EXPECT_TRUE(t.printer->jobs.empty());
    EXPECT_EQ(test::filesIn(ws().CrfFolder).filter(".PRT"), QStringList());
    ASSERT_EQ(t.r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(t.r.scope.user->boxes[0].prompt, "The report could not be printed: worksheet A could not be read.");
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), "");
}

// The Printing Error box is one sentence whatever stopped the print: the words of the failure
// go on after its colon in lower case, names keep their capitals, further sentences join it by
// semicolons, and it closes with one period.
TEST(PrintAll, ThePrintingErrorBoxReadsAsOneSentence) {
    struct Case {
        const char* what;
        std::function<void(OneWorksheetPrint&)> fail;
        QString box;  // "%1" stands for the report's folder
    };
    const auto worksheetThrows = [](const char* text) {
        return [text](OneWorksheetPrint&) {
            WorksheetCatalogue::instance().setPrint("A", [text](int) { throw std::runtime_error(text); });
        };
    };
    const Case cases[] = {
        {"a folder in the print file's place",
         [](OneWorksheetPrint&) { ASSERT_TRUE(QDir(ws().CrfFolder).mkdir("12-3456.PRT")); },
         "The report could not be printed: the print file %1/12-3456.PRT is a folder, not a file; it is not "
         "replaced."},
        {"the printer refusing a page",
         [](OneWorksheetPrint& t) { t.printer->failure = PrintFailure(482, "The printer refused a new page."); },
         "The report could not be printed: the printer refused a new page."},
        {"words without a period", worksheetThrows("A line of worksheet A holds no number"),
         "The report could not be printed: a line of worksheet A holds no number."},
        {"a name first, and two sentences", worksheetThrows("S Part I could not be read.  Calculate the report first."),
         "The report could not be printed: S Part I could not be read; calculate the report first."},
        {"a system's description after a colon",
         worksheetThrows("The file PDF Notes could not be written: Permission denied"),
         "The report could not be printed: the file PDF Notes could not be written: permission denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneWorksheetPrint t;
        WorksheetCatalogue::instance().setPrint("A", [](int f) { PrintLine(f, "a line"); });
        c.fail(t);
        EXPECT_FALSE(PrintEntireCrf(0));
        ASSERT_EQ(t.r.scope.user->boxes.size(), 1u);
        EXPECT_EQ(t.r.scope.user->boxes[0].title, "Printing Error");
        EXPECT_EQ(t.r.scope.user->boxes[0].prompt, c.box.arg(ws().CrfFolder));
    }
}

// Print Entire CRF says that it has started before anything that waits for the disk (the
// print's log made anew): the log of the last print still stands when the line shows.
TEST(PrintAll, TheFirstStatusLineComesBeforeThePrintLogIsMadeAnew) {
    CalcReport t;
    test::PrinterScope printerScope(std::make_shared<test::RecordingPrinter>());
    makeIdentity("12-3456");
    StartProcessLog("Print");
    LogMessage("Left from the last print.", mb::Exclamation, "Warning");
    EndProcessLog("Print", false);
    QStringList shown;
    std::vector<size_t> logRowsWhenShown;
    ASSERT_TRUE(PrintEntireCrf(0, [&](const QString& text) {
        shown << text;
        logRowsWhenShown.push_back(test::logRows(ProcessLogTable("Print")).size());
    }));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), " Print Entire CRF started.");
    EXPECT_EQ(logRowsWhenShown.front(), 1u);
    EXPECT_EQ(logRowsWhenShown.back(), 0u);
    EXPECT_EQ(shown.last(), "");
}

// A print that finds its log empty (the print before logged nothing) uses it as it is and
// writes nothing to the report, so it waits for no disk; what it logs is still shown, and the
// next print starts with an empty log again.
TEST(PrintAll, APrintWhoseLogIsEmptyAlreadyWritesNothingToTheReport) {
    const test::CountingFileLayer counting;
    CalcReport t;
    test::PrinterScope printerScope(std::make_shared<test::RecordingPrinter>());
    makeIdentity("12-3456");
    ASSERT_TRUE(PrintEntireCrf(0));
    ASSERT_TRUE(t.window->shown.empty());

    const long long before = test::DiskSyncs();
    ASSERT_TRUE(PrintEntireCrf(0));
    EXPECT_EQ(test::DiskSyncs(), before);

    bool logged = false;
    ASSERT_TRUE(PrintEntireCrf(0, [&](const QString& text) {
        if (logged || text != " Print Entire CRF: printing the pages") return;
        LogMessage("Noted during the print.", mb::Exclamation, "Warning");
        logged = true;
    }));
    ASSERT_EQ(t.window->shown.size(), 1u);
    EXPECT_EQ(t.window->shown[0].process, "Print");
    ASSERT_EQ(t.window->shown[0].rows.size(), 1u);
    EXPECT_EQ(t.window->shown[0].rows[0].message, "Noted during the print.");

    // The row left behind is gone when the next print starts.
    std::vector<size_t> rowsWhenShown;
    ASSERT_TRUE(PrintEntireCrf(0, [&](const QString&) {
        rowsWhenShown.push_back(test::logRows(ProcessLogTable("Print")).size());
    }));
    ASSERT_FALSE(rowsWhenShown.empty());
    EXPECT_EQ(rowsWhenShown.back(), 0u);
    EXPECT_EQ(t.window->shown.size(), 1u);
}

// A print that returns early (no printer; in debug mode, declined) forgets the orientation of
// the page headers it wrote, as a finished one does: the next Print Entire CRF starts with S
// Part I portrait, its first page-control line the form feed and character 1.
TEST(PrintAll, APrintThatReturnsEarlyLeavesNoOrientationBehind) {
    struct Case {
        const char* what;
        bool printer, debug;
    };
    for (const Case& k : {Case{"no printer", false, false}, Case{"declined in debug mode", true, true}}) {
        SCOPED_TRACE(k.what);
        test::NewReport n;
        MAKE_HeaderLines();
        for (const char* item : {"Sp1", "Sp3", "S1"}) ASSERT_TRUE(test::runCatalogueMake(item)) << item;
        auto printer = std::make_shared<test::RecordingPrinter>();
        test::PrinterScope ps(printer);
        // S-1 prints portrait, then no job goes out.
        printer->available = k.printer;
        ws().DebugMode = k.debug;
        n.r.scope.user->answers = {mb::No};
        ASSERT_TRUE(PrintWorksheet("S1", 0, true));
        EXPECT_TRUE(printer->jobs.empty());

        printer->available = true;
        ws().DebugMode = false;
        ASSERT_TRUE(PrintEntireCrf(0));
        ASSERT_EQ(printer->jobs.size(), 1u);
        ASSERT_FALSE(printer->jobs[0].pages.empty());
        EXPECT_EQ(printer->jobs[0].pages[0].orientation, kPortrait);
        QFile file(printer->jobs[0].documentName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(2), QByteArray("\x0c\x01", 2));
    }
}

// While its pages go to the printer, Print Entire CRF counts them on the status line, "page n of
// m" with m the pages its print file holds (a line before the first page-control line makes a
// page of its own): the first at once, the count rising, the last as the print ends; then it says
// that the print is complete.
TEST(PrintAll, TheStatusLineCountsThePagesAsTheyGoToThePrinter) {
    OneWorksheetPrint t;
    for (const bool lineFirst : {false, true}) {
        SCOPED_TRACE(lineFirst ? "a line before the first page" : "a page-control line first");
        t.printer->jobs.clear();
        // Five pages, each begun by a page-control line.
        WorksheetCatalogue::instance().setPrint("A", [lineFirst](int f) {
            if (lineFirst) PrintLine(f, QStringLiteral("before the first page"));
            for (int page = 1; page <= 5; ++page) {
                PrintLine(f, QString(QChar(kFormFeed)) + QChar(char16_t(kLandscape)));
                PrintLine(f, QStringLiteral("page %1").arg(page));
            }
        });
        const QString of = lineFirst ? QStringLiteral(" of 6") : QStringLiteral(" of 5");
        QStringList shown;
        ASSERT_TRUE(PrintEntireCrf(0, [&](const QString& text) { shown << text; }));
        ASSERT_EQ(t.printer->jobs.size(), 1u);
        ASSERT_EQ(t.printer->jobs[0].pages.size(), lineFirst ? 6u : 5u);
        QStringList counted;
        for (const QString& text : shown)
            if (text.startsWith(" Print Entire CRF: printing page ")) counted << text;
        ASSERT_FALSE(counted.isEmpty());
        EXPECT_EQ(counted.first(), " Print Entire CRF: printing page 1" + of);
        EXPECT_EQ(counted.last(), " Print Entire CRF: printing page " + of.mid(4) + of);
        int last = 0;
        for (const QString& text : counted) {
            const int page = text.section(' ', 6, 6).toInt();
            EXPECT_GT(page, last) << text.toStdString();
            EXPECT_TRUE(text.endsWith(of)) << text.toStdString();
            last = page;
        }
        EXPECT_EQ(shown.indexOf(counted.last()) + 1, shown.indexOf(" Print Entire CRF completed."));
    }
    EXPECT_EQ(PrintingPagesText(1205, 38224), " Print Entire CRF: printing page 1,205 of 38,224");
}
