#pragma once

#include "core/windows/worksheet_window.h"
#include "core/windows/numbered_lines_window.h"

#include <functional>

namespace brevane {

// What the worksheet A windows call outside themselves. The cost allocation sets
// applyStatLinks to the routine that writes the salaries of A (with the A-1 entries) into
// the linked B-1 statistics; while it is unset a salary change refreshes no statistic.
struct AWindowHooks {
    static inline std::function<void()> applyStatLinks;
};

// The A edit window: salaries and other costs of the lines that take entries. The Salaries
// of cost centers 1 and 2 and their sub-lines take none; a typed key there is refused with
// the locked-cell text. A saved salary refreshes the statistics linked to the salaries of A.
class frmEditA : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditA(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;

protected:
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
    void afterRowSaved(int row) override;

private:
    bool salariesChanged_ = false;
};

// The A view window: every line, the line number, group and name held in a left pane that
// stays in place while the amounts scroll.
class frmViewA : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewA(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;
};

// The A-1 edit window: reclassification lines numbered 1 to n afresh on opening, tidied
// before every load and after every save; a saved line recalculates A-1 and A while their
// view windows are open.
class frmEditA1 : public NumberedLinesEditWindow {
    Q_OBJECT
public:
    explicit frmEditA1(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;
    // The checks of a cell entry; false (after the message) refuses it.
    bool checkEntry(int row, int column, db::Value& value);

protected:
    void beforeReload() override;
    int nextNumber() override;
    void insertLine(int number) override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
    void afterRowSaved(int row) override;
};

// The A-3 edit window: per-line locks of Basis, Amount and cost center; Add and Delete of
// the sub-lines of groups 18 and 19.
class frmEditA3 : public NumberedLinesEditWindow {
    Q_OBJECT
public:
    explicit frmEditA3(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;
    void updateAddDelete() override;
    // The checks of a cell entry; false (after the message) refuses it.
    bool checkEntry(int row, int column, db::Value& value);

protected:
    void addLine() override;
    void insertLine(int) override {}  // sub-lines are numbered by group in addLine
    void closeGap(const db::Value& number) override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
};

// True when the A-3 edit window locks that column on a line of that number.
bool A3CellLocked(const db::Value& lineNum, int column);

}  // namespace brevane
