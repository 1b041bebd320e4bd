#include "shell/windows/crf_edit_key_dialog.h"

#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/settings.h"
#include "core/windows/dispatcher.h"
#include "core/windows/modal_windows.h"
#include "core/working_state.h"
#include "shell/provider_info.h"
#include "shell/report_file.h"
#include "shell/windows/main_window_port.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace brevane {

namespace {

int sayThroughLog(const QString& text, int buttons, const QString& title) { return LogMessage(text, buttons, title); }

// Save As made the copy the open report, but the new provider information could not be written
// into it: which report is open now, what it holds, and what the preparer does about it. The
// dialog stays open with what was typed, on the copy.
void tellNotSavedInCopy(const ChangeFailure& failed, const QString& original) {
    const QString copy = ws().CrfPath;
    QString cause = failed.why;
    QString mend = QStringLiteral("once the cause is put right");
    if (failed.held) {
        // The held file's own sentence would say that nothing was changed: the copy was made.
        cause = db::Database::heldFileCause(copy);
        cause[0] = cause[0].toUpper();
        cause += QLatin1Char('.');
        mend = QStringLiteral("once that program has let the file go");
    }
    QString left = ReportLeftText(QStringLiteral("as Save As made it, with the old provider information"));
    left[0] = left[0].toUpper();
    QString text = QStringLiteral("The report %1 was saved as %2, which is the report open now, but the new provider "
                                  "information could not be saved in it.\n\n%3\n\n%4.")
                       .arg(original, copy, cause, left);
    // A copy no longer on disk says what puts it there again (ReportLeftText); Save waits for that.
    if (ReportNotAtPathText().isEmpty())
        text += QStringLiteral("  Press Save in this window %1, to save the new provider information in it.").arg(mend);
    if (failed.held)
        TellHeldFile(text);
    else
        services().ui->messageBox(text, mb::Critical | mb::OkOnly,
                                  QStringLiteral("Error: Provider Information Not Saved In The Copy"));
}

const bool registered = [] {
    frmEditSp1::providerDialog() = [](QWidget* parent, bool saveAsAllowed) {
        frmCRFEditKey dialog(parent);
        dialog.setSaveAsAllowed(saveAsAllowed);
        RunModal(dialog);
    };
    return true;
}();

}  // namespace

frmCRFEditKey::frmCRFEditKey(QWidget* parent)
    : IdentityForm(QStringLiteral("frmCRFEditKey"),
                   QStringLiteral("Change Provider Information For A Cost Report File [\"CRF\"]"),
                   IdentityDialog::ProviderInfo, sayThroughLog, parent) {
    cmdSaveAs_ = new QPushButton(QStringLiteral("Save &As"), this);
    cmdSaveAs_->setObjectName(QStringLiteral("cmdSaveAs"));
    cmdSaveAs_->setDefault(true);
    cmdSave_ = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave_->setObjectName(QStringLiteral("cmdSave"));
    cmdSave_->setAutoDefault(false);
    layOut({{"Provider #", txtProviderNum()}, {"F/Y Start", txtFYStart()}, {"F/Y End", txtFYEnd()},
            {"Facility Name:", txtFacilityName()}},
           {cmdSaveAs_, cmdSave_});
    // A failure nobody caught is said, and the dialog takes its buttons again.
    connect(cmdSaveAs_, &QPushButton::clicked, this, [this] {
        if (!RunReportingFailure([this] { saveAs(); })) setButtonsEnabled(true);
    });
    connect(cmdSave_, &QPushButton::clicked, this, [this] {
        if (!RunReportingFailure([this] { save(); })) setButtonsEnabled(true);
    });

    const auto& s = ws();
    setEntries({s.ProviderNumber, ShortDate(s.FiscalYearStart), ShortDate(s.FiscalYearEnd), s.ProviderName});

    chooseFile = [this] {
        return ChooseFileToSave(this, QStringLiteral("Save Cost Report File As ..."),
                                ReportDialogFolder() + QStringLiteral("/*.CRF"),
                                QStringLiteral("Cost Report Files (*.CRF *.crf)"), ReplaceQuestion::CallerAsks);
    };
}

void frmCRFEditKey::setSaveAsAllowed(bool on) {
    saveAsAllowed_ = on;
    cmdSaveAs_->setEnabled(on);
    cmdSaveAs_->setDefault(on);
    cmdSave_->setDefault(!on);
}

void frmCRFEditKey::setButtonsEnabled(bool on) {
    cmdSave_->setEnabled(on);
    cmdSaveAs_->setEnabled(on && saveAsAllowed_);
}

void frmCRFEditKey::leaveFyStart() {
    if (txtFYStart()->text().isEmpty()) return;
    const auto start = ReadDate(txtFYStart()->text());
    if (!start) {
        services().ui->beep();
        LogMessage(QStringLiteral("Fiscal Year Start date is not a valid date."), mb::Exclamation,
                   QStringLiteral("Error: Invalid Fiscal Year Start Date"));
        txtFYStart()->setFocus();
        return;
    }
    if (!ReadDate(txtFYEnd()->text())) txtFYEnd()->setText(ShortDate(DefaultFiscalYearEnd(*start)));
}

void frmCRFEditKey::leaveFyEnd() {
    if (txtFYEnd()->text().isEmpty() || ReadDate(txtFYEnd()->text())) return;
    LogMessage(QStringLiteral("Fiscal Year End date is not a valid date."), mb::Exclamation,
               QStringLiteral("Error: Invalid Fiscal Year End Date"));
    txtFYEnd()->setFocus();
}

bool frmCRFEditKey::ValidateProviderInfo() {
    IdentityEntries e;
    return checkEntries(e);
}

bool frmCRFEditKey::writeAndClose(const IdentityEntries& e, const QString& copiedFrom) {
    if (copiedFrom.isEmpty()) {
        try {
            SaveProviderInfo(e);
        } catch (const db::DbError& err) {
            TellFailure(err, QStringLiteral("Error: Provider Information Not Saved"),
                        QStringLiteral("The provider information could not be saved: "));
            setButtonsEnabled(true);
            return false;
        }
    } else if (const ChangeFailure failed = TryChange([&e] { SaveProviderInfo(e); })) {
        tellNotSavedInCopy(failed, copiedFrom);
        setButtonsEnabled(true);
        return false;
    }
    RefreshWorksheetForm(QStringLiteral("Edit"), QStringLiteral("Sp1"));
    RefreshWorksheetForm(QStringLiteral("View"), QStringLiteral("Sp1"));
    // The other windows show the old identity in their captions and prints: they are closed.
    // The new-report dialog waits for the build and stays.
    services().windows->unloadAllExcept({QStringLiteral("frmEditCCs"), QStringLiteral("frmEditSp1"),
                                         QStringLiteral("frmViewSp1"), QStringLiteral("frmCRFEditKey"),
                                         QStringLiteral("frmCreateNewCRF")});
    accept();
    return true;
}

bool frmCRFEditKey::save() {
    setButtonsEnabled(false);
    if (!ValidateProviderInfo()) {
        setButtonsEnabled(true);
        return false;
    }
    return writeAndClose(entries());
}

bool frmCRFEditKey::saveAs() {
    if (!saveAsAllowed_) return false;
    setButtonsEnabled(false);
    // Checked once: the copy is written with exactly what was checked here.
    if (!ValidateProviderInfo()) {
        setButtonsEnabled(true);
        return false;
    }
    const IdentityEntries e = entries();
    const QString original = ws().CrfPath;
    MainWindowPort* main = TheMainWindow();
    const QString path = ChooseReportSaveTarget(chooseFile, QStringLiteral("Save Cost Report File As ..."));
    if (path.isEmpty()) {
        setButtonsEnabled(true);
        return false;
    }
    QString problem;
    if (!SaveReportFileAs(path, &problem)) {
        services().ui->beep();
        services().ui->messageBox(SaveAsFailureText(problem), mb::Critical,
                                  QStringLiteral("Error: Save As Request Failed"));
        setButtonsEnabled(true);
        return false;
    }
    try {
        SetB1ColumnKinds();
    } catch (const db::DbError&) {
        // A report without worksheet B-1 has no column kinds to read.
    }
    // The next report dialog starts where the copy is.
    RememberReportFolder(path);
    if (main) main->showReportFileMoved();
    // Every open window now works on the copy.
    RefreshOpenForms(true);
    const bool done = writeAndClose(e, original);
    if (main) main->recomputeMenus();
    return done;
}

}  // namespace brevane
