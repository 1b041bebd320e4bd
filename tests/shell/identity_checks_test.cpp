/*
 * Checks how provider numbers, dates and whole sets of report entries are accepted, tidied or
 * refused. The functions that can show a message take a callback in place of a real dialog, so
 * each test passes one that records the box and returns a scripted answer. A test then compares
 * three things: the returned value, the recorded boxes, and the entries themselves, which are
 * passed by reference and rewritten in normal form. Tests that can raise a message first open a
 * services scope.
 */
#include "core/identity_checks.h"
#include "shell/report_file.h"
#include "core/working_state.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;

namespace {

// Stands in for the user: it keeps the boxes shown, oldest first, and a queue of answers to give.
// Boxes pile up over the life of the object, so a count covers every call made with it so far.
struct Said {
    std::vector<test::ScriptedUser::Box> boxes;
    std::deque<int> answers;
    // The returned callback holds a pointer to this object, so the object must stay alive and in
    // place while the callback is in use.
    Say say() {
        return [this](const QString& t, int b, const QString& title) {
            boxes.push_back({t, b, title});
            // The box is recorded before this point, so a message with no scripted answer still
            // counts; it is answered with 1.
            if (answers.empty()) return 1;
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
    }
};

}  // namespace

TEST(IdentityChecks, ProviderNumbers) {
    // A nullptr as second value marks a refusal. Hyphens may stand anywhere among the digits:
    // 1-2-3-4-5-6 still gives 12-3456, but five or seven digits, a letter or a dot are refused.
    const std::pair<const char*, const char*> cases[] = {
        {"12-3456", "12-3456"}, {"123456", "12-3456"}, {"1-23456", "12-3456"}, {"1-2-3-4-5-6", "12-3456"},
        {"12345", nullptr},     {"1234567", nullptr},  {"12345A", nullptr},    {"12.345", nullptr},
        {"", nullptr},
        // A pasted number with a line break after it is not a provider number: the whole text must match.
        {"123456\n", nullptr}, {"12-3456\n", nullptr}, {"\n123456", nullptr},
    };
    for (auto [typed, shown] : cases) {
        const auto r = NormalizeProviderNumber(typed);
        // On the accepting side, value_or turns an unexpected refusal into a plain mismatch
        // instead of reading an empty optional.
        if (shown)
            EXPECT_EQ(r.value_or("refused"), QString::fromLatin1(shown)) << typed;
        else
            EXPECT_FALSE(r.has_value()) << typed;
    }
    test::ServicesScope scope;
    Said s;
    QString box = "12345A";
    EXPECT_FALSE(LeaveProviderNumber(box, s.say()));
    // This has to be an ASSERT, because the next lines index the first box and must not run if
    // there is none.
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].prompt,
              "You have entered an invalid Provider Number!\rProvider number must be 6 digits and non-alpha numeric!");
    EXPECT_EQ(s.boxes[0].buttons, 0);
    // A lone hyphen holds no digits and counts as blank, which lets the user leave the field. The
    // count below stays at 1 from the earlier refusal.
    box = "-";
    EXPECT_TRUE(LeaveProviderNumber(box, s.say()));  // empty: no message
    EXPECT_EQ(s.boxes.size(), 1u);
    box = "123-456";
    EXPECT_TRUE(LeaveProviderNumber(box, s.say()));
    EXPECT_EQ(box, QStringLiteral("12-3456"));
}

TEST(IdentityChecks, DatesAndTheDefaultEnd) {
    EXPECT_EQ(ReadDate("4/1/04"), QDate(2004, 4, 1));
    EXPECT_EQ(ReadDate("3/31/2005"), QDate(2005, 3, 31));
    EXPECT_EQ(ReadDate("2005-03-31"), QDate(2005, 3, 31));
    // A day that the month does not have is refused, not carried over into March.
    EXPECT_FALSE(ReadDate("2/30/2005").has_value());
    EXPECT_FALSE(ReadDate("soon").has_value());
    EXPECT_EQ(ShortDate(QDate(2004, 12, 31)), QStringLiteral("12/31/2004"));
    EXPECT_EQ(DefaultFiscalYearEnd(QDate(2004, 1, 1)), QDate(2004, 12, 31));
    // The end is one year on, less a day. 29 February 2004 has no match in 2005, so the year step
    // lands on 28 February and the day before it is the 27th.
    EXPECT_EQ(DefaultFiscalYearEnd(QDate(2004, 2, 29)), QDate(2005, 2, 27));
}

TEST(IdentityChecks, CreateRefusalsInOrder) {
    // One refused set of entries, with the dialog it came from, the field that should get the
    // focus, and the box expected. The rows are filled by position, so the order of these members
    // matters.
    struct Case {
        IdentityEntries e;
        IdentityDialog dialog;
        IdentityField focus;
        const char* title;
        const char* text;
    };
    // Each row breaks one rule and leaves the other fields acceptable, so the box can only come
    // from that rule. An end equal to the start already counts as out of sequence, and a blank end
    // is filled in before the version check: 4/1/2003 gives 3/31/2004, which is too early.
    const Case cases[] = {
        {{"12345", "1/1/2024", "", "Mercy Rehab"}, IdentityDialog::NewReport, IdentityField::ProviderNumber,
         "Brevane 2088", "You have entered an invalid Provider Number!\rProvider number must be 6 numeric digits."},
        {{"123456", "13/1/2024", "", "Mercy Rehab"}, IdentityDialog::NewReport, IdentityField::FyStart,
         "Error: Invalid Fiscal Year Start Date",
         "Fiscal Year Start date is not a valid date.  Please (re-)enter one."},
        {{"123456", "1/1/2024", "later", "Mercy Rehab"}, IdentityDialog::ProviderInfo, IdentityField::FyEnd,
         "Error: Invalid Fiscal Year End Date", "Fiscal Year End date is not a valid date.  Please (re-)enter one."},
        {{"123456", "1/1/2024", "1/1/2024", "Mercy Rehab"}, IdentityDialog::NewReport, IdentityField::FyStart,
         "Error: Invalid Dates", "Invalid sequence of dates -- FY End preceeds FY Start."},
        {{"123456", "1/1/2024", "", "Mercy R"}, IdentityDialog::NewReport, IdentityField::FacilityName,
         "Error: Invalid Facility Name", "Facility Name must be at least 8 characters.  Please (re-)enter."},
        {{"123456", "1/1/2024", "", "Mercy \"R\" Rehab"}, IdentityDialog::NewReport, IdentityField::FacilityName,
         "Brevane 2088", "The Facility Name cannot contain double quote characters"},
        {{"123456", "1/1/2024", "", "Mercy \"R\" Rehab"}, IdentityDialog::ProviderInfo, IdentityField::FacilityName,
         "Brevane 2088", "The Facility Name cannot contain double quote characters"},
        // A fiscal year that Open would refuse, in either dialog.
        {{"123456", "4/1/2004", "3/30/2005", "Mercy Rehab"}, IdentityDialog::NewReport, IdentityField::FyEnd,
         "Invalid Version", ""},
        {{"123456", "4/1/2003", "", "Mercy Rehab"}, IdentityDialog::ProviderInfo, IdentityField::FyEnd,
         "Invalid Version", ""},
        {{"123456", "1/1/2024", "", QString(37, 'x')}, IdentityDialog::ProviderInfo, IdentityField::FacilityName,
         "Error: Invalid Facility Name", "Facility Name cannot be longer than 36 characters.  Please (re-)enter."},
    };
    for (const auto& c : cases) {
        // A new scope and a new recorder for each row keep the count of one box tied to that row
        // alone.
        test::ServicesScope scope;
        ws().VersionText = "1.0.0";
        Said s;
        // The row is const and validation writes to its argument, so it works on a copy.
        IdentityEntries e = c.e;
        EXPECT_EQ(ValidateIdentityEntries(e, c.dialog, s.say()), c.focus) << c.text;
        ASSERT_EQ(s.boxes.size(), 1u) << c.text;
        EXPECT_EQ(s.boxes[0].title, QString::fromLatin1(c.title));
        // An empty text in the row selects the version message, which is put together here because
        // it contains the support telephone number, obtained at run time.
        const QString text = *c.text ? QString::fromLatin1(c.text)
                                     : "You are currently running version 1.0.0, the version needed to process this "
                                       "CRF is 2.8.xx, please call Fennrow Systems, Inc. at " +
                                           SupportTelephone() + " for assistance.";
        EXPECT_EQ(s.boxes[0].prompt, text);
    }
    // The fiscal year ending on 31 March 2005 is the first that is accepted.
    test::ServicesScope scope;
    Said s;
    // One day later than the 3/30/2005 end refused in the table, with the same start, so the two
    // cases pin the limit from both sides.
    IdentityEntries e{"123456", "4/1/2004", "3/31/2005", "Mercy Rehab"};
    EXPECT_EQ(ValidateIdentityEntries(e, IdentityDialog::NewReport, s.say()), IdentityField::None);
    EXPECT_TRUE(s.boxes.empty());
}

TEST(IdentityChecks, AcceptedEntriesAndTheSpanQuestion) {
    test::ServicesScope scope;
    Said s;
    // Sits on the lower limit for the name; the table refuses "Mercy R" with 7.
    IdentityEntries e{"123456", "1/1/2024", "", "Mercy Re"};  // 8 characters
    EXPECT_EQ(ValidateIdentityEntries(e, IdentityDialog::NewReport, s.say()), IdentityField::None);
    EXPECT_EQ(e.providerNumber, QStringLiteral("12-3456"));
    // The blank end was filled in and written back to the entries: 1/1/2024 plus a year, less a
    // day.
    EXPECT_EQ(e.fyEnd, QStringLiteral("12/31/2024"));  // 365 days: no question
    EXPECT_TRUE(s.boxes.empty());

    // An apostrophe is fine in either dialog.
    e = {"12-3456", "01/01/2025", "12/31/2025", "St. Joe's Rehab"};
    EXPECT_EQ(ValidateIdentityEntries(e, IdentityDialog::ProviderInfo, s.say()), IdentityField::None);
    // Accepted dates are rewritten without leading zeros, even when nothing was missing.
    EXPECT_EQ(e.fyStart, QStringLiteral("1/1/2025"));

    // 366 days: asked; No returns to F/Y start, Yes goes on.
    e = {"12-3456", "1/1/2024", "1/1/2025", "Mercy Rehab"};
    s.answers = {mb::No};
    EXPECT_EQ(ValidateIdentityEntries(e, IdentityDialog::NewReport, s.say()), IdentityField::FyStart);
    // The recorder has served every call in this test, so a total of one also shows that the
    // apostrophe entry raised no box.
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].title, QStringLiteral("Warning: Dates Span More Than One Fiscal Year"));
    EXPECT_EQ(s.boxes[0].buttons, 52);
    // The No was taken off the queue by the previous call, so the same dates are asked about again
    // and need a new answer.
    s.answers = {mb::Yes};
    EXPECT_EQ(ValidateIdentityEntries(e, IdentityDialog::NewReport, s.say()), IdentityField::None);
}
