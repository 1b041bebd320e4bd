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

// Fixture for the window tests. The report r is made before a test opens its first window and is
// used straight through its database, so a test can change a table behind an open window and see
// what the window does with it.
class A8Windows : public WorksheetWindowTest {
protected:
    explicit A8Windows(const QStringList& parts = a83Parts()) : r(parts) {}
    ~A8Windows() override {
        // The windows go first: r is a member, destroyed after this body has run, so no window is
        // left showing tables of a report that is gone.
        deleteWindows();
        // The hook is a static that outlives the fixture, and one test below stores a lambda
        // holding a reference to its local counter. Cleared here, it cannot be called from a later
        // test.
        WorksheetWindowHooks::recalculate = nullptr;
    }
    // A reference to the growing list, not a copy: boxes from earlier steps of a test stay in it,
    // so a check takes back() or compares the size with one noted before.
    const std::vector<ScriptedUser::Box>& boxes() { return r.n.r.scope.user->boxes; }
    // The amount columns' captions as shown, each as "subtitle caption" flattened.
    static QString captions(WorksheetWindow* w) {
        QStringList out;
        // Columns 0 and 1 come before the amounts. A column without a caption still adds an empty
        // item, so eight columns with only the first captioned read "Amount|||||||".
        for (int c = 2; c < w->model()->columnCount(); ++c)
            out << w->model()->columnCaption(c).simplified();
        return out.join('|');
    }
    struct Entry {
        const char* item;
        double line;
        int column;          // grid column: amount n is column n + 1
        const char* typed;
        const char* stored;  // Null: refused, the cell keeps the 7 it held
        const char* box;     // the box shown, if any
    };
    // Runs each case through the edit window and then reads the table, so that both the answer to
    // the typing and the stored value are checked. None of the expected values is 7, which lets
    // the 7 put in beforehand show that a refused entry left the cell alone.
    void checkEntries(const std::vector<Entry>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.item) + " " + c.typed);
            r.set(c.item, c.line, {{c.column - 1, 7}});
            auto* w = open("edit", c.item);
            // The 7 went into the table behind the window's back. Several cases use the same item,
            // whose window may be open from the case before, so the grid is loaded again before
            // typing.
            ASSERT_TRUE(w->SetGrd());
            const size_t before = boxes().size();
            const bool taken = enter(w, rowOf(w, c.line), c.column, c.typed);
            EXPECT_EQ(taken, c.stored != nullptr);
            // Committing must succeed after a refused entry too: a refusal leaves nothing pending
            // that would block the row.
            ASSERT_TRUE(commit(w));
            EXPECT_EQ(r.cell(c.item, c.line, c.column - 1).toString(), c.stored ? c.stored : "7");
            // Exactly one box per warned or refused entry, and none for one taken as typed; a
            // second box would fail the size check.
            if (c.box) {
                ASSERT_EQ(boxes().size(), before + 1);
                EXPECT_EQ(boxes().back().title, c.box);
            } else {
                EXPECT_EQ(boxes().size(), before);
            }
        }
    }
    A8Report r;
};

// The same helpers over the A-8-4 parts; only the list of tables made for the report differs.
class A84Windows : public A8Windows {
protected:
    A84Windows() : A8Windows(a84Parts()) {}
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

TEST_F(A8Windows, A83EntriesAreCheckedAndRoundedByLine) {
    checkEntries({
        {"A83p1", 9, 2, "40.5", "41", "Entry Warning"},
        {"A83p1", 7, 2, "1.234", "1.23", "Entry Warning"},
        {"A83p1", 8, 2, "1.2345", "1.235", "Entry Warning"},
        {"A83p1", 10, 3, "25.555", "25.555", nullptr},
        {"A83p1", 1, 2, "abc", nullptr, "Entry Error"},
        {"A83p1", 3, 2, "", "0", nullptr},
        {"A83p5", 39, 3, "12.345", "12.35", "Entry Warning"},
        {"A83p6", 53, 2, "2000.1234", "2000.123", "Entry Warning"},
    });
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
    // The trigger stops updates only, so the window still opens and reads its rows. Its text
    // "refused" has to come through to the box shown to the user.
    r.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON A83p6 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto* w = open("edit", "A83p6");
    ASSERT_TRUE(enter(w, 0, 2, "5"));
    w->cmdRecalculate()->click();
    EXPECT_EQ(calculated, 0);
    // A successful Recalculate opens the view window, as the end of this test shows; after a
    // failed save it must not appear.
    EXPECT_EQ(FindWorksheetForm("view", "A83p6"), nullptr);
    ASSERT_FALSE(boxes().empty());
    EXPECT_TRUE(boxes().back().prompt.contains("refused"));
    // Closing tries the same pending row again, meets the trigger again and so is turned down; the
    // window must still be found under its item.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(FindWorksheetForm("edit", "A83p6"), w);

    r.db().exec("DROP TRIGGER refuse");
    // The 5 is not typed a second time. It has to have survived both failed saves in the grid for
    // this one click to write it, calculate once and open the view.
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

// Column 9 is amount 8, and its -2.5 becoming -3 shows that halves move away from zero on the
// negative side as well. 1234.4 becoming 1234 shows that entries are rounded, not raised.
TEST_F(A84Windows, A84EntriesAreCheckedAndRoundedByLine) {
    checkEntries({
        {"A84p1", 8, 5, "12.3456", "12.346", "Entry Warning"},
        {"A84p1", 7, 3, "2.5", "3", "Entry Warning"},
        {"A84p1", 7, 9, "-2.5", "-3", "Entry Warning"},
        {"A84p1", 6, 2, "12.5", "12.5", nullptr},
        {"A84p1", 1, 2, "x1", nullptr, "Entry Error"},
        {"A84p4", 33, 7, "1950.5", "1951", "Entry Warning"},
        {"A84p5", 42, 2, "1234.4", "1234", "Entry Warning"},
    });
}

// Part I: one amount under "Amount" on lines 1 to 6, eight staff categories on lines 7 and 8;
// each line shows its own kind of number whatever line is current.
TEST_F(A84Windows, PartOneEditSwitchesHeadersAndKeepsEachLinesFormat) {
    r.set("A84p1", 6, {{1, 12.5}});
    r.set("A84p1", 7, {{1, 3}});
    r.set("A84p1", 8, {{4, 12.346}});
    auto* w = open("edit", "A84p1");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "frmEditA84p1");
    EXPECT_EQ(linesOf(w), "1,3,4,5,6,7,8");
    const QString amountHeader = "Amount|||||||";
    const QString staffHeader = "Registered Supervisors 1|Certified Supervisors 2|Nonregistered Noncertified "
                                "Supervisors 3|Registered Therapists 4|Certified Therapists 5|Nonregistered "
                                "Noncertified Therapists 6|Aides 7|Trainees 8";
    EXPECT_EQ(captions(w), amountHeader);
    w->grd()->setCurrentCell(rowOf(w, 7), 2);
    EXPECT_EQ(captions(w), staffHeader);
    w->grd()->setCurrentCell(rowOf(w, 6), 2);
    EXPECT_EQ(captions(w), amountHeader);

    w->grd()->setCurrentCell(rowOf(w, 7), 2);
    EXPECT_EQ(shown(w, rowOf(w, 8), 5), "12.346");
    EXPECT_EQ(shown(w, rowOf(w, 7), 2), "3");
    EXPECT_EQ(shown(w, rowOf(w, 6), 2), "12.500");

    EXPECT_FALSE(editable(w, rowOf(w, 4), 5));
    EXPECT_TRUE(editable(w, rowOf(w, 7), 5));
    EXPECT_TRUE(editable(w, rowOf(w, 4), 2));

    auto* p4 = open("edit", "A84p4");
    EXPECT_EQ(linesOf(p4), "29,33");
    EXPECT_EQ(captions(p4), "Registered Therapists 1|Certified Therapists 2|Other Therapists 3|Aides 4|Trainees 5|Total 6");
    EXPECT_TRUE(editable(p4, 0, 6) && !editable(p4, 0, 7));
    EXPECT_TRUE(!editable(p4, 1, 6) && editable(p4, 1, 7));
    // No decimals here, while the same figure in A-8-3 Part V is shown as 2,080.00.
    EXPECT_EQ(shown(p4, 1, 7), "2,080");
    EXPECT_EQ(linesOf(open("edit", "A84p5")), "42,43,45");
}

TEST_F(A84Windows, ViewWindows) {
    auto* p1 = open<ViewWorksheetWindow>("view", "A84p1");
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(linesOf(p1), "1,2,3,4,5,6,7,8,9");
    // The header of the first line from the start.
    EXPECT_EQ(captions(p1), "Amount|||||||");
    // The view switches its header with the current line too, although none of its cells can be
    // edited.
    p1->grd()->setCurrentCell(rowOf(p1, 9), 3);
    EXPECT_TRUE(captions(p1).startsWith("Registered Supervisors 1|"));
    EXPECT_TRUE(p1->cmdOpenEdit()->isEnabled());

    // The line lists follow on from one part to the next, 10 to 22, 23 to 28, 29 to 38 and 39 to
    // 46, so a line shown in the wrong part fails in one list or the other.
    const struct {
        const char* item;
        const char* lines;
        bool edit;
    } views[] = {{"A84p2", "10,11,12,13,14,15,16,17,18,19,20,21,22", false},
                 {"A84p3", "23,24,25,26,27,28", false},
                 {"A84p4", "29,30,31,32,33,34,35,36,37,38", true},
                 {"A84p5", "39,40,41,42,43,44,45,46", true}};
    for (const auto& v : views) {
        auto* w = open<ViewWorksheetWindow>("view", v.item);
        ASSERT_NE(w, nullptr) << v.item;
        EXPECT_EQ(linesOf(w), v.lines);
        EXPECT_EQ(w->cmdOpenEdit()->isEnabled(), v.edit) << v.item;
        for (int c = 0; c < w->model()->columnCount(); ++c) EXPECT_FALSE(editable(w, 0, c));
    }
    EXPECT_EQ(captions(open<ViewWorksheetWindow>("view", "A84p2")), "Amount 1");
}

TEST_F(A84Windows, NextFromPartOneEditOpensPartFour) {
    auto* p1 = open("edit", "A84p1");
    EXPECT_EQ(p1->cmdNext()->toolTip(), "Open A-84  Part-4 For Edit");
    p1->cmdNext()->click();
    EXPECT_NE(FindWorksheetForm("edit", "A84p4"), nullptr);
    // Previous is checked from the other side: from Part V it also has to land on Part IV, the
    // nearest part with an edit window.
    auto* p5 = open("edit", "A84p5");
    EXPECT_EQ(p5->cmdPrevious()->toolTip(), "Open A-84  Part-4 For Edit");
}
