#include "worksheets/s/windows/s_windows.h"
#include "core/windows/numbered_lines_window.h"

#include "core/cell_validation.h"
#include "core/failure_text.h"
#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"
#include "worksheets/s/s_editor_rules.h"

#include <QCloseEvent>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <optional>

namespace brevane {

using db::Value;

namespace {

constexpr int kDescriptionWidth = 40;  // the table's Description field
constexpr double kEditStripHeight = 870;
constexpr double kViewStripHeight = 840;
// The boxes start at 60 twips and are 315 high, so they end at 375; buttons at 480 leave a gap of
// 105 below them.
constexpr double kButtonsTop = 480;  // the buttons sit under the intermediary boxes

WorksheetWindowSpec specS1(bool edit) {
    WorksheetWindowSpec s;
    s.where = QStringLiteral("LineNum < 8");
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    const double width = edit ? 1200 : 1600;
    // The order here fixes the column numbers used throughout: 0 line number, 1 description, 2
    // date, 3 amount. Moving a column means changing cellLocked, beforeCellUpdate and the
    // setCurrentCell calls too.
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650).lock(),
                 column(QStringLiteral("Description"), QStringLiteral("Description"), 3000).lock(!edit),
                 column(QStringLiteral("Date"), QStringLiteral("Mo/Dy/Year"), width).sub(QStringLiteral("1")).lock(!edit),
                 column(QStringLiteral("Amount"), QStringLiteral("Amount"), width)
                     .sub(QStringLiteral("2"))
                     .fmt(QStringLiteral("#,##0;(#,##0)"))
                     .lock(!edit)};
    if (edit) {
        // Descriptions and dates belong to the sub-lines; amounts can be typed on every line.
        s.cellLocked = [](int, int column, const std::vector<Value>& values) {
            // A line number outside every group gives no group, so its description and date are
            // locked.
            return (column == 1 || column == 2) && !S1GroupOf(lineKey(values[0]));
        };
    }
    return s;
}

}  // namespace

// Tries the four-digit-year patterns first and the two-digit ones only when none of them fits.
// Empty text and text that fits no pattern both give an invalid date, which callers test with
// isValid.
QDate ReadTypedDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    static const char* const fourDigitYears[] = {"M/d/yyyy", "M-d-yyyy", "yyyy-M-d", "yyyy/M/d", "MMMM d, yyyy",
                                                 "MMM d, yyyy", "MMMM d yyyy", "MMM d yyyy", "d MMMM yyyy", "d MMM yyyy"};
    for (const char* f : fourDigitYears) {
        // The C locale keeps month names English whatever the system language is.
        const QDate d = QLocale::c().toDate(t, QString::fromLatin1(f));
        if (d.isValid()) return d;
    }
    // Two-digit years fall in 1930 to 2029.
    for (const char* f : {"M/d/yy", "M-d-yy"}) {
        QDate d = QLocale::c().toDate(t, QString::fromLatin1(f));
        if (!d.isValid()) continue;
        // Only the last two digits are kept, so the century Qt assumed does not matter: 3/7/29
        // becomes 2029 and 3/7/30 becomes 1930.
        const int yy = d.year() % 100;
        return QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
    }
    return {};
}

// ------------------------------------------------------------------ intermediary boxes

IntermediaryBoxes::IntermediaryBoxes(QWidget* strip, bool editable) {
    // The strip is the parent of all four widgets and deletes them; the pointers held here do not
    // own them.
    lblName_ = new QLabel(QStringLiteral("Name of Intermediary"), strip);
    lblName_->setObjectName(QStringLiteral("lblName"));
    tbName_ = new QLineEdit(strip);
    tbName_->setObjectName(QStringLiteral("tbName"));
    lblNumber_ = new QLabel(QStringLiteral("Intermediary Number"), strip);
    lblNumber_->setObjectName(QStringLiteral("lblNumber"));
    tbNumber_ = new QLineEdit(strip);
    tbNumber_->setObjectName(QStringLiteral("tbNumber"));
    for (QLabel* l : {lblName_, lblNumber_}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFont(referenceFont());
    }
    for (QLineEdit* b : {tbName_, tbNumber_}) {
        // Text is cut to the width of the Description field, where both lines are kept.
        b->setMaxLength(kDescriptionWidth);
        if (!editable) {
            b->setReadOnly(true);
            b->setEnabled(false);
        }
    }
}

// Lays the four widgets from left to right, each put moving x past the widget and a gap of 60
// twips. Label widths come from their size hints, so the boxes shift with the font.
void IntermediaryBoxes::place() {
    const int top = twipsToPixels(60), height = twipsToPixels(315);
    int x = twipsToPixels(60);
    auto put = [&](QWidget* w, int width) {
        w->setGeometry(x, top, width, height);
        x += width + twipsToPixels(60);
    };
    put(lblName_, lblName_->sizeHint().width());
    put(tbName_, twipsToPixels(2655));
    put(lblNumber_, lblNumber_->sizeHint().width());
    put(tbNumber_, twipsToPixels(1455));
    // The window is kept wide enough to show both boxes whole.
    QWidget* window = tbNumber_->window();
    // By now x is the right edge of the number box plus one gap. The window is only widened here,
    // so a later call with the same sizes changes nothing.
    if (window->width() < x) window->resize(x, window->height());
}

namespace {

// A box shows the start of its text: a long name is read from its beginning.
void showStart(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
}

// Moves the strip's buttons below the intermediary boxes.
void lowerButtons(const std::vector<QWidget*>& buttons) {
    const int top = twipsToPixels(kButtonsTop);
    for (QWidget* b : buttons)
        if (b) b->move(b->x(), top);
}

}  // namespace

// ------------------------------------------------------------------ edit window

frmEditS1::frmEditS1(const QString& item)
    : EditWorksheetWindow(item, specS1(true)), boxes_(picButtons_, true) {
    picButtons_->resize(picButtons_->width(), twipsToPixels(kEditStripHeight));
    // The filter lets eventFilter see a box lose the focus, which is when its text is written.
    for (QLineEdit* b : {boxes_.tbName(), boxes_.tbNumber()}) b->installEventFilter(this);
    connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateAddDelete(); });
}

void frmEditS1::FormSetup() {
    // The base set-up runs first, so that the changes below have the last word on the Next button.
    EditWorksheetWindow::FormSetup();
    // S-1 is the last worksheet.
    cmdNext_->setEnabled(false);
    cmdNext_->setToolTip(QString());
    loadBoxes();
    reloadPending_ = false;
    // Entry starts in the date column of the first row; an empty grid has no cell to go to.
    if (model_->rowCount() > 0) grd_->setCurrentCell(0, 2);
    updateAddDelete();
}

bool frmEditS1::reloadRequested() {
    // An active window reloads at once. Otherwise only the flag is set, and true means the request
    // was taken, not that the grid is fresh; changeEvent does the reload on activation.
    if (isActiveWindow()) return loadGrid();
    reloadPending_ = true;
    return true;
}

bool frmEditS1::loadGrid() {
    const bool ok = SetGrd();
    // A failed load leaves a pending request standing, so the next activation tries again. The
    // boxes and buttons are refreshed either way.
    if (ok) reloadPending_ = false;
    loadBoxes();
    updateAddDelete();
    return ok;
}

void frmEditS1::loadBoxes() {
    // A box being typed in keeps the preparer's text: it is written before the boxes are read.
    for (QLineEdit* b : {boxes_.tbName(), boxes_.tbNumber()})
        if (b->hasFocus() && b->isModified()) saveBox(b);
    try {
        const S1Intermediary read = ReadS1Intermediary();
        auto show = [](QLineEdit* box, const std::optional<QString>& text) {
            // A value that was not read leaves the box with the text it already shows.
            if (!text) return;
            showStart(box, *text);
            box->setModified(false);
        };
        show(boxes_.tbName(), read.name);
        show(boxes_.tbNumber(), read.number);
    } catch (const db::DbError& e) {
        TellFailure(e, [this](const QString& why) { reportFailure(why); });
    }
}

bool frmEditS1::saveBox(QLineEdit* box) {
    const int line = box == boxes_.tbName() ? 8 : 9;
    try {
        SaveS1IntermediaryLine(line, box->text());
        // The flag is cleared only after a successful write. A typed text that was refused stays
        // marked as modified, and closeEvent tries it again.
        box->setModified(false);
    } catch (const db::DbError& e) {
        TellFailure(e, [this](const QString& why) { reportFailure(why); });
        return false;
    }
    // The view window of the same item shows this text too, so it is refreshed after the write.
    RefreshWorksheetForm(QStringLiteral("View"), item_);
    return true;
}

bool frmEditS1::eventFilter(QObject* watched, QEvent* e) {
    // Every time a box loses the focus its text is written, changed or not.
    if (e->type() == QEvent::FocusOut && (watched == boxes_.tbName() || watched == boxes_.tbNumber())) {
        auto* box = static_cast<QLineEdit*>(watched);
        saveBox(box);
        box->setCursorPosition(0);  // left, the box shows the name from its start again
    }
    // The event still goes on to the base class, so the box handles its own loss of focus.
    return EditWorksheetWindow::eventFilter(watched, e);
}

void frmEditS1::updateAddDelete() {
    // Both buttons go off first, so each early return below leaves them off: no current row, or a
    // line outside the groups.
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    const int row = grd_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const LineKey n = lineKey(model_->value(row, 0));
    const auto g = S1GroupOf(n);
    if (!g) return;
    try {
        cmdAdd_->setEnabled(!S1GroupIsFull(*g));
    } catch (const db::DbError&) {
        // When the group cannot be counted, Add stays off without a message; Delete does not
        // depend on the count.
        cmdAdd_->setEnabled(false);
    }
    // In the group from 3.01 to 3.49, Delete is off on 3.01 and on from 3.02.
    cmdDelete_->setEnabled(n != g->first);
}

void frmEditS1::refuse(const QString& text, const QString& title) {
    services().ui->beep();
    LogMessage(text, mb::Critical, title);
}

void frmEditS1::addLine() {
    const int row = grd_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const LineKey n = lineKey(model_->value(row, 0));
    const auto g = S1GroupOf(n);
    if (!g) return;
    // The group is counted again because the button may have been enabled before it filled up.
    if (S1GroupIsFull(*g)) return updateAddDelete();
    AddS1SubLine(n, *g);
    if (!loadGrid()) tellReloadFailure();
    for (int r = 0; r < model_->rowCount(); ++r)
        if (lineKey(model_->value(r, 0)) > n) {
            // Rows are in ascending order, so the first number above n is the line just added:
            // adding on 3.02 lands on 3.03.
            grd_->setCurrentCell(r, 2);
            break;
        }
    updateAddDelete();
    afterRowSaved(-1);
}

void frmEditS1::deleteLine() {
    QTableView* view = grd_->mainView();
    QItemSelectionModel* sel = view->selectionModel();
    QModelIndexList rows = sel->selectedRows();
    if (rows.isEmpty()) {
        // The current row stands in for a highlighted one when it shows below the top row.
        const int current = grd_->currentRow();
        // With nothing highlighted, row 4 at the top and row 6 current, row 6 is taken; were row 4
        // current, the request would be refused.
        const int top = view->rowAt(0);
        const QRect cell = current >= 0 ? view->visualRect(model_->index(current, 0)) : QRect();
        const bool visible = cell.isValid() && cell.intersects(view->viewport()->rect());
        if (current >= 0 && visible && current != top) {
            // Selecting the row highlights what is about to be deleted and lets the checks below
            // treat it like the preparer's own selection.
            view->selectRow(current);
            rows = sel->selectedRows();
        }
    }
    if (rows.isEmpty()) return refuse(kNoneSelected, QStringLiteral("Error: No line Selected to Delete"));
    if (rows.size() > 1) return refuse(kManySelected, QStringLiteral("Error: More Than One line Selected to Delete"));

    const int row = rows.first().row();
    const LineKey n = lineKey(model_->value(row, 0));
    const auto g = S1GroupOf(n);
    if (!g || n == g->first) return;  // the first line of a group stays
    DeleteS1SubLine(n, *g);
    if (!loadGrid()) tellReloadFailure();
    // The line that took the deleted number, or the one before it.
    for (int r = model_->rowCount() - 1; r >= 0; --r)
        if (lineKey(model_->value(r, 0)) <= n) {
            grd_->setCurrentCell(r, 2);
            break;
        }
    updateAddDelete();
    afterRowSaved(-1);
}

bool frmEditS1::beforeCellUpdate(int row, int column, Value& value) {
    if (column == 2) {
        // A null or empty entry reads as no date and is refused like any other text that is none.
        const QString entry = value.isNull() ? QString() : value.toString();
        const QDate date = ReadTypedDate(entry);
        if (date.isValid()) {
            // The typed text is replaced by a real date, so "3/7/14" goes on as 7 March 2014 and
            // not as a string.
            value = Value(date);
            return true;
        }
        refuse(QStringLiteral("You're attempting to enter invalid data ['") + entry +
                   QStringLiteral("'].  The cell you're attempting to input or modify only accepts date-type data.  "
                                  "Your entry or modification is being discarded."),
               QStringLiteral("Error: Invalid Non-Date Entry"));
        return false;
    }
    if (column == 3) return AcceptNumericEntry(value, 0);
    Q_UNUSED(row);
    return true;
}

void frmEditS1::layoutForm() {
    // The base layout goes first; the boxes and the lower button row then override its positions.
    EditWorksheetWindow::layoutForm();
    boxes_.place();
    lowerButtons({cmdPrevious_, cmdAdd_, cmdDelete_, cmdOpenView_, cmdRecalculate_, cmdClose_, cmdNext_});
    // The grid gets what the strip and 510 twips leave of the window height, and never less than
    // zero in a very low window.
    grd_->resize(grd_->width(), std::max(0, height() - picButtons_->height() - twipsToPixels(510)));
}

void frmEditS1::changeEvent(QEvent* e) {
    EditWorksheetWindow::changeEvent(e);
    // Activation alone does not reload; a request must be waiting. The reload runs inside
    // RunReportingFailure because an exception must not escape a Qt event handler.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && reloadPending_)
        RunReportingFailure([this] {
            if (!loadGrid()) tellReloadFailure();
        });
}

void frmEditS1::closeEvent(QCloseEvent* e) {
    // A box being typed in, or one whose text the file did not take when it was left, is
    // written first; a text the file does not take keeps the window open with it.
    for (QLineEdit* b : {boxes_.tbName(), boxes_.tbNumber()})
        if ((b->hasFocus() || b->isModified()) && !saveBox(b)) {
            // The first refused box stops the close: the other box is not tried and the base class
            // does not see the event.
            e->ignore();
            return;
        }
    EditWorksheetWindow::closeEvent(e);
}

// ------------------------------------------------------------------ view window

frmViewS1::frmViewS1(const QString& item) : ViewWorksheetWindow(item, specS1(false)), boxes_(picButtons_, false) {
    picButtons_->resize(picButtons_->width(), twipsToPixels(kViewStripHeight));
}

void frmViewS1::FormSetup() {
    ViewWorksheetWindow::FormSetup();
    cmdNext_->setEnabled(false);
    cmdNext_->setToolTip(QString());
    loadBoxes();
}

bool frmViewS1::reloadRequested() {
    // Nothing can be typed in this window, so it reloads at once, without the waiting the edit
    // window needs.
    const bool ok = SetGrd();
    loadBoxes();
    return ok;
}

void frmViewS1::loadBoxes() {
    try {
        const S1Intermediary read = ReadS1Intermediary();
        if (read.name) showStart(boxes_.tbName(), *read.name);
        if (read.number) showStart(boxes_.tbNumber(), *read.number);
    } catch (const db::DbError& e) {
        TellFailure(e, [this](const QString& why) { reportFailure(why); });
    }
}

void frmViewS1::layoutForm() {
    ViewWorksheetWindow::layoutForm();
    boxes_.place();
    // This strip has Print and Open Edit where the edit window has Add, Delete and Open View, so
    // each window lowers its own set.
    lowerButtons({cmdPrevious_, cmdRecalculate_, cmdPrint_, cmdOpenEdit_, cmdClose_, cmdNext_});
}

namespace {

// Runs during static initialization, before any window is asked for; the constant exists only to
// make the registration happen.
const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setEdit(QStringLiteral("S1"), QStringLiteral("frmEditS1"),
              [](const QString& item) -> QWidget* { return new frmEditS1(item); });
    c.setView(QStringLiteral("S1"), QStringLiteral("frmViewS1"),
              [](const QString& item) -> QWidget* { return new frmViewS1(item); });
    return true;
}();

}  // namespace

}  // namespace brevane
