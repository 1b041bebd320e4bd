#pragma once

#include "core/identity_checks.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace brevane {

// The provider-information dialog: the provider number, the fiscal-year dates and the
// facility name of the open report file, changed in the file itself (Save) or in a copy that
// then becomes the open report file (Save As). Opened modally by the S Part I edit window,
// with which it registers itself.
class frmCRFEditKey : public QDialog {
    Q_OBJECT
public:
    explicit frmCRFEditKey(QWidget* parent = nullptr);

    // The save dialog of Save As; returns the chosen path, empty when cancelled. Tests set it.
    std::function<QString()> chooseFile;

    // While a new report is being built the report has no name of its own yet: Save As is
    // not offered.
    void setSaveAsAllowed(bool on);

    QLineEdit* txtProviderNum() const { return txtProviderNum_; }
    QLineEdit* txtFYStart() const { return txtFYStart_; }
    QLineEdit* txtFYEnd() const { return txtFYEnd_; }
    QLineEdit* txtFacilityName() const { return txtFacilityName_; }
    QPushButton* cmdSave() const { return cmdSave_; }
    QPushButton* cmdSaveAs() const { return cmdSaveAs_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // The checks of Save and Save As; rewrites the boxes into their stored form and puts
    // the focus on the box at fault.
    bool ValidateProviderInfo();
    // The buttons. Each returns true when the dialog has done its work and closed.
    bool save();
    bool saveAs();

    // What leaving each box does.
    void leaveProviderNumber();
    void leaveFyStart();
    void leaveFyEnd();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool writeAndClose(const IdentityEntries& e);
    IdentityEntries entries() const;
    void setEntries(const IdentityEntries& e);
    void setButtonsEnabled(bool on);

    QLineEdit* txtProviderNum_ = nullptr;
    QLineEdit* txtFYStart_ = nullptr;
    QLineEdit* txtFYEnd_ = nullptr;
    QLineEdit* txtFacilityName_ = nullptr;
    QPushButton* cmdSaveAs_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    bool saveAsAllowed_ = true;
};

}  // namespace brevane
