#pragma once

#include "core/windows/report_window.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRect;

namespace brevane {

// "Allocation Statistics Links": the preparer picks a source (the salaries of worksheet A or
// a general-service cost center) and checks the cost centers that take their statistic from
// it. Every accepted check and uncheck is written to StatLinks at once; when the dialog is
// shut, the links are applied to B-1 and an open B-1 edit window shows them.
class frmStatLinks : public QDialog, public ReportWindow {
    Q_OBJECT
public:
    explicit frmStatLinks(QWidget* parent = nullptr);

    QComboBox* cboSourceCC() const { return cboSourceCC_; }
    QListWidget* lstOverheadCCs() const { return lstOverheadCCs_; }
    QListWidget* lstRecipientCCs() const { return lstRecipientCCs_; }
    QPushButton* cmdClearAll() const { return cmdClearAll_; }
    QPushButton* cmdClose() const { return cmdClose_; }
    // Removes every link of the chosen source.
    void clearAll();

    // Shutting the dialog, whichever way: the links fill and the B-1 edit window's reload.
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Sizes the dialog and places its controls for the lists as filled, within that area of
    // the screen.
    void layOut(const QRect& area);
    // The Close button across the bar on the bottom edge.
    void placeClose();
    struct CostCenter {
        double number;
        QString text;
        bool accumulated;
    };
    void sourceChosen();
    // A check or uncheck of a cost center, written to StatLinks at once.
    void checkChanged(QListWidgetItem* item);
    void writeCheck(QListWidgetItem* item);
    // Checks the recipients of the chosen source and lists them.
    void showLinks();
    // The same after a failure: the lists show what the file holds, as far as it can be read.
    void showLinksAsStored();
    double source() const;
    const CostCenter* costCenter(double number) const;

    QLabel* lblSourceCC_ = nullptr;
    QLabel* lblCostCenters_ = nullptr;
    QLabel* lblSelectedCCs_ = nullptr;
    QComboBox* cboSourceCC_ = nullptr;
    QListWidget* lstOverheadCCs_ = nullptr;
    QListWidget* lstRecipientCCs_ = nullptr;
    QPushButton* cmdClearAll_ = nullptr;
    QWidget* picButtons_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    std::vector<CostCenter> costCenters_;
    bool filling_ = false;
    bool shut_ = false;
};

// Shows the dialog modally over that window.
void ShowStatLinksDialog(QWidget* parent);

}  // namespace brevane
