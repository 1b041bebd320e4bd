#include "core/db/value.h"

#include "core/db/currency.h"

namespace brevane::db {

static const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";

QString dateTimeToText(const QDateTime& dt) {
    if (!dt.isValid()) return {};
    return dt.toString(QString::fromLatin1(kDateFormat));
}

QDateTime textToDateTime(const QString& s) {
    QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(kDateFormat));
    if (!dt.isValid()) {
        // Text with a date alone is taken as midnight: "2024-03-05" reads as 2024-03-05 00:00:00.
        // Text in neither form leaves dt invalid.
        const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QDateTime zeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

Value::Value(const QDateTime& v) {
    // An invalid date leaves v_ unset, so it is stored as Null, not as empty text.
    if (v.isValid()) v_ = dateTimeToText(v);
}

Value::Value(const QDate& v) {
    if (v.isValid()) v_ = dateTimeToText(QDateTime(v, QTime(0, 0)));
}

Value::Value(const Currency& v) : v_(v.toDouble()) {}

std::optional<double> Value::asNumber() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* s = std::get_if<QString>(&v_)) {
        bool ok = false;
        // The whole text must be a number: " 12.5 " gives 12.5, but "12 kg" and empty text give no
        // value.
        const double d = s->trimmed().toDouble(&ok);
        if (ok) return d;
    }
    return std::nullopt;
}

bool Value::isNumeric() const { return asNumber().has_value(); }

double Value::toDouble() const { return asNumber().value_or(0.0); }

std::int64_t Value::toInt() const {
    // Returned directly because a double cannot hold every integer above 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    return static_cast<std::int64_t>(toDouble());
}

bool Value::toBool() const {
    if (auto* s = std::get_if<QString>(&v_)) {
        // These words are matched in any case before the numeric test, which would read "true" as
        // 0 and so as false.
        const QString t = s->trimmed().toUpper();
        if (t == QLatin1String("TRUE")) return true;
        if (t == QLatin1String("FALSE")) return false;
    }
    return toDouble() != 0.0;
}

QString Value::toString() const {
    if (auto* s = std::get_if<QString>(&v_)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return QString::number(*i);
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    if (auto* d = std::get_if<double>(&v_)) return QString::number(*d, 'g', 15);
    return {};
}

QDateTime Value::toDateTime() const {
    if (auto* s = std::get_if<QString>(&v_)) return textToDateTime(*s);
    return {};
}

Value Value::fromVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: return Value(static_cast<long long>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QDateTime: return Value(v.toDateTime());
    case QMetaType::QDate: return Value(v.toDate());
    default: return Value(v.toString());
    }
}

QString Value::debugText() const {
    if (isNull()) return QStringLiteral("Null");
    // The quotes tell the text "5" from the number 5.
    if (isText()) return QLatin1Char('"') + toString() + QLatin1Char('"');
    return toString();
}

}  // namespace brevane::db
