#pragma once

// Small helpers shared by the calculations and prints of worksheets C, D and G.

#include "core/db/value.h"

#include <optional>

namespace brevane::settlement {

// A cell of C or D: empty (Null) is kept apart from 0.
using Cell = std::optional<double>;

inline Cell cellOf(const db::Value& v) { return v.isNull() ? Cell() : Cell(v.toDouble()); }
inline db::Value valueOf(const Cell& c) { return c ? db::Value(*c) : db::Value(); }
inline double nz(const Cell& c) { return c.value_or(0.0); }

}  // namespace brevane::settlement
