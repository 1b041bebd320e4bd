#pragma once

// The shared ground of the A-8 worksheets (A-8-3, A-8-4 and the therapy letters of A-8-5):
// every part is one table of numbered lines with a label and amount columns, described once
// and made by one routine, and every calculation reads and writes such tables by line number
// through one context that logs the lines it misses and records "Calc" with their count.

#include "core/db/cell.h"
#include "core/db/database.h"
#include "core/worksheet_rows.h"
#include "core/line_key.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brevane::a8 {

using db::Value;

// One default line of a part table.
struct PartLine {
    double line;
    const char* label;
};

// Cells the make routine sets after the rows and the index exist: the columns (1 = Col_1)
// of the lines listed (no lines: every line), in the order the fills are listed.
struct PartFill {
    std::vector<int> columns;
    std::vector<double> lines;
    Value value = Value(0);
};

// What a part table is: its name, the type of its line numbers, its amount columns, its
// default lines and the cells that are not left Null.
struct PartTable {
    QString name;                                 // "A83p1"; for A-8-5 with the letter
    db::FieldType lineType = db::FieldType::Integer;  // Integer, Double or Currency
    int columns = 1;                              // Col_1 .. Col_n, all Double
    std::vector<PartLine> lines;
    std::vector<PartFill> fills;
    // Rows the part adds to its default lines when it is made (the sub-lines A-8-5 copies
    // from the cost centers); runs after the default rows, before the index.
    std::function<void(db::Database&, const QString& table)> addLines;
};

// "Col_3".
QString colName(int column);

// The fields of a part's table: LineNum of the part's line type, LineLabel, Col_1 .. Col_n.
db::TableSchema PartSchema(const PartTable& t);

// Creates the table with its fields, default lines, unique index "ndx" + name on LineNum and
// fills, and records "Make" with the calculation level registered for the table's item, in one
// transaction. The table must not exist.
void MakePartTable(const PartTable& t);

// A part of one amount column with line numbers as integers, every line's amount 0.
PartTable SingleAmountPart(const QString& name, std::vector<PartLine> lines);

// The rows of one part table, read once and found by line number, written back when the
// part's calculation finishes: WorksheetRows, with the amount columns addressed by number
// (1 is Col_1) and the lines grouped by whole number, as the A-8 rules name them.
class PartRows {
public:
    PartRows(db::Database& d, const QString& table);
    const QString& table() const { return rows_.table(); }
    bool has(double line) const { return rows_.has(line); }
    // The cell; empty when the line, the column or the amount is absent.
    db::Cell value(double line, int column) const;
    // The cell as a number, empty counted as 0.
    double number(double line, int column) const { return db::nz(value(line, column)); }
    // Sets cells of an existing line (columns from 1).
    void set(double line, const std::vector<std::pair<int, db::Cell>>& cells);
    // Sets the columns to the value on every line for which keep() is false.
    void fill(const std::vector<int>& columns, const db::Cell& value, const std::function<bool(double line)>& keep = {});
    // Every line number, ascending.
    std::vector<double> lines() const;
    // The lines whose whole number is the given one (a line and its sub-lines), ascending.
    std::vector<double> group(int whole) const;
    // The line's label; empty when the line or its label is absent.
    QString label(double line) const;
    // Writes back the lines whose cells were changed.
    void write(db::Database& d) const { rows_.write(d); }

private:
    PartRows(db::Database& d, const QString& table, const QStringList& columns);
    // The place of a column among the amounts read; -1 when the table has no such column.
    int amount(int column) const;

    WorksheetRows rows_;
    std::vector<int> amountOf_;  // by column number
};

// How the messages of one calculation name a missing line: "CALC_" + item + ": No " (+ the
// other table + " ") + "record found with LineNum" + equals + the number, with a full stop
// where the worksheet has one.
struct MissingTexts {
    bool nameOwnTable = false;        // the part's own table is named too ("No A83p1 record ...")
    QString equals = QStringLiteral(" = ");
    bool fullStop = false;            // every text ends with "."
    std::vector<double> fullStopLines;  // own lines whose text alone ends with "."
};

// One run of a part's calculation: its transaction, the tables it reads and writes, the
// messages it logs and their count, and "Calc" recorded with the count at the end.
class PartCalc {
public:
    // Checks first that the part's table and every table it reads are in the report file
    // with a live registry row; when one is not, the part is not calculated: ok() is false
    // and a warning names the missing table (the whole-report calculation goes on).
    PartCalc(const QString& item, const std::vector<QString>& reads, MissingTexts texts = {});
    ~PartCalc();
    bool ok() const { return ok_; }

    db::Database& db() { return d_; }
    PartRows& own() { return *own_; }
    // The rows of a table the part reads (one of those given to the constructor).
    PartRows& rows(const QString& table);

    // Logs the message for a missing line of a table (the own table or another) and counts it.
    void missing(const QString& table, double line);
    // Logs any other message, counted or not.
    void log(const QString& text, int buttons = 0, const QString& title = {}, bool counted = true);
    // True when the own table has the line; else logs it as missing.
    bool found(double line);
    // The same for a line of another table.
    bool found(const QString& table, double line);
    int errors() const { return errors_; }

    // Records "Calc" with the count and commits.
    void finish();

private:
    QString item_;
    db::Database& d_;
    MissingTexts texts_;
    std::optional<db::Transaction> tx_;
    std::optional<PartRows> own_;
    std::map<QString, PartRows> others_;
    int errors_ = 0;
    bool ok_ = true;
};

// True when the table is in the report file and its registry row is live (nothing is
// dropped, unlike the registry's own test).
bool PartTableIsThere(const QString& table);

}  // namespace brevane::a8
