#include "ecr/ecr_format.h"

#include "core/helpers.h"

#include <QRegularExpression>

#include <cmath>

namespace brevane {

namespace {

// The number a value stands for: a number as it is, a text as the number it begins with
// (blanks before it ignored), 0 when it begins with none. A number's text may carry a power
// of ten ("1E-05"): that is how a very small or very large cell reads as text.
double leadingNumber(const db::Value& v) {
    if (v.isNumber()) return v.toDouble();
    static const QRegularExpression number(
        QStringLiteral("\\A\\s*([-+]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?)"));
    const auto m = number.match(v.toString());
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString rightAligned(const QString& text, int width, QChar pad) {
    if (text.size() >= width) return text.right(width);
    return QString(width - text.size(), pad) + text;
}

std::int64_t powerOfTen(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

QString FormatEcrField(const db::Value& value, const QString& code, QChar pad, bool blankWhenZero) {
    static const QRegularExpression form(QStringLiteral("\\A([A-Za-z])(\\d+)(?:\\.(\\d+))?\\z"));
    const auto m = form.match(code);
    if (!m.hasMatch()) return {};
    const QChar letter = m.captured(1).at(0).toUpper();
    const int width = m.captured(2).toInt();
    const int decimals = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString blank(width, pad);
    if (value.isNull()) return blank;

    switch (letter.toLatin1()) {
    case 'I': {
        const auto whole = static_cast<std::int64_t>(std::trunc(leadingNumber(value)));
        if (blankWhenZero && whole == 0) return blank;
        return rightAligned(QString::number(whole), width, pad);
    }
    case 'F': {
        const double rounded = RoundHalfAway(leadingNumber(value), decimals);
        const std::int64_t scale = powerOfTen(decimals);
        const std::int64_t units = std::llround(std::fabs(rounded) * static_cast<double>(scale));
        if (blankWhenZero && pad == QLatin1Char(' ') && units == 0) return blank;
        const std::int64_t whole = units / scale;
        QString text;
        if (decimals == 0) {
            text = QString::number(whole);
        } else {
            text = (whole == 0 ? QString() : QString::number(whole)) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(units % scale, decimals, 10, QLatin1Char('0'));
        }
        if (rounded < 0 && units != 0) text.prepend(QLatin1Char('-'));
        return rightAligned(text, width, pad);
    }
    case 'C': {
        const QString text = value.toString().toUpper();
        if (text.size() >= width) return text.left(width);
        return text + QString(width - text.size(), pad);
    }
    case 'D': {
        const QDate d = EcrDateOf(value);
        return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : blank;
    }
    case 'J': {
        const QDate d = EcrDateOf(value);
        if (!d.isValid()) return QStringLiteral("0000000");
        return QStringLiteral("%1%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.dayOfYear(), 3, 10, QLatin1Char('0'));
    }
    default:
        return {};
    }
}

QString RemoveCharacter(const QString& text, QChar c) {
    QString out = text;
    out.remove(c);
    return out;
}

std::int64_t Hundredths(double x) { return std::llround(x * 100.0); }

QString EcrLineAndSubscript(std::int64_t hundredths) {
    return FormatEcrField(db::Value(static_cast<long long>(hundredths / 100)), QStringLiteral("I3"), QLatin1Char(' '),
                          true) +
           FormatEcrField(db::Value(static_cast<long long>(hundredths % 100)), QStringLiteral("I2"), QLatin1Char(' '),
                          true);
}

bool IsEmptyEcrCell(const db::Value& value) {
    const QString t = NzText(value).toString().trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

QDate EcrDateOf(const db::Value& value) {
    if (!value.isText()) return {};
    const QString s = value.toString().trimmed();
    if (const QDateTime dt = db::textToDateTime(s); dt.isValid()) return dt.date();
    for (const char* f : {"MM/dd/yyyy", "M/d/yyyy"})
        if (const QDate d = QDate::fromString(s, QString::fromLatin1(f)); d.isValid()) return d;
    return {};
}

QString EcrAscii(const QString& text, QChar* bad) {
    *bad = QChar();
    bool plain = true;
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126) plain = false;
    if (plain) return text;
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 32 && c.unicode() <= 126) {
            out += c;
            continue;
        }
        // An accented letter decomposes into its letter and the accent's combining mark.
        const QString parts = QString(c).normalized(QString::NormalizationForm_D);
        QString letter;
        for (const QChar p : parts)
            if (p.category() != QChar::Mark_NonSpacing) letter += p;
        if (letter.size() == 1 && letter.at(0).unicode() >= 32 && letter.at(0).unicode() <= 126 && parts.size() > 1) {
            out += letter;
            continue;
        }
        if (bad->isNull()) *bad = c;
        out += c;
    }
    return out;
}

QString EcrCharacterInMessage(QChar c) {
    if (c.isPrint() && !c.isSpace()) return QStringLiteral("the character \"%1\"").arg(c);
    return QStringLiteral("an invisible character (U+%1)")
        .arg(QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
}

}  // namespace brevane
