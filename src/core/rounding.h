#pragma once

// Rounding of amounts, ratios and two-decimal numbers. There are two rules, and every
// rounding in the program is one of them:
//
// - Halves away from zero (RoundHalfAway): amounts, ratios and line and cost-center numbers
//   everywhere, Currency's four decimals (core/db/currency.h) and whole cents (Cents)
//   included. A fraction within one millionth of a half counts as a half, so that a decimal
//   whose double lies just below its half (1.235 x 100 = 123.49999999999999) rounds as the
//   decimal it was typed as.
// - Halves to the even neighbour (RoundHalfEven): where a worksheet's own rule says so
//   (worksheet D's lines 8, 26, 27 and 27.1; B's first line of a column of zeros) and the
//   window layout.
//
// Statements that change two-decimal numbers in the file round with SQL's round(x, 2)
// (SqlRoundHalfAway), which rounds the decimal value halves away from zero: for the sums and
// differences of two-decimal numbers it gives the double RoundHalfAway gives.

#include "core/db/value.h"

#include <QString>

namespace brevane {

// Rounds to a number of decimals, halves away from zero. Null for a value that is not
// numeric. Negative decimals round to tens, hundreds and so on.
double RoundHalfAway(double v, int decimals);
db::Value RoundHalfAway(const db::Value& v, int decimals);

// Rounds to a number of decimals with an exact half going to the even neighbour.
double RoundHalfEven(double v, int decimals);

// An amount as a whole number of cents, halves away from zero, Null as 0: amounts that agree
// to the cent compare equal. A sum is added up first and then rounded, so that a sum equal to
// the cent to what it is compared with is equal.
long long Cents(double v);
long long Cents(const db::Value& v);

// True when the value needs no rounding at that many decimals: it lies within a ten-thousandth
// of a unit of the last decimal (a ten-thousandth of a hundredth for two) of its rounded value.
// This is the one rule for "a number with two decimals", typed into a cell or read from a
// Currency or a Double column. A Currency value is exact to four decimals, so one with a third
// or fourth decimal lies at least a hundredth of a hundredth from its rounding: a hundred times
// the tolerance. A Double holding a number with two decimals is off by its last bits only:
// about 1e-10 of a hundredth for a line number, and still within the tolerance for an amount
// of a billion that an addition left one bit off, where a millionth of a hundredth would
// already refuse such an amount of a hundred million.
bool HasNoExtraDecimals(double v, int decimals);

// The SQL that rounds an expression to a number of decimals, halves away from zero:
// "round(<expression>, 2)".
QString SqlRoundHalfAway(const QString& expression, int decimals);

}  // namespace brevane
