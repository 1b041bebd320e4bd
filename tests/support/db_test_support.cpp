#include "support/db_test_support.h"

#include "core/rounding.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace brevane::test {

size_t CachedStatements(const db::Database& d) {
    size_t n = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(d.handle(), nullptr); st; st = sqlite3_next_stmt(d.handle(), st)) ++n;
    return n;
}

Currency CurrencyFromDouble(double v) {
    // Counted in ten-thousandths, the rounding is to a whole count: 1.00005, which a double
    // holds as 1.0000499999..., becomes 1.0001 as it was typed.
    return Currency::fromUnits(static_cast<std::int64_t>(RoundHalfAway(v * Currency::kScale, 0)));
}

bool ParseCurrency(const QString& text, Currency& out) {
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
    std::int64_t units = w * Currency::kScale + frac.toLongLong() + (roundUp ? 1 : 0);
    if (m.captured(1) == QLatin1String("-")) units = -units;
    out = Currency::fromUnits(units);
    return true;
}

std::optional<QByteArray> ImageOf(const db::RollbackJournal& journal, std::uint32_t page) {
    const auto found = journal.lastImageAt.find(page);
    if (found == journal.lastImageAt.end()) return std::nullopt;
    return journal.bytes.mid(found->second, journal.pageSize);
}

}  // namespace brevane::test
