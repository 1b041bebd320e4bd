#pragma once

// Small helpers shared by the calculations and prints of worksheets C, D and G.

#include "core/db/currency.h"
#include "core/db/value.h"

#include <cstdint>
#include <optional>

namespace brevane::settlement {

// A cell of C or D: empty (Null) is kept apart from 0.
using Cell = std::optional<double>;

inline Cell cellOf(const db::Value& v) { return v.isNull() ? Cell() : Cell(v.toDouble()); }
inline db::Value valueOf(const Cell& c) { return c ? db::Value(*c) : db::Value(); }
inline double nz(const Cell& c) { return c.value_or(0.0); }

// A line or cost-center number as a lookup key, exact to the ten-thousandth as a Currency
// column holds it.
inline std::int64_t key(double v) { return Currency::fromDouble(v).units(); }

}  // namespace brevane::settlement
