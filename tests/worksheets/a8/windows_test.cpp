// The A-8 edit and view windows through their widgets: the lines shown, the cells that take
// entries, the decimals and checks of an entry, the headers, and the save before a window
// closes or a calculation runs.

#include "a8_report.h"
#include "support/window_tests.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

class A8Windows : public WorksheetWindowTest {
protected:
    explicit A8Windows(const QStringList& parts = a83Parts()) : r(parts) {}
    ~A8Windows() override {
        deleteWindows();
        WorksheetWindowHooks::recalculate = nullptr;
    }
    const std::vector<ScriptedUser::Box>& boxes() { return r.n.r.scope.user->boxes; }
    // The line numbers of a window's rows.
    static QString linesOf(WorksheetWindow* w) {
        QStringList out;
        for (int row = 0; row < w->model()->rowCount(); ++row) out << w->model()->value(row, 0).toString();
        return out.join(',');
    }
    // The amount columns' captions as shown, each as "subtitle caption" flattened.
    static QString captions(WorksheetWindow* w) {
        QStringList out;
        for (int c = 2; c < w->model()->columnCount(); ++c)
            out << w->model()->columnCaption(c).simplified();
        return out.join('|');
    }
    A8Report r;
};

}  // namespace

TEST_F(A8Windows, A83EditWindowsShowTheirEntryLinesAndOpenOnlyTheirCells) {
    auto* p1 = open("edit", "A83p1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->objectName(), "frmEditA83p1");
    EXPECT_EQ(p1->windowTitle(), "Edit Worksheet A83p1");
    EXPECT_EQ(linesOf(p1), "1,3,4,7,8,9,10");
    EXPECT_FALSE(p1->cmdAdd()->isEnabled());
    EXPECT_FALSE(p1->cmdDelete()->isEnabled());
    EXPECT_EQ(captions(p1), "Supervisors 1|Therapists 2|Assistants 3|Aides 4");
    // Lines below 9 take one value, under "Supervisors"; lines 9 and 10 a value per category.
    for (int row : {0, 4}) {
        EXPECT_TRUE(editable(p1, row, 2));
        EXPECT_FALSE(editable(p1, row, 3));
    }
    for (int c = 2; c <= 5; ++c) EXPECT_TRUE(editable(p1, 5, c)) << c;
    for (int row = 0; row < 7; ++row) EXPECT_FALSE(editable(p1, row, 0) || editable(p1, row, 1));

    auto* p5 = open("edit", "A83p5");
    EXPECT_EQ(linesOf(p5), "39,43");
    EXPECT_EQ(captions(p5), "Therapists 1|Assistants 2|Aides 3|Total 4");
    EXPECT_TRUE(editable(p5, 0, 4) && !editable(p5, 0, 5));
    EXPECT_TRUE(!editable(p5, 1, 2) && editable(p5, 1, 5));
    EXPECT_EQ(shown(p5, 1, 5), "2,080.00");

    auto* p6 = open("edit", "A83p6");
    EXPECT_EQ(linesOf(p6), "53,54,56");
    EXPECT_EQ(captions(p6), "Amount");
}

TEST_F(A8Windows, EntriesAreCheckedAndRoundedByLine) {
    struct Case {
        const char* item;
        double line;
        int column;
        const char* typed;
        const char* stored;  // Null: refused, the cell keeps 0
        const char* box;
    };
    const Case cases[] = {
        {"A83p1", 9, 2, "40.5", "41", "Entry Warning"},
        {"A83p1", 7, 2, "1.234", "1.23", "Entry Warning"},
        {"A83p1", 8, 2, "1.2345", "1.235", "Entry Warning"},
        {"A83p1", 10, 3, "25.555", "25.555", nullptr},
        {"A83p1", 1, 2, "abc", nullptr, "Entry Error"},
        {"A83p1", 3, 2, "", "0", nullptr},
        {"A83p5", 39, 3, "12.345", "12.35", "Entry Warning"},
        {"A83p6", 53, 2, "2000.1234", "2000.123", "Entry Warning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.typed);
        r.set(c.item, c.line, {{c.column - 1, 7}});
        auto* w = open("edit", c.item);
        const size_t before = boxes().size();
        const bool taken = enter(w, rowOf(w, c.line), c.column, c.typed);
        EXPECT_EQ(taken, c.stored != nullptr);
        ASSERT_TRUE(commit(w));
        EXPECT_EQ(r.cell(c.item, c.line, c.column - 1).toString(), c.stored ? c.stored : "7");
        if (c.box) {
            ASSERT_EQ(boxes().size(), before + 1);
            EXPECT_EQ(boxes().back().title, c.box);
        } else {
            EXPECT_EQ(boxes().size(), before);
        }
    }
}

TEST_F(A8Windows, ClosingSavesThePendingRow) {
    auto* w = open("edit", "A83p6");
    ASSERT_TRUE(enter(w, 2, 2, "60000"));
    EXPECT_EQ(r.cell("A83p6", 56).toInt(), 0);  // not yet written
    w->close();
    EXPECT_EQ(r.cell("A83p6", 56).toInt(), 60000);
}

// A row the database refuses is said, keeps the window open, and no calculation or view
// follows it.
TEST_F(A8Windows, AFailedSaveStopsRecalculateAndClose) {
    int calculated = 0;
    WorksheetWindowHooks::recalculate = [&] { ++calculated; };
    r.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON A83p6 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto* w = open("edit", "A83p6");
    ASSERT_TRUE(enter(w, 0, 2, "5"));
    w->cmdRecalculate()->click();
    EXPECT_EQ(calculated, 0);
    EXPECT_EQ(FindWorksheetForm("view", "A83p6"), nullptr);
    ASSERT_FALSE(boxes().empty());
    EXPECT_TRUE(boxes().back().prompt.contains("refused"));
    EXPECT_FALSE(w->close());
    EXPECT_EQ(FindWorksheetForm("edit", "A83p6"), w);

    r.db().exec("DROP TRIGGER refuse");
    w->cmdRecalculate()->click();
    EXPECT_EQ(calculated, 1);
    EXPECT_EQ(r.cell("A83p6", 53).toInt(), 5);
    EXPECT_NE(FindWorksheetForm("view", "A83p6"), nullptr);
}

TEST_F(A8Windows, A83ViewWindows) {
    auto* p1 = open<ViewWorksheetWindow>("view", "A83p1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->objectName(), "frmViewA83p1");
    EXPECT_EQ(linesOf(p1), "1,2,3,4,7,8,9,10,11");
    EXPECT_TRUE(p1->cmdOpenEdit()->isEnabled());
    EXPECT_TRUE(p1->cmdPrint()->isEnabled());
    for (int c = 0; c < p1->model()->columnCount(); ++c) EXPECT_FALSE(editable(p1, 0, c));

    for (const char* item : {"A83p2", "A83p3", "A83p4"}) {
        auto* v = open<ViewWorksheetWindow>("view", item);
        ASSERT_NE(v, nullptr) << item;
        EXPECT_FALSE(v->cmdOpenEdit()->isEnabled()) << item;
        EXPECT_EQ(captions(v), "Amount") << item;
    }
    EXPECT_EQ(linesOf(open<ViewWorksheetWindow>("view", "A83p4")), "28,29,30,31,32,33,34,35,36,37,38");
}

// Next and Previous of an edit window pass over the parts without one.
TEST_F(A8Windows, NextFromPartOneEditOpensPartFive) {
    auto* p1 = open("edit", "A83p1");
    EXPECT_EQ(p1->cmdNext()->toolTip(), "Open A-83  Part-5 For Edit");
    p1->cmdNext()->click();
    EXPECT_NE(FindWorksheetForm("edit", "A83p5"), nullptr);
}
