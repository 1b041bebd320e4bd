/*
 * Checks and normalises what is typed into the identity dialogs. ValidateIdentityEntries takes the
 * entries in a fixed order, rewrites each number or date once it can be read, and stops at the
 * first refusal with the field to return to. Messages go through the caller's Say, whose answer
 * matters only for the question about a long fiscal year. LeaveProviderNumber applies the same
 * number rule earlier, as the box is left.
 */
#include "core/identity_checks.h"

#include "core/ports.h"
#include "core/settings.h"
#include "core/working_state.h"

#include <QRegularExpression>

namespace brevane {

namespace {

const QString kTitle = QStringLiteral("Brevane 2088");

// Goes by the digits typed, not the value: "05" gives 2005, but "0005" stays the year 5. 29 gives
// 2029 and 30 gives 1930.
int expandYear(int y, qsizetype digits) {
    // Two-digit years fall in 1930 to 2029, as the system's date reading takes them.
    if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

}  // namespace

// Dashes are dropped wherever they stand, so "1-23456" also gives "12-3456". Blanks are not
// dropped: a number with a space before it is refused.
std::optional<QString> NormalizeProviderNumber(const QString& typed) {
    QString s = typed;
    s.remove(QLatin1Char('-'));
    static const QRegularExpression six(QStringLiteral("\\A[0-9]{6}\\z"));
    if (!six.match(s).hasMatch()) return std::nullopt;
    return s.left(2) + QLatin1Char('-') + s.mid(2);
}

// No text fits both patterns, as one begins with at most two digits and the other with four. A
// year of three digits fits neither.
std::optional<QDate> ReadDate(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression mdy(QStringLiteral("\\A(\\d{1,2})[/-](\\d{1,2})[/-](\\d{2}|\\d{4})\\z"));
    static const QRegularExpression ymd(QStringLiteral("\\A(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})\\z"));
    auto m = mdy.match(t);
    if (m.hasMatch()) {
        const QDate d(expandYear(m.captured(3).toInt(), m.capturedLength(3)), m.captured(1).toInt(),
                      m.captured(2).toInt());
        // The pattern only checks the shape; QDate refuses days that do not exist, such as
        // 2/30/2005.
        if (d.isValid()) return d;
        return std::nullopt;
    }
    m = ymd.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

QString ShortDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("M/d/yyyy")) : QString(); }

// 1 January 2005 gives 31 December 2005. From 29 February, addYears already falls back to 28
// February before the day is taken off.
QDate DefaultFiscalYearEnd(const QDate& start) { return start.addYears(1).addDays(-1); }

// 31 March 2005 itself is accepted.
bool FiscalYearEndTooEarly(const QDate& end) { return end.isValid() && end < QDate(2005, 3, 31); }

QString TooOldTitle() { return QStringLiteral("Invalid Version"); }

QString SupportTelephone() {
    return GetSetting(setting::kApplication, setting::kStartup, QStringLiteral("SupportPhone"),
                      QStringLiteral("the number of your support agreement"));
}

QString TooOldText() {
    return QStringLiteral("You are currently running version ") + ws().VersionText +
           QStringLiteral(", the version needed to process this CRF is 2.8.xx, please call Fennrow Systems, Inc. at ") +
           SupportTelephone() + QStringLiteral(" for assistance.");
}

bool LeaveProviderNumber(QString& text, const Say& say) {
    QString s = text;
    s.remove(QLatin1Char('-'));
    // A box that holds nothing but dashes counts as empty too, and its text stays as typed.
    if (s.isEmpty()) return true;
    if (const auto shown = NormalizeProviderNumber(s)) {
        text = *shown;
        return true;
    }
    say(QStringLiteral("You have entered an invalid Provider Number!\rProvider number must be 6 digits and non-alpha "
                       "numeric!"),
        mb::OkOnly, kTitle);
    return false;
}

// Entries are changed in place even when a later check refuses: after a bad facility name, the
// number and both dates already stand in their stored form.
IdentityField ValidateIdentityEntries(IdentityEntries& e, IdentityDialog dialog, const Say& say) {
    auto beep = [] { services().ui->beep(); };
    const bool isNew = dialog == IdentityDialog::NewReport;

    const auto number = NormalizeProviderNumber(e.providerNumber);
    if (!number) {
        beep();
        say(QStringLiteral("You have entered an invalid Provider Number!\rProvider number must be 6 numeric digits."),
            mb::OkOnly, kTitle);
        return IdentityField::ProviderNumber;
    }
    e.providerNumber = *number;

    const auto start = ReadDate(e.fyStart);
    if (!start) {
        beep();
        say(QStringLiteral("Fiscal Year Start date is not a valid date.  Please (re-)enter one."), mb::Exclamation,
            QStringLiteral("Error: Invalid Fiscal Year Start Date"));
        return IdentityField::FyStart;
    }
    e.fyStart = ShortDate(*start);

    auto end = ReadDate(e.fyEnd);
    if (!end) {
        // Only a blank end is filled in from the start; text that is no date is refused, so a
        // typing slip is not replaced by a default.
        if (!e.fyEnd.trimmed().isEmpty()) {
            beep();
            say(QStringLiteral("Fiscal Year End date is not a valid date.  Please (re-)enter one."), mb::Exclamation,
                QStringLiteral("Error: Invalid Fiscal Year End Date"));
            return IdentityField::FyEnd;
        }
        end = DefaultFiscalYearEnd(*start);
    }
    e.fyEnd = ShortDate(*end);

    const qint64 days = start->daysTo(*end);
    // An end on the start day gives 0 and is refused like an earlier one. The focus goes to the
    // start, though either date may be the wrong one.
    if (days <= 0) {
        if (isNew) beep();
        say(QStringLiteral("Invalid sequence of dates -- FY End preceeds FY Start."), mb::Exclamation,
            QStringLiteral("Error: Invalid Dates"));
        return IdentityField::FyStart;
    }
    if (FiscalYearEndTooEarly(*end)) {
        beep();
        say(TooOldText(), mb::Critical | mb::OkOnly, TooOldTitle());
        return IdentityField::FyEnd;
    }
    // The difference leaves out the first day: all of 2005 gives 364 and all of 2004, a leap year,
    // 365. So a full year passes without the question.
    if (days > 365) {
        beep();
        const int answer =
            say(QStringLiteral("The F/Y Start and F/Y End dates entered span more than one fiscal year.  Click on the "
                               "'Yes' button to verify that this is what you intended.  Or, click on the 'No' button "
                               "to return to the form to alter one or both of the dates."),
                mb::Exclamation | mb::YesNo, QStringLiteral("Warning: Dates Span More Than One Fiscal Year"));
        // Any answer but No goes on to the name checks.
        if (answer == mb::No) return IdentityField::FyStart;
    }

    // The length is taken as typed, blanks at the ends included; 8 and 36 characters both pass.
    if (e.facilityName.size() < 8) {
        beep();
        say(QStringLiteral("Facility Name must be at least 8 characters.  Please (re-)enter."), mb::Exclamation,
            QStringLiteral("Error: Invalid Facility Name"));
        return IdentityField::FacilityName;
    }
    // The name is kept in fields of 36 characters; a longer one would be refused half-way
    // through the save, so the dialog refuses it first.
    if (e.facilityName.size() > kFacilityNameMax) {
        beep();
        say(QStringLiteral("Facility Name cannot be longer than %1 characters.  Please (re-)enter.")
                .arg(kFacilityNameMax),
            mb::Exclamation, QStringLiteral("Error: Invalid Facility Name"));
        return IdentityField::FacilityName;
    }
    // One rule for the name wherever it is typed: New refuses a double quote, and so does the
    // provider-information dialog.
    if (e.facilityName.contains(QLatin1Char('"'))) {
        beep();
        say(QStringLiteral("The Facility Name cannot contain double quote characters"), mb::OkOnly, kTitle);
        return IdentityField::FacilityName;
    }
    return IdentityField::None;
}

}  // namespace brevane
