#pragma once

// Small helpers shared by the calculations and prints of worksheets A, A-1 and A-3.

#include "core/db/value.h"

#include <QString>

namespace brevane::worksheet_a {

// A number in messages: its shortest text form (7, 4.01, -1250); Null gives empty text.
inline QString numberText(const db::Value& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace brevane::worksheet_a
