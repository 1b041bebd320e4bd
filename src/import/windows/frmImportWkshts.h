#pragma once

#include "core/windows/check_list.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brevane {

// Step 1 of the import wizard: the worksheets live in both files, each with a check box.
class frmImportWkshts : public QWidget {
    Q_OBJECT
public:
    explicit frmImportWkshts(QWidget* parent = nullptr);

    // The items in the list, and those checked, in the list's order.
    QStringList entries() const;
    QStringList checkedEntries() const;
    void setChecked(int row, bool on);
    QListWidget* list() const { return lbWorksheets_; }

    void selectAll();
    void clearAll();
    // Opens (or brings back) step 2 in the lower right corner of the container.
    void next();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void markAll(bool on);

    QLabel* label1_ = nullptr;
    CheckList* lbWorksheets_ = nullptr;
    QPushButton* cmdSelectAll_ = nullptr;
    QPushButton* cmdClearAll_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace brevane
