/*
 * Builds the grid columns of worksheets B and B-1 from the open report file and runs the windows
 * that show both and edit B-1. Columns and headings are built again before each load, so they
 * follow the tables and links as they then stand. In the edit window an entry passes
 * checkStatistic, which may ask the user and keeps the resulting B1X change in pending_; writeB1X
 * writes those changes just before the row itself, and afterRowSaved forgets them. Entries that
 * touch links also set relinkPending_, and relink applies the links after the next move of the
 * current cell.
 */
#include "worksheets/b/windows/b_windows.h"

#include "core/command_door.h"
#include "core/cell_validation.h"
#include "core/failure_text.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/windows/dispatcher.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/b/b_columns.h"
#include "worksheets/b/b_editor_rules.h"
#include "worksheets/b/calc_b1.h"
#include "worksheets/b/print_b.h"
#include "worksheets/b/windows/stat_links_window.h"

#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

namespace brevane {

using db::Value;

namespace {

// The lines that can be edited: below 15, 28 up to 40 and 44 up to 65, upper bounds excluded, so
// 39.50 is in and 40 is out. The view window sets no such filter.
const QString kB1Rows =
    QStringLiteral("LineNum < 15 OR (LineNum >= 28 AND LineNum < 40) OR (LineNum >= 44 AND LineNum < 65)");

// The cuts are made here so that a long cost-center name with its link notes cannot exceed 100
// characters; the notes stand last and are what is lost first.
ColumnSpec headed(const QString& field, const QString& subtitle, const QString& caption, double width) {
    ColumnSpec c = column(field, caption.left(100), width);
    c.subtitle = subtitle.left(10);
    return c;
}

}  // namespace

QString B1LinkAnnotation(const db::Rows& links, int column) {
    QString a;
    for (const auto& r : links)
        if (!r[0].isNull() && lineKey(r[0]) == column) {
            a = QStringLiteral(" [Source CC]");
            break;
        }
    for (const auto& r : links)
        if (!r[1].isNull() && lineKey(r[1]) == column) {
            // Key 0 stands for the salaries of worksheet A, which have no column of their own and
            // so are named rather than numbered.
            const double from = r[0].toDouble();
            a += lineKey(r[0]) == 0 ? QStringLiteral(" [From A]")
                                         : QStringLiteral(" [From ") + LineWindowText(lineKey(from)) + QLatin1Char(']');
            break;
        }
    return a;
}

// Walks the fields in table order, so a position in the result is the column index the grid,
// cellLocked and pending_ use. Throws when the table is missing, before anything else is read. The
// headings and links are read once, ahead of the loop, and not for each field.
std::vector<ColumnSpec> BGridColumns(const QString& item, bool edit) {
    auto& d = ws().db();
    const bool b1 = item.compare(QLatin1String("B1"), Qt::CaseInsensitive) == 0;
    const QString table = b1 ? QStringLiteral("B1") : QStringLiteral("B");
    if (!d.tableExists(table))
        throw db::DbError(b1 ? QStringLiteral("Worksheet B1 does not exist in this report file.") : kBNotCalculated);
    const HeadingCostCenters costCenters = GeneralServiceHeadings();
    db::Rows links;
    if (b1) links = StatLinkPairs();

    std::vector<ColumnSpec> out;
    for (const QString& field : d.fieldNames(table)) {
        if (field == QLatin1String("CCNum") || field == QLatin1String("CCType") || field == QLatin1String("LineType"))
            continue;
        if (field == QLatin1String("LineNum")) {
            // Locked even in the edit window: the line number identifies the row for the cell
            // locks and for the B1X entries.
            ColumnSpec c = headed(field, {}, QStringLiteral("CC #"), b1 ? 600 : 650).lock();
            if (!b1) c.fmt(QStringLiteral("##0.00"));
            out.push_back(c);
        } else if (field == QLatin1String("CCName")) {
            out.push_back(headed(field, {}, QStringLiteral("CC Description"), 3400).lock().wrapText());
        } else if (field == QLatin1String("NetExpenses")) {
            out.push_back(headed(field, QStringLiteral("0.00"), QStringLiteral("Net Expenses For Cost Allocation"), 1350));
        } else if (field == QLatin1String("SubTotal_1")) {
            out.push_back(headed(field, QStringLiteral("3A"), QStringLiteral("SubTotal"), 1350));
        } else if (field == QLatin1String("Total")) {
            out.push_back(headed(field, QStringLiteral("17.00"), QStringLiteral("Total"), 1350));
        } else if (const auto k = ColumnSuffixOf(field)) {
            // The suffix is a line key, in hundredths of a line, so key 300 is shown as 3.00.
            const QString number = LineWindowText(*k);
            if (field.startsWith(QLatin1String("Recon"), Qt::CaseInsensitive)) {
                out.push_back(headed(field, number, QStringLiteral("Recon."), 1350));
            } else {
                // The number comes from the field's name, the heading from the cost center's row.
                const db::Row* cc = costCenters.find(*k);
                QString caption = cc ? CCColumnHeading(*cc) : QString();
                if (b1) caption += B1LinkAnnotation(links, *k);
                out.push_back(headed(field, number, caption, 1350));
            }
        } else {
            // A field with no known name and no numeric suffix is still shown, under its own name.
            out.push_back(headed(field, {}, field, 1350));
        }
        // The view locks whole columns. The edit window leaves the amount columns open here and
        // decides cell by cell in B1CellLocked.
        if (!edit) out.back().lock();
    }
    return out;
}

// Decides by field name and line number alone, so a missing suffix or a null line number counts as
// locked.
bool B1CellLocked(const QString& field, const Value& lineNum) {
    if (!field.startsWith(QLatin1String("CC_"), Qt::CaseInsensitive)) return true;
    const auto c = ColumnSuffixOf(field);
    if (!c || lineNum.isNull()) return true;
    const LineKey r = lineKey(lineNum);
    return !(r > *c && (r / 100 >= 3 || *c / 100 >= 3));
}

// ------------------------------------------------------------------ views

namespace {

WorksheetWindowSpec specViewBx(const QString& item) {
    WorksheetWindowSpec s;
    s.table = item;
    s.orderBy = QStringLiteral("LineNum");
    // B-1 gets more heading lines than B; its captions also carry the link notes.
    s.headerLines = item == QLatin1String("B") ? 6 : 10;
    s.frozenColumns = 2;
    return s;
}

// The left pane only holds the row headings in place.
void keepLeftPaneFromFocus(WorksheetGrid* grd) {
    if (QTableView* left = grd->frozenView()) left->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

frmViewBx::frmViewBx(const QString& item, QWidget* parent) : ViewWorksheetWindow(item, specViewBx(item), parent) {}

void frmViewBx::FormSetup() {
    ViewWorksheetWindow::FormSetup();
    keepLeftPaneFromFocus(grd_);
}

// The columns must be in spec_ before configure hands it to the model. The constructor's spec has
// none, so this step also serves the first load.
void frmViewBx::beforeReload() {
    spec_.columns = BGridColumns(item_, false);
    model_->configure(item_, spec_, false);
    if (item_ == QLatin1String("B1")) SetB1ColumnKinds();
}

// ------------------------------------------------------------------ B-1 edit

namespace {

WorksheetWindowSpec specEditB1() {
    WorksheetWindowSpec s;
    s.table = QStringLiteral("B1");
    s.where = kB1Rows;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 10;
    s.frozenColumns = 2;
    return s;
}

const QString kReconOnly = QStringLiteral("Recon columns can only accept a zero or negative one.");

// The buttons are mb flags combined with an icon and, where set, a default button; ask hands them
// to LogMessage as they are.
struct Question {
    QString title, text;
    int buttons;
};

const Question kRecipient{
    QStringLiteral("Warning: Modifying A Statistic Belonging To A StatLinks Recipient Cost Center"),
    QStringLiteral("The statistic you just modified belongs to a cost center that is a Recipient Cost Center within the "
                   "StatLinks module.  Changing this statistic will establish an override.  Select OK to make this "
                   "change, or Cancel to abort it."),
    mb::OkCancel | mb::Exclamation};
const Question kSourceAndRecipient{
    QStringLiteral("Warning: Modifying A Statistic Belonging To A StatLinks Source & Recipient Cost Center"),
    QStringLiteral("The statistic you just modified belongs to a cost center that is BOTH a Source Cost Center and a "
                   "Recipient Cost Center within the StatLinks module.  Changing this statistic will establish an "
                   "override [for the Recipient Cost Center] AND may also cause other statistics to change [as a "
                   "Source Cost Center].  Select OK to make this change, or Cancel to abort it."),
    mb::OkCancel | mb::Exclamation};
const Question kHasOverride{
    QStringLiteral("Warning: Modifying A Statistic Having An Override Value"),
    QStringLiteral("The statistic you just modified belongs to a cost center that is a Recipient Cost Center within the "
                   "StatLinks module and has also been assigned an override value.  Select Yes to replace the current "
                   "override value.  Select No to remove this override altogether.  Select Cancel to abort this change "
                   "request."),
    3 /* Yes, No, Cancel */ | mb::Exclamation};
// Here and in kExcluded the second button, Cancel, is the default, so a plain Enter leaves the
// exclusions as they are.
const Question kAccumulated{
    QStringLiteral("Warning: Modifying A Statistic Belonging To An 'Accumulated Costs' Type Cost Center"),
    QStringLiteral("The statistic you just modified belongs to a cost center that is an 'Accumulated Costs' type Cost "
                   "Center.  The only change you may make to 'Accumulated Costs' type Cost Centers is to establish one "
                   "[or more] exclusions from the 'Accumulated Costs' calculation process.  Select OK to make this "
                   "exclusion, or Cancel to abort it."),
    mb::OkCancel | mb::Exclamation | mb::DefaultButton2};
const Question kExcluded{
    QStringLiteral("Warning: Modifying An Excluded 'Accumulated Costs' Statistic"),
    QStringLiteral("The statistic you just modified belongs to a cost center that is an 'Accumulated Costs' type Cost "
                   "Center and has previously been excluded from the 'Accumulated Costs' process.  The only change you "
                   "may make to an 'Accumulated Costs' type Cost Center is to establish or remove exclusions from the "
                   "'Accumulated Costs' calculation process.  Select OK to remove this exclusion, or Cancel to abort "
                   "this change request."),
    mb::OkCancel | mb::Exclamation | mb::DefaultButton2};

int ask(const Question& q) { return LogMessage(q.text, q.buttons, q.title); }

}  // namespace

// The hook on beforeRowWrite ties the B1X changes to the row: they go to the file only when the
// row does, so an abandoned row writes none.
frmEditB1::frmEditB1(const QString& item, QWidget* parent) : EditWorksheetWindow(item, specEditB1(), parent) {
    cmdStatLinks_ = addStripButton(QStringLiteral("cmdStatLinks"), QStringLiteral("&StatLinks"));
    connect(cmdStatLinks_, &QPushButton::clicked, this, [this] { openStatLinks(); });
    model_->beforeRowWrite = [this](int row) { writeB1X(row); };
    // The re-link waits until the move of the current cell (and the write of the row left)
    // is over.
    connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (relinkPending_ && !relinking_) QTimer::singleShot(0, this, [this] { relink(); });
    });
}

void frmEditB1::FormSetup() {
    EditWorksheetWindow::FormSetup();
    keepLeftPaneFromFocus(grd_);
    // Columns 0 and 1 are the frozen line number and description, so 2 is the first one that
    // scrolls. A current cell that is already set is kept.
    if (model_->rowCount() > 0 && grd_->currentRow() < 0) grd_->setCurrentCell(0, 2);
}

void frmEditB1::beforeReload() {
    spec_.columns = BGridColumns(item_, true);
    // The lambda reads spec_.columns when it is called, not when it is made, so it follows later
    // rebuilds. It takes values[0] as the line number, which holds as long as LineNum is the first
    // field shown.
    spec_.cellLocked = [this](int, int column, const std::vector<Value>& values) {
        return B1CellLocked(spec_.columns[static_cast<size_t>(column)].field, values[0]);
    };
    model_->configure(item_, spec_, true);
    // Kept changes are filed by grid column, and the new columns need not stand at the same
    // indexes.
    pending_.clear();
    SetB1ColumnKinds();
}

bool frmEditB1::beforeCellUpdate(int row, int column, Value& value) { return checkStatistic(row, column, value); }

// Returns false to refuse the entry. Nothing is written here: an accepted entry only leaves a
// change in pending_ and, where links are concerned, sets relinkPending_. AcceptNumericEntry comes
// first because it may refuse the value that the later steps read as a number.
bool frmEditB1::checkStatistic(int row, int column, Value& value) {
    // Changes kept for a row that was left without being written (Escape) are gone with it.
    if (model_->pendingRow() != row) pending_.clear();

    if (!AcceptNumericEntry(value, 0)) return false;
    const QString field = spec_.columns[static_cast<size_t>(column)].field;
    if (field.startsWith(QLatin1String("Recon"), Qt::CaseInsensitive)) {
        const double v = value.toDouble();
        if (v != 0 && v != -1) {
            services().ui->messageBox(kReconOnly, mb::Critical | mb::OkOnly, QStringLiteral("Entry Error"));
            return false;
        }
        return true;
    }
    const auto k = ColumnSuffixOf(field);
    if (!k) return true;
    const double n = lineOfKey(*k);
    const Value lineNum = model_->value(row, 0);

    const int place = B1FieldPlace(field);
    const auto kind = ws().B1ColumnKinds.find(place);
    // Only the last digit of the stored kind selects the case, so 21 is handled as 1. A column
    // with no stored kind counts as typed and is accepted without a question.
    const int code = kind == ws().B1ColumnKinds.end() ? kB1Typed : kind->second % 10;

    // A lambda, so that the lookup runs only for the kinds that need it and not for plain typed
    // columns.
    auto existingEntry = [&] { return B1XEntryExists(n, lineNum); };
    const double amount = value.toDouble();
    switch (code) {
    case kB1LinkSource:
        // A source's own statistic needs no B1X entry, but its recipients must be worked out
        // again.
        relinkPending_ = true;
        break;
    case kB1LinkRecipient:
    case kB1SourceAndRecipient:
        services().ui->beep();
        if (!existingEntry()) {
            if (ask(code == kB1LinkRecipient ? kRecipient : kSourceAndRecipient) == mb::Cancel) return false;
            // Filed by column, so a second entry in the same cell before the row is written
            // replaces the first.
            pending_[column] = {Action::WriteOverride, amount};
            relinkPending_ = true;
        } else {
            switch (ask(kHasOverride)) {
            case mb::Yes:
                pending_[column] = {Action::WriteOverride, amount};
                relinkPending_ = true;
                break;
            case mb::No:
                pending_[column] = {Action::RemoveOverride, 0};
                relinkPending_ = true;
                break;
            case mb::Cancel:
                return false;
            default:
                break;  // no answer (a process log is open): the overrides stay as they are
            }
        }
        break;
    case kB1AccumulatedCost:
        services().ui->beep();
        if (!existingEntry()) {
            if (ask(kAccumulated) == mb::Cancel) return false;
            // The typed amount plays no part in the exclusion: -1 is recorded whatever number was
            // entered.
            pending_[column] = {Action::WriteExclusion, -1};
        } else {
            if (ask(kExcluded) == mb::Cancel) return false;
            // The 0 is not used; writeB1X passes no amount for either of the two removals.
            pending_[column] = {Action::RemoveExclusion, 0};
        }
        relinkPending_ = true;
        break;
    default:
        break;
    }
    return true;
}

// Called through beforeRowWrite. It leaves pending_ filled, so if the row then fails to be written
// the changes are still there for the next attempt; afterRowSaved empties it.
void frmEditB1::writeB1X(int row) {
    if (pending_.empty()) return;
    const Value lineNum = model_->value(row, 0);
    for (const auto& [column, p] : pending_) {
        const auto k = ColumnSuffixOf(spec_.columns[static_cast<size_t>(column)].field);
        if (!k) continue;
        const double n = lineOfKey(*k);
        const double r = RoundHalfAway(lineNum.toDouble(), 2);
        const bool written = p.action == Action::WriteOverride || p.action == Action::WriteExclusion;
        // The row's line comes first and the column's second, the reverse of B1XEntryExists. An
        // empty amount asks for the entry's removal.
        WriteB1XEntry(r, n, written ? std::optional<double>(p.amount) : std::nullopt);
    }
}

void frmEditB1::afterRowSaved(int row) {
    pending_.clear();
    EditWorksheetWindow::afterRowSaved(row);
}

// Several moves of the cell can queue several calls. The first one to finish clears
// relinkPending_, and the rest return at once. relinking_ keeps the cell moves made in here from
// queueing more.
void frmEditB1::relink() {
    if (!relinkPending_ || relinking_ || !OnItsOwnReport(this)) return;
    // The links are applied once no long operation runs: nothing writes under a calculation or
    // a print. The entries that asked for them are written no sooner either.
    if (!CommandMayStart()) {
        QTimer::singleShot(100, this, [this] { relink(); });
        return;
    }
    // Run from the window system's queue: whatever fails is said here, and the next move of
    // the current cell tries again.
    const QScopedValueRollback<bool> busy(relinking_, true);
    QTableView* right = grd_->mainView();
    const int row = grd_->currentRow(), column = grd_->currentColumn();
    const int scroll = right->horizontalScrollBar()->value();
    // relinkPending_ is cleared as the last step, so a refused entry or a failure part way leaves
    // the request standing.
    RunReportingFailure([&] {
        // The entries that changed the links reach the file before the links are applied.
        if (!grd_->takeEntry(EntryEnd::WriteRow)) return;
        SetB1ColumnKinds();
        ApplyStatLinks();
        model_->reload();
        // The links rewrote their columns on many rows: the open view shows them all anew.
        RefreshWorksheetForm(QStringLiteral("View"), item_);
        right->horizontalScrollBar()->setValue(scroll);
        if (row >= 0 && row < model_->rowCount()) grd_->setCurrentCell(row, std::max(column, 2));
        // Setting the current cell can scroll the grid to bring it into sight, so the position is
        // put back a second time.
        right->horizontalScrollBar()->setValue(scroll);
        relinkPending_ = false;
    });
}

void frmEditB1::openStatLinks() {
    // The entry in progress is written before the dialog opens, because closing the dialog applies
    // the links and reloads this window. CommitGridEdit is not tried when the command may not
    // start.
    if (!mayStart(kStatLinksEntry) || !CommitGridEdit()) return;
    ShowStatLinksDialog(this);
}

void frmEditB1::layoutForm() {
    // The lambda takes a length to whole pixels and back to twips, so the layout reckons with
    // sizes the screen can really show.
    applyLayout(LayoutEditFormSixButtons(metrics(), [](double t) { return pixelsToTwips(twipsToPixels(t)); }),
                {cmdAdd_, cmdDelete_, cmdOpenView_, cmdStatLinks_, cmdRecalculate_, cmdClose_});
}

// ------------------------------------------------------------------ registration

namespace {

// The value itself is of no interest: initialising it at program start runs the registrations.
const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setView(QStringLiteral("B"), QStringLiteral("frmViewB"), [](const QString& item) -> QWidget* {
        // Worksheet B is made by the calculation: until then there is nothing to show.
        if (!ws().db().tableExists(QStringLiteral("B"))) {
            services().ui->messageBox(kBNotCalculated, mb::Information | mb::OkOnly, QStringLiteral("View Worksheet B"));
            return nullptr;
        }
        // The catalogue's caller receives a new window without a parent, or null from the branch
        // above when there is nothing to show.
        return new frmViewBx(item);
    });
    c.setView(QStringLiteral("B1"), QStringLiteral("frmViewB1"),
              [](const QString& item) -> QWidget* { return new frmViewBx(item); });
    c.setEdit(QStringLiteral("B1"), QStringLiteral("frmEditB1"),
              [](const QString& item) -> QWidget* { return new frmEditB1(item); });
    return true;
}();

}  // namespace

}  // namespace brevane
