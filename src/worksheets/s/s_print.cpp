/*
 * Turns database values into print text in three number forms, rounding halves away from zero
 * where decimals are cut.
 */
#include "worksheets/s/s_print.h"

#include "core/print/print_engine.h"
#include "core/rounding.h"

namespace brevane::s_print {

namespace {

QString grouped(long long n) {
    QString digits = QString::number(n < 0 ? -n : n);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567,
    // then 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QStringLiteral("-") + digits : digits;
}

}  // namespace

QString wholeDollars(const db::Value& v) {
    const auto n = v.asNumber();
    if (!n) return {};
    return grouped(static_cast<long long>(RoundHalfAway(*n, 0)));
}

QString plainNumber(const db::Value& v) {
    const auto n = v.asNumber();
    if (!n) return {};
    // A negative zero equals 0 and is replaced, so "-0" is not printed.
    return QString::number(*n == 0 ? 0.0 : *n, 'g', 15);
}

QString twoDecimals(const db::Value& v) {
    const auto n = v.asNumber();
    if (!n) return {};
    double r = RoundHalfAway(*n, 2);
    if (r == 0) r = 0;  // no "-0.00"
    return QString::number(r, 'f', 2);
}

}  // namespace brevane::s_print
