#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <variant>

namespace brevane {

class Currency;

namespace db {

// A database value: Null, a whole number, a double or a text. Null stays apart from 0
// and from empty text through every conversion, because the worksheets tell a cell that
// does not apply (Null) from one that holds nothing (0).
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Value(const QString& v) : v_(v) {}
    Value(const char* v) : v_(QString::fromUtf8(v)) {}
    Value(const QDateTime& v);
    Value(const QDate& v);
    Value(const Currency& v);

    static Value null() { return {}; }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isNumber() const { return isInteger() || isDouble(); }

    // True when the value is a number or a text that reads as one.
    bool isNumeric() const;

    // Conversions. Null gives 0, empty text or an invalid date; text is read as a number
    // when it reads as one (else 0).
    double toDouble() const;
    std::int64_t toInt() const;
    bool toBool() const;
    QString toString() const;
    QDateTime toDateTime() const;
    QDate toDate() const { return toDateTime().date(); }
    std::optional<double> asNumber() const;  // empty when not numeric

    static Value fromVariant(const QVariant& v);

    bool operator==(const Value& o) const { return v_ == o.v_; }
    bool operator!=(const Value& o) const { return !(*this == o); }

    // A value as it would appear in a test failure or a log.
    QString debugText() const;

private:
    std::variant<std::monostate, std::int64_t, double, QString> v_;
};

// Dates are stored as text, to the second, so that they sort and compare as text.
QString dateTimeToText(const QDateTime& dt);
QDateTime textToDateTime(const QString& s);
// The zero date: 30 December 1899, midnight.
QDateTime zeroDate();
inline const char* zeroDateText() { return "1899-12-30 00:00:00"; }

}  // namespace db
}  // namespace brevane
