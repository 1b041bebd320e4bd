#pragma once

#include "shell/new_report.h"
#include "shell/windows/identity_form.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace brevane {

// The new-report dialog: the provider number, the fiscal-year dates and the facility name
// of a new cost report file. Create checks them, asks for the file's name and has the
// builder make the file; the dialog closes afterwards. When the builder made no report (the
// folder chosen takes no file), run shows it again with everything typed.
class frmCreateNewCRF : public IdentityForm {
    Q_OBJECT
public:
    explicit frmCreateNewCRF(QWidget* parent = nullptr);

    // The save dialog "Name New Cost Report File (CRF)"; returns the chosen path, empty when
    // cancelled. It starts where report dialogs start, and once a name was chosen in this dialog,
    // at that name in its folder. Tests set it.
    std::function<QString()> chooseFile;
    // The modal S Part I edit of the build; by default the S Part I edit window.
    std::function<void()> editSp1;
    // Told the builder's result once a file was made (the main window shows it).
    std::function<void(const NewReportResult&)> created;

    QLineEdit* txtFormNum() const { return txtFormNum_; }
    QPushButton* cmdCreate() const { return cmdCreate_; }

    // Runs the dialog modally until a report was made or the preparer gave up; its result.
    int run();
    // The Create button: the checks, then the builder. False when a check refused (the
    // dialog stays open) ; true when the dialog has closed, to come back (run) when the
    // builder made no report.
    bool create();
    // Leaving a date box shows a date in its short form; leaving the start fills an empty end.
    void leaveFyStart() override;
    void leaveFyEnd() override;

    // The sample a debug session starts with.
    static IdentityEntries debugSample();

private:
    void setButtonsEnabled(bool on);
    // Where the save dialog starts: a folder, or the path last chosen.
    QString saveDialogStart() const;

    QLineEdit* txtFormNum_ = nullptr;
    QPushButton* cmdCreate_ = nullptr;
    bool comesBack_ = false;
    QString lastChosen_;  // the path last chosen in the save dialog
};

}  // namespace brevane
