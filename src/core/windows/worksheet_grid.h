#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QToolButton;

namespace brevane {

class WorksheetGrid;
class WorksheetTableModel;

// The delegate of the grid's views; it keeps the cell editor that is open so that the
// grid can take its entry when a window commits or closes, wraps the text of the columns
// declared as wrapped, keeps a cell's text clear of the cell's button, and hands the keys
// typed in an editor to the grid first.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(WorksheetGrid* grid, QTableView* view);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Hands the open editor's text to the model and closes the editor; false when the model
    // refused the entry (the cell keeps its value).
    bool finishEditing();
    // Closes the open editor without taking its text.
    void cancelEditing();
    QWidget* openEditor() const { return open_; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    WorksheetGrid* grid_;
    QTableView* view_;
    mutable QPointer<QWidget> open_;
    mutable bool accepted_ = true;
};

// One pane of the grid: a table view whose keys go through the grid's rules and that never
// jumps to another row by the text typed (no type-to-find).
class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(WorksheetGrid* grid, QWidget* parent);
    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    WorksheetGrid* grid_;
};

// A worksheet window's grid (`grd`): one table view, or two when the window holds columns
// in a frozen left pane. The panes share the model, the selection and the vertical scroll,
// and always show the same rows at the same height: the left pane has no scroll bars and
// keeps room below it for the right pane's horizontal scroll bar. Pane 0 is the frozen one
// when there is one. Column widths and the row height are read and set in twips.
//
// Keys: Enter stores the entry and moves to the cell below; Escape restores the current row
// as stored; Tab moves from cell to cell, or leaves the grid when the window says so; a key
// typed on a locked cell changes nothing and is reported by lockedCellTyped.
//
// The current cell, the highlight, the open editor and the focus are always one cell: an
// editor opens on the current cell alone; a key or click that leaves a cell being typed in
// takes the entry first and stays when it is refused; a window that makes another cell
// current (leading the preparer back) leaves no editor open anywhere else.
class WorksheetGrid : public QWidget {
    Q_OBJECT
public:
    explicit WorksheetGrid(QWidget* parent = nullptr);

    void setModel(WorksheetTableModel* model);
    WorksheetTableModel* model() const { return model_; }
    // Lays the columns out: frozen count, widths and hidden columns from the model's spec.
    void applyColumns();

    int splitCount() const { return frozen_ > 0 ? 2 : 1; }
    // True when the column shows in that pane.
    bool isColumnVisible(int column, int split) const;
    double columnWidth(int column, int split) const;  // twips
    void setColumnWidth(int column, double twips);
    // The first pane from the left that shows the column; 0 when none does.
    int splitOfColumn(int column) const;

    int headerLines() const { return headerLines_; }
    void setHeaderLines(int lines);
    double rowHeight() const;  // twips
    void setRowHeight(double twips);

    // Takes the entry of an open cell editor into the model; false when it was refused.
    bool finishEditing();
    int currentRow() const;
    int currentColumn() const;
    // Makes the cell current, selects it, scrolls it into view and gives the grid the focus
    // (at once, or when the window is enabled again if it is busy).
    void setCurrentCell(int row, int column);
    // Gives the focus asked for while the window was disabled.
    void takeDeferredFocus();

    void setTabLeavesGrid(bool on);
    // Writes the pending row; when the database refuses it, says why and makes the row
    // current. False when the row stays pending.
    bool commitPendingRow();

    // A drop-down button in the current cell for the cells the rule names; the cell's text
    // keeps clear of it. Clicking it, F4 or Alt+Down on such a cell emit cellButtonClicked.
    void setCellButtonRule(std::function<bool(int row, int column)> rule);
    QToolButton* cellButton() const { return cellButton_; }
    // Shows or hides the button for the current cell.
    void placeCellButton();
    // The part of a cell the button covers; empty when the cell shows none.
    QRect cellButtonRect(const QTableView* view, const QModelIndex& index) const;

    QTableView* mainView() const { return main_; }
    QTableView* frozenView() const { return frozen_ > 0 ? left_ : nullptr; }
    QTableView* viewOfSplit(int split) const { return frozen_ > 0 && split == 0 ? left_ : main_; }

    // The grid's handling of a key typed in a pane (editor open or not); true when handled.
    bool handleKey(QTableView* view, QKeyEvent* key, GridDelegate* delegate);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void rowLeft(int row);             // the current row moved away from this row
    void columnResized(int column);    // the user changed a column's width
    void rowResized(double twips);     // the user changed the row height
    void lockedCellTyped(int row, int column);  // a key was typed on a cell that takes no entry
    void cellButtonClicked();

private:
    void syncFrozenWidth();
    // A key that leaves the cell while its editor is open; true when handled.
    bool leaveEditor(QTableView* view, QKeyEvent* key, GridDelegate* delegate);
    void moveDown();
    void revertCurrentRow();
    // Arrows and Tab go on into the other pane where a pane's columns end; false when the
    // key stays within its pane.
    bool crossPanes(QTableView* from, int key, Qt::KeyboardModifiers modifiers);

    WorksheetTableModel* model_ = nullptr;
    QWidget* leftBox_ = nullptr;    // the left pane above a filler as tall as the right pane's scroll bar
    QWidget* filler_ = nullptr;
    QTableView* left_ = nullptr;
    QTableView* main_ = nullptr;
    GridDelegate* leftDelegate_ = nullptr;
    GridDelegate* mainDelegate_ = nullptr;
    QToolButton* cellButton_ = nullptr;
    std::function<bool(int, int)> buttonRule_;
    int frozen_ = 0;
    int headerLines_ = 1;
    bool applying_ = false;
    bool tabLeaves_ = false;
    bool focusWanted_ = false;
};

}  // namespace brevane
