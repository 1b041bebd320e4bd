#include "core/windows/worksheet_grid.h"

#include "core/window_layout.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace brevane {

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    open_ = w;
    return w;
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (open_ == editor) open_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::finishEditing() {
    if (!open_) return;
    QWidget* e = open_;
    emit commitData(e);
    if (open_ == e) emit closeEditor(e, QAbstractItemDelegate::NoHint);
}

WorksheetGrid::WorksheetGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grd"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    left_ = new QTableView(this);
    main_ = new QTableView(this);
    leftDelegate_ = new GridDelegate(left_);
    mainDelegate_ = new GridDelegate(main_);
    left_->setItemDelegate(leftDelegate_);
    main_->setItemDelegate(mainDelegate_);
    for (QTableView* v : {left_, main_}) {
        v->setWordWrap(false);
        v->horizontalHeader()->setFont(referenceFont());
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        v->horizontalHeader()->setHighlightSections(false);
        v->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
        connect(v->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
            if (applying_) return;
            syncFrozenWidth();
            emit columnResized(column);
        });
        connect(v->verticalHeader(), &QHeaderView::sectionResized, this, [this, v](int, int, int size) {
            if (applying_) return;
            emit rowResized(pixelsToTwips(size));
            Q_UNUSED(v);
        });
    }
    left_->installEventFilter(this);
    // The frozen pane is kept exactly as wide as its columns, whatever the row numbers need.
    connect(left_->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { syncFrozenWidth(); });
    connect(left_->verticalHeader(), &QHeaderView::sectionCountChanged, this, [this] { syncFrozenWidth(); });
    main_->installEventFilter(this);
    left_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    left_->hide();
    layout->addWidget(left_);
    layout->addWidget(main_, 1);
    connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, main_->verticalScrollBar(), &QScrollBar::setValue);
    connect(main_->verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(), &QScrollBar::setValue);
}

void WorksheetGrid::setModel(WorksheetTableModel* model) {
    model_ = model;
    left_->setModel(model);
    main_->setModel(model);
    left_->setSelectionModel(main_->selectionModel());
    connect(main_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (previous.isValid() && current.row() != previous.row()) emit rowLeft(previous.row());
            });
}

void WorksheetGrid::applyColumns() {
    if (!model_) return;
    applying_ = true;
    const auto& spec = model_->spec();
    frozen_ = std::max(0, std::min(spec.frozenColumns, model_->columnCount()));
    for (int c = 0; c < model_->columnCount(); ++c) {
        const auto& col = spec.columns[static_cast<size_t>(c)];
        const int px = twipsToPixels(col.width);
        left_->setColumnWidth(c, px);
        main_->setColumnWidth(c, px);
        left_->setColumnHidden(c, col.hidden || c >= frozen_);
        main_->setColumnHidden(c, col.hidden || c < frozen_);
    }
    left_->setVisible(frozen_ > 0);
    main_->verticalHeader()->setVisible(frozen_ == 0);
    applying_ = false;
    syncFrozenWidth();
}

void WorksheetGrid::syncFrozenWidth() {
    if (frozen_ == 0) return;
    // The record selectors' width follows the row numbers, which the rows loaded set: the size
    // the header asks for, not the width it had when last laid out.
    const QHeaderView* selectors = left_->verticalHeader();
    int w = (selectors->isHidden() ? 0 : selectors->sizeHint().width()) + 2 * left_->frameWidth();
    for (int c = 0; c < frozen_; ++c)
        if (!left_->isColumnHidden(c)) w += left_->columnWidth(c);
    left_->setFixedWidth(w);
}

bool WorksheetGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && frozen_ > 0 && (watched == left_ || watched == main_)) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (crossPanes(static_cast<QTableView*>(watched), k->key(), k->modifiers())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool WorksheetGrid::crossPanes(QTableView* from, int key, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = from->currentIndex();
    if (!model_ || !current.isValid() || (modifiers & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Backtab || (tab && (modifiers & Qt::ShiftModifier));
    if (!tab && key != Qt::Key_Left && key != Qt::Key_Right) return false;
    if (tab && !from->tabKeyNavigation()) return false;  // a grid whose Tab leaves it for the next control
    auto edge = [this](QTableView* v, bool first) {
        for (int i = 0; i < model_->columnCount(); ++i) {
            const int c = first ? i : model_->columnCount() - 1 - i;
            if (!v->isColumnHidden(c)) return c;
        }
        return -1;
    };
    const int row = current.row(), column = current.column();
    int toRow = row, toColumn = -1;
    if (!back && from == left_ && column == edge(left_, false)) {
        toColumn = edge(main_, true);  // Right or Tab from the left pane's last column
    } else if (back && from == main_ && column == edge(main_, true)) {
        toColumn = edge(left_, false);  // Left or Shift+Tab from the right pane's first column
    } else if (tab && !back && from == main_ && column == edge(main_, false) && row + 1 < model_->rowCount()) {
        toRow = row + 1;  // Tab from the end of a row goes on at the start of the next
        toColumn = edge(left_, true);
    } else if (tab && back && from == left_ && column == edge(left_, true) && row > 0) {
        toRow = row - 1;
        toColumn = edge(main_, false);
    }
    if (toColumn < 0) return false;
    setCurrentCell(toRow, toColumn);
    return true;
}

bool WorksheetGrid::isColumnVisible(int column, int split) const {
    if (split < 0 || split >= splitCount()) return false;
    return !viewOfSplit(split)->isColumnHidden(column);
}

double WorksheetGrid::columnWidth(int column, int split) const {
    return pixelsToTwips(viewOfSplit(split)->columnWidth(column));
}

void WorksheetGrid::setColumnWidth(int column, double twips) {
    const int px = twipsToPixels(twips);
    left_->setColumnWidth(column, px);
    main_->setColumnWidth(column, px);
    syncFrozenWidth();
}

int WorksheetGrid::splitOfColumn(int column) const {
    for (int s = 0; s < splitCount(); ++s)
        if (isColumnVisible(column, s)) return s;
    return 0;
}

void WorksheetGrid::setHeaderLines(int lines) {
    headerLines_ = std::max(1, lines);
    const QFontMetrics fm(referenceFont());
    const int h = headerLines_ * fm.lineSpacing() + 6;
    left_->horizontalHeader()->setFixedHeight(h);
    main_->horizontalHeader()->setFixedHeight(h);
}

double WorksheetGrid::rowHeight() const { return pixelsToTwips(main_->verticalHeader()->defaultSectionSize()); }

void WorksheetGrid::setRowHeight(double twips) {
    applying_ = true;
    const int px = twipsToPixelsAtLeast(twips);
    for (QTableView* v : {left_, main_}) {
        v->verticalHeader()->setMinimumSectionSize(std::min(v->verticalHeader()->minimumSectionSize(), px));
        v->verticalHeader()->setDefaultSectionSize(px);
        for (int r = 0; model_ && r < model_->rowCount(); ++r) v->verticalHeader()->resizeSection(r, px);
    }
    applying_ = false;
}

void WorksheetGrid::finishEditing() {
    leftDelegate_->finishEditing();
    mainDelegate_->finishEditing();
}

int WorksheetGrid::currentRow() const { return main_->selectionModel() ? main_->currentIndex().row() : -1; }

int WorksheetGrid::currentColumn() const { return main_->selectionModel() ? main_->currentIndex().column() : -1; }

void WorksheetGrid::setCurrentCell(int row, int column) {
    if (!model_) return;
    const QModelIndex ix = model_->index(row, column);
    QTableView* v = column < frozen_ ? left_ : main_;
    v->setCurrentIndex(ix);
    v->setFocus();
}

}  // namespace brevane
