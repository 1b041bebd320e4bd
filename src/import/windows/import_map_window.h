#pragma once

#include "import/cost_center_mapping.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace brevane {

// Step 2 of the import wizard: this file's cost centers, each with the other file's cost
// center it receives, chosen cell by cell from a list of those not yet paired. The grid
// shows and edits the mapping, which the copies read; Next runs the import.
class frmImportMap : public QWidget {
    Q_OBJECT
public:
    explicit frmImportMap(QWidget* parent = nullptr);

    const CostCenterMapping& mapping() const { return mapping_; }
    QTableWidget* grid() const { return grdCCs_; }
    QComboBox* combo() const { return cboFlex_; }

    // Opens the list over the import cell of a row (0 is this file's first cost center).
    void showCellCombo(int row);
    // Takes the list's choice into the cell and hides the list; nothing while it is hidden.
    void commitCellCombo();

    void back();
    // Runs the import of the worksheets checked in step 1.
    void next();

    // The window opens at its designed size inside the container.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void showRow(int row);
    // The list's current entry becomes the row's cell: its import cost center, or "(None)".
    void showCellInCombo(int row);
    void layoutGrid();

    CostCenterMapping mapping_;
    int editedRow_ = -1;
    QPushButton* cmdBack_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
    QLabel* lblCurrentCRF_ = nullptr;
    QLabel* lblImportCRF_ = nullptr;
    QTableWidget* grdCCs_ = nullptr;
    QComboBox* cboFlex_ = nullptr;
};

// The progress of a run: the worksheet being copied and how many are done.
class frmImportProgress : public QWidget {
    Q_OBJECT
public:
    explicit frmImportProgress(QWidget* parent = nullptr);
    void start(int count);
    void report(int done, const QString& item);

private:
    QLineEdit* tbMsg_ = nullptr;
    QProgressBar* pbWrkshts_ = nullptr;
};

}  // namespace brevane
