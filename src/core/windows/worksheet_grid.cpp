#include "core/windows/worksheet_grid.h"

#include "core/window_layout.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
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
    int w = left_->verticalHeader()->width() + 2 * left_->frameWidth();
    for (int c = 0; c < frozen_; ++c)
        if (!left_->isColumnHidden(c)) w += left_->columnWidth(c);
    left_->setFixedWidth(w);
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
