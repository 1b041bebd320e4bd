#include "shell/windows/create_new_crf_dialog.h"

#include "core/failure_text.h"
#include "core/ports.h"
#include "core/working_state.h"
#include "shell/report_file.h"
#include "shell/windows/identity_form.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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

frmCreateNewCRF::frmCreateNewCRF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCreateNewCRF"));
    setWindowTitle(QStringLiteral("Create A New Cost Report File [\"CRF\"]"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    txtFormNum_ = IdentityBox(this, "txtFormNum", 0, true);
    txtFormNum_->setText(QStringLiteral("2088"));
    txtFormNum_->setReadOnly(true);
    txtFormNum_->setEnabled(false);
    txtProviderNum_ = IdentityBox(this, "txtProviderNum", 7, true);
    txtFYStart_ = IdentityBox(this, "txtFYStart", 12, true);
    txtFYEnd_ = IdentityBox(this, "txtFYEnd", 12, true);
    txtFacilityName_ = IdentityBox(this, "txtFacilityName", 0, false);

    for (QLineEdit* e : {txtProviderNum_, txtFYStart_, txtFYEnd_, txtFacilityName_}) e->installEventFilter(this);
    cmdCreate_ = new QPushButton(QStringLiteral("C&reate"), this);
    cmdCreate_->setObjectName(QStringLiteral("cmdCreate"));
    cmdCreate_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAutoDefault(false);
    LayOutIdentityForm(this,
                       {{"Form #:", txtFormNum_}, {"Provider #:", txtProviderNum_}, {"F/Y Start:", txtFYStart_},
                        {"F/Y End:", txtFYEnd_}, {"Facility Name:", txtFacilityName_}},
                       txtFacilityName_, {cmdCreate_, cmdCancel_});
    connect(cmdCreate_, &QPushButton::clicked, this, [this] {
        if (!RunReportingFailure([this] { create(); })) setButtonsEnabled(true);
    });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    if (ws().DebugMode) {
        const IdentityEntries s = debugSample();
        txtProviderNum_->setText(s.providerNumber);
        txtFYStart_->setText(s.fyStart);
        txtFYEnd_->setText(s.fyEnd);
        txtFacilityName_->setText(s.facilityName);
    }

    chooseFile = [this] {
        QFileDialog d(this, QStringLiteral("Name New Cost Report File (CRF)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setNameFilter(QStringLiteral("Cost Report Files (*.CRF *.crf)"));
        d.setDefaultSuffix(QStringLiteral("CRF"));
        d.setOption(QFileDialog::ReadOnly, false);
        // The replacing question is the program's own, asked once the name is complete.
        d.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
        return d.selectedFiles().front();
    };
    editSp1 = [] { ShowEditSp1Modal(); };
}

bool frmCreateNewCRF::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        if (auto* edit = qobject_cast<QLineEdit*>(o)) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    } else if (e->type() == QEvent::FocusOut && isVisible()) {
        if (o == txtProviderNum_) leaveProviderNumber();
        else if (o == txtFYStart_) leaveFyStart();
        else if (o == txtFYEnd_) leaveFyEnd();
    }
    return QDialog::eventFilter(o, e);
}

void frmCreateNewCRF::leaveProviderNumber() {
    QString t = txtProviderNum_->text();
    if (LeaveProviderNumber(t, sayInBox)) {
        txtProviderNum_->setText(t);
        return;
    }
    txtProviderNum_->setFocus();
}

void frmCreateNewCRF::leaveFyStart() {
    const auto start = ReadDate(txtFYStart_->text());
    if (!start) return;
    txtFYStart_->setText(ShortDate(*start));
    if (txtFYEnd_->text().trimmed().isEmpty()) txtFYEnd_->setText(ShortDate(DefaultFiscalYearEnd(*start)));
}

void frmCreateNewCRF::leaveFyEnd() {
    if (const auto end = ReadDate(txtFYEnd_->text())) txtFYEnd_->setText(ShortDate(*end));
}

void frmCreateNewCRF::setButtonsEnabled(bool on) {
    cmdCreate_->setEnabled(on);
    cmdCancel_->setEnabled(on);
}

bool frmCreateNewCRF::create() {
    setButtonsEnabled(false);
    IdentityEntries e{txtProviderNum_->text(), txtFYStart_->text(), txtFYEnd_->text(), txtFacilityName_->text()};
    const IdentityField bad = ValidateIdentityEntries(e, IdentityDialog::NewReport, sayInBox);
    txtProviderNum_->setText(e.providerNumber);
    txtFYStart_->setText(e.fyStart);
    txtFYEnd_->setText(e.fyEnd);
    if (bad != IdentityField::None) {
        switch (bad) {
        case IdentityField::ProviderNumber: txtProviderNum_->setFocus(); break;
        case IdentityField::FyStart: txtFYStart_->setFocus(); break;
        case IdentityField::FyEnd: txtFYEnd_->setFocus(); break;
        default: txtFacilityName_->setFocus(); break;
        }
        setButtonsEnabled(true);
        return false;
    }

    const QString path = ChooseReportSaveTarget(chooseFile, QStringLiteral("Name New Cost Report File (CRF)"));
    if (!path.isEmpty()) {
        NewReportRequest request;
        request.path = path;
        request.identity = {txtFormNum_->text().left(4), e.providerNumber, ReadDate(e.fyStart).value_or(QDate()),
                            ReadDate(e.fyEnd).value_or(QDate()), e.facilityName};
        request.editSp1 = editSp1;
        hide();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const NewReportResult result = CreateNewCrf(request);
        QApplication::restoreOverrideCursor();
        if (result.created && created) created(result);
    }
    setButtonsEnabled(true);
    done(path.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    return true;
}

}  // namespace brevane
