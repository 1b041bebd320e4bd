/*
 * Builds the view and edit windows of worksheets C, D and G and registers them in the window
 * catalogue. A spec function per worksheet turns the working state into a row filter, a column
 * list and locks. The C and D windows rebuild that spec before each reload and hand it to the
 * model, so a changed provider type or fiscal year takes effect then. Typed values pass through
 * beforeCellUpdate, which can rewrite or refuse them. The G edit window also adds and deletes
 * sub-lines, keeping each group numbered without gaps.
 */
#include "worksheets/settlement/windows/settlement_windows.h"

#include "core/cell_validation.h"
#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/windows/dispatcher.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"
#include "worksheets/settlement/worksheet_d.h"
#include "worksheets/settlement/settlement_editor_rules.h"

#include <QPushButton>
#include <QTableView>

namespace brevane {

using db::Value;

namespace {

// Negative amounts show in parentheses: -1234 appears as (1,234).
const QString kAmounts = QStringLiteral("#,##0;(#,##0)");

// Leaves an existing selection alone and does nothing on an empty grid, so it has to run once the
// rows are in the model.
void selectFirstCell(WorksheetWindow* w, int column) {
    if (w->model()->rowCount() > 0 && w->grd()->currentRow() < 0) w->grd()->setCurrentCell(0, column);
}

ColumnSpec headed(const char* field, const char* subtitle, const QString& caption) {
    ColumnSpec c = column(QString::fromLatin1(field), caption);
    c.subtitle = QString::fromLatin1(subtitle);
    return c;
}

}  // namespace

// Works on the value in place. A refusal leaves it as typed, while acceptance always leaves a
// number, so an amount cleared in C or D is stored as 0 and not as Null.
bool AcceptWholeNumberEntry(Value& value) {
    const QString entry = value.isNull() ? QString() : value.toString();
    if (entry.trimmed().isEmpty()) {
        value = Value(0.0);
        return true;
    }
    double n = 0;
    // Only text is parsed here, which also fills n; a value that is already a number skips the
    // parse and gets its n further down.
    if (!value.isNumber() && !ReadsAsNumber(entry, &n)) {
        services().ui->beep();
        services().ui->messageBox(
            QStringLiteral("You're attempting to enter invalid data ['") + entry +
                QStringLiteral("'].  The cell you're attempting to input or modify only accepts numeric data.  Your "
                               "entry or modification is being discarded.  Select OK to continue."),
            mb::Critical | mb::OkOnly, QStringLiteral("Error: Invalid Non-Numeric Entry"));
        return false;
    }
    if (value.isNumber()) n = value.toDouble();
    if (!HasNoExtraDecimals(n, 0)) {
        services().ui->messageBox(
            QStringLiteral("You're attempting to enter invalid data ['") + entry +
                QStringLiteral("'].  The cell you're attempting to input or modify only accepts 0 digits to the right "
                               "of the decimal point.  Your entry or modification is being rounded."),
            mb::Exclamation | mb::OkOnly, QStringLiteral("Error: Invalid Numeric Entry"));
        // A warning does not refuse the entry: 12.5 is accepted as 13 and -2.5 as -3.
        n = RoundHalfAway(n, 0);
    }
    value = Value(n);
    return true;
}

// ------------------------------------------------------------------ C

namespace {

// The cost-center numbers of a provider group: the view's range takes the group's TOTAL row,
// the edit window's stops below it. Empty (every row) when no provider type is chosen.
QString cRows(int providerType, bool edit) {
    switch (providerType) {
    case 4: return edit ? QStringLiteral("CCNum BETWEEN 15 AND 27.99") : QStringLiteral("CCNum BETWEEN 15 AND 28.99");
    case 5: return edit ? QStringLiteral("CCNum BETWEEN 29 AND 38.99") : QStringLiteral("CCNum BETWEEN 29 AND 39.99");
    case 1:
    case 2:
    case 3: return edit ? QStringLiteral("CCNum BETWEEN 40 AND 43.99") : QStringLiteral("CCNum BETWEEN 40 AND 44.99");
    default: return {};
    }
}

WorksheetWindowSpec specC(bool edit, int captionType) {
    QString charges, costs, net = QStringLiteral("Net");
    switch (captionType) {
    case 1:
    case 2:
    case 3:
        charges = QStringLiteral("Title XVIII Charges 1/1/98 - 6/30/03");
        costs = QStringLiteral("Title XVIII Costs 1/1/98 - 6/30/03");
        break;
    case 4:
        charges = QStringLiteral("Title XVIII Charges 1/1/98 - 3/31/01");
        costs = QStringLiteral("Title XVIII Costs 1/1/98 - 3/31/01");
        break;
    case 5:
        charges = QStringLiteral("Title XVIII Charges on or after 8/1/00, 1/1/02, 1/1/03 to 1/1/04");
        costs = QStringLiteral("Title XVIII Costs on or after 8/1/00, 1/1/02, 1/1/03 or 1/1/04");
        net = QStringLiteral("Title XVIII Costs Prior to 8/1/00, 1/1/02, 1/1/03 or 1/1/04");
        break;
    // With any other type the Charges and Costs headings stay empty, and Net keeps its plain one.
    default:
        break;
    }
    const int type = ws().ProviderType;
    WorksheetWindowSpec s;
    s.where = cRows(type, edit);
    s.orderBy = QStringLiteral("CCNum");
    // Later code addresses these columns by position, here and in frmEditC, so inserting or moving
    // one means changing those indexes too.
    s.columns = {headed("CCNum", "", QStringLiteral("Line #")).w(650).lock(),
                 headed("CCName", "", QStringLiteral("Description")).w(edit ? 2400 : 3000).lock().wrapText(),
                 headed("Total_1", "1.01", QStringLiteral("Total")),
                 headed("Total_2", "1.02", QStringLiteral("Total")),
                 headed("Ratio", "2", QStringLiteral("Ratio")),
                 headed("Title18_1", "3.01", QStringLiteral("Title XVIII")),
                 headed("Title18_2", "3.02", QStringLiteral("Title XVIII")),
                 headed("Other_1", "4.01", QStringLiteral("Other")),
                 headed("Other_2", "4.02", QStringLiteral("Other")),
                 headed("Charges", "5", charges),
                 headed("Costs", "6", costs),
                 headed("Reduction", "7", QStringLiteral("Reduction")),
                 headed("Net", "8", net)};
    for (size_t c = 2; c < s.columns.size(); ++c) s.columns[c].w(1500);
    // Of the amounts, the edit window leaves positions 3, 6, 8 and 9 showing: Total_2, Title18_2,
    // Other_2 and Charges. The others are hidden and locked but remain in the spec, which keeps
    // the positions the same in both windows.
    if (edit) {
        s.headerLines = type == 5 ? 6 : 5;
        // The computed columns are not shown; a CMHC's charges of the period are not typed
        // for a fiscal year that starts after the period ended.
        for (size_t c : {12, 11, 10, 7, 5, 4, 2}) s.columns[c].hide().lock();
        if (type == 5 && ws().FiscalYearStart >= QDate(2004, 1, 1)) s.columns[9].hide().lock();
        for (size_t c = 2; c < s.columns.size(); ++c) s.columns[c].fmt(kAmounts);
    } else {
        s.headerLines = type == 5 ? 6 : 4;
        for (auto& c : s.columns) c.lock();
    }
    return s;
}

}  // namespace

// The base class is built before captionType_ is set, so the spec takes the provider type straight
// from the working state and not from the member.
frmViewC::frmViewC(const QString& item, QWidget* parent)
    : ViewWorksheetWindow(item, specC(false, ws().ProviderType), parent), captionType_(ws().ProviderType) {}

// The new spec must reach the model before the rows are read, or the reload would still use the
// row filter of the previous provider type.
void frmViewC::beforeReload() {
    spec_ = specC(false, captionType_);
    model_->configure(item_, spec_, false);
}

frmEditC::frmEditC(const QString& item, QWidget* parent)
    : EditWorksheetWindow(item, specC(true, ws().ProviderType), parent), captionType_(ws().ProviderType) {}

void frmEditC::FormSetup() {
    EditWorksheetWindow::FormSetup();
    // Column 3, Total_2, is the first amount that the edit spec leaves visible.
    selectFirstCell(this, 3);
}

void frmEditC::beforeReload() {
    spec_ = specC(true, captionType_);
    model_->configure(item_, spec_, true);
}

bool frmEditC::beforeCellUpdate(int, int, Value& value) { return AcceptWholeNumberEntry(value); }

// ------------------------------------------------------------------ D

bool DShowsColumn101() {
    // The test is strict, so a year starting on 1 August 2000 itself shows the column, while one
    // starting on 2 August needs a split period.
    return !(ws().FiscalYearStart > QDate(2000, 8, 1)) || SplitPeriod2000() || SplitPeriodYearEnd();
}

namespace {

WorksheetWindowSpec specD(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    s.columns = {headed("LineNum", "", QStringLiteral("Line #")).w(650).lock(),
                 headed("Description", "", QStringLiteral("Description")).w(4500).lock().wrapText(),
                 headed("Col_1", "1", {}).w(edit ? 1500 : 1600),
                 headed("Col_101", "1.01", {}).w(edit ? 1500 : 1600)};
    // The column is hidden and not dropped, so position 3 stays valid for the formatting below and
    // for DCellLocked.
    s.columns[3].hide(!DShowsColumn101());
    if (edit) {
        const QDate start = ws().FiscalYearStart;
        // Optional pieces before the fixed list end in a comma and the one after it begins with a
        // comma, so each combination gives a valid IN list. For type 4 and a start in 2013 it is
        // just the fixed list, from 2 to 18.5.
        QString lines;
        if (start < QDate(2012, 10, 1)) lines += QStringLiteral("16, ");
        if (ws().ProviderType != 4) lines += QStringLiteral("1.01, ");
        lines += QStringLiteral("2, 4, 9, 11, 11.01, 16.5, 18.5");
        if (start < QDate(2000, 1, 1)) lines += QStringLiteral(", 22, 22.1, 24, 25");
        s.where = QStringLiteral("LineNum IN (") + lines + QLatin1Char(')');
        for (size_t c = 2; c < s.columns.size(); ++c) s.columns[c].fmt(kAmounts);
    } else {
        s.where = QStringLiteral("LineNum NOT IN (13, 14, 20, 23)");
        for (auto& c : s.columns) c.lock();
    }
    return s;
}

// True when the D edit window takes no entry in that column of a line: column 1 takes one on
// every line but 1.01 to 1.09 in a year split at 1 August 2000; column 1.01 only for a CMHC,
// on the lines of its transitional corridor.
bool DCellLocked(int column, const Value& lineNum, bool split2000) {
    const long long l = lineKey(lineNum);
    if (column == 2) return l >= 101 && l < 110 && split2000;
    if (column != 3 || ws().ProviderType != 5) return true;
    const bool open = l < 102 || (l >= 103 && l < 110) || (l >= 200 && l < 600) || l == 700 || (l >= 900 && l < 1300);
    return !open;
}

}  // namespace

frmViewD::frmViewD(const QString& item, QWidget* parent) : ViewWorksheetWindow(item, specD(false), parent) {}

void frmViewD::beforeReload() {
    spec_ = specD(false);
    model_->configure(item_, spec_, false);
}

frmEditD::frmEditD(const QString& item, QWidget* parent) : EditWorksheetWindow(item, specD(true), parent) {}

void frmEditD::FormSetup() {
    EditWorksheetWindow::FormSetup();
    selectFirstCell(this, 2);
}

void frmEditD::beforeReload() {
    // The split is read once per reload and kept, so the lock test for each cell uses the same
    // answer until the next reload.
    split2000_ = SplitPeriod2000();
    spec_ = specD(true);
    // specD sets no cell locks, so they have to be added after each rebuild and before configure.
    // The lambda holds this window's pointer and must not be called after the window is gone.
    spec_.cellLocked = [this](int, int column, const std::vector<Value>& values) {
        return DCellLocked(column, values[0], split2000_);
    };
    model_->configure(item_, spec_, true);
}

bool frmEditD::beforeCellUpdate(int, int, Value& value) { return AcceptWholeNumberEntry(value); }

// ------------------------------------------------------------------ G

namespace {

bool isOtherGroup(long long whole) {
    return whole == 20 || whole == 21 || whole == 22 || whole == 28 || whole == 29 || whole == 30;
}

WorksheetWindowSpec specG(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    s.columns = {headed("LineNum", "", QStringLiteral("Line #")).w(650).lock(),
                 headed("Description", "", QStringLiteral("Description")).w(4500), headed("Col_1", "", {})};
    if (edit) {
        s.where = QStringLiteral("Int(LineNum) NOT IN (3, 4, 5, 23, 24, 31, 32)");
        // Locks the description outside the Other groups. Integer division gives a sub-line its
        // group: 20.05 has key 2005, and 2005 / 100 is 20. Amounts get no lock here.
        s.cellLocked = [](int, int column, const std::vector<Value>& values) {
            return column == 1 && !isOtherGroup(lineKey(values[0]) / 100);
        };
    } else {
        s.columns[2].w(1600);
        for (auto& c : s.columns) c.lock();
    }
    return s;
}

const QString kGroupFull = QStringLiteral("Unable to add additional component to %1.  Ninety-nine (99) is the maximum "
                                          "number allowed.");

}  // namespace

frmEditG::frmEditG(const QString& item, QWidget* parent)
    : NumberedLinesEditWindow(item, specG(true), {QStringLiteral("LineNum"), std::nullopt, 99, 2}, parent) {}

void frmEditG::FormSetup() {
    NumberedLinesEditWindow::FormSetup();
    selectFirstCell(this, 2);
    updateAddDelete();
}

// Both buttons start disabled, so each early return, including a failed query, leaves them off.
// Because groups have no gaps, the last key less the group's base is the number of sub-lines: with
// 20.07 last, 2007 - 2000 = 7, and both buttons are enabled.
void frmEditG::updateAddDelete() {
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    const int row = grd_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const long long n = lineKey(model_->value(row, 0)) / 100;
    if (!isOtherGroup(n)) return;
    long long last = n * 100;
    try {
        last = LastGLineOfGroup(n);
    } catch (const db::DbError&) {
        return;
    }
    cmdAdd_->setEnabled(last - n * 100 < 99);
    cmdDelete_->setEnabled(last - n * 100 > 0);
}

void frmEditG::addLine() {
    const int row = grd_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const long long l = lineKey(model_->value(row, 0)), n = l / 100;
    if (!isOtherGroup(n)) return;

    // A group without gaps that has its .99 line is full. Adding anyway would move 20.99 up to 21
    // and into the next group.
    if (GLineExists(n * 100 + 99)) {
        LogMessage(kGroupFull.arg(n), mb::Critical, QStringLiteral("Table G Entry Error"));
        return;
    }
    AddGSubLine(l);
    // A failed reload is reported but does not undo the insert, which is already committed.
    if (!SetGrd()) tellReloadFailure();
    // Rows are ordered by LineNum, so the first key above the old line is the new sub-line, and
    // the cursor goes to its amount.
    for (int r = 0; r < model_->rowCount(); ++r)
        if (lineKey(model_->value(r, 0)) > l) {
            grd_->setCurrentCell(r, 2);
            break;
        }
    // The group has grown, so the limits behind both buttons are worked out again.
    updateAddDelete();
}

// The base class does the deletion; the row is read afterwards because the current one may have
// changed or no longer exist.
void frmEditG::deleteLine() {
    NumberedLinesEditWindow::deleteLine();
    const int row = grd_->currentRow();
    if (row >= 0 && row < model_->rowCount()) grd_->setCurrentCell(row, 2);
}

void frmEditG::closeGap(const Value& number) {
    shiftLines(number.toDouble(), static_cast<double>(lineKey(number) / 100 + 1), -1);
}

bool frmEditG::beforeCellUpdate(int row, int column, Value& value) {
    // The text of an Other line is never empty: a cleared one keeps a single blank.
    if (column == 1) {
        if (value.isNull() || value.toString().isEmpty()) value = Value(QStringLiteral(" "));
        return true;
    }
    // Amounts go to the base class and not to AcceptWholeNumberEntry, which C and D call directly.
    return EditWorksheetWindow::beforeCellUpdate(row, column, value);
}

// ------------------------------------------------------------------ registration

namespace {

// Windows are created without a parent, so no Qt parent deletes them.
template <class W>
WindowFactory make() {
    return [](const QString& item) -> QWidget* { return new W(item); };
}

// Runs during static initialization, so the windows are in the catalogue before main starts. Only
// factories are stored; the specs, which read the working state, are built when a window is
// opened.
const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setView(QStringLiteral("C"), QStringLiteral("frmViewC"), make<frmViewC>());
    c.setEdit(QStringLiteral("C"), QStringLiteral("frmEditC"), make<frmEditC>());
    c.setView(QStringLiteral("D"), QStringLiteral("frmViewD"), make<frmViewD>());
    c.setEdit(QStringLiteral("D"), QStringLiteral("frmEditD"), make<frmEditD>());
    // The G view needs no class of its own: specG(false) does not depend on the provider type or
    // fiscal year, so there is nothing to rebuild on reload.
    c.setView(QStringLiteral("G"), QStringLiteral("frmViewG"),
              [](const QString& item) -> QWidget* { return new ViewWorksheetWindow(item, specG(false)); });
    c.setEdit(QStringLiteral("G"), QStringLiteral("frmEditG"), make<frmEditG>());
    return true;
}();

}  // namespace

}  // namespace brevane
