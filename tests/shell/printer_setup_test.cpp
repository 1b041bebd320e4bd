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
#include "support/name_not_made_last.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "worksheets/s/worksheet_s_part1.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>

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
    QStringList acceptButtons;
    whenModalOpens([&](QWidget* dialog) {
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) acceptButtons << b->text();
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
    // The dialog chooses where prints go; it prints nothing.
    EXPECT_EQ(acceptButtons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(qtPrinter->printsToPdf());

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
    EXPECT_TRUE(qtPrinter->printsToPdf());
    EXPECT_EQ(PrintFile(file, orientation), 0);
    EXPECT_EQ(entriesIn(r.folder(), QStringLiteral("*.pdf")), QStringList{QStringLiteral("Report - Two.pdf")});
}

// Chooses "Print to File (PDF)" in the Printer Setup dialog that opens next, with the name typed
// when one is given, else the one the dialog offers, and accepts; offered is what it offered.
void choosePdfInPrinterSetup(QString* offered, const QString& typed = {}) {
    whenModalOpens([=](QWidget* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        const int pdfItem = printers ? printers->findText(QStringLiteral("Print to File (PDF)")) : -1;
        if (name && pdfItem >= 0) {
            printers->setCurrentIndex(pdfItem);
            *offered = name->text();
            if (!typed.isEmpty()) name->setText(typed);
        }
        if (auto* d = qobject_cast<QDialog*>(dialog)) offered->isEmpty() ? d->reject() : d->accept();
    });
}

// The name Printer Setup offers when it opens next; the dialog is cancelled.
QString nameOfferedInPrinterSetup(frmMain& w) {
    QString offered;
    whenModalOpens([&](QWidget* dialog) {
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) offered = name->text();
        if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
    });
    PrinterSetupCommand(w);
    return offered;
}

// Printer Setup proposes a PDF named after the open report in its folder, where its prints are.
// What lasts from run to run is the choice of PDF files, not a name: the next run prints each
// report to its own PDFs, also where an earlier version kept one report's PDF path in the
// settings. A printer the system no longer has gives way to its default.
TEST_F(PrinterSetup, TheChoiceOfPdfLastsFromRunToRunAndEachReportPrintsToItsOwn) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString mercy = CopyOfCheckedReport(dir.path());
    const QString lakeside = dir.filePath(QStringLiteral("Lakeside.CRF"));
    ASSERT_TRUE(QFile::copy(mercy, lakeside));
    ASSERT_EQ(OpenReportFile(mercy, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    auto qtPrinter = std::make_shared<QtPrinter>();
    PrinterScope ps(qtPrinter);
    frmMain w;

    QString proposed;
    choosePdfInPrinterSetup(&proposed);
    PrinterSetupCommand(w);
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("Mercy - 12-3456.pdf")));
    EXPECT_TRUE(qtPrinter->printsToPdf());
    EXPECT_EQ(storedSetting("Brevane", "Printing/PrintToFile"), QStringLiteral("True"));
    const QString file = writePrintFile(dir.path());
    int orientation = kPortrait;
    EXPECT_EQ(PrintFile(file, orientation), 0);
    EXPECT_EQ(entriesIn(dir.path(), QStringLiteral("*.pdf")), QStringList{QStringLiteral("Mercy - Two.pdf")});
    CloseReportFile();

    // The next run, with Lakeside open: its prints go to its own PDFs without a word, whether
    // this version or an earlier one (which kept Mercy's PDF path) kept the choice.
    ASSERT_EQ(OpenReportFile(lakeside, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    for (const QString& kept : {QStringLiteral("True"), dir.filePath(QStringLiteral("Mercy.pdf"))}) {
        SCOPED_TRACE(kept.toStdString());
        QFile::remove(dir.filePath(QStringLiteral("Lakeside - Two.pdf")));
        storeSetting("Brevane", "Printing/PrintToFile", kept);
        const std::shared_ptr<QtPrinter> next = QtPrinter::remembered();
        EXPECT_TRUE(next->printsToPdf());
        PrinterScope again(next);
        const QByteArray mercysPdf = fileHash(dir.filePath(QStringLiteral("Mercy - Two.pdf")));
        EXPECT_EQ(PrintFile(file, orientation), 0);
        EXPECT_EQ(entriesIn(dir.path(), QStringLiteral("*.pdf")),
                  QStringList({QStringLiteral("Lakeside - Two.pdf"), QStringLiteral("Mercy - Two.pdf")}));
        EXPECT_EQ(fileHash(dir.filePath(QStringLiteral("Mercy - Two.pdf"))), mercysPdf);
    }
    EXPECT_TRUE(scope.user->boxes.empty());
    CloseReportFile();

    // A printer chosen once and since removed from the system: its default prints.
    for (const char* toFile : {"False", ""}) {
        storeSetting("Brevane", "Printing/PrintToFile", toFile);
        storeSetting("Brevane", "Printing/Printer", "Printer Removed Since");
        const std::shared_ptr<QtPrinter> afterRemoval = QtPrinter::remembered();
        EXPECT_FALSE(afterRemoval->printsToPdf()) << toFile;
        EXPECT_TRUE(afterRemoval->printerName().isEmpty()) << toFile;
    }
}

// Which file stands under a name: its inode and its bytes' digest, so that a file written over
// with the same bytes still counts as replaced.
QString fileSeen(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("no file");
    return QString::number(st.st_ino) + QLatin1Char(' ') + QString::fromLatin1(fileHash(path).toHex());
}

// Two fiscal years of one provider share the provider number that names the whole report's
// print file, and a Save As copy shares everything with its original: each still prints to PDFs
// named after itself, the ECR build's print of S included, and none replaces another's.
TEST_F(PrinterSetup, TwoReportsOfOneProviderAndASaveAsCopyEachPrintToTheirOwnPdfs) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString fy2026 = CopyOfCheckedReport(dir.path());
    const QString fy2027 = dir.filePath(QStringLiteral("Mercy FY2027.CRF"));
    ASSERT_TRUE(QFile::copy(fy2026, fy2027));
    auto pdfs = std::make_shared<QtPrinter>();
    pdfs->setPrintsToPdf(true);
    PrinterScope ps(pdfs);

    const auto printBoth = [&](const QString& report) {
        SCOPED_TRACE(report.toStdString());
        ASSERT_TRUE(PrintEntireCrf(0));
        PRINT_Spx(0, QStringLiteral("01/01/2027 09:00"), QStringLiteral("E"), QStringLiteral("01/01/2027 09:00"),
                  QStringLiteral("P"));
        for (const char* print : {"12-3456", "SS123456"})
            EXPECT_FALSE(pageBoxes(dir.filePath(QStringLiteral("%1 - %2.pdf").arg(report, print))).isEmpty())
                << print;
    };
    std::map<QString, QString> seen;
    const auto remember = [&](const QString& report) {
        for (const char* print : {"12-3456", "SS123456"}) {
            const QString pdf = dir.filePath(QStringLiteral("%1 - %2.pdf").arg(report, print));
            seen[pdf] = fileSeen(pdf);
        }
    };
    const auto noneReplaced = [&] {
        for (const auto& [pdf, was] : seen) EXPECT_EQ(fileSeen(pdf), was) << pdf.toStdString();
    };

    ASSERT_EQ(OpenReportFile(fy2026, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    printBoth(QStringLiteral("Mercy"));
    remember(QStringLiteral("Mercy"));
    CloseReportFile();

    ASSERT_EQ(OpenReportFile(fy2027, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    printBoth(QStringLiteral("Mercy FY2027"));
    noneReplaced();
    remember(QStringLiteral("Mercy FY2027"));

    QString problem;
    ASSERT_TRUE(SaveReportFileAs(dir.filePath(QStringLiteral("Mercy FY2027 filed.CRF")), &problem))
        << problem.toStdString();
    printBoth(QStringLiteral("Mercy FY2027 filed"));
    noneReplaced();
    CloseReportFile();

    EXPECT_EQ(entriesIn(dir.path(), QStringLiteral("*.pdf")),
              QStringList({"Mercy - 12-3456.pdf", "Mercy - SS123456.pdf", "Mercy FY2027 - 12-3456.pdf",
                           "Mercy FY2027 - SS123456.pdf", "Mercy FY2027 filed - 12-3456.pdf",
                           "Mercy FY2027 filed - SS123456.pdf"}));
    EXPECT_TRUE(scope.user->boxes.empty());
}

// A name typed in Printer Setup holds for the report open then: the report's prints go to PDFs
// named after it, and Printer Setup offers it again. Once another report is open (a Save As copy,
// the report opened again), prints go to that report's own names and Printer Setup offers those.
TEST_F(PrinterSetup, ANameTypedHoldsOnlyForTheReportOpenThen) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString mercy = CopyOfCheckedReport(dir.path());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sent")));
    ASSERT_EQ(OpenReportFile(mercy, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    auto qtPrinter = std::make_shared<QtPrinter>();
    PrinterScope ps(qtPrinter);
    frmMain w;
    const QString file = writePrintFile(dir.path());
    int orientation = kPortrait;
    const auto printed = [&] {
        EXPECT_EQ(PrintFile(file, orientation), 0);
        QStringList pdfs = entriesIn(dir.path(), QStringLiteral("*.pdf"));
        for (const QString& sent : entriesIn(dir.filePath(QStringLiteral("sent")), QStringLiteral("*.pdf")))
            pdfs << QStringLiteral("sent/") + sent;
        return pdfs;
    };

    // Typed with ".pdf" and without it.
    QString offered;
    choosePdfInPrinterSetup(&offered, dir.filePath(QStringLiteral("sent/Mercy final.pdf")));
    PrinterSetupCommand(w);
    EXPECT_EQ(printed(), QStringList{QStringLiteral("sent/Mercy final - Two.pdf")});
    EXPECT_EQ(nameOfferedInPrinterSetup(w), dir.filePath(QStringLiteral("sent/Mercy final - 12-3456.pdf")));
    choosePdfInPrinterSetup(&offered, dir.filePath(QStringLiteral("Draft")));
    PrinterSetupCommand(w);
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("sent/Mercy final - 12-3456.pdf")));
    EXPECT_EQ(printed(),
              QStringList({QStringLiteral("Draft - Two.pdf"), QStringLiteral("sent/Mercy final - Two.pdf")}));

    QString problem;
    ASSERT_TRUE(SaveReportFileAs(dir.filePath(QStringLiteral("Mercy copy.CRF")), &problem)) << problem.toStdString();
    EXPECT_EQ(nameOfferedInPrinterSetup(w), dir.filePath(QStringLiteral("Mercy copy - 12-3456.pdf")));
    EXPECT_EQ(printed(), QStringList({QStringLiteral("Draft - Two.pdf"), QStringLiteral("Mercy copy - Two.pdf"),
                                      QStringLiteral("sent/Mercy final - Two.pdf")}));

    // Named anew for the copy, then the original opened again: it prints to its own names.
    choosePdfInPrinterSetup(&offered, dir.filePath(QStringLiteral("Copy draft.pdf")));
    PrinterSetupCommand(w);
    CloseReportFile();
    ASSERT_EQ(OpenReportFile(mercy, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    EXPECT_EQ(nameOfferedInPrinterSetup(w), dir.filePath(QStringLiteral("Mercy - 12-3456.pdf")));
    EXPECT_EQ(printed(), QStringList({QStringLiteral("Draft - Two.pdf"), QStringLiteral("Mercy - Two.pdf"),
                                      QStringLiteral("Mercy copy - Two.pdf"),
                                      QStringLiteral("sent/Mercy final - Two.pdf")}));
    EXPECT_TRUE(scope.user->boxes.empty());
    CloseReportFile();
}

// Printer Setup shows as its output file the PDF that Print Entire CRF writes, whether the name is
// the report's own, one typed as shown there, or one typed without the print's part; the line
// under it names a worksheet's own PDF. Accepted while that PDF stands from the last print, it
// asks nothing and changes nothing in the folder: only the next print replaces the PDF.
TEST_F(PrinterSetup, TheOutputFileShownIsThePdfPrintEntireCrfWrites) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString report = CopyOfCheckedReport(dir.path());
    ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    auto qtPrinter = std::make_shared<QtPrinter>();
    PrinterScope ps(qtPrinter);
    frmMain w;

    struct Case {
        QString typed;  // empty: the name offered, as it stands
        QString written, worksheet;
    };
    const Case cases[] = {
        {{}, QStringLiteral("Mercy - 12-3456.pdf"), QStringLiteral("Mercy - A.pdf")},
        {QStringLiteral("Final - 12-3456.pdf"), QStringLiteral("Final - 12-3456.pdf"), QStringLiteral("Final - A.pdf")},
        {QStringLiteral("Draft.pdf"), QStringLiteral("Draft - 12-3456.pdf"), QStringLiteral("Draft - A.pdf")},
        // The PDF of the second print stands under the name now.
        {QStringLiteral("Final - 12-3456.pdf"), QStringLiteral("Final - 12-3456.pdf"), QStringLiteral("Final - A.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        QString offered, note;
        QStringList folderWhenAccepted;
        bool boxAsked = false;
        whenModalOpens([&](QWidget* dialog) {
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!printers || !name) return qobject_cast<QDialog*>(dialog)->reject();
            printers->setCurrentIndex(printers->findText(QStringLiteral("Print to File (PDF)")));
            offered = name->text();
            if (!c.typed.isEmpty()) name->setText(dir.filePath(c.typed));
            if (auto* line = dialog->findChild<QLabel*>(QStringLiteral("pdfNames")); line && line->isVisibleTo(dialog))
                note = line->text();
            folderWhenAccepted = entriesIn(dir.path(), QStringLiteral("*"));
            // A box the dialog would put up over itself is answered No and noted, and the
            // dialog, which stays then, is cancelled.
            auto* watch = new QTimer(dialog);
            QObject::connect(watch, &QTimer::timeout, dialog, [&boxAsked, dialog] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box || box == dialog) return;
                boxAsked = true;
                if (auto* d = qobject_cast<QDialog*>(box)) d->reject();
                QTimer::singleShot(0, dialog, [dialog] { qobject_cast<QDialog*>(dialog)->reject(); });
            });
            watch->start(10);
            // OK, as the preparer presses it.
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            for (QAbstractButton* b : buttons ? buttons->buttons() : QList<QAbstractButton*>())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
        });
        PrinterSetupCommand(w);
        EXPECT_FALSE(boxAsked);
        EXPECT_EQ(entriesIn(dir.path(), QStringLiteral("*")), folderWhenAccepted);
        if (c.typed.isEmpty()) {
            EXPECT_EQ(offered, dir.filePath(c.written));
        }
        EXPECT_TRUE(note.contains(QStringLiteral("\"%1\"").arg(c.worksheet))) << note.toStdString();
        EXPECT_EQ(nameOfferedInPrinterSetup(w), dir.filePath(c.written));

        ASSERT_TRUE(PrintEntireCrf(0));
        EXPECT_FALSE(pageBoxes(dir.filePath(c.written)).isEmpty());
        for (const QString& entry : PrintSelectionEntries())
            if (ItemOfSelectionEntry(entry) == QStringLiteral("A")) PrintSelectedWorksheets({entry});
        EXPECT_TRUE(QFile::exists(dir.filePath(c.worksheet)));
    }
    EXPECT_TRUE(scope.user->boxes.empty());
    CloseReportFile();
}

// "Print to File (PDF)" chosen in the dialog after a printer it opened with shows the line under
// the output file whole: the dialog grows to take it.
TEST_F(PrinterSetup, TheLineUnderTheOutputFileShowsWholeWhenPdfIsChosenInTheDialog) {
    ServicesScope scope;
    QTemporaryDir dir;
    ASSERT_EQ(OpenReportFile(CopyOfCheckedReport(dir.path()), QStringLiteral("Brevane")).kind, OpenResult::Opened);
    PrinterScope ps(std::make_shared<QtPrinter>());
    frmMain w;
    int needed = 0, shown = 0, bottom = 0, height = 0;
    whenModalOpens([&](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* line = dialog->findChild<QLabel*>(QStringLiteral("pdfNames"));
        if (!name || !line) return qobject_cast<QDialog*>(dialog)->reject();
        // A printer chosen: the output file takes no name and the line goes; the dialog is laid
        // out without it, as it opens for a printer.
        name->setEnabled(false);
        QApplication::processEvents();
        dialog->resize(dialog->minimumSizeHint());
        QApplication::processEvents();
        // Then PDF again.
        name->setEnabled(true);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        needed = line->heightForWidth(line->width());
        shown = line->height();
        bottom = line->mapTo(dialog, QPoint(0, line->height())).y();
        height = dialog->height();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    PrinterSetupCommand(w);
    EXPECT_GT(needed, 0);
    EXPECT_GE(shown, needed);
    EXPECT_LE(bottom, height);
    CloseReportFile();
}

// Each job writes a PDF of its own, named after the name typed for the report and its print
// file, and replaces only its own earlier copy: Print Select Worksheets leaves one PDF per
// worksheet, and neither Print Entire CRF nor the ECR build's print of S replaces another's. The
// status line names the file written.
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
        EXPECT_TRUE(r.scope.user->boxes[0].prompt.endsWith(
            QStringLiteral("The PDF file ") + pdf +
            QStringLiteral(" could not be written: the limit on a file's size is reached.  Raise that limit, or copy "
                           "the report to a disk that takes larger files, then try again.")))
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

// A PDF whose name its folder could not make last (the disk refuses the folder's sync, which no
// later sync would tell again) stands whole under that name, and the print says so with the cause
// and what to do.
TEST_F(PrinterSetup, APdfWhoseNameTheFolderCannotKeepIsTold) {
    TempReport r;
    PrinterScope ps(std::make_shared<QtPrinter>(r.folder() + QStringLiteral("/out.pdf")));
    const QString file = writePrintFile(r.folder());
    const QString pdf = r.folder() + QStringLiteral("/out - Two.pdf");
    int orientation = kPortrait;
    {
        const NameNotMadeLast failing(pdf);
        EXPECT_EQ(PrintFile(file, orientation), 482);
    }
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.endsWith(
        "The name of the PDF file " + pdf +
        " could not be made sure of on the disk: Input/output error.  Make sure that disk is connected and working, "
        "then try again."))
        << r.scope.user->boxes[0].prompt.toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 3000);
}

}  // namespace
}  // namespace brevane::test
