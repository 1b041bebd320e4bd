#pragma once

#include "core/windows/check_list.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brevane {

// Step 1 of the import wizard: the worksheets live in both files, each with a check box; an
// entry says when the import does not copy its worksheet.
class frmImportWkshts : public WorksheetChoiceWindow {
    Q_OBJECT
public:
    explicit frmImportWkshts(QWidget* parent = nullptr);

    // The item codes of the entries checked, in the list's order.
    QStringList checkedItems() const;

    // Opens (or brings back) step 2 in the lower right corner of the container.
    void next();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label1_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
};

}  // namespace brevane
