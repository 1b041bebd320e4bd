#pragma once

// Small helpers shared by the calculations and prints of worksheets C, D and G.

#include "core/db/currency.h"

#include <cstdint>

namespace brevane::settlement {

// A line or cost-center number as a lookup key, exact to the ten-thousandth as a Currency
// column holds it.
inline std::int64_t key(double v) { return Currency::fromDouble(v).units(); }

}  // namespace brevane::settlement
