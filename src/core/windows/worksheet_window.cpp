/*
 * Runs the edit and view windows of a worksheet: a grid over one table with a strip of command
 * buttons below it. The constructors only build and connect; FormSetup then sets the title, loads
 * the grid through SetGrd and decides which buttons are enabled. Edit commands pass the same steps
 * in order: mayStart asks whether the command may run, CommitGridEdit writes what is being typed,
 * and runBusy does the work with the window disabled. A written row travels from the model's
 * rowSaved to the open view window, which refreshes that row or reloads. Sizes are computed in
 * twips and become pixels only when widgets are placed.
 */
#include "core/windows/worksheet_window.h"

#include "core/catalogue.h"
#include "core/cell_validation.h"
#include "core/command_door.h"
#include "core/failure_text.h"
#include "core/long_operation.h"
#include "core/navigation.h"
#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace brevane {

namespace {

const QString kTitle = QStringLiteral("Brevane 2088");

// Takes a width to pixels and back, so the form layouts reckon with widths the screen can really
// show. Both layoutForm overrides hand it to their layout function.
double reportedWidth(double twips) { return pixelsToTwips(twipsToPixels(twips)); }

// The least column width (twips) at which no word of the column's heading is cut: the
// heading's room is the width brought down to a quarter blank, less two blanks.
double headingWordWidth(const ColumnSpec& c) {
    // One blank is measured as two blanks less one. If two blanks measure 90 twips and one 45, b
    // is 45 and q is 11, so a widest word of 600 needs 600 + 90 + 11 = 701.
    const double b = std::round(referenceTextWidth(QStringLiteral("  ")) - std::round(referenceTextWidth(QStringLiteral(" "))));
    const double q = std::round(b / 4);
    double widest = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Caption and subtitle are measured word by word in one pass, since either may hold the widest
    // word. Empty parts are dropped, so a column without a heading yields 0 and SetGrd leaves its
    // width alone.
    for (const QString& word : (c.caption + QLatin1Char(' ') + c.subtitle).split(blanks, Qt::SkipEmptyParts))
        widest = std::max(widest, std::round(referenceTextWidth(word)));
    return widest > 0 ? widest + 2 * b + q : 0;
}

}  // namespace

WorksheetWindow::WorksheetWindow(WindowKind kind, const QString& item, WorksheetWindowSpec spec, QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind), item_(item), spec_(std::move(spec)) {
    // An accepted close also deletes the window, so code that runs an action which may close it
    // has to check that it still exists, as runBusy does.
    setAttribute(Qt::WA_DeleteOnClose);
    noteWindowLoaded(this);

    model_ = new WorksheetTableModel(this);
    // The spec parameter has been moved from by now; only spec_ may be read here. The kind decides
    // whether the model is set up for editing.
    model_->configure(spec_.table.isEmpty() ? item_ : spec_.table, spec_, kind_ == WindowKind::Edit);
    grd_ = new WorksheetGrid(this);
    grd_->setModel(model_);
    grd_->setTabLeavesGrid(spec_.tabLeavesGrid);
    connect(grd_, &WorksheetGrid::columnResized, this, [this](int column) { setWrappedColumnCaption(column); });
    connect(grd_, &WorksheetGrid::rowResized, this, [this](double twips) {
        // A drag below the least height is put back to it: with the default of 230, rows dragged
        // to 150 twips become 230. Heights above it are taken as they are.
        grd_->setRowHeight(std::max(twips, spec_.minimumRowHeight));
    });

    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    picButtons_->resize(picButtons_->width(), twipsToPixelsAtLeast(kMinimumStripHeight));
    // Without navigation both pointers stay null, which is why FormSetup, metrics and applyLayout
    // test them before use.
    if (spec_.navigation) {
        cmdPrevious_ = new QToolButton(picButtons_);
        cmdPrevious_->setObjectName(QStringLiteral("cmdPrevious"));
        cmdPrevious_->setArrowType(Qt::LeftArrow);
        cmdNext_ = new QToolButton(picButtons_);
        cmdNext_->setObjectName(QStringLiteral("cmdNext"));
        cmdNext_->setArrowType(Qt::RightArrow);
        for (QToolButton* b : {cmdPrevious_, cmdNext_})
            b->setFixedSize(twipsToPixels(615), twipsToPixels(375));
        // Previous and Next open another worksheet's window of this kind, as the Open menu of
        // that kind does: they follow its rule.
        connect(cmdPrevious_, &QToolButton::clicked, this, [this] {
            // The order matters: a refused command must not write the pending row, and a refused
            // entry must keep the user in this window instead of moving on. The final true makes
            // NextWorksheet open what it finds; FormSetup passes false to learn the title only.
            if (mayStart(openEntry()) && CommitGridEdit())
                runBusy([this] { NextWorksheet(windowTitle(), true, true); });
        });
        connect(cmdNext_, &QToolButton::clicked, this, [this] {
            if (mayStart(openEntry()) && CommitGridEdit())
                runBusy([this] { NextWorksheet(windowTitle(), false, true); });
        });
    }
    // The window is still hidden, so Qt holds the resize event back until it is shown. layoutForm,
    // which is pure virtual in this class, is therefore not called during construction.
    resize(twipsToPixels(9000), twipsToPixels(5400));
}

WorksheetWindow::~WorksheetWindow() {
    // The worksheet's own part is gone by now, and the widgets are taken down after this: the
    // rules and hooks it gave the grid and the model (over its members) must not run then.
    // Nothing typed is taken here: closing the window is the entry's end, not its destruction.
    model_->dropWindowRules();
    grd_->releaseFrom(this);
}

// Only the height is settled here. The left edge and width come from applyLayout, which pairs
// buttons with layout entries by their position in the list it is given.
QPushButton* WorksheetWindow::addStripButton(const QString& objectName, const QString& text) {
    auto* b = new QPushButton(text, picButtons_);
    b->setObjectName(objectName);
    b->setFont(referenceFont());
    b->setAutoDefault(false);
    b->resize(b->width(), twipsToPixels(375));
    return b;
}

void WorksheetWindow::FormSetup() {
    // The title comes first because the search for the neighbouring worksheets below starts from
    // it.
    setWindowTitle(spec_.caption.isEmpty() ? windowKindWord(kind_) + QStringLiteral(" Worksheet ") + item_
                                           : spec_.caption);
    // A failed load is told but does not end the setup: the buttons and the minimum size are still
    // worked out, so the window stays usable.
    if (!SetGrd()) tellReloadFailure();
    if (cmdNext_ && cmdPrevious_) {
        const QString caption = windowTitle();
        // An empty title means there is no worksheet in that direction, and the button is disabled
        // with no tool tip. A database failure is treated the same way, without a message.
        for (bool previous : {false, true}) {
            QToolButton* b = previous ? cmdPrevious_ : cmdNext_;
            QString t;
            try {
                t = NextWorksheet(caption, previous, false);
            } catch (const db::DbError&) {
                t.clear();  // no registry to walk
            }
            b->setEnabled(!t.isEmpty());
            b->setToolTip(t.isEmpty() ? QString() : NavigationToolTip(caption, t));
        }
    }
    updateMinimumSize();
}

void WorksheetWindow::updateMinimumSize() {
    FormMetrics m = metrics();
    // The layout is run with no outer width and only its minimumWidth is used; nothing is placed
    // from this result.
    m.outerWidth = 0;
    const FormLayout probe = kind_ == WindowKind::Edit ? LayoutEditForm(m) : LayoutViewForm(m);
    const int frameW = frameGeometry().width() - width();
    const int frameH = frameGeometry().height() - height();
    // Layout sizes include the window frame while Qt's minimum size does not, so the frame is
    // taken off: an outer minimum of 400 pixels with a frame of 16 gives 384.
    const QSize wanted(twipsToPixelsAtLeast(probe.minimumWidth) - frameW,
                       twipsToPixelsAtLeast(kMinimumFormHeight) - frameH);
    // This runs on each resize, so an unchanged minimum is not set again; setting one can itself
    // resize the window.
    if (minimumSize() != wanted) setMinimumSize(wanted);
}

bool WorksheetWindow::SetGrd() {
    lastError_.clear();
    lastErrorHeld_ = false;
    // The typed entry and its row must be written before the reload, which would otherwise replace
    // them with what the table holds. If that is refused, nothing has been reloaded and the reason
    // is already in lastError_.
    if (!grd_->takeEntry(EntryEnd::WriteQuietly, &lastError_, &lastErrorHeld_)) return false;
    // The current cell is remembered so that the user's place can be restored after the reload.
    const int row = grd_->currentRow(), column = grd_->currentColumn();
    try {
        // A worksheet that tidies its table before showing it writes: only into its own report.
        RequireItsOwnReport(this);
        beforeReload();
        model_->reload();
    } catch (const db::DbError& e) {
        // Only database failures become a false result here. Other exceptions pass on to the
        // caller.
        lastError_ = PlainFailureText(e);
        lastErrorHeld_ = e.heldByAnotherProgram();
        return false;
    }
    grd_->applyColumns();
    // A heading word wider than its column would show cut ("wer" for "Answer"): the column
    // is widened to show it whole.
    for (int c = 0; c < model_->columnCount(); ++c) {
        // Model columns and spec_.columns share one index, so the model must not have more columns
        // than the spec declares.
        const double least = headingWordWidth(spec_.columns[static_cast<size_t>(c)]);
        const int split = grd_->splitOfColumn(c);
        // Columns are only widened here, and hidden ones are skipped. Rounding up to whole pixels
        // keeps the last word from being cut by a fraction: if a pixel were 15 twips, 701 twips
        // would need 47 pixels, or 705 twips.
        if (grd_->isColumnVisible(c, split) && grd_->columnWidth(c, split) < least)
            grd_->setColumnWidth(c, pixelsToTwips(twipsToPixelsAtLeast(least)));
    }
    // Captions are wrapped to the column's width and the number of header lines, so both must be
    // final before the caption loop below.
    grd_->setHeaderLines(spec_.headerLines);
    if (spec_.rowHeight > 0) grd_->setRowHeight(spec_.rowHeight);
    for (int c = 0; c < model_->columnCount(); ++c) setWrappedColumnCaption(c);
    // The old row is held within the new count: row 9 becomes row 6 when only 7 rows come back.
    // With no rows, or no current cell before, nothing is selected; a missing column becomes
    // column 0.
    if (model_->rowCount() > 0 && row >= 0)
        grd_->setCurrentCell(std::min(row, model_->rowCount() - 1), std::max(column, 0));
    return true;
}

void WorksheetWindow::setWrappedColumnCaption(int column) {
    if (column < 0 || column >= model_->columnCount()) return;
    const auto& c = spec_.columns[static_cast<size_t>(column)];
    const int split = grd_->splitOfColumn(column);
    // The wrapping starts from the caption in the spec, not from the one the model shows, so line
    // breaks from an earlier width do not pile up as the user drags the column.
    model_->setColumnCaption(column, WrapColumnCaption(referenceTextWidth, grd_->columnWidth(column, split),
                                                       c.align == ColumnSpec::Align::Right, grd_->headerLines(),
                                                       c.subtitle.trimmed(), c.caption.trimmed()));
}

double WorksheetWindow::visibleColumnsWidth() const {
    double sum = 0;
    // Each pane is asked separately, so a column visible in two panes counts twice. Two panes
    // showing 3600 twips of columns in total give 3642, while a single pane adds nothing.
    for (int c = 0; c < model_->columnCount(); ++c)
        for (int s = 0; s < grd_->splitCount(); ++s)
            if (grd_->isColumnVisible(c, s)) sum += grd_->columnWidth(c, s);
    return sum + 42.0 * (grd_->splitCount() - 1);
}

// Gathers the window's present sizes in twips for the layout functions. Outer sizes include the
// frame and client sizes do not; a missing picture button leaves its width at the default of
// FormMetrics.
FormMetrics WorksheetWindow::metrics() const {
    FormMetrics m;
    m.minimized = isMinimized();
    m.maximized = isMaximized();
    const QRect outer = frameGeometry();
    m.outerWidth = pixelsToTwips(outer.width());
    m.outerHeight = pixelsToTwips(outer.height());
    m.clientWidth = pixelsToTwips(width());
    m.clientHeight = pixelsToTwips(height());
    m.top = pixelsToTwips(outer.y());
    m.stripHeight = pixelsToTwips(picButtons_->height());
    if (cmdPrevious_) m.previousWidth = pixelsToTwips(cmdPrevious_->width());
    if (cmdNext_) m.nextWidth = pixelsToTwips(cmdNext_->width());
    return m;
}

void WorksheetWindow::applyLayout(const FormLayout& layout, const std::vector<QWidget*>& stripButtons) {
    const int frameW = frameGeometry().width() - width();
    const int frameH = frameGeometry().height() - height();
    // Either Raise action only resizes the window and returns. The resize event that follows calls
    // layoutForm again, and the widgets are placed on a later pass, once the layout answers Place.
    switch (layout.action) {
    case FormLayout::Action::Nothing:
        return;
    case FormLayout::Action::RaiseWidth:
        resize(twipsToPixelsAtLeast(layout.newOuterWidth) - frameW, height());
        return;
    case FormLayout::Action::RaiseHeight:
        resize(width(), twipsToPixelsAtLeast(layout.newOuterHeight) - frameH);
        return;
    case FormLayout::Action::Place:
        break;
    }
    if (layout.newTop) move(x(), 0);
    const int stripH = picButtons_->height();
    // The strip keeps its height and sits on the bottom edge, while the grid starts at the top
    // with the height the layout gave it.
    picButtons_->setGeometry(0, height() - stripH, width(), stripH);
    grd_->setGeometry(0, 0, width(), twipsToPixels(layout.gridHeight));
    if (cmdPrevious_ && layout.previousLeft) cmdPrevious_->move(twipsToPixels(*layout.previousLeft), 0);
    if (cmdNext_ && layout.nextLeft) cmdNext_->move(twipsToPixels(*layout.nextLeft), 0);
    // Button i takes layout entry i, and the loop stops at the shorter of the two lists, so the
    // callers' button order has to match the layout's.
    for (size_t i = 0; i < stripButtons.size() && i < layout.buttons.size(); ++i)
        stripButtons[i]->setGeometry(twipsToPixels(layout.buttons[i].left), 0,
                                     twipsToPixels(layout.buttons[i].width), twipsToPixels(375));
}

void WorksheetWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    updateMinimumSize();  // the frame is known once the window is shown
    layoutForm();
}

void WorksheetWindow::closeEvent(QCloseEvent* e) {
    // Counterpart of noteWindowLoaded in the constructor. It runs only for a close that goes
    // through, as the edit window calls this handler after its own checks have passed.
    noteWindowUnloaded(this);
    e->accept();
}

void WorksheetWindow::runBusy(const std::function<void()>& action) {
    // The action may close this window and so delete it. The guarded pointer turns null then, and
    // the members must not be touched afterwards.
    QPointer<WorksheetWindow> self(this);
    // Disabling the window drops its focus: it goes back where it was, or to the cell the
    // action made current.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus in another window is not this one's to give back, so it is forgotten.
    if (focused && focused->window() != this) focused = nullptr;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Whatever the window's command writes goes into the window's own report only.
        RequireItsOwnReport(this);
        action();
    } catch (const std::exception& e) {
        TellFailure(e, [this](const QString& why) { reportFailure(why); });
    } catch (...) {
        reportFailure(QStringLiteral("An unexpected failure occurred."));
    }
    // The wait cursor belongs to the application, so it is restored before the check on the
    // window; otherwise it would stay on after an action that deleted the window.
    QApplication::restoreOverrideCursor();
    if (!self) return;
    setEnabled(true);
    // Focus goes back only if nothing else holds it, so a window the action opened keeps the focus
    // it took.
    if (focused && !QApplication::focusWidget()) focused->setFocus();
    grd_->takeDeferredFocus();
}

bool WorksheetWindow::mayStart(const QString& menuEntry) { return WindowCommandMayStart(this, menuEntry); }

const QString& WorksheetWindow::openEntry() const {
    return kind_ == WindowKind::Edit ? kEditOpenEntry : kViewOpenEntry;
}

bool WorksheetWindow::CommitGridEdit() {
    // Starts as false so that an exception in takeEntry, which is reported and swallowed, counts
    // as a refusal and stops the command.
    bool taken = false;
    RunReportingFailure([&] { taken = grd_->takeEntry(EntryEnd::WriteRow); });
    return taken;
}

void WorksheetWindow::tellReloadFailure() {
    if (lastErrorHeld_) TellHeldFile(lastError_);
    else reportFailure(lastError_);
}

void WorksheetWindow::rowWritten(const QString& table, qint64 rowid, const QStringList& fields) {
    try {
        // False means the single row could not be brought up to date here, and the whole window is
        // reloaded, just as after an exception.
        if (model_->refreshWrittenRow(table, rowid, fields)) return;
    } catch (const std::exception&) {
        // Reloaded instead, which tells what it cannot read as every reload does.
    }
    ReloadWindow(this);
}

void WorksheetWindow::reportFailure(const QString& what) {
    // An entry the window's check refused has been told by the check itself.
    if (what.isEmpty()) return;
    services().ui->messageBox(what, mb::Critical | mb::OkOnly, kTitle);
}

// ------------------------------------------------------------------ edit window

EditWorksheetWindow::EditWorksheetWindow(const QString& item, WorksheetWindowSpec spec, QWidget* parent)
    : WorksheetWindow(WindowKind::Edit, item, std::move(spec), parent) {
    cmdAdd_ = addStripButton(QStringLiteral("cmdAdd"), QStringLiteral("&Add"));
    cmdDelete_ = addStripButton(QStringLiteral("cmdDelete"), QStringLiteral("&Delete"));
    cmdOpenView_ = addStripButton(QStringLiteral("cmdOpenView"), QStringLiteral("&Open View"));
    cmdRecalculate_ = addStripButton(QStringLiteral("cmdRecalculate"), QStringLiteral("&Recalculate"));
    cmdClose_ = addStripButton(QStringLiteral("cmdClose"), QStringLiteral("&Close"));
    // Add and Delete change the lines: the entry being typed and its row are taken first.
    connect(cmdAdd_, &QPushButton::clicked, this, [this] {
        if (mayStart() && CommitGridEdit()) runBusy([this] { addLine(); });
    });
    connect(cmdDelete_, &QPushButton::clicked, this, [this] {
        if (mayStart() && CommitGridEdit()) runBusy([this] { deleteLine(); });
    });
    connect(cmdOpenView_, &QPushButton::clicked, this, [this] { openView(); });
    connect(cmdRecalculate_, &QPushButton::clicked, this, [this] { recalculate(); });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { close(); });

    // The hooks call virtual methods when a cell changes, not now, so overrides in a worksheet's
    // subclass are reached although they are connected here. They hold this pointer, and the base
    // destructor drops them.
    model_->beforeCellUpdate = [this](int row, int column, db::Value& v) { return beforeCellUpdate(row, column, v); };
    model_->afterCellUpdate = [this](int row, int column) { afterCellUpdate(row, column); };
    // What the window does once a row is written is its own: a failure of it is told and the
    // row stays written.
    connect(model_, &WorksheetTableModel::rowSaved, this,
            [this](int row) { RunReportingFailure([this, row] { afterRowSaved(row); }); });
    connect(grd_, &WorksheetGrid::lockedCellTyped, this,
            [this](int row, int column) { RunReportingFailure([this, row, column] { lockedCellTyped(row, column); }); });
}

void EditWorksheetWindow::FormSetup() {
    WorksheetWindow::FormSetup();
    cmdAdd_->setEnabled(spec_.addDelete);
    cmdDelete_->setEnabled(spec_.addDelete);
    cmdRecalculate_->setEnabled(spec_.recalculate);
}

bool EditWorksheetWindow::beforeCellUpdate(int row, int column, db::Value& value) {
    if (!model_->isNumericColumn(column)) return true;
    // The digits are asked for the cell, not just the column, because they may depend on the row.
    // The value is passed by reference, so the check can change what is stored.
    return AcceptNumericEntry(value, model_->decimals(row, column));
}

void EditWorksheetWindow::lockedCellTyped(int, int) {
    services().ui->beep();
    services().ui->messageBox(kLockedCell, mb::Critical, QStringLiteral("Entry Error"));
}

void EditWorksheetWindow::afterRowSaved(int row) {
    QWidget* view = FindWorksheetForm(QStringLiteral("View"), item_);
    auto* worksheetView = qobject_cast<WorksheetWindow*>(view);
    // A row number of -1, or a view window of another class, leads to a full reload. For a valid
    // row only its rowid and the fields just written are passed on. With no view open, nothing
    // happens.
    if (row >= 0 && worksheetView)
        worksheetView->rowWritten(model_->table(), model_->rowId(row), model_->lastWrittenFields());
    else if (view)
        ReloadWindow(view);
}

void EditWorksheetWindow::openView() {
    // The row is written before the view opens, so that the view can read the new entry from the
    // table.
    if (!mayStart(kViewOpenEntry) || !CommitGridEdit()) return;
    runBusy([this] { OpenWorksheetForm(QStringLiteral("view"), item_); });
}

void EditWorksheetWindow::recalculate() {
    if (!mayStart(kCalculateEntry) || !CommitGridEdit()) return;
    runBusy([this] {
        // The calculation runs after the pending row is written and before the view opens, so it
        // works on the latest entry and the view shows its results. If it throws, runBusy reports
        // it and the view is not opened.
        if (WorksheetWindowHooks::recalculate) WorksheetWindowHooks::recalculate();
        OpenWorksheetForm(QStringLiteral("view"), item_);
    });
}

void EditWorksheetWindow::layoutForm() {
    // The list gives the buttons from left to right in the order the layout function returns its
    // entries; changing one without the other would put buttons in each other's places.
    applyLayout(LayoutEditForm(metrics(), reportedWidth), {cmdAdd_, cmdDelete_, cmdOpenView_, cmdRecalculate_, cmdClose_});
}

void EditWorksheetWindow::closeEvent(QCloseEvent* e) {
    // An entry refused, or a row that cannot be written, keeps the window open on it, in front,
    // with the reason said.
    bool closes = false;
    // canClose is asked only after the entry is committed, so a worksheet's own rule judges the
    // written data. A failure in either leaves closes false and the window open.
    RunReportingFailure([&] { closes = CommitGridEdit() && canClose(); });
    if (!closes) {
        e->ignore();
        return;
    }
    WorksheetWindow::closeEvent(e);
}

// ------------------------------------------------------------------ view window

ViewWorksheetWindow::ViewWorksheetWindow(const QString& item, WorksheetWindowSpec spec, QWidget* parent)
    : WorksheetWindow(WindowKind::View, item, std::move(spec), parent) {
    cmdRecalculate_ = addStripButton(QStringLiteral("cmdRecalculate"), QStringLiteral("&ReCalculate"));
    cmdPrint_ = addStripButton(QStringLiteral("cmdPrint"), QStringLiteral("&Print"));
    cmdOpenEdit_ = addStripButton(QStringLiteral("cmdOpenEdit"), QStringLiteral("&Open Edit"));
    cmdClose_ = addStripButton(QStringLiteral("cmdClose"), QStringLiteral("&Close"));
    cmdClose_->setDefault(true);
    connect(cmdRecalculate_, &QPushButton::clicked, this, [this] { recalculate(); });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { print(); });
    connect(cmdOpenEdit_, &QPushButton::clicked, this, [this] { openEdit(); });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { close(); });
    // No key or click opens an editor in the view's grid. Typing there just beeps, without the
    // message an edit window gives.
    grd_->mainView()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(grd_, &WorksheetGrid::lockedCellTyped, this, [] { services().ui->beep(); });
}

void ViewWorksheetWindow::FormSetup() {
    WorksheetWindow::FormSetup();
    cmdRecalculate_->setEnabled(spec_.recalculate);
    const WorksheetEntry* entry = WorksheetCatalogue::instance().find(item_);
    // Printing needs the spec's permission, a catalogue entry and a print routine in that entry;
    // Open Edit needs an edit window registered for the same item.
    cmdPrint_->setEnabled(spec_.print && entry && entry->print);
    cmdOpenEdit_->setEnabled(WindowCatalogue::instance().find(WindowKind::Edit, item_) != nullptr);
}

void ViewWorksheetWindow::openEdit() {
    // There is no CommitGridEdit here or in the other view commands, because this grid takes no
    // entries.
    if (!mayStart(kEditOpenEntry)) return;
    runBusy([this] { OpenWorksheetForm(QStringLiteral("edit"), item_); });
}

void ViewWorksheetWindow::recalculate() {
    if (!mayStart(kCalculateEntry)) return;
    runBusy([] {
        if (WorksheetWindowHooks::recalculate) WorksheetWindowHooks::recalculate();
    });
}

void ViewWorksheetWindow::print() {
    if (!mayStart(kPrintWorksheetsEntry)) return;
    runBusy([this] {
        const WorksheetEntry* entry = WorksheetCatalogue::instance().find(item_);
        // A print yields to paint the windows: it holds them as every long operation does.
        const LongOperation printing;
        // The entry is tested again because print() is public and can be called while its button
        // is disabled. The LongOperation object lasts until the routine returns or throws.
        if (entry && entry->print) entry->print(0);
    });
}

void ViewWorksheetWindow::layoutForm() {
    applyLayout(LayoutViewForm(metrics(), reportedWidth), {cmdRecalculate_, cmdPrint_, cmdOpenEdit_, cmdClose_});
}

}  // namespace brevane
