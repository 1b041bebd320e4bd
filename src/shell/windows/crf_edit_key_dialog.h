#pragma once

#include "shell/windows/identity_form.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace brevane {

// The provider-information dialog: the provider number, the fiscal-year dates and the
// facility name of the open report file, changed in the file itself (Save) or in a copy that
// then becomes the open report file (Save As). Opened modally by the S Part I edit window,
// with which it registers itself.
class frmCRFEditKey : public IdentityForm {
    Q_OBJECT
public:
    explicit frmCRFEditKey(QWidget* parent = nullptr);

    // The save dialog of Save As; returns the chosen path, empty when cancelled. Tests set it.
    std::function<QString()> chooseFile;

    // While a new report is being built the report has no name of its own yet: Save As is
    // not offered.
    void setSaveAsAllowed(bool on);

    QPushButton* cmdSave() const { return cmdSave_; }
    QPushButton* cmdSaveAs() const { return cmdSaveAs_; }

    // The checks of Save and Save As; rewrites the boxes into their stored form and puts
    // the focus on the box at fault.
    bool ValidateProviderInfo();
    // The buttons. Each returns true when the dialog has done its work and closed.
    bool save();
    bool saveAs();

    // Leaving a date box that holds no date says so; leaving the start puts the default end
    // in an end box that holds no date.
    void leaveFyStart() override;
    void leaveFyEnd() override;

private:
    // Writes the provider information into the open report and closes; copiedFrom: the report
    // Save As has just copied into it, empty for Save. A failure is told and the dialog stays.
    bool writeAndClose(const IdentityEntries& e, const QString& copiedFrom = {});
    void setButtonsEnabled(bool on);

    QPushButton* cmdSaveAs_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    bool saveAsAllowed_ = true;
};

}  // namespace brevane
