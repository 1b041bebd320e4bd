#pragma once

#include "core/db/database.h"

#include <QString>

#include <functional>
#include <vector>

namespace brevane {

// One column of a worksheet window's grid, in the order of the window's query.
struct ColumnSpec {
    enum class Align { General, Left, Right, Center };
    enum class Entry { Auto, Numeric, Text };

    QString field;       // the table's field the column shows and writes ("Col_1")
    QString subtitle;    // the printed form's column number ("1"), up to 10 characters, or empty
    QString caption;     // the heading ("Salaries"), wrapped to the column's width
    double width = 1200; // twips
    bool locked = false; // the edit window takes no entry in this column
    bool hidden = false;
    int decimals = 0;    // digits a numeric entry may carry
    QString format;      // display format: "#,##0;(#,##0)", "#,##0.00", "General Number", empty
    Align align = Align::General;
    // A computed column: the SELECT expression shown instead of the field; never written.
    QString expression;
    // How an entry is checked: Auto checks numbers in numeric fields and takes text as text.
    Entry entry = Entry::Auto;
    // The cell's text wraps at word breaks within the row height instead of being cut.
    bool wrap = false;

    ColumnSpec& sub(const QString& s) { subtitle = s; return *this; }
    ColumnSpec& w(double twips) { width = twips; return *this; }
    ColumnSpec& lock(bool on = true) { locked = on; return *this; }
    ColumnSpec& hide(bool on = true) { hidden = on; return *this; }
    ColumnSpec& dec(int d) { decimals = d; return *this; }
    ColumnSpec& fmt(const QString& f) { format = f; return *this; }
    ColumnSpec& right() { align = Align::Right; return *this; }
    ColumnSpec& center() { align = Align::Center; return *this; }
    ColumnSpec& wrapText(bool on = true) { wrap = on; return *this; }
};

inline ColumnSpec column(const QString& field, const QString& caption, double width = 1200) {
    ColumnSpec c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    return c;
}

// What a worksheet window shows and which of the pattern's parts it uses. A window is this
// declaration plus, where a worksheet has genuinely special behaviour, a small subclass of
// EditWorksheetWindow or ViewWorksheetWindow.
struct WorksheetWindowSpec {
    QString table;       // the table the grid binds to; empty means the item code
    QString where;       // condition of the query (program text; values go in whereParams)
    db::Params whereParams;
    QString orderBy;     // e.g. "LineNum"
    std::vector<ColumnSpec> columns;
    int headerLines = 2;
    int frozenColumns = 0;  // columns held in a left pane that does not scroll sideways
    double rowHeight = 0;   // twips; 0 keeps the grid's own
    double minimumRowHeight = 230;  // twips: the least row height a user can drag the rows to
    QString caption;        // a caption of the window's own; empty gives "Edit/View Worksheet " + item
    bool navigation = true; // Previous and Next picture buttons
    bool addDelete = false; // the worksheet has user lines: Add and Delete are enabled
    bool recalculate = true;
    bool print = true;      // view windows
    // Tab in the edit grid leaves the grid for the window's next control instead of moving
    // from cell to cell.
    bool tabLeavesGrid = false;
    // Locks that depend on the row: true when the cell takes no entry.
    std::function<bool(int row, int column, const std::vector<db::Value>& values)> cellLocked;
    // Digits a numeric entry may carry in a cell, where they depend on the line.
    std::function<int(int row, int column, const std::vector<db::Value>& values)> decimalsFor;
    // The display format of a cell, where it depends on the line; unset, the column's.
    std::function<QString(int row, int column, const std::vector<db::Value>& values)> formatFor;
};

}  // namespace brevane
