#include "core/cell_validation.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;
using db::Value;

namespace {
QString refused(const QString& entry) {
    return QStringLiteral("You're attempting to enter invalid data ['") + entry +
           QStringLiteral("'].  The cell you're attempting to input or modify only accepts numeric data.  "
                          "Your entry or modification is being discarded.");
}
QString rounded(const QString& entry, int d) {
    return QStringLiteral("You're attempting to enter invalid data ['") + entry +
           QStringLiteral("'].  The cell you're attempting to input or modify only accepts ") + QString::number(d) +
           QStringLiteral(" digits to the right of the decimal point.  Your entry or modification is being rounded.");
}
}  // namespace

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
    };
    for (const auto& c : cases) {
        Value v(c.entry);
        int d = c.decimals;
        EXPECT_EQ(ValidateNumericEntry(v, d), c.message) << c.entry;
        EXPECT_EQ(d, c.decimalsAfter) << c.entry;
        EXPECT_EQ(v, c.valueAfter) << c.entry;
    }
}

TEST(CellValidation, EntryBoxesAreAskedThroughTheUserInteraction) {
    test::ServicesScope scope;
    Value v("abc");
    EXPECT_FALSE(AcceptNumericEntry(v, 0));
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, QStringLiteral("Entry Error"));
    EXPECT_EQ(scope.user->boxes[0].buttons, mb::Critical);
    EXPECT_EQ(scope.user->boxes[0].prompt, refused(QStringLiteral("abc")));

    v = Value("12.5");
    EXPECT_TRUE(AcceptNumericEntry(v, 0));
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
    EXPECT_EQ(scope.user->boxes.size(), 2u);
}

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
