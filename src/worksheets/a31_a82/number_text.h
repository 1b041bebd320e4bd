#pragma once

#include "core/cell_validation.h"
#include "core/db/value.h"

#include <QString>

#include <cmath>

namespace brevane {

// A number in its shortest form with a point as the decimal separator (0, 6, 30.01, -200),
// as messages name line and cost-center numbers.
inline QString ShortNumberText(double n) {
    if (n == 0) n = 0;  // no "-0"
    return QString::number(n, 'g', 15);
}

// An amount as the prints show it: whole dollars with thousands separators, a leading minus
// for a negative amount, blanks for a Null cell.
inline QString PrintAmountText(const db::Value& v) {
    if (v.isNull() || !v.isNumeric()) return {};
    return FormatGridNumber(v.toDouble(), QStringLiteral("#,##0"));
}

}  // namespace brevane
