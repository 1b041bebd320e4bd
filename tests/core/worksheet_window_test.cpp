#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/registry.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace brevane;
using db::FieldSpec;
using db::Value;

namespace {

void makeTable(const QString& name, int rows) {
    db::TableSchema t;
    t.name = name;
    t.fields = {FieldSpec::integer(QStringLiteral("LineNum")), FieldSpec::text(QStringLiteral("Descr"), 30),
                FieldSpec::currency(QStringLiteral("Col_1")), FieldSpec::dbl(QStringLiteral("Col_2"))};
    t.indexes = {{QStringLiteral("ndx") + name, {QStringLiteral("LineNum")}, true, false}};
    ws().db().createTable(t);
    for (int i = 1; i <= rows; ++i)
        ws().db().exec(QStringLiteral("INSERT INTO %1 (LineNum, Descr, Col_1, Col_2) VALUES (?, ?, ?, NULL)")
                           .arg(db::quoteIdent(name)),
                       {i, QStringLiteral("Line %1").arg(i), i * 100});
}

// The test worksheets' windows: line number locked, a description, two amount columns.
WorksheetWindowSpec testSpec() {
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line"), 600).lock(),
                 column(QStringLiteral("Descr"), QStringLiteral("Description"), 1500),
                 column(QStringLiteral("Col_1"), QStringLiteral("Salaries"), 1200).sub(QStringLiteral("1"))
                     .fmt(QStringLiteral("#,##0")),
                 column(QStringLiteral("Col_2"), QStringLiteral("Other Costs"), 1200).sub(QStringLiteral("2")).dec(2)};
    return s;
}

class WorksheetWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedWindows_ = WindowCatalogue::instance().snapshot();
        savedWorksheets_ = WorksheetCatalogue::instance().snapshot();
        MAKE_Worksheets();
        for (const char* item : {"T1", "T2", "T3p1O", "T3p1P"}) {
            makeTable(QString::fromLatin1(item), 3);
            EditWorksheets(QString::fromLatin1(item), QStringLiteral("Make"), 0);
        }
        auto& c = WindowCatalogue::instance();
        for (const char* item : {"T1", "T2"}) {
            const QString code = QString::fromLatin1(item);
            c.setEdit(code, QStringLiteral("frmEdit") + code,
                      [](const QString& i) { return new EditWorksheetWindow(i, testSpec()); });
            c.setView(code, QStringLiteral("frmView") + code,
                      [](const QString& i) { return new ViewWorksheetWindow(i, testSpec()); });
        }
        c.setViewFamily(QStringLiteral("T3p1"), QStringLiteral("frmViewT3p1x"),
                        [](const QString& i) { return new ViewWorksheetWindow(i, testSpec()); });
    }
    void TearDown() override {
        for (QWidget* w : loadedWindows()) delete w;
        WindowCatalogue::instance().restore(savedWindows_);
        WorksheetCatalogue::instance().restore(savedWorksheets_);
        WorksheetWindowHooks::recalculate = nullptr;
    }
    template <class W>
    W* open(const QString& kind, const QString& item) {
        OpenWorksheetForm(kind, item);
        return qobject_cast<W*>(FindWorksheetForm(kind, item));
    }
    static bool enter(WorksheetWindow* w, int row, int column, const QString& text) {
        return w->model()->setData(w->model()->index(row, column), text, Qt::EditRole);
    }
    int countNamed(const QString& name) {
        int n = 0;
        for (QWidget* w : loadedWindows()) n += w->objectName() == name;
        return n;
    }

    test::TempReport report;
    WindowCatalogue::State savedWindows_;
    std::map<QString, WorksheetEntry> savedWorksheets_;
};

}  // namespace

TEST_F(WorksheetWindowTest, OpeningTwiceGivesOneWindowReloaded) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Edit Worksheet T1"));
    EXPECT_EQ(edit->objectName(), QStringLiteral("frmEditT1"));
    EXPECT_EQ(edit->model()->rowCount(), 3);
    EXPECT_EQ(edit->model()->data(edit->model()->index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("200"));
    EXPECT_EQ(edit->model()->data(edit->model()->index(1, 3), Qt::DisplayRole).toString(), QString());  // Null

    ws().db().exec(QStringLiteral("INSERT INTO T1 (LineNum, Col_1) VALUES (4, 1234.4)"));
    EXPECT_EQ(open<EditWorksheetWindow>(QStringLiteral("EDIT"), QStringLiteral("T1")), edit);
    EXPECT_EQ(countNamed(QStringLiteral("frmEditT1")), 1);
    EXPECT_EQ(edit->model()->rowCount(), 4);
    EXPECT_EQ(edit->model()->data(edit->model()->index(3, 2), Qt::DisplayRole).toString(), QStringLiteral("1,234"));
    EXPECT_TRUE(report.scope.user->boxes.empty());

    // The loaded windows by form name, in load order, for the core's FormIsLoaded.
    open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T2"));
    installQtLoadedWindows();
    EXPECT_EQ(services().windows->formNames(), (QStringList{QStringLiteral("frmEditT1"), QStringLiteral("frmViewT2")}));
    EXPECT_TRUE(FormIsLoaded(QStringLiteral("FRMVIEWT2")));
    edit->close();
    EXPECT_FALSE(FormIsLoaded(QStringLiteral("frmEditT1")));
}

TEST_F(WorksheetWindowTest, UnknownWorksheetIsRefusedWithItsMessage) {
    const int before = static_cast<int>(loadedWindows().size());
    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("B"));
    OpenWorksheetForm(QStringLiteral("anything"), QStringLiteral("T3p2O"));
    ASSERT_EQ(report.scope.user->boxes.size(), 2u);
    EXPECT_EQ(report.scope.user->boxes[0].prompt, QStringLiteral("Unknown worksheet requested (B) for EDIT."));
    EXPECT_EQ(report.scope.user->boxes[0].buttons, mb::Critical);
    EXPECT_EQ(report.scope.user->boxes[0].title, QStringLiteral("Brevane 2088"));
    EXPECT_EQ(report.scope.user->boxes[1].prompt, QStringLiteral("Unknown worksheet requested (T3p2O) for VIEW."));
    EXPECT_EQ(static_cast<int>(loadedWindows().size()), before);
}

TEST_F(WorksheetWindowTest, OneFamilyClassServesManyItemsToldApartByCaption) {
    auto* o = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T3p1O"));
    auto* p = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T3p1P"));
    ASSERT_TRUE(o && p);
    EXPECT_NE(o, p);
    EXPECT_EQ(o->objectName(), QStringLiteral("frmViewT3p1x"));
    EXPECT_EQ(p->objectName(), QStringLiteral("frmViewT3p1x"));
    EXPECT_EQ(o->windowTitle(), QStringLiteral("View Worksheet T3p1O"));
    EXPECT_EQ(p->windowTitle(), QStringLiteral("View Worksheet T3p1P"));
    EXPECT_EQ(open<ViewWorksheetWindow>(QStringLiteral("View"), QStringLiteral("T3p1O")), o);
    EXPECT_EQ(countNamed(QStringLiteral("frmViewT3p1x")), 2);
    // The family has no edit window.
    EXPECT_FALSE(o->cmdOpenEdit()->isEnabled());
}

TEST_F(WorksheetWindowTest, ASavedRowReloadsTheOpenViewWindow) {
    auto* view = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T1"));
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_TRUE(view && edit);
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(edit->model()->flags(edit->model()->index(0, 0)) & Qt::ItemIsEditable);  // locked column

    edit->grd()->setCurrentCell(0, 2);
    ASSERT_TRUE(enter(edit, 0, 2, QStringLiteral("5000")));
    ASSERT_TRUE(enter(edit, 0, 1, QStringLiteral("Wages")));
    // Nothing is written while the row is current.
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Col_1 FROM T1 WHERE LineNum = 1")).toDouble(), 100);
    EXPECT_EQ(view->model()->data(view->model()->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("100"));

    edit->grd()->setCurrentCell(1, 2);  // leaving the row writes it
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Col_1 FROM T1 WHERE LineNum = 1")).toDouble(), 5000);
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Descr FROM T1 WHERE LineNum = 1")).toString(), QStringLiteral("Wages"));
    EXPECT_EQ(view->model()->data(view->model()->index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("5,000"));
    EXPECT_EQ(view->model()->data(view->model()->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("Wages"));
}

TEST_F(WorksheetWindowTest, TypedEntriesAreCheckedBeforeTheCellTakesThem) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(edit, nullptr);
    QTableView* v = edit->grd()->mainView();
    edit->grd()->setCurrentCell(0, 3);
    QTest::keyClicks(v, QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v, Qt::Key_Return);
    edit->grd()->finishEditing();
    ASSERT_EQ(report.scope.user->boxes.size(), 1u);
    EXPECT_EQ(report.scope.user->boxes[0].title, QStringLiteral("Entry Error"));
    EXPECT_TRUE(edit->model()->value(0, 3).isNull());
    EXPECT_FALSE(edit->model()->hasPendingRow());

    // Two decimals allowed in Col_2: 1.235 is rounded with a warning and written.
    ASSERT_TRUE(enter(edit, 0, 3, QStringLiteral("1.235")));
    ASSERT_EQ(report.scope.user->boxes.size(), 2u);
    EXPECT_EQ(report.scope.user->boxes[1].title, QStringLiteral("Entry Warning"));
    // A blank becomes 0; 0 decimals in Col_1.
    ASSERT_TRUE(enter(edit, 0, 2, QStringLiteral(" ")));
    bool failed = false;
    CommitGridEdit(edit->grd(), failed);
    EXPECT_FALSE(failed);
    const auto row = ws().db().queryOne(QStringLiteral("SELECT Col_1, Col_2 FROM T1 WHERE LineNum = 1"));
    EXPECT_EQ((*row)[0].toDouble(), 0);
    EXPECT_DOUBLE_EQ((*row)[1].toDouble(), 1.24);
}

TEST_F(WorksheetWindowTest, ARowTheUniqueIndexRefusesKeepsTheWindowOpen) {
    WorksheetWindowSpec s = testSpec();
    s.columns[0].locked = false;
    WindowCatalogue::instance().setEdit(QStringLiteral("T2"), QStringLiteral("frmEditT2"),
                                        [s](const QString& i) { return new EditWorksheetWindow(i, s); });
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T2"));
    ASSERT_NE(edit, nullptr);
    edit->grd()->setCurrentCell(0, 0);
    ASSERT_TRUE(enter(edit, 0, 0, QStringLiteral("2")));  // line 2 exists
    EXPECT_FALSE(edit->close());
    EXPECT_EQ(FindWorksheetForm(QStringLiteral("Edit"), QStringLiteral("T2")), edit);
    EXPECT_TRUE(edit->model()->hasPendingRow());
    EXPECT_EQ(edit->model()->value(0, 0), Value(2.0));
    EXPECT_TRUE(report.scope.user->boxes.empty());  // closing says nothing
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Count(*) FROM T2 WHERE LineNum = 1")).toInt(), 1);

    ASSERT_TRUE(enter(edit, 0, 0, QStringLiteral("9")));
    EXPECT_TRUE(edit->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(FindWorksheetForm(QStringLiteral("Edit"), QStringLiteral("T2")), nullptr);
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Count(*) FROM T2 WHERE LineNum = 9")).toInt(), 1);
}

TEST_F(WorksheetWindowTest, NextAndPreviousButtonsFollowTheRegistry) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->cmdPrevious()->isEnabled());
    EXPECT_TRUE(edit->cmdNext()->isEnabled());
    EXPECT_EQ(edit->cmdNext()->toolTip(), QStringLiteral("Open T-2 For Edit"));
    QTest::mouseClick(edit->cmdNext(), Qt::LeftButton);
    auto* next = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm(QStringLiteral("Edit"), QStringLiteral("T2")));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(FindWorksheetForm(QStringLiteral("Edit"), QStringLiteral("T1")), edit);  // stays open
    EXPECT_EQ(next->cmdPrevious()->toolTip(), QStringLiteral("Open T-1 For Edit"));

    auto* view = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T2"));
    EXPECT_EQ(view->cmdNext()->toolTip(), QStringLiteral("Open T-3  Occupational  Part-1 For View"));
}

TEST_F(WorksheetWindowTest, RefreshOpenFormsReloadsViewsAndOnRequestEditWindows) {
    auto* view = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T1"));
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ws().db().exec(QStringLiteral("INSERT INTO T1 (LineNum) VALUES (10)"));
    RefreshOpenForms(false);
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(edit->model()->rowCount(), 3);
    RefreshOpenForms(true);
    EXPECT_EQ(edit->model()->rowCount(), 4);

    // A reload that fails leaves the window as it was.
    ws().db().dropTable(QStringLiteral("T1"));
    RefreshWorksheetForm(QStringLiteral("View"), QStringLiteral("T1"));
    EXPECT_EQ(view->model()->rowCount(), 4);
}

TEST_F(WorksheetWindowTest, RecalculateAndPrintGoThroughTheirHooks) {
    int calculations = 0;
    WorksheetWindowHooks::recalculate = [&] { ++calculations; };
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_TRUE(enter(edit, 0, 2, QStringLiteral("7")));
    QTest::mouseClick(edit->cmdRecalculate(), Qt::LeftButton);
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Col_1 FROM T1 WHERE LineNum = 1")).toDouble(), 7);
    EXPECT_NE(FindWorksheetForm(QStringLiteral("View"), QStringLiteral("T1")), nullptr);  // the view opens
    EXPECT_TRUE(edit->isEnabled());

    // Print runs the worksheet's print routine from the catalogue with file number 0.
    std::vector<int> printed;
    WorksheetCatalogue::instance().setPrint(QStringLiteral("G"), [&](int n) { printed.push_back(n); });
    WorksheetWindowSpec s = testSpec();
    s.table = QStringLiteral("T1");
    WindowCatalogue::instance().setView(QStringLiteral("G"), QStringLiteral("frmViewG"),
                                        [s](const QString& i) { return new ViewWorksheetWindow(i, s); });
    auto* g = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("G"));
    ASSERT_NE(g, nullptr);
    QTest::mouseClick(g->cmdPrint(), Qt::LeftButton);
    EXPECT_EQ(printed, std::vector<int>{0});
    EXPECT_FALSE(g->cmdOpenEdit()->isEnabled());
    EXPECT_TRUE(g->cmdPrint()->isEnabled());
    auto* t1 = qobject_cast<ViewWorksheetWindow*>(FindWorksheetForm(QStringLiteral("View"), QStringLiteral("T1")));
    EXPECT_FALSE(t1->cmdPrint()->isEnabled());  // T1 has no print routine
}

TEST_F(WorksheetWindowTest, LayoutMinimumSizeButtonsAndFrozenPane) {
    if (twipsPerPixel() != 15) GTEST_SKIP() << "the pixel goldens assume 96 dots per inch";
    auto* view = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T1"));
    ASSERT_NE(view, nullptr);
    view->resize(100, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(pixelsToTwips(view->frameGeometry().width()), 8040);
    EXPECT_GE(pixelsToTwips(view->frameGeometry().height()), 1210);

    // Client 600 px = 9000 twips: w = whole((9000 - 480 - 1230 - 360) / 4) = 1732 (115 px), the
    // first at 855 (57 px), the second at 855 + 1725 + 120 = 2700 (180 px); Next at 9000 - 615.
    view->resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cmdRecalculate()->geometry(), QRect(57, 0, 115, 25));
    EXPECT_EQ(view->cmdPrint()->x(), 180);
    EXPECT_EQ(view->cmdNext()->x(), 559);
    EXPECT_EQ(view->cmdPrevious()->x(), 0);
    EXPECT_EQ(view->picButtons()->y(), 400 - 25);
    EXPECT_EQ(view->grd()->height(), 400 - 25 - 11);  // 160 twips is 10.7 px

    // A frozen left pane is a second view over the same rows; the window's wanted width
    // counts 42 for it: 600 + 1500 + 1200 + 1200 + 42.
    WorksheetWindowSpec s = testSpec();
    s.frozenColumns = 1;
    WindowCatalogue::instance().setView(QStringLiteral("T2"), QStringLiteral("frmViewT2"),
                                        [s](const QString& i) { return new ViewWorksheetWindow(i, s); });
    auto* split = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T2"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->grd()->splitCount(), 2);
    EXPECT_TRUE(split->grd()->isColumnVisible(0, 0));
    EXPECT_FALSE(split->grd()->isColumnVisible(0, 1));
    EXPECT_EQ(split->visibleColumnsWidth(), 4542);
    EXPECT_EQ(split->grd()->frozenView()->model(), split->grd()->mainView()->model());
    // The wanted width 5200 is below the minimum: the window is 8040 wide, centred on it.
    EXPECT_EQ(pixelsToTwips(split->frameGeometry().width()), 8040);
    EXPECT_NEAR(pixelsToTwips(split->frameGeometry().x()), (ws().MaxFormWidth - 8040) / 2, 15);
    // The header of a column shows its wrapped caption with the subtitle on the last line.
    const QString header = split->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_TRUE(header.contains(QStringLiteral("Salaries\n"))) << header.toStdString();
    EXPECT_TRUE(header.trimmed().endsWith(QLatin1Char('1'))) << header.toStdString();
}
