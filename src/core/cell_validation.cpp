#include "core/cell_validation.h"

#include "core/ports.h"
#include "core/rounding.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace brevane {

bool ReadsAsNumber(const QString& text, double* number) {
    // The forms the grids show amounts in are the forms a preparer types them in: a sign or
    // parentheses for a negative, a leading dollar sign, thousands separators in their
    // places. An exponent is refused: "1e3" is a slip, not an amount.
    static const QRegularExpression re(QStringLiteral(
        R"(\A\s*(?:\(\s*(\$?)\s*(\d{1,3}(?:,\d{3})+(?:\.\d*)?|\d+\.?\d*|\.\d+)\s*\)|)"
        R"(([+-]?)\s*(\$?)\s*([+-]?)\s*(\d{1,3}(?:,\d{3})+(?:\.\d*)?|\d+\.?\d*|\.\d+))\s*\z)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    const bool parenthesized = m.capturedLength(2) > 0;
    QString digits = parenthesized ? m.captured(2) : m.captured(6);
    digits.remove(QLatin1Char(','));
    // One sign at most, before or after the dollar sign.
    if (!parenthesized && m.capturedLength(3) > 0 && m.capturedLength(5) > 0) return false;
    const bool negative =
        parenthesized || m.captured(3) == QLatin1String("-") || m.captured(5) == QLatin1String("-");
    bool ok = false;
    double d = digits.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    if (negative) d = -d;
    if (number) *number = d;
    return true;
}

QString ValidateNumericEntry(db::Value& value, int& decimals) {
    const QString entered = value.toString();
    if (value.isNull() || entered.trimmed().isEmpty()) {
        value = db::Value(0);
        return {};
    }
    double n = 0;
    if (value.isNumber()) {
        n = value.toDouble();
    } else if (!ReadsAsNumber(entered, &n)) {
        decimals = -1;
        return QStringLiteral("You're attempting to enter invalid data ['") + entered +
               QStringLiteral("'].  The cell you're attempting to input or modify only accepts numeric data.  "
                              "Your entry or modification is being discarded.");
    }
    if (HasNoExtraDecimals(n, decimals)) return {};
    const QString text = QStringLiteral("You're attempting to enter invalid data ['") + entered +
                         QStringLiteral("'].  The cell you're attempting to input or modify only accepts ") +
                         QString::number(decimals) +
                         QStringLiteral(" digits to the right of the decimal point.  "
                                        "Your entry or modification is being rounded.");
    value = db::Value(RoundHalfAway(n, decimals));
    return text;
}

bool AcceptNumericEntry(db::Value& value, int decimals) {
    int d = decimals;
    const QString message = ValidateNumericEntry(value, d);
    if (!message.isEmpty() && d == -1) {
        services().ui->messageBox(message, mb::Critical | mb::OkOnly, QStringLiteral("Entry Error"));
        return false;
    }
    if (!message.isEmpty())
        services().ui->messageBox(message, mb::Information | mb::OkOnly, QStringLiteral("Entry Warning"));
    // The grid writes a number, whatever form it was typed in.
    if (value.isText()) {
        double n = 0;
        ReadsAsNumber(value.toString(), &n);
        value = db::Value(n);
    }
    return true;
}

namespace {

// One section of a number format ("#,##0.00", "(#,##0)"), read once: the text before and after
// the digits, the decimals and whether thousands are grouped.
struct FormatSection {
    QString before, after;
    int decimals = 0;
    bool grouping = false;
    bool hasDigits = false;
};

struct NumberFormat {
    bool general = false;
    std::vector<FormatSection> sections;
};

FormatSection readSection(const QString& section) {
    FormatSection f;
    const qsizetype point = section.indexOf(QLatin1Char('.'));
    if (point >= 0)
        for (qsizetype i = point + 1; i < section.size() && (section.at(i) == QLatin1Char('0') ||
                                                             section.at(i) == QLatin1Char('#'));
             ++i)
            ++f.decimals;
    f.grouping = section.contains(QLatin1Char(','));
    // Literal text around the digits ("(", ")", "%") stays.
    auto isDigitChar = [](QChar c) {
        return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.');
    };
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < section.size(); ++i)
        if (isDigitChar(section.at(i))) {
            if (first < 0) first = i;
            last = i;
        }
    f.hasDigits = first >= 0;
    if (f.hasDigits) {
        f.before = section.left(first);
        f.after = section.mid(last + 1);
    }
    return f;
}

// The formats in use are few (one per grid column kind and print field): each is read once.
const NumberFormat& numberFormat(const QString& format) {
    static QHash<QString, NumberFormat> known;
    const auto it = known.constFind(format);
    if (it != known.constEnd()) return *it;
    NumberFormat f;
    f.general = format.isEmpty() || format.compare(QLatin1String("General Number"), Qt::CaseInsensitive) == 0;
    if (!f.general)
        for (const QString& section : format.split(QLatin1Char(';'))) f.sections.push_back(readSection(section));
    return *known.insert(format, f);
}

QString formatSection(double magnitude, const FormatSection& f) {
    static const QLocale grouped = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions({});
        return c;
    }();
    static const QLocale plain = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator);
        return c;
    }();
    const QString digits = (f.grouping ? grouped : plain).toString(RoundHalfAway(magnitude, f.decimals), 'f', f.decimals);
    if (!f.hasDigits) return digits;
    return f.before + digits + f.after;
}

}  // namespace

QString FormatGridNumber(double number, const QString& format) {
    const NumberFormat& f = numberFormat(format);
    if (f.general) return QString::number(number, 'g', 15);
    if (number < 0 && f.sections.size() > 1) return formatSection(-number, f.sections[1]);
    QString s = formatSection(std::fabs(number), f.sections[0]);
    // Without a section of its own, a negative number that is not zero when shown carries a minus.
    if (number < 0 && RoundHalfAway(std::fabs(number), 12) != 0) {
        bool allZero = true;
        for (QChar ch : s)
            if (ch.isDigit() && ch != QLatin1Char('0')) allZero = false;
        if (!allZero) s.prepend(QLatin1Char('-'));
    }
    return s;
}

}  // namespace brevane
