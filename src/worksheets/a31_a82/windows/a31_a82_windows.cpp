/*
 * Builds the edit and view windows of the four tables A31pA, A31pB, A31pC and A82. One spec
 * function per table describes columns, row filter and order for both modes: the edit classes hand
 * the edit version to their base class, and view() takes the other version and locks its columns.
 * During entry, beforeCellUpdate gets the proposed value by reference, may rewrite it, and returns
 * false to refuse it; it tells columns apart by their position in the edit spec, so the two must
 * change together. The initializer at the end puts a factory for each window into WindowCatalogue,
 * which is the only way to reach these classes.
 */
#include "core/windows/numbered_lines_window.h"

#include "core/cell_validation.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/a31_a82/a31_a82_editor_rules.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace brevane {

using db::Value;

namespace {

// The second section of the format puts negatives in parentheses: 1234 shows as 1,234 and -1234 as
// (1,234).
const QString kAmounts = QStringLiteral("#,##0;(#,##0)");

// Null and the empty string count alike; the text is not trimmed, so a single space is not blank.
bool isBlank(const Value& v) { return v.isNull() || v.toString().isEmpty(); }

}  // namespace

// ------------------------------------------------------------------ A-3-1 part A

namespace {

// The question stays locked in both modes and the answer only in the view. No filter or order is
// set, because MAKE_A31pA gives the table a single row.
WorksheetWindowSpec specA31pA(bool edit) {
    WorksheetWindowSpec s;
    s.headerLines = 1;
    s.rowHeight = 430;
    s.columns = {column(QStringLiteral("Question"), QStringLiteral("Question"), 5000).lock().wrapText(),
                 column(QStringLiteral("Answer"), QStringLiteral("Answer"), 380).lock(!edit)};
    return s;
}

// Derives from the plain edit window and not from the numbered-lines one, since this table has one
// fixed row and no lines to add.
class frmEditA31pA : public EditWorksheetWindow {
public:
    explicit frmEditA31pA(const QString& item) : EditWorksheetWindow(item, specA31pA(true)) {}

    // The Question column takes no entry: the window opens on the first answer.
    void FormSetup() override {
        // The base setup comes first, because the lines after it read the model and the current
        // cell. A column below 1 means the question or no cell at all, and std::max turns a
        // negative row into row 0.
        EditWorksheetWindow::FormSetup();
        if (model_->rowCount() > 0 && grd_->currentColumn() < 1)
            grd_->setCurrentCell(std::max(grd_->currentRow(), 0), 1);
    }

protected:
    bool beforeCellUpdate(int, int column, Value& value) override {
        if (column != 1) return true;
        // Only the first character counts, and it is written back in upper case, so "yes" is
        // stored as Y. An empty entry becomes null, fails the test below and is refused, so the
        // answer cannot be cleared once given.
        const QString letter = value.isNull() ? QString() : value.toString().left(1).toUpper();
        value = letter.isEmpty() ? Value() : Value(letter);
        if (letter == QLatin1String("Y") || letter == QLatin1String("N")) return true;
        services().ui->beep();
        services().ui->messageBox(QStringLiteral("You're attempting to enter invalid data ['") + letter +
                                      QStringLiteral("'].  The cell you're attempting to input or modify only accepts "
                                                     "Yes or No ('Y' or 'N') data.  Your entry or modification is "
                                                     "being discarded."),
                                  mb::Critical, QStringLiteral("Error: Invalid Yes/No Entry"));
        return false;
    }
};

// ------------------------------------------------------------------ A-3-1 part B

WorksheetWindowSpec specA31pB(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("SeqNum");
    // Row 999 is the TOTALS row that CALC_A31pB fills. The filter keeps it out of the edit grid,
    // while the view shows it after the entry lines.
    if (edit) s.where = QStringLiteral("SeqNum < 999");
    s.columns = {column(QStringLiteral("SeqNum"), QStringLiteral("Seq #"), 600).lock(),
                 column(QStringLiteral("LineNum"), QStringLiteral("Line #"), 600).sub(QStringLiteral("1")).dec(2),
                 column(QStringLiteral("Col_2"), QStringLiteral("Cost Center"), 2000).sub(QStringLiteral("2")).wrapText(),
                 column(QStringLiteral("Col_3"), QStringLiteral("Amount"), 1200).sub(QStringLiteral("3")),
                 column(QStringLiteral("Col_4"), QStringLiteral("Allowable"), 1200).sub(QStringLiteral("4")),
                 column(QStringLiteral("Col_5"), QStringLiteral("Adjustments"), 1200).sub(QStringLiteral("5"))};
    if (edit) {
        s.addDelete = true;
        // The order matters: the loop gives every column the whole-number format, and the next
        // line then restores two decimals for LineNum. Otherwise a cost center numbered 12.01
        // would show as 12.
        for (auto& c : s.columns) c.format = kAmounts;
        s.columns[1].format = QStringLiteral("#,##0.00");
        // CALC_A31pB writes the name and the adjustment, so they take no entry. They are hidden,
        // not left out, which keeps the column positions the same in both modes.
        s.columns[2].hide().lock();
        s.columns[5].hide().lock();
    }
    return s;
}

// Columns 1, 3 and 4 are the entries: the cost center number and the two amounts. The 999 handed
// to the base is the same limit as in the spec's filter.
class frmEditA31pB : public NumberedLinesEditWindow {
public:
    explicit frmEditA31pB(const QString& item)
        : NumberedLinesEditWindow(item, specA31pB(true), {QStringLiteral("SeqNum"), 999, 24, 1}) {}

protected:
    // The number after the last entry line's, so that a file with a gap in its numbers still
    // takes a new line.
    int nextNumber() override { return NextA31pBSeqNum(); }
    void insertLine(int number) override { InsertA31pBLine(number); }
    bool beforeCellUpdate(int row, int column, Value& value) override {
        if (column == 0 || column == 2 || column == 5) return true;
        // A line number is checked with 2 and an amount with 0, in step with the two-decimal and
        // whole-number formats of the columns. This runs before the value is read as a number
        // below.
        if (!AcceptNumericEntry(value, column == 1 ? 2 : 0)) return false;
        // Amounts are done here. A line number of 0 also passes without a lookup, but CALC_A31pB
        // looks up each entry line and reports the number if the list has none.
        if (column != 1 || value.toDouble() == 0) return true;
        if (CostCenterExists(value)) return true;
        refuse(QStringLiteral("This line number is not a valid cost center"), QStringLiteral("Error: Invalid 'Line #' Entry"));
        // The cursor returns to the line number only when there is a row to return to.
        if (row >= 0) grd_->setCurrentCell(row, 1);
        return false;
    }
};

// ------------------------------------------------------------------ A-3-1 part C

WorksheetWindowSpec specA31pC(bool edit) {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("SeqNum");
    if (edit) s.where = QStringLiteral("SeqNum < 999");
    s.columns = {column(QStringLiteral("SeqNum"), QStringLiteral("Seq #"), 550).lock(),
                 column(QStringLiteral("Symbol"), QStringLiteral("Symbol"), 800).sub(QStringLiteral("1")),
                 column(QStringLiteral("Col_2"), QStringLiteral("Name"), 2400).sub(QStringLiteral("2")).wrapText(),
                 column(QStringLiteral("Col_3"), QStringLiteral("Own %"), 900).sub(QStringLiteral("3")).dec(2),
                 column(QStringLiteral("Col_4"), QStringLiteral("Related Org. Name"), 2400).sub(QStringLiteral("4")).wrapText(),
                 column(QStringLiteral("Col_5"), QStringLiteral("R/O %"), 900).sub(QStringLiteral("5")).dec(2),
                 column(QStringLiteral("Col_6"), QStringLiteral("Type of Business"), 2400).sub(QStringLiteral("6")).wrapText()};
    if (edit) {
        s.addDelete = true;
        // Positions 3 and 5 are the two percentages; checkLine uses the same numbers. A negative
        // would show in parentheses, though checkLine refuses it on entry.
        s.columns[3].format = s.columns[5].format = QStringLiteral("##0.00;(##0.00)");
    }
    return s;
}

// Part C has no TOTALS row, so the base gets no upper number where the other numbered windows pass
// 999 or 101. Numbering of new lines is left to the base too.
class frmEditA31pC : public NumberedLinesEditWindow {
public:
    explicit frmEditA31pC(const QString& item)
        : NumberedLinesEditWindow(item, specA31pC(true), {QStringLiteral("SeqNum"), std::nullopt, 25, 1}) {}

    // The checks of a line when one of its cells is written: the written cell, then the
    // symbol and both percentages of the line. False (after the message) refuses the entry.
    bool checkLine(int row, int column, Value& value) {
        // The column in `at` is the cell at fault, which may differ from the one being written,
        // and the cursor moves there. The lambda returns false so that a check can report and
        // refuse in one statement.
        auto fail = [&](const QString& text, const QString& title, int at) {
            services().ui->beep();
            LogMessage(text, mb::Critical, title);
            if (row >= 0) grd_->setCurrentCell(row, at);
            return false;
        };
        // Upper-cases the value in place, so an entry of c is stored as C. The size test is needed
        // because text comparison alone would let "AB" through, as it sorts between "A" and "G". A
        // blank fails.
        auto symbolOk = [](Value& v) {
            const QString t = v.isNull() ? QString() : v.toString().toUpper();
            if (!t.isEmpty()) v = Value(t);
            return t.size() == 1 && t >= QLatin1String("A") && t <= QLatin1String("G");
        };
        const QString symbolText = QStringLiteral("Valid Symbol entries are 'A' through 'G' only.");
        const QString symbolTitle = QStringLiteral("Error: Invalid Symbol Entry");

        // The written percentage is made numeric first, so the sign test works on a number. Zero
        // passes.
        if (column == 3 || column == 5) {
            if (!AcceptNumericEntry(value, 2)) return false;
            if (value.toDouble() < 0)
                return fail(QStringLiteral("Valid Percentage entries may not be negative numbers."),
                            QStringLiteral("Error: Invalid Negative 'Percentage' Entry"), column);
        }
        if (column == 1 && !symbolOk(value)) return fail(symbolText, symbolTitle, 1);
        // Without an existing row there are no neighbouring cells to read, so the checks end with
        // the written cell.
        if (row < 0 || row >= model_->rowCount()) return true;
        // The stored symbol is tested on a copy, so its upper-casing is not saved. While a line
        // has no valid symbol, an entry in any of its other columns is refused and the cursor goes
        // to Symbol.
        if (column != 1) {
            Value symbol = model_->value(row, 1);
            if (!symbolOk(symbol)) return fail(symbolText, symbolTitle, 1);
        }
        // The column being written is skipped: its new value was checked above, and the model is
        // not the place to find it yet. The messages call column 3 Percentage_1 and column 5
        // Percentage_2.
        for (int c : {3, 5}) {
            if (c == column) continue;
            const Value v = model_->value(row, c);
            const QString n = c == 3 ? QStringLiteral("1") : QStringLiteral("2");
            if (!v.isNumeric())
                return fail(QStringLiteral("Valid Percentage_%1 entries are numeric only.").arg(n),
                            QStringLiteral("Error: Invalid Non-Numeric 'Percentage_%1' Entry").arg(n), c);
            if (v.toDouble() < 0)
                return fail(QStringLiteral("Valid Percentage_%1 entries may not be negative numbers.").arg(n),
                            QStringLiteral("Error: Invalid Negative 'Percentage_%1' Entry").arg(n), c);
        }
        return true;
    }

protected:
    void insertLine(int number) override { InsertA31pCLine(number); }
    bool beforeCellUpdate(int row, int column, Value& value) override {
        if (column == 0) return true;
        return checkLine(row, column, value);
    }
};

// ------------------------------------------------------------------ A-8-2

WorksheetWindowSpec specA82(bool edit) {
    // The two modes list different columns, 10 for editing and 17 for viewing, so a position in
    // one is not valid in the other. Cont_Educ is column 8 when editing and column 10 when
    // viewing.
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.headerLines = 3;
    // Takes plain character pointers, which QStringLiteral cannot, and puts the sub-heading before
    // the caption.
    auto col = [](const char* field, const char* sub, const char* caption, double width) {
        return column(QString::fromLatin1(field), QString::fromLatin1(caption), width).sub(QString::fromLatin1(sub));
    };
    if (edit) {
        // Lines from 101 up stay out of the edit grid; the same 101 is passed to the base by
        // frmEditA82.
        s.where = QStringLiteral("LineNum < 101");
        s.addDelete = true;
        s.columns = {col("LineNum", "", "Line #", 600).lock(),
                     col("A_Line#", "1", "A Line #", 800).dec(2).fmt(QStringLiteral("#,##0.00;(#,##0.00)")),
                     col("CC_Phys_ID", "2", "CC Phys ID", 2400),
                     col("Remuneration", "3", "Remuneration", 1300).fmt(kAmounts),
                     col("Prof_Comp", "4", "Prof Comp", 1100).fmt(kAmounts),
                     col("Prov_Comp", "5", "Prov Comp", 1100).fmt(kAmounts),
                     col("RCE_Amount", "6", "RCE Amount", 1200).fmt(kAmounts),
                     col("Comp_Hours", "7", "Comp Hours", 1200).fmt(kAmounts),
                     col("Cont_Educ", "12", "Cont Educ", 1050).fmt(kAmounts),
                     col("Malprac_Ins", "14", "Malprac Ins", 1200).fmt(kAmounts)};
        return s;
    }
    s.columns = {col("LineNum", "", "Line #", 600),           col("A_Line#", "1", "A Line #", 800),
                 col("CC_Phys_ID", "2", "CC Phys ID", 2400),   col("Remuneration", "3", "Remuneration", 1300),
                 col("Prof_Comp", "4", "Prof Comp", 1100),     col("Prov_Comp", "5", "Prov Comp", 1100),
                 col("RCE_Amount", "6", "RCE Amount", 1200),   col("Comp_Hours", "7", "Comp Hours", 1200),
                 col("Raw_RCE_Limit", "8", "Raw RCE Limit", 1400), col("5Pct_Raw_RCE", "9", "5% Raw RCE", 1400),
                 col("Cont_Educ", "12", "Cont Educ", 1050),    col("Prov_Share_CE", "13", "Prov Share CE", 1400),
                 col("Malprac_Ins", "14", "Malprac Ins", 1200), col("Prov_Share_MI", "15", "Prov Share MI", 1400),
                 col("Adj_RCE_Limit", "16", "Adj RCE Limit", 1350), col("RCE_Disallow", "17", "RCE Disallow", 1300),
                 col("Adjustment", "18", "Adjustment", 1050)};
    return s;
}

// Counting, numbering and inserting lines go to functions made for A82, in place of the base's own
// way. The switch in beforeCellUpdate follows the edit column order: 1 is A_Line#, 2 CC_Phys_ID
// and 3 to 9 the figures.
class frmEditA82 : public NumberedLinesEditWindow {
public:
    explicit frmEditA82(const QString& item)
        : NumberedLinesEditWindow(item, specA82(true), {QStringLiteral("LineNum"), 101, 74, 1}) {}

protected:
    int lineCount() override { return A82PhysicianLineCount(); }
    int nextNumber() override { return NextA82LineNum(); }
    void insertLine(int number) override { InsertA82Line(number); }
    bool beforeCellUpdate(int row, int column, Value& value) override {
        // Only the identifier is free text. Every other column must pass as a number before the
        // switch, whose cases compare it with 0.
        if (column != 2 && !AcceptNumericEntry(value, column == 1 ? 2 : 0)) return false;
        // With `logged` false the message is only shown in a box; with true it goes through
        // LogMessage.
        auto fail = [&](const QString& text, const QString& title, bool logged) {
            services().ui->beep();
            if (logged) LogMessage(text, mb::Critical, title);
            else services().ui->messageBox(text, mb::Critical, title);
            if (row >= 0) grd_->setCurrentCell(row, column);
            return false;
        };
        switch (column) {
        case 1:
            // As in part B, 0 is accepted without a lookup; any other number must be a known cost
            // center.
            if (value.toDouble() != 0 && !CostCenterExists(value))
                return fail(QStringLiteral("This A Line # is not a valid cost center"),
                            QStringLiteral("Error: Invalid Cost Center Entry"), false);
            return true;
        case 2:
            if (isBlank(value))
                return fail(QStringLiteral("The Cost Center / Physician Identifier may not be left blank."),
                            QStringLiteral("Error: Blank CC Phys ID Item"), true);
            return true;
        // Prof_Comp and Prov_Comp, columns 4 and 5, are not in this list, so they fall to the
        // default and may be negative.
        case 3: case 6: case 7: case 8: case 9:
            if (value.toDouble() < 0)
                return fail(QStringLiteral("Valid entries may not be negative numbers."),
                            QStringLiteral("Error: Invalid Negative Entry"), true);
            return true;
        default:
            return true;
        }
    }
    void closeEvent(QCloseEvent* e) override {
        // The base decides first whether the window may close. If it ignores the event, the window
        // stays open and its lines must keep their numbers.
        NumberedLinesEditWindow::closeEvent(e);
        if (!e->isAccepted()) return;
        // The physicians' lines are numbered again as the window closes; a failure is told.
        RunReportingFailure([this] {
            NumberA82PhysicianLines();
            afterRowSaved(-1);
        });
    }
};

// The lambda captures nothing, so one factory serves all items; each call makes a new window.
template <class W>
WindowFactory edit() {
    return [](const QString& item) -> QWidget* { return new W(item); };
}

// The spec is built afresh at each opening. The loop is needed because the specs leave some
// columns unlocked even when asked for the view version, such as LineNum in part B.
WindowFactory view(WorksheetWindowSpec (*spec)(bool)) {
    return [spec](const QString& item) -> QWidget* {
        WorksheetWindowSpec s = spec(false);
        for (auto& c : s.columns) c.locked = true;
        return new ViewWorksheetWindow(item, s);
    };
}

// The lambda runs once during static initialization, and the constant exists only to trigger it.
// Everything here has internal linkage, so a linker taking this object from a static library could
// drop it, and the windows would then be missing from the catalogue.
const bool registered = [] {
    auto& c = WindowCatalogue::instance();
    c.setEdit(QStringLiteral("A31pA"), QStringLiteral("frmEditA31pA"), edit<frmEditA31pA>());
    c.setView(QStringLiteral("A31pA"), QStringLiteral("frmViewA31pA"), view(specA31pA));
    c.setEdit(QStringLiteral("A31pB"), QStringLiteral("frmEditA31pB"), edit<frmEditA31pB>());
    c.setView(QStringLiteral("A31pB"), QStringLiteral("frmViewA31pB"), view(specA31pB));
    c.setEdit(QStringLiteral("A31pC"), QStringLiteral("frmEditA31pC"), edit<frmEditA31pC>());
    c.setView(QStringLiteral("A31pC"), QStringLiteral("frmViewA31pC"), view(specA31pC));
    c.setEdit(QStringLiteral("A82"), QStringLiteral("frmEditA82"), edit<frmEditA82>());
    c.setView(QStringLiteral("A82"), QStringLiteral("frmViewA82"), view(specA82));
    return true;
}();

}  // namespace

}  // namespace brevane
