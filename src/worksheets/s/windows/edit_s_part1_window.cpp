#include "worksheets/s/windows/edit_s_part1_window.h"

#include "core/cell_validation.h"
#include "worksheets/s/worksheet_s_part1.h"
#include "worksheets/s/windows/s_windows.h"

#include "core/helpers.h"
#include "core/identity_checks.h"
#include "core/windows/keys_after_sight.h"
#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/windows/cell_list.h"
#include "core/windows/dispatcher.h"
#include "core/windows/modal_windows.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <optional>
#include <vector>

namespace brevane {

namespace {

// Grid columns by index.
constexpr int kLineNum = 0, kLabel = 1, kCol1 = 2, kCol2 = 3, kCol3 = 4, kCol4 = 5, kCol5 = 6;

const char* const kTypesOfControl[] = {
    "Voluntary Nonprofit, Church", "Voluntary Nonprofit, Other", "Proprietary, Individual",
    "Proprietary, Corporation",    "Proprietary, Partnership",   "Proprietary, Other",
    "Governmental, State",         "Governmental, Hospital District", "Governmental, County",
    "Governmental, City",          "Governmental, City-County",  "Governmental, Other"};

const char* const kProviderTypes[] = {"OPT/OOT/OSP Provider: Rehabilitation Agency",
                                      "OPT/OOT/OSP Provider: Public Health Agency", "OPT/OOT/OSP Provider: Clinic",
                                      "CORF: Comprehensive Outpatent Rehabilitation Facility",
                                      "CMHC: Community Mental Health Center"};

QString entryText(const db::Value& v) { return v.isNull() ? QString() : v.toString(); }

// The number a text begins with, as text ("0" when it begins with none).
QString leadingNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = number.match(text);
    if (!m.hasMatch()) return QStringLiteral("0");
    return QString::number(m.captured(1).toDouble(), 'g', 15);
}

QString certificationMessage() {
    return QStringLiteral("A valid Certification Date is required for this Cost Report.  Please enter a valid one -- "
                          "which is on or before the cost report's F/Y Start date [") +
           ShortDate(ws().FiscalYearStart) + QStringLiteral("].  Select OK to continue.");
}

// The remembered certification date: the zero date counts as none.
QDate rememberedDate(const std::optional<QDate>& date) {
    return date && *date != QDate(1899, 12, 30) ? *date : QDate();
}

void sayCertificationDate() {
    services().ui->beep();
    LogMessage(certificationMessage(), mb::Critical, QStringLiteral("Error: Invalid Certification Date Entry"));
}

}  // namespace

WorksheetWindowSpec frmEditSp1::makeSpec(frmEditSp1* self) {
    WorksheetWindowSpec s;
    s.table = QStringLiteral("Sp1");
    s.orderBy = QStringLiteral("LineNum");
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650).lock(),
                 column(QStringLiteral("LineLabel"), QStringLiteral("Line Description"), 3200).lock().wrapText(),
                 column(QStringLiteral("Col_1"), QStringLiteral("Column 1 "), 2400).wrapText(),
                 column(QStringLiteral("Col_2"), QStringLiteral("Column 2 "), 1200),
                 column(QStringLiteral("Col_3"), QStringLiteral("Column 3 "), 1200).wrapText(),
                 column(QStringLiteral("Col_4"), QStringLiteral("Column 4 "), 1200),
                 column(QStringLiteral("Col_5"), QStringLiteral("Column 5 "), 1200)};
    s.frozenColumns = 2;
    s.rowHeight = 400;
    s.headerLines = 4;
    s.addDelete = false;
    s.recalculate = false;
    s.cellLocked = [self](int row, int column, const std::vector<db::Value>& values) {
        return self->cellLocked(row, column, values);
    };
    return s;
}

frmEditSp1::frmEditSp1(QWidget* parent) : EditWorksheetWindow(QStringLiteral("Sp1"), makeSpec(this), parent) {
    buttonList2_ = new QMenu(this);
    buttonList2_->setObjectName(QStringLiteral("ButtonList2"));
    for (int i = 1; i <= 12; ++i) {
        const QString description = QString::fromLatin1(kTypesOfControl[i - 1]);
        QAction* a = buttonList2_->addAction(QStringLiteral("%1 - %2").arg(i).arg(description));
        a->setObjectName(QStringLiteral("mnu2_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i, description] { chooseTypeOfControl(i, description); });
    }
    buttonList4_ = new QMenu(this);
    buttonList4_->setObjectName(QStringLiteral("ButtonList4"));
    for (int i = 1; i <= 5; ++i) {
        QAction* a = buttonList4_->addAction(QStringLiteral("%1 - %2").arg(i).arg(QLatin1String(kProviderTypes[i - 1])));
        a->setObjectName(QStringLiteral("mnu4_%1").arg(i));
        // Only a community mental health center can be chosen; the other codes are shown.
        a->setEnabled(i == 5);
        connect(a, &QAction::triggered, this, [this, i] { chooseProviderType(i); });
    }
    // The list cells of line 2 show the drop-down button that opens their list.
    grd_->setCellButtonRule([this](int row, int column) { return isListCell(row, column) && model_->isLocked(row, column); });
    connect(grd_, &WorksheetGrid::cellButtonClicked, this,
            [this] { activateCell(grd_->currentRow(), grd_->currentColumn()); });
    grd_->mainView()->installEventFilter(this);
    grd_->mainView()->viewport()->installEventFilter(this);
    connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { onCellChanged(); });
}

double frmEditSp1::lineOf(int row) const {
    if (row < 0 || row >= model_->rowCount()) return -1;
    return model_->value(row, kLineNum).toDouble();
}

int frmEditSp1::rowOfLine(double line) const {
    for (int r = 0; r < model_->rowCount(); ++r)
        if (sameLineNumber(lineOf(r), line)) return r;
    return -1;
}

bool frmEditSp1::isIdentityCell(int row, int column) const {
    const double line = lineOf(row);
    if (column < kCol1) return false;
    return sameLineNumber(line, 1) || sameLineNumber(line, 1.03) || (sameLineNumber(line, 2) && column == kCol1);
}

bool frmEditSp1::isListCell(int row, int column) const {
    return sameLineNumber(lineOf(row), 2) && (column == kCol2 || column == kCol3 || column == kCol4);
}

bool frmEditSp1::cellLocked(int row, int column, const std::vector<db::Value>& values) const {
    if (column < kCol1) return true;
    if (isIdentityCell(row, column)) return true;
    if (!isListCell(row, column)) return false;
    if (writingList_) return false;
    // The description of an "Other" type of control may be typed.
    if (column == kCol3) {
        const QString code = entryText(values[kCol2]).trimmed();
        return !(code == QLatin1String("2") || code == QLatin1String("6") || code == QLatin1String("12"));
    }
    return true;
}

void frmEditSp1::FormSetup() {
    EditWorksheetWindow::FormSetup();
    // The line labels, the name and the type-of-control description wrap within their cells,
    // as in the view window.
    grd_->mainView()->setWordWrap(true);
    if (QTableView* left = grd_->frozenView()) left->setWordWrap(true);
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    cmdRecalculate_->setEnabled(false);
    if (buildMode_) {
        // The report is not complete yet: nothing may reach beyond S Part I.
        cmdOpenView_->setEnabled(false);
        if (cmdNext_) cmdNext_->setEnabled(false);
        if (cmdPrevious_) cmdPrevious_->setEnabled(false);
    }
}

bool frmEditSp1::SetGrd() {
    // A read that fails leaves the cell moves followed again.
    const QScopedValueRollback<bool> moving(moving_, true);
    const bool ok = EditWorksheetWindow::SetGrd();
    if (ok) {
        const auto cell = CertificationDateCell();
        if (!cell) {
            LogMessage(QStringLiteral("No Sp1 record found with LineNum=2."), mb::OkOnly, QString());
        } else {
            // Text that is no date (a file from elsewhere) counts as no date.
            certDate_ = rememberedDate(ReadDate(entryText(*cell)));
        }
        const int current = std::max(grd_->currentRow(), 0);
        if (model_->rowCount() > 0) grd_->setCurrentCell(current, kCol1);
        if (ws().ProviderType == 0 && rowOfLine(2) >= 0) grd_->setCurrentCell(rowOfLine(2), kCol4);
        setCaptionsFor(lineOf(grd_->currentRow()));
    }
    return ok;
}

void frmEditSp1::setCaptionsFor(double line) {
    spec_.columns[kLineNum].subtitle.clear();
    spec_.columns[kLineNum].caption = QStringLiteral("Line #");
    spec_.columns[kLabel].subtitle.clear();
    spec_.columns[kLabel].caption = QStringLiteral("Description");
    const auto captions = Sp1ColumnCaptionsFor(line);
    for (size_t i = 0; i < captions.size(); ++i) {
        spec_.columns[kCol1 + i].subtitle = captions[i].subtitle;
        spec_.columns[kCol1 + i].caption = captions[i].caption;
    }
    for (int c = 0; c < 7; ++c) setWrappedColumnCaption(c);
}

void frmEditSp1::onCellChanged() {
    if (moving_) return;
    const QScopedValueRollback<bool> moving(moving_, true);
    const int line2 = rowOfLine(2);
    bool led = false;
    if (line2 >= 0) {
        // What is missing comes first: the certification date before the provider type.
        if (!certDate_.isValid()) {
            grd_->setCurrentCell(line2, kCol5);
            led = true;
        } else if (ws().ProviderType == 0) {
            grd_->setCurrentCell(line2, kCol4);
            led = true;
        }
    }
    const int row = grd_->currentRow(), column = grd_->currentColumn();
    setCaptionsFor(lineOf(row));
    if (sameLineNumber(lineOf(row), 2)) {
        if (isListCell(row, column)) {
            if (ws().ProviderType == 0) {
                services().ui->beep();
                LogMessage(QStringLiteral("A Provider Type is required for this Cost Report.  Please select one from "
                                          "the list of Provider Types which will be displayed after clicking the OK "
                                          "button."),
                           mb::Critical, QStringLiteral("Error: Missing Provider Type Entry"));
                showProviderTypeList();
            }
        } else if (column == kCol5 && !certDate_.isValid()) {
            sayCertificationDate();
        }
        // The key or click that moved the cell selects the cell it moved to once this returns
        // (the message's own event loop has run meanwhile): the cell led to is made current,
        // selected and focused again after it, so that what shows is where typing lands.
        if (led) grd_->setCurrentCell(row, column);
    }
}

void frmEditSp1::showTypeOfControlList() { showListOf(buttonList2_, kCol2); }
void frmEditSp1::showProviderTypeList() { showListOf(buttonList4_, kCol4); }

void frmEditSp1::showListOf(QMenu* list, int column) {
    // The list opens at the cell it fills in, on line 2, on the code the cell holds: Enter
    // keeps it.
    const int row = rowOfLine(2);
    if (row < 0) return PopupAtCell(list, grd_->mainView(), QModelIndex());
    const QString code = entryText(model_->value(row, column)).trimmed();
    QAction* current = nullptr;
    for (QAction* a : list->actions())
        if (!code.isEmpty() && a->text().startsWith(code + QStringLiteral(" - "))) current = a;
    PopupAtCell(list, grd_->mainView(), model_->index(row, column), current);
}

bool frmEditSp1::writeListCell(int column, const QString& text) {
    int row = grd_->currentRow();
    if (!sameLineNumber(lineOf(row), 2)) row = rowOfLine(2);
    if (row < 0) return false;
    const QScopedValueRollback<bool> writing(writingList_, true);
    return model_->setData(model_->index(row, column), text, Qt::EditRole);
}

void frmEditSp1::chooseTypeOfControl(int code, const QString& description) {
    writeListCell(kCol2, QString::number(code));
    writeListCell(kCol3, description);
}

void frmEditSp1::chooseProviderType(int code) {
    // The working state follows the choice at once, before the row is written; a choice the row
    // refused (a window of a report no longer open) changes nothing.
    if (writeListCell(kCol4, QString::number(code))) ws().ProviderType = code;
}

frmEditSp1::ProviderDialog& frmEditSp1::providerDialog() {
    static ProviderDialog dialog;
    return dialog;
}

void frmEditSp1::openProviderDialog() { showProviderDialog(); }

void frmEditSp1::showProviderDialog() {
    // The dialog saves into the report open now: only from a window on it.
    if (!mayStart()) return;
    const ProviderDialog& show = providerDialog();
    if (!show) return;
    // A key typed in an identity cell opens the dialog, and the keys typed on after it were meant
    // for the cell: the dialog, run as every modal window, drops them. Asked for (F2, a double
    // click), it takes what is typed once it is up.
    show(this, !buildMode_);
}

void frmEditSp1::activateCell(int row, int column) {
    if (isIdentityCell(row, column)) {
        showProviderDialog();
    } else if (isListCell(row, column) && model_->isLocked(row, column)) {
        if (column == kCol4) showProviderTypeList();
        else showTypeOfControlList();
    }
}

bool frmEditSp1::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool typing = !k->text().isEmpty() && k->text().at(0).isPrint();
        const bool opening = k->key() == Qt::Key_F2 || k->key() == Qt::Key_F4 ||
                             (k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier));
        const int row = grd_->currentRow(), column = grd_->currentColumn();
        if ((typing || opening) && (isIdentityCell(row, column) ||
                                    (isListCell(row, column) && model_->isLocked(row, column)))) {
            // A printable key is not taken by the cell: it begins what was typed on and not taken.
            const KeysAfterSight::KeyInGrid answered(*grd_, model_->index(row, column), typing ? k->text() : QString());
            activateCell(row, column);
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonDblClick) {
        auto* view = qobject_cast<QTableView*>(o->parent());
        if (view) {
            const QModelIndex index = view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            if (index.isValid() && (isIdentityCell(index.row(), index.column()) ||
                                    (isListCell(index.row(), index.column()) &&
                                     model_->isLocked(index.row(), index.column())))) {
                activateCell(index.row(), index.column());
                return true;
            }
        }
    }
    return EditWorksheetWindow::eventFilter(o, e);
}

bool frmEditSp1::beforeCellUpdate(int row, int column, db::Value& value) {
    const double line = lineOf(row);
    const QString entry = entryText(value);
    if (sameLineNumber(line, 2) && column == kCol5) {
        const auto date = ReadDate(entry);
        if (!date) {
            services().ui->beep();
            LogMessage(QStringLiteral("You're attempting to enter invalid data ['") + entry +
                           QStringLiteral("'].  The cell you're attempting to input or modify only accepts date data.  "
                                          "Your entry or modification is being discarded.  Select OK to continue."),
                       mb::Critical, QStringLiteral("Error: Invalid Non-Date Entry"));
            return false;
        }
        value = db::Value(date->toString(QStringLiteral("MM/dd/yyyy")));
        certDate_ = rememberedDate(date);
        // A date after the start of the fiscal year is kept, and said.
        if (*date > ws().FiscalYearStart || *date == QDate(1899, 12, 30)) sayCertificationDate();
        return true;
    }
    if (std::floor(line + 0.001) == 3) {
        const QString t = entry.trimmed();
        if (t.isEmpty()) {
            value = db::Value(QStringLiteral("0"));
            return true;
        }
        // The amount forms every grid takes ("1,234", "$5,000"); no exponents.
        double amount = 0;
        if (!ReadsAsNumber(t, &amount)) {
            services().ui->messageBox(QStringLiteral("This field accepts numeric data only."), mb::Exclamation,
                                      QStringLiteral("Entry Error"));
            return false;
        }
        const double whole = RoundHalfAway(amount, 0);
        if (whole != amount) {
            services().ui->beep();
            services().ui->messageBox(
                QStringLiteral("You're attempting to enter invalid data ['") + entry +
                    QStringLiteral("'].  The cell you're attempting to input or modify only accepts zero digits to the "
                                   "right of the decimal point.  Your entry or modification is being rounded."),
                mb::Exclamation, QStringLiteral("Entry Error"));
        }
        // Stored as the plain whole number, whatever form it was typed in.
        value = db::Value(QString::number(static_cast<long long>(whole)));
        return true;
    }
    if (std::floor(line + 0.001) == 4 && column == kCol1) {
        const QString answer = entry.toUpper();
        if (answer != QLatin1String("Y") && answer != QLatin1String("N")) {
            services().ui->beep();
            LogMessage(QStringLiteral("You're attempting to enter invalid data ['") + entry +
                           QStringLiteral("'].  The cell you're attempting to input or modify only accepts Yes or No "
                                          "('Y' or 'N') data.  Your entry or modification is being discarded."),
                       mb::Critical, QStringLiteral("Error: Invalid Yes/No Entry"));
            return false;
        }
        value = db::Value(answer);
        const QString second = answer == QLatin1String("N") ? QStringLiteral(" ")
                                                             : leadingNumber(entryText(model_->value(row, kCol2)));
        model_->setData(model_->index(row, kCol2), second, Qt::EditRole);
        return true;
    }
    return true;
}

bool frmEditSp1::canClose() {
    if (ws().ProviderType != 0) return true;
    // Lead the preparer to what is missing, with its message, and stay open.
    onCellChanged();
    return false;
}

void ShowEditSp1Modal() {
    QPointer<frmEditSp1> w = new frmEditSp1;
    w->setObjectName(QStringLiteral("frmEditSp1"));
    w->setBuildMode(true);
    w->FormSetup();
    RunModalUntilGone(w, [w] {
        w->show();
        PlaceNewWorksheetForm(w, true);
    });
}

namespace {
const bool registered = WindowCatalogue::instance().setEdit(QStringLiteral("Sp1"), QStringLiteral("frmEditSp1"),
                                                            [](const QString&) { return new frmEditSp1; });
}

}  // namespace brevane
