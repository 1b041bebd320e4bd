#include "core/windows/qt_printer.h"

#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace brevane {

namespace {

constexpr int kPrinterError = 482;

// Restores the mouse pointer however printing ends.
struct BusyCursor {
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

QPageLayout::Orientation qtOrientation(int o) {
    return o == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

bool QtPrinter::isAvailable() {
    if (!pdfPath_.isEmpty()) return true;
    if (!printerName_.isEmpty() && !QPrinterInfo::printerInfo(printerName_).isNull()) return true;
    return !QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty();
}

void QtPrinter::showChoiceIn(QPrinter& dialogPrinter) const {
    if (!pdfPath_.isEmpty()) {
        dialogPrinter.setOutputFormat(QPrinter::PdfFormat);
        dialogPrinter.setOutputFileName(pdfPath_);
    } else if (!printerName_.isEmpty()) {
        dialogPrinter.setPrinterName(printerName_);
    }
}

void QtPrinter::takeChoiceFrom(const QPrinter& dialogPrinter) {
    if (dialogPrinter.outputFormat() == QPrinter::PdfFormat) {
        // A PDF file without a name is no choice: the prints keep going where they went.
        if (dialogPrinter.outputFileName().isEmpty()) return;
        pdfPath_ = dialogPrinter.outputFileName();
        return;
    }
    pdfPath_.clear();
    printerName_ = dialogPrinter.printerName();
}

QFont QtPrinter::printFont() {
    QString family;
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families)
        if (f.toUpper().contains(QLatin1String("COURIER NEW"))) {
            family = f;
            break;
        }
    if (family.isEmpty())
        for (const char* candidate : {"DejaVu Sans Mono", "Liberation Mono", "Nimbus Mono PS", "FreeMono"})
            if (families.contains(QLatin1String(candidate))) {
                family = QLatin1String(candidate);
                break;
            }
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(family);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(7);
    font.setBold(true);
    return font;
}

void QtPrinter::print(const PrintJob& job) {
    JobPages pages(job);
    printPages(job, pages);
}

void QtPrinter::printPages(const PrintJob& job, PageSource& pages) {
    PrintedPage page;
    if (!pages.next(page)) return;
    QPrinter printer(job.highQuality ? QPrinter::HighResolution : QPrinter::ScreenResolution);
    if (!pdfPath_.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath_);
        printer.setPageSize(QPageSize(QPageSize::Letter));
    } else if (!printerName_.isEmpty()) {
        printer.setPrinterName(printerName_);
    }
    if (!printer.isValid()) throw PrintFailure(kPrinterError, QStringLiteral("The printer is not available."));
    printer.setDocName(QFileInfo(job.documentName).fileName());
    // A printer that refuses a setting keeps its own value.
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer.setPageOrientation(qtOrientation(page.orientation));

    BusyCursor busy;
    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintFailure(kPrinterError, QStringLiteral("The printer could not start the document %1.")
                                              .arg(QFileInfo(job.documentName).fileName()));
    const QFont font = printFont();
    painter.setFont(font);
    const QFontMetricsF fm(font, &printer);
    const qreal lineHeight = fm.lineSpacing();

    bool first = true;
    do {
        if (!first) {
            printer.setPageOrientation(qtOrientation(page.orientation));
            if (!printer.newPage()) {
                painter.end();
                throw PrintFailure(kPrinterError, QStringLiteral("The printer refused a new page."));
            }
        }
        first = false;
        // A page holds what its print file page holds: a page that would overflow the
        // paper is drawn smaller rather than spilling onto a page of its own.
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        qreal widest = 1;
        for (const QString& line : page.lines) widest = std::max(widest, fm.horizontalAdvance(line));
        const qreal tall = std::max<qreal>(lineHeight * static_cast<qreal>(page.lines.size()), 1);
        const qreal scale = std::min({qreal(1), area.width() / widest, area.height() / tall});
        painter.save();
        painter.scale(scale, scale);
        qreal y = fm.ascent();
        for (const QString& line : page.lines) {
            painter.drawText(QPointF(0, y), line);
            y += lineHeight;
        }
        painter.restore();
    } while (pages.next(page));
    if (!painter.end()) throw PrintFailure(kPrinterError, QStringLiteral("The printer could not finish the document."));
}

}  // namespace brevane
