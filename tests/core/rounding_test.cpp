#include "core/db/currency.h"
#include "core/db/database.h"
#include "core/rounding.h"
#include "support/db_test_support.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;

// Every spelling of the half-away rule gives one result: the routine, Currency's four
// decimals, whole cents and SQL's round() over the numbers that statements make.
TEST(Rounding, HalfAwayIsOneRuleInEverySpelling) {
    test::TempReport r;
    auto& d = r.db();
    struct Case {
        double v;
        double twoDecimals;
        long long cents;
    };
    // 1.235 x 100 is 123.49999999999999 and 30.005 is held below its half: both still go up.
    const Case cases[] = {
        {1.235, 1.24, 124},  {-1.235, -1.24, -124},         {30.005, 30.01, 3001}, {12.344, 12.34, 1234},
        {4.01 + 10000.01 - 10000, 4.02, 402}, {10005.03 - 9999.99, 5.04, 504},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfAway(c.v, 2), c.twoDecimals) << c.v;
        EXPECT_EQ(Cents(c.v), c.cents) << c.v;
        EXPECT_EQ(test::CurrencyFromDouble(c.v).rounded(2).toDouble(), c.twoDecimals) << c.v;
        EXPECT_EQ(d.scalar(QStringLiteral("SELECT ") + SqlRoundHalfAway(QStringLiteral("?"), 2), {c.v}).toDouble(),
                  c.twoDecimals)
            << c.v;
    }
    EXPECT_EQ(test::CurrencyFromDouble(2.00005).units(), 20001);
    EXPECT_EQ(Cents(db::Value()), 0);
}

TEST(Rounding, HalfEvenSendsAnExactHalfToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(2.5, 0), 2);
    EXPECT_EQ(RoundHalfEven(3.5, 0), 4);
    EXPECT_EQ(RoundHalfEven(-2.5, 0), -2);
    EXPECT_EQ(RoundHalfEven(0.125, 2), 0.12);
    EXPECT_EQ(RoundHalfEven(0.375, 2), 0.38);
    EXPECT_EQ(RoundHalfAway(2.5, 0), 3);
    // Worksheet D adds 1e-8 before it rounds half to even: an exact half of an amount then
    // goes up, as 1234.5 does, while 1234.49 stays.
    EXPECT_EQ(RoundHalfEven(1234.5 + 1e-8, 0), 1235);
    EXPECT_EQ(RoundHalfEven(1234.49 + 1e-8, 0), 1234);
}
