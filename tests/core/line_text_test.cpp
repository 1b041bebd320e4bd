#include "core/line_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace brevane;

// Each form of a line or cost-center number, from its key: a whole line, a sub-line with one
// significant decimal and with two, line 0 and a number below it.
TEST(LineText, EachFormFromTheKey) {
    struct Case {
        LineKey key;
        const char* message;
        const char* ecr;
        const char* print;
        const char* window;
    };
    const Case cases[] = {
        {400, "4", "4", "4   ", "4.00"},         {401, "4.01", "4.01", "4.01", "4.01"},
        {1710, "17.1", "17.10", "17.10", "17.10"}, {6400, "64", "64", "64   ", "64.00"},
        {0, "0", "0", "0   ", "0.00"},            {-150, "-1.5", "-1.50", "-1.50", "-1.50"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LineMessageText(c.key), c.message) << c.key;
        EXPECT_EQ(LineEcrText(c.key), c.ecr) << c.key;
        EXPECT_EQ(LinePrintText(c.key), c.print) << c.key;
        EXPECT_EQ(LineWindowText(c.key), c.window) << c.key;
    }
    // A Double column's 4.0099999 is the same line in every form.
    EXPECT_EQ(LineWindowText(lineKey(4.0099999999999998)), "4.01");
}

TEST(LineText, AnyNumberInAMessage) {
    EXPECT_EQ(NumberText(-0.0), "0");
    EXPECT_EQ(NumberText(30.015), "30.015");
    EXPECT_EQ(NumberText(-200), "-200");
    EXPECT_EQ(NumberText(db::Value()), "");
    EXPECT_EQ(NumberText(db::Value("12.50")), "12.5");
    EXPECT_EQ(NumberText(db::Value("n/a")), "n/a");
}

// A number stored as a line or cost-center number is told as its line where it has a key, and as
// it is stored where it has none; a key's text is made without a sign's overflow, the least key's too.
TEST(LineText, AStoredNumberBeyondEveryLineAsItIsStored) {
    EXPECT_EQ(StoredLineText(4.0099999999999998), "4.01");
    EXPECT_EQ(StoredLineText(17.1), "17.1");
    EXPECT_EQ(StoredLineText(1e300), "1e+300");
    EXPECT_EQ(StoredLineText(-2e19), "-2e+19");
    EXPECT_EQ(LineWindowText(std::numeric_limits<LineKey>::min()), "-92233720368547758.08");
    EXPECT_EQ(LineMessageText(-kBeyondEveryKey), "-90000000000000000");
}
