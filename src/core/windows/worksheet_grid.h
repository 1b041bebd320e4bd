#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QShowEvent;
class QToolButton;

namespace brevane {

class WorksheetGrid;
class WorksheetTableModel;

// What becomes of the row once the grid's gate has taken the entry being typed.
enum class EntryEnd {
    // The entry ends and the preparer stays in the row (a move within it, Tab out of the grid,
    // a cell's menu): the row stays pending.
    KeepRow,
    // The row is left, the window closes or a command runs: the row is written. A refusal
    // that typing can mend is told with the row made current; one it cannot (a full disk,
    // another program's change, a file held or gone) offers the ways out.
    WriteRow,
    // As WriteRow, but a row that cannot be written for a cause outside the entry stays pending
    // without a word: Save As carries it into the copy.
    WriteOrCarry,
    // As WriteRow, saying nothing of the row: its reason is handed back (a reload).
    WriteQuietly,
};

// What the grid asks outside itself when a row cannot be written for a cause typing cannot
// mend. saveElsewhere runs Save As without first writing the report's own file; true when
// the report was written to the place chosen (every window now works on the copy).
struct EntryHooks {
    static inline std::function<bool()> saveElsewhere;
};

// The delegate of the grid's views. It keeps the cell editor that is open, never takes or
// closes it on its own (the grid's gate does), wraps the text of the columns declared as
// wrapped, keeps a cell's text clear of the cell's button, and hands the keys typed in an
// editor to the grid first.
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
    QWidget* openEditor() const { return open_; }
    // The cell the open editor edits.
    QModelIndex editedCell() const { return openAt_; }
    // Hands the open editor's text to the model, leaving the editor open; false when the model
    // refused it.
    bool handOver();
    // Closes the open editor, its text taken or taken back.
    void close();

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    WorksheetGrid* grid_;
    QTableView* view_;
    mutable QPointer<QWidget> open_;
    mutable QPersistentModelIndex openAt_;
    mutable bool accepted_ = true;
};

// One pane of the grid: a table view whose keys and clicks go through the grid's gate and that
// never jumps to another row by the text typed (no type-to-find).
class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(WorksheetGrid* grid, QWidget* parent);
    void keyboardSearch(const QString&) override {}
    // The cell a key would move to, as the view moves: invalid for a key that moves nothing.
    QModelIndex keyTarget(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    WorksheetGrid* grid_;
};

// A worksheet window's grid (`grd`): one table view, or two when the window holds columns
// in a frozen left pane. The panes share the model, the selection and the vertical scroll,
// and always show the same rows at the same height: the left pane has no scroll bars and
// keeps room below it for the right pane's horizontal scroll bar. Pane 0 is the frozen one
// when there is one. Column widths and the row height are read and set in twips.
//
// Keys: Enter takes the entry and moves to the cell below; the first Escape takes back the
// entry being typed, a second (no editor open) puts the current row back as stored; Tab moves
// from cell to cell, or leaves the grid when the window says so; a key typed on a locked cell
// changes nothing and is reported by lockedCellTyped.
//
// One gate for every entry (takeEntry): whatever ends an entry -- any move of the current cell
// (keys with any modifier, a click in a cell or a header, a window's own move), the window
// losing the focus, a command, Close -- asks it first. It hands the editor's text to the model,
// which checks it, and writes the row or keeps it pending. A refused entry is discarded, as its
// box says: the cell shows its previous value again and stays current with the focus, so that
// the next typing lands there; the move or command that met the refusal does not happen, and
// the next one goes on. When the window loses the focus the entry is taken as Enter would take
// it, and what it said (a refusal, a warning) belongs to the window until it is told: when the
// preparer comes back, or when a command or Close takes the window's entries first (a refusal
// among it stops that command).
//
// The current cell, the highlight, the open editor and the focus are always one cell: an
// editor opens on the current cell alone; a window that leads the preparer elsewhere during a
// check closes the editor it left.
class WorksheetGrid : public QWidget {
    Q_OBJECT
public:
    explicit WorksheetGrid(QWidget* parent = nullptr);
    ~WorksheetGrid() override;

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

    // The gate. Takes the entry of the open cell editor, if any, through the model's checks and
    // does with the row what `end` says. False when the entry or the row was refused: the
    // preparer is on that cell (showing its previous value, the entry discarded) or row, the
    // window in front, the reason told (or, for WriteQuietly, handed back in why, and in
    // heldFile whether another program holds the file).
    bool takeEntry(EntryEnd end, QString* why = nullptr, bool* heldFile = nullptr);
    // Closes the open editor without taking its text: the cell shows what it held before.
    void takeBackEntry();
    bool isEditing() const;

    int currentRow() const;
    int currentColumn() const;
    // Makes the cell current, selects it, scrolls it into view and gives the grid the focus
    // (at once, or when the window is enabled again if it is busy). A move away from an entry
    // being typed or a pending row passes the gate first and does not happen when refused.
    void setCurrentCell(int row, int column);
    // Gives the focus asked for while the window was disabled.
    void takeDeferredFocus();

    void setTabLeavesGrid(bool on);

    // A drop-down button in the current cell for the cells the rule names; the cell's text
    // keeps clear of it. Clicking it, F4 or Alt+Down on such a cell take the entry being typed
    // and emit cellButtonClicked.
    void setCellButtonRule(std::function<bool(int row, int column)> rule);
    // The window that gave the grid its rules is being taken down: the open editor closes with
    // its text not taken, the cell-button rule goes, nothing of that window (a connection to it
    // or an event filter of it on the grid's parts) runs again, and the gate takes and writes
    // nothing more while the grid goes.
    void releaseFrom(QObject* window);
    QToolButton* cellButton() const { return cellButton_; }
    // Shows or hides the button for the current cell.
    void placeCellButton();
    // The part of a cell the button covers; empty when the cell shows none.
    QRect cellButtonRect(const QTableView* view, const QModelIndex& index) const;

    // The line below the panes that tells the preparer what became of the typing in this grid
    // (where it stopped when a box came up, and what was not taken), wrapped to the grid's
    // width; an empty text hides it. The panes give up its height while it shows.
    void setNotice(const QString& text);
    QString notice() const;  // empty while hidden
    QLabel* noticeLine() const { return notice_; }

    QTableView* mainView() const { return main_; }
    QTableView* frozenView() const { return frozen_ > 0 ? left_ : nullptr; }
    QTableView* viewOfSplit(int split) const { return frozen_ > 0 && split == 0 ? left_ : main_; }

    // The cell a key typed in a pane moves to, from one pane into the other where a pane's
    // columns end; invalid when the key moves nowhere.
    QModelIndex keyTarget(QTableView* from, int key, Qt::KeyboardModifiers modifiers) const;
    // The grid's handling of a key typed in a pane, its editor open or not; true when handled.
    bool keyPressed(QTableView* view, QKeyEvent* key);
    // A move of the current cell to that cell (a key, a click, a window's own move): false when
    // the gate refused it.
    bool mayMoveTo(const QModelIndex& to);
    // The focus left the open editor for another control of the window.
    void editorLeft(Qt::FocusReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    void columnResized(int column);    // the user changed a column's width
    void rowResized(double twips);     // the user changed the row height
    void lockedCellTyped(int row, int column);  // a key was typed on a cell that takes no entry
    void cellButtonClicked();

public:
    // A box that the entry taken while the window was left would have shown.
    struct HeldBox;

private:
    void syncFrozenWidth();
    GridDelegate* editingDelegate() const;
    // Moves to the cell through the gate; false when refused.
    bool moveTo(const QModelIndex& to);
    // Where Tab, Shift+Tab, Left and Right go on into the other pane, the cell they go to;
    // invalid when the key stays within its pane.
    QModelIndex paneCrossing(QTableView* from, int key, Qt::KeyboardModifiers modifiers) const;
    // Writes the pending row as `end` says; false when it stays pending.
    bool writeRow(EntryEnd end, QString* why, bool* heldFile);
    // Offers the ways out of a row that cannot be written for a cause typing cannot mend.
    bool offerWaysOut(int row, const QString& cause, bool heldFile);
    // Brings the window forward and makes the row current.
    void showRow(int row);
    // The window lost the focus: the entry is taken, what it says held until the return.
    void windowLeft();
    void windowReturned();
    // Tells what the window held from when it was left; false when a refusal was among it.
    bool tellHeld();

    WorksheetTableModel* model_ = nullptr;
    QWidget* leftBox_ = nullptr;    // the left pane above a filler as tall as the right pane's scroll bar
    QWidget* filler_ = nullptr;
    GridView* left_ = nullptr;
    GridView* main_ = nullptr;
    GridDelegate* leftDelegate_ = nullptr;
    GridDelegate* mainDelegate_ = nullptr;
    QToolButton* cellButton_ = nullptr;
    QLabel* notice_ = nullptr;
    std::function<bool(int, int)> buttonRule_;
    QPointer<QWidget> watched_;  // the window whose activation the grid follows
    std::vector<HeldBox> held_;  // what the entry taken while the window was left said
    int frozen_ = 0;
    int headerLines_ = 1;
    bool applying_ = false;
    bool tabLeaves_ = false;
    bool focusWanted_ = false;
    bool gating_ = false;
    bool leaving_ = false;  // the entry is taken because the window lost the focus
    bool leavingRefused_ = false;  // the entry taken as the window was left was refused
    bool heldRefusal_ = false;  // held_ tells of a refused entry
    bool rowHeld_ = false;  // the row could not be written while the window was left
};

}  // namespace brevane
