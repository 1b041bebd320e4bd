#include "core/windows/worksheet_grid.h"

#include "core/ports.h"
#include "core/window_layout.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_model.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace brevane {

// ------------------------------------------------------------------ delegate

GridDelegate::GridDelegate(WorksheetGrid* grid, QTableView* view)
    : QStyledItemDelegate(view), grid_(grid), view_(view) {}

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

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const QByteArray name = editor->metaObject()->userProperty().name();
    if (name.isEmpty()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    accepted_ = model->setData(index, editor->property(name.constData()), Qt::EditRole);
}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = grid_->model();
    const bool wrap = model && index.column() < model->columnCount() &&
                      model->spec().columns[static_cast<size_t>(index.column())].wrap;
    if (wrap) option->features |= QStyleOptionViewItem::WrapText;
    else option->features &= ~QStyleOptionViewItem::WrapText;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect button = grid_->cellButtonRect(view_, index);
    if (button.isEmpty()) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem clear(option);
    clear.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, clear, index);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    const QRect button = grid_->cellButtonRect(view_, index);
    if (!button.isEmpty()) editor->resize(std::max(button.left() - editor->x(), 1), editor->height());
}

bool GridDelegate::finishEditing() {
    if (!open_) return true;
    QPointer<QWidget> e = open_.data();
    // A message the check shows takes the focus from the editor, which closes while it is up:
    // the focus then goes back to the grid, not to the window's next control.
    const bool focused = e->window()->focusWidget() == e || e->isAncestorOf(e->window()->focusWidget());
    accepted_ = true;
    emit commitData(e);
    if (e && open_ == e) emit closeEditor(e, QAbstractItemDelegate::NoHint);
    if (focused && view_->isEnabled()) view_->setFocus();
    return accepted_;
}

void GridDelegate::cancelEditing() {
    if (open_) emit closeEditor(open_, QAbstractItemDelegate::RevertModelCache);
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress && object == open_ &&
        grid_->handleKey(view_, static_cast<QKeyEvent*>(event), this))
        return true;
    // A click in the grid takes the focus before the click itself is handled: the editor is
    // left open for the click, which takes the entry and stays on the cell when it is refused.
    if (event->type() == QEvent::FocusOut && object == open_ &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason && QApplication::focusWidget() &&
        grid_->isAncestorOf(QApplication::focusWidget()))
        return true;
    return QStyledItemDelegate::eventFilter(object, event);
}

// ------------------------------------------------------------------ view

GridView::GridView(WorksheetGrid* grid, QWidget* parent) : QTableView(parent), grid_(grid) {}

void GridView::keyPressEvent(QKeyEvent* event) {
    if (grid_->handleKey(this, event, nullptr)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
    // A click anywhere but on the cell being typed in first takes the entry; a refused one
    // keeps its cell. On that cell the typing goes on.
    if (indexAt(event->position().toPoint()) != currentIndex()) {
        if (!grid_->finishEditing()) {
            event->accept();
            return;
        }
    } else if (auto* d = static_cast<GridDelegate*>(itemDelegate()); d && d->openEditor()) {
        d->openEditor()->setFocus(Qt::MouseFocusReason);
    }
    QTableView::mousePressEvent(event);
}

bool GridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // An editor opens on the current cell alone: where a window has led the preparer to
    // another cell while a key or click was under way, the cell it was meant for opens none.
    if (index != currentIndex()) return false;
    return QTableView::edit(index, trigger, event);
}

// ------------------------------------------------------------------ grid

WorksheetGrid::WorksheetGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grd"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    leftBox_ = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(leftBox_);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    left_ = new GridView(this, leftBox_);
    filler_ = new QWidget(leftBox_);
    leftLayout->addWidget(left_, 1);
    leftLayout->addWidget(filler_);
    main_ = new GridView(this, this);
    leftDelegate_ = new GridDelegate(this, left_);
    mainDelegate_ = new GridDelegate(this, main_);
    left_->setItemDelegate(leftDelegate_);
    main_->setItemDelegate(mainDelegate_);
    for (QTableView* v : {left_, main_}) {
        v->setWordWrap(true);  // the delegate wraps only the columns declared as wrapped
        v->horizontalHeader()->setFont(referenceFont());
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        v->horizontalHeader()->setHighlightSections(false);
        v->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        // No edit on a click of the current cell: a delayed editor would replace the one the
        // first typed key opened, and what was typed would be lost.
        v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
        connect(v->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
            if (applying_) return;
            syncFrozenWidth();
            placeCellButton();
            emit columnResized(column);
        });
        connect(v->verticalHeader(), &QHeaderView::sectionResized, this, [this](int, int, int size) {
            if (applying_) return;
            emit rowResized(pixelsToTwips(size));
        });
    }
    left_->installEventFilter(this);
    // The frozen pane is kept exactly as wide as its columns, whatever the row numbers need.
    connect(left_->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { syncFrozenWidth(); });
    connect(left_->verticalHeader(), &QHeaderView::sectionCountChanged, this, [this] { syncFrozenWidth(); });
    main_->installEventFilter(this);
    left_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftBox_->hide();
    layout->addWidget(leftBox_);
    layout->addWidget(main_, 1);
    connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, main_->verticalScrollBar(), &QScrollBar::setValue);
    connect(main_->verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(), &QScrollBar::setValue);

    cellButton_ = new QToolButton(main_->viewport());
    cellButton_->setObjectName(QStringLiteral("cmdCellButton"));
    cellButton_->setArrowType(Qt::DownArrow);
    cellButton_->setFocusPolicy(Qt::NoFocus);
    cellButton_->setToolTip(QStringLiteral("F4 or Alt+Down opens the menu"));
    cellButton_->hide();
    connect(cellButton_, &QToolButton::clicked, this, &WorksheetGrid::cellButtonClicked);
    for (QScrollBar* bar : {main_->horizontalScrollBar(), main_->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { placeCellButton(); });
}

void WorksheetGrid::setModel(WorksheetTableModel* model) {
    model_ = model;
    left_->setModel(model);
    main_->setModel(model);
    left_->setSelectionModel(main_->selectionModel());
    connect(main_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                placeCellButton();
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
    leftBox_->setVisible(frozen_ > 0);
    main_->verticalHeader()->setVisible(frozen_ == 0);
    // With a frozen pane the right pane always has its horizontal scroll bar and the left
    // pane the same room below it, so that both show the same rows at the same height.
    main_->setHorizontalScrollBarPolicy(frozen_ > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    filler_->setFixedHeight(main_->horizontalScrollBar()->sizeHint().height());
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
    leftBox_->setFixedWidth(w);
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
    // The style keeps a margin above and below a heading's text: without room for it, the top
    // line of a heading that fills every line is cut.
    const int margin = main_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, main_->horizontalHeader());
    const int h = headerLines_ * fm.lineSpacing() + 2 * std::max(margin, 3) + 2;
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
    placeCellButton();
}

bool WorksheetGrid::finishEditing() {
    const bool left = leftDelegate_->finishEditing();
    const bool main = mainDelegate_->finishEditing();
    return left && main;
}

int WorksheetGrid::currentRow() const { return main_->selectionModel() ? main_->currentIndex().row() : -1; }

int WorksheetGrid::currentColumn() const { return main_->selectionModel() ? main_->currentIndex().column() : -1; }

void WorksheetGrid::setCurrentCell(int row, int column) {
    if (!model_) return;
    const QPersistentModelIndex ix = model_->index(row, column);
    if (!ix.isValid()) return;
    QTableView* v = column < frozen_ ? left_ : main_;
    QItemSelectionModel* sel = main_->selectionModel();
    sel->setCurrentIndex(ix, QItemSelectionModel::ClearAndSelect);
    v->scrollTo(ix);
    focusWanted_ = true;
    takeDeferredFocus();
    // A mouse press that is still being handled selects the cell it pressed once this
    // returns; the cell made current here is selected and shown again after it.
    QTimer::singleShot(0, this, [this, ix, v] {
        if (!ix.isValid() || main_->currentIndex() != QModelIndex(ix)) return;
        QItemSelectionModel* s = main_->selectionModel();
        if (!s->isSelected(ix)) s->select(ix, QItemSelectionModel::ClearAndSelect);
        v->scrollTo(ix);
    });
}

void WorksheetGrid::takeDeferredFocus() {
    if (!focusWanted_) return;
    // A pane that never takes the focus (a frozen left pane) leaves it to the right pane.
    const int column = currentColumn();
    QTableView* v = column >= 0 && column < frozen_ && left_->focusPolicy() != Qt::NoFocus ? left_ : main_;
    if (!v->isEnabled()) return;  // the window is busy: the focus goes to the grid when it is enabled again
    focusWanted_ = false;
    v->setFocus();
}

void WorksheetGrid::setTabLeavesGrid(bool on) {
    tabLeaves_ = on;
    for (QTableView* v : {left_, main_}) v->setTabKeyNavigation(!on);
}

bool WorksheetGrid::commitPendingRow() {
    if (!model_) return true;
    finishEditing();
    if (!model_->hasPendingRow()) return true;
    const int row = model_->pendingRow();
    QString why;
    if (model_->commitPendingRow(&why)) return true;
    // The row stays pending: show it and say why.
    QWidget* w = window();
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
    setCurrentCell(row, std::max(currentColumn(), 0));
    services().ui->messageBox(why, mb::Critical | mb::OkOnly, QStringLiteral("Brevane 2088"));
    return false;
}

void WorksheetGrid::setCellButtonRule(std::function<bool(int, int)> rule) {
    buttonRule_ = std::move(rule);
    placeCellButton();
}

QRect WorksheetGrid::cellButtonRect(const QTableView* view, const QModelIndex& index) const {
    if (!buttonRule_ || view != main_ || !index.isValid() || index != main_->currentIndex()) return {};
    if (!buttonRule_(index.row(), index.column())) return {};
    const QRect cell = main_->visualRect(index);
    const int side = std::max(std::min(cell.height(), twipsToPixels(300)), 8);
    return QRect(cell.right() - side + 1, cell.top(), side, cell.height());
}

void WorksheetGrid::placeCellButton() {
    const QRect r = cellButtonRect(main_, main_->currentIndex());
    if (r.isEmpty()) {
        cellButton_->hide();
        return;
    }
    cellButton_->setGeometry(r);
    cellButton_->show();
    cellButton_->raise();
    main_->viewport()->update();
}

void WorksheetGrid::moveDown() {
    const int row = currentRow(), column = currentColumn();
    if (row < 0 || column < 0) return;
    if (row + 1 < model_->rowCount()) setCurrentCell(row + 1, column);
}

void WorksheetGrid::revertCurrentRow() {
    const int row = currentRow();
    if (row >= 0 && model_->pendingRow() == row) model_->revertPendingRow();
}

bool WorksheetGrid::leaveEditor(QTableView* view, QKeyEvent* key, GridDelegate* delegate) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    // The entry is taken first: a refused one keeps its cell, a taken one lets the key go on as
    // it goes without an editor (to the next cell, or out of a grid that Tab leaves). Qt's own
    // move would open an editor on the cell it meant, wherever the window leads the preparer.
    if (!delegate->finishEditing()) return true;
    QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
    QCoreApplication::sendEvent(view, &again);
    return true;
}

bool WorksheetGrid::handleKey(QTableView* view, QKeyEvent* key, GridDelegate* delegate) {
    if (!model_) return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const QModelIndex at = view->currentIndex();
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier) return false;
        if (delegate && !delegate->finishEditing()) return true;  // refused: stay on the cell
        moveDown();
        return true;
    case Qt::Key_Escape:
        if (!delegate && model_->pendingRow() != at.row()) return false;
        if (delegate) delegate->cancelEditing();
        revertCurrentRow();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!delegate) return false;  // the view moves, or Tab leaves, by itself
        return leaveEditor(view, key, delegate);
    case Qt::Key_F4:
    case Qt::Key_Down:
        if (delegate && key->key() == Qt::Key_Down) return leaveEditor(view, key, delegate);
        if (delegate || !at.isValid() || cellButtonRect(main_, at).isEmpty()) return false;
        if (key->key() == Qt::Key_Down && !(mods & Qt::AltModifier)) return false;
        emit cellButtonClicked();
        return true;
    default:
        break;
    }
    // A key that would type on a locked cell changes nothing: no entry and no jump to a row
    // that begins with the letter.
    const QString text = key->text();
    if (!delegate && at.isValid() && !text.isEmpty() && text.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        !(model_->flags(at) & Qt::ItemIsEditable)) {
        emit lockedCellTyped(at.row(), at.column());
        return true;
    }
    return false;
}

}  // namespace brevane
