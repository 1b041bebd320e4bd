#pragma once

#include <QListWidget>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace brevane {

// A list of worksheets with a check box each, as the print selection and the import's
// choice of worksheets show them.
class CheckList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // Replaces the entries; none is checked.
    void fill(const QStringList& entries);
    QStringList entries() const;
    QStringList checkedEntries() const;
    void setChecked(int row, bool on);
    // Checks or clears every entry and makes the first one current.
    void checkAll(bool on);
};

// A window in which the preparer chooses worksheets: the check list "lbWorksheets" with its
// Select All and Clear All buttons. The print selection and the import's first step are such
// windows; each places the three controls and adds its own.
class WorksheetChoiceWindow : public QWidget {
    Q_OBJECT
public:
    // The entries in the list, and those checked, in the list's order.
    QStringList entries() const { return lbWorksheets_->entries(); }
    QStringList checkedEntries() const { return lbWorksheets_->checkedEntries(); }
    void setChecked(int row, bool on) { lbWorksheets_->setChecked(row, on); }
    CheckList* list() const { return lbWorksheets_; }

    void selectAll() { lbWorksheets_->checkAll(true); }
    void clearAll() { lbWorksheets_->checkAll(false); }

protected:
    // The buttons' tool tips say what the marks are for ("import", "printing"); the list and
    // the buttons are placed in twips, both buttons at one height.
    WorksheetChoiceWindow(const QString& purpose, QWidget* parent);
    void placeChoice(double listLeft, double listTop, double listWidth, double listHeight, double buttonsTop);

private:
    CheckList* lbWorksheets_ = nullptr;
    QPushButton* cmdSelectAll_ = nullptr;
    QPushButton* cmdClearAll_ = nullptr;
};

}  // namespace brevane
