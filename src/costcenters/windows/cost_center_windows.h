#pragma once

#include "core/windows/worksheet_window.h"
#include "costcenters/cost_center_editor_rules.h"

#include <QDialog>
#include <QElapsedTimer>

#include <set>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace brevane {

// The cost-center windows, opened under the item code "CCs": the editor of the list
// (frmEditCCs), its view (frmViewCCs) and the merge dialog of Delete (frmMergeInto).

// The view of the whole list, hidden lines included. Open Edit closes it before the editor
// opens.
class frmViewCCs : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewCCs(const QString& item);
};

// The merge dialog: which cost center, if any, receives the amounts of the one deleted.
class frmMergeInto : public QDialog {
    Q_OBJECT
public:
    explicit frmMergeInto(double x, QWidget* parent = nullptr);

    QPlainTextEdit* txtMsg() const { return txtMsg_; }
    QComboBox* cboCC() const { return cboCC_; }
    QPushButton* btnProceed() const { return btnProceed_; }
    QPushButton* btnCancel() const { return btnCancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Typing a cost-center number jumps the list to it: "5" goes to 5, "4.0" then "2" to 4.02.
    void jumpToTypedNumber(const QString& typed);

    double x_;
    QString typedNumber_;
    QElapsedTimer sinceTyped_;
    QPlainTextEdit* txtMsg_;
    QComboBox* cboCC_;
    QLineEdit* txtCC_;
    QPushButton* btnProceed_;
    QPushButton* btnCancel_;
};

// The editor of the list. It shows every cost center but the CORF and other-providers
// lines, locks cells by line, checks names, offers the basis and code menus, tells the worksheets
// that follow the list each statistic, and adds and deletes cost centers. It closes
// only while Administrative and General is whole and every shown cost center has a name,
// and then recounts the list into Master.
class frmEditCCs : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditCCs(const QString& item);

    void FormSetup() override;
    // Inserts cost center x into the list and the worksheets, asking the close-all question
    // once (line 4 first becomes 4.01 with componentizeAG). False when nothing changed.
    bool AddCCProcess(double x, bool componentizeAG = false);

    QToolButton* cellButton() const { return cellButton_; }
    QMenu* ButtonListBases() const { return basesMenu_; }
    QMenu* ButtonListCodes() const { return codesMenu_; }
    QGroupBox* fraAddStandard() const { return fraAddStandard_; }
    QListWidget* lstAddStandard() const { return lstAddStandard_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // The row of a line number (the first at or above it with orAbove); -1 when none.
    int rowOfLine(double line, bool orAbove = false) const;
    // Makes the row of that line current (the first at or above it with orAbove).
    void selectLine(double line, bool orAbove = false);
    // The basis menu's item i (0 to 8) and the code menu's item i (0 to 3) on the current row.
    void chooseBasis(int i);
    void chooseCode(int i);

protected:
    void addLine() override;
    void deleteLine() override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
    void afterCellUpdate(int row, int column) override;
    void afterRowSaved(int row) override;
    bool canClose() override;
    void layoutForm() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rules of the current row and column: Add and Delete, the cell button.
    void rowColChange();
    void placeCellButton();
    // Opens the cell's menu at the cell, however it was asked for, on the row's basis or code.
    void showCellMenu();
    // The worksheets that follow the list take the row's statistic labels.
    void syncRecon(int row);
    // Written with the row: a name typed that is not the list's yet (another program held the
    // file as it was typed) is carried into the list and the worksheets.
    void carryTypedName(int row);
    void addCommand();
    void deleteCommand();
    void addBack(const QString& itemText);
    void showMergeDialog(double x);
    void openViewAndClose();
    // Reloads the grid and the open view window.
    void reloadAll();
    void box(const QString& text, int buttons, const QString& title);

    QToolButton* cellButton_ = nullptr;
    CCCellButton buttonKind_ = CCCellButton::None;
    QMenu* basesMenu_ = nullptr;
    QMenu* codesMenu_ = nullptr;
    QGroupBox* fraAddStandard_ = nullptr;
    QListWidget* lstAddStandard_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    bool menuWriting_ = false;
    // Rows whose statistic labels the worksheets could not take while another program held the
    // file: they take them once the row is written.
    std::set<int> reconHeld_;
};

}  // namespace brevane
