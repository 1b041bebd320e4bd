#pragma once

#include "core/db/cell.h"
#include "core/db/database.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace brevane {

// The rows of a worksheet table held in memory for one calculation: read once, found by their
// line numbers, their amount cells changed in memory and written back at the end, one statement
// for each row that changed. (The step-down allocation keeps B-1 and B in a column store of its
// own: those tables are up to 1,400 columns wide.)
class WorksheetRows {
public:
    struct Source {
        QString table;
        QString lineField;
        QStringList amounts;  // the amount fields; a cell is addressed by its field's place here
        QString order = QStringLiteral("rowid");  // the order of the rows: SQL of the program's own
        QString label = QString();                // a text field kept with each row, if any
    };

    WorksheetRows(db::Database& d, Source source);

    const QString& table() const { return source_.table; }
    int rowCount() const { return static_cast<int>(lines_.size()); }
    // A row's line number; 0 for a row without one, which no line finds.
    double line(int r) const { return lines_[static_cast<size_t>(r)]; }
    const QString& label(int r) const { return labels_[static_cast<size_t>(r)]; }
    // A row's cells, in the order of the amount fields.
    std::span<db::Cell> cells(int r) { return {cells_.data() + offset(r), width()}; }
    std::span<const db::Cell> cells(int r) const { return {cells_.data() + offset(r), width()}; }

    // The row of a line: the first row read with that number; -1 when there is none.
    int row(double line) const;
    bool has(double line) const { return row(line) >= 0; }
    // The row of each line, in the order of the lines.
    std::vector<int> lineRows() const;

    // A line's cell; empty when the line is absent.
    db::Cell get(double line, int amount) const;
    // A line's number, an absent line or an empty cell counting as 0.
    double number(double line, int amount) const { return db::nz(get(line, amount)); }
    // Sets a line's cell; false when the line is absent.
    bool set(double line, int amount, const db::Cell& value);

    // Writes every row whose cells are not those read, each with all of its amount fields.
    void write(db::Database& d) const;

private:
    size_t width() const { return static_cast<size_t>(source_.amounts.size()); }
    size_t offset(int r) const { return static_cast<size_t>(r) * width(); }

    Source source_;
    std::vector<std::int64_t> rowids_;
    std::vector<double> lines_;
    std::vector<QString> labels_;
    std::vector<db::Cell> cells_, read_;  // row after row
    std::map<std::int64_t, int> rowOfLine_;
};

}  // namespace brevane
