#pragma once

#include "core/db/value.h"
#include "core/windows/report_window.h"

#include <QWidget>

#include <utility>
#include <vector>

class QLabel;
class QPushButton;

namespace brevane {

class WorksheetGrid;
class WorksheetTableModel;

// The custom page-header lines: a grid over the three rows of HeaderLines of the report open
// when the window was made. A changed row is written when the preparer leaves it, and whatever
// is still pending when the window closes is written then, so nothing typed is lost, unless the
// preparer cancels: Cancel (and Escape) puts the lines back as they were when the window
// opened. The window exists once.
class frmHeaderLines : public QWidget, public ReportWindow {
    Q_OBJECT
public:
    explicit frmHeaderLines(QWidget* parent = nullptr);

    // Shows the window, or brings the open one to the front.
    static frmHeaderLines* showHeaderLines(const QIcon& icon);

    WorksheetGrid* grd() const { return grd_; }
    WorksheetTableModel* model() const { return model_; }

    // Update: writes what is pending, says so, and closes.
    void pressUpdate();
    // Cancel: the lines as they were when the window opened, then closes.
    void pressCancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Writes the pending row; false (after saying why) when the database refuses it.
    bool commitPending();
    void layoutButtons();

    WorksheetTableModel* model_ = nullptr;
    WorksheetGrid* grd_ = nullptr;
    QLabel* lblHeaderLines_ = nullptr;
    QWidget* picButtons_ = nullptr;
    QPushButton* cmdUpdate_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    std::vector<std::pair<db::Value, db::Value>> asOpened_;  // line number and text of each line
    bool cancelled_ = false;
};

}  // namespace brevane
