#pragma once

#include "core/print/print_engine.h"

#include <QFont>
#include <QString>

#include <memory>

class QPrinter;

namespace brevane {

// Prints pages with QPainter on a QPrinter (the system's default printer) or into PDF files.
// Font "Courier New" where it is installed, else a monospace face; 7 points, bold. Each
// page takes its own orientation. High quality prints at the printer's high resolution.
class QtPrinter : public PrinterPort {
public:
    QtPrinter() = default;
    // Prints into PDF files (US letter pages) instead of a printer: each print file's job into
    // a file of its own named after the chosen one (pdfFileFor).
    explicit QtPrinter(QString pdfPath) : pdfPath_(std::move(pdfPath)) {}

    bool isAvailable() override;
    void print(const PrintJob& job) override;
    // Paints each page as it comes, so that only the page in hand is held. A PDF file is
    // written beside its name and takes the name only once whole: a failure (a full disk)
    // names the file and the cause, and leaves what stood under the name as it was.
    void printPages(const PrintJob& job, PageSource& pages) override;
    QString writtenFile() const override { return written_; }

    // The PDF file of a print file's job: the chosen name without its ".pdf", " - ", the print
    // file's name without its extension, ".pdf" ("out.pdf" and "12-3456.PRT" make
    // "out - 12-3456.pdf"), so that a job replaces only its own earlier PDF.
    static QString pdfFileFor(const QString& chosen, const QString& printFile);

    // The printer chosen in Printer Setup; empty is the system's default printer.
    void setPrinterName(const QString& name) { printerName_ = name; }
    const QString& printerName() const { return printerName_; }
    // The PDF file chosen for the prints (each job's file is named after it); empty when
    // prints go to a printer.
    const QString& pdfPath() const { return pdfPath_; }

    // Printer Setup: shows the current choice in the dialog's printer, and takes the choice
    // made there, a system printer or "Print to File (PDF)" with its file name.
    void showChoiceIn(QPrinter& dialogPrinter) const;
    void takeChoiceFrom(const QPrinter& dialogPrinter);

    // The choice of Printer Setup lasts from run to run: it is kept in the settings beside
    // "PrintQuality" (application "Brevane", section "Printing"), the PDF file chosen under
    // "PrintToFile" (empty when prints go to a printer) and the system printer under "Printer"
    // (empty for the system's default). remember() keeps the current choice; remembered() is the
    // printer of the last choice kept, a printer the system no longer has being its default.
    void remember() const;
    static std::shared_ptr<QtPrinter> remembered();

    // The print font: a face whose name contains "COURIER NEW", else a monospace one.
    static QFont printFont();

private:
    void printToPdf(const PrintJob& job, PrintedPage& page, PageSource& pages);

    QString pdfPath_;
    QString printerName_;
    QString written_;
};

}  // namespace brevane
