// What a print leaves in the report's folder when it fails, and where it never writes: a print
// said to have failed leaves no print file under its name (an earlier one stays as it was), and
// nothing of a print goes into a folder that is no longer on the report's disk (the empty mount
// folder a pulled stick leaves on the disk below).

#include "core/catalogue.h"
#include "core/print/print_engine.h"
#include "core/windows/qt_printer.h"
#include "editchecks/report.h"
#include "file_safety.h"
#include "shell/print_all.h"
#include "shell/report_file.h"
#include "shell_fixture.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/recorders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace brevane::test {
namespace {

class PrintFailureFiles : public ShellTest {};

// A printer that, having taken the pages of a print, runs what the test gives it.
class PrinterThen : public RecordingPrinter {
public:
    void print(const PrintJob& job) override {
        RecordingPrinter::print(job);
        if (then) then();
    }
    std::function<void()> then;
};

// Every name in the folder, hidden ones included.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The report's file deleted while it is open and no printer to take the print: the print is
// written whole, but the message saying that it was not printed cannot be logged in the report,
// and the print is said to have failed. Neither Print Entire CRF nor Print Select Worksheets
// leaves its file then; the files of the last prints stay byte for byte, and nothing stands
// beside them.
TEST_F(PrintFailureFiles, APrintSaidToHaveFailedLeavesNoPrintFileAndTheEarlierAsItWas) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString report = CopyOfCheckedReport(dir.path());
    ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    const auto printA = [] {
        for (const QString& entry : PrintSelectionEntries())
            if (ItemOfSelectionEntry(entry) == QStringLiteral("A")) PrintSelectedWorksheets({entry});
    };
    ASSERT_TRUE(PrintEntireCrf(0));
    printA();
    ASSERT_EQ(printer->jobs.size(), 2u);
    const QByteArray whole = fileHash(dir.filePath(QStringLiteral("12-3456.PRT")));
    const QByteArray a = fileHash(dir.filePath(QStringLiteral("A.prt")));
    // The next prints differ from those: they show another time.
    scope.clock->advance(60);

    printer->available = false;
    ASSERT_TRUE(QFile::remove(report));
    EXPECT_FALSE(PrintEntireCrf(0));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    // One sentence: what could not be done, then where the report is.
    EXPECT_EQ(scope.user->boxes[0].prompt,
              QStringLiteral("The report could not be printed: nothing more can be written to the report file %1; the "
                             "report is as it was last written, but no longer on disk: its file was deleted while it "
                             "was open, and it exists only in Brevane 2088 until Close writes it back to %1.")
                  .arg(report));
    EXPECT_THROW(printA(), db::DbError);
    EXPECT_EQ(namesIn(dir.path()), QStringList({QStringLiteral("12-3456.PRT"), QStringLiteral("A.prt")}));
    EXPECT_EQ(fileHash(dir.filePath(QStringLiteral("12-3456.PRT"))), whole);
    EXPECT_EQ(fileHash(dir.filePath(QStringLiteral("A.prt"))), a);
    ws().releaseReport();
}

// A report on a stick pulled out while it is open, its mount folder left behind empty on the
// disk below: Print Entire CRF, a worksheet's own print and a PDF named after the report each say
// that the folder is no longer on the report's disk, and nothing is written there.
TEST_F(PrintFailureFiles, NothingOfAPrintGoesIntoTheFolderAPulledStickLeftBehind) {
    ServicesScope scope;
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("stick"));
    SmallDisk stick(folder, 16384);
    if (!stick.mounted()) GTEST_SKIP() << stick.cannotMount();
    const QString report = QDir(folder).filePath(QStringLiteral("Mercy.CRF"));
    ASSERT_TRUE(QFile::copy(CopyOfCheckedReport(home.path()), report));
    ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope(printer);
    ASSERT_TRUE(stick.pull(true));
    ASSERT_TRUE(QFileInfo(folder).isDir());
    const QString offDisk = QStringLiteral("the folder %1 is no longer on the disk the report was opened from").arg(folder);

    EXPECT_FALSE(PrintEntireCrf(0));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt,
              QStringLiteral("The report could not be printed: the print file %1 could not be created: %2.")
                  .arg(QDir(folder).filePath(QStringLiteral("12-3456.PRT")), offDisk));

    WorksheetCatalogue::instance().find(QStringLiteral("A"))->print(0);
    ASSERT_EQ(scope.user->boxes.size(), 2u);
    EXPECT_EQ(scope.user->boxes[1].title, QStringLiteral("Printing Error"));
    EXPECT_EQ(scope.user->boxes[1].prompt, QStringLiteral("The print file %1 could not be created: %2")
                                               .arg(QDir(folder).filePath(QStringLiteral("A.prt")), offDisk));

    // A print file elsewhere, printed into PDF files named after the report, in its folder.
    PrinterScope pdfs(std::make_shared<QtPrinter>(QString()));
    const QString elsewhere = home.filePath(QStringLiteral("Two.prt"));
    writeFileBytes(elsewhere, "Page one\r\n");
    int orientation = kPortrait;
    EXPECT_EQ(PrintFile(elsewhere, orientation), 482);
    ASSERT_EQ(scope.user->boxes.size(), 3u);
    EXPECT_TRUE(scope.user->boxes[2].prompt.endsWith(
        QStringLiteral("The PDF file %1 could not be written: %2").arg(QDir(folder).filePath("Mercy - Two.pdf"), offDisk)))
        << scope.user->boxes[2].prompt.toStdString();

    EXPECT_TRUE(printer->jobs.empty());
    EXPECT_EQ(namesIn(folder), QStringList());
    ws().releaseReport();
}

// The report's folder made read-only while the report is open (a read-only mount of the folder
// laid over it, which the report's own open file does not go through): Print Entire CRF says in
// one sentence that its print file could not be written, in the system's words for the cause,
// and leaves nothing of the print in the folder.
TEST_F(PrintFailureFiles, AFolderThatTakesNoFileIsToldInOneSentence) {
    ServicesScope scope;
    QTemporaryDir home;
    const QString report = CopyOfCheckedReport(home.path());
    ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    PrinterScope printerScope(std::make_shared<RecordingPrinter>());
    const QByteArray folder = QFile::encodeName(home.path());
    if (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a folder cannot be mounted here (" << std::strerror(errno) << ")";
    const auto unmount = qScopeGuard([&] { ::umount2(folder.constData(), MNT_DETACH); });
    ASSERT_EQ(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const QStringList before = namesIn(home.path());

    EXPECT_FALSE(PrintEntireCrf(0));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Printing Error"));
    EXPECT_EQ(scope.user->boxes[0].prompt,
              QStringLiteral("The report could not be printed: the print file %1 could not be written: read-only file "
                             "system; make sure that disk is connected and working, then try again.")
                  .arg(home.filePath(QStringLiteral("12-3456.PRT"))));
    EXPECT_EQ(namesIn(home.path()), before);
    ws().releaseReport();
}

// A stick pulled out while Print Entire CRF writes its print file or while its pages go to the
// printer or into the PDF, its mount folder removed or left behind empty on the disk below: the
// print says that the folder is no longer on the report's disk, as a print started after the stick
// went says, and leaves nothing in a folder left behind. Pages that reached the printer are
// printed: only the print file is not kept, and the box says so.
TEST_F(PrintFailureFiles, AStickPulledWhileThePrintGoesOnIsToldAsTheFolderGone) {
    enum When { WhileWritten, WhilePagesGoOut };
    struct Case {
        const char* what;
        When when;
        bool toPdf;
        bool folderLeft;
    };
    for (const Case& c : {Case{"written, printer, folder removed", WhileWritten, false, false},
                          Case{"written, PDF, folder left", WhileWritten, true, true},
                          Case{"pages, printer, folder removed", WhilePagesGoOut, false, false},
                          Case{"pages, printer, folder left", WhilePagesGoOut, false, true},
                          Case{"pages, PDF, folder removed", WhilePagesGoOut, true, false},
                          Case{"pages, PDF, folder left", WhilePagesGoOut, true, true}}) {
        SCOPED_TRACE(c.what);
        ServicesScope scope;
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("stick"));
        SmallDisk stick(folder, 65536);
        if (!stick.mounted()) GTEST_SKIP() << stick.cannotMount();
        const QString report = QDir(folder).filePath(QStringLiteral("Mercy.CRF"));
        ASSERT_TRUE(QFile::copy(CopyOfCheckedReport(home.path()), report));
        ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
        bool pulled = false;
        const auto pull = [&] {
            if (!pulled) pulled = stick.pull(c.folderLeft);
        };
        // Written: pulled once the print file is whole and before it is read for the pages. The
        // pages: the printer pulls it once it has them; the PDF, begun with the first page, as the
        // status line tells its last.
        auto printer = std::make_shared<PrinterThen>();
        if (c.when == WhilePagesGoOut) printer->then = pull;
        PrinterScope printerScope(c.toPdf ? std::shared_ptr<PrinterPort>(std::make_shared<QtPrinter>(QString()))
                                          : std::shared_ptr<PrinterPort>(printer));
        const QRegularExpression lastPage(QStringLiteral("printing page ([0-9,]+) of \\1$"));
        const bool printed = PrintEntireCrf(0, [&](const QString& status) {
            if (c.when == WhileWritten ? status.endsWith(QLatin1String("printing the pages"))
                                       : lastPage.match(status).hasMatch() && !status.endsWith(QLatin1String(" 1 of 1")))
                pull();
        });
        ASSERT_TRUE(pulled);
        const QString gone = QStringLiteral("the folder %1 is no longer on the disk the report was opened from").arg(folder);
        const QString prt = QDir(folder).filePath("12-3456.PRT");
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        if (c.when == WhileWritten) {
            EXPECT_FALSE(printed);
            EXPECT_EQ(scope.user->boxes[0].prompt,
                      QStringLiteral("The report could not be printed: the print file %1 could not be opened for "
                                     "reading (%2).")
                          .arg(prt, gone));
        } else if (c.toPdf) {
            EXPECT_FALSE(printed);
            EXPECT_EQ(scope.user->boxes[0].prompt,
                      QStringLiteral("The report could not be printed: the PDF file %1 could not be written: %2.")
                          .arg(QDir(folder).filePath("Mercy - 12-3456.pdf"), gone));
        } else {
            EXPECT_TRUE(printed);
            EXPECT_EQ(scope.user->boxes[0].prompt,
                      QStringLiteral("The report was printed, but the print file %1 could not be written: %2.")
                          .arg(prt, gone));
        }
        if (c.folderLeft)
            EXPECT_EQ(namesIn(folder), QStringList());
        else
            EXPECT_FALSE(QFileInfo::exists(folder));
        ws().releaseReport();
    }
}

}  // namespace
}  // namespace brevane::test
