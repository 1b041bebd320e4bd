#pragma once

#include "core/db/value.h"

#include <optional>

namespace brevane::db {

// An amount cell of a worksheet table held in memory for a calculation: a number, or empty
// (Null), which is kept apart from 0 throughout.
using Cell = std::optional<double>;

inline Cell cellOf(const Value& v) { return v.isNull() ? Cell() : Cell(v.toDouble()); }
inline Value valueOf(const Cell& c) { return c ? Value(*c) : Value(); }
// The cell's number, an empty cell counting as 0.
inline double nz(const Cell& c) { return c.value_or(0.0); }

}  // namespace brevane::db
