#pragma once

#include "core/db/value.h"
#include "core/rounding.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace brevane {

// Line, sub-line and cost-center numbers have at most two decimals (4, 4.01, 43.99), wherever
// they are stored: a Currency column holds 4.01 exactly, a Double column as 4.0099999...
// To look one up, compare or split it, a number becomes its count of hundredths, rounded as
// every two-decimal number is (RoundHalfAway): 4.01 is 401 from either column, the whole line
// is key / 100 and the sub-line key % 100, and a number's key is its rounded number's key. This
// is the one key for such numbers: maps, comparisons, the CCGroup code, B-1's column names and
// the texts of line numbers (line_text.h) all use it, so that a key made in one place finds the
// row made in another.
using LineKey = std::int64_t;

// The numbers that have a key: those whose hundredths a key holds, far beyond any line or
// cost-center number (the form's lines stop below 100), and no number that is none.
inline bool hasLineKey(double number) { return std::fabs(number) < 9e16; }
// The key of any other number (1e300, infinity, which only another program can have stored): one
// beyond the key of every number that has one, on its side of zero (0 for a number that is none),
// so that no such number is taken for a line and none is converted past what a key holds.
inline constexpr LineKey kBeyondEveryKey = 9'000'000'000'000'000'000;

inline LineKey lineKey(double number) {
    if (!hasLineKey(number)) return number > 0 ? kBeyondEveryKey : number < 0 ? -kBeyondEveryKey : 0;
    return std::llround(RoundHalfAway(number, 2) * 100);
}
// Null counts as 0.
inline LineKey lineKey(const db::Value& number) { return lineKey(number.toDouble()); }

// The key of a number with no more than two decimals (HasNoExtraDecimals); none for any other
// number, which is no line or cost-center number (4.015 has none, nor has 1e300).
inline std::optional<LineKey> exactLineKey(double number) {
    if (!hasLineKey(number) || !HasNoExtraDecimals(number, 2)) return std::nullopt;
    return lineKey(number);
}

// True when two numbers are the same line or cost center.
inline bool sameLineNumber(double a, double b) { return lineKey(a) == lineKey(b); }

// The SQL condition that two expressions hold the same line or cost-center number, compared
// rounded as SQL rounds (SqlRoundHalfAway), so that a Double and a Currency holding 4.01 meet:
// "round(a, 2) = round(b, 2)".
inline QString SqlSameLineNumber(const QString& a, const QString& b) {
    return SqlRoundHalfAway(a, 2) + QStringLiteral(" = ") + SqlRoundHalfAway(b, 2);
}

// The number a key stands for: 401 is 4.01.
inline double lineOfKey(LineKey key) { return static_cast<double>(key) / 100.0; }

}  // namespace brevane
