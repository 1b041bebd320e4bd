#pragma once

// Renumbering of numbered rows (lines, sub-lines, sequence and cost-center numbers). A column
// with a unique index cannot move its numbers in one statement: a row would land on the number
// of a row not yet moved. Its rows go by way of numbers above 10000, which no line, sequence or
// cost-center number reaches: one statement parks them there, already moved, and a second
// brings every parked row back. Numbers are bound, never spliced into the SQL; table and column
// names are checked and quoted; every number is rounded to hundredths as it moves.

#include "core/db/database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brevane {

// The rows whose numbers move together, said the way the callers think of them:
// NumberedRun("S1", "LineNum").above(3.01).below(3.49).
class NumberedRun {
public:
    NumberedRun(const QString& table, const QString& column) : table_(table), column_(column) {}

    NumberedRun& from(double n) { return lower(n, true); }    // numbers >= n
    NumberedRun& above(double n) { return lower(n, false); }  // numbers > n
    NumberedRun& below(double n) { return upper(n, false); }  // numbers < n
    NumberedRun& upTo(double n) { return upper(n, true); }    // numbers <= n
    NumberedRun& below(const std::optional<double>& n) { return n ? below(*n) : *this; }
    // The bounds apply to the numbers of another column (A's cost-center code moves with its line).
    NumberedRun& chosenBy(const QString& column) { rangeColumn_ = column; return *this; }
    // A further condition, the program's own SQL (never a value).
    NumberedRun& where(const QString& condition) { where_ = condition; return *this; }
    // Columns that take the moved number as well (B-1's LineNum follows its CCNum).
    NumberedRun& followedBy(const QStringList& columns) { follow_ = columns; return *this; }
    // Further assignments made to the moved rows, the program's own SQL.
    NumberedRun& alsoSet(const QString& assignments) { alsoSet_ = assignments; return *this; }
    // The column has no unique index: its numbers move in one statement.
    NumberedRun& withoutUniqueIndex() { uniqueIndex_ = false; return *this; }

private:
    friend void ShiftNumbers(db::Database& d, const NumberedRun& run, double step);
    friend void NumberInOrder(db::Database& d, const NumberedRun& run, const QStringList& orderBy);
    struct Bound {
        double number;
        bool included;
    };
    NumberedRun& lower(double n, bool included) { from_ = Bound{n, included}; return *this; }
    NumberedRun& upper(double n, bool included) { to_ = Bound{n, included}; return *this; }
    QString whereSql(db::Params& params) const;

    QString table_, column_, rangeColumn_, where_, alsoSet_;
    QStringList follow_;
    std::optional<Bound> from_, to_;
    bool uniqueIndex_ = true;
};

// Moves the numbers of a run by a step: +0.01 opens a place after a line, -0.01 or -1 closes
// the gap a deleted one left.
void ShiftNumbers(db::Database& d, const NumberedRun& run, double step);

// Numbers the rows of a run 1, 2, 3, ... in the order of the columns given.
void NumberInOrder(db::Database& d, const NumberedRun& run, const QStringList& orderBy);

}  // namespace brevane
