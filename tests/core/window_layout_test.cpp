#include "core/window_layout.h"

#include <gtest/gtest.h>

using namespace brevane;

TEST(WindowLayout, WholeSendsHalvesToTheEvenNeighbour) {
    EXPECT_EQ(whole(2.5), 2);
    EXPECT_EQ(whole(3.5), 4);
    EXPECT_EQ(whole(-2.5), -2);
    EXPECT_EQ(whole(1482.5), 1482);
    EXPECT_EQ(whole(2.6), 3);
}

namespace {
FormMetrics withPictureButtons(double outerW, double outerH, double clientW, double clientH) {
    FormMetrics m;
    m.outerWidth = outerW;
    m.outerHeight = outerH;
    m.clientWidth = clientW;
    m.clientHeight = clientH;
    m.stripHeight = 375;
    m.previousWidth = 615;
    m.nextWidth = 615;
    return m;
}
}  // namespace

TEST(WindowLayout, MinimumSizesRaiseTheWindowAndStop) {
    FormMetrics m = withPictureButtons(5000, 5000, 5000, 5000);
    FormLayout edit = LayoutEditForm(m);
    EXPECT_EQ(edit.action, FormLayout::Action::RaiseWidth);
    EXPECT_EQ(edit.newOuterWidth, 8850);
    EXPECT_TRUE(edit.buttons.empty());
    FormLayout view = LayoutViewForm(m);
    EXPECT_EQ(view.newOuterWidth, 8040);

    m.previousWidth.reset();
    m.nextWidth.reset();
    EXPECT_EQ(LayoutEditForm(m).newOuterWidth, 7620);
    EXPECT_EQ(LayoutViewForm(m).newOuterWidth, 6810);

    // Wide enough but too low: the height is raised to 1210.
    FormMetrics low = withPictureButtons(8850, 1209, 8850, 1000);
    FormLayout l = LayoutEditForm(low);
    EXPECT_EQ(l.action, FormLayout::Action::RaiseHeight);
    EXPECT_EQ(l.newOuterHeight, 1210);
    EXPECT_EQ(LayoutEditForm(withPictureButtons(8850, 1210, 8850, 1210)).action, FormLayout::Action::Place);

    FormMetrics minimized = m;
    minimized.minimized = true;
    EXPECT_EQ(LayoutEditForm(minimized).action, FormLayout::Action::Nothing);
}

TEST(WindowLayout, ViewButtonsShareTheStripBetweenThePictureButtons) {
    // The border makes the outer width 8120, above the minimum of 8040.
    const FormLayout l = LayoutViewForm(withPictureButtons(8120, 4000, 8000, 3000));
    ASSERT_EQ(l.action, FormLayout::Action::Place);
    ASSERT_EQ(l.buttons.size(), 4u);
    // whole(5930 / 4) = 1482, the half going to the even neighbour; the first at 615 + 240.
    const double lefts[] = {855, 2457, 4059, 5661};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.buttons[i].left, lefts[i]) << i;
        EXPECT_EQ(l.buttons[i].width, 1482) << i;
    }
    EXPECT_EQ(*l.previousLeft, 0);
    EXPECT_EQ(*l.nextLeft, 7385);
    EXPECT_EQ(l.gridHeight, 3000 - 375 - 160);
}

TEST(WindowLayout, EditButtonsAndTheWidthTheWindowSystemReports) {
    // whole((9000 - 480 - 1230 - 480) / 5) = 1362.
    FormLayout l = LayoutEditForm(withPictureButtons(9000, 4000, 9000, 3000));
    ASSERT_EQ(l.buttons.size(), 5u);
    EXPECT_EQ(l.buttons[0].left, 855);
    EXPECT_EQ(l.buttons[4].left, 855 + 4 * (1362 + 120));
    // A window system that holds widths in whole pixels of 15 twips reports 1365: the
    // following buttons are placed from that.
    l = LayoutEditForm(withPictureButtons(9000, 4000, 9000, 3000),
                       [](double t) { return whole(t / 15) * 15; });
    EXPECT_EQ(l.buttons[0].width, 1362);
    EXPECT_EQ(l.buttons[1].left, 855 + 1365 + 120);
    EXPECT_EQ(l.buttons[1].width, 1365);

    // Without picture buttons (the cost-center windows) the strip starts at 240.
    FormMetrics plain = withPictureButtons(8000, 4000, 8000, 3000);
    plain.previousWidth.reset();
    plain.nextWidth.reset();
    l = LayoutEditForm(plain);
    EXPECT_EQ(l.buttons[0].left, 240);
    EXPECT_EQ(l.buttons[0].width, 1408);  // (8000 - 960) / 5
    EXPECT_FALSE(l.previousLeft.has_value());
}

TEST(WindowLayout, GridHeightNeverNegativeAndWindowPutBackBelowTheTopEdge) {
    FormMetrics m = withPictureButtons(9000, 1300, 9000, 500);
    m.top = -300;
    FormLayout l = LayoutEditForm(m);
    EXPECT_EQ(l.gridHeight, 0);
    ASSERT_TRUE(l.newTop.has_value());
    EXPECT_EQ(*l.newTop, 0);
    m.maximized = true;
    EXPECT_FALSE(LayoutEditForm(m).newTop.has_value());
}

TEST(WindowLayout, FitFormToRows) {
    FitInput in;
    in.isEdit = true;
    in.outerHeight = 4000;
    in.gridHeight = 2500;
    in.rowHeight = 240;
    in.headerLines = 2;
    in.mainWindowTop = 1000;
    in.maxFormHeight = 12000;
    // Overhead = 4000 - 2500 + 250 + 2 x 240 = 2230; top 1000 + 700; limit 10300.
    struct Case {
        long long rows;
        bool edit;
        double menuBarBottom;
        double top, height;
    } cases[] = {
        {2, true, 0, 1700, 2230 + 4 * 240},      // room for four rows at least
        {10, true, 0, 1700, 2230 + 10 * 240},
        {100, true, 0, 1700, 2230 + 34 * 240},   // (10300 - 2230) / 240 = 33.6: 34 rows, 90 over the limit
        {10, false, 0, 2100, 2230 + 10 * 240},   // a view window sits 1100 below the main window
        // A menu bar reaching below top + 700 stays uncovered; the limit shrinks with the top:
        // (12000 - 2000 - 2230) / 240 = 32.4, 32 rows.
        {100, true, 2000, 2000, 2230 + 32 * 240},
        {10, false, 2000, 2100, 2230 + 10 * 240},
    };
    for (const auto& c : cases) {
        in.rowCount = c.rows;
        in.isEdit = c.edit;
        in.menuBarBottom = c.menuBarBottom;
        const FitResult r = FitFormToRows(in);
        EXPECT_TRUE(r.apply);
        EXPECT_EQ(r.top, c.top) << c.rows;
        EXPECT_EQ(r.height, c.height) << c.rows;
    }
    in.normalState = false;
    EXPECT_FALSE(FitFormToRows(in).apply);
}

namespace {
// Every character, the blank included, 60 twips wide: the blank b = 60 and q = 15.
double fixedWidth(const QString& s) { return 60.0 * static_cast<double>(s.size()); }
QString cr() { return QString(QChar(13)); }
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }
}  // namespace

TEST(WindowLayout, CaptionThatFitsIsCentredAtTheBottomOfTheHeader) {
    // Column 1200: room = 1200 - 2 x 60 = 1080; "Salaries" is 480 wide, 10 blanks to spare.
    EXPECT_EQ(WrapColumnCaption(fixedWidth, 1200, false, 3, {}, QStringLiteral("Salaries")),
              cr() + blanks(5) + QStringLiteral("Salaries") + cr());
    // The subtitle: (1080 - 60) / 60 = 17 blanks, whole(8.5) = 8 before it.
    EXPECT_EQ(WrapColumnCaption(fixedWidth, 1200, false, 3, QStringLiteral("1"), QStringLiteral("  Salaries ")),
              cr() + blanks(5) + QStringLiteral("Salaries") + cr() + blanks(8) + QStringLiteral("1"));
    // A right-aligned column takes its blanks on the right; a width of 1214 is brought down
    // to a multiple of a quarter blank (1200) first.
    EXPECT_EQ(WrapColumnCaption(fixedWidth, 1214, true, 2, QStringLiteral("1"), QStringLiteral("Salaries")),
              QStringLiteral("Salaries") + blanks(5) + cr() + QStringLiteral("1") + blanks(9));
}

TEST(WindowLayout, CaptionWrapsAtBlanksBreaksAtCarriageReturnsAndCutsLongWords) {
    // Column 900: room 780, 13 characters reach it. The line breaks at the last blank.
    EXPECT_EQ(WrapColumnCaption(fixedWidth, 900, false, 4, {}, QStringLiteral("Total Cost of Services")),
              cr() + blanks(2) + QStringLiteral("Total Cost") + cr() + blanks(1) + QStringLiteral("of Services") + cr());
    // A carriage return breaks even when the whole text would fit; one character shows.
    EXPECT_EQ(WrapColumnCaption(fixedWidth, 1200, false, 2, {}, QStringLiteral("A") + cr() + QStringLiteral("B")),
              blanks(8) + QStringLiteral("A") + cr() + blanks(8) + QStringLiteral("B") + cr());
    // Column 600: room 480, eight characters. A longer word is cut after the character
    // that reached the room, and the rest goes on.
    EXPECT_EQ(WrapColumnCaption(fixedWidth, 600, false, 2, {}, QStringLiteral("Reclass- ifications")),
              QStringLiteral("Reclass-") + cr() + QStringLiteral("ificatio") + cr() + blanks(3) + QStringLiteral("ns") + cr());
}
