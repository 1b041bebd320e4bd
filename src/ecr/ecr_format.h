#pragma once

#include "core/db/value.h"
#include "core/line_key.h"

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace brevane {

// One field of an ECR record. The code is a letter and a width ("I16", "F16.2", "C36", "D10",
// "J7"): I a whole number (the fraction dropped), F a number rounded to its decimals, C upper-
// case text, D a date mm/dd/yyyy, J the year and the day of the year. A Null value gives the
// width in pad characters; with blankWhenZero an I or F field that reads as zero does too.
QString FormatEcrField(const db::Value& value, const QString& code, QChar pad, bool blankWhenZero);
// The same with the code as the record writers spell it, blank-padded unless told otherwise.
inline QString EcrField(const db::Value& value, const char* code, QChar pad = QLatin1Char(' '),
                        bool blankWhenZero = false) {
    return FormatEcrField(value, QString::fromLatin1(code), pad, blankWhenZero);
}

// The text with every occurrence of the character removed.
QString RemoveCharacter(const QString& text, QChar c);

// The line number and line subscript of a record: "  4" and " 1" for 4.01, "  4" and two
// blanks for 4.
QString EcrLineAndSubscript(LineKey line);

// True when a cell is left out of the ECR file: its text, blanks trimmed, is empty or "0".
bool IsEmptyEcrCell(const db::Value& value);

// A date read from a cell: a stored date, or a text "mm/dd/yyyy", "m/d/yyyy" or "yyyy-mm-dd".
// Invalid when the cell holds no date.
QDate EcrDateOf(const db::Value& value);

// A character the agency's systems would reject, found in a record.
class EcrTextError : public std::runtime_error {
public:
    explicit EcrTextError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The text in plain printable ASCII: accented letters lose their accents. Returns the first
// character that has no such form in *bad, as a whole code point (and leaves the rest as it
// is), else sets it to 0.
QString EcrAscii(const QString& text, char32_t* bad);
// How a message names a character the ECR cannot carry: the character itself in quotation
// marks (with its code when it lies beyond the basic plane, as most emoji do), or, for one
// that cannot be seen (a control character, a non-breaking space, a direction mark), its code.
QString EcrCharacterInMessage(char32_t c);

// The value of an I or F field, as stored ("inf"), when the number it stands for is no finite
// number; empty when it is one, and for every other kind of field.
QString EcrFieldNotFinite(const db::Value& value, const QString& code);

// The whole text of an I or F field that its width cannot hold (the field would lose its
// leading digits or its sign); empty when it fits, and for every other kind of field.
QString EcrFieldOverflow(const db::Value& value, const QString& code, bool blankWhenZero = false);

}  // namespace brevane
