// Every print command against a print file that takes no bytes, as on a full disk: the
// preparer is told once, with the file and the cause, nothing half written reaches the
// printer, and the program goes on.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/selective_prints_dialog.h"
#include "core/windows/dispatcher.h"
#include "core/windows/qt_printer.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_window.h"
#include "editchecks/report.h"
#include "editchecks/windows/view_error_window.h"
#include "shell/print_all.h"
#include "shell/file_safety.h"
#include "shell/rebuild.h"
#include "shell/shell_fixture.h"
#include "support/name_not_made_last.h"
#include "support/print_for_tests.h"
#include "support/recorders.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>

#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

namespace brevane::test {

namespace {

// The calculated new report open in the started main window, with the A-8 worksheets (which
// New makes only for early fiscal years) made too, a recording printer and the "View
// Messages" window recorded.
class PrintOnAFullDisk : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        scope_ = std::make_unique<ServicesScope>();
        printerScope_ = std::make_unique<PrinterScope>(printer);
        main_ = std::make_unique<frmMain>();
        const QString path = CopyOfCheckedReport(folder_.path());
        ASSERT_TRUE(startMainWindow(*main_));
        windowScope_ = std::make_unique<WindowScope>(messages_);
        OpenReportPath(*main_, path);
        ASSERT_TRUE(ws().isOpen());
        for (const QString& entry : RebuildEntries()) {
            const QString item = ItemOfRebuildEntry(entry);
            if (item.startsWith("A83") || item.startsWith("A84") || item.startsWith("A85")) {
                ASSERT_TRUE(RebuildWorksheet(item)) << item.toStdString();
            }
        }
    }
    void TearDown() override {
        closeWindows();
        main_.reset();
        windowScope_.reset();
        printerScope_.reset();
        scope_.reset();
        ShellTest::TearDown();
    }

    frmMain& main() { return *main_; }
    FixedClock& clock() { return *scope_->clock; }
    // Every window but the main window.
    void closeWindows() {
        for (QWidget* w : loadedWindows())
            if (w != main_.get()) delete w;
    }
    std::vector<ScriptedUser::Box>& boxes() { return scope_->user->boxes; }

    // What the preparer was told from here on: message boxes and rows of "View Messages".
    struct Told {
        size_t boxes, shown;
    };
    Told mark() { return {boxes().size(), messages_->shown.size()}; }
    QStringList toldSince(const Told& m) {
        QStringList out;
        for (size_t i = m.boxes; i < boxes().size(); ++i) out << boxes()[i].prompt;
        for (size_t i = m.shown; i < messages_->shown.size(); ++i)
            for (const auto& row : messages_->shown[i].rows) out << row.message;
        return out;
    }

    frmViewError* results() {
        for (QWidget* window : loadedWindows())
            if (auto* r = qobject_cast<frmViewError*>(window)) return r;
        return nullptr;
    }
    void printSelected(const QString& entries) {
        frmSelectivePrints* selection = frmSelectivePrints::showSelection(QIcon());
        selection->clearAll();
        for (const QString& entry : entries.split('|')) {
            const qsizetype row = selection->entries().indexOf(entry);
            ASSERT_GE(row, 0) << entry.toStdString();
            selection->setChecked(static_cast<int>(row), true);
        }
        selection->findChild<QPushButton*>("cmdPrint")->click();
    }

    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();

private:
    QTemporaryDir folder_;
    std::unique_ptr<ServicesScope> scope_;
    std::unique_ptr<PrinterScope> printerScope_;
    std::shared_ptr<RecordingWindow> messages_ = std::make_shared<RecordingWindow>();
    std::unique_ptr<WindowScope> windowScope_;
    std::unique_ptr<frmMain> main_;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

// The same, the report opened through the counting file layer, which spares what the engine writes
// from a limit on a file's size: the prints alone have no room, told as that limit.
class PrintOnADiskFullButForTheReport : public PrintOnAFullDisk {
    CountingFileLayer counting_;
};

}  // namespace

// Each print command is run three times: with room on the disk (the print is handed to the
// printer, which names its file), with the disk full for every file but the report, and with
// room again, where it makes the same file as the first time.
TEST_F(PrintOnADiskFullButForTheReport, EveryPrintCommandTellsOnceAndPrintsNothingHalfWritten) {
    struct Case {
        QString command;
        std::function<void()> print;
        std::function<void()> before = {};  // what leads to the print, told as it always is
    };
    std::vector<Case> cases;
    cases.push_back({"Report File > Print Entire CRF", [this] { main().trigger("mnuReportPrint"); }});
    for (const QString& entry : PrintSelectionEntries()) {
        cases.push_back({"Print Select Worksheets: " + entry, [this, entry] { printSelected(entry); }});
        const QString item = ItemOfSelectionEntry(entry);
        if (!WindowCatalogue::instance().find(WindowKind::View, item)) continue;
        cases.push_back({"View " + item + " > Print", [item] {
                             OpenWorksheetForm("view", item);
                             auto* view = dynamic_cast<ViewWorksheetWindow*>(FindWorksheetForm("view", item));
                             ASSERT_TRUE(view && view->cmdPrint()->isEnabled());
                             view->cmdPrint()->click();
                             EXPECT_TRUE(view->isEnabled());
                         }});
    }
    const auto printResults = [this] {
        ASSERT_TRUE(results());
        results()->printButton()->click();
    };
    cases.push_back({"Calculate Entire CRF > Edit Check Results > Print", printResults,
                     [this] { main().trigger("mnuReportCalculate"); }});
    cases.push_back({"View Last Edit Check Entries > Print", printResults, [this] {
                         delete results();
                         main().trigger("mnuReportUtilitiesLog");
                     }});
    // Every worksheet's print is among them, in its selection entry and in its window.
    ASSERT_GE(cases.size(), 60u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        if (c.before) c.before();
        const size_t jobs = printer->jobs.size();
        Told told = mark();
        c.print();
        ASSERT_EQ(printer->jobs.size(), jobs + 1);
        ASSERT_EQ(toldSince(told), QStringList());
        const QString file = printer->jobs.back().documentName;
        const QByteArray printed = fileBytes(file);

        told = mark();
        {
            const FileSizeLimit diskFull(0, true);
            c.print();
        }
        EXPECT_EQ(printer->jobs.size(), jobs + 1);
        const QStringList said = toldSince(told);
        ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said[0].contains(file + " could not be written: the limit on a file's size is reached"))
            << said[0].toStdString();
        EXPECT_TRUE(ws().CurrentLogName.isEmpty());
        // The earlier print stays as it was, and nothing of the failed one is left beside it.
        EXPECT_TRUE(fileBytes(file) == printed);
        EXPECT_EQ(filesIn(QFileInfo(file).path()).filter(QFileInfo(file).fileName()),
                  QStringList{QFileInfo(file).fileName()});

        c.print();
        EXPECT_EQ(printer->jobs.size(), jobs + 2);
        EXPECT_EQ(printer->jobs.back().documentName, file);
        EXPECT_TRUE(fileBytes(file) == printed);
        // The case's windows go with it: each print holds and repaints every window open.
        closeWindows();
    }
}

// A folder on a file system mounted read-only, as a write-protected stick or a share the preparer
// may only read is; unmounted when it goes. Mounting needs the right to: without it the test is
// skipped.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        if (!mounted_) cannotMount_ = std::strerror(errno);
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    std::string cannotMount() const { return "a file system cannot be mounted here (" + cannotMount_ + ")"; }

private:
    QString folder_;
    bool mounted_ = false;
    std::string cannotMount_;
};

// A print whose pages the printer or the PDF fails, once its file was written whole: the command
// tells it once, Print Entire CRF with its own message as for any failure of it, the others with
// the printer's; the print file of the last print stays byte for byte under its name (the new one
// would show another time), nothing of the new one is left beside it, and a print that works
// again names its file. Before, the file took its name whatever the printer did, and Print Entire
// CRF was done with the failure in its log alone.
TEST_F(PrintOnAFullDisk, APrintThePrinterOrThePdfFailsIsToldOnceAndLeavesTheEarlierPrintFile) {
    const QString failure = "The printer is out of paper.";
    const QString printerSaid =
        QStringLiteral("The following error occurred during print of document:") + QChar(10) + QChar(13) + QChar(13) +
        failure;
    struct Case {
        QString command;
        std::function<void()> print;
        QString told;  // what the command says of the failure
    };
    QString aEntry;
    for (const QString& entry : PrintSelectionEntries())
        if (ItemOfSelectionEntry(entry) == "A") aEntry = entry;
    ASSERT_FALSE(aEntry.isEmpty());
    const Case cases[] = {
        {"Report File > Print Entire CRF", [this] { main().trigger("mnuReportPrint"); },
         "The report could not be printed: the printer is out of paper."},
        {"Print Select Worksheets: A", [&] { printSelected(aEntry); }, printerSaid},
        {"View A > Print",
         [] {
             OpenWorksheetForm("view", "A");
             auto* view = dynamic_cast<ViewWorksheetWindow*>(FindWorksheetForm("view", "A"));
             ASSERT_TRUE(view);
             view->cmdPrint()->click();
         },
         printerSaid},
        {"Calculate Entire CRF > Edit Check Results > Print",
         [this] {
             if (!results()) main().trigger("mnuReportCalculate");
             ASSERT_TRUE(results());
             results()->printButton()->click();
         },
         printerSaid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        const size_t jobs = printer->jobs.size();
        c.print();
        ASSERT_EQ(printer->jobs.size(), jobs + 1);
        const QString file = printer->jobs.back().documentName;
        const QByteArray printed = fileBytes(file);
        clock().advance(60);

        printer->failure = PrintFailure(482, failure);
        Told told = mark();
        c.print();
        printer->failure.reset();
        EXPECT_EQ(printer->jobs.size(), jobs + 1);
        EXPECT_EQ(toldSince(told), QStringList{c.told});
        EXPECT_TRUE(ws().CurrentLogName.isEmpty());
        EXPECT_TRUE(fileBytes(file) == printed);
        EXPECT_EQ(filesIn(QFileInfo(file).path()).filter(QFileInfo(file).fileName()),
                  QStringList{QFileInfo(file).fileName()});

        told = mark();
        c.print();
        EXPECT_EQ(printer->jobs.size(), jobs + 2);
        EXPECT_EQ(toldSince(told), QStringList());
        EXPECT_FALSE(fileBytes(file) == printed);
        closeWindows();
    }

    // Print Entire CRF into a PDF on a full disk, and in a folder it may not write.
    const QString whole = ws().CrfFolder + "/12-3456.PRT";
    const QByteArray printed = fileBytes(whole);
    clock().advance(60);
    QTemporaryDir home;
    const QString full = home.filePath("full"), readOnly = home.filePath("readonly");
    SmallDisk fullDisk(full, 16);
    ReadOnlyFolder readOnlyFolder(readOnly);
    if (!fullDisk.mounted()) GTEST_SKIP() << fullDisk.cannotMount();
    if (!readOnlyFolder.mounted()) GTEST_SKIP() << readOnlyFolder.cannotMount();
    // The system's words for the cause go on the sentence in lower case, and so does the step.
    QString readOnlyCause = QString::fromLocal8Bit(std::strerror(EROFS));
    readOnlyCause[0] = readOnlyCause[0].toLower();
    for (const auto& [folder, cause] :
         {std::pair{full, QString("the disk is full; free room on that disk, then try again")},
          std::pair{readOnly, readOnlyCause + "; make sure that disk is connected and working, then try again"}}) {
        SCOPED_TRACE(folder.toStdString());
        PrinterScope pdfs(std::make_shared<QtPrinter>(folder + "/Out.pdf"));
        const Told told = mark();
        main().trigger("mnuReportPrint");
        EXPECT_EQ(toldSince(told), QStringList{"The report could not be printed: the PDF file " + folder +
                                               "/Out - 12-3456.pdf could not be written: " + cause + "."});
        EXPECT_TRUE(fileBytes(whole) == printed);
        EXPECT_EQ(filesIn(ws().CrfFolder).filter("12-3456"), QStringList{"12-3456.PRT"});
        EXPECT_EQ(filesIn(folder), QStringList());
    }
}

// A print that the disk does not take, whether it cannot begin or is cut short, leaves the
// earlier print file of its name byte for byte and nothing beside it; with room again, the new
// print takes the name whole.
TEST(PrintFileOnAFullDisk, TheEarlierPrintStaysAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("A.prt");
    const QByteArray earlier = "the earlier print\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    // Lines of 80 characters and CR LF: a hundred are 8,200 bytes; a hundred and twenty thousand,
    // 9.8 MB, are brought to the disk as they are written, as a long print is.
    const auto linesOf = [](int n) {
        return [n](int f) {
            for (int i = 0; i < n; ++i) PrintLine(f, QString(80, 'x'));
        };
    };
    const auto hundredLines = linesOf(100);
    for (const auto& [room, lines] : {std::pair{rlim_t(0), 100}, std::pair{rlim_t(1024), 100},
                                      std::pair{rlim_t(9 << 20), 120000}}) {
        SCOPED_TRACE(room);
        QString told;
        {
            const FileSizeLimit diskFull(room);
            try {
                WritePrintFile(path, linesOf(lines));
            } catch (const PrintFileError& e) {
                told = e.message();
            }
        }
        EXPECT_EQ(told, "The print file " + path +
                            " could not be written: the limit on a file's size is reached.  Raise that limit, or copy "
                            "the report to a disk that takes larger files, then try again.");
        EXPECT_EQ(fileBytes(path), earlier);
        EXPECT_EQ(filesIn(dir.path()), QStringList{"A.prt"});
    }
    WritePrintFile(path, hundredLines);
    EXPECT_EQ(fileBytes(path), QByteArray(80, 'x').append("\r\n").repeated(100));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"A.prt"});
}

// A print file whose name its folder could not make last (the disk refuses the folder's sync,
// which no later sync would tell again) stands whole under that name, and says so with the cause
// and what to do.
TEST(PrintFileOnAFullDisk, ANameTheFolderCannotKeepIsTold) {
    QTemporaryDir dir;
    const QString path = dir.filePath("A.prt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("the earlier print\r\n") > 0);
    }
    QString told;
    try {
        const NameNotMadeLast failing(path);
        WritePrintFile(path, [](int f) { PrintLine(f, "the new print"); });
    } catch (const PrintFileError& e) {
        told = e.message();
    }
    EXPECT_EQ(told, "The name of the print file " + path +
                        " could not be made sure of on the disk: Input/output error.  Make sure that disk is "
                        "connected and working, then try again.");
    EXPECT_EQ(fileBytes(path), "the new print\r\n");
    EXPECT_EQ(filesIn(dir.path()), QStringList{"A.prt"});
}

// One worksheet that cannot be printed, whatever the cause, keeps none of the others from
// printing: each is told in the print's log, and every other worksheet goes to the printer. A
// print file's name that holds a link or a named pipe is refused by what it holds: the print
// neither writes over the file the link leads to nor waits for a reader of the pipe.
TEST_F(PrintOnAFullDisk, PrintSelectTellsEachWorksheetThatFailsAndPrintsTheOthers) {
    const QString every = PrintSelectionEntries().join('|');
    printSelected(every);
    QStringList printed;
    for (const PrintJob& job : printer->jobs) printed << QFileInfo(job.documentName).fileName();
    ASSERT_TRUE(printed.contains("S1.prt") && printed.contains("A.prt") && printed.contains("A83.prt"));

    // S-1 lacks a field its print reads; A's print file is a link to another report, A-8-3's a
    // named pipe.
    ws().db().exec("ALTER TABLE S1 RENAME COLUMN Amount TO Payment");
    const QString folder = ws().CrfFolder;
    const QString other = folder + "/Other.CRF";
    ASSERT_TRUE(QFile::copy(ws().CrfPath, other));
    const QByteArray otherBytes = fileBytes(other);
    ASSERT_TRUE(QFile::remove(folder + "/A.prt"));
    ASSERT_TRUE(QFile::link(other, folder + "/A.prt"));
    ASSERT_TRUE(QFile::remove(folder + "/A83.prt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/A83.prt").constData(), 0600), 0);
    printer->jobs.clear();
    const Told told = mark();
    printSelected(every);

    QStringList rest;
    for (const PrintJob& job : printer->jobs) rest << QFileInfo(job.documentName).fileName();
    printed.removeAll("S1.prt");
    printed.removeAll("A.prt");
    printed.removeAll("A83.prt");
    EXPECT_EQ(rest, printed);
    EXPECT_EQ(toldSince(told),
              QStringList({"The print file " + folder + "/A.prt is a symbolic link, not a file; it is not replaced.",
                           "The print file " + folder + "/A83.prt is a named pipe, not a file; it is not replaced.",
                           "Worksheet S1 could not be printed: Field Amount is not in the result."}));
    EXPECT_EQ(fileBytes(other), otherBytes);
    EXPECT_TRUE(QFileInfo(folder + "/A.prt").isSymLink());
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());
}

}  // namespace brevane::test
