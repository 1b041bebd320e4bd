#include "app/windows/report_commands.h"

#include "app/windows/selective_prints_dialog.h"
#include "core/close_forms.h"
#include "core/failure_text.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/windows/qt_printer.h"
#include "core/working_state.h"
#include "import/windows/import_mdi_window.h"
#include "shell/windows/header_lines_window.h"
#include "shell/windows/rebuild_a_dialog.h"

#include <QGroupBox>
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
    // Cancelling is no error: the printer stays as it was. "Print to File (PDF)" sends every
    // print from now on to the file named there.
    if (dialog.exec() == QDialog::Accepted && qtPrinter) qtPrinter->takeChoiceFrom(chosen);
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
        dialog.exec();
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
