// The A-8 prints: a golden print file per worksheet, and the points of the layout that a
// golden file alone would not make plain.

#include "a8_report.h"
#include "support/golden.h"
#include "worksheets/a8/worksheet_a83.h"
#include "worksheets/a8/worksheet_a84.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;

namespace {

// A-8-3 filled with the worked examples and calculated part by part.
struct A83Printed : Printing<A8Report> {
    A83Printed() : Printing<A8Report>(a83Parts()) {
        set("A83p1", 1, {{1, 52}});
        set("A83p1", 3, {{1, 100}});
        set("A83p1", 4, {{1, 50}});
        set("A83p1", 7, {{1, 0.35}});
        set("A83p1", 8, {{1, 0.5}});
        set("A83p1", 9, {{1, 100}, {2, 400}, {3, 200}, {4, 50}});
        set("A83p1", 10, {{1, 30.123}, {2, 25.555}, {3, 18.5}, {4, 10.25}});
        set("A83p5", 39, {{1, 100}, {2, 50}, {3, 50}});
        set("A83p6", 53, {{1, 2000.5}});
        set("A83p6", 54, {{1, 500.25}});
        set("A83p6", 56, {{1, 60000}});
        for (const QString& p : a83Parts()) calc(p);
    }
};

// A-8-4 filled with the worked examples and calculated part by part.
struct A84Printed : Printing<A8Report> {
    A84Printed() : Printing<A8Report>(a84Parts()) {
        set("A84p1", 1, {{1, 52}});
        set("A84p1", 3, {{1, 100}});
        set("A84p1", 6, {{1, 21.25}});
        set("A84p1", 7, {{1, 100}, {4, 500}, {7, 50}});
        set("A84p1", 8, {{1, 30}, {4, 25.5}, {5, 22}, {6, 18.4}, {7, 10}, {8, 8}});
        set("A84p4", 29, {{1, 100}, {2, 50}, {4, 30}, {5, 20}});
        set("A84p5", 42, {{1, 500}});
        set("A84p5", 43, {{1, 300}});
        set("A84p5", 45, {{1, 30000}});
        for (const QString& p : a84Parts()) calc(p);
    }
};

// The pages of a print file: the line index of each form feed.
std::vector<int> pageStarts(const QStringList& lines) {
    std::vector<int> out;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QChar(12))) out.push_back(i);
    return out;
}

}  // namespace

TEST(A8Print, A84Golden) {
    A84Printed r;
    PRINT_A84(0);
    const QStringList lines = r.lines("A84");
    expectGolden(__FILE__, "A84", lines);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    // Parts I to III on the first page; Part IV begins the second, which is ", continued".
    const auto pages = pageStarts(lines);
    ASSERT_EQ(pages.size(), 2u);
    const int partFour = static_cast<int>(lines.indexOf("PART IV - OVERTIME COMPUTATION"));
    EXPECT_GT(partFour, pages[1]);
    EXPECT_LT(static_cast<int>(lines.indexOf(QRegularExpression("^PART III - .*"))), pages[1]);
    EXPECT_TRUE(lines[pages[1] + 2].contains("2088-92, continued"));
    // Part IV: the rates with three decimals and no separator, the costs with separators; a
    // Null total is blank.
    auto f13 = [](const QString& t) { return QString(13 - t.size(), ' ') + t; };
    const QString label30 = QString("Overtime rate").leftJustified(52);
    EXPECT_TRUE(lines.contains(" 30    " + label30 + f13("38.000") + f13("33.000") + f13("28.000") + f13("15.000") +
                               f13("12.000") + f13("")));
    const QString label31 = QString("Total overtime").leftJustified(52);
    EXPECT_TRUE(lines.contains(" 31    " + label31 + f13("3,800") + f13("1,650") + f13("0") + f13("450") + f13("240") +
                               f13("")));
}

TEST(A8Print, A83Golden) {
    A83Printed r;
    PRINT_A83(0);
    const QStringList lines = r.lines("A83");
    expectGolden(__FILE__, "A83", lines);
    ASSERT_EQ(r.printer->jobs.size(), 1u);

    // The title centred on column 69: 42 characters start at column 48, 69 at column 35.
    EXPECT_TRUE(lines.contains(QString(47, ' ') + "Reasonable Cost Determination for Physical"));
    EXPECT_TRUE(lines.contains(QString(34, ' ') +
                               "Complete this worksheet for services provided prior to April 10, 1998"));
    // A whole line number stands flush with the point of its sub-line; a Null amount is blank.
    const QString nullZeroZeroNull = QString(13, ' ') + QString(12, ' ') + "0" + QString(12, ' ') + "0" + QString(13, ' ');
    EXPECT_TRUE(lines.contains(" 12    Number of travel hours - Provider site" + QString(18, ' ') + nullZeroZeroNull));
    EXPECT_TRUE(lines.contains(" 12.01 Number of travel hours - Provider offsite" + QString(15, ' ') + nullZeroZeroNull));
}

TEST(A8Print, AppendsToAnOpenFileAndPassesOverAMissingPart) {
    A83Printed r;
    r.db().dropTable("A83p4");
    const QStringList lines = printedIntoOpenFile(*r.printer, [](int f) { PRINT_A83(f); });
    // Its own first page, without ", continued", after what the caller wrote.
    EXPECT_EQ(lines.value(0), "before");
    EXPECT_TRUE(lines.value(1).startsWith(QChar(12)));
    EXPECT_EQ(lines.value(3).trimmed(), "In lieu of Form CMS 2088-92");
    EXPECT_TRUE(lines.filter("PART IV").isEmpty());
    EXPECT_EQ(lines.filter("PART V - OVERTIME COMPUTATION").size(), 1);
    ASSERT_FALSE(r.n.r.scope.user->boxes.empty());
    EXPECT_EQ(r.n.r.scope.user->boxes.back().title, "Warning: Worksheet A83p4 Missing");
}
