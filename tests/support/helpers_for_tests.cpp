/*
 * Null handling and ordering of values, plus a window lookup that needs services().windows set
 * before the call.
 */
#include "support/helpers_for_tests.h"

#include "core/ports.h"

#include <QStringList>

namespace brevane {

namespace {

// Negative when a < b, 0 when equal, positive when a > b; numbers by value, else as text.
int compareValues(const db::Value& a, const db::Value& b) {
    const auto x = a.asNumber(), y = b.asNumber();
    if (x && y) return *x < *y ? -1 : (*x > *y ? 1 : 0);
    // One operand without a number sends both here, where case counts and "10" sorts before "9a".
    return a.toString().compare(b.toString());
}

}  // namespace

db::Value Nz(const db::Value& v, const db::Value& dflt) { return v.isNull() ? dflt : v; }

db::Value MaxOf(const db::Value& a, const db::Value& b) {
    // When both are Null this returns b, so compareValues never meets a Null.
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    return compareValues(b, a) > 0 ? b : a;
}

db::Value MinOf(const db::Value& a, const db::Value& b) {
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    return compareValues(b, a) < 0 ? b : a;
}

bool FormIsLoaded(const QString& formName) {
    // Held in a local so both iterators belong to one list.
    const QStringList names = services().windows->formNames();
    for (auto it = names.crbegin(); it != names.crend(); ++it)
        if (it->toUpper() == formName.toUpper()) return true;
    return false;
}

}  // namespace brevane
