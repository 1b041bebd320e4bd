#include "app/windows/main_window.h"
#include "app/windows/report_commands.h"
#include "core/print/print_engine.h"
#include "core/windows/qt_printer.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTimer>

namespace brevane::test {
namespace {

class PrinterSetup : public ShellTest {};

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

    // Every print goes to that file, page by page with each page's orientation.
    EXPECT_EQ(PrintFile(file, orientation), 0);
    EXPECT_EQ(pageBoxes(pdf), (QStringList{QStringLiteral("612x792"), QStringLiteral("792x612")}));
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

}  // namespace
}  // namespace brevane::test
