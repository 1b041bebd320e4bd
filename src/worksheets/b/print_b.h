#pragma once

#include "core/db/database.h"

#include <QString>

#include <array>
#include <unordered_map>

namespace brevane {

// Prints worksheet B ("B") or B-1 ("B1") on the wide page, nine amount columns to a pass:
// each page's worth of lines is printed once per pass, left to right, before the next lines
// follow. A file number below 1 writes B.prt or B1.prt in the report's folder and prints it;
// 1 or more appends the pages to that open file.
void PRINT_Bx(const QString& item, int fileNumber);

// The cost-center list the column headings are read from, found by cost-center number.
class HeadingCostCenters {
public:
    explicit HeadingCostCenters(db::Rows rows);
    const db::Row* find(int hundredths) const;

private:
    db::Rows rows_;
    std::unordered_map<int, size_t> byNumber_;
};

// The five heading lines (top to bottom) of the amount column of that field name, each centred
// in 13 characters: the column and statistic labels of a cost center's column (the statistic in
// parentheses), "Net Expenses For Cost Allocation", "SubTotal", or else the field's name; the
// filled lines stand at the bottom of the five.
std::array<QString, 5> ColumnHeadingLines(const HeadingCostCenters& costCenters, const QString& field);

}  // namespace brevane
