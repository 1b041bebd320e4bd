#include "core/db/currency.h"

#include "core/rounding.h"

#include <QRegularExpression>

namespace brevane {

Currency Currency::fromDouble(double v) {
    // Counted in ten-thousandths, the rounding is to a whole count: 1.00005, which a double
    // holds as 1.0000499999..., becomes 1.0001 as it was typed.
    return fromUnits(static_cast<std::int64_t>(RoundHalfAway(v * kScale, 0)));
}

bool Currency::parse(const QString& text, Currency& out) {
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    const QString whole = m.captured(2);
    QString frac = m.captured(3);
    if (whole.isEmpty() && frac.isEmpty()) return false;
    if (whole.size() > 14) return false;
    std::int64_t w = whole.isEmpty() ? 0 : whole.toLongLong();
    // Digits past the fourth decimal round the fourth, halves away from zero.
    bool roundUp = false;
    if (frac.size() > 4) {
        roundUp = frac.at(4) >= QLatin1Char('5');
        frac.truncate(4);
    }
    while (frac.size() < 4) frac.append(QLatin1Char('0'));
    std::int64_t units = w * kScale + frac.toLongLong() + (roundUp ? 1 : 0);
    if (m.captured(1) == QLatin1String("-")) units = -units;
    out = fromUnits(units);
    return true;
}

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
