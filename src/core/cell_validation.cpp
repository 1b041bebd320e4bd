#include "core/cell_validation.h"

#include "core/helpers.h"
#include "core/ports.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace brevane {

bool ReadsAsNumber(const QString& text, double* number) {
    // The forms the grids show amounts in are the forms a preparer types them in: a sign or
    // parentheses for a negative, a leading dollar sign, thousands separators in their
    // places. An exponent is refused: "1e3" is a slip, not an amount.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:\(\s*(\$?)\s*(\d{1,3}(?:,\d{3})+(?:\.\d*)?|\d+\.?\d*|\.\d+)\s*\)|)"
        R"(([+-]?)\s*(\$?)\s*([+-]?)\s*(\d{1,3}(?:,\d{3})+(?:\.\d*)?|\d+\.?\d*|\.\d+))\s*$)"));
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

QString formatSection(double magnitude, const QString& section) {
    const qsizetype point = section.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0)
        for (qsizetype i = point + 1; i < section.size() && (section.at(i) == QLatin1Char('0') ||
                                                             section.at(i) == QLatin1Char('#'));
             ++i)
            ++decimals;
    const bool grouping = section.contains(QLatin1Char(','));
    QLocale c = QLocale::c();
    if (!grouping) c.setNumberOptions(QLocale::OmitGroupSeparator);
    else c.setNumberOptions({});
    QString digits = c.toString(RoundHalfAway(magnitude, decimals), 'f', decimals);
    // Literal text around the digits ("(", ")", "%") stays.
    const qsizetype first = section.indexOf(QRegularExpression(QStringLiteral("[#0,.]")));
    qsizetype last = -1;
    for (qsizetype i = section.size() - 1; i >= 0; --i)
        if (QStringLiteral("#0,.").contains(section.at(i))) {
            last = i;
            break;
        }
    if (first < 0) return digits;
    return section.left(first) + digits + section.mid(last + 1);
}

}  // namespace

QString FormatGridNumber(double number, const QString& format) {
    if (format.isEmpty() || format.compare(QLatin1String("General Number"), Qt::CaseInsensitive) == 0)
        return QString::number(number, 'g', 15);
    const QStringList sections = format.split(QLatin1Char(';'));
    if (number < 0 && sections.size() > 1) {
        QString s = formatSection(-number, sections.at(1));
        return s;
    }
    QString s = formatSection(std::fabs(number), sections.at(0));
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
