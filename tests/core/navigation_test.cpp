/*
 * Checks which worksheet Next and Previous lead to, the tool tips for those steps, and when a step
 * opens a window. The fixture registers a fixed list of worksheets in a temporary report, and that
 * list, in display order, is also the expected answer. The tests step through it with
 * NextWorksheet, then kill worksheets, delete rows or swap the opener to see how navigation
 * responds.
 */
#include "core/navigation.h"
#include "core/registry.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace brevane;

namespace {

// The order here is the expected display order, so a worksheet added in the wrong place fails the
// walks. There are 51 names: 7, then 6 for A83, 5 for A84, 24 for A85 and 9 at the end.
QStringList everyWorksheet() {
    QStringList items{"A", "A1", "A3", "A31pA", "A31pB", "A31pC", "A82"};
    for (int p = 1; p <= 6; ++p) items << QStringLiteral("A83p%1").arg(p);
    for (int p = 1; p <= 5; ++p) items << QStringLiteral("A84p%1").arg(p);
    // The letter is the outer loop, so all six O parts come before the first P part.
    for (QChar t : QStringLiteral("OPRS"))
        for (int p = 1; p <= 6; ++p) items << QStringLiteral("A85p%1").arg(p) + t;
    items << "B" << "B1" << "C" << "D" << "G" << "Sp1" << "Sp3" << "Sp4" << "S1";
    return items;
}

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        MAKE_Worksheets();
        // Registered in another order than they are shown, with support tables beside them.
        QStringList items = everyWorksheet();
        std::reverse(items.begin(), items.end());
        // The calc level is dereferenced unchecked, so each name in everyWorksheet() needs a
        // registered one.
        for (const QString& i : items) EditWorksheets(i, QStringLiteral("Make"), *RegisteredCalcLevel(i));
        EditWorksheets(QStringLiteral("CostCenters"), QStringLiteral("Make"), 999);
        EditWorksheets(QStringLiteral("HeaderLines"), QStringLiteral("Make"), 999);
    }
    // Feeds each answer back in as the next starting point until an empty one marks the end. The
    // starting worksheet itself is not in the result, which is why callers compare against lists
    // without it.
    QStringList walk(const QString& kind, const QString& from, bool previous) {
        QStringList out;
        QString item = from;
        while (!(item = NextWorksheet(kind + QStringLiteral(" Worksheet ") + item, previous)).isEmpty()) {
            out << item;
            // Stops a walk that goes round in a circle; a correct one has at most 50 steps.
            if (out.size() > 100) break;
        }
        return out;
    }
    test::TempReport report;
};

}  // namespace

TEST_F(NavigationTest, ViewWindowsWalkEveryWorksheetInDisplayNameOrder) {
    const QStringList all = everyWorksheet();
    EXPECT_EQ(walk(QStringLiteral("View"), QStringLiteral("A"), false), all.mid(1));
    QStringList backwards = all.mid(0, all.size() - 1);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(walk(QStringLiteral("View"), QStringLiteral("S1"), true), backwards);
}

TEST_F(NavigationTest, EditWindowsPassOverWorksheetsWithoutAnEditWindow) {
    QStringList expected;
    for (const QString& i : everyWorksheet())
        if (!HasNoEditWindow(i)) expected << i;
    // 51 less 19 leaves 32. The jumps below show some of the gaps: A83p1 to A83p5 passes over
    // three, and Sp1 to Sp4 passes over Sp3.
    EXPECT_EQ(expected.size(), everyWorksheet().size() - 3 - 2 - 12 - 2);
    EXPECT_EQ(walk(QStringLiteral("Edit"), QStringLiteral("A"), false), expected.mid(1));
    EXPECT_EQ(NextWorksheet(QStringLiteral("Edit Worksheet A83p1"), false), QStringLiteral("A83p5"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("EDIT Worksheet A83p5"), true), QStringLiteral("A83p1"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("Edit Worksheet A85p1O"), false), QStringLiteral("A85p5O"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("Edit Worksheet G"), true), QStringLiteral("D"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("Edit Worksheet Sp1"), false), QStringLiteral("Sp4"));
    // The ends: nothing before A, nothing after S-1.
    EXPECT_EQ(NextWorksheet(QStringLiteral("View Worksheet A"), true), QString());
    EXPECT_EQ(NextWorksheet(QStringLiteral("Edit Worksheet S1"), false), QString());
}

TEST_F(NavigationTest, KilledWorksheetsAreStillReached) {
    EditWorksheets(QStringLiteral("A3"), QStringLiteral("Kill"));
    report.scope.clock->advance(60);
    // This second Kill meets a worksheet already killed a minute earlier; A3 must still be reached
    // from both sides.
    EditWorksheets(QStringLiteral("A3"), QStringLiteral("Kill"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("View Worksheet A1"), false), QStringLiteral("A3"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("Edit Worksheet A31pA"), true), QStringLiteral("A3"));
}

TEST_F(NavigationTest, ToolTipsAndTheOpenFlag) {
    EXPECT_EQ(NavigationToolTip(QStringLiteral("Edit Worksheet A"), NextWorksheet(QStringLiteral("Edit Worksheet A"), false)),
              QStringLiteral("Open A-1 For Edit"));
    // Without A-8-3, A-8-4 and A-8-5, Next from the A-8-2 edit window passes over B.
    ws().db().exec(QStringLiteral("DELETE FROM Worksheets WHERE Item LIKE 'A83%' OR Item LIKE 'A84%' OR Item LIKE 'A85%'"));
    const QString next = NextWorksheet(QStringLiteral("Edit Worksheet A82"), false);
    EXPECT_EQ(NavigationToolTip(QStringLiteral("Edit Worksheet A82"), next), QStringLiteral("Open B-1 For Edit"));
    EXPECT_EQ(NextWorksheet(QStringLiteral("View Worksheet A82"), false), QStringLiteral("B"));

    const WorksheetOpener saved = worksheetOpener();
    QStringList opened;
    // The opener is shared state and this one holds a reference to a local list, so the saved one
    // must go back before the test ends.
    worksheetOpener() = [&](const QString& kind, const QString& item) { opened << kind + QLatin1Char('|') + item; };
    NextWorksheet(QStringLiteral("View Worksheet Sp4"), false, true);
    NextWorksheet(QStringLiteral("Edit Worksheet A"), true, true);  // none before A: nothing opens
    // A1 does follow A, but with the last argument false it is only looked up, so the list keeps
    // its single entry.
    NextWorksheet(QStringLiteral("Edit Worksheet A"), false, false);
    worksheetOpener() = saved;
    EXPECT_EQ(opened, QStringList{QStringLiteral("View|S1")});
}
