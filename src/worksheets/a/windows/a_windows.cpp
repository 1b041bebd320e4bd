/*
 * Defines the edit and view windows of worksheets A, A-1 and A-3, and enters them in the window
 * catalogue. The spec functions list the columns, row filters and locks, and the constructors pass
 * them to the shared window classes. The checks, locks and selections use column positions from
 * those lists, so a moved column needs its numbers changed there too. A typed value is checked in
 * beforeCellUpdate, which may also rewrite it; afterRowSaved then carries a saved change on to
 * whatever depends on it.
 */
#include "worksheets/a/windows/a_windows.h"

#include "core/cell_validation.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/windows/dispatcher.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a/worksheet_a1.h"
#include "worksheets/a/a1_tidy.h"
#include "worksheets/a/a_editor_rules.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <exception>
#include <set>
#include <utility>

namespace brevane {

using db::Value;

namespace {

// The second section is for negative amounts, which stand in parentheses without a minus sign:
// -1250 shows as (1,250).
const QString kAmounts = QStringLiteral("#,##0;(#,##0)");

// Text made up only of spaces counts as blank too, not just Null and empty text.
bool isBlank(const Value& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// The whole part of a two-decimal line number; nullopt for Null.
std::optional<int> wholePart(const Value& v) {
    const auto n = v.asNumber();
    if (!n) return std::nullopt;
    // Rounding to two decimals comes before the floor, so that a number held a hair under its
    // value, such as 17.9999999, gives 18 and not 17. A sub-line gives its group: 17.2 gives 17.
    return static_cast<int>(std::floor(RoundHalfAway(*n, 2)));
}

void selectFirstCell(WorksheetWindow* w, int column) {
    // A cell that is already current stays so; only a grid with rows and no selection is given
    // one.
    if (w->model()->rowCount() > 0 && w->grd()->currentRow() < 0) w->grd()->setCurrentCell(0, column);
}

// The messages of the calculations that follow a saved A-1 line, shown together in one box
// instead of one box each.
class MessageCollector : public UserInteraction {
public:
    explicit MessageCollector(std::shared_ptr<UserInteraction> inner) : inner_(std::move(inner)) {}
    int messageBox(const QString& prompt, int buttons, const QString& title) override {
        // The message is kept in order of arrival and the caller gets Ok at once, before the user
        // has seen anything, so the calculation runs on without waiting.
        boxes_.push_back({prompt, buttons, title});
        return mb::Ok;
    }
    void beep() override { inner_->beep(); }

    void showTogether() const {
        if (boxes_.empty()) return;
        // A lone message is shown just as it was raised, with its own buttons and title; the
        // joined box is for two or more.
        if (boxes_.size() == 1) {
            inner_->messageBox(boxes_[0].prompt, boxes_[0].buttons, boxes_[0].title);
            return;
        }
        QStringList parts;
        std::set<int> icons;
        for (const auto& b : boxes_) {
            parts << (b.title.isEmpty() ? b.prompt : b.title + QLatin1Char('\n') + b.prompt);
            // The mask keeps only the icon part of the buttons value, so that it can be compared
            // with the icon constants below.
            icons.insert(b.buttons & 0x70);
        }
        int icon = 0;
        // The order of this list is the order of precedence: one Critical message among several
        // Information ones gives the joined box the Critical icon. If no message had an icon, the
        // value stays 0.
        for (int i : {mb::Critical, mb::Exclamation, mb::Information, mb::Question})
            if (icons.count(i)) {
                icon = i;
                break;
            }
        inner_->messageBox(parts.join(QStringLiteral("\n\n")), icon, QStringLiteral("Recalculation Messages"));
    }

private:
    struct Box {
        QString prompt;
        int buttons;
        QString title;
    };
    std::shared_ptr<UserInteraction> inner_;
    std::vector<Box> boxes_;
};

// Runs the body with the collector standing in for the program's user interaction. The original is
// put back before the box is shown, so that later messages go straight to the user again. If the
// body throws, what was collected so far is still shown and the exception then goes on to the
// caller.
void withCollectedMessages(const std::function<void()>& body) {
    const std::shared_ptr<UserInteraction> saved = services().ui;
    auto collector = std::make_shared<MessageCollector>(saved);
    services().ui = collector;
    try {
        body();
    } catch (...) {
        services().ui = saved;
        collector->showTogether();
        throw;
    }
    services().ui = saved;
    collector->showTogether();
}

// ------------------------------------------------------------------ what each window shows

WorksheetWindowSpec specEditA() {
    WorksheetWindowSpec s;
    // Each range stops just short of its upper number, so sub-lines stay with their line: 14.5 and
    // 39.01 are shown, 15 and 40 are not.
    s.where = QStringLiteral("LineNum < 15 OR (LineNum >= 28 AND LineNum < 40) OR (LineNum >= 44 AND LineNum < 65)");
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    s.tabLeavesGrid = true;
    s.columns = {column(QStringLiteral("CCNum"), QStringLiteral("CC #"), 650).lock(),
                 column(QStringLiteral("CCGroup"), QStringLiteral("CC Group"), 650).lock(),
                 column(QStringLiteral("CCName"), QStringLiteral("Name"), 3300).lock().wrapText(),
                 column(QStringLiteral("Salaries"), QStringLiteral("Salaries"), 1400).sub(QStringLiteral("1")).fmt(kAmounts),
                 column(QStringLiteral("Other"), QStringLiteral("Other"), 1400).sub(QStringLiteral("2")).fmt(kAmounts)};
    // The salaries of cost centers 1 and 2 (the capital-related costs) and their sub-lines
    // are not typed.
    s.cellLocked = [](int, int column, const std::vector<Value>& values) {
        // Column 3 is Salaries and values[0] is the row's CCNum. Comparing with 3 catches the
        // sub-lines as well: 2.01 is locked here, while 3 goes on to the general check.
        if (column == 3) {
            const auto cc = values[0].asNumber();
            if (cc && *cc < 3) return true;
        }
        // CheckLockedCell answers with a text, and any text at all means that the cell is locked.
        return !CheckLockedCell(values[0], column).isEmpty();
    };
    return s;
}

WorksheetWindowSpec specViewA() {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 4;
    s.frozenColumns = 3;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650),
                 column(QStringLiteral("CCGroup"), QStringLiteral("Group"), 650),
                 column(QStringLiteral("CCName"), QStringLiteral("Name"), 3300),
                 column(QStringLiteral("Salaries"), QStringLiteral("Salaries"), 1400).sub(QStringLiteral("1")),
                 column(QStringLiteral("Other"), QStringLiteral("Other"), 1400).sub(QStringLiteral("2")),
                 column(QStringLiteral("Total"), QStringLiteral("Total"), 1400).sub(QStringLiteral("3")),
                 column(QStringLiteral("Reclasses"), QStringLiteral("Reclass- ifications"), 1400).sub(QStringLiteral("4")),
                 column(QStringLiteral("ReclassTB"), QStringLiteral("Reclassified Trial Balance"), 1400)
                     .sub(QStringLiteral("5")),
                 column(QStringLiteral("Adjustments"), QStringLiteral("Adjustments to Expenses"), 1400)
                     .sub(QStringLiteral("6")),
                 column(QStringLiteral("NetExpenses"), QStringLiteral("Net Expenses"), 1400).sub(QStringLiteral("7"))};
    // Locking comes after the list is complete, so that a column added to it is locked without
    // further work.
    for (auto& c : s.columns) c.lock();
    return s;
}

// One column list serves both windows, so positions mean the same in each. Editing is limited to
// the lines below 30, which keeps the total row out of reach; the view has no filter and shows it,
// with every column locked.
WorksheetWindowSpec specA1(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650).lock(),
                 column(QStringLiteral("Explanation"), QStringLiteral("Explanation"), 3000).wrapText(),
                 column(QStringLiteral("Code"), QStringLiteral("Code"), 550).sub(QStringLiteral("1")),
                 column(QStringLiteral("UpCCName"), QStringLiteral("Up Cost Center"), 1400).sub(QStringLiteral("2")).wrapText(),
                 column(QStringLiteral("UpCCNum"), QStringLiteral("Up CC Line #"), 900).sub(QStringLiteral("3")).dec(2),
                 column(QStringLiteral("UpAmount"), QStringLiteral("Up Amount"), 1100).sub(QStringLiteral("4")),
                 column(QStringLiteral("DnCCName"), QStringLiteral("Down Cost Center"), 1400).sub(QStringLiteral("5")).wrapText(),
                 column(QStringLiteral("DnCCNum"), QStringLiteral("Down CC Line #"), 900).sub(QStringLiteral("6")).dec(2),
                 column(QStringLiteral("DnAmount"), QStringLiteral("Down Amount"), 1100).sub(QStringLiteral("7"))};
    if (edit) {
        s.where = QStringLiteral("LineNum < 30");
        s.addDelete = true;
        // The two name columns are hidden because the user types only the numbers; TidyA1Entries
        // fills in the names from the cost-center list. They stay in the list so that the later
        // columns keep their positions.
        s.columns[3].hide().lock();
        s.columns[6].hide().lock();
        for (int c : {4, 7}) s.columns[static_cast<size_t>(c)].w(1100);
        for (int c : {5, 8}) s.columns[static_cast<size_t>(c)].fmt(kAmounts);
    } else {
        for (int c : {4, 7}) s.columns[static_cast<size_t>(c)].fmt(QStringLiteral("0.00"));
        for (auto& c : s.columns) c.lock();
    }
    return s;
}

WorksheetWindowSpec specA3(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650),
                 column(QStringLiteral("Description"), QStringLiteral("Description"), 3000).wrapText(),
                 column(QStringLiteral("Basis"), QStringLiteral("Basis"), 550).sub(QStringLiteral("1")),
                 column(QStringLiteral("Amount"), QStringLiteral("Amount"), 1400).sub(QStringLiteral("2")).fmt(kAmounts),
                 column(QStringLiteral("CCName"), QStringLiteral("Cost Center"), 3000).sub(QStringLiteral("3")).wrapText(),
                 column(QStringLiteral("CCNum"), QStringLiteral("Line Number"), 750).sub(QStringLiteral("4")).dec(2)};
    if (edit) {
        s.where = QStringLiteral("LineNum < 22");
        s.addDelete = true;
        s.columns[0].lock();
        s.columns[3].w(1200);
        s.columns[4].hide().lock();
        s.columns[5].fmt(QStringLiteral("General Number"));
        s.cellLocked = [](int, int column, const std::vector<Value>& values) { return A3CellLocked(values[0], column); };
    } else {
        for (auto& c : s.columns) c.lock();
    }
    return s;
}

}  // namespace

bool A3CellLocked(const Value& lineNum, int column) {
    const auto whole = wholePart(lineNum);
    if (!whole) return false;
    const int w = *whole;
    const bool carried = w >= 13 && w <= 17;  // amounts the calculation fills
    switch (column) {
    case 2: return carried || w == 1 || w == 3 || w == 4 || w == 20 || w == 21;
    case 3: return carried;
    case 5: return w == 5 || w == 6 || w == 7 || w == 13 || w == 14 || w == 20 || w == 21;
    default: return false;
    }
}

// ------------------------------------------------------------------ A

frmEditA::frmEditA(const QString& item, QWidget* parent) : EditWorksheetWindow(item, specEditA(), parent) {}

void frmEditA::FormSetup() {
    EditWorksheetWindow::FormSetup();
    if (cmdPrevious_) cmdPrevious_->setEnabled(false);
    selectFirstCell(this, 2);
}

// The salary flag is set only after the base class has accepted the value, so a refused entry does
// not set off the statistics step when the row is saved.
bool frmEditA::beforeCellUpdate(int row, int column, Value& value) {
    if (!EditWorksheetWindow::beforeCellUpdate(row, column, value)) return false;
    if (column == 3) salariesChanged_ = true;
    return true;
}

void frmEditA::afterRowSaved(int row) {
    // The view shows the row after the linked statistics, whether or not they could be carried;
    // their failure goes on to the row's guard.
    std::exception_ptr failure;
    // The flag is cleared as it is read, before the work starts. A failure is therefore not
    // repeated at the next saved row, and a row where only Other changed skips the step.
    if (std::exchange(salariesChanged_, false)) {
        try {
            // The hook may be unset, so it is tested before the call; it is also skipped when no
            // link draws on the salaries.
            if (SalariesFeedStatLinks() && AWindowHooks::applyStatLinks) AWindowHooks::applyStatLinks();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    EditWorksheetWindow::afterRowSaved(row);
    // Thrown again only now, after the base class has finished with the row.
    if (failure) std::rethrow_exception(failure);
}

frmViewA::frmViewA(const QString& item, QWidget* parent) : ViewWorksheetWindow(item, specViewA(), parent) {}

void frmViewA::FormSetup() {
    ViewWorksheetWindow::FormSetup();
    if (cmdPrevious_) cmdPrevious_->setEnabled(false);
    // The left pane only holds the row headings in place.
    if (QTableView* left = grd_->frozenView()) left->setFocusPolicy(Qt::NoFocus);
}

// ------------------------------------------------------------------ A-1

namespace {

const QString kBlankExplanation =
    QStringLiteral("The EXPLANATION may not be left blank.  Enter any explanation before continuing.");
const QString kInvalidCode = QStringLiteral("A valid CODE [any letter from 'A' through 'Z'] must be entered.");

// The lines could not be numbered as the window opened: that they keep their numbers, why, and
// that opening the window again numbers them. A file another program holds is told as held,
// without its sentence that nothing was changed.
void tellNotRenumbered(const db::DbError& e) {
    QString cause = PlainFailureText(e);
    QString mend = QStringLiteral("once the cause is put right");
    if (IsHeldFile(e)) {
        // An error that names no file is told with the path of the open report file instead.
        cause = db::Database::heldFileCause(e.file().isEmpty() ? ws().CrfPath : e.file());
        // The cause arrives as a phrase; the capital and the full stop make it a sentence that can
        // stand alone between the paragraphs of the message.
        cause[0] = cause[0].toUpper();
        cause += QLatin1Char('.');
        mend = QStringLiteral("once that program has let the file go");
    }
    const QString text = QStringLiteral("The lines of worksheet A-1 were not renumbered as the window opened: they keep "
                                        "the numbers they had.\n\n%1\n\nClose this window and open it again %2; it "
                                        "renumbers the lines as it opens.")
                             .arg(cause, mend);
    if (IsHeldFile(e))
        TellHeldFile(text);
    else
        services().ui->messageBox(text, mb::Critical | mb::OkOnly, QStringLiteral("Error: A-1 Lines Not Renumbered"));
}

}  // namespace

frmEditA1::frmEditA1(const QString& item, QWidget* parent)
    : NumberedLinesEditWindow(item, specA1(true), {QStringLiteral("LineNum"), 30, 29, 1}, parent) {
    // Lines are numbered 1 to n without gaps each time the window opens.
    try {
        // RenumberA1Lines writes nothing when the lines already run 1 to n. A database failure is
        // told and the window still opens with the old numbers; any other exception leaves the
        // constructor.
        RenumberA1Lines();
    } catch (const db::DbError& e) {
        tellNotRenumbered(e);
    }
}

void frmEditA1::FormSetup() {
    NumberedLinesEditWindow::FormSetup();
    selectFirstCell(this, 2);
}

// Tidying before the rows are read means the grid shows emptied sides and current names. It writes
// only where a row needs it, so reloading a tidy table changes nothing.
void frmEditA1::beforeReload() { TidyA1Entries(); }

int frmEditA1::nextNumber() {
    const int last = LastA1EntryLine();
    // The line after the last; a number that would reach the total row's takes the count's.
    return last + 1 < 30 ? last + 1 : lineCount() + 1;
}

void frmEditA1::insertLine(int number) {
    InsertA1Line(number);
}

// Checks one A-1 entry by its column and may rewrite the value to the form that is stored. A row
// below 0 means there is no grid cell to go back to, so a refusal then leaves the selection alone.
bool frmEditA1::checkEntry(int row, int column, Value& value) {
    auto fail = [&](const QString& text, const QString& title) {
        refuse(text, title);
        if (row >= 0) grd_->setCurrentCell(row, column);
        return false;
    };
    switch (column) {
    case 1:
        if (isBlank(value)) return fail(kBlankExplanation, QStringLiteral("Error: Blank EXPLANATION Item"));
        return true;
    case 2: {
        // A lower-case letter is accepted and handed back in upper case: "b" becomes "B". The
        // length must be tested along with the range, because "AB" also sorts between "A" and "Z".
        const QString code = value.isNull() ? QString() : value.toString().toUpper();
        if (!code.isEmpty()) value = Value(code);
        // The field holds one letter.
        if (code.size() != 1 || code < QLatin1String("A") || code > QLatin1String("Z"))
            return fail(kInvalidCode, QStringLiteral("Error: Invalid CODE Entry"));
        return true;
    }
    case 4:
    case 7:
        if (!AcceptNumericEntry(value, 2)) return false;
        // The number 0 passes without a lookup because it stands for no cost center; TidyA1Entries
        // deals with such a side after the row is saved.
        if (value.toDouble() != 0 && !CostCenterExists(value))
            return fail(QStringLiteral("This CCNum is not a valid cost center"),
                        QStringLiteral("Error: Invalid 'CCNum' Entry"));
        return true;
    case 5:
    case 8:
        // Amounts take 0 decimals, while cost-center numbers above take 2 for sub-lines such as
        // 4.01.
        return AcceptNumericEntry(value, 0);
    default:
        return true;
    }
}

bool frmEditA1::beforeCellUpdate(int row, int column, Value& value) { return checkEntry(row, column, value); }

void frmEditA1::afterRowSaved(int) {
    // Tidying goes first, so that the calculations below work on current names and emptied sides.
    TidyA1Entries();
    // While their view windows are open, A-1 and then A are recalculated and shown again;
    // what the calculations report comes together in one box.
    withCollectedMessages([] {
        if (QWidget* v = FindWorksheetForm(QStringLiteral("View"), QStringLiteral("A1"))) {
            CALC_A1();
            ReloadWindow(v);
        }
        // Looked for separately from the A-1 view, so A is recalculated even when only its own
        // view is open. If CALC_A1 throws, this part is not reached.
        if (QWidget* v = FindWorksheetForm(QStringLiteral("View"), QStringLiteral("A"))) {
            CALC_A();
            ReloadWindow(v);
        }
    });
}

// ------------------------------------------------------------------ A-3

frmEditA3::frmEditA3(const QString& item, QWidget* parent)
    : NumberedLinesEditWindow(item, specA3(true), {QStringLiteral("LineNum"), 22, 100, 1}, parent) {}

void frmEditA3::FormSetup() {
    NumberedLinesEditWindow::FormSetup();
    selectFirstCell(this, 2);
    // Must follow the selection above, since the state of the buttons is worked out from the
    // current row.
    updateAddDelete();
}

void frmEditA3::updateAddDelete() {
    // Both buttons start switched off, so every early return below leaves them off: no current
    // row, no line number, a line outside groups 18 and 19, or a failed read.
    cmdAdd_->setEnabled(false);
    cmdDelete_->setEnabled(false);
    const int row = grd_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const auto n = model_->value(row, 0).asNumber();
    if (!n || *n < 18 || *n >= 20) return;
    const int whole = *wholePart(model_->value(row, 0));
    int count = 0;
    try {
        count = static_cast<int>(A3GroupLines(whole).size());
    } catch (const db::DbError&) {
        return;
    }
    cmdAdd_->setEnabled(count < lines_.limit);
    cmdDelete_->setEnabled(count > 1);
}

void frmEditA3::addLine() {
    const int row = grd_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const auto whole = wholePart(model_->value(row, 0));
    if (!whole || *whole < 18 || *whole >= 20) return;

    // The group's numbers as line keys.
    const std::set<LineKey> used = A3GroupLines(*whole);
    // Line keys count in hundredths: group 18 runs from key 1800 up to, but not including, 1900.
    const long long first = *whole * 100LL, end = first + 100;
    if (static_cast<int>(used.size()) >= lines_.limit) return;
    // After the group's last line; a group that already reaches .99 takes its first free
    // number, so that Add never meets a number that exists.
    long long number = used.empty() ? first : *used.rbegin() + 1;
    if (number >= end)
        for (number = first; used.count(number); ++number) {
        }

    const QString text = LineMessageText(number);
    InsertA3Line(number, QStringLiteral("Other Adjustment #") + text);
    // A failed reload is told but does not undo the insert; the steps below go on with the rows
    // the grid has.
    if (!SetGrd()) tellReloadFailure();
    // The new line is found again by its key, since the reload may place it anywhere in the line
    // order. Column 1 is selected so that its description can be typed over.
    for (int r = 0; r < model_->rowCount(); ++r)
        if (lineKey(model_->value(r, 0)) == number) {
            grd_->setCurrentCell(r, 1);
            break;
        }
    // The row -1 says that no particular grid row was saved.
    afterRowSaved(-1);
    updateAddDelete();
}

void frmEditA3::closeGap(const Value& number) {
    shiftLines(number.toDouble(), wholePart(number).value_or(0) + 1, -1);
}

bool frmEditA3::checkEntry(int, int column, Value& value) {
    auto fail = [](const QString& text, const QString& title) {
        services().ui->beep();
        LogMessage(text, mb::Critical, title);
        return false;
    };
    switch (column) {
    case 1:
        // The limit of 36 characters is tighter than the 64 that the Description field of table A3
        // can hold.
        if (!value.isNull() && value.toString().size() > 36)
            return fail(QStringLiteral("You're attempting to enter invalid data ['") + value.toString() +
                            QStringLiteral("'].  The cell you're attempting to input or modify only accepts up to 36 "
                                           "characters.  Your entry or modification is being discarded."),
                        QStringLiteral("Error: Invalid Length Entry"));
        return true;
    case 2: {
        if (isBlank(value)) {
            value = Value();  // a cleared basis is stored empty
            return true;
        }
        const QString basis = value.toString().toUpper();
        // The upper-case form is what gets stored, so "b" goes into the table as "B".
        value = Value(basis);
        if (basis.startsWith(QLatin1Char('A')) || basis.startsWith(QLatin1Char('B'))) return true;
        return fail(QStringLiteral("You're attempting to enter invalid data ['") + basis +
                        QStringLiteral("'].  The cell you're attempting to input or modify only accepts \"A\" or "
                                       "\"B\".  Your entry or modification is being discarded."),
                    QStringLiteral("Error: Invalid Non-Alphanumeric Entry"));
    }
    case 3:
        return AcceptNumericEntry(value, 0);
    case 5:
        if (isBlank(value)) {
            // Null is also what MAKE_A3 stores for a line that adjusts no cost center.
            value = Value();  // a cleared cost-center number is stored empty
            return true;
        }
        return AcceptNumericEntry(value, 2);
    default:
        return true;
    }
}

bool frmEditA3::beforeCellUpdate(int row, int column, Value& value) { return checkEntry(row, column, value); }

// ------------------------------------------------------------------ registration

namespace {

template <class W>
WindowFactory make() {
    // The window is created when the factory is called, not when it is registered.
    return [](const QString& item) -> QWidget* { return new W(item); };
}

// Serves the views of A-1 and A-3, which need no class of their own: the spec function is kept and
// called with false each time a window is opened. Worksheet A has its own view class and spec
// instead.
WindowFactory view(WorksheetWindowSpec (*spec)(bool)) {
    return [spec](const QString& item) -> QWidget* { return new ViewWorksheetWindow(item, spec(false)); };
}

// The lambda runs once, as the program starts, and only stores names and factories; no window or
// column list is built until one is opened.
const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setEdit(QStringLiteral("A"), QStringLiteral("frmEditA"), make<frmEditA>());
    c.setView(QStringLiteral("A"), QStringLiteral("frmViewA"), make<frmViewA>());
    c.setEdit(QStringLiteral("A1"), QStringLiteral("frmEditA1"), make<frmEditA1>());
    c.setView(QStringLiteral("A1"), QStringLiteral("frmViewA1"), view(specA1));
    c.setEdit(QStringLiteral("A3"), QStringLiteral("frmEditA3"), make<frmEditA3>());
    c.setView(QStringLiteral("A3"), QStringLiteral("frmViewA3"), view(specA3));
    return true;
}();

}  // namespace

}  // namespace brevane
