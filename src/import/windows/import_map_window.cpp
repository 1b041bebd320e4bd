/*
 * Pairs the cost centers of the open report with those of the file being imported, in a two-column
 * grid, and then runs the copy of the checked worksheets. One mapping object holds the pairs: the
 * grid only displays it, row for row, and a single drop-down list laid over the import column
 * changes it. A choice in that list counts only once it is committed, so whatever moves away from
 * the cell, resizes the window or starts the run commits first. The run works on its own copy of
 * the mapping while a small progress window inside the same container is fed through callbacks.
 */
#include "import/windows/import_map_window.h"

#include "core/close_forms.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/form_widgets.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "import/import_run.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_worksheets_window.h"
#include "import/windows/import_wizard.h"
#include "shell/windows/main_window_port.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace brevane {

namespace {

// The same constant fills the list and is compared on commit, so its leading spaces count. It is
// put in apart from the sorted entries and keeps index 0, which showCellInCombo relies on.
const QString kNone = QStringLiteral("      (None)");

}  // namespace

// Builds the controls first, then fills the grid from both files and lays it out. Reading the
// files can throw out of this constructor; step 1 catches that and stays open without a step 2.
frmImportMap::frmImportMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmImportMap"));
    setWindowTitle(QStringLiteral("Map User Defined Cost Centers"));
    // The widget is still hidden here, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent uses the grid and the list, which do not exist yet.
    resize(twipsToPixels(9480), twipsToPixels(5625));
    setMinimumSize(twipsToPixelsAtLeast(2000), twipsToPixelsAtLeast(3000));

    cmdBack_ = boldButton(QStringLiteral("&Back"), "cmdBack", this, QString());
    cmdNext_ = boldButton(QStringLiteral("&Next"), "cmdNext", this, QStringLiteral("Proceed with the import"));
    lblCurrentCRF_ = boldLabel(ws().CrfPath, "lblCurrentCRF", this);
    lblImportCRF_ = boldLabel(ws().ImportPath, "lblImportCRF", this);

    grdCCs_ = new QTableWidget(this);
    grdCCs_->setObjectName(QStringLiteral("grdCCs"));
    grdCCs_->setColumnCount(2);
    grdCCs_->setHorizontalHeaderLabels({QStringLiteral("Current CRF"), QStringLiteral("Import CRF")});
    grdCCs_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(0, 0, 255); color: white; font-weight: bold; }"));
    grdCCs_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grdCCs_->verticalHeader()->hide();
    grdCCs_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCCs_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCCs_->setTabKeyNavigation(false);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSizeF(8.25);
    grdCCs_->setFont(fixed);

    // The list is a child of the viewport, not of the grid, because visualRect gives a cell's
    // rectangle in viewport coordinates and showCellCombo uses it unconverted.
    cboFlex_ = new QComboBox(grdCCs_->viewport());
    cboFlex_->setObjectName(QStringLiteral("cboFlex"));
    cboFlex_->setFont(fixed);
    cboFlex_->setToolTip(QStringLiteral("Select a cost center to be imported"));
    cboFlex_->setStyleSheet(QStringLiteral("QComboBox { background-color: white; color: black; }"));
    cboFlex_->hide();
    cboFlex_->installEventFilter(this);

    connect(cmdBack_, &QPushButton::clicked, this, [this] { back(); });
    connect(cmdNext_, &QPushButton::clicked, this, [this] { next(); });
    connect(grdCCs_, &QTableWidget::cellClicked, this, [this](int row, int) { showCellCombo(row); });
    // Leaving a cell commits its choice before another cell gets the list. A move to column 0 is
    // sent on to column 1, which runs this handler a second time, and that inner run opens the
    // list. Row -1 means the grid has no current cell.
    connect(grdCCs_, &QTableWidget::currentCellChanged, this, [this](int row, int column, int oldRow, int oldColumn) {
        if (oldRow != row || oldColumn != column) commitCellCombo();
        if (row < 0) return;
        // Only the import column is chosen; this file's column is never edited.
        if (column == 0) {
            grdCCs_->setCurrentCell(row, 1);
            return;
        }
        if (cboFlex_->isHidden()) showCellCombo(row);
    });
    connect(grdCCs_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { commitCellCombo(); });
    connect(grdCCs_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { commitCellCombo(); });

    // The list's choice is taken when the focus leaves the window (its own drop-down included).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget())
            if (w == this) return;
        if (now) commitCellCombo();
    });

    load();
    layoutGrid();
}

QSize frmImportMap::sizeHint() const {
    return {twipsToPixels(9480), twipsToPixels(5625)};
}

// Grid row r stands for mapping row r throughout this class, so the row count and the order come
// from the mapping and neither may be changed alone. A database that is not open contributes an
// empty set of cost centers to the proposal.
void frmImportMap::load() {
    auto& s = ws();
    std::vector<ImportCostCenter> mine, theirs;
    if (s.isOpen()) mine = ReadImportCostCenters(s.db());
    if (s.ImportDatabase) theirs = ReadImportCostCenters(*s.ImportDatabase);
    mapping_ = CostCenterMapping::Propose(mine, theirs);
    grdCCs_->setRowCount(static_cast<int>(mapping_.rows().size()));
    for (int r = 0; r < grdCCs_->rowCount(); ++r) {
        auto* current = new QTableWidgetItem(CostCenterDisplayText(mapping_.rows()[static_cast<size_t>(r)].current));
        current->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        current->setBackground(QColor(0, 255, 255));
        current->setForeground(Qt::black);
        grdCCs_->setItem(r, 0, current);
        auto* imported = new QTableWidgetItem;
        imported->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdCCs_->setItem(r, 1, imported);
        showRow(r);
    }
}

// Redraws the import cell from the mapping, text and colors together. Nothing does this
// automatically, so it has to follow each change to a row's pair. A row without a pair has empty
// text.
void frmImportMap::showRow(int r) {
    QTableWidgetItem* cell = grdCCs_->item(r, 1);
    if (!cell) return;
    const auto& row = mapping_.rows()[static_cast<size_t>(r)];
    cell->setText(row.imported ? CostCenterDisplayText(*row.imported) : QString());
    QColor back(255, 255, 255);
    QColor text(0, 0, 0);
    switch (mapping_.shade(r)) {
    case CostCenterMapping::Shade::Empty:
        break;
    case CostCenterMapping::Shade::Same:
        back = QColor(192, 192, 192);
        break;
    case CostCenterMapping::Shade::SameNumber:
        back = QColor(255, 192, 192);
        break;
    case CostCenterMapping::Shade::OtherNumber:
        back = QColor(255, 0, 0);
        text = QColor(255, 255, 255);
        break;
    }
    cell->setBackground(back);
    cell->setForeground(text);
}

// Column widths follow the window. If 15 twips make a pixel, a width of 632 gives columns of 316 -
// 13 = 303 pixels; the two take 606 of a grid about 625 wide, which leaves room for a vertical
// scroll bar. The lower limits keep sizes from going negative in a very small window.
void frmImportMap::layoutGrid() {
    const int w = width();
    const int top = twipsToPixels(420);
    const int labels = twipsToPixels(300);
    const int column = std::max(40, w / 2 - twipsToPixels(200));
    cmdBack_->setGeometry(0, 0, twipsToPixels(1000), twipsToPixels(375));
    cmdNext_->setGeometry(std::max(0, w - twipsToPixels(1000)), 0, twipsToPixels(1000), twipsToPixels(375));
    lblCurrentCRF_->setGeometry(0, top, column - twipsToPixels(10), labels);
    lblImportCRF_->setGeometry(column + twipsToPixels(10), top, column - twipsToPixels(10), labels);
    grdCCs_->setGeometry(0, top + labels, std::max(80, w - twipsToPixels(100)), std::max(80, height() - top - labels));
    grdCCs_->setColumnWidth(0, column);
    grdCCs_->setColumnWidth(1, column);
    // Rows take the height the list asks for, so the list fits over a cell.
    const int rowHeight = cboFlex_->sizeHint().height();
    grdCCs_->verticalHeader()->setDefaultSectionSize(rowHeight);
}

// Fills the list anew from the mapping at each opening, since what is on offer depends on the
// pairs made so far. A list open on another row is committed first, so that its choice is already
// out of the offer. Called for the row already open, it goes back to the stored pair. Nothing
// opens while an import runs.
void frmImportMap::showCellCombo(int row) {
    if (row < 0 || row >= grdCCs_->rowCount() || ws().ImportRunning) return;
    if (!cboFlex_->isHidden() && editedRow_ != row) commitCellCombo();
    editedRow_ = row;
    const auto& mapped = mapping_.rows()[static_cast<size_t>(row)];
    // The row's own cost center is in the list too, so that it can be kept or given up.
    QStringList entries;
    if (mapped.imported) entries << CostCenterDisplayText(*mapped.imported);
    for (const auto& c : mapping_.offered()) entries << CostCenterDisplayText(c);
    entries.sort();
    cboFlex_->clear();
    cboFlex_->addItem(kNone);
    cboFlex_->addItems(entries);
    showCellInCombo(row);
    // Making the cell current can scroll the grid, so this comes before its rectangle is read. It
    // can also run the currentCellChanged handler, which calls this method again for the same row
    // while the list is hidden; the nesting ends there because the cell is then already current.
    grdCCs_->setCurrentCell(row, 1);
    const QRect cell = grdCCs_->visualRect(grdCCs_->model()->index(row, 1));
    cboFlex_->setGeometry(cell.adjusted(-1, -1, 1, 1));
    cboFlex_->show();
    cboFlex_->raise();
    cboFlex_->setFocus();
}

// Needs the list to be filled for this row beforehand: findText returns -1 for a text that is
// missing, which leaves the list blank, and commitCellCombo reads a blank as no pair.
void frmImportMap::showCellInCombo(int row) {
    const auto& mapped = mapping_.rows()[static_cast<size_t>(row)];
    cboFlex_->setCurrentIndex(mapped.imported ? cboFlex_->findText(CostCenterDisplayText(*mapped.imported)) : 0);
}

// The choice and the row are read into locals before the list is hidden and editedRow_ is reset.
// The reset, like the hidden list, turns a repeated call into a no-op, which lets many handlers
// call this without checking.
void frmImportMap::commitCellCombo() {
    if (cboFlex_->isHidden() || editedRow_ < 0) return;
    const QString chosen = cboFlex_->currentText();
    const int row = editedRow_;
    // Focus given back to the grid first: a focused list that is hidden passes the focus on as
    // a Tab would, which moves the grid to the next cell.
    if (cboFlex_->hasFocus()) grdCCs_->setFocus(Qt::OtherFocusReason);
    cboFlex_->hide();
    editedRow_ = -1;
    // The list holds display texts, not cost centers, so the number is read back out of the text.
    // CostCenterDisplayText and DisplayTextNumber must therefore agree on the format.
    if (chosen.trimmed().isEmpty() || chosen == kNone)
        mapping_.assign(row, std::nullopt);
    else if (const auto n = DisplayTextNumber(chosen))
        mapping_.assign(row, *n);  // a text that is no entry leaves the cell as it was
    // Only this row is redrawn, so an assignment that also altered another row would need that row
    // redrawn too.
    showRow(row);
}

// Refuses typed characters, the space included, while keys without printable text, such as the
// arrows and Enter, go on to the list. The row is kept in a local because the message can commit
// the list and set editedRow_ to -1. Returning true stops the list from also searching for the
// typed letter.
bool frmImportMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cboFlex_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            const int row = editedRow_;
            // The list shows the cell's cost center again, whatever it was moved to, before the
            // message takes the focus and with it closes the list (which takes its choice).
            if (row >= 0) showCellInCombo(row);
            LogMessage(QStringLiteral("Please select an option from the list provided.  Press the down arrow on the "
                                      "right to view the list of currently possible choices."),
                       mb::Information, QStringLiteral("Text entry is invalid"));
            // The container may have brought the other wizard window forward: the preparer is
            // put back on the same cell with its list.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
            if (row >= 0) showCellCombo(row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmImportMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list was placed over the cell at the old column width, so it is committed and hidden
    // before the columns move.
    commitCellCombo();
    layoutGrid();
}

// Step 2 stays loaded behind step 1, and its mapping with it, so going back loses no pairs. If
// step 1 is gone a new one is made; its icon is set before showChild, which copies it to the
// frame.
void frmImportMap::back() {
    frmImportMDI* container = frmImportMDI::existing();
    if (!container) return;
    commitCellCombo();
    frmImportWkshts* step1 = container->findChild<frmImportWkshts*>();
    QMdiSubWindow* sub = nullptr;
    if (step1) {
        sub = qobject_cast<QMdiSubWindow*>(step1->parentWidget());
    } else {
        step1 = new frmImportWkshts;
        step1->setAttribute(Qt::WA_DeleteOnClose);
        step1->setWindowIcon(windowIcon());
        sub = container->showChild(step1);
    }
    if (sub) {
        sub->showNormal();
        sub->move(0, 0);
        container->area()->setActiveSubWindow(sub);
    }
    step1->setFocus();
}

// Checks, confirms, closes the worksheet windows, then copies; each stage can end the run before
// anything is written here. The list is committed before ImportMayStart so that a choice still
// showing in it counts. After a refusal the focus goes to step 1 if no worksheet is checked,
// otherwise to the grid.
void frmImportMap::next() {
    if (ws().ImportRunning) return;
    frmImportMDI* container = frmImportMDI::existing();
    if (!container) return;
    frmImportWkshts* step1 = container->findChild<frmImportWkshts*>();
    const QStringList items = step1 ? step1->checkedItems() : QStringList();
    commitCellCombo();
    if (!ImportMayStart(items, mapping_)) {
        if (items.isEmpty() && step1) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(step1->parentWidget())) sub->showNormal();
            step1->list()->setFocus();
        } else {
            grdCCs_->setFocus();
        }
        return;
    }
    if (!ConfirmB1Import(items)) return;
    // A worksheet window opened while the wizard waited shows a table that is about to be made
    // again; the wizard's own container stays.
    if (CloseWorksheetForms(false, container->objectName())) return;

    // The copies read the mapping as it stands now.
    const CostCenterMapping mapping = mapping_;
    QPointer<frmImportMap> self(this);
    auto* progress = new frmImportProgress;
    progress->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMdiSubWindow> progressSub = container->showChild(progress);
    const QSize area = container->area()->viewport()->size();
    progressSub->move(std::max(0, area.width() - progressSub->width() - 1) / 2,
                      std::max(0, area.height() - progressSub->height() - 1) / 2);
    progress->start(static_cast<int>(items.size()));
    // The progress window deletes itself on close and events are processed during the run, so the
    // callback holds a guarded pointer and skips the report once the window is gone.
    QPointer<frmImportProgress> bar(progress);
    // Nothing takes input while the copies run, as during every long operation.
    QApplication::processEvents();
    ImportTally tally;
    bool ended = false;
    try {
        tally = RunImport(items, mapping,
                          {[bar](int done, const QString& item) {
                               if (bar) bar->report(done, item);
                           },
                           [] { QApplication::processEvents(); }});
        // Reached only if RunImport returned. After an exception the tally is not announced, and
        // the failure message stands alone.
        ended = true;
    } catch (const std::exception& e) {
        TellFailure(e, QStringLiteral("Import Error"));
    }
    if (progressSub) progressSub->close();
    // A main window enabled again enables its menus with it: they follow the wizard again.
    if (MainWindowPort* main = TheMainWindow()) main->recomputeMenus();
    // The run ends saying whether anything of the other file was left out.
    if (ended) {
        // This runs from a button's click, and an exception must not travel back through Qt's
        // event loop, so a failure in the closing message is caught here as well.
        try {
            SayImportFinished(tally);
        } catch (const std::exception& e) {
            services().ui->messageBox(QString::fromUtf8(e.what()), mb::Critical, QStringLiteral("Import Error"));
        }
    }
}

// An ignored event keeps the window and its frame open, since the frame closes only if the widget
// inside it agrees.
void frmImportMap::closeEvent(QCloseEvent* event) {
    if (!ImportWizardWindowMayClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

frmImportProgress::frmImportProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmImportProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(twipsToPixels(6630), twipsToPixels(1560));
    tbMsg_ = new QLineEdit(this);
    tbMsg_->setObjectName(QStringLiteral("tbMsg"));
    tbMsg_->setReadOnly(true);
    tbMsg_->setAlignment(Qt::AlignCenter);
    tbMsg_->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(128, 255, 255); color: black; }"));
    tbMsg_->setGeometry(twipsToPixels(120), twipsToPixels(120), twipsToPixels(6390), twipsToPixels(375));
    tbMsg_->hide();
    pbWrkshts_ = new QProgressBar(this);
    pbWrkshts_->setObjectName(QStringLiteral("pbWrkshts"));
    pbWrkshts_->setGeometry(twipsToPixels(120), twipsToPixels(600), twipsToPixels(6390), twipsToPixels(375));
}

// The range runs from 0 to the number of worksheets, so with 5 of them a report of 2 done shows
// 40%. A range of 0 to 0 would make Qt draw a busy bar instead.
void frmImportProgress::start(int count) {
    pbWrkshts_->setRange(0, count);
    pbWrkshts_->setValue(0);
    pbWrkshts_->show();
    tbMsg_->show();
}

// An empty item moves the bar and leaves the last worksheet's name standing.
void frmImportProgress::report(int done, const QString& item) {
    pbWrkshts_->setValue(done);
    if (!item.isEmpty()) tbMsg_->setText(QStringLiteral("Processing worksheet ") + item);
}

}  // namespace brevane
