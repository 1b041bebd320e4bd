/*
 * Formats line keys and plain numbers for messages, prints and windows. The line forms differ only
 * in how they treat a whole line and a closing zero; the two decimals come from one helper.
 */
#include "core/line_text.h"

#include <cstdint>

namespace brevane {

namespace {

// The key's number with both decimals: 17.10, -0.50.
QString withDecimals(LineKey key) {
    // Its size without a sign, which every key has (the least key's too).
    const std::uint64_t size = key < 0 ? 0 - static_cast<std::uint64_t>(key) : static_cast<std::uint64_t>(key);
    // The sign is written separately because whole-number division would lose it: -50 / 100 is 0,
    // yet the text must be -0.50.
    return QStringLiteral("%1%2.%3")
        .arg(key < 0 ? QStringLiteral("-") : QString())
        .arg(size / 100)
        .arg(size % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString LineMessageText(LineKey key) {
    if (key % 100 == 0) return QString::number(key / 100);
    QString t = withDecimals(key);
    // One zero at most can go, as whole lines have already returned: 1710 gives 17.1.
    if (t.endsWith(QLatin1Char('0'))) t.chop(1);
    return t;
}

QString StoredLineText(double number) {
    return hasLineKey(number) ? LineMessageText(lineKey(number)) : NumberText(number);
}

QString LineEcrText(LineKey key) { return key % 100 == 0 ? QString::number(key / 100) : withDecimals(key); }

QString LinePrintText(LineKey key) {
    return key % 100 == 0 ? QString::number(key / 100) + QStringLiteral("   ") : withDecimals(key);
}

QString LineWindowText(LineKey key) { return withDecimals(key); }

QString NumberText(double n) {
    if (n == 0) n = 0;  // no "-0"
    // Fifteen digits hide binary residue: 0.1 + 0.2 reads 0.3.
    return QString::number(n, 'g', 15);
}

QString NumberText(const db::Value& v) {
    if (v.isNull()) return {};
    if (v.isText() && !v.isNumeric()) return v.toString();
    return NumberText(v.toDouble());
}

}  // namespace brevane
