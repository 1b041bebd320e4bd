/*
 * Starts the import wizard and decides when its windows may close. Starting shuts any earlier
 * container, has a file chosen and accepted, and only then builds step 1 in a new container. The
 * container's close timer doubles as a flag: while it runs the wizard counts as closing, and its
 * windows close without asking.
 */
#include "import/windows/import_wizard.h"

#include "core/close_forms.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/settings.h"
#include "core/windows/modal_windows.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "import/import_run.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_map_window.h"
#include "import/windows/import_worksheets_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace brevane {

void CloseContainedWindow(QWidget* w) {
    if (!w) return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->close();
    else
        w->close();
}

bool ImportWizardWindowMayClose(QWidget* closing) {
    if (ws().ImportRunning) {
        services().ui->beep();
        LogMessage(QStringLiteral("Unable to cancel import while import is in progress."), mb::Information,
                   QStringLiteral("Unable to cancel"));
        return false;
    }
    frmImportMDI* container = frmImportMDI::existing();
    if (!container || container->tmrMDIClose()->isActive()) return true;
    if (LogMessage(QStringLiteral("Are you finished importing \"%1\"?").arg(ws().ImportPath),
                   mb::YesNo | mb::Question | mb::DefaultButton2, QStringLiteral("Cancel Import?")) != mb::Yes)
        return false;
    // The timer starts before the other window is closed, because that window's closeEvent comes
    // back into this function and must find it active; otherwise the same question would appear
    // twice.
    container->startCloseTimer();
    for (QWidget* other : {static_cast<QWidget*>(container->findChild<frmImportWkshts*>()),
                           static_cast<QWidget*>(container->findChild<frmImportMap*>())})
        if (other && other != closing) CloseContainedWindow(other);
    return true;
}

bool StartImport(QWidget* dialogParent) {
    if (!ws().isOpen()) return false;
    // The wizard always starts afresh, under its own caption, with the file chosen now: an
    // earlier wizard or the print selection closes without a question.
    if (CloseWorksheetForms(false, QStringLiteral("frmImportMDI"))) return true;
    // With the timer running, the wizard's windows skip their question. Closing only schedules the
    // deletion, so the container is deleted at once: its destructor clears the pointer that
    // instance() would otherwise hand back.
    if (frmImportMDI* earlier = frmImportMDI::existing()) {
        earlier->startCloseTimer();
        if (!earlier->close()) return false;
        delete earlier;
    }
    // Set only when empty, so a dialog put in beforehand is kept.
    if (!ImportFileDialog::choose)
        ImportFileDialog::choose = [](QWidget* parent) {
            return ChooseFileToOpen(parent, QStringLiteral("Import From An Existing CRF"), ReportDialogFolder(),
                                    QStringLiteral("Cost Report Files (*.CRF *.crf)"));
        };
    // Cancelling here leaves no wizard open, as the earlier one is already gone.
    if (!ChooseImportFile([dialogParent] { return ImportFileDialog::choose(dialogParent); })) return false;

    frmImportMDI* container = frmImportMDI::instance();
    container->tmrMDIClose()->stop();
    container->setWindowTitle(QStringLiteral("CRF to CRF Import"));
    container->resize(twipsToPixels(10035), twipsToPixels(6435));
    // Step 1 reads both databases in its constructor, so it can be made only after the file has
    // been accepted.
    auto* step1 = new frmImportWkshts;
    step1->setAttribute(Qt::WA_DeleteOnClose);
    if (dialogParent) step1->setWindowIcon(dialogParent->windowIcon());
    QMdiSubWindow* sub = container->showChild(step1);
    sub->move(twipsToPixels(120), twipsToPixels(120));
    return false;
}

}  // namespace brevane
