#include "app/windows/main_window.h"
#include "app/windows/report_commands.h"
#include "core/print/print_engine.h"
#include "core/progress.h"
#include "core/windows/qt_printer.h"
#include "editchecks/report.h"
#include "file_safety.h"
#include "shell/print_all.h"
#include "shell/report_file.h"
#include "shell_fixture.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "worksheets/s/worksheet_s_part1.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <sys/stat.h>

namespace brevane::test {
namespace {

class PrinterSetup : public ShellTest {};

// The names of a folder's entries that match the pattern, hidden ones and folders included.
QStringList entriesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A print file of two pages, the second one landscape.
QString writePrintFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/Two.prt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Page one\r\n\x0c\x02Page two\r\n");
    return path;
}

// The media boxes of a PDF file's pages, in page order ("612x792" is portrait letter).
QStringList pageBoxes(const QString& pdf) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("no file")};
    const QString bytes = QString::fromLatin1(f.readAll());
    QStringList boxes;
    static const QRegularExpression pageObj(
        QStringLiteral(R"(/Type\s*/Page\b(?!s)[^>]*?/MediaBox\s*\[\s*0\s+0\s+(\d+)(?:\.\d*)?\s+(\d+)(?:\.\d*)?\s*\])"));
    auto it = pageObj.globalMatch(bytes);
    while (it.hasNext()) {
        const auto m = it.next();
        boxes << m.captured(1) + QLatin1Char('x') + m.captured(2);
    }
    return boxes;
}

TEST_F(PrinterSetup, PrintToFileChosenThereSendsEveryPrintToThatPdf) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a system printer is installed";
    TempReport r;
    auto qtPrinter = std::make_shared<QtPrinter>();
    PrinterScope ps(qtPrinter);
    const QString file = writePrintFile(r.folder());

    // Without a printer nothing prints, and the message says how to print to a PDF file.
    int orientation = kPortrait;
    EXPECT_EQ(PrintFile(file, orientation), 1);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.contains(QStringLiteral("Two.prt")));
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.contains(QStringLiteral("Printer Setup")));
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.contains(QStringLiteral("\"Print to File (PDF)\"")));

    // Printer Setup, "Print to File (PDF)", a file name, OK.
    frmMain w;
    const QString pdf = r.folder() + QStringLiteral("/Report.pdf");
    bool chosen = false;
    whenModalOpens([&](QWidget* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (printers && name) {
            const int pdfItem = printers->findText(QStringLiteral("Print to File (PDF)"));
            if (pdfItem >= 0) {
                printers->setCurrentIndex(pdfItem);
                name->setText(pdf);
                chosen = true;
            }
        }
        if (auto* d = qobject_cast<QDialog*>(dialog)) chosen ? d->accept() : d->reject();
    });
    PrinterSetupCommand(w);
    ASSERT_TRUE(chosen) << "the printer dialog offers no \"Print to File (PDF)\"";
    EXPECT_EQ(qtPrinter->pdfPath(), pdf);

    // Every print goes to a file named after that one and the print file, page by page with
    // each page's orientation.
    EXPECT_EQ(PrintFile(file, orientation), 0);
    EXPECT_EQ(pageBoxes(r.folder() + QStringLiteral("/Report - Two.pdf")),
              (QStringList{QStringLiteral("612x792"), QStringLiteral("792x612")}));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);

    // Shown again, the dialog starts from that choice; cancelling keeps it.
    QString offered;
    whenModalOpens([&](QWidget* dialog) {
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) offered = name->text();
        if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    });
    PrinterSetupCommand(w);
    EXPECT_EQ(offered, pdf);
    EXPECT_EQ(qtPrinter->pdfPath(), pdf);
}

// Printer Setup proposes a PDF named after the open report in its folder, where its prints are;
// the choice made there is kept in the settings and is the printer of the next run, whose prints
// go to that PDF without a word. A printer the system no longer has gives way to its default.
TEST_F(PrinterSetup, TheChoiceLastsFromRunToRunAndThePdfProposedIsBesideTheReport) {
    TempReport r;
    ASSERT_TRUE(ws().isOpen());
    auto qtPrinter = std::make_shared<QtPrinter>();
    PrinterScope ps(qtPrinter);
    frmMain w;
    const QString beside = QDir(r.folder()).filePath(QFileInfo(r.path()).completeBaseName() + ".pdf");

    QString proposed;
    whenModalOpens([&](QWidget* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        const int pdfItem = printers ? printers->findText(QStringLiteral("Print to File (PDF)")) : -1;
        if (name && pdfItem >= 0) {
            printers->setCurrentIndex(pdfItem);
            proposed = name->text();
        }
        if (auto* d = qobject_cast<QDialog*>(dialog)) proposed.isEmpty() ? d->reject() : d->accept();
    });
    PrinterSetupCommand(w);
    EXPECT_EQ(proposed, beside);
    EXPECT_EQ(qtPrinter->pdfPath(), beside);
    EXPECT_EQ(storedSetting("Brevane", "Printing/PrintToFile"), beside);

    // The next run prints where this one would.
    const std::shared_ptr<QtPrinter> next = QtPrinter::remembered();
    EXPECT_EQ(next->pdfPath(), beside);
    PrinterScope again(next);
    int orientation = kPortrait;
    EXPECT_EQ(PrintFile(writePrintFile(r.folder()), orientation), 0);
    EXPECT_FALSE(pageBoxes(QDir(r.folder()).filePath(QFileInfo(r.path()).completeBaseName() + " - Two.pdf")).isEmpty());
    EXPECT_TRUE(r.scope.user->boxes.empty());

    // A printer chosen once and since removed from the system: its default prints.
    storeSetting("Brevane", "Printing/PrintToFile", "");
    storeSetting("Brevane", "Printing/Printer", "Printer Removed Since");
    const std::shared_ptr<QtPrinter> afterRemoval = QtPrinter::remembered();
    EXPECT_TRUE(afterRemoval->pdfPath().isEmpty());
    EXPECT_TRUE(afterRemoval->printerName().isEmpty());
}

// Each job writes a PDF of its own, named after the chosen file and its print file, and
// replaces only its own earlier copy: Print Select Worksheets leaves one PDF per worksheet,
// and neither Print Entire CRF nor the ECR build's print of S replaces another's. The status
// line names the file written.
TEST_F(PrinterSetup, EachPrintFileGetsAPdfOfItsOwnNamedOnTheStatusLine) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString report = CopyOfCheckedReport(dir.path());
    ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    PrinterScope ps(std::make_shared<QtPrinter>(dir.filePath(QStringLiteral("out.pdf"))));
    StatusLineRecorded status;
    const auto pdf = [&](const char* name) { return dir.filePath(QStringLiteral("out - %1.pdf").arg(name)); };

    const QStringList five = {QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("A3"), QStringLiteral("C"),
                              QStringLiteral("D")};
    QStringList entries;
    for (const QString& entry : PrintSelectionEntries())
        if (five.contains(ItemOfSelectionEntry(entry))) entries << entry;
    ASSERT_EQ(entries.size(), 5);
    PrintSelectedWorksheets(entries);
    for (const char* name : {"A", "A1", "A3", "C", "D"}) {
        EXPECT_TRUE(QFile::exists(pdf(name))) << name;
        EXPECT_FALSE(pageBoxes(pdf(name)).isEmpty()) << name;
        EXPECT_TRUE(status.shown.contains(QStringLiteral(" Printed to the file ") + pdf(name))) << name;
    }
    const QByteArray a = fileHash(pdf("A"));

    ASSERT_TRUE(PrintEntireCrf(0, [&](const QString& text) { status.shown << text; }));
    EXPECT_GT(pageBoxes(pdf("12-3456")).size(), 10);
    // The line keeps the name once the print is over.
    EXPECT_EQ(status.shown.last(), QStringLiteral(" Printed to the file ") + pdf("12-3456"));
    const QByteArray whole = fileHash(pdf("12-3456"));

    PRINT_Spx(0, QStringLiteral("01/01/2027 09:00"), QStringLiteral("E"), QStringLiteral("01/01/2027 09:00"),
              QStringLiteral("P"));
    EXPECT_EQ(status.shown.last(), QStringLiteral(" Printed to the file ") + pdf("SS123456"));
    EXPECT_EQ(fileHash(pdf("12-3456")), whole);
    EXPECT_EQ(fileHash(pdf("A")), a);
    EXPECT_EQ(entriesIn(dir.path(), QStringLiteral("*.pdf")),
              QStringList({"out - 12-3456.pdf", "out - A.pdf", "out - A1.pdf", "out - A3.pdf", "out - C.pdf",
                           "out - D.pdf", "out - SS123456.pdf"}));
    EXPECT_TRUE(scope.user->boxes.empty());
    CloseReportFile();
}

// A PDF is written beside its name and takes it only once whole: on a disk that takes part of
// it, or nothing, the message names the file and the cause, the earlier PDF of that job stays
// as it was, and nothing is left beside it. A name that holds no file is not written over.
TEST_F(PrinterSetup, APdfThatCannotBeWrittenWholeLeavesTheEarlierOneAndNothingBeside) {
    TempReport r;
    PrinterScope ps(std::make_shared<QtPrinter>(r.folder() + QStringLiteral("/out.pdf")));
    const QString file = writePrintFile(r.folder());
    const QString pdf = r.folder() + QStringLiteral("/out - Two.pdf");
    int orientation = kPortrait;
    ASSERT_EQ(PrintFile(file, orientation), 0);
    const QByteArray earlier = fileHash(pdf);
    const QStringList files = entriesIn(r.folder(), QStringLiteral("*"));
    ASSERT_GT(QFileInfo(pdf).size(), 3000);

    for (const rlim_t room : {rlim_t(0), rlim_t(3000)}) {
        SCOPED_TRACE(room);
        r.scope.user->boxes.clear();
        {
            const FileSizeLimit full(room);
            EXPECT_EQ(PrintFile(file, orientation), 482);
        }
        ASSERT_EQ(r.scope.user->boxes.size(), 1u);
        EXPECT_EQ(r.scope.user->boxes[0].title, QStringLiteral("Printing Error"));
        EXPECT_TRUE(r.scope.user->boxes[0].prompt.endsWith(QStringLiteral("The PDF file ") + pdf +
                                                            QStringLiteral(" could not be written: the disk is full")))
            << r.scope.user->boxes[0].prompt.toStdString();
        EXPECT_EQ(fileHash(pdf), earlier);
        EXPECT_EQ(entriesIn(r.folder(), QStringLiteral("*")), files);
    }

    // A link (to another file, or to nowhere), a named pipe or a folder under the PDF's name.
    const QString other = r.folder() + QStringLiteral("/other.pdf");
    writeFileBytes(other, "not to be written over");
    struct Case {
        QString what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {QStringLiteral("a symbolic link"), [&] { ASSERT_TRUE(QFile::link(other, pdf)); }},
        {QStringLiteral("a symbolic link"), [&] { ASSERT_TRUE(QFile::link(r.folder() + "/nowhere.pdf", pdf)); }},
        {QStringLiteral("a named pipe"), [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(pdf).constData(), 0600), 0); }},
        {QStringLiteral("a folder"), [&] { ASSERT_TRUE(QDir().mkdir(pdf)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QFile::remove(pdf);
        QDir().rmdir(pdf);
        c.make();
        const QStringList before = entriesIn(r.folder(), QStringLiteral("*"));
        r.scope.user->boxes.clear();
        EXPECT_EQ(PrintFile(file, orientation), 482);
        ASSERT_EQ(r.scope.user->boxes.size(), 1u);
        EXPECT_TRUE(r.scope.user->boxes[0].prompt.endsWith("The PDF file " + pdf + " is " + c.what +
                                                            ", not a file; it is not replaced."))
            << r.scope.user->boxes[0].prompt.toStdString();
        EXPECT_EQ(entriesIn(r.folder(), QStringLiteral("*")), before);
        EXPECT_EQ(fileBytes(other), QByteArray("not to be written over"));
        EXPECT_FALSE(QFile::exists(r.folder() + "/nowhere.pdf"));
    }
}

}  // namespace
}  // namespace brevane::test
