#pragma once

#include "core/db/value.h"
#include "core/print/print_target.h"

#include <QString>

namespace brevane::s_print {

// Whole dollars with thousands separators and a leading minus ("-1,234"); Null gives empty text.
QString wholeDollars(const db::Value& v);
// A number as it stands ("150", "12.5"); Null gives empty text.
QString plainNumber(const db::Value& v);
// Two decimals without separators ("2.25", "0.00", "-1.50"); Null gives empty text.
QString twoDecimals(const db::Value& v);

}  // namespace brevane::s_print
