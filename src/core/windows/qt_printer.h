#pragma once

#include "core/print/print_engine.h"

#include <QFont>
#include <QString>

class QPrinter;

namespace brevane {

// Prints pages with QPainter on a QPrinter: the system's default printer, or a PDF file.
// Font "Courier New" where it is installed, else a monospace face; 7 points, bold. Each
// page takes its own orientation. High quality prints at the printer's high resolution.
class QtPrinter : public PrinterPort {
public:
    QtPrinter() = default;
    // Prints into a PDF file (US letter pages) instead of a printer.
    explicit QtPrinter(QString pdfPath) : pdfPath_(std::move(pdfPath)) {}

    bool isAvailable() override;
    void print(const PrintJob& job) override;
    // Paints each page as it comes, so that only the page in hand is held.
    void printPages(const PrintJob& job, PageSource& pages) override;

    // The printer chosen in Printer Setup; empty is the system's default printer.
    void setPrinterName(const QString& name) { printerName_ = name; }
    const QString& printerName() const { return printerName_; }
    // The PDF file every print goes to; empty when prints go to a printer.
    const QString& pdfPath() const { return pdfPath_; }

    // Printer Setup: shows the current choice in the dialog's printer, and takes the choice
    // made there, a system printer or "Print to File (PDF)" with its file name.
    void showChoiceIn(QPrinter& dialogPrinter) const;
    void takeChoiceFrom(const QPrinter& dialogPrinter);

    // The print font: a face whose name contains "COURIER NEW", else a monospace one.
    static QFont printFont();

private:
    QString pdfPath_;
    QString printerName_;
};

}  // namespace brevane
