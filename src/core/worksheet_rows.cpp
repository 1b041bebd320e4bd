/*
 * Loads the chosen columns of a table into flat vectors, lets a calculation change cells by line
 * number, and writes back the rows that differ. The constructor fills the cells and a second copy
 * of them as read; get and set reach a cell through the line map, and write compares the two
 * copies row by row.
 */
#include "core/worksheet_rows.h"

#include "core/line_key.h"

namespace brevane {

WorksheetRows::WorksheetRows(db::Database& d, Source source) : source_(std::move(source)) {
    QStringList fields{QStringLiteral("rowid"), db::quoteIdent(source_.lineField)};
    // A NULL stands in for a missing label, so the amounts begin at result column 3 either way.
    fields << (source_.label.isEmpty() ? QStringLiteral("NULL") : db::quoteIdent(source_.label));
    for (const QString& a : source_.amounts) fields << db::quoteIdent(a);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                            .arg(fields.join(QStringLiteral(", ")), db::quoteIdent(source_.table), source_.order);
    for (const auto& q : d.query(sql)) {
        const int r = rowCount();
        rowids_.push_back(q[0].toInt());
        const auto line = q[1].asNumber();
        lines_.push_back(line.value_or(0.0));
        // emplace leaves an existing key alone, so the first row of a duplicated line wins. A row
        // without a number gets no key, yet its cells are still held and written.
        if (line) rowOfLine_.emplace(lineKey(*line), r);
        labels_.push_back(q[2].toString());
        for (int a = 0; a < source_.amounts.size(); ++a) cells_.push_back(db::cellOf(q[3 + a]));
    }
    read_ = cells_;
}

int WorksheetRows::row(double line) const {
    const auto it = rowOfLine_.find(lineKey(line));
    return it == rowOfLine_.end() ? -1 : it->second;
}

std::vector<int> WorksheetRows::lineRows() const {
    std::vector<int> out;
    out.reserve(rowOfLine_.size());
    // The map is walked in key order, which may differ from the order the rows were read in.
    for (const auto& [key, r] : rowOfLine_) out.push_back(r);
    return out;
}

db::Cell WorksheetRows::get(double line, int amount) const {
    const int r = row(line);
    return r < 0 ? db::Cell() : cells(r)[static_cast<size_t>(amount)];
}

bool WorksheetRows::set(double line, int amount, const db::Cell& value) {
    const int r = row(line);
    if (r < 0) return false;
    cells(r)[static_cast<size_t>(amount)] = value;
    return true;
}

void WorksheetRows::write(db::Database& d) const {
    QStringList sets;
    for (const QString& a : source_.amounts) sets << db::quoteIdent(a) + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                            .arg(db::quoteIdent(source_.table), sets.join(QStringLiteral(", ")));
    for (int r = 0; r < rowCount(); ++r) {
        // With three amount fields, row 2 occupies cells 6 to 8 in both copies.
        const auto now = cells_.begin() + static_cast<std::ptrdiff_t>(offset(r));
        if (std::equal(now, now + static_cast<std::ptrdiff_t>(width()), read_.begin() + static_cast<std::ptrdiff_t>(offset(r))))
            continue;
        db::Params params;
        for (const db::Cell& c : cells(r)) params.push_back(db::valueOf(c));
        // The rowid fills the last placeholder, after one value for each amount field.
        params.push_back(static_cast<long long>(rowids_[static_cast<size_t>(r)]));
        d.exec(sql, params);
    }
}

}  // namespace brevane
