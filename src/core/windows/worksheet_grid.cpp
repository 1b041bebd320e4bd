#include "core/windows/worksheet_grid.h"

#include "core/failure_text.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/window_layout.h"
#include "core/windows/keys_after_sight.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace brevane {

// A box that the entry taken while the window was left would have shown.
struct WorksheetGrid::HeldBox {
    QString prompt;
    int buttons = 0;
    QString title;
    bool beep = false;
};

namespace {

// Runs a step of the gate where the window system calls the grid: a failure the step did not
// handle is told, and counts as a refusal.
bool passes(const std::function<bool()>& step) {
    bool passed = false;
    RunReportingFailure([&] { passed = step(); });
    return passed;
}

// The selection both panes share: every change of the current cell, whoever asks for it, passes
// the grid's gate first and does not happen when refused.
class GridSelectionModel : public QItemSelectionModel {
public:
    GridSelectionModel(WorksheetGrid* grid, QAbstractItemModel* model) : QItemSelectionModel(model, grid), grid_(grid) {}
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        if (index != currentIndex() && !passes([&] { return grid_->mayMoveTo(index); })) return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }
    void clearCurrentIndex() override {
        if (currentIndex().isValid() && !passes([&] { return grid_->mayMoveTo({}); })) return;
        QItemSelectionModel::clearCurrentIndex();
    }

private:
    WorksheetGrid* grid_;
};

// While the window is left, what the program says of the entry it takes waits for the
// preparer's return: a statement (a box with OK alone, and the beep before it) is held; a
// question is asked at once, since what follows depends on the answer.
class HeldStatements : public UserInteraction {
public:
    explicit HeldStatements(std::shared_ptr<UserInteraction> shown) : shown_(std::move(shown)) {}
    int messageBox(const QString& prompt, int buttons, const QString& title) override {
        if ((buttons & 7) != mb::OkOnly) {
            if (std::exchange(beep_, false)) shown_->beep();  // the beep goes with its question
            return shown_->messageBox(prompt, buttons, title);
        }
        boxes.push_back({prompt, buttons, title, std::exchange(beep_, false)});
        return mb::Ok;
    }
    void beep() override { beep_ = true; }
    const std::shared_ptr<UserInteraction>& shown() const { return shown_; }
    std::vector<WorksheetGrid::HeldBox> boxes;

private:
    std::shared_ptr<UserInteraction> shown_;
    bool beep_ = false;
};

bool isTextKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

bool isMoveKey(int key) {
    return isTextKey(key) || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
           key == Qt::Key_PageDown || key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

}  // namespace

// ------------------------------------------------------------------ delegate

GridDelegate::GridDelegate(WorksheetGrid* grid, QTableView* view)
    : QStyledItemDelegate(view), grid_(grid), view_(view) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    open_ = w;
    openAt_ = index;
    return w;
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (open_ == editor) {
        open_ = nullptr;
        openAt_ = QPersistentModelIndex();
    }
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

bool GridDelegate::handOver() {
    if (!open_) return true;
    accepted_ = true;
    emit commitData(open_);
    return accepted_;
}

void GridDelegate::close() {
    if (!open_) return;
    QPointer<QWidget> e = open_.data();
    // An editor that had the window's focus leaves it to the grid, not to the window's next
    // control (a message shown meanwhile may have taken it for a moment).
    const bool focused = e->window()->focusWidget() == e || e->isAncestorOf(e->window()->focusWidget());
    emit closeEditor(e, QAbstractItemDelegate::NoHint);
    if (focused && view_->isEnabled()) view_->setFocus();
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    if (object != open_) return QStyledItemDelegate::eventFilter(object, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Every key that ends the entry goes to the grid's gate; the others edit the text. The
        // editor is never taken or closed here on Qt's own terms.
        auto* key = static_cast<QKeyEvent*>(event);
        if (passes([&] { return grid_->keyPressed(view_, key); })) return true;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return false;
        }
    }
    case QEvent::FocusOut:
        // The editor stays open whatever took the focus: a click in the grid, a command, another
        // window each ask the gate on their own road.
        grid_->editorLeft(static_cast<QFocusEvent*>(event)->reason());
        return false;
    default:
        // Escape's shortcut stays with the editor, so that no window shortcut takes it.
        return QStyledItemDelegate::eventFilter(object, event);
    }
}

// ------------------------------------------------------------------ view

GridView::GridView(WorksheetGrid* grid, QWidget* parent) : QTableView(parent), grid_(grid) {}

QModelIndex GridView::keyTarget(int key, Qt::KeyboardModifiers modifiers) {
    CursorAction action;
    switch (key) {
    case Qt::Key_Up: action = MoveUp; break;
    case Qt::Key_Down: action = MoveDown; break;
    case Qt::Key_Left: action = MoveLeft; break;
    case Qt::Key_Right: action = MoveRight; break;
    case Qt::Key_Home: action = MoveHome; break;
    case Qt::Key_End: action = MoveEnd; break;
    case Qt::Key_PageUp: action = MovePageUp; break;
    case Qt::Key_PageDown: action = MovePageDown; break;
    case Qt::Key_Tab: action = MoveNext; break;
    case Qt::Key_Backtab: action = MovePrevious; break;
    default: return {};
    }
    return moveCursor(action, modifiers);
}

void GridView::mousePressEvent(QMouseEvent* event) {
    // A click anywhere but on the current cell passes the gate first; a refused entry keeps its
    // cell. On the cell being typed in the typing goes on.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at != currentIndex()) {
        if (!passes([&] { return grid_->mayMoveTo(at.isValid() ? at : currentIndex()); })) {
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

bool GridView::focusNextPrevChild(bool next) {
    // Tab moves the current cell through the grid's key handling. The window system moves the
    // focus on its own when an editor that had it is hidden (one closed as the window is left):
    // the view would take that for a Tab and move the current cell; the focus stays in the pane.
    if (tabKeyNavigation()) {
        if (isEnabled()) setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QTableView::focusNextPrevChild(next);
}

// ------------------------------------------------------------------ grid

WorksheetGrid::WorksheetGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grd"));
    // The panes side by side, and below them the line that tells what became of the typing.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer->addLayout(layout, 1);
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
    // A click in a heading moves the current cell as well: it passes the gate first.
    for (QTableView* v : {left_, main_}) {
        v->horizontalHeader()->viewport()->installEventFilter(this);
        v->verticalHeader()->viewport()->installEventFilter(this);
    }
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
    connect(cellButton_, &QToolButton::clicked, this, [this] {
        if (passes([this] { return takeEntry(EntryEnd::KeepRow); })) emit cellButtonClicked();
    });
    for (QScrollBar* bar : {main_->horizontalScrollBar(), main_->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { placeCellButton(); });

    // As the main window's status line looks, but wrapped to the grid's width: a sentence of
    // where the typing stopped is read whole where it was typed.
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("lblTypingNotice"));
    notice_->setWordWrap(true);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setFocusPolicy(Qt::NoFocus);
    notice_->setMargin(3);
    notice_->setStyleSheet(QStringLiteral("QLabel { background: yellow; color: red; font-weight: bold; }"));
    notice_->hide();
    outer->addWidget(notice_);
}

WorksheetGrid::~WorksheetGrid() = default;

void WorksheetGrid::setNotice(const QString& text) {
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
    // Laid out at once, to the height the text wraps to: it may be said while the windows are
    // only painted (a wait for a held file), and a longer sentence takes more lines.
    if (QLayout* l = layout()) l->activate();
}

QString WorksheetGrid::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

void WorksheetGrid::setModel(WorksheetTableModel* model) {
    model_ = model;
    left_->setModel(model);
    main_->setModel(model);
    auto* selection = new GridSelectionModel(this, model);
    main_->setSelectionModel(selection);
    left_->setSelectionModel(selection);
    connect(selection, &QItemSelectionModel::currentChanged, this, [this] { placeCellButton(); });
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
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && (watched == left_ || watched == main_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        return passes([&] { return keyPressed(static_cast<QTableView*>(watched), key); });
    }
    if (type == QEvent::MouseButtonPress && model_) {
        for (GridView* v : {left_, main_}) {
            QHeaderView* across = v->horizontalHeader();
            QHeaderView* down = v->verticalHeader();
            if (watched != across->viewport() && watched != down->viewport()) continue;
            // A heading selects its column from the top row shown, a row heading its row.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex to =
                watched == down->viewport()
                    ? model_->index(down->logicalIndexAt(at), std::max(currentColumn(), 0))
                    : model_->index(std::max(down->logicalIndexAt(0), 0), across->logicalIndexAt(at));
            if (!passes([&] { return mayMoveTo(to.isValid() ? to : main_->currentIndex()); })) return true;
            // The click gives the focus to the heading's pane; it belongs to the current cell's.
            QTimer::singleShot(0, this, [this] {
                focusWanted_ = true;
                takeDeferredFocus();
            });
            return false;
        }
    }
    if (watched == watched_ && type == QEvent::WindowDeactivate) windowLeft();
    if (watched == watched_ && type == QEvent::WindowActivate) windowReturned();
    return QWidget::eventFilter(watched, event);
}

void WorksheetGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (watched_ == window()) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = window();
    watched_->installEventFilter(this);
}

QModelIndex WorksheetGrid::paneCrossing(QTableView* from, int key, Qt::KeyboardModifiers modifiers) const {
    const QModelIndex current = from->currentIndex();
    if (frozen_ == 0 || !model_ || !current.isValid()) return {};
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Backtab || (tab && (modifiers & Qt::ShiftModifier));
    if (!tab && key != Qt::Key_Left && key != Qt::Key_Right) return {};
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
    return toColumn < 0 ? QModelIndex() : model_->index(toRow, toColumn);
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

GridDelegate* WorksheetGrid::editingDelegate() const {
    for (GridDelegate* d : {leftDelegate_, mainDelegate_})
        if (d->openEditor()) return d;
    return nullptr;
}

bool WorksheetGrid::isEditing() const { return editingDelegate() != nullptr; }

int WorksheetGrid::currentRow() const { return main_->selectionModel() ? main_->currentIndex().row() : -1; }

int WorksheetGrid::currentColumn() const { return main_->selectionModel() ? main_->currentIndex().column() : -1; }

void WorksheetGrid::setCurrentCell(int row, int column) {
    if (!model_) return;
    const QPersistentModelIndex ix = model_->index(row, column);
    if (!ix.isValid()) return;
    QTableView* v = column < frozen_ ? left_ : main_;
    QItemSelectionModel* sel = main_->selectionModel();
    const bool wasCurrent = main_->currentIndex() == QModelIndex(ix);
    sel->setCurrentIndex(ix, QItemSelectionModel::ClearAndSelect);
    if (main_->currentIndex() != QModelIndex(ix)) return;  // the gate kept the preparer where they are
    // The pane scrolls to the cell as it follows the move (once, even across a wide table);
    // a cell that was current already is scrolled to here.
    if (wasCurrent) v->scrollTo(ix);
    focusWanted_ = true;
    takeDeferredFocus();
    // A mouse press that is still being handled selects the cell it pressed once this
    // returns, and made the move without scrolling; the cell made current here is selected
    // and shown again after it.
    QTimer::singleShot(0, this, [this, ix, v] {
        if (!ix.isValid() || main_->currentIndex() != QModelIndex(ix)) return;
        QItemSelectionModel* s = main_->selectionModel();
        if (!s->isSelected(ix)) s->select(ix, QItemSelectionModel::ClearAndSelect);
        if (!v->viewport()->rect().contains(v->visualRect(ix))) v->scrollTo(ix);
    });
}

void WorksheetGrid::takeDeferredFocus() {
    if (!focusWanted_) return;
    // A pane that never takes the focus (a frozen left pane) leaves it to the right pane.
    const int column = currentColumn();
    QTableView* v = column >= 0 && column < frozen_ && left_->focusPolicy() != Qt::NoFocus ? left_ : main_;
    if (!v->isEnabled()) return;  // the window is busy: the focus goes to the grid when it is enabled again
    focusWanted_ = false;
    // An editor open on the current cell has the focus, where the typing goes on.
    if (GridDelegate* d = editingDelegate()) d->openEditor()->setFocus();
    else v->setFocus();
}

void WorksheetGrid::setTabLeavesGrid(bool on) {
    tabLeaves_ = on;
    for (QTableView* v : {left_, main_}) v->setTabKeyNavigation(!on);
}

void WorksheetGrid::setCellButtonRule(std::function<bool(int, int)> rule) {
    buttonRule_ = std::move(rule);
    placeCellButton();
}

void WorksheetGrid::releaseFrom(QObject* window) {
    buttonRule_ = nullptr;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = nullptr;
    std::vector<QObject*> parts{this, model_, main_->selectionModel(), cellButton_};
    for (QTableView* v : {left_, main_})
        parts.insert(parts.end(), {v, v->viewport(), v->horizontalHeader(), v->verticalHeader(),
                                   v->horizontalScrollBar(), v->verticalScrollBar()});
    for (QObject* part : parts) {
        if (!part) continue;
        QObject::disconnect(part, nullptr, window, nullptr);
        part->removeEventFilter(window);
    }
    takeBackEntry();
    cellButton_->hide();
    // The gate takes and writes nothing more: the window's close was the end of its entries.
    model_ = nullptr;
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

// ------------------------------------------------------------------ the gate

bool WorksheetGrid::takeEntry(EntryEnd end, QString* why, bool* heldFile) {
    if (!model_) return true;
    const QScopedValueRollback<bool> gating(gating_, true);
    if (!leaving_) {
        // A road taken now writes the row and tells its own refusal of it.
        rowHeld_ = false;
        // What the window holds from when it was left is told before anything else is taken
        // from it (a reload, which says nothing, leaves it for the preparer's return); a refusal
        // among it stops the road that came to it, as a refusal met now would.
        if (end != EntryEnd::WriteQuietly && !held_.empty() && !tellHeld()) {
            showRow(-1);
            return false;
        }
    }
    const BoxesOver over(window());
    if (GridDelegate* d = editingDelegate()) {
        const QPersistentModelIndex cell = d->editedCell();
        if (!d->handOver()) {
            // The entry is discarded, as its refusal says: the cell shows what it held before,
            // and the preparer stays on it, where the next typing lands. A window that led the
            // preparer to another cell during its check keeps them there.
            d->close();
            if (main_->currentIndex() == QModelIndex(cell)) {
                focusWanted_ = true;
                takeDeferredFocus();
            }
            if (leaving_) leavingRefused_ = true;
            else showRow(-1);
            return false;
        }
        d->close();
    }
    if (end == EntryEnd::KeepRow || !model_->hasPendingRow()) return true;
    return writeRow(end, why, heldFile);
}

void WorksheetGrid::takeBackEntry() {
    if (GridDelegate* d = editingDelegate()) d->close();
}

bool WorksheetGrid::mayMoveTo(const QModelIndex& to) {
    if (gating_ || !model_) return true;
    // The row being left holds changes: those written before, or the entry being typed.
    const GridDelegate* editing = editingDelegate();
    const int changedRow = model_->hasPendingRow() ? model_->pendingRow() : editing ? editing->editedCell().row() : -1;
    const bool leavesRow = changedRow >= 0 && (!to.isValid() || to.row() != changedRow);
    if (!editing && !leavesRow) return true;
    return takeEntry(leavesRow ? EntryEnd::WriteRow : EntryEnd::KeepRow);
}

bool WorksheetGrid::moveTo(const QModelIndex& to) {
    if (!mayMoveTo(to)) return false;
    setCurrentCell(to.row(), to.column());
    return true;
}

bool WorksheetGrid::writeRow(EntryEnd end, QString* why, bool* heldFile) {
    using Refusal = WorksheetTableModel::Refusal;
    const int row = model_->pendingRow();
    QString reason;
    Refusal cause = Refusal::Entries;
    if (model_->commitPendingRow(&reason, &cause)) return true;
    if (why) *why = reason;
    if (heldFile) *heldFile = cause == Refusal::HeldFile;
    if (const int column = model_->refusedColumn(); column >= 0) {
        // An entry typed while the file could not be read, refused by its check now: it is
        // discarded, as the check said, and the preparer is on its cell, as for any refused entry.
        if (leaving_) {
            leavingRefused_ = true;
        } else {
            showRow(-1);
            setCurrentCell(row, column);
        }
        return false;
    }
    if (end == EntryEnd::WriteQuietly || reason.isEmpty()) return false;
    // Save As carries the row into the copy, where it is written next.
    if (cause != Refusal::Entries && end == EntryEnd::WriteOrCarry) return true;
    if (leaving_) {
        rowHeld_ = true;  // said when the preparer comes back
        return false;
    }
    showRow(row);
    if (cause == Refusal::Entries) {
        services().ui->messageBox(reason, mb::Critical | mb::OkOnly, QStringLiteral("Brevane 2088"));
        return false;
    }
    return offerWaysOut(row, reason, cause == Refusal::HeldFile);
}

bool WorksheetGrid::offerWaysOut(int row, const QString& cause, bool heldFile) {
    // Save As copies the report's file, which the program holding it may keep from being read:
    // for a held file the ways out are to drop what the row holds or to try again.
    const QString these = model_->pendingEntryCount() == 1 ? QStringLiteral("this entry") : QStringLiteral("these entries");
    QString ways;
    if (!heldFile)
        ways = QStringLiteral("Yes: save the report, with %1 and everything else entered, to another file (Save As).\n")
                   .arg(these);
    ways += QStringLiteral("No: drop %1; the line stays as it is stored.\nCancel: keep the window open and try again.")
                .arg(these);
    const int answer = services().ui->messageBox(
        QStringLiteral("%1 could not write %2 to the report file %3.\n\n%4\n\n%5")
            .arg(window()->windowTitle(), model_->pendingEntriesText(), ws().CrfPath, cause, ways),
        mb::Exclamation | (heldFile ? mb::NoCancel | mb::DefaultButton2 : mb::YesNoCancel | mb::DefaultButton3),
        // A file another program holds is told under the title every command gives it.
        heldFile ? HeldFileTitle() : QStringLiteral("Entry Not Written"));
    if (answer == mb::No) {
        // What the box names is dropped, and the row is no longer pending whether or not the
        // file can be read now.
        model_->revertPendingRow();
        return !model_->hasPendingRow();
    }
    if (answer != mb::Yes || !EntryHooks::saveElsewhere || !EntryHooks::saveElsewhere()) return false;
    // Every window now works on the copy: the row is written there, if the reload after Save As
    // has not written it already.
    QString again;
    if (model_->commitPendingRow(&again)) return true;
    showRow(row);
    if (const int column = model_->refusedColumn(); column >= 0) setCurrentCell(row, column);  // told by its check
    else services().ui->messageBox(again, mb::Critical | mb::OkOnly, QStringLiteral("Brevane 2088"));
    return false;
}

void WorksheetGrid::showRow(int row) {
    QWidget* w = window();
    if (!w->isActiveWindow()) ShowActive(w);
    if (row >= 0) setCurrentCell(row, std::max(currentColumn(), 0));
}

void WorksheetGrid::editorLeft(Qt::FocusReason reason) {
    // The window's own activation, or a menu popping up, is no end of the entry.
    if (gating_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    QWidget* to = QApplication::focusWidget();
    // A click in the grid takes its own road to the gate, and a button's command asks the gate
    // itself; another control of the window (a text box) ends the entry here.
    if (!to || to->window() != window() || isAncestorOf(to) || qobject_cast<QAbstractButton*>(to)) return;
    QTimer::singleShot(0, this, [this] {
        if (isEditing()) passes([this] { return takeEntry(EntryEnd::KeepRow); });
    });
}

void WorksheetGrid::windowLeft() {
    // A window being hidden (closed, or destroyed) has taken its entries on its way out. A box
    // that a long operation shows takes nothing from the window: no row is written under it.
    if (gating_ || !model_ || window()->isHidden() || (!isEditing() && !model_->hasPendingRow()) ||
        LongOperationRunning())
        return;
    RunReportingFailure([this] {
        auto held = std::make_shared<HeldStatements>(services().ui);
        services().ui = held;
        const auto restore = qScopeGuard([&held] { services().ui = held->shown(); });
        const QScopedValueRollback<bool> leaving(leaving_, true);
        leavingRefused_ = false;
        takeEntry(EntryEnd::WriteRow);
        held_.insert(held_.end(), held->boxes.begin(), held->boxes.end());
        // A refusal held to be told stops the next road, as it would have stopped this one; one
        // already said in a question stops nothing more.
        if (std::exchange(leavingRefused_, false) && !held->boxes.empty()) heldRefusal_ = true;
    });
}

void WorksheetGrid::windowReturned() {
    if (held_.empty() && !rowHeld_) return;
    // Once the activation in hand is handled: a box shown inside it would take the focus back.
    QTimer::singleShot(0, this, [this] {
        RunReportingFailure([this] {
            if (gating_ || (held_.empty() && !rowHeld_) || !window()->isActiveWindow()) return;
            tellHeld();
            if (std::exchange(rowHeld_, false)) takeEntry(EntryEnd::WriteRow);
        });
    });
}

bool WorksheetGrid::tellHeld() {
    const std::vector<HeldBox> boxes = std::exchange(held_, {});
    const bool refused = std::exchange(heldRefusal_, false);
    {
        // The boxes take the focus for a moment: that is no leaving of the window.
        const QScopedValueRollback<bool> telling(gating_, true);
        const BoxesOver over(window());
        for (const HeldBox& b : boxes) {
            if (b.beep) services().ui->beep();
            services().ui->messageBox(b.prompt, b.buttons, b.title);
        }
    }
    return !refused;
}

// ------------------------------------------------------------------ keys

QModelIndex WorksheetGrid::keyTarget(QTableView* from, int key, Qt::KeyboardModifiers modifiers) const {
    QModelIndex to = paneCrossing(from, key, modifiers);
    if (!to.isValid()) to = static_cast<GridView*>(from)->keyTarget(key, modifiers);
    return to == from->currentIndex() ? QModelIndex() : to;
}

bool WorksheetGrid::keyPressed(QTableView* view, QKeyEvent* key) {
    if (!model_) return false;
    const int k = key->key();
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    const bool editing = isEditing();
    const QModelIndex at = main_->currentIndex();
    auto* pane = static_cast<GridView*>(view);
    switch (k) {
    case Qt::Key_Escape:
        // The first Escape takes back the entry being typed; a second puts the row back as stored.
        if (editing) {
            takeBackEntry();
            return true;
        }
        if (at.isValid() && model_->pendingRow() == at.row()) {
            model_->revertPendingRow();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // What taking the entry or leaving the row brings up answers Enter: the keys typed on
        // after it were meant from the cell below.
        const QModelIndex next = pane->keyTarget(Qt::Key_Down, Qt::NoModifier);
        const KeysAfterSight::KeyInGrid answered(*this, next.isValid() ? next : at);
        if (!takeEntry(EntryEnd::KeepRow)) return true;
        const QModelIndex below = pane->keyTarget(Qt::Key_Down, Qt::NoModifier);
        if (below.isValid() && below != at) moveTo(below);
        return true;
    }
    case Qt::Key_F4:
    case Qt::Key_Down:
        // F4 or Alt+Down on a cell with a button opens what the button opens.
        if (at.isValid() && !cellButtonRect(main_, at).isEmpty() && (k == Qt::Key_F4 || alt)) {
            if (takeEntry(EntryEnd::KeepRow)) emit cellButtonClicked();
            return true;
        }
        break;
    default:
        break;
    }
    if (isMoveKey(k)) {
        // In an editor Left, Right, Home and End move within the text; with Ctrl, Home and End
        // move the cell, and with Alt every one of them.
        if (editing && isTextKey(k) && !alt && !(ctrl && (k == Qt::Key_Home || k == Qt::Key_End))) return false;
        const bool tab = k == Qt::Key_Tab || k == Qt::Key_Backtab;
        if (tab && tabLeaves_) {
            // Tab leaves the grid for the window's next control; the row stays pending.
            if (!takeEntry(EntryEnd::KeepRow)) return true;
            if (!editing && !(mods & (Qt::ControlModifier | Qt::AltModifier))) return false;
            QKeyEvent again(QEvent::KeyPress, k, mods & Qt::ShiftModifier, key->text());
            QCoreApplication::sendEvent(view, &again);
            return true;
        }
        const QModelIndex to = keyTarget(view, k, mods);
        if (to.isValid()) {
            const KeysAfterSight::KeyInGrid answered(*this, to);
            moveTo(to);
        }
        return true;  // nothing to move to: the entry goes on
    }
    // A key that would type on a locked cell changes nothing: no entry and no jump to a row
    // that begins with the letter.
    const QString text = key->text();
    if (!editing && at.isValid() && !text.isEmpty() && text.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        !(model_->flags(at) & Qt::ItemIsEditable)) {
        // The key is not taken: what it brings up says so with the keys typed on after it.
        const KeysAfterSight::KeyInGrid answered(*this, at, text);
        emit lockedCellTyped(at.row(), at.column());
        return true;
    }
    return false;
}

}  // namespace brevane
