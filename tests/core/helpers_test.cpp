/*
 * Checks the rounding, null-substitution, comparison and lookup helpers, then how the working
 * state splits a path and what outlives a close. The arithmetic cases call the helpers with plain
 * values and need no set-up. The others first build a scope or temporary report, because those
 * helpers take no report or window list as an argument and read the shared state instead. That
 * object must therefore stay alive until the last check.
 */
#include "core/helpers.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "support/fixtures.h"
#include "support/helpers_for_tests.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brevane;
using db::Value;

TEST(Helpers, RoundHalfAway) {
    struct Case {
        Value v;
        int decimals;
        Value expected;
    };
    // Halves go away from zero, so -2.5 gives -3. The double 1.005 lies just below the half, yet
    // must give 1.01, which plain scaling and rounding would miss. Negative decimals round left of
    // the point: 1250 at -2 is 12.5 hundreds, hence 1300. Numeric text is converted, while null
    // and other text give null.
    const Case cases[] = {
        {2.5, 0, 3.0},      {-2.5, 0, -3.0},    {2.345, 2, 2.35},        {1.005, 2, 1.01},
        {-1.4, 0, -1.0},    {1250, -2, 1300.0}, {Value(), 2, Value()},   {"abc", 0, Value()},
        {"2.5", 0, 3.0},    {-2.345, 2, -2.35}, {1249.99, -2, 1200.0},   {0.0, 2, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfAway(c.v, c.decimals), c.expected) << c.v.debugText().toStdString() << " at "
                                                               << c.decimals;
}

TEST(Helpers, NullSubstitutesAndMaxMin) {
    EXPECT_EQ(NzNumber(Value()), Value(0));
    EXPECT_EQ(NzNumber(Value(), 7), Value(7));
    EXPECT_EQ(NzText(Value()), Value(QString()));
    // Only null is replaced: a stored zero, or an empty text on the next line, keeps its place
    // over the substitute.
    EXPECT_EQ(NzNumber(Value(0.0), 7), Value(0.0));
    EXPECT_EQ(NzText(Value(QString()), "x"), Value(QString()));
    EXPECT_EQ(Nz(Value(), "none"), Value("none"));

    // A null operand is passed over, so the result is null only when both are.
    EXPECT_EQ(MaxOf(Value(), 5), Value(5));
    EXPECT_EQ(MaxOf(5, Value()), Value(5));
    EXPECT_TRUE(MaxOf(Value(), Value()).isNull());
    EXPECT_EQ(MinOf(3, Value()), Value(3));
    EXPECT_EQ(MinOf(3, 2.5), Value(2.5));
    // On a tie the first operand is the answer.
    EXPECT_EQ(MaxOf(2, 2.0), Value(2));
    EXPECT_EQ(MinOf(2.0, 2), Value(2.0));
}

TEST(Helpers, HasNoExtraDecimalsAndFieldExists) {
    EXPECT_TRUE(HasNoExtraDecimals(1.23, 2));
    EXPECT_FALSE(HasNoExtraDecimals(1.235, 2));
    EXPECT_TRUE(HasNoExtraDecimals(100, 0));
    EXPECT_TRUE(FieldExists(QStringList{"LineNum", "CCNum"}, "ccnum"));
    EXPECT_FALSE(FieldExists(QStringList{"LineNum", "CCNum"}, "CCName"));
}

TEST(Helpers, FormIsLoadedIgnoresCase) {
    test::ServicesScope scope;
    scope.windows->names = {"frmMain", "frmEditA1"};
    EXPECT_TRUE(FormIsLoaded("FRMEDITA1"));
    EXPECT_FALSE(FormIsLoaded("frmViewA1"));
}

TEST(Helpers, ProviderTypeText) {
    test::TempReport r;
    r.db().exec("CREATE TABLE Sp1 (LineNum CURRENCY, Col_4 TEXT(10))");
    EXPECT_EQ(ProviderTypeText(false), QString());  // no line 2
    r.db().exec("INSERT INTO Sp1 (LineNum, Col_4) VALUES (2, '0')");
    EXPECT_EQ(ProviderTypeText(false), QString());
    // The two lists differ in wording as well as case, so neither can be derived from the other.
    // Code t is at index t - 1.
    const char* upper[] = {"REHABILITATION PROVIDER", "PUBLIC HEALTH PROVIDER", "CLINIC PROVIDER",
                           "OUTPATIENT REHAB. PROVIDER", "MENTAL HEALTH PROVIDER"};
    const char* mixed[] = {"Rehabilitation Agency Provider", "Public Health Agency Provider", "Clinic Provider",
                           "Outpatient Rehabilitation Provider", "Mental Health Provider"};
    for (int t = 1; t <= 5; ++t) {
        r.db().exec("UPDATE Sp1 SET Col_4 = ?", {QString::number(t)});
        EXPECT_EQ(ProviderTypeText(false), QString::fromLatin1(upper[t - 1]));
        EXPECT_EQ(ProviderTypeText(true), QString::fromLatin1(mixed[t - 1]));
    }
    r.db().exec("UPDATE Sp1 SET Col_4 = NULL");
    EXPECT_EQ(ProviderTypeText(true), QString());
}

TEST(WorkingState, PathPartsAndClose) {
    test::TempReport r;
    auto& s = ws();
    s.setPath("/home/prep/reports/Mercy 2026.CRF");
    EXPECT_EQ(s.CrfFolder, QStringLiteral("/home/prep/reports"));
    EXPECT_EQ(s.CrfFileTitle, QStringLiteral("Mercy 2026.CRF"));
    // A file directly under the root keeps the slash as its folder, not an empty text.
    EXPECT_EQ(folderOfPath("/Home.CRF"), QStringLiteral("/"));
    s.ProviderNumber = "12-3456";
    EXPECT_TRUE(s.isOpen());
    r.close();
    EXPECT_FALSE(s.isOpen());
    // Closing ends the open state but leaves the provider number readable.
    EXPECT_EQ(s.ProviderNumber, QStringLiteral("12-3456"));
}
