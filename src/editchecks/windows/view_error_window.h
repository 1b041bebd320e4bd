#pragma once

#include "core/windows/report_window.h"
#include "editchecks/error_table.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace brevane {

// "Edit Check Results": the findings of the last edit-check run (table Error), a note that
// says whether the report may be filed, Print ("CalcErrors.prt") and Build ECR. Modeless,
// one at a time; the run shows it, or reloads it when it is open.
class frmViewError : public QWidget, public ReportWindow {
    Q_OBJECT
public:
    // What the window asks of the main window: whether "Build an ECR file" may be chosen
    // now, and that command itself.
    struct MainCommand {
        std::function<bool()> enabled;
        std::function<void()> run;
    };

    explicit frmViewError(MainCommand buildEcr, QWidget* parent = nullptr);

    // Reads the findings again and sets the note and the Build ECR button from them: the red
    // note and a closed button for a non-fatal error, the note on warnings and potential errors
    // for those, no note for a clean run. Also run by the reload of the open windows.
    Q_INVOKABLE void SetGrd();
    // The reload after a new run: the window takes its own width again (unless maximised or
    // minimised), then reads the findings.
    void reload();

    QTableWidget* grid() const { return grd_; }
    QLabel* note() const { return lblNonFatal_; }
    QPushButton* buildEcrButton() const { return cmdBuildECR_; }
    QPushButton* printButton() const { return cmdPrint_; }
    QPushButton* closeButton() const { return cmdClose_; }
    const std::vector<Finding>& findings() const { return findings_; }

    // The Build ECR button follows the main window's command whenever the window is
    // activated, and stays closed while a non-fatal error is listed (save in debug mode).
    void updateBuildButton();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutForm();
    void print();

    MainCommand buildEcr_;
    std::vector<Finding> findings_;
    int longestMessage_ = 0;
    bool noteShown_ = false;
    bool nonFatal_ = false;
    QTableWidget* grd_;
    QLabel* lblNonFatal_;
    QWidget* picButtons_;
    QPushButton* cmdBuildECR_;
    QPushButton* cmdPrint_;
    QPushButton* cmdClose_;
};

// The note shown over warnings and potential errors, and the one over non-fatal errors.
QString EditCheckWarningsNote();
QString EditCheckNonFatalNote();

}  // namespace brevane
