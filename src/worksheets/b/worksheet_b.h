#pragma once

#include "core/db/database.h"

#include <QString>

#include <climits>
#include <functional>
#include <optional>
#include <vector>

namespace brevane {

// Worksheet B (table B): per cost center its net expenses, the cost allocated to it by each
// general-service cost center ("CC_" columns, with SubTotal_1 before the first one numbered
// 4 or more) and its Total; lines 65 "Negative Cost Center" and 66 "TOTAL".

// Drops B if it exists and makes it again from the cost-center list, empty of amounts:
// NetExpenses Null; each "CC_" column 0 from its start line down (line 3 and row 1 for the
// column of line 1); SubTotal_1 0 from line 3; Total 0 on lines 16 to 65. Unique index ndxB
// on CCNum; records "Make" for B with level 8.
void MAKE_B();

// An amount column of B as MAKE_B makes it: 0 on the lines from `from` to `to` (hundredths,
// both included, and line 1 too when alsoLine1), Null elsewhere; a column without zeros is
// Null throughout.
struct BColumn {
    struct Zeros {
        int from = 0, to = INT_MAX;
        bool alsoLine1 = false;
        bool holdZero(int hundredths) const {
            return (hundredths >= from && hundredths <= to) || (alsoLine1 && hundredths == 100);
        }
    };
    QString name;
    std::optional<Zeros> zeros;
};

// Makes B again as MAKE_B does, but without its rows, for a routine that writes every row
// itself: the rows MakeEmptyB leaves out are those ForEachNewBRow gives, in that order, with
// the cells of the columns it answers.
std::vector<BColumn> MakeEmptyB();
// The rows of a new B before its amounts, in their order: LineNum, CCNum, CCName, CCType and
// LineType of each cost center in line order, then lines 65 and 66.
void ForEachNewBRow(db::Database& d, const std::function<void(const db::RowView&)>& f);

// The first line whose row holds 0 in the column of the general-service cost center on
// line L: 3 for line 1, otherwise L rounded to a whole number with halves to the even
// neighbour (4.50 gives 4, 5.50 gives 6).
int BStartLine(double lineNum);

}  // namespace brevane
