#include "shell/windows/create_new_crf_dialog.h"

#include "core/failure_text.h"
#include "core/ports.h"
#include "core/settings.h"
#include "core/windows/hourglass.h"
#include "core/windows/modal_windows.h"
#include "core/working_state.h"
#include "shell/report_file.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace brevane {

namespace {

int sayInBox(const QString& text, int buttons, const QString& title) {
    return services().ui->messageBox(text, buttons, title);
}

}  // namespace

IdentityEntries frmCreateNewCRF::debugSample() {
    return {QStringLiteral("00-7100"), QStringLiteral("4/1/04"), QStringLiteral("3/31/05"),
            QStringLiteral("Debug Sample Rehab Center")};
}

frmCreateNewCRF::frmCreateNewCRF(QWidget* parent)
    : IdentityForm(QStringLiteral("frmCreateNewCRF"), QStringLiteral("Create A New Cost Report File [\"CRF\"]"),
                   IdentityDialog::NewReport, sayInBox, parent) {
    setModal(true);

    txtFormNum_ = IdentityBox(this, "txtFormNum", 0, true);
    txtFormNum_->setText(QStringLiteral("2088"));
    txtFormNum_->setReadOnly(true);
    txtFormNum_->setEnabled(false);
    cmdCreate_ = new QPushButton(QStringLiteral("C&reate"), this);
    cmdCreate_->setObjectName(QStringLiteral("cmdCreate"));
    cmdCreate_->setDefault(true);
    layOut({{"Form #:", txtFormNum_}, {"Provider #:", txtProviderNum()}, {"F/Y Start:", txtFYStart()},
            {"F/Y End:", txtFYEnd()}, {"Facility Name:", txtFacilityName()}},
           {cmdCreate_});
    // A failure nobody caught is said, and the dialog takes its buttons again.
    connect(cmdCreate_, &QPushButton::clicked, this, [this] {
        if (!RunReportingFailure([this] { create(); })) setButtonsEnabled(true);
    });

    if (ws().DebugMode) setEntries(debugSample());

    chooseFile = [this] {
        // The replacing question is the program's own, asked once the name is complete.
        return ChooseFileToSave(this, QStringLiteral("Name New Cost Report File (CRF)"), saveDialogStart(),
                                QStringLiteral("Cost Report Files (*.CRF *.crf)"), ReplaceQuestion::CallerAsks,
                                QStringLiteral("CRF"));
    };
    editSp1 = [] { ShowEditSp1Modal(); };
}

void frmCreateNewCRF::leaveFyStart() {
    const auto start = ReadDate(txtFYStart()->text());
    if (!start) return;
    txtFYStart()->setText(ShortDate(*start));
    if (txtFYEnd()->text().trimmed().isEmpty()) txtFYEnd()->setText(ShortDate(DefaultFiscalYearEnd(*start)));
}

void frmCreateNewCRF::leaveFyEnd() {
    if (const auto end = ReadDate(txtFYEnd()->text())) txtFYEnd()->setText(ShortDate(*end));
}

QString frmCreateNewCRF::saveDialogStart() const {
    if (lastChosen_.isEmpty()) return ReportDialogFolder();
    // Asked again (no report was made there, or the file there was not to be replaced), the
    // dialog offers the name last chosen in its folder; a folder gone since would be taken by the
    // dialog for a name, so the name is offered where report dialogs start.
    const QFileInfo chosen(lastChosen_);
    if (chosen.absoluteDir().exists()) return chosen.absoluteFilePath();
    return QDir(ReportDialogFolder()).filePath(chosen.fileName());
}

void frmCreateNewCRF::setButtonsEnabled(bool on) {
    cmdCreate_->setEnabled(on);
    cmdCancel()->setEnabled(on);
}

int frmCreateNewCRF::run() {
    int result = QDialog::Rejected;
    do {
        comesBack_ = false;
        result = RunModal(*this);
    } while (comesBack_);
    return result;
}

bool frmCreateNewCRF::create() {
    comesBack_ = false;
    setButtonsEnabled(false);
    IdentityEntries e;
    if (!checkEntries(e)) {
        setButtonsEnabled(true);
        return false;
    }

    const QString path = ChooseReportSaveTarget(
        [this] {
            const QString chosen = chooseFile ? chooseFile() : QString();
            if (!chosen.isEmpty()) lastChosen_ = chosen;
            return chosen;
        },
        QStringLiteral("Name New Cost Report File (CRF)"));
    if (!path.isEmpty()) {
        NewReportRequest request;
        request.path = path;
        request.identity = {txtFormNum_->text().left(4), e.providerNumber, ReadDate(e.fyStart).value_or(QDate()),
                            ReadDate(e.fyEnd).value_or(QDate()), e.facilityName};
        request.editSp1 = editSp1;
        hide();
        NewReportResult result;
        {
            const Hourglass building;
            result = CreateNewCrf(request);
        }
        // The next report dialog starts where the new report is.
        if (result.created) RememberReportFolder(path);
        if (result.created && created) created(result);
        // What was typed here is all there is of the report: after the builder's word on why
        // it made none, the dialog comes back with it, for another folder or name.
        comesBack_ = !result.created;
    }
    setButtonsEnabled(true);
    done(path.isEmpty() || comesBack_ ? QDialog::Rejected : QDialog::Accepted);
    return true;
}

}  // namespace brevane
