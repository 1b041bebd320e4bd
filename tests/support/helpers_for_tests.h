#pragma once

// Small looks at values and windows that the tests take, beside the core's helpers: the program
// itself asks none of them.

#include "core/db/value.h"

#include <QString>

namespace brevane {

// v, or dflt where v is Null.
db::Value Nz(const db::Value& v, const db::Value& dflt);

// The larger (smaller) of two values; a Null operand is ignored, Null only when both are;
// on a tie, a.
db::Value MaxOf(const db::Value& a, const db::Value& b);
db::Value MinOf(const db::Value& a, const db::Value& b);

// True when a window of that form name is loaded, case ignored.
bool FormIsLoaded(const QString& formName);

}  // namespace brevane
