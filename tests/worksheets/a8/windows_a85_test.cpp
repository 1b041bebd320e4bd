// The A-8-5 windows through their widgets: a window per therapy letter, the lines and cells
// of the edit windows with Part I's caps, the save before a window closes, and the choice of
// line in the Part IV view window.

#include "a85_report.h"
#include "shell/calc_all.h"
#include "support/window_tests.h"
#include "worksheets/a8/windows/a85_windows.h"

#include <QAction>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevane;
using namespace brevane::test;
using db::Value;

namespace {

class A85Windows : public WorksheetWindowTest {
protected:
    // Recalculate runs the whole-report calculation, which reloads the open windows.
    A85Windows() : r({"O", "P"}, {37.01, 37.02}) {
        WorksheetWindowHooks::recalculate = [] {
            CalcAllSurroundings around;
            around.refreshOpenForms = [] { RefreshOpenForms(true); };
            CalcAll(around);
        };
    }
    ~A85Windows() override {
        deleteWindows();
        WorksheetWindowHooks::recalculate = nullptr;
    }
    const std::vector<ScriptedUser::Box>& boxes() { return r.n.r.scope.user->boxes; }
    // The amount columns' captions, blanks and line breaks left out.
    static QString captions(WorksheetWindow* w) {
        QStringList out;
        for (int c = 2; c < w->model()->columnCount(); ++c)
            out << w->model()->columnCaption(c).remove(QRegularExpression("\\s"));
        return out.join('|');
    }
    // The labels of the Part IV rows that carry the mark.
    QString marked(const QString& table) {
        return rowsText(r.db(), "SELECT LineNum FROM " + table + " WHERE LineLabel LIKE '*%' ORDER BY LineNum");
    }
    A85Report r;
};

}  // namespace

TEST_F(A85Windows, EachLetterHasWindowsOfItsOwn) {
    auto* o = open("edit", "A85p1O");
    auto* p = open("edit", "A85p1P");
    ASSERT_TRUE(o && p);
    EXPECT_NE(o, p);
    EXPECT_EQ(o->objectName(), "frmEditA85p1x");
    EXPECT_EQ(p->objectName(), "frmEditA85p1x");
    EXPECT_EQ(o->windowTitle(), "Edit Worksheet A85p1O");
    auto* viewO = open<ViewWorksheetWindow>("view", "A85p1O");
    auto* viewP = open<ViewWorksheetWindow>("view", "A85p1P");
    ASSERT_TRUE(viewO && viewP);
    EXPECT_EQ(viewO->objectName(), "frmViewA85p1x");

    // A row written in the O window reaches the O table and the O view only.
    ASSERT_TRUE(enter(o, rowOf(o, 1), 2, "52"));
    ASSERT_TRUE(commit(o));
    EXPECT_EQ(r.cell("A85p1O", 1).toInt(), 52);
    EXPECT_EQ(r.cell("A85p1P", 1).toInt(), 0);
    EXPECT_EQ(shown(viewO, rowOf(viewO, 1), 2), "52");
    EXPECT_EQ(shown(viewP, rowOf(viewP, 1), 2), "0");
    // Asking again for an open window brings that one forward: no second window.
    OpenWorksheetForm("view", "A85p1O");
    EXPECT_EQ(FindWorksheetForm("view", "A85p1O"), viewO);
    EXPECT_EQ(loadedWindows().size(), 4);
}

TEST_F(A85Windows, PartOneEditShowsItsEntryLinesWithHeadersByLine) {
    auto* w = open("edit", "A85p1O");
    EXPECT_EQ(linesOf(w), "1,3,4,5,5.01,5.02,6,6.01,6.02,7,8,9,10,12,12.01,13,13.01");
    EXPECT_FALSE(w->cmdAdd()->isEnabled());
    EXPECT_FALSE(w->cmdDelete()->isEnabled());
    EXPECT_EQ(w->grd()->headerLines(), 2);
    // Lines 1 to 8 and their sub-lines: one amount; from line 9: a value per staff category.
    w->grd()->setCurrentCell(rowOf(w, 8), 2);
    EXPECT_EQ(captions(w), "Amount||||");
    w->grd()->setCurrentCell(rowOf(w, 9), 2);
    EXPECT_EQ(captions(w), "Supervisors1|Therapists2|Assistants3|Aides4|Trainees5");
    w->grd()->setCurrentCell(rowOf(w, 5.01), 2);
    EXPECT_EQ(captions(w), "Amount||||");

    for (int c = 2; c <= 6; ++c) EXPECT_TRUE(editable(w, rowOf(w, 9), c)) << c;
    for (int c = 2; c <= 6; ++c) EXPECT_EQ(editable(w, rowOf(w, 12.01), c), c <= 4) << c;
    for (int c = 2; c <= 6; ++c) EXPECT_EQ(editable(w, rowOf(w, 5.01), c), c == 2) << c;
    EXPECT_FALSE(editable(w, 0, 0) || editable(w, 0, 1));
}

// An entry is checked for its digits by line, then Part I's rates for their caps.
TEST_F(A85Windows, EntriesAreCheckedByLineAndPartOnesRatesByTheirCaps) {
    const QString over10 = "'].  The cell you're attempting to input or modify only accepts values less than $10.00.  "
                           "Your entry or modification is being discarded.";
    const QString over1 = "'].  The cell you're attempting to input or modify only accepts values less than $1.00.  "
                          "Your entry or modification is being discarded.  Select OK to continue.";
    struct Case {
        const char* item;
        double line;
        int column;
        const char* typed;
        const char* stored;  // Null: refused, the cell keeps 7
        QStringList boxes;   // titles
        QString capText;     // the cap message, when refused for it
    };
    const QString cap = "Error: Invalid Numeric Entry";
    const std::vector<Case> cases = {
        {"A85p1O", 7, 2, "9.99", "9.99", {}, {}},
        {"A85p1O", 7, 2, "10", nullptr, {cap}, "You're attempting to enter invalid data ['10" + over10},
        {"A85p1O", 7, 2, "9.999", nullptr, {"Entry Warning", cap}, "You're attempting to enter invalid data ['10" + over10},
        {"A85p1O", 7, 2, "-5", "-5", {}, {}},
        {"A85p1O", 8, 2, "0.99", "0.99", {}, {}},
        {"A85p1O", 8, 2, "1", nullptr, {cap}, "You're attempting to enter invalid data ['1" + over1},
        {"A85p1O", 8, 2, "0.995", nullptr, {"Entry Warning", cap}, "You're attempting to enter invalid data ['1" + over1},
        {"A85p1O", 1, 2, "12.5", "13", {"Entry Warning"}, {}},
        {"A85p1O", 10, 3, "38.505", "38.51", {"Entry Warning"}, {}},
        {"A85p1O", 3, 2, "", "0", {}, {}},
        {"A85p1O", 3, 2, "abc", nullptr, {"Entry Error"}, {}},
        {"A85p5O", 47, 5, "12", "12", {}, {}},  // the trainees' overtime hours
        {"A85p5O", 51, 6, "2080.125", "2080.13", {"Entry Warning"}, {}},
        {"A85p6O", 64, 2, "1234.5", "1235", {"Entry Warning"}, {}},
        {"A85p6O", 61, 2, "-0.5", "-1", {"Entry Warning"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " line " + std::to_string(c.line) + " " + c.typed);
        r.set(c.item, c.line, {{c.column - 1, 7}});
        auto* w = open("edit", c.item);
        const size_t before = boxes().size();
        EXPECT_EQ(enter(w, rowOf(w, c.line), c.column, c.typed), c.stored != nullptr);
        ASSERT_TRUE(commit(w));
        EXPECT_EQ(r.cell(c.item, c.line, c.column - 1).toString(), c.stored ? c.stored : "7");
        QStringList titles;
        for (size_t i = before; i < boxes().size(); ++i) titles << boxes()[i].title;
        EXPECT_EQ(titles, c.boxes);
        if (!c.capText.isEmpty()) {
            EXPECT_EQ(boxes().back().prompt, c.capText);
            EXPECT_EQ(boxes().back().buttons, mb::Critical);
        }
    }
}

TEST_F(A85Windows, PartFiveAndSixEditOpenOnlyTheirCells) {
    auto* p5 = open("edit", "A85p5O");
    EXPECT_EQ(linesOf(p5), "47,51");
    EXPECT_EQ(p5->grd()->headerLines(), 3);
    EXPECT_EQ(captions(p5), "Therapists1|Assistants2|Aides3|Trainees4|Total5");
    for (int c = 2; c <= 6; ++c) EXPECT_EQ(editable(p5, 0, c), c <= 5) << c;
    for (int c = 2; c <= 6; ++c) EXPECT_EQ(editable(p5, 1, c), c == 6) << c;
    EXPECT_EQ(shown(p5, 1, 6), "2,080.00");

    auto* p6 = open("edit", "A85p6O");
    EXPECT_EQ(linesOf(p6), "61,62,64");
    EXPECT_EQ(captions(p6), "Amount");
    r.set("A85p6O", 62, {{1, -250}});
    p6->SetGrd();
    EXPECT_EQ(shown(p6, 1, 2), "(250)");
}

TEST_F(A85Windows, ClosingSavesThePendingRow) {
    auto* w = open("edit", "A85p6P");
    ASSERT_TRUE(enter(w, rowOf(w, 64), 2, "40000"));
    EXPECT_EQ(r.cell("A85p6P", 64).toInt(), 0);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(r.cell("A85p6P", 64).toInt(), 40000);
}

TEST_F(A85Windows, ViewWindowsOpenTheEditWindowOfTheirOwnItem) {
    for (const char* item : {"A85p2O", "A85p3O", "A85p4O"}) {
        auto* v = open<ViewWorksheetWindow>("view", item);
        ASSERT_NE(v, nullptr) << item;
        EXPECT_FALSE(v->cmdOpenEdit()->isEnabled()) << item;
        EXPECT_EQ(captions(v), "Amount") << item;
        EXPECT_EQ(v->grd()->headerLines(), 3);
    }
    auto* p4 = open<ViewWorksheetWindow>("view", "A85p4O");
    EXPECT_EQ(p4->objectName(), "frmViewA85p4x");
    EXPECT_EQ(p4->grd()->columnWidth(1, 0), 4200);
    EXPECT_EQ(open<ViewWorksheetWindow>("view", "A85p3O")->grd()->columnWidth(1, 0), 3600);

    auto* p5 = open<ViewWorksheetWindow>("view", "A85p5P");
    ASSERT_TRUE(p5->cmdOpenEdit()->isEnabled());
    p5->cmdOpenEdit()->click();
    EXPECT_NE(FindWorksheetForm("edit", "A85p5P"), nullptr);
    EXPECT_EQ(FindWorksheetForm("edit", "A85p5O"), nullptr);
}

// Next and Previous pass over the parts without an edit window, and from one letter to the next.
TEST_F(A85Windows, NextAndPreviousFollowTheDisplayNames) {
    auto* p1 = open("edit", "A85p1O");
    EXPECT_EQ(p1->cmdNext()->toolTip(), "Open A-85  Occupational  Part-5 For Edit");
    auto* p6 = open("edit", "A85p6O");
    EXPECT_EQ(p6->cmdNext()->toolTip(), "Open A-85  Physical  Part-1 For Edit");
    p6->cmdNext()->click();
    EXPECT_NE(FindWorksheetForm("edit", "A85p1P"), nullptr);
    EXPECT_EQ(FindWorksheetForm("edit", "A85p6O"), p6);
    auto* view = open<ViewWorksheetWindow>("view", "A85p1P");
    EXPECT_EQ(view->cmdPrevious()->toolTip(), "Open A-85  Occupational  Part-6 For View");
}

TEST_F(A85Windows, PartFourOffersTheLineChoiceOnLines44To46) {
    auto* w = open<a8::frmViewA85p4x>("view", "A85p4O");
    ASSERT_NE(w, nullptr);
    QStringList texts;
    for (QAction* a : w->ButtonList()->actions()) texts << a->objectName() + " " + a->text();
    EXPECT_EQ(texts, QStringList({"button44 Utilize line 44 [of 44, 45 and 46]", "button45 Utilize line 45 [of 44, 45 and 46]",
                                  "button46 Utilize line 46 [of 44, 45 and 46]"}));
    struct Cell {
        double line;
        int column;
        bool button;
    };
    for (const Cell& c : {Cell{44, 1, true}, Cell{44.02, 1, true}, Cell{46, 1, true}, Cell{45.01, 1, true},
                          Cell{44, 2, false}, Cell{43, 1, false}}) {
        w->grd()->setCurrentCell(rowOf(w, c.line), c.column);
        EXPECT_EQ(w->grd()->cellButton()->isVisible(), c.button) << c.line << " " << c.column;
    }
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(editable(w, rowOf(w, 44), c));

    // F4 opens the choice at the cell.
    ASSERT_TRUE(showActive(w));
    w->grd()->setCurrentCell(rowOf(w, 45), 1);
    pressKey(Qt::Key_F4);
    EXPECT_TRUE(shownBelowCell(w->ButtonList(), w->grd()->mainView(), rowOf(w, 45), 1));
    w->ButtonList()->hide();
}

// Choosing line 45 moves the mark to line 45 alone in one step, after the preparer agrees,
// and the report is calculated with it.
TEST_F(A85Windows, ChoosingALineMovesTheMarkAndCalculates) {
    r.set("A85p1O", 5, {{1, 7}});
    r.set("A85p1O", 5.01, {{1, 3}});
    r.set("A85p1O", 7, {{1, 5}});
    r.set("A85p1O", 10, {{2, 30}});
    r.set("A85p1O", 12.01, {{1, 1}, {2, 2}});
    auto* w = open<a8::frmViewA85p4x>("view", "A85p4O");
    EXPECT_EQ(marked("A85p4O"), "44.01; 44.02");

    r.n.r.scope.user->answers = {mb::No};
    EXPECT_FALSE(w->chooseLine(45));
    EXPECT_EQ(boxes().back().title, "Utilize Line 45");
    EXPECT_EQ(boxes().back().buttons, mb::YesNo | mb::Question);
    EXPECT_EQ(marked("A85p4O"), "44.01; 44.02");

    w->ButtonList()->findChild<QAction*>("button45")->trigger();
    EXPECT_EQ(marked("A85p4O"), "45");
    EXPECT_EQ(marked("A85p4P"), "44.01; 44.02");  // each letter keeps its own choice
    // Line 42 = (1 + 2) x 30 = 90; line 45 = 90 + line 39 (7 x 5 = 35); the agencies' 45.01 and
    // 45.02 are unmarked and hold 0.
    EXPECT_EQ(shown(w, rowOf(w, 45), 2), "125");
    EXPECT_EQ(shown(w, rowOf(w, 45.01), 2), "0");
    EXPECT_EQ(shown(w, rowOf(w, 44.01), 2), "0");
    EXPECT_EQ(shown(w, rowOf(w, 45), 1), "*Optional Travel Allowance and Standard Travel Expense");
    EXPECT_EQ(r.cell("A85p6O", 59).toInt() + r.cell("A85p6O", 59.01).toInt() + r.cell("A85p6O", 59.02).toInt(), 125);

    // The line already chosen keeps exactly one mark; a description of "*" alone loses it.
    r.label("A85p4O", 36, "*");
    EXPECT_TRUE(w->chooseLine(46));
    EXPECT_TRUE(w->chooseLine(46));
    EXPECT_EQ(marked("A85p4O"), "46");
    EXPECT_EQ(r.db().scalar("SELECT LineLabel FROM A85p4O WHERE LineNum = 46").toString(),
              "*Optional Travel Allowance and Optional Travel Expense");
    EXPECT_TRUE(r.db().scalar("SELECT LineLabel FROM A85p4O WHERE LineNum = 36").toString().isEmpty());
}

// The walked case: one SNF-based home health agency (cost center 37.01), letter O. Part I:
// line 5 = 2 visits, line 7 = $5.00, line 10 therapists = $207.50, line 12.01 therapists = 2
// hours; nothing else. Part IV: line 39 = R0((0 + 2) x 5) = 10, line 39.01 = 0, line 40 =
// R0((0 + 2) x 207.50) = 415, line 41 = 0, line 42 = 415. Choosing line 45 marks line 45
// alone: line 45 = 415 + 10 = 425, and the agency's line 45.01 stays unmarked at 0 (marked, it
// would add line 42 once more). Part VI: lines 57, 58 and 60 are 0 (no hours, no Part III
// mark, no overtime), line 59 = 425, its agency line 59.01 = 0, line 63 = 425, not 840.
TEST(A85PartFourChoice, TheChosenLineAloneIsMarkedAndLine42CountsOnce) {
    A85Report r({"O"}, {37.01});
    WorksheetWindowHooks::recalculate = [] { CalcAll({}); };
    r.set("A85p1O", 5, {{1, 2}});
    r.set("A85p1O", 7, {{1, 5}});
    r.set("A85p1O", 10, {{2, 207.5}});
    r.set("A85p1O", 12.01, {{2, 2}});
    OpenWorksheetForm("view", "A85p4O");
    auto* w = dynamic_cast<a8::frmViewA85p4x*>(FindWorksheetForm("view", "A85p4O"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->chooseLine(45));
    EXPECT_EQ(rowsText(r.db(), "SELECT LineNum FROM A85p4O WHERE LineLabel LIKE '*%' ORDER BY LineNum"), "45");
    EXPECT_EQ(r.cell("A85p4O", 42).toDouble(), 415);
    EXPECT_EQ(r.cell("A85p4O", 45).toDouble(), 425);
    EXPECT_EQ(r.cell("A85p4O", 45.01).toDouble(), 0);
    EXPECT_EQ(r.cell("A85p6O", 59).toDouble(), 425);
    EXPECT_EQ(r.cell("A85p6O", 59.01).toDouble(), 0);
    EXPECT_EQ(r.cell("A85p6O", 63).toDouble(), 425);
    delete w;
    WorksheetWindowHooks::recalculate = nullptr;
}

// A choice that cannot be made whole changes no mark.
TEST_F(A85Windows, AChoiceThatCannotBeMadeChangesNothing) {
    auto* w = open<a8::frmViewA85p4x>("view", "A85p4O");
    r.remove("A85p4O", 46);
    EXPECT_FALSE(w->chooseLine(46));
    EXPECT_EQ(boxes().back().title, "Utilize Line 46");
    EXPECT_TRUE(boxes().back().prompt.startsWith("Line 46 is not in worksheet A85p4O"));
    EXPECT_EQ(marked("A85p4O"), "44.01; 44.02");

    r.label("A85p4O", 44, QString(128, 'x'));
    EXPECT_FALSE(w->chooseLine(44));
    EXPECT_TRUE(boxes().back().prompt.contains("too long"));
    EXPECT_EQ(marked("A85p4O"), "44.01; 44.02");
}
