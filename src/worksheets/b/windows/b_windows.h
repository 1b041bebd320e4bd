#pragma once

#include "core/windows/worksheet_window.h"

#include <map>

class QPushButton;

namespace brevane {

// The text the B view gives instead of its grid while table B does not exist (after an
// import, until the next calculation makes it again).
inline const QString kBNotCalculated = QStringLiteral("Worksheet B has not been calculated yet.");

// The grid columns of worksheet B ("B") or B-1 ("B1") as the open report file has them: the
// line number and description, then every amount or statistic column in table order, each
// headed by its column number and a heading made from the cost-center list (in B-1 followed
// by the statistics links of the column). Headings are cut at 100 characters.
std::vector<ColumnSpec> BGridColumns(const QString& item, bool edit);

// What the heading of B-1's column of a cost center (its line key) tells of its statistics
// links: " [Source CC]" when it feeds another column, then " [From A]" or " [From 3.00]" for
// the first link it receives; empty without links.
QString B1LinkAnnotation(const db::Rows& links, int column);

// True when the B-1 edit window takes no statistic in that column on that line: a "Recon_"
// column, and in a "CC_" column the column's own line and every line above it, and the lines
// 1 to 2.99 in the columns of lines 1 to 2.99.
bool B1CellLocked(const QString& field, const db::Value& lineNum);

// The view windows of worksheets B and B-1: every row, line and description held in a left
// pane while the amounts scroll; the headings are made afresh at every load.
class frmViewBx : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewBx(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;

protected:
    void beforeReload() override;
};

// The B-1 edit window: the statistics of the general-service, CMHC and non-reimbursable cost
// centers. Each entry is checked (whole numbers; overrides of linked statistics and exclusions
// from accumulated-cost statistics asked about and kept with the row, written with it); after
// an entry that changes linked statistics, the next move of the current cell applies the
// links again and shows the new values, keeping its place.
class frmEditB1 : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditB1(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;
    QPushButton* cmdStatLinks() const { return cmdStatLinks_; }
    // Shows the statistics links dialog; when it closes the links are applied and the grid
    // loaded again.
    void openStatLinks();
    bool relinkPending() const { return relinkPending_; }
    // The statistic check of an entry; false (after its message) refuses it.
    bool checkStatistic(int row, int column, db::Value& value);

protected:
    void beforeReload() override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
    void afterRowSaved(int row) override;
    void layoutForm() override;

private:
    enum class Action { WriteOverride, RemoveOverride, WriteExclusion, RemoveExclusion };
    struct Pending {
        Action action;
        double amount;
    };
    void writeB1X(int row);
    void relink();

    QPushButton* cmdStatLinks_ = nullptr;
    bool relinkPending_ = false;
    bool relinking_ = false;
    // The B1X changes the entries of the pending row carry, by grid column.
    std::map<int, Pending> pending_;
};

}  // namespace brevane
