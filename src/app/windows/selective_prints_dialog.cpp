#include "app/windows/selective_prints_dialog.h"

#include "core/failure_text.h"
#include "core/ports.h"
#include "core/windows/check_list.h"
#include "core/windows/form_widgets.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_wizard.h"
#include "shell/print_all.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>

namespace brevane {

frmSelectivePrints::frmSelectivePrints(QWidget* parent) : WorksheetChoiceWindow(QStringLiteral("printing"), parent) {
    setObjectName(QStringLiteral("frmSelectivePrints"));
    setWindowTitle(QStringLiteral("Select Worksheets To Be Printed"));
    setFixedSize(twipsToPixels(7620), twipsToPixels(5175));

    auto* label = new QLabel(QStringLiteral("Select the worksheets to be printed"), this);
    label->setObjectName(QStringLiteral("Label2"));
    label->setAlignment(Qt::AlignCenter);
    QFont lf = label->font();
    lf.setPointSize(12);
    lf.setBold(true);
    label->setFont(lf);
    placeTwips(label, 120, 720, 7455, 375);

    placeChoice(1800, 1080, 3975, 3885, 1920);

    cmdPrint_ = boldButton(QStringLiteral("&Print"), "cmdPrint", this, QStringLiteral("Print the select worksheets"));
    placeTwips(cmdPrint_, 5880, 0, 1725, 375);
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { RunReportingFailure([this] { printMarked(); }); });

    // Close, and Escape, shut the window as its frame's close box does; the container follows.
    cmdClose_ = boldButton(QStringLiteral("Cl&ose"), "cmdClose", this, QStringLiteral("Close this window"));
    placeTwips(cmdClose_, 5880, 4590, 1725, 375);
    connect(cmdClose_, &QPushButton::clicked, this, [this] { CloseContainedWindow(this); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { CloseContainedWindow(this); });
}

frmSelectivePrints* frmSelectivePrints::showSelection(const QIcon& icon) {
    if (frmImportMDI* open = frmImportMDI::existing())
        if (auto* shown = open->findChild<frmSelectivePrints*>(QStringLiteral("frmSelectivePrints"))) {
            ShowActive(open);
            return shown;
        }
    auto* w = new frmSelectivePrints;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowIcon(icon);
    frmImportMDI* container = frmImportMDI::instance();
    container->tmrMDIClose()->stop();
    container->setWindowTitle(QStringLiteral("Print Worksheets"));
    try {
        w->loadList();
    } catch (const std::exception& e) {
        services().ui->messageBox(QString::fromUtf8(e.what()), mb::Critical, QStringLiteral("Brevane 2088"));
    }
    container->showChild(w);
    return w;
}

void frmSelectivePrints::loadList() { list()->fill(PrintSelectionEntries()); }

void frmSelectivePrints::printMarked() {
    const QStringList marked = checkedEntries();
    if (marked.isEmpty()) return;
    // What is typed in an open worksheet window belongs in the print.
    if (!CommitAllPendingEdits()) return;
    QPointer<frmSelectivePrints> self(this);
    // The control that had the focus takes it back after the print: disabled meanwhile, it lost
    // it, and the window would take no key (Escape, the buttons' letters) until clicked.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) focused = list();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    // The dialog and the pointer come back however the print ends; a failure goes on to the
    // button's guard, which tells it.
    const auto restore = qScopeGuard([&self, &focused] {
        if (self) {
            self->setEnabled(true);
            if (focused && self->isActiveWindow()) focused->setFocus(Qt::OtherFocusReason);
        }
        QApplication::restoreOverrideCursor();
    });
    PrintSelectedWorksheets(marked);
}

void frmSelectivePrints::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted()) return;
    if (frmImportMDI* container = frmImportMDI::existing()) container->startCloseTimer();
}

}  // namespace brevane
