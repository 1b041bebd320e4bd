#include "core/db/currency.h"

namespace brevane {

double Currency::toDouble() const {
    // Going through the decimal text gives the double nearest to the exact value,
    // which is the same double that the literal "4.02" reads as.
    return toString().toDouble();
}

QString Currency::toString() const {
    const std::int64_t a = units_ < 0 ? -units_ : units_;
    QString s = QString::number(a / kScale);
    std::int64_t f = a % kScale;
    if (f != 0) {
        QString fs = QString::number(f).rightJustified(4, QLatin1Char('0'));
        while (fs.endsWith(QLatin1Char('0'))) fs.chop(1);
        s += QLatin1Char('.') + fs;
    }
    if (units_ < 0) s.prepend(QLatin1Char('-'));
    return s;
}

Currency Currency::rounded(int decimals) const {
    if (decimals >= 4) return *this;
    std::int64_t step = 1;
    for (int i = decimals; i < 4; ++i) step *= 10;
    const std::int64_t a = units_ < 0 ? -units_ : units_;
    std::int64_t r = ((a + step / 2) / step) * step;
    return fromUnits(units_ < 0 ? -r : r);
}

}  // namespace brevane
