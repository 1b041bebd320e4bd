#include "costcenters/windows/cost_center_windows.h"

#include "core/cell_validation.h"
#include "core/close_forms.h"
#include "core/command_door.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/identity.h"
#include "core/ports.h"
#include "core/progress.h"
#include "core/windows/cell_list.h"
#include "core/windows/dispatcher.h"
#include "core/windows/hourglass.h"
#include "core/windows/modal_windows.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_centers.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace brevane {

using db::Value;

namespace {

const QString kItem = QStringLiteral("CCs");

// The list's grid, for the editor (shown lines, in number order, with its locks) and for the
// view (every line, in line order). Columns are the fields of CostCenters in table order; the
// left pane holds the number and the name.
WorksheetWindowSpec ccSpec(bool edit) {
    WorksheetWindowSpec s;
    s.table = QStringLiteral("CostCenters");
    if (edit) s.where = QString::fromLatin1(kEditorRowCondition);
    s.orderBy = edit ? QStringLiteral("CCNum") : QStringLiteral("LineNum");
    s.headerLines = 3;
    s.frozenColumns = 3;
    s.caption = edit ? QStringLiteral("EDIT: Cost Centers Structure Table") : QStringLiteral("VIEW: Cost Centers Structure Table");
    s.navigation = false;
    s.addDelete = edit;
    s.recalculate = false;
    s.print = false;
    // The editor's heading table has entries only for the columns it shows.
    auto hiddenCaption = [edit](const char* text) { return edit ? QString() : QString::fromLatin1(text); };
    s.columns = {
        column(QStringLiteral("LineNum"), hiddenCaption("Line #")).hide().lock(),
        column(QStringLiteral("CCNum"), QStringLiteral("CC #"), 600).fmt(QStringLiteral("##0.00")).lock(),
        column(QStringLiteral("CCName"), QStringLiteral("Cost Center Name"), 3200),
        column(QStringLiteral("CCGroup"), QStringLiteral("CC Group"), 850).lock(),
        column(QStringLiteral("CCType"), hiddenCaption("CC Type")).hide().lock(),
        column(QStringLiteral("LineType"), hiddenCaption("Line Type")).hide().lock(),
        column(QStringLiteral("MaxLines"), hiddenCaption("Max Lines")).hide().lock(),
        column(QStringLiteral("ColLabel1"), QStringLiteral("Column Label")).sub(QStringLiteral("1")),
        column(QStringLiteral("ColLabel2"), QStringLiteral("Column Label")).sub(QStringLiteral("2")),
        column(QStringLiteral("ColLabel3"), QStringLiteral("Column Label")).sub(QStringLiteral("3")),
        column(QStringLiteral("StatLabel1"), QStringLiteral("Stat Label")).sub(QStringLiteral("1")),
        column(QStringLiteral("StatLabel2"), QStringLiteral("Stat Label")).sub(QStringLiteral("2")),
        column(QStringLiteral("StatCode"), QStringLiteral("Stat Code"), 900),
    };
    if (edit)
        s.cellLocked = [](int, int column, const std::vector<Value>& values) {
            const Value& type = values.at(cccol::LineType);
            return CCEditorCellLocked(values.at(cccol::LineNum).toDouble(), type.isNull() ? QString() : type.toString(),
                                      column);
        };
    return s;
}

bool isBlankText(const Value& v) { return v.isNull() || (v.isText() && v.toString().trimmed().isEmpty()); }

}  // namespace

// =====================================================================================
// View

frmViewCCs::frmViewCCs(const QString& item) : ViewWorksheetWindow(item, ccSpec(false)) {
    // Open Edit: the view closes first, then the editor opens (and asks to close the others).
    disconnect(cmdOpenEdit_, &QPushButton::clicked, this, nullptr);
    connect(cmdOpenEdit_, &QPushButton::clicked, this, [this] {
        if (!mayStart(kEditOpenEntry)) return;
        QPointer<frmViewCCs> self(this);
        setEnabled(false);
        RunReportingFailure([this] {
            Hourglass h;
            close();
            OpenWorksheetForm(QStringLiteral("edit"), kItem);
        });
        if (self) setEnabled(true);
    });
}

// =====================================================================================
// Merge dialog

frmMergeInto::frmMergeInto(double x, QWidget* parent) : QDialog(parent), x_(CCRound(x)) {
    setObjectName(QStringLiteral("frmMergeInto"));
    setWindowTitle(QStringLiteral("Merge Deleted Cost Center Into"));
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    setModal(true);

    txtMsg_ = new QPlainTextEdit(this);
    txtMsg_->setObjectName(QStringLiteral("txtMsg"));
    txtMsg_->setReadOnly(true);
    txtMsg_->setPlainText(MergeIntoPrompt(x_));
    txtMsg_->setFixedHeight(txtMsg_->fontMetrics().lineSpacing() * 4 + 12);

    cboCC_ = new QComboBox(this);
    cboCC_->setObjectName(QStringLiteral("cboCC"));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    cboCC_->setFont(courier);
    cboCC_->setToolTip(QStringLiteral("Select a Cost Center to merge deleted information into, or select \"No, Don't "
                                      "Merge\" to remove the Cost Center and its information"));
    for (const auto& c : MergeIntoChoices(x_)) cboCC_->addItem(c.text);
    cboCC_->setCurrentIndex(0);

    txtCC_ = new QLineEdit(QString::number(x_, 'g', 10), this);
    txtCC_->setObjectName(QStringLiteral("txtCC"));
    txtCC_->hide();

    btnProceed_ = new QPushButton(QStringLiteral("&Proceed"), this);
    btnProceed_->setObjectName(QStringLiteral("btnProceed"));
    btnProceed_->setToolTip(QStringLiteral("Proceed with the deletion of the Cost Center"));
    btnProceed_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setToolTip(QStringLiteral("Cancel the deletion of the Cost Center"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnProceed_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtMsg_);
    layout->addWidget(cboCC_);
    layout->addLayout(buttons);
    resize(twipsToPixels(6000), sizeHint().height());

    cboCC_->installEventFilter(this);
    cboCC_->view()->installEventFilter(this);
    cboCC_->setFocus();  // the dialog opens ready for a cost-center number to be typed

    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnProceed_, &QPushButton::clicked, this, [this] {
        const QString chosen = cboCC_->currentText();
        accept();
        ProceedMergeInto(x_, chosen);
    });
}

bool frmMergeInto::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == cboCC_ || watched == cboCC_->view())) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('.'))) {
            jumpToTypedNumber(text);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmMergeInto::jumpToTypedNumber(const QString& typed) {
    // The entries begin with their number, right-aligned in six characters: the list's own
    // search by first letter never finds them. Keys typed in quick succession make one number.
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > QApplication::keyboardInputInterval()) typedNumber_.clear();
    sinceTyped_.start();
    typedNumber_ += typed;
    for (int i = 0; i < cboCC_->count(); ++i) {
        if (!cboCC_->itemText(i).left(6).trimmed().startsWith(typedNumber_)) continue;
        cboCC_->setCurrentIndex(i);
        cboCC_->view()->setCurrentIndex(cboCC_->model()->index(i, 0));
        return;
    }
    // A number that leads nowhere leaves the choice as it was.
}

// =====================================================================================
// Editor

frmEditCCs::frmEditCCs(const QString& item) : EditWorksheetWindow(item, ccSpec(true)) {
    connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { rowColChange(); });

    // The button inside a statistic cell that opens its menu; the cell's value stays clear of it.
    cellButton_ = grd_->cellButton();
    grd_->setCellButtonRule([this](int, int) { return buttonKind_ != CCCellButton::None; });
    connect(grd_, &WorksheetGrid::cellButtonClicked, this, [this] { showCellMenu(); });
    // F4 and Alt+Down open the menu under the cell, ready for the arrow keys.
    grd_->mainView()->installEventFilter(this);

    basesMenu_ = new QMenu(this);
    basesMenu_->setObjectName(QStringLiteral("ButtonListBases"));
    const auto& bases = BasisMenuItems();
    for (int i = 0; i < static_cast<int>(bases.size()); ++i) {
        QAction* a = basesMenu_->addAction(bases[static_cast<size_t>(i)].caption);
        a->setObjectName(QStringLiteral("mnuBases_%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, i] { RunReportingFailure([this, i] { chooseBasis(i); }); });
    }
    codesMenu_ = new QMenu(this);
    codesMenu_->setObjectName(QStringLiteral("ButtonListCodes"));
    const auto& codes = CodeMenuItems();
    for (int i = 0; i < static_cast<int>(codes.size()); ++i) {
        QAction* a = codesMenu_->addAction(codes[static_cast<size_t>(i)].caption);
        a->setObjectName(QStringLiteral("mnuCodes_%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, i] { RunReportingFailure([this, i] { chooseCode(i); }); });
    }

    fraAddStandard_ = new QGroupBox(QStringLiteral("Add A Previously Deleted or Standard Cost Center"), this);
    fraAddStandard_->setObjectName(QStringLiteral("fraAddStandard"));
    fraAddStandard_->setAutoFillBackground(true);
    lstAddStandard_ = new QListWidget(fraAddStandard_);
    lstAddStandard_->setObjectName(QStringLiteral("lstAddStandard"));
    lstAddStandard_->setSortingEnabled(true);
    lstAddStandard_->setToolTip(QStringLiteral("Click in the check-box of the standard cost center to be added."));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    lstAddStandard_->setFont(courier);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), fraAddStandard_);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setDefault(true);
    cmdCancel_->setShortcut(Qt::Key_Escape);
    auto* frameLayout = new QVBoxLayout(fraAddStandard_);
    frameLayout->addWidget(lstAddStandard_);
    frameLayout->addWidget(cmdCancel_, 0, Qt::AlignRight);
    fraAddStandard_->resize(twipsToPixels(5200), twipsToPixels(3600));
    fraAddStandard_->hide();
    connect(cmdCancel_, &QPushButton::clicked, fraAddStandard_, &QWidget::hide);
    connect(lstAddStandard_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item->checkState() == Qt::Checked) addBack(item->text());
    });

    // A name the file could not take as it was typed goes with its row, in the row's change.
    model_->beforeRowWrite = [this](int row) { carryTypedName(row); };

    // Open View: the view opens, then the editor closes under its closing rules.
    disconnect(cmdOpenView_, &QPushButton::clicked, this, nullptr);
    connect(cmdOpenView_, &QPushButton::clicked, this, [this] { openViewAndClose(); });
}

void frmEditCCs::FormSetup() {
    if (!isMinimized() && pixelsToTwips(frameGeometry().width()) < 12195)
        resize(twipsToPixels(12195) - (frameGeometry().width() - width()), height());
    EditWorksheetWindow::FormSetup();
    rowColChange();
}

void frmEditCCs::box(const QString& text, int buttons, const QString& title) {
    services().ui->messageBox(text, buttons, title);
}

int frmEditCCs::rowOfLine(double line, bool orAbove) const {
    const double x = CCRound(line);
    for (int r = 0; r < model_->rowCount(); ++r) {
        const double n = CCRound(model_->value(r, cccol::CCNum).toDouble());
        if (n == x || (orAbove && n > x)) return r;
    }
    return -1;
}

void frmEditCCs::selectLine(double line, bool orAbove) {
    const int r = rowOfLine(line, orAbove);
    if (r < 0) return;
    grd_->setCurrentCell(r, std::max(grd_->currentColumn(), static_cast<int>(cccol::CCName)));
    rowColChange();
}

// ---- row and column change

void frmEditCCs::rowColChange() {
    buttonKind_ = CCCellButton::None;
    placeCellButton();
    cmdAdd_->setEnabled(true);
    cmdDelete_->setEnabled(true);
    const int row = grd_->currentRow(), column = grd_->currentColumn();
    if (row < 0 || row >= model_->rowCount()) return;
    const double line = CCRound(model_->value(row, cccol::LineNum).toDouble());
    // Administrative and General is never deleted as line 4.
    if (line == 4) cmdDelete_->setEnabled(false);
    const Value& type = model_->value(row, cccol::CCType);
    buttonKind_ = CCEditorCellButton(line, type.isNull() ? QString() : type.toString(), column);
    basesMenu_->actions().at(2)->setEnabled(AccumCostsEnabled(line));
    placeCellButton();
}

void frmEditCCs::placeCellButton() { grd_->placeCellButton(); }

void frmEditCCs::showCellMenu() {
    QMenu* menu = buttonKind_ == CCCellButton::Basis ? basesMenu_ : buttonKind_ == CCCellButton::Code ? codesMenu_ : nullptr;
    if (!menu) return;
    // The list opens on the basis or the code the row holds, where it is one of the list's.
    const int row = grd_->currentRow();
    QAction* current = nullptr;
    if (row >= 0 && row < model_->rowCount()) {
        const auto text = [this, row](int column) { return model_->value(row, column).toString().trimmed(); };
        if (menu == basesMenu_) {
            const auto& bases = BasisMenuItems();
            for (size_t i = 0; i < bases.size() && !current; ++i)
                if (bases[i].label1 == text(cccol::StatLabel1) && bases[i].label2 == text(cccol::StatLabel2))
                    current = menu->actions().value(static_cast<qsizetype>(i));
        } else {
            const auto& codes = CodeMenuItems();
            for (size_t i = 0; i < codes.size() && !current; ++i)
                if (QString::number(codes[i].code) == text(cccol::StatCode))
                    current = menu->actions().value(static_cast<qsizetype>(i));
        }
    }
    PopupAtCell(menu, grd_->mainView(), grd_->mainView()->currentIndex(), current);
}

bool frmEditCCs::eventFilter(QObject* watched, QEvent* event) {
    // F4 or Alt+Down on a cell with a menu button opens its menu, as they open a drop-down list.
    if (watched == grd_->mainView() && event->type() == QEvent::KeyPress && buttonKind_ != CCCellButton::None) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F4 || (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier))) {
            showCellMenu();
            return true;
        }
    }
    return EditWorksheetWindow::eventFilter(watched, event);
}

void frmEditCCs::chooseBasis(int i) {
    const int row = grd_->currentRow();
    const auto& items = BasisMenuItems();
    if (row < 0 || i < 0 || i >= static_cast<int>(items.size())) return;
    const auto& b = items[static_cast<size_t>(i)];
    {
        const QScopedValueRollback<bool> writing(menuWriting_, true);
        model_->setData(model_->index(row, cccol::StatLabel1), b.label1, Qt::EditRole);
        model_->setData(model_->index(row, cccol::StatLabel2), b.label2, Qt::EditRole);
    }
    // Writing the labels counts as a finished edit: the followers take the new statistic.
    syncRecon(row);
}

void frmEditCCs::chooseCode(int i) {
    const int row = grd_->currentRow();
    const auto& items = CodeMenuItems();
    if (row < 0 || i < 0 || i >= static_cast<int>(items.size())) return;
    model_->setData(model_->index(row, cccol::StatCode), items[static_cast<size_t>(i)].code, Qt::EditRole);
}

// ---- cell entries

bool frmEditCCs::beforeCellUpdate(int row, int column, Value& value) {
    try {
        if (column == cccol::CCName) {
            // The name is carried into the worksheets as it is taken: one too long for its
            // field is refused first, as every grid refuses it.
            if (!model_->fitsItsField(column, value)) return false;
            const double line = model_->value(row, cccol::LineNum).toDouble();
            const QString name = value.isNull() ? QString() : value.toString();
            const auto refusals = CheckCostCenterName(line, name);
            for (const auto& m : refusals) box(m.text, m.buttons, m.title);
            if (!refusals.empty()) return false;
            // The worksheets take the new name now, and the list with them: the name is stored,
            // not left for the row to write (nor for a drop of the row's entries to take back).
            // When the preparer keeps the other windows open, or the change fails, the cell keeps
            // its old name so the list and the worksheets never disagree.
            bool held = false;
            if (RenameCostCenter(line, name, &held)) {
                model_->entryStoredByCheck();
                return true;
            }
            // Another program holds the file: the name stays in the cell as typed, an entry of
            // the row, and reaches the list and the worksheets with the row (carryTypedName),
            // whose write offers the ways out while the file is still held.
            return held;
        }
        if (column >= cccol::CCGroup && isBlankText(value)) {
            value = Value();  // an emptied label or code is stored as Null
            return true;
        }
        if (column == cccol::StatCode) return AcceptNumericEntry(value, 0);
        return true;
    } catch (const db::DbError& e) {
        // A list another program keeps from being read leaves the name in its cell, to be
        // checked and carried with its row, as when only the carry was held up.
        if (e.heldByAnotherProgram()) throw;
        TellFailure(e, [this](const QString& why) { reportFailure(why); });
        return false;
    }
}

void frmEditCCs::carryTypedName(int row) {
    const auto& v = model_->rowValues(row);
    const double line = v.at(cccol::LineNum).toDouble();
    const auto stored = CostCenterRow(line);
    // A Null name reads as empty text, as the cell shows it.
    const QString typed = v.at(cccol::CCName).toString();
    if (!stored || (*stored)["CCName"].toString() == typed) return;
    CarryRenameCostCenter(line, typed);
}

void frmEditCCs::afterCellUpdate(int row, int column) {
    // Only the statistic labels tell the followers anything.
    if (!menuWriting_ && (column == cccol::StatLabel1 || column == cccol::StatLabel2)) syncRecon(row);
}

void frmEditCCs::syncRecon(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const auto& v = model_->rowValues(row);
    Hourglass h;
    // Part of the entry of the labels, which the row's write then tells of: it waits as the entry does.
    const db::Database::HeldFileWaitOnce entry(db::Database::HeldFileWaitOnce::Scope::EntryTaken);
    try {
        SyncReconColumn(v.at(cccol::CCNum).toDouble(), v.at(cccol::StatLabel1), v.at(cccol::StatLabel2));
        reconHeld_.erase(row);
    } catch (const db::DbError& e) {
        // Another program holds the file: the labels stay in the row, whose write says so and
        // offers the ways out; once it is written, the worksheets take the labels after it.
        if (e.heldByAnotherProgram()) {
            reconHeld_.insert(row);
            return;
        }
        TellFailure(e, [this](const QString& why) { reportFailure(why); });
    }
}

void frmEditCCs::afterRowSaved(int row) {
    EditWorksheetWindow::afterRowSaved(row);
    if (reconHeld_.count(row)) syncRecon(row);
}

// ---- closing

bool frmEditCCs::canClose() {
    // An editor left from a report no longer open writes no counts into the one open now.
    if (!OnItsOwnReport(this)) return true;
    try {
        std::optional<double> unnamed;
        if (const auto refusal = EditorCloseRefusal(&unnamed)) {
            if (unnamed) selectLine(*unnamed);
            box(refusal->text, refusal->buttons, refusal->title);
            return false;
        }
    } catch (const db::DbError& e) {
        // Held for a moment: said, and the editor stays open as it was, its rules still to be met.
        if (TellIfHeldFile(e)) return false;
        // The list cannot be read (the report file is gone): nothing is left to protect.
        return true;
    }
    // The counts follow the list whenever the editor closes: when the file does not take them
    // now, that is said, and the next close writes them. The write waits for the disk, which
    // on a busy one takes a while: the status line says so until it is done, and is hidden
    // before a failure is told.
    RunReportingFailure([] {
        const ProgressShown progress(QStringLiteral("Writing the cost-center counts"));
        UpdateMasterCCCounts();
    });
    return true;
}

void frmEditCCs::openViewAndClose() {
    if (!mayStart(kViewOpenEntry) || !CommitGridEdit()) return;
    QPointer<frmEditCCs> self(this);
    setEnabled(false);
    RunReportingFailure([&] {
        Hourglass h;
        OpenWorksheetForm(QStringLiteral("view"), kItem);
        if (self) close();
    });
    if (self) setEnabled(true);
}

void frmEditCCs::layoutForm() {
    EditWorksheetWindow::layoutForm();
    fraAddStandard_->move(std::max(0, (width() - fraAddStandard_->width()) / 2),
                          std::max(0, (height() - fraAddStandard_->height()) / 2));
}

void frmEditCCs::reloadAll() {
    if (!SetGrd()) tellReloadFailure();
    RefreshWorksheetForm(QStringLiteral("View"), kItem);
}

// ---- Add

bool frmEditCCs::AddCCProcess(double x, bool componentizeAG) { return InsertCostCenter(x, componentizeAG); }

void frmEditCCs::addLine() {
    try {
        addCommand();
    } catch (...) {
        rowColChange();  // Add and Delete come back whatever happened
        throw;
    }
}

void frmEditCCs::addCommand() {
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    const int row = grd_->currentRow();
    double line = row >= 0 ? CCRound(model_->value(row, cccol::LineNum).toDouble()) : 0;
    std::optional<double> goTo;

    auto finish = [&] {
        reloadAll();
        if (goTo) selectLine(*goTo);
        rowColChange();
    };

    if (CountUnnamedCostCenters() > 0) {
        box(cctext::kAddNamesCompleted, mb::Critical | mb::OkOnly, cctext::kAddNamesTitle);
        goTo = FirstUnnamedShownCostCenter();
        return finish();
    }
    if (HasDeletedStandardLines() &&
        services().ui->messageBox(cctext::kListQuestion, mb::Question | mb::YesNo, cctext::kListQuestionTitle) == mb::Yes) {
        const QSignalBlocker quiet(lstAddStandard_);
        lstAddStandard_->clear();
        for (const QString& text : AddBackList()) {
            auto* item = new QListWidgetItem(text, lstAddStandard_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        layoutForm();
        fraAddStandard_->show();
        fraAddStandard_->raise();
        finish();
        // The list takes the keys (arrows, Space to check, Escape to cancel) once the command
        // has given the window back.
        lstAddStandard_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        QTimer::singleShot(0, lstAddStandard_, [list = lstAddStandard_] { list->setFocus(Qt::OtherFocusReason); });
        return;
    }
    if (row < 0) return finish();

    bool componentize = false;
    if (line == 4) {
        if (services().ui->messageBox(cctext::kComponentizeAG, mb::Exclamation | mb::OkCancel, cctext::kComponentizeAGTitle) ==
            mb::Cancel)
            return finish();
        componentize = true;
        line = 4.01;
    }
    if (LineIsFull(line)) {
        box(cctext::kLineFull, mb::Exclamation | mb::OkOnly, cctext::kLineFullTitle);
        return finish();
    }
    const double n = CCRound(line + 0.01);
    if (AddCCProcess(n, componentize)) goTo = n;
    else goTo = componentize ? 4.0 : line;
    finish();
}

void frmEditCCs::addBack(const QString& itemText) {
    fraAddStandard_->hide();
    const double x = AddBackNumber(itemText);
    runBusy([this, x] {
        const bool added = AddCCProcess(x);
        reloadAll();
        if (added) selectLine(x);
        rowColChange();
    });
}

// ---- Delete

void frmEditCCs::deleteLine() {
    try {
        deleteCommand();
    } catch (...) {
        rowColChange();
        throw;
    }
}

void frmEditCCs::deleteCommand() {
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    std::optional<double> x;
    auto end = [this] {
        rowColChange();
        cmdDelete_->setFocus();
    };
    auto reload = [&] {
        const int column = grd_->currentColumn();
        reloadAll();
        const int r = x ? rowOfLine(*x, true) : -1;
        if (r >= 0) grd_->setCurrentCell(r, std::max(column, static_cast<int>(cccol::CCName)));
        end();
    };

    QItemSelectionModel* sel = grd_->mainView()->selectionModel();
    QModelIndexList rows = sel->selectedRows();
    const int current = grd_->currentRow();
    const int firstVisible = std::max(grd_->mainView()->rowAt(0), 0);
    if (rows.isEmpty() && current >= 0 && current != firstVisible) {
        grd_->mainView()->selectRow(current);
        rows = sel->selectedRows();
    }
    if (rows.isEmpty()) {
        services().ui->beep();
        box(cctext::kNoneSelected, mb::Critical | mb::OkOnly, cctext::kNoneSelectedTitle);
        return reload();
    }
    if (rows.size() > 1) {
        services().ui->beep();
        box(cctext::kManySelected, mb::Critical | mb::OkOnly, cctext::kManySelectedTitle);
        return reload();
    }
    const int row = rows.first().row();
    x = CCRound(model_->value(row, cccol::CCNum).toDouble());
    if (const auto refusal = DeleteRefusal(*x)) {
        box(refusal->text, refusal->buttons, refusal->title);
        return end();
    }
    if (*x == 4.01) {
        if (HasFurtherAGComponent()) {
            showMergeDialog(*x);
        } else {
            selectLine(4.01);
            services().ui->beep();
            if (services().ui->messageBox(cctext::kRevertAG, mb::Exclamation | mb::OkCancel, cctext::kRevertAGTitle) ==
                mb::Ok)
                RevertAGComponent();
        }
        x = 4.0;
        return reload();
    }
    if (!StoreDeletedCopy(*x)) return reload();
    showMergeDialog(*x);
    reload();
}

void frmEditCCs::showMergeDialog(double x) {
    QCoreApplication::processEvents();
    // Its own window: the editor is disabled while the command runs.
    frmMergeInto dialog(x);
    RunModal(dialog);
}

// =====================================================================================
// Registration

namespace {

const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setEdit(kItem, QStringLiteral("frmEditCCs"), [](const QString& item) -> QWidget* {
        // The editor opens alone: the other worksheet windows close first, unless the
        // preparer would rather keep them, and then it does not open.
        if (CloseWorksheetForms(true)) return nullptr;
        return new frmEditCCs(item);
    });
    c.setView(kItem, QStringLiteral("frmViewCCs"), [](const QString& item) -> QWidget* { return new frmViewCCs(item); });
    return true;
}();

}  // namespace

}  // namespace brevane
