#pragma once

#include "core/windows/check_list.h"

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace brevane {


// The choice of worksheets to print, shown inside the container frmImportMDI: one check box
// per printable worksheet (S worksheets first), Select All, Clear All, Print and Close. Print makes
// each chosen worksheet or group its own print job; the marks stay for another print.
class frmSelectivePrints : public WorksheetChoiceWindow {
    Q_OBJECT
public:
    explicit frmSelectivePrints(QWidget* parent = nullptr);

    // Shows the window inside its container, opening the container; an open one is brought
    // to the front instead.
    static frmSelectivePrints* showSelection(const QIcon& icon);

    // Fills the list from the registry; no entry is marked.
    void loadList();
    void printMarked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};

}  // namespace brevane
