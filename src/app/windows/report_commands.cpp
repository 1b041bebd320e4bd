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
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QTimer>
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

// Printer Setup: the system's print dialog, which only chooses where prints go. Nothing is written
// when it is accepted, so the file named there is not looked at then (the dialog would ask whether
// to overwrite the PDF of the last print, which only the next print replaces, and make an empty
// file where none stands to see whether it can): the print itself says what it finds there. Under
// the name, a line says which PDFs the prints write with it.
class PrinterSetupDialog : public QPrintDialog {
public:
    PrinterSetupDialog(QPrinter* printer, QWidget* parent, const QtPrinter* pdfs) : QPrintDialog(printer, parent) {
        name_ = findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!pdfs || !name_) return;
        auto* grid = qobject_cast<QGridLayout*>(name_->parentWidget() ? name_->parentWidget()->layout() : nullptr);
        if (!grid) return;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(name_), &row, &column, &rows, &columns);
        // Wide enough to show a name in a folder of its own whole.
        name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 56);
        note_ = new QLabel(name_->parentWidget());
        note_->setObjectName(QStringLiteral("pdfNames"));
        note_->setWordWrap(true);
        grid->addWidget(note_, grid->rowCount(), column, 1, -1);
        const auto say = [this] {
            const QString stem = QFileInfo(QtPrinter::pdfNameOf(name_->text())).completeBaseName();
            note_->setText(QStringLiteral("Print Entire CRF writes this file; a worksheet printed alone writes one of its "
                                          "own beside it (\"%1 - A.pdf\", ...).")
                               .arg(stem));
            note_->setVisible(name_->isEnabled() && ws().isOpen());
            // Shown once the dialog is up (PDF chosen after a printer), the line needs room the
            // dialog was not laid out for: it grows to show it whole.
            if (isVisible())
                QTimer::singleShot(0, this, [this] {
                    if (QLayout* l = layout()) l->activate();
                    resize(size().expandedTo(sizeHint()));
                });
        };
        connect(name_, &QLineEdit::textChanged, this, say);
        name_->installEventFilter(this);
        say();
        sayNote_ = say;
        // OK runs the dialog's own checks of what it shows, all but that of the file named.
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
            connect(buttons, &QDialogButtonBox::accepted, this, [this] { checkedAccept(); });
        }
    }

    // Accepts as the dialog's OK does, without looking at the file named.
    void checkedAccept() {
        const QPointer<QLineEdit> name = name_;
        const bool named = name && name->isEnabled();
        // The dialog's checks pass over a name it does not take input for.
        if (named) name->setEnabled(false);
        if (!QMetaObject::invokeMethod(this, "_q_checkFields")) accept();
        if (named && name) name->setEnabled(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == name_ && event->type() == QEvent::EnabledChange && sayNote_) sayNote_();
        return QPrintDialog::eventFilter(watched, event);
    }

private:
    QLineEdit* name_ = nullptr;
    QLabel* note_ = nullptr;
    std::function<void()> sayNote_;
};

}  // namespace

void PrinterSetupCommand(frmMain& w) {
    auto* welcome = w.findChild<QGroupBox*>(QStringLiteral("fraWelcome"));
    const bool welcomeShown = welcome && !welcome->isHidden();
    if (welcome) welcome->hide();
    auto* qtPrinter = dynamic_cast<QtPrinter*>(&printer());
    QPrinter chosen;
    if (qtPrinter) qtPrinter->showChoiceIn(chosen);
    PrinterSetupDialog dialog(&chosen, &w, qtPrinter);
    dialog.setObjectName(QStringLiteral("cdlMain"));
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    // The dialog only chooses where prints go: nothing is printed when it is accepted.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->setText(QStringLiteral("OK"));
    // Where prints go to a printer, "Print to File (PDF)" offers the open report's own: the PDF
    // Print Entire CRF would write.
    if (qtPrinter && !qtPrinter->printsToPdf()) new ProposeFileOnShow(&dialog, qtPrinter->wholeReportPdfNow());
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
