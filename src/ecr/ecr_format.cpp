/*
 * Turns cell values into the fixed-width text fields of an ECR record and checks what such fields
 * can carry. FormatEcrField splits the field code into letter, width and decimals, then formats by
 * letter. Numbers pass through leadingNumber and numberText before they are fitted to the width.
 * That fitting cuts without notice, so EcrFieldNotFinite and EcrFieldOverflow test the same value
 * and code separately, through the same helpers. EcrAscii reduces text to printable ASCII and
 * hands back the first character it cannot convert, in the form EcrCharacterInMessage takes.
 */
#include "ecr/ecr_format.h"

#include "core/helpers.h"
#include "core/rounding.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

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

// Text that is too long keeps its right end: "1234" in width 3 becomes "234". EcrFieldOverflow is
// how a caller learns of the loss.
QString rightAligned(const QString& text, int width, QChar pad) {
    if (text.size() >= width) return text.right(width);
    return QString(width - text.size(), pad) + text;
}

// The result fits 64 bits for n up to 18; zero or less gives 1.
std::int64_t powerOfTen(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

struct FieldCode {
    QChar letter;
    int width = 0;
    int decimals = 0;
};

// The pattern is anchored at both ends, so "F16.2" gives F, 16 and 2, while "F16." gives nothing.
// The letter itself is not checked here.
std::optional<FieldCode> parseCode(const QString& code) {
    static const QRegularExpression form(QStringLiteral("\\A([A-Za-z])(\\d+)(?:\\.(\\d+))?\\z"));
    const auto m = form.match(code);
    if (!m.hasMatch()) return std::nullopt;
    return FieldCode{m.captured(1).at(0).toUpper(), m.captured(2).toInt(),
                     m.captured(3).isEmpty() ? 0 : m.captured(3).toInt()};
}

// A number beyond what 64 bits hold is far wider than any field: its text is written out
// from the double itself.
constexpr double kWidestWhole = 9.0e18;

// The whole text of an I or F field before it is fitted to its width; empty for blankWhenZero
// and a value that reads as zero (the field is then all pad characters).
QString numberText(const db::Value& value, const FieldCode& c, QChar pad, bool blankWhenZero) {
    if (c.letter == QLatin1Char('I')) {
        const double t = std::trunc(leadingNumber(value));
        // Tested before the cast, because converting a double outside the 64-bit range to an
        // integer is undefined.
        if (std::fabs(t) >= kWidestWhole) return QString::number(t, 'f', 0);
        const auto whole = static_cast<std::int64_t>(t);
        if (blankWhenZero && whole == 0) return {};
        return QString::number(whole);
    }
    const double rounded = RoundHalfAway(leadingNumber(value), c.decimals);
    const std::int64_t scale = powerOfTen(c.decimals);
    // The limit applies to the scaled number: with two decimals it is reached at 9.0e16.
    if (std::fabs(rounded) * static_cast<double>(scale) >= kWidestWhole)
        return QString::number(rounded, 'f', c.decimals);
    // Rounded again after scaling because the product can fall just short: 1.15 * 100 is
    // 114.99999999999999 as a double, and truncating would lose a cent.
    const std::int64_t units = std::llround(std::fabs(rounded) * static_cast<double>(scale));
    if (blankWhenZero && pad == QLatin1Char(' ') && units == 0) return {};
    const std::int64_t whole = units / scale;
    QString text;
    if (c.decimals == 0) {
        text = QString::number(whole);
    } else {
        // A zero whole part is not written: 0.5 with two decimals gives ".50".
        text = (whole == 0 ? QString() : QString::number(whole)) + QLatin1Char('.') +
               QStringLiteral("%1").arg(units % scale, c.decimals, 10, QLatin1Char('0'));
    }
    // The sign depends on the rounded units, so a value such as -0.004 with two decimals gives
    // ".00" without a minus.
    if (rounded < 0 && units != 0) text.prepend(QLatin1Char('-'));
    return text;
}

}  // namespace

QString FormatEcrField(const db::Value& value, const QString& code, QChar pad, bool blankWhenZero) {
    const auto parsed = parseCode(code);
    // A malformed code gives an empty text, not blanks of some width.
    if (!parsed) return {};
    const FieldCode& c = *parsed;
    const int width = c.width;
    const QString blank(width, pad);
    // Comes before the choice by letter, so a Null J field is pad characters, while a J value that
    // is no date gives seven zeros.
    if (value.isNull()) return blank;

    switch (c.letter.toLatin1()) {
    case 'I':
    case 'F': {
        const QString text = numberText(value, c, pad, blankWhenZero);
        if (text.isEmpty()) return blank;
        return rightAligned(text, width, pad);
    }
    case 'C': {
        // Upper-casing comes before measuring because it can lengthen a text: "ß" becomes "SS".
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
        // March 1, 2005 is day 60 and gives "2005060".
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

QString EcrLineAndSubscript(LineKey line) {
    // The key holds line times 100 plus subscript: 401 splits into 4 and 1.
    return FormatEcrField(db::Value(static_cast<long long>(line / 100)), QStringLiteral("I3"), QLatin1Char(' '),
                          true) +
           FormatEcrField(db::Value(static_cast<long long>(line % 100)), QStringLiteral("I2"), QLatin1Char(' '),
                          true);
}

bool IsEmptyEcrCell(const db::Value& value) {
    // Compared as text, so "0.00" does not count as "0".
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

QString EcrAscii(const QString& text, char32_t* bad) {
    *bad = 0;
    bool plain = true;
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126) plain = false;
    if (plain) return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= 32 && c.unicode() <= 126) {
            out += c;
            continue;
        }
        // A character beyond the basic plane is a pair of halves: it is looked at whole.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString whole = pair ? text.mid(i, 2) : QString(c);
        if (pair) ++i;
        // An accented letter decomposes into its letter and the accent's combining mark.
        const QString parts = whole.normalized(QString::NormalizationForm_D);
        QString letter;
        for (const QChar p : parts)
            if (p.category() != QChar::Mark_NonSpacing) letter += p;
        // Requiring more than one part keeps out characters that merely map to an ASCII one: the
        // Kelvin sign U+212A decomposes to a lone "K" and is reported, while "é" becomes "e".
        if (letter.size() == 1 && letter.at(0).unicode() >= 32 && letter.at(0).unicode() <= 126 && parts.size() > 1) {
            out += letter;
            continue;
        }
        // Only the first such character is kept. For a pair, i already stands on the low half.
        if (*bad == 0) *bad = pair ? QChar::surrogateToUcs4(c, text.at(i)) : c.unicode();
        out += whole;
    }
    return out;
}

QString EcrCharacterInMessage(char32_t c) {
    const QString code =
        QStringLiteral("U+%1").arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    // A non-breaking space counts as printable, so the space test is what sends it to the code
    // form, "U+00A0".
    if (QChar::isPrint(c) && !QChar::isSpace(c)) {
        const QString shown = QStringLiteral("the character \"%1\"").arg(QString::fromUcs4(&c, 1));
        return c > 0xFFFF ? shown + QStringLiteral(" (") + code + QLatin1Char(')') : shown;
    }
    return QStringLiteral("an invisible character (%1)").arg(code);
}

QString EcrFieldNotFinite(const db::Value& value, const QString& code) {
    const auto c = parseCode(code);
    if (!c || value.isNull() || (c->letter != QLatin1Char('I') && c->letter != QLatin1Char('F'))) return {};
    return std::isfinite(leadingNumber(value)) ? QString() : value.toString();
}

QString EcrFieldOverflow(const db::Value& value, const QString& code, bool blankWhenZero) {
    const auto c = parseCode(code);
    if (!c || value.isNull() || (c->letter != QLatin1Char('I') && c->letter != QLatin1Char('F'))) return {};
    const QString text = numberText(value, *c, QLatin1Char(' '), blankWhenZero);
    // The minus sign counts: -100 in an I3 field is four characters and would be written as "100".
    return text.size() > c->width ? text : QString();
}

}  // namespace brevane
