#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace brevane {

// The checks of the provider number, the fiscal-year dates and the facility name, shared by
// the new-report dialog and the provider-information dialog.

// Six digits once every "-" is removed, shown as two digits, "-" and four; else empty.
std::optional<QString> NormalizeProviderNumber(const QString& typed);

// A date as the preparer types it: month/day/year with a two- or four-digit year (also with
// "-" between the parts), or year-month-day. Empty when the text is no date.
std::optional<QDate> ReadDate(const QString& text);

// The short date form the dialogs and S Part I show: month/day/four-digit year, no padding.
QString ShortDate(const QDate& d);

// One year after the start, less one day (29 February 2004 gives 27 February 2005).
QDate DefaultFiscalYearEnd(const QDate& start);

// A fiscal year that ends before 31 March 2005 is one this version cannot work with: Open
// refuses such a file, so New and the provider-information dialog refuse such a year, all with
// the same message. A date that is none (an empty fiscal-year end) is no such year: it is refused
// as missing, not as too early.
bool FiscalYearEndTooEarly(const QDate& end);
QString TooOldTitle();
QString TooOldText();

// The support telephone number the refusal of an old report file quotes: the setting
// "SupportPhone" of section "Startup", set when the program is installed.
QString SupportTelephone();

// The longest facility name that fits the identity record and S Part I.
constexpr int kFacilityNameMax = 36;

// The four entries of an identity dialog, rewritten into their stored form as the checks pass.
struct IdentityEntries {
    QString providerNumber;
    QString fyStart;
    QString fyEnd;
    QString facilityName;
};

enum class IdentityField { None, ProviderNumber, FyStart, FyEnd, FacilityName };

// Which dialog runs the checks: the new-report dialog beeps at a few more refusals.
enum class IdentityDialog { NewReport, ProviderInfo };

// Shows a message (text, button codes, title) and returns the answer: a message box for the
// new-report dialog, the message routine for the provider-information dialog.
using Say = std::function<int(const QString& text, int buttons, const QString& title)>;

// Runs the checks of Create / Save in order. Returns IdentityField::None when every check
// passed, else the field the focus goes to. Each refusal beeps (where the dialog does) and
// says its message first.
IdentityField ValidateIdentityEntries(IdentityEntries& e, IdentityDialog dialog, const Say& say);

// What leaving the provider-number box does: an empty box is left alone; six digits are shown
// in their stored form; anything else is refused with a message. Returns false on a refusal.
bool LeaveProviderNumber(QString& text, const Say& say);

}  // namespace brevane
