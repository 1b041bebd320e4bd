#pragma once

#include "core/cell_validation.h"
#include "core/db/value.h"

#include <QString>

namespace brevane {

// An amount as the prints show it: whole dollars with thousands separators, a leading minus
// for a negative amount, blanks for a Null cell.
inline QString PrintAmountText(const db::Value& v) {
    if (v.isNull() || !v.isNumeric()) return {};
    return FormatGridNumber(v.toDouble(), QStringLiteral("#,##0"));
}

}  // namespace brevane
