/*
 * Scales a value to units of the wanted decimal, settles the half there and scales back; the cents
 * and the extra-decimals test build on this same rounding.
 */
#include "core/rounding.h"

#include <cfenv>
#include <cmath>

namespace brevane {

namespace {

double powerOfTen(int n) {
    double p = 1;
    for (int i = 0; i < std::abs(n); ++i) p *= 10;
    return p;
}

}  // namespace

double RoundHalfAway(double v, int decimals) {
    const double scale = powerOfTen(decimals);
    // Negative decimals divide by the positive power: 1250 at -2 becomes 12.5, then 13, then 1300.
    const double x = decimals >= 0 ? v * scale : v / scale;
    // Truncation goes toward zero, so a half steps one further out: -2.5 gives -2, then -3.
    const double fix = std::trunc(x);
    double r;
    if (std::fabs(std::fabs(x - fix) - 0.5) < 0.000001)
        r = fix + (x > 0 ? 1 : (x < 0 ? -1 : 0));
    else
        r = std::round(x);
    // Dividing by the power of ten gives the double nearest to the decimal result.
    return decimals >= 0 ? r / scale : r * scale;
}

db::Value RoundHalfAway(const db::Value& v, int decimals) {
    const auto n = v.asNumber();
    if (!n) return {};
    return db::Value(RoundHalfAway(*n, decimals));
}

double RoundHalfEven(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // nearbyint follows the current rounding mode, so the caller's mode is kept and put back.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v * scale) / scale;
    std::fesetround(mode);
    return r;
}

long long Cents(double v) { return std::llround(RoundHalfAway(v, 2) * 100.0); }

long long Cents(const db::Value& v) { return v.isNull() ? 0 : Cents(v.toDouble()); }

bool HasNoExtraDecimals(double v, int decimals) {
    const double r = RoundHalfAway(v, decimals);
    const double diff = std::fabs(r - v);
    // Measured in units of the last decimal: 1.2345 at two is 0.45 off, so false.
    return (decimals >= 0 ? diff * powerOfTen(decimals) : diff / powerOfTen(decimals)) <= 0.0001;
}

QString SqlRoundHalfAway(const QString& expression, int decimals) {
    return QStringLiteral("round(%1, %2)").arg(expression).arg(decimals);
}

}  // namespace brevane
