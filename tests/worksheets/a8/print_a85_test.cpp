// The A-8-5 print of one therapy letter: a golden print file, and the points of the layout that
// a golden file alone would not make plain.

#include "a85_report.h"
#include "support/golden.h"
#include "worksheets/a8/worksheet_a85.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;

namespace {

// Occupational therapy with one SNF-based agency, filled with the worked examples and
// calculated part by part.
struct A85Printed : Printing<A85Report> {
    A85Printed() : Printing<A85Report>(QStringList{"O"}, std::vector<double>{37.01}) {
        set("A85p1O", 1, {{1, 52}});
        set("A85p1O", 3, {{1, 10}});
        set("A85p1O", 5, {{1, 7}});
        set("A85p1O", 5.01, {{1, 3}});
        set("A85p1O", 7, {{1, 5.5}});
        const double hours[] = {100, 500, 100, 200, 40}, ahsea[] = {40, 38.5, 25.25, 12.10, 9.75};
        for (int c = 1; c <= 5; ++c) {
            set("A85p1O", 9, {{c, hours[c - 1]}});
            set("A85p1O", 10, {{c, ahsea[c - 1]}});
        }
        set("A85p5O", 47, {{1, 100}, {2, 50}, {3, 50}});
        set("A85p6O", 61, {{1, 500}});
        set("A85p6O", 64, {{1, 40000}});
        mark("A85p3O", 33);
        for (const QString& p : a85Parts("O")) calc(p);
    }
    // The column (from 1) where the text found in the line ends.
    static int endOf(const QString& line, const QString& text) {
        const int at = static_cast<int>(line.lastIndexOf(text));
        return at < 0 ? -1 : at + static_cast<int>(text.size());
    }
    static QString lineOf(const QStringList& lines, const QString& start) {
        for (const QString& l : lines)
            if (l.startsWith(start)) return l;
        return {};
    }
};

}  // namespace

TEST(A85Print, OccupationalGolden) {
    A85Printed r;
    PRINT_A85px("O", 0);
    const QStringList lines = r.lines("A85pxO");
    expectGolden(__FILE__, "A85pxO", lines);
    ASSERT_EQ(r.printer->jobs.size(), 1u);

    // Each part names itself in the page header: Part I first, Part IV on a page of its own.
    EXPECT_TRUE(lines.value(8).contains("Worksheet A-85 Part I Occupational Therapy")) << lines.value(8).toStdString();
    const int partFour = static_cast<int>(lines.indexOf(QRegularExpression(".*PART IV - .*")));
    ASSERT_GT(partFour, 15);
    EXPECT_TRUE(lines.value(partFour - 6).contains("Worksheet A-85 Part IV Occupational Therapy"));
    EXPECT_TRUE(lines.value(partFour - 14).startsWith(QChar(12)));
    EXPECT_EQ(lines.value(partFour - 4).trimmed(), "Reasonable Cost Determination");

    // Whole numbers end at column 102, cents at 105; Null cells print blank.
    EXPECT_EQ(r.endOf(r.lineOf(lines, "  1    Total number of weeks worked"), "52"), 102);
    EXPECT_EQ(r.endOf(r.lineOf(lines, "  7    Standard travel expense rate"), "5.50"), 105);
    const QString eleven = r.lineOf(lines, " 11    Standard travel allowance");
    EXPECT_TRUE(eleven.endsWith("12.63" + QString(26, ' '))) << eleven.toStdString();
    EXPECT_EQ(r.lineOf(lines, "  5.01 SNF-based H.H.A.").mid(89).trimmed(), "3");
    EXPECT_EQ(r.endOf(r.lineOf(lines, " 21    Weighted average rate"), "36.82"), 105);
    const int twenty = static_cast<int>(lines.indexOf(r.lineOf(lines, " 20    Total Allowance Amount")));
    EXPECT_EQ(r.endOf(lines.value(twenty), "28,195"), 102);
    EXPECT_EQ(lines.value(twenty + 1), QString(92, ' ') + QString(13, '='));
    // A chosen line shows its mark.
    EXPECT_FALSE(r.lineOf(lines, " 33    *Standard Travel Allowance").isEmpty());
    // Part VI ends with the rule under line 65.
    EXPECT_EQ(lines.last(), QString(92, ' ') + QString(10, '='));
}

TEST(A85Print, AppendsToAnOpenFileWithItsOwnPages) {
    A85Printed r;
    const QStringList lines = printedIntoOpenFile(*r.printer, [](int f) { PRINT_A85px("O", f); });
    EXPECT_EQ(lines.value(0), "before");
    EXPECT_TRUE(lines.value(1).startsWith(QChar(12)));
    EXPECT_EQ(lines.value(3).trimmed(), "In lieu of Form CMS 2088-92");
    EXPECT_EQ(lines.filter("PART VI - COMPUTATION OF THERAPY LIMITATION").size(), 1);
}
