#pragma once

#include "core/print/print_engine.h"

#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class QPrinter;

namespace brevane {

// Prints pages with QPainter on a QPrinter (the system's default printer) or into PDF files.
// Font "Courier New" where it is installed, else a monospace face; 7 points, bold. Each
// page takes its own orientation. High quality prints at the printer's high resolution.
//
// "Print to File (PDF)" is a choice of PDF files, not of one file: each print of a report goes to
// a PDF named after that report in its folder ("Mercy.CRF" and "12-3456.PRT" make
// "Mercy - 12-3456.pdf"), so that two reports of one provider, or a Save As copy and its
// original, never write over each other's PDFs. A name typed in Printer Setup holds for the
// report open then only: once another report is open (Open, New, Close, Save As), prints go to
// that report's own names again.
class QtPrinter : public PrinterPort {
public:
    // Prints on the system's default printer.
    QtPrinter() = default;
    // Prints into PDF files (US letter pages). pdfName, when not empty, is taken as the name typed
    // for the report open now (nameOpenReportsPdfs).
    explicit QtPrinter(const QString& pdfName);

    bool isAvailable() override;
    void print(const PrintJob& job) override;
    // Paints each page as it comes, so that only the page in hand is held. A PDF file is
    // written beside its name and takes the name only once whole: a failure (a full disk)
    // names the file and the cause, and leaves what stood under the name as it was.
    void printPages(const PrintJob& job, PageSource& pages) override;
    QString writtenFile() const override { return written_; }

    // The PDF file of a print file's job: the name its PDFs are named after without its ".pdf",
    // " - ", the print file's name without its extension, ".pdf" ("out.pdf" and "12-3456.PRT"
    // make "out - 12-3456.pdf"), so that a job replaces only its own earlier PDF.
    static QString pdfFileFor(const QString& chosen, const QString& printFile);
    // The name a report's own PDFs are named after: its file's name without ".CRF", in its
    // folder, and ".pdf" ("/r/Mercy.CRF" makes "/r/Mercy.pdf").
    static QString ownPdfName(const QString& reportPath);

    // The printer chosen in Printer Setup; empty is the system's default printer.
    void setPrinterName(const QString& name) { printerName_ = name; }
    const QString& printerName() const { return printerName_; }
    // True when prints go into PDF files instead of a printer.
    bool printsToPdf() const { return toPdf_; }
    void setPrintsToPdf(bool on) { toPdf_ = on; }
    // A name typed for the PDFs of the report open now; it holds until another report, or none,
    // is open, or the report takes another name. A relative name is taken in the report's
    // folder. The report's own name, or an empty one, takes back a name typed earlier.
    void nameOpenReportsPdfs(const QString& name);
    // The name the PDFs of a print made now are named after: the one typed for the open report,
    // else the report's own. With no report open: the one typed while none was, else "print.pdf"
    // in the print file's folder or, for Printer Setup (no print file), in the folder of the last
    // report, else in the home folder.
    QString pdfNameNow(const QString& printFile = {}) const;
    // The PDF Print Entire CRF writes now (pdfFileFor the name above and the whole report's print
    // file, "Mercy - 12-3456.pdf"): what Printer Setup shows as its output file. The name alone
    // where no report is open, or its provider number names no print.
    QString wholeReportPdfNow() const;
    // The name the PDFs are named after, of a file name given in Printer Setup: the whole report's
    // PDF shown there ("Final - 12-3456.pdf") stands for "Final.pdf"; any other name for itself.
    static QString pdfNameOf(const QString& given);
    // The file a print of that print file (its base name: "A", "12-3456") writes now.
    QString pdfOfPrintNow(const QString& printBase) const;

    // Printer Setup: shows the current choice in the dialog's printer (PDF files with the whole
    // report's PDF as the file name), and takes the choice made there, a system printer or
    // "Print to File (PDF)" with its file name.
    void showChoiceIn(QPrinter& dialogPrinter) const;
    void takeChoiceFrom(const QPrinter& dialogPrinter);

    // The choice of Printer Setup lasts from run to run: it is kept in the settings beside
    // "PrintQuality" (application "Brevane", section "Printing"): "PrintToFile" reads "True"
    // when prints go into PDF files, and "Printer" names the system printer (empty for the
    // system's default). A name typed for a report's PDFs is not kept: the next run prints each
    // report to its own names. remember() keeps the current choice; remembered() is the printer
    // of the last choice kept, a printer the system no longer has being its default.
    void remember() const;
    static std::shared_ptr<QtPrinter> remembered();

    // The print font: a face whose name contains "COURIER NEW", else a monospace one.
    static QFont printFont();

private:
    void printToPdf(const PrintJob& job, PrintedPage& page, PageSource& pages);

    // The name typed in Printer Setup and the report it was typed for: the report open then
    // (its serial and path; an empty path when none was).
    struct TypedName {
        quint64 serial = 0;
        QString report;
        QString name;
    };

    bool toPdf_ = false;
    std::optional<TypedName> typed_;
    QString printerName_;
    QString written_;
};

}  // namespace brevane
