#include "core/windows/qt_printer.h"

#include "core/failure_text.h"
#include "core/files/beside_file.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/identity.h"
#include "core/print/print_engine.h"
#include "core/long_operation.h"
#include "core/settings.h"
#include "core/windows/hourglass.h"
#include "core/working_state.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <unistd.h>

namespace brevane {

namespace {

constexpr int kPrinterError = 482;

const QString kPrinterKey = QStringLiteral("Printer");
const QString kPrintToFileKey = QStringLiteral("PrintToFile");

QPageLayout::Orientation qtOrientation(int o) {
    return o == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The bytes of a PDF on their way into a file of the program's own, gathered into large
// writes. The first write the disk refuses is kept with its cause (errno), and every write
// after it is refused at once.
class FileOutput : public QIODevice {
public:
    explicit FileOutput(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    // errno of the refused write; 0 while every write was taken.
    int failure() const { return failure_; }
    // Hands what is gathered to the file; false when the disk refused it.
    bool flushAll() {
        for (qsizetype done = 0; done < pending_.size() && failure_ == 0;) {
            const ssize_t n = ::write(fd_, pending_.constData() + done, static_cast<size_t>(pending_.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failure_ = n < 0 ? errno : ENOSPC;
            else done += n;
        }
        pending_.clear();
        return failure_ == 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failure_) return -1;
        pending_.append(data, size);
        if (pending_.size() >= kGathered && !flushAll()) return -1;
        return size;
    }

private:
    static constexpr qsizetype kGathered = 256 * 1024;
    int fd_;
    int failure_ = 0;
    QByteArray pending_;
};

// Paints the page in hand and those the source hands on, each in its own orientation, on a
// printer or a PDF of that resolution. Before each next page, goOn says whether to go on;
// false when the device refused a new page.
bool paintPages(QPagedPaintDevice& device, int resolution, QPainter& painter, PrintedPage& page, PageSource& pages,
                const std::function<bool()>& goOn) {
    const QFont font = QtPrinter::printFont();
    painter.setFont(font);
    const QFontMetricsF fm(font, &device);
    const qreal lineHeight = fm.lineSpacing();
    bool first = true;
    do {
        // A long print paints page after page for a minute or more: the windows paint between
        // its pages, and the progress shows.
        YieldToWindows();
        if (!first) {
            if (!goOn()) return true;
            device.setPageOrientation(qtOrientation(page.orientation));
            if (!device.newPage()) return false;
        }
        first = false;
        // A page holds what its print file page holds: a page that would overflow the
        // paper is drawn smaller rather than spilling onto a page of its own.
        const QRectF area = device.pageLayout().paintRectPixels(resolution);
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
    return true;
}

}  // namespace

QtPrinter::QtPrinter(const QString& pdfName) : toPdf_(true) { nameOpenReportsPdfs(pdfName); }

bool QtPrinter::isAvailable() {
    if (toPdf_) return true;
    if (!printerName_.isEmpty() && !QPrinterInfo::printerInfo(printerName_).isNull()) return true;
    return !QPrinterInfo::defaultPrinter().isNull() || !QPrinterInfo::availablePrinters().isEmpty();
}

QString QtPrinter::ownPdfName(const QString& reportPath) {
    QString stem = QFileInfo(reportPath).fileName();
    if (stem.endsWith(QLatin1String(".CRF"), Qt::CaseInsensitive)) stem.chop(4);
    return QDir(folderOfPath(reportPath)).filePath(stem + QStringLiteral(".pdf"));
}

namespace {

// The name PDFs are named after when nothing was typed for the report open now.
QString untypedPdfName(const QString& printFile) {
    if (ws().isOpen()) return QtPrinter::ownPdfName(ws().CrfPath);
    if (!printFile.isEmpty()) return QDir(folderOfPath(printFile)).filePath(QStringLiteral("print.pdf"));
    return QDir(ReportDialogFolder()).filePath(QStringLiteral("print.pdf"));
}

}  // namespace

void QtPrinter::nameOpenReportsPdfs(const QString& name) {
    typed_.reset();
    if (name.isEmpty()) return;
    const QString folder = ws().isOpen() ? ws().CrfFolder : QDir::currentPath();
    const QString full = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
    if (full == untypedPdfName({})) return;
    typed_ = TypedName{OpenReportSerial(), ws().CrfPath, full};
}

QString QtPrinter::pdfNameNow(const QString& printFile) const {
    if (typed_ && typed_->serial == OpenReportSerial() && typed_->report == ws().CrfPath) return typed_->name;
    return untypedPdfName(printFile);
}

namespace {

// The base name of the whole report's print file ("12-3456", of "12-3456.PRT"); empty where no
// report is open or its provider number names no print.
QString wholeReportPrintBase() {
    if (!ws().isOpen() || !IsStoredProviderNumber(ws().ProviderNumber)) return {};
    return ws().ProviderNumber;
}

}  // namespace

QString QtPrinter::pdfOfPrintNow(const QString& printBase) const {
    return pdfFileFor(pdfNameNow(), printBase + QStringLiteral(".prt"));
}

QString QtPrinter::wholeReportPdfNow() const {
    const QString base = wholeReportPrintBase();
    return base.isEmpty() ? pdfNameNow() : pdfOfPrintNow(base);
}

QString QtPrinter::pdfNameOf(const QString& given) {
    const QString base = wholeReportPrintBase();
    const QString ending = QStringLiteral(" - ") + base + QStringLiteral(".pdf");
    if (base.isEmpty() || !given.endsWith(ending, Qt::CaseInsensitive) || given.size() == ending.size()) return given;
    return given.left(given.size() - ending.size()) + QStringLiteral(".pdf");
}

void QtPrinter::showChoiceIn(QPrinter& dialogPrinter) const {
    if (toPdf_) {
        dialogPrinter.setOutputFormat(QPrinter::PdfFormat);
        dialogPrinter.setOutputFileName(wholeReportPdfNow());
    } else if (!printerName_.isEmpty()) {
        dialogPrinter.setPrinterName(printerName_);
    }
}

void QtPrinter::takeChoiceFrom(const QPrinter& dialogPrinter) {
    if (dialogPrinter.outputFormat() == QPrinter::PdfFormat) {
        // A PDF file without a name is no choice: the prints keep going where they went.
        if (dialogPrinter.outputFileName().isEmpty()) return;
        toPdf_ = true;
        nameOpenReportsPdfs(pdfNameOf(dialogPrinter.outputFileName()));
        return;
    }
    toPdf_ = false;
    typed_.reset();
    printerName_ = dialogPrinter.printerName();
}

void QtPrinter::remember() const {
    UpdateSettings(setting::kPrintApplication, setting::kPrinting,
                   {{kPrinterKey, printerName_},
                    {kPrintToFileKey, toPdf_ ? QStringLiteral("True") : QStringLiteral("False")}});
}

std::shared_ptr<QtPrinter> QtPrinter::remembered() {
    const auto kept = [](const QString& key) {
        return GetSetting(setting::kPrintApplication, setting::kPrinting, key, QString());
    };
    auto chosen = std::make_shared<QtPrinter>();
    // An earlier version kept the path of one PDF here: that too was the choice of PDF files.
    const QString toFile = kept(kPrintToFileKey);
    chosen->setPrintsToPdf(!toFile.isEmpty() && toFile != QLatin1String("False"));
    const QString name = kept(kPrinterKey);
    if (!name.isEmpty() && !QPrinterInfo::printerInfo(name).isNull()) chosen->setPrinterName(name);
    return chosen;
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

QString QtPrinter::pdfFileFor(const QString& chosen, const QString& printFile) {
    QString stem = chosen;
    if (stem.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) stem.chop(4);
    return stem + QStringLiteral(" - ") + QFileInfo(printFile).completeBaseName() + QStringLiteral(".pdf");
}

void QtPrinter::printPages(const PrintJob& job, PageSource& pages) {
    written_.clear();
    PrintedPage page;
    if (!pages.next(page)) return;
    if (toPdf_) {
        printToPdf(job, page, pages);
        return;
    }
    QPrinter printer(job.highQuality ? QPrinter::HighResolution : QPrinter::ScreenResolution);
    if (!printerName_.isEmpty()) printer.setPrinterName(printerName_);
    if (!printer.isValid()) throw PrintFailure(kPrinterError, QStringLiteral("The printer is not available."));
    printer.setDocName(QFileInfo(job.documentName).fileName());
    // A printer that refuses a setting keeps its own value.
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer.setPageOrientation(qtOrientation(page.orientation));

    const Hourglass busy;
    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintFailure(kPrinterError, QStringLiteral("The printer could not start the document %1.")
                                              .arg(QFileInfo(job.documentName).fileName()));
    if (!paintPages(printer, printer.resolution(), painter, page, pages, [] { return true; })) {
        painter.end();
        throw PrintFailure(kPrinterError, QStringLiteral("The printer refused a new page."));
    }
    if (!painter.end()) throw PrintFailure(kPrinterError, QStringLiteral("The printer could not finish the document."));
}

void QtPrinter::printToPdf(const PrintJob& job, PrintedPage& page, PageSource& pages) {
    const QString pdf = pdfFileFor(pdfNameNow(job.documentName), job.documentName);
    const QString named = QStringLiteral("The PDF file ") + QDir::toNativeSeparators(pdf);
    // A folder gone before the PDF or while it was written (a stick pulled while the pages went
    // out) is told as such, not by what the system answered the write or the rename. A disk that
    // refused a step is told with what the preparer does about it.
    const auto notWritten = [&](const QString& why, bool diskRefused = true) {
        const QString gone = PrintFolderRefusal(pdf);
        const QString cause = !gone.isEmpty() ? gone
                              : diskRefused   ? why + QStringLiteral(".  ") + WriteFailureStepFor(why)
                                              : why;
        return PrintFailure(kPrinterError, QStringLiteral("%1 could not be written: %2").arg(named, cause));
    };
    if (!PrintFolderRefusal(pdf).isEmpty()) throw notWritten({}, false);
    // What stands under the name is replaced only by a whole PDF, and only when it is a file.
    if (const QString kind = NonFileKindAt(pdf); !kind.isEmpty())
        throw PrintFailure(kPrinterError, NotReplacedText(named, kind));
    QString why;
    const std::unique_ptr<FileLock> beside = BesideFile::create(pdf, QStringLiteral("part"), &why);
    if (!beside) throw notWritten(why);
    // Whatever stops the PDF before it takes its name, nothing of it stays beside the name (what
    // cannot be removed stays named by its journal, for the next look).
    auto removeBeside = qScopeGuard([&] { beside->removeIfOurs(); });
    FileOutput out(beside->descriptor());

    QPdfWriter writer(&out);
    writer.setResolution(job.highQuality ? 1200 : 96);
    writer.setTitle(QFileInfo(job.documentName).fileName());
    writer.setCreator(QStringLiteral("Brevane 2088"));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    writer.setPageOrientation(qtOrientation(page.orientation));

    const Hourglass busy;
    QPainter painter;
    if (!painter.begin(&writer)) throw notWritten(WriteFailureText(out.failure() ? out.failure() : EIO));
    // A disk that refuses a write stops the print at that page: the rest could not be kept.
    const bool whole = paintPages(writer, writer.resolution(), painter, page, pages, [&] { return out.failure() == 0; });
    const bool ended = painter.end();
    if (!out.flushAll() || out.failure()) throw notWritten(WriteFailureText(out.failure()));
    // A page the PDF would not take leaves it cut short, however well the disk took the rest.
    if (!whole) throw notWritten(QStringLiteral("the PDF could not take a new page"), false);
    if (!ended) throw notWritten(QStringLiteral("the PDF could not be finished"), false);
    beside->setMode(FileLock::newFileMode());
    if (!beside->renameOver(pdf, &why)) throw notWritten(why);
    removeBeside.dismiss();
    // The PDF stands whole under its name, which a power cut may yet take from it.
    if (const int error = beside->nameNotMadeSure(); error != 0)
        throw PrintFailure(kPrinterError,
                           QStringLiteral("The name of the PDF file %1 could not be made sure of on the disk: %2.  %3")
                               .arg(QDir::toNativeSeparators(pdf), WriteFailureText(error), WriteFailureStep(error)));
    written_ = pdf;
}

}  // namespace brevane
