#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

namespace brevane {

class WorksheetTableModel;

// The delegate of the grid's views; it keeps the cell editor that is open so that the
// grid can take its entry when a window commits or closes.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // Hands the open editor's text to the model and closes the editor.
    void finishEditing();

private:
    mutable QPointer<QWidget> open_;
};

// A worksheet window's grid (`grd`): one table view, or two when the window holds columns
// in a frozen left pane. The panes share the model, the selection and the vertical scroll;
// pane 0 is the frozen one when there is one. Column widths and the row height are read
// and set in twips.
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

    // Takes the entry of an open cell editor into the model.
    void finishEditing();
    int currentRow() const;
    int currentColumn() const;
    void setCurrentCell(int row, int column);

    QTableView* mainView() const { return main_; }
    QTableView* frozenView() const { return frozen_ > 0 ? left_ : nullptr; }
    QTableView* viewOfSplit(int split) const { return frozen_ > 0 && split == 0 ? left_ : main_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void rowLeft(int row);             // the current row moved away from this row
    void columnResized(int column);    // the user changed a column's width
    void rowResized(double twips);     // the user changed the row height

private:
    void syncFrozenWidth();
    // Arrows and Tab go on into the other pane where a pane's columns end; false when the
    // key stays within its pane.
    bool crossPanes(QTableView* from, int key, Qt::KeyboardModifiers modifiers);

    WorksheetTableModel* model_ = nullptr;
    QTableView* left_ = nullptr;
    QTableView* main_ = nullptr;
    GridDelegate* leftDelegate_ = nullptr;
    GridDelegate* mainDelegate_ = nullptr;
    int frozen_ = 0;
    int headerLines_ = 1;
    bool applying_ = false;
};

}  // namespace brevane
