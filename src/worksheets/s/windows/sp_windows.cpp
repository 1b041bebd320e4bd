#include "worksheets/s/windows/s_windows.h"

#include "core/cell_validation.h"
#include "core/line_key.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"

#include <QItemSelectionModel>
#include <QTableView>


namespace brevane {

using db::Value;

// ------------------------------------------------------------------ S Part I view

std::array<Sp1ColumnCaption, 5> Sp1ColumnCaptionsFor(double lineNum) {
    const QString na = QStringLiteral("N/A");
    // A case overwrites just the captions its line uses; the remaining columns keep N/A.
    std::array<Sp1ColumnCaption, 5> c{{{{}, QStringLiteral("Answer")}, {{}, na}, {{}, na}, {{}, na}, {{}, na}}};
    switch (lineKey(lineNum)) {
    case 100:
        c[0].caption = QStringLiteral("Name");
        break;
    case 101:
        c[0].caption = QStringLiteral("Street");
        c[1].caption = QStringLiteral("P.O. Box");
        break;
    case 102:
        c[0].caption = QStringLiteral("City");
        c[1].caption = QStringLiteral("State");
        c[2].caption = QStringLiteral("Zip");
        break;
    case 103:
        c[0].caption = QStringLiteral("Cost Reporting Period (mm/dd/yyyy)");
        c[1].caption = QStringLiteral("To");
        break;
    case 200:
        c = {{{QStringLiteral("1"), QStringLiteral("Provider No.")},
              {QStringLiteral("2"), QStringLiteral("Type of Control #")},
              {QStringLiteral("3"), QStringLiteral("Type of Control Description")},
              {QStringLiteral("4"), QStringLiteral("Type of Provider")},
              {QStringLiteral("5"), QStringLiteral("Date Certified")}}};
        break;
    default:
        break;
    }
    return c;
}

namespace {

WorksheetWindowSpec specViewSp1() {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 4;
    s.rowHeight = 600;
    s.minimumRowHeight = 210;
    s.frozenColumns = 2;
    s.recalculate = false;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650).lock(),
                 column(QStringLiteral("LineLabel"), QStringLiteral("Line Description"), 3200).lock().wrapText()};
    // Col_1 and Col_3 wrap because they are the 36-character fields of table Sp1, while the other
    // three hold 16. These captions last only until showLineCaptions replaces them.
    for (int i = 1; i <= 5; ++i)
        s.columns.push_back(column(QStringLiteral("Col_%1").arg(i), QStringLiteral("Column %1 ").arg(i), i == 1 ? 2400 : 1200)
                                .lock()
                                .wrapText(i == 1 || i == 3));
    return s;
}

}  // namespace

frmViewSp1::frmViewSp1(const QString& item) : ViewWorksheetWindow(item, specViewSp1()) {
    // The base constructor has to have built the grid by now. The connection belongs to the
    // selection model the view has at this moment; setting another model on the view later would
    // bring a new selection model, and the captions would stop following the row.
    connect(grd_->mainView()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showLineCaptions(); });
}

void frmViewSp1::FormSetup() {
    ViewWorksheetWindow::FormSetup();
    // A current row of -1 becomes 0, and column 2 is Col_1, the first one after the two frozen
    // columns. The captions are then set explicitly, because currentChanged is not emitted when
    // the current cell stays the same or the table is empty.
    if (model_->rowCount() > 0) grd_->setCurrentCell(std::max(grd_->currentRow(), 0), 2);
    showLineCaptions();
}

bool frmViewSp1::reloadRequested() {
    // The result is kept until the end, so the cell and the captions are brought up to date even
    // when SetGrd reports failure.
    const bool ok = SetGrd();
    if (model_->rowCount() > 0) grd_->setCurrentCell(std::max(grd_->currentRow(), 0), 2);
    showLineCaptions();
    return ok;
}

void frmViewSp1::showLineCaptions() {
    const int row = grd_->currentRow();
    // Without a valid current row the line counts as 0, which matches no case and gives the Answer
    // and N/A captions.
    const double line = row >= 0 && row < model_->rowCount() ? model_->value(row, 0).toDouble() : 0;
    const auto captions = Sp1ColumnCaptionsFor(line);
    spec_.columns[1].caption = QStringLiteral("Description");
    // The offset of 2 skips LineNum and LineLabel. The five captions must match the five Col_
    // columns of specViewSp1, or the index would run past spec_.columns.
    for (size_t i = 0; i < captions.size(); ++i) {
        spec_.columns[i + 2].subtitle = captions[i].subtitle;
        spec_.columns[i + 2].caption = captions[i].caption;
    }
    // Only the column index is passed on, so spec_ must already hold the new captions when this
    // loop runs.
    for (int c = 0; c < model_->columnCount(); ++c) setWrappedColumnCaption(c);
}

// ------------------------------------------------------------------ S Part III view

namespace {

WorksheetWindowSpec specViewSp3() {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650).lock(),
                 column(QStringLiteral("LineLabel"), QStringLiteral("Description"), 4500).lock(),
                 column(QStringLiteral("Title18"), QStringLiteral("Title XVIII Part B"), 1600).lock()};
    return s;
}

// ------------------------------------------------------------------ S Part IV

const QString kCounts = QStringLiteral("#,##0;(#,##0)");
const QString kFtes = QStringLiteral("#,##0.00;(#,##0.00)");

WorksheetWindowSpec specSp4(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    if (edit) s.where = QStringLiteral("LineNum <> 28");
    const double width = edit ? 1500 : 1600;
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 650).lock(),
                 column(QStringLiteral("Description"), QStringLiteral("Description"), 4500).lock()};
    // The order must follow Col_1 to Col_10, since the loop below takes captions[i - 1] for Col_i.
    const char* captions[] = {"Medicare Patient Visits", "Other Patient Visits", "Total Visits",
                              "Medicare Patients",       "Other Patients",       "Total Patients",
                              "Staff Therapist FTEs",    "Physician FTEs",       "Social Worker FTEs",
                              "Other FTEs"};
    for (int i = 1; i <= 10; ++i) {
        // Columns 1 to 6 count visits and patients and take no decimals; 7 to 10 are FTEs and take
        // two. beforeCellUpdate asks the model for the decimals of a cell when it checks an entry.
        ColumnSpec c = column(QStringLiteral("Col_%1").arg(i), QString::fromLatin1(captions[i - 1]), width)
                           .sub(QString::number(i))
                           .dec(i <= 6 ? 0 : 2)
                           .lock(!edit);
        if (edit) c.format = i <= 6 ? kCounts : kFtes;
        s.columns.push_back(c);
    }
    if (edit) {
        // The census line counts patients only.
        s.cellLocked = [](int, int column, const std::vector<Value>& values) {
            return lineKey(values[0].toDouble()) == 2900 && (column < 5 || column > 7);
        };
    }
    return s;
}

}  // namespace

frmEditSp4::frmEditSp4(const QString& item) : EditWorksheetWindow(item, specSp4(true)) {}

void frmEditSp4::FormSetup() {
    EditWorksheetWindow::FormSetup();
    if (model_->rowCount() > 0) grd_->setCurrentCell(std::max(grd_->currentRow(), 0), 2);
}

// Returns false to discard an entry and true to accept it, possibly after changing value in place.
// A blank becomes 0, text that is no number is refused, and surplus decimals are rounded after a
// message.
bool frmEditSp4::beforeCellUpdate(int row, int column, Value& value) {
    if (column < 2) return true;
    const QString entry = value.isNull() ? QString() : value.toString();
    // A cleared cell is stored as 0 rather than Null, because in SQL a Null in Col_1 or Col_2
    // would make their sum in CALC_Sp4 Null too.
    if (entry.trimmed().isEmpty()) {
        value = Value(0.0);
        return true;
    }
    double number = 0;
    if (!ReadsAsNumber(entry, &number)) {
        services().ui->beep();
        services().ui->messageBox(QStringLiteral("You're attempting to enter invalid data ['") + entry +
                                      QStringLiteral("'].  The cell you're attempting to input or modify only accepts "
                                                     "numeric data.  Your entry or modification is being discarded.  "
                                                     "Select OK to continue."),
                                  mb::Critical, QStringLiteral("Error: Invalid Non-Numeric Entry"));
        return false;
    }
    const int decimals = model_->decimals(row, column);
    if (!HasNoExtraDecimals(number, decimals)) {
        services().ui->messageBox(QStringLiteral("You're attempting to enter invalid data ['") + entry +
                                      QStringLiteral("'].  The cell you're attempting to input or modify only accepts ") +
                                      QString::number(decimals) +
                                      QStringLiteral(" digits to the right of the decimal point.  Your entry or "
                                                     "modification is being rounded."),
                                  mb::Exclamation, QStringLiteral("Error: Invalid Numeric Entry"));
        // Halves go away from zero: 12.5 in a count column becomes 13 and -12.5 becomes -13, while
        // 0.125 in an FTE column becomes 0.13. The entry is kept in rounded form, not refused.
        number = RoundHalfAway(number, decimals);
    }
    value = Value(number);
    return true;
}

namespace {

// Runs during static initialisation and stores just names and factories; a spec and its window are
// built when a factory is called. Sp3 and the view of Sp4 need no class of their own, so they use
// ViewWorksheetWindow directly. No parent is passed, so the caller takes charge of the new widget.
const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setView(QStringLiteral("Sp1"), QStringLiteral("frmViewSp1"),
              [](const QString& item) -> QWidget* { return new frmViewSp1(item); });
    c.setView(QStringLiteral("Sp3"), QStringLiteral("frmViewSp3"),
              [](const QString& item) -> QWidget* { return new ViewWorksheetWindow(item, specViewSp3()); });
    c.setEdit(QStringLiteral("Sp4"), QStringLiteral("frmEditSp4"),
              [](const QString& item) -> QWidget* { return new frmEditSp4(item); });
    c.setView(QStringLiteral("Sp4"), QStringLiteral("frmViewSp4"),
              [](const QString& item) -> QWidget* { return new ViewWorksheetWindow(item, specSp4(false)); });
    return true;
}();

}  // namespace

}  // namespace brevane
