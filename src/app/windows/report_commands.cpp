#include "app/windows/report_commands.h"

#include "app/windows/selective_prints_dialog.h"
#include "core/close_forms.h"
#include "core/failure_text.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/windows/modal_windows.h"
#include "core/windows/qt_printer.h"
#include "core/working_state.h"
#include "import/windows/import_mdi_window.h"
#include "shell/windows/header_lines_window.h"
#include "shell/windows/rebuild_a_dialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace brevane {

namespace {

// The menus are worked out again once a window that held the report commands is gone.
void recomputeWhenGone(frmMain& w, QObject* window) {
    QPointer<frmMain> main(&w);
    QObject::connect(window, &QObject::destroyed, &w, [main] {
        if (main) main->recomputeMenus();
    });
}

// Puts the proposed file into the dialog's file name once the dialog has filled in its own
// (the home folder's print.pdf) as it shows.
class ProposeFileOnShow : public QObject {
public:
    ProposeFileOnShow(QWidget* dialog, QString file) : QObject(dialog), file_(std::move(file)) {
        dialog->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* name = watched->findChild<QLineEdit*>(QStringLiteral("filename"))) name->setText(file_);
        return false;
    }

private:
    QString file_;
};

}  // namespace

void PrinterSetupCommand(frmMain& w) {
    auto* welcome = w.findChild<QGroupBox*>(QStringLiteral("fraWelcome"));
    const bool welcomeShown = welcome && !welcome->isHidden();
    if (welcome) welcome->hide();
    auto* qtPrinter = dynamic_cast<QtPrinter*>(&printer());
    QPrinter chosen;
    if (qtPrinter) qtPrinter->showChoiceIn(chosen);
    QPrintDialog dialog(&chosen, &w);
    dialog.setObjectName(QStringLiteral("cdlMain"));
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    // The dialog only chooses where prints go: nothing is printed when it is accepted.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setText(QStringLiteral("OK"));
    // Where prints go to a printer, "Print to File (PDF)" offers the open report's own name.
    if (qtPrinter && !qtPrinter->printsToPdf()) new ProposeFileOnShow(&dialog, qtPrinter->pdfNameNow());
    // Cancelling is no error: the printer stays as it was. "Print to File (PDF)" sends every
    // print from now on into PDF files, the open report's named after the file named there; the
    // choice lasts until the next Printer Setup, after the program ends too.
    if (RunModal(dialog) == QDialog::Accepted && qtPrinter) {
        qtPrinter->takeChoiceFrom(chosen);
        qtPrinter->remember();
    }
    if (welcome) welcome->setVisible(welcomeShown);
}

void AddReportCommands(frmMain& w) {
    MainWindowCommands c = w.commands();
    c.printSelect = [&w] {
        RunReportingFailure([&w] {
            frmSelectivePrints::showSelection(w.windowIcon());
            if (frmImportMDI* container = frmImportMDI::existing()) recomputeWhenGone(w, container);
        });
        w.recomputeMenus();
    };
    c.rebuildWorksheet = [&w] {
        if (!ws().isOpen() || CloseWorksheetForms(false)) return;
        frmReBuild_A_Worksheet dialog(&w);
        RunModal(dialog);
        w.recomputeMenus();
    };
    c.headerLines = [&w] {
        RunReportingFailure([&w] { recomputeWhenGone(w, frmHeaderLines::showHeaderLines(w.windowIcon())); });
        w.recomputeMenus();
    };
    c.printerSetup = [&w] { PrinterSetupCommand(w); };
    w.setCommands(c);
}

}  // namespace brevane
