#include "core/line_key.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brevane;

// A line number reaches the key from a Currency column (exact), a Double column (the nearest
// binary fraction) or from SQL arithmetic (renumbering through 10000): every way gives one key.
TEST(LineKey, OneKeyForEveryWayANumberIsHeld) {
    struct Case {
        double number;
        LineKey key;
    };
    const Case cases[] = {
        {4.01, 401},                 {4.0099999999999998, 401}, {10004.02 - 10000, 402}, {4.01 + 10000.01 - 10000, 402},
        {17.1, 1710},                {65, 6500},                {0.29 * 100 / 100, 29},  {-0.01, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(lineKey(c.number), c.key) << c.number;
    EXPECT_EQ(lineKey(db::Value(4.01)), 401);
    EXPECT_EQ(lineKey(db::Value()), 0);

    // The whole line and the sub-line.
    EXPECT_EQ(lineKey(17.1) / 100, 17);
    EXPECT_EQ(lineKey(17.1) % 100, 10);
    EXPECT_EQ(lineOfKey(401), 4.01);

    EXPECT_TRUE(sameLineNumber(4.01, 10004.01 - 10000));
    EXPECT_FALSE(sameLineNumber(4.01, 4.02));
}

TEST(LineKey, ANumberWithMoreThanTwoDecimalsHasNoExactKey) {
    EXPECT_EQ(exactLineKey(10004.02 - 10000), 402);
    EXPECT_EQ(exactLineKey(43.99), 4399);
    EXPECT_EQ(exactLineKey(4.015), std::nullopt);
    EXPECT_EQ(exactLineKey(4.001), std::nullopt);
}

// The key, the rounding and the two-decimal rule are one: a number's key is its rounded
// number's key, even for a half the binary fraction holds just below (4.005 is
// 4.00499999999999989...), and a number has a key exactly when it has no extra decimals, a
// Double's last bits aside, but not a Currency's fourth decimal.
TEST(LineKey, TheKeyTheRoundingAndTheTwoDecimalRuleAgree) {
    EXPECT_EQ(lineKey(4.005), 401);
    EXPECT_EQ(lineKey(-4.005), -401);
    EXPECT_EQ(lineOfKey(lineKey(4.005)), RoundHalfAway(4.005, 2));

    struct Case {
        double number;
        std::optional<LineKey> key;
    };
    const Case cases[] = {
        {4.01, 401},       {4.01 + 5e-7, 401},  {10004.02 - 10000, 402}, {4.0101, std::nullopt},
        {4.0001, std::nullopt}, {4.005, std::nullopt}, {-0.01, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exactLineKey(c.number), c.key) << c.number;
        EXPECT_EQ(HasNoExtraDecimals(c.number, 2), c.key.has_value()) << c.number;
    }
}

// A number beyond every line (1e300, which only another program can have stored; infinity; no
// number at all) has no key and no exact key: its key lies beyond every line's on its side of
// zero, made without a conversion past what a key holds.
TEST(LineKey, ANumberBeyondEveryLineHasNone) {
    for (const double n : {1e300, -1e300, 2e19, -9e16, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        EXPECT_FALSE(hasLineKey(n)) << n;
        EXPECT_EQ(exactLineKey(n), std::nullopt) << n;
    }
    EXPECT_EQ(lineKey(1e300), kBeyondEveryKey);
    EXPECT_EQ(lineKey(HUGE_VAL), kBeyondEveryKey);
    EXPECT_EQ(lineKey(-2e19), -kBeyondEveryKey);
    EXPECT_EQ(lineKey(std::nan("")), 0);
    // The largest numbers that have one keep their hundredths.
    EXPECT_TRUE(hasLineKey(8.9e16));
    EXPECT_EQ(lineKey(8.9e16), 8'900'000'000'000'000'000);
    EXPECT_EQ(lineKey(-1e16), -1'000'000'000'000'000'000);
    EXPECT_LT(lineKey(8.9e16), kBeyondEveryKey);
}
