/*
 * Pins down how typed amounts are checked, read and shown in the grids. The tests go from the bare
 * check, which returns a message and adjusts its arguments, to the acceptance that shows the
 * message in a box and stores a number, then to the accepted spellings and the display formats.
 * Where boxes matter, a services scope records them so that the test can count and read them.
 */
#include "core/cell_validation.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {
// Spells the refusal out in full, double spaces included, so a change of wording in the program
// fails the tests.
QString refused(const QString& entry) {
    return QStringLiteral("You're attempting to enter invalid data ['") + entry +
           QStringLiteral("'].  The cell you're attempting to input or modify only accepts numeric data.  "
                          "Your entry or modification is being discarded.");
}
// The digit count is part of the text, so a message built with the wrong number of decimals fails
// too.
QString rounded(const QString& entry, int d) {
    return QStringLiteral("You're attempting to enter invalid data ['") + entry +
           QStringLiteral("'].  The cell you're attempting to input or modify only accepts ") + QString::number(d) +
           QStringLiteral(" digits to the right of the decimal point.  Your entry or modification is being rounded.");
}
}  // namespace

// The check returns an empty message when it has nothing to say, and changes both arguments. A
// refused entry keeps its text and sets the decimals to -1; a rounded one becomes a number, halves
// going away from zero (12.5 gives 13, -2.5 gives -3). An entry that passes stays the text that
// was typed, blanks included, while an empty one becomes 0.
TEST(CellValidation, ValidateNumericEntry) {
    struct Case {
        const char* entry;
        int decimals;
        QString message;
        int decimalsAfter;
        Value valueAfter;
    } cases[] = {
        {"", 0, {}, 0, Value(0)},
        {"   ", 2, {}, 2, Value(0)},
        {"abc", 0, refused(QStringLiteral("abc")), -1, Value("abc")},
        {"12abc", 2, refused(QStringLiteral("12abc")), -1, Value("12abc")},
        {"12.5", 0, rounded(QStringLiteral("12.5"), 0), 0, Value(13.0)},
        {"-2.5", 0, rounded(QStringLiteral("-2.5"), 0), 0, Value(-3.0)},
        {"1.235", 2, rounded(QStringLiteral("1.235"), 2), 2, Value(1.24)},
        {"12.00001", 0, {}, 0, Value("12.00001")},  // within 0.0001: stands as entered
        {"1.23", 2, {}, 2, Value("1.23")},
        {" -7 ", 0, {}, 0, Value(" -7 ")},
        {"1e3", 0, refused(QStringLiteral("1e3")), -1, Value("1e3")},
        {"1,234.567", 2, rounded(QStringLiteral("1,234.567"), 2), 2, Value(1234.57)},
        {"(2.5)", 0, rounded(QStringLiteral("(2.5)"), 0), 0, Value(-3.0)},
    };
    for (const auto& c : cases) {
        Value v(c.entry);
        // A copy, because the call writes to its second argument and the case must keep the
        // decimals it started with.
        int d = c.decimals;
        EXPECT_EQ(ValidateNumericEntry(v, d), c.message) << c.entry;
        EXPECT_EQ(d, c.decimalsAfter) << c.entry;
        EXPECT_EQ(v, c.valueAfter) << c.entry;
    }
}

// Acceptance returns false only for the refused entry; a rounded one warns and still returns true,
// with the rounded number in the cell.
TEST(CellValidation, EntryBoxesAreAskedThroughTheUserInteraction) {
    test::ServicesScope scope;
    Value v("abc");
    EXPECT_FALSE(AcceptNumericEntry(v, 0));
    // An assertion that stops the test, since the next lines index the list and would read past
    // its end if no box had come.
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Entry Error"));
    EXPECT_EQ(scope.user->boxes[0].buttons, mb::Critical);
    EXPECT_EQ(scope.user->boxes[0].prompt, refused(QStringLiteral("abc")));

    v = Value("12.5");
    EXPECT_TRUE(AcceptNumericEntry(v, 0));
    // The list keeps growing through the test, so the warning is the second box, at index 1.
    ASSERT_EQ(scope.user->boxes.size(), 2u);
    EXPECT_EQ(scope.user->boxes[1].title, QStringLiteral("Entry Warning"));
    EXPECT_EQ(scope.user->boxes[1].buttons, mb::Information);
    EXPECT_EQ(v, Value(13.0));

    // A blank becomes 0 and a plain entry is written as a number, both without a box.
    v = Value(" ");
    EXPECT_TRUE(AcceptNumericEntry(v, 0));
    EXPECT_EQ(v, Value(0));
    v = Value("12.00001");
    EXPECT_TRUE(AcceptNumericEntry(v, 0));
    EXPECT_EQ(v, Value(12.00001));
    // Still the two boxes from before: neither the blank nor 12.00001 added one.
    EXPECT_EQ(scope.user->boxes.size(), 2u);
}

// One sign is allowed, before or after the dollar sign, or parentheses in its place; two together,
// as in "-$-5" or "(-500)", are refused. Commas may be left out, but where present they must part
// groups of three, so "1234,567" fails. Exponents are refused although they are valid numbers
// elsewhere.
TEST(CellValidation, AmountsReadInTheFormsTheGridsShowThem) {
    struct Case {
        const char* entry;
        bool reads;
        double number;
    } cases[] = {
        {"1,234", true, 1234},
        {"1,234,567.89", true, 1234567.89},
        {"$5,000", true, 5000},
        {" $ 12.50 ", true, 12.5},
        {"-$5,000", true, -5000},
        {"$-75", true, -75},
        {"(500)", true, -500},
        {"( $1,250.75 )", true, -1250.75},
        {"+.5", true, 0.5},
        {"-7", true, -7},
        {"1e3", false, 0},
        {"2.5E-2", false, 0},
        {"1,23", false, 0},      // a separator out of its place
        {"1234,567", false, 0},
        {",123", false, 0},
        {"(500", false, 0},
        {"-(500)", false, 0},
        {"(-500)", false, 0},
        {"-$-5", false, 0},
        {"5$", false, 0},
        {"$", false, 0},
        {"1.2.3", false, 0},
    };
    for (const auto& c : cases) {
        double n = 0;
        EXPECT_EQ(ReadsAsNumber(QString::fromLatin1(c.entry), &n), c.reads) << c.entry;
        // For a refused entry the 0 in the table is only a filler; what the call leaves in n is
        // not checked.
        if (c.reads) {
            EXPECT_DOUBLE_EQ(n, c.number) << c.entry;
        }
    }

    // Accepted in those forms, the cell gets the number.
    test::ServicesScope scope;
    // The numbers are written as doubles because the pairs must share one type for the list to be
    // deduced.
    for (const auto& [entry, number] : {std::pair{"1,234", 1234.0}, std::pair{"$5,000", 5000.0},
                                        std::pair{"(500)", -500.0}}) {
        Value v(entry);
        EXPECT_TRUE(AcceptNumericEntry(v, 0)) << entry;
        EXPECT_EQ(v, Value(number)) << entry;
    }
    EXPECT_TRUE(scope.user->boxes.empty());
}

// A second section after the semicolon takes the negatives and replaces the minus sign: -1234
// shows as (1,234), whereas "#,##0" alone gives -1,235 for -1234.5. Halves round away from zero,
// and a negative that rounds to nothing loses its sign, so -0.004 shows as 0.00.
TEST(CellValidation, GridNumberFormats) {
    struct Case {
        double n;
        const char* format;
        const char* shown;
    } cases[] = {
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234, "#,##0;(#,##0)", "(1,234)"},
        {1234.5, "#,##0;(#,##0)", "1,235"},
        {-3.1, "##0.00;(##0.00)", "(3.10)"},
        {-1234.5, "#,##0", "-1,235"},
        {-0.004, "#,##0.00", "0.00"},
        {12.5, "", "12.5"},
        {12.5, "General Number", "12.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGridNumber(c.n, QString::fromLatin1(c.format)), QString::fromLatin1(c.shown)) << c.format;
}
