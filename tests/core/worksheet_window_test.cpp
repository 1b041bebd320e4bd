#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/registry.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "support/fixtures.h"
#include "support/helpers_for_tests.h"
#include "support/window_tests.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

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
    // Opens the edit window of T1 (or of a spec of the test's own) shown and active, as a
    // preparer who has just clicked into it finds it.
    EditWorksheetWindow* openShown(const WorksheetWindowSpec& s = testSpec()) {
        WindowCatalogue::instance().setEdit(QStringLiteral("T1"), QStringLiteral("frmEditT1"),
                                            [s](const QString& i) { return new EditWorksheetWindow(i, s); });
        auto* w = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
        if (!w) return nullptr;
        w->resize(900, 400);
        return test::showActive(w) ? w : nullptr;
    }
    static void type(const QString& text) { test::typeKeys(text); }
    static void press(Qt::Key key) { test::pressKey(key); }
    static void click(QTableView* view, int row, int column) { test::clickCell(view, row, column); }
    static QString stored(const char* sql) {
        QStringList out;
        for (const auto& r : ws().db().query(QString::fromLatin1(sql))) out << r[0].debugText();
        return out.join(QLatin1Char(','));
    }
    static QString shown(WorksheetWindow* w, int row, int column) {
        return w->model()->data(w->model()->index(row, column), Qt::DisplayRole).toString();
    }
    std::vector<test::ScriptedUser::Box>& boxes() { return report.scope.user->boxes; }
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

    // The loaded windows by form name, in load order, for FormIsLoaded.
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

namespace {

// Counts the rows the report file hands to every statement while it lives.
class RowsRead {
public:
    RowsRead() { sqlite3_trace_v2(ws().db().handle(), SQLITE_TRACE_ROW, &RowsRead::row, this); }
    ~RowsRead() { sqlite3_trace_v2(ws().db().handle(), 0, nullptr, nullptr); }
    int rows = 0;

private:
    static int row(unsigned, void* self, void*, void*) {
        ++static_cast<RowsRead*>(self)->rows;
        return 0;
    }
};

}  // namespace

// A row written in the edit window shows in the open view as the table holds it, and costs the
// view the read of that one row: an entry costs the same with the view open. Where the entry's
// field chooses the view's rows or orders them, the row may come in, go or move: the view reads
// its rows anew.
TEST_F(WorksheetWindowTest, TheOpenViewReadsTheRowWrittenAloneUnlessTheEntryMovesItsRows) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_TRUE(edit);
    // 5,000 in line 1's salaries (100 before), the row left: the rows the file hands out.
    const auto entry = [&] {
        ws().db().exec(QStringLiteral("UPDATE T1 SET Col_1 = 100 WHERE LineNum = 1"));
        edit->SetGrd();
        edit->grd()->setCurrentCell(0, 2);
        EXPECT_TRUE(enter(edit, 0, 2, QStringLiteral("5000")));
        const RowsRead reads;
        edit->grd()->setCurrentCell(1, 2);
        EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Col_1 FROM T1 WHERE LineNum = 1")).toDouble(), 5000);
        return reads.rows;
    };
    const int withoutView = entry();

    WorksheetWindowSpec byLine = testSpec(), bySalaries = testSpec(), smallSalaries = testSpec();
    bySalaries.orderBy = QStringLiteral("Col_1");
    smallSalaries.where = QStringLiteral("Col_1 < 1000");
    const struct {
        const char* view;
        WorksheetWindowSpec spec;
        QString lines;  // the lines the view shows, in its order, after the entry
    } cases[] = {{"ordered by line", byLine, QStringLiteral("1 2 3")},
                 {"ordered by the salaries", bySalaries, QStringLiteral("2 3 1")},
                 {"of the salaries below 1,000", smallSalaries, QStringLiteral("2 3")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        const WorksheetWindowSpec spec = c.spec;
        WindowCatalogue::instance().setView(QStringLiteral("T1"), QStringLiteral("frmViewT1"),
                                            [spec](const QString& i) { return new ViewWorksheetWindow(i, spec); });
        auto* view = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T1"));
        ASSERT_TRUE(view);
        const int withView = entry();
        QStringList lines;
        for (int r = 0; r < view->model()->rowCount(); ++r) lines << shown(view, r, 0);
        EXPECT_EQ(lines.join(QLatin1Char(' ')), c.lines);
        const int line1 = static_cast<int>(lines.indexOf(QStringLiteral("1")));
        if (line1 >= 0) {
            EXPECT_EQ(shown(view, line1, 2), QStringLiteral("5,000"));
        }
        if (&c == &cases[0]) {
            EXPECT_EQ(withView, withoutView + 1);
        }
        delete view;
    }
}

// A window that cannot read its table again says why once, and keeps what it shows.
TEST_F(WorksheetWindowTest, AReloadThatFailsIsToldOnce) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(edit, nullptr);
    const int rows = edit->model()->rowCount();
    ws().db().exec(QStringLiteral("DROP TABLE T1"));
    report.scope.user->boxes.clear();
    edit->FormSetup();
    ASSERT_EQ(report.scope.user->boxes.size(), 1u);
    EXPECT_EQ(report.scope.user->boxes[0].title, QStringLiteral("Brevane 2088"));
    EXPECT_TRUE(report.scope.user->boxes[0].prompt.contains(QStringLiteral("T1"))) << report.scope.user->boxes[0].prompt.toStdString();
    EXPECT_EQ(edit->model()->rowCount(), rows);
}

TEST_F(WorksheetWindowTest, TypedEntriesAreCheckedBeforeTheCellTakesThem) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(edit, nullptr);
    QTableView* v = edit->grd()->mainView();
    edit->grd()->setCurrentCell(0, 3);
    QTest::keyClicks(v, QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v, Qt::Key_Return);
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
    EXPECT_TRUE(edit->grd()->takeEntry(EntryEnd::WriteQuietly));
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
    // Closing says the database's reason and shows the row.
    ASSERT_EQ(report.scope.user->boxes.size(), 1u);
    EXPECT_EQ(report.scope.user->boxes[0].prompt, QStringLiteral("Table T2 already has a row with this LineNum."));
    EXPECT_EQ(edit->grd()->currentRow(), 0);
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Count(*) FROM T2 WHERE LineNum = 1")).toInt(), 1);

    // Leaving the row says the same and takes the preparer back to it.
    report.scope.user->boxes.clear();
    edit->grd()->setCurrentCell(2, 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(report.scope.user->boxes.size(), 1u);
    EXPECT_EQ(report.scope.user->boxes[0].prompt, QStringLiteral("Table T2 already has a row with this LineNum."));
    EXPECT_EQ(edit->grd()->currentRow(), 0);
    EXPECT_TRUE(edit->model()->hasPendingRow());

    ASSERT_TRUE(enter(edit, 0, 0, QStringLiteral("9")));
    EXPECT_TRUE(edit->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(FindWorksheetForm(QStringLiteral("Edit"), QStringLiteral("T2")), nullptr);
    EXPECT_EQ(ws().db().scalar(QStringLiteral("SELECT Count(*) FROM T2 WHERE LineNum = 9")).toInt(), 1);
}

// A text longer than its field, typed or pasted, whichever road takes it, is refused at once in
// the words of every length refusal and discarded: the cell shows what is stored, the preparer
// stays on it, and the window then closes without a word.
TEST_F(WorksheetWindowTest, ATextLongerThanItsFieldIsRefusedAsItIsEntered) {
    const QString forty(40, QLatin1Char('x'));  // the description holds 30
    const QString said = QStringLiteral("You're attempting to enter invalid data ['%1'].  The cell you're attempting "
                                        "to input or modify only accepts up to 30 characters.  Your entry or "
                                        "modification is being discarded.")
                             .arg(forty);
    const struct {
        const char* road;
        bool pasted;
        Qt::Key leave;  // Qt::Key_unknown: a click on another cell
    } roads[] = {{"typed, Enter", false, Qt::Key_Return},
                 {"pasted, Enter", true, Qt::Key_Return},
                 {"pasted, Tab", true, Qt::Key_Tab},
                 {"pasted, Down", true, Qt::Key_Down},
                 {"pasted, click", true, Qt::Key_unknown}};
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        EditWorksheetWindow* edit = openShown();
        ASSERT_NE(edit, nullptr);
        boxes().clear();
        edit->grd()->setCurrentCell(1, 1);
        if (r.pasted) {
            QApplication::clipboard()->setText(forty);
            press(Qt::Key_F2);
            test::pressKey(Qt::Key_A, Qt::ControlModifier);
            test::pressKey(Qt::Key_V, Qt::ControlModifier);
        } else {
            type(forty);
        }
        if (r.leave == Qt::Key_unknown) click(edit->grd()->mainView(), 0, 1);
        else press(r.leave);
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].prompt, said);
        EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Length Entry"));
        EXPECT_FALSE(edit->model()->hasPendingRow());
        EXPECT_TRUE(test::discardedIn(edit->grd(), 1, 1, QStringLiteral("Line 2")));
        EXPECT_TRUE(edit->close());
        EXPECT_EQ(boxes().size(), 1u);
        QCoreApplication::processEvents();
    }
    // The longest text the field holds is taken.
    EditWorksheetWindow* edit = openShown();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(enter(edit, 1, 1, QString(30, QLatin1Char('y'))));
    EXPECT_TRUE(edit->close());
    EXPECT_EQ(stored("SELECT Descr FROM T1 WHERE LineNum = 2"), QStringLiteral("\"%1\"").arg(QString(30, QLatin1Char('y'))));
}

// An entry refused as the preparer left its window is held to be told; a command started in
// another window (Exit from the main window, say) meets it: it is told over the refusing window,
// which is brought to the front (the box is its own, not the other window's), the command stops,
// and the cell shows its previous value.
TEST_F(WorksheetWindowTest, ARefusalForACommandElsewhereIsToldOverTheRefusingWindow) {
    EditWorksheetWindow* edit = openShown();
    ASSERT_NE(edit, nullptr);
    edit->grd()->setCurrentCell(0, 2);
    type(QStringLiteral("abc"));
    QWidget elsewhere(nullptr, Qt::Window);
    ASSERT_TRUE(test::showActive(&elsewhere));
    const auto scripted = services().ui;
    services().ui = std::make_shared<QtUserInteraction>();
    QPointer<QWidget> over;
    bool refuserActive = false;
    test::whenModalOpens([&](QWidget* box) {
        over = box->parentWidget();
        // The preparer answers the box in front of the refusing window, once what bringing them
        // forward set off is done (a line edit of a window activated behind the box drops its
        // selection a moment later).
        refuserActive = test::waitUntil([&] { return box->isActiveWindow(); });
        QCoreApplication::processEvents();
        if (auto* shown = qobject_cast<QMessageBox*>(box)) QTest::mouseClick(shown->defaultButton(), Qt::LeftButton);
        else box->close();
    });
    EXPECT_FALSE(CommitAllPendingEdits());
    services().ui = scripted;
    EXPECT_EQ(over, edit);
    EXPECT_TRUE(refuserActive);
    EXPECT_TRUE(test::waitUntil([&] { return edit->isActiveWindow(); }));
    EXPECT_TRUE(test::discardedIn(edit->grd(), 0, 2, QStringLiteral("100")));
    // Told, it stops nothing more.
    EXPECT_TRUE(CommitAllPendingEdits());
    EXPECT_TRUE(boxes().empty());
}

// A warning about an entry taken as the preparer left the window (1.235 in a cell of two
// decimals, stored as 1.24) belongs to the window until it is told, once: on the preparer's
// return, or first when a command started elsewhere takes the window's entries, or the window
// is closed.
TEST_F(WorksheetWindowTest, AWarningHeldWhileTheWindowWasLeftIsToldOnce) {
    const struct {
        const char* road;
        std::function<bool(EditWorksheetWindow*)> run;
        bool closes = false;
    } roads[] = {
        {"the preparer comes back", [](EditWorksheetWindow* w) { return test::showActive(w); }},
        {"a command from the other window", [](EditWorksheetWindow*) { return CommitAllPendingEdits(); }},
        {"the window closed", [](EditWorksheetWindow* w) { return w->close(); }, true},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        ws().db().exec(QStringLiteral("UPDATE T1 SET Col_2 = NULL"));
        QPointer<EditWorksheetWindow> edit = openShown();
        ASSERT_TRUE(edit);
        edit->grd()->setCurrentCell(0, 3);
        type(QStringLiteral("1.235"));
        QWidget elsewhere(nullptr, Qt::Window);
        ASSERT_TRUE(test::showActive(&elsewhere));
        EXPECT_TRUE(boxes().empty());
        EXPECT_DOUBLE_EQ(ws().db().scalar(QStringLiteral("SELECT Col_2 FROM T1 WHERE LineNum = 1")).toDouble(), 1.24);

        EXPECT_TRUE(r.run(edit));
        EXPECT_TRUE(test::waitUntil([&] { return !boxes().empty(); }));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, QStringLiteral("Entry Warning"));
        EXPECT_TRUE(boxes()[0].prompt.startsWith(QStringLiteral("You're attempting to enter invalid data ['1.235']")))
            << boxes()[0].prompt.toStdString();
        if (r.closes) {
            EXPECT_TRUE(test::waitUntil([&] { return !edit; }));
        } else {
            // Told, it is not told again.
            ASSERT_TRUE(edit);
            ASSERT_TRUE(test::showActive(&elsewhere));
            ASSERT_TRUE(test::showActive(edit));
            QCoreApplication::processEvents();
            EXPECT_EQ(boxes().size(), 1u);
            EXPECT_EQ(shown(edit, 0, 3), QStringLiteral("1.24"));
        }
        boxes().clear();
    }
}

// A row the report file cannot take for a cause outside its entries names every entry of the
// row not yet written, offers only the ways out that can work for the cause (Save As must read
// the file, which another program holding it may refuse), and No drops exactly what the box
// names: the line is as stored and no longer pending, even when the file cannot be read as the
// preparer answers and the row's block has been given up.
TEST_F(WorksheetWindowTest, NoDropsWhatTheBoxNamesAndTheRowIsNoLongerPending) {
    for (int i = 4; i <= 40; ++i)
        ws().db().exec("INSERT INTO T1 (LineNum, Descr, Col_1) VALUES (?, ?, ?)", {i, QStringLiteral("Line %1").arg(i), i * 100});
    const WorksheetTableModel::ReadLimits saved = WorksheetTableModel::readLimits();
    WorksheetTableModel::readLimits() = {0, 4, 0};
    const auto restore = qScopeGuard([saved] { WorksheetTableModel::readLimits() = saved; });
    const struct {
        const char* cause;
        int code;
        const char* title;
        int buttons;
    } causes[] = {{"a full disk", SQLITE_FULL, "Entry Not Written", mb::YesNoCancel},
                  {"a file another program holds", SQLITE_BUSY, "Error: CRF In Use", mb::NoCancel}};
    for (const auto& c : causes) {
        SCOPED_TRACE(c.cause);
        auto* w = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
        ASSERT_NE(w, nullptr);
        WorksheetTableModel* m = w->model();
        w->grd()->setCurrentCell(1, 1);
        ASSERT_TRUE(enter(w, 1, 1, QStringLiteral("Rent")));
        ASSERT_TRUE(enter(w, 1, 2, QStringLiteral("250")));
        m->beforeRowWrite = [&c](int) { throw db::DbError(QStringLiteral("refused"), c.code); };
        // While the box is up the file cannot be read, and the row's block is given up.
        report.scope.user->whileShown = [&] {
            for (int r = 0; r < m->rowCount(); ++r) shown(w, r, 2);
            ws().db().exec(QStringLiteral("ALTER TABLE T1 RENAME TO T1Away"));
        };
        report.scope.user->answers = {mb::No};
        boxes().clear();
        w->grd()->setCurrentCell(30, 1);
        report.scope.user->whileShown = nullptr;
        ws().db().exec(QStringLiteral("ALTER TABLE T1Away RENAME TO T1"));

        ASSERT_EQ(boxes().size(), 1u);
        const auto& box = boxes()[0];
        EXPECT_EQ(box.title, QString::fromLatin1(c.title));
        EXPECT_EQ(box.buttons & 7, c.buttons);
        EXPECT_TRUE(box.prompt.startsWith(QStringLiteral("Edit Worksheet T1 could not write line 2, column "
                                                         "'Description': Rent, column 'Salaries 1': 250 to the report file ")))
            << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.contains(QStringLiteral("No: drop these entries; the line stays as it is stored.")));
        EXPECT_EQ(box.prompt.contains(QStringLiteral("Save As")), c.buttons == mb::YesNoCancel);

        EXPECT_FALSE(m->hasPendingRow());
        EXPECT_EQ(w->grd()->currentRow(), 30);
        EXPECT_EQ(shown(w, 1, 1), QStringLiteral("Line 2"));
        EXPECT_EQ(shown(w, 1, 2), QStringLiteral("200"));
        EXPECT_EQ(stored("SELECT Descr FROM T1 WHERE LineNum = 2"), QStringLiteral("\"Line 2\""));
        EXPECT_EQ(stored("SELECT Col_1 FROM T1 WHERE LineNum = 2"), QStringLiteral("200"));
        m->beforeRowWrite = nullptr;
        EXPECT_TRUE(w->close());
        QCoreApplication::processEvents();
    }
}

// A row whose write fails with something other than the database's refusal (what a window
// writes with the row could not be made) stays pending, the failure is said, and the window is
// not stuck: the next save of the row writes it.
TEST_F(WorksheetWindowTest, ARowWhoseWriteFailsOtherwiseStaysPendingAndTheNextSaveWritesIt) {
    auto* edit = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(edit, nullptr);
    edit->grd()->setCurrentCell(1, 2);
    ASSERT_TRUE(enter(edit, 1, 2, QStringLiteral("250")));
    bool fails = true;
    edit->model()->beforeRowWrite = [&fails](int) {
        if (fails) throw std::runtime_error("The statistics could not be carried.");
    };
    EXPECT_NO_THROW(EXPECT_FALSE(edit->close()));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, QStringLiteral("The statistics could not be carried."));
    EXPECT_TRUE(edit->model()->hasPendingRow());
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 WHERE LineNum = 2"), QStringLiteral("200"));

    fails = false;
    EXPECT_TRUE(edit->close());
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 WHERE LineNum = 2"), QStringLiteral("250"));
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

    // Print runs the worksheet's print routine from the catalogue with file number 0. S Part III
    // has a view window and no edit window; its routines are put back afterwards.
    const WorksheetEntry savedEntry = *WorksheetCatalogue::instance().find(QStringLiteral("Sp3"));
    const WindowClass savedView = *WindowCatalogue::instance().find(WindowKind::View, QStringLiteral("Sp3"));
    struct Restore {
        WorksheetEntry entry;
        WindowClass view;
        ~Restore() {
            WorksheetCatalogue::instance().setPrint(entry.item, entry.print, entry.printGroup);
            WindowCatalogue::instance().setView(entry.item, view.className, view.create);
        }
    } restore{savedEntry, savedView};
    std::vector<int> printed;
    WorksheetCatalogue::instance().setPrint(QStringLiteral("Sp3"), [&](int n) { printed.push_back(n); });
    WorksheetWindowSpec s = testSpec();
    s.table = QStringLiteral("T1");
    WindowCatalogue::instance().setView(QStringLiteral("Sp3"), QStringLiteral("frmViewSp3"),
                                        [s](const QString& i) { return new ViewWorksheetWindow(i, s); });
    auto* g = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("Sp3"));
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

// A click on the cell that is already current, then typing at once: nothing opens a second
// editor over the first one, and the value lands in that cell as typed.
TEST_F(WorksheetWindowTest, TypingRightAfterAClickOnTheCurrentCellKeepsEveryDigit) {
    auto* w = openShown();
    ASSERT_NE(w, nullptr);
    QTableView* v = w->grd()->mainView();
    w->grd()->setCurrentCell(1, 2);
    click(v, 1, 2);
    type(QStringLiteral("25"));
    // Whatever the view would do once the double-click interval has passed happens now: every
    // timer it has running fires.
    for (const auto& t : QAbstractEventDispatcher::instance()->registeredTimers(v)) {
        QTimerEvent due(t.timerId);
        QCoreApplication::sendEvent(v, &due);
    }
    QCoreApplication::processEvents();
    type(QStringLiteral("0000"));
    press(Qt::Key_Return);
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 ORDER BY LineNum"), QStringLiteral("100,250000,300"));
}

// Enter stores the entry and moves to the cell below, so that a column is filled by typing
// down it; a refused entry keeps the cell current.
TEST_F(WorksheetWindowTest, EnterStoresAndMovesDown) {
    auto* w = openShown();
    ASSERT_NE(w, nullptr);
    w->grd()->setCurrentCell(0, 2);
    for (const char* amount : {"100", "200", "300"}) {
        type(QString::fromLatin1(amount));
        press(Qt::Key_Return);
    }
    EXPECT_EQ(w->grd()->currentRow(), 2);
    EXPECT_EQ(w->grd()->currentColumn(), 2);
    w->grd()->setCurrentCell(0, 3);  // leaves line 3, which writes it
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 ORDER BY LineNum"), QStringLiteral("100,200,300"));

    type(QStringLiteral("abc"));
    press(Qt::Key_Return);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Entry Error"));
    EXPECT_EQ(w->grd()->currentRow(), 0);
}

// A refused entry is discarded, as its box says: the cell shows its previous value again (as
// stored, or what its row holds not yet written), the preparer stays on it and what is typed
// next lands there; the next move goes on without another box.
TEST_F(WorksheetWindowTest, ARefusedEntryIsDiscardedAndTheCellShowsItsPreviousValue) {
    auto* w = openShown();
    ASSERT_NE(w, nullptr);
    WorksheetGrid* g = w->grd();
    g->setCurrentCell(1, 2);
    type(QStringLiteral("abc"));
    press(Qt::Key_Return);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, QStringLiteral("You're attempting to enter invalid data ['abc'].  The cell you're "
                                                "attempting to input or modify only accepts numeric data.  Your entry "
                                                "or modification is being discarded."));
    EXPECT_TRUE(test::discardedIn(g, 1, 2, QStringLiteral("200")));
    type(QStringLiteral("250"));
    press(Qt::Key_Return);  // to line 3: line 2 is written
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 ORDER BY LineNum"), QStringLiteral("100,250,300"));

    g->setCurrentCell(1, 2);
    type(QStringLiteral("abc"));
    press(Qt::Key_Return);
    ASSERT_EQ(boxes().size(), 2u);
    press(Qt::Key_Return);  // nothing is left to refuse
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_TRUE(test::onlyCellOfTheKeys(g, 2, 2));

    // In a row with an entry not yet written, the cell shows what the row holds.
    g->setCurrentCell(0, 2);
    type(QStringLiteral("175"));
    press(Qt::Key_Tab);
    press(Qt::Key_Left);
    type(QStringLiteral("12x"));
    press(Qt::Key_Down);
    ASSERT_EQ(boxes().size(), 3u);
    EXPECT_TRUE(test::discardedIn(g, 0, 2, QStringLiteral("175")));
    EXPECT_TRUE(w->model()->hasPendingRow());
    press(Qt::Key_Down);  // leaves the row, which is written as it stands
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_TRUE(test::onlyCellOfTheKeys(g, 1, 2));
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 ORDER BY LineNum"), QStringLiteral("175,250,300"));
}

// The first Escape takes back only the entry being typed; a second, with no editor open, puts
// the whole row back as it is stored, the cells already accepted included. A row already left
// is written and stays.
TEST_F(WorksheetWindowTest, TheFirstEscapeTakesBackTheEntryTheSecondTheRow) {
    auto* w = openShown();
    ASSERT_NE(w, nullptr);
    w->grd()->setCurrentCell(0, 1);
    type(QStringLiteral("Rent"));
    press(Qt::Key_Tab);  // accepted into the row, which is not written yet
    type(QStringLiteral("55"));
    press(Qt::Key_Escape);
    EXPECT_EQ(shown(w, 0, 1), QStringLiteral("Rent"));
    EXPECT_EQ(shown(w, 0, 2), QStringLiteral("100"));
    EXPECT_TRUE(test::onlyCellOfTheKeys(w->grd(), 0, 2));
    EXPECT_TRUE(w->model()->hasPendingRow());
    press(Qt::Key_Escape);
    EXPECT_EQ(shown(w, 0, 1), QStringLiteral("Line 1"));
    EXPECT_EQ(shown(w, 0, 2), QStringLiteral("100"));
    EXPECT_FALSE(w->model()->hasPendingRow());
    EXPECT_TRUE(test::onlyCellOfTheKeys(w->grd(), 0, 2));

    w->grd()->setCurrentCell(0, 1);
    type(QStringLiteral("Wages"));
    press(Qt::Key_Return);  // now on line 2; line 1 is written
    EXPECT_EQ(stored("SELECT Descr FROM T1 WHERE LineNum = 1"), QStringLiteral("\"Wages\""));
    type(QStringLiteral("Heat"));
    press(Qt::Key_Tab);
    press(Qt::Key_Escape);  // no editor is open: the row goes back
    EXPECT_EQ(shown(w, 1, 1), QStringLiteral("Line 2"));
    EXPECT_FALSE(w->model()->hasPendingRow());
    EXPECT_EQ(stored("SELECT Descr FROM T1 ORDER BY LineNum"), QStringLiteral("\"Wages\",\"Line 2\",\"Line 3\""));
}

// A key typed on a locked cell changes nothing anywhere: the current cell does not jump to a
// row whose text begins with the letter (where the next key would edit it), and the window
// says why.
TEST_F(WorksheetWindowTest, TypingOnALockedCellChangesNothingAndSaysWhy) {
    WorksheetWindowSpec s = testSpec();
    s.cellLocked = [](int row, int column, const std::vector<Value>&) { return row == 0 && column == 1; };
    auto* w = openShown(s);
    ASSERT_NE(w, nullptr);
    w->grd()->setCurrentCell(0, 1);
    type(QStringLiteral("Lx"));
    press(Qt::Key_Return);
    EXPECT_EQ(stored("SELECT Descr FROM T1 ORDER BY LineNum"), QStringLiteral("\"Line 1\",\"Line 2\",\"Line 3\""));
    EXPECT_EQ(shown(w, 1, 1), QStringLiteral("Line 2"));
    EXPECT_FALSE(w->model()->hasPendingRow());
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Entry Error"));
    EXPECT_EQ(boxes()[0].prompt,
              QStringLiteral("The cell you are attempting to input or modify does not accept changes."));

    // A view window takes no entry anywhere and never jumps either.
    auto* view = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T1"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(test::showActive(view));
    view->grd()->setCurrentCell(0, 1);
    type(QStringLiteral("L"));
    EXPECT_EQ(view->grd()->currentRow(), 0);
}

// Two panes show the same rows at the same height: the left pane has no scroll bars, the
// right pane the horizontal one, and scrolled to the bottom the last row stands level in both.
TEST_F(WorksheetWindowTest, FrozenPanesShowTheSameRowsAtTheSameHeight) {
    for (int i = 4; i <= 40; ++i)
        ws().db().exec(QStringLiteral("INSERT INTO T2 (LineNum, Descr, Col_1) VALUES (?, 'x', 1)"), {i});
    WorksheetWindowSpec s = testSpec();
    s.frozenColumns = 2;
    WindowCatalogue::instance().setView(QStringLiteral("T2"), QStringLiteral("frmViewT2"),
                                        [s](const QString& i) { return new ViewWorksheetWindow(i, s); });
    auto* w = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T2"));
    ASSERT_NE(w, nullptr);
    w->resize(1000, 300);  // every column fits: the right pane needs no sideways scrolling
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTableView* left = w->grd()->frozenView();
    QTableView* right = w->grd()->mainView();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(left->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(right->horizontalScrollBar()->isVisible());
    EXPECT_EQ(left->viewport()->height(), right->viewport()->height());

    for (int value : {0, 7, right->verticalScrollBar()->maximum()}) {
        right->verticalScrollBar()->setValue(value);
        QCoreApplication::processEvents();
        const int last = w->model()->rowCount() - 1;
        for (int row : {right->rowAt(0), last})
            EXPECT_EQ(left->visualRect(w->model()->index(row, 0)).top(),
                      right->visualRect(w->model()->index(row, 2)).top())
                << "row " << row << " at scroll " << value;
    }
}

// A cell made current is selected and scrolled into view, and after Add (which runs with the
// window disabled) the grid has the focus on it.
TEST_F(WorksheetWindowTest, TheCurrentCellIsSelectedShownAndHasTheFocus) {
    for (int i = 4; i <= 40; ++i)
        ws().db().exec(QStringLiteral("INSERT INTO T1 (LineNum, Descr, Col_1) VALUES (?, 'x', 1)"), {i});
    auto* w = openShown();
    ASSERT_NE(w, nullptr);
    QTableView* v = w->grd()->mainView();
    w->grd()->setCurrentCell(38, 3);
    QCoreApplication::processEvents();
    const QModelIndex at = w->model()->index(38, 3);
    EXPECT_EQ(v->selectionModel()->selectedIndexes(), QModelIndexList{at});
    EXPECT_TRUE(v->viewport()->rect().contains(v->visualRect(at)));

    // A handler of the current cell that moves it on while a click is handled: the cell it
    // moves to is the one selected and shown, not the one clicked.
    v->scrollToTop();
    QMetaObject::Connection redirect =
        QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, w, [w](const QModelIndex& current) {
            if (current.row() == 1) w->grd()->setCurrentCell(36, 2);
        });
    click(v, 1, 2);
    QCoreApplication::processEvents();
    QObject::disconnect(redirect);
    const QModelIndex moved = w->model()->index(36, 2);
    EXPECT_EQ(v->currentIndex(), moved);
    EXPECT_EQ(v->selectionModel()->selectedIndexes(), QModelIndexList{moved});
    EXPECT_TRUE(v->viewport()->rect().contains(v->visualRect(moved)));
}

// Columns declared as wrapped show long text on several lines; others keep one line.
TEST_F(WorksheetWindowTest, WrappedColumnsShowTheirWholeText) {
    WorksheetWindowSpec s = testSpec();
    s.columns[1].wrapText();
    s.columns.push_back(column(QStringLiteral("Copy"), QStringLiteral("Copy"), 1500));
    s.columns.back().expression = QStringLiteral("Descr");
    s.rowHeight = 900;
    ws().db().exec(QStringLiteral("UPDATE T1 SET Descr = 'Are there any costs in A' WHERE LineNum = 1"));
    auto* w = openShown(s);
    ASSERT_NE(w, nullptr);
    QTableView* v = w->grd()->mainView();
    QStyleOptionViewItem option;
    option.initFrom(v);
    option.rect = QRect(0, 0, v->columnWidth(1), v->rowHeight(0));
    const int oneLine = QFontMetrics(v->font()).height();
    const QSize wrapped = v->itemDelegate()->sizeHint(option, w->model()->index(0, 1));
    EXPECT_GE(wrapped.height(), 2 * oneLine);
    EXPECT_LE(wrapped.width(), v->columnWidth(1));
    EXPECT_LE(wrapped.height(), v->rowHeight(0));  // the row is tall enough for all of it

    // The same text in a column not declared as wrapped stays on one line.
    option.features |= QStyleOptionViewItem::WrapText;
    EXPECT_LT(v->itemDelegate()->sizeHint(option, w->model()->index(0, 4)).height(), 2 * oneLine);
}

// A heading of one line shows that line (no empty line under it) and no heading word is cut.
TEST_F(WorksheetWindowTest, OneLineHeadingsShowWhole) {
    WorksheetWindowSpec s = testSpec();
    s.headerLines = 1;
    s.columns[3].caption = QStringLiteral("Answer");
    s.columns[3].subtitle.clear();
    s.columns[3].width = 380;
    auto* w = openShown(s);
    ASSERT_NE(w, nullptr);
    const QString header = w->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(header.trimmed(), QStringLiteral("Answer"));
    EXPECT_FALSE(header.contains(QLatin1Char('\n')));
    const QString line1 = w->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(line1.trimmed(), QStringLiteral("Line"));
}

// A cell with a drop-down button shows its value beside the button, not under it.
TEST_F(WorksheetWindowTest, ACellButtonKeepsClearOfTheValue) {
    auto* w = openShown();
    ASSERT_NE(w, nullptr);
    ws().db().exec(QStringLiteral("UPDATE T1 SET Col_1 = 888888 WHERE LineNum = 1"));
    ASSERT_TRUE(w->SetGrd());
    w->grd()->setCellButtonRule([](int row, int column) { return row == 0 && column == 2; });
    w->grd()->setCurrentCell(0, 2);
    QCoreApplication::processEvents();
    QTableView* v = w->grd()->mainView();
    QToolButton* button = w->grd()->cellButton();
    ASSERT_TRUE(button->isVisible());
    const QRect cell = v->visualRect(w->model()->index(0, 2));
    const QRect under = button->geometry();
    EXPECT_TRUE(cell.contains(under));

    // What the cell itself paints: nothing but its background where the button stands, the
    // right-aligned value to the left of it.
    button->hide();
    const QImage image = v->viewport()->grab().toImage();
    button->show();
    const QColor background = image.pixelColor(under.right() - 1, under.center().y() - under.height() / 2 + 2);
    int differentUnder = 0, differentBeside = 0;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y) {
        for (int x = under.left() + 1; x < under.right() - 1; ++x) differentUnder += image.pixelColor(x, y) != background;
        for (int x = cell.left() + 1; x < under.left() - 1; ++x) differentBeside += image.pixelColor(x, y) != background;
    }
    EXPECT_EQ(differentUnder, 0);
    EXPECT_GT(differentBeside, 0);

    w->grd()->setCurrentCell(1, 2);
    EXPECT_FALSE(button->isVisible());
}

// A table read block by block: four rows a block, four blocks kept, so that reading the 40
// rows of T1 through gives every block up and reads it again.
TEST_F(WorksheetWindowTest, ATableReadBlockByBlockKeepsEntriesAndDeletedRowsAndWaitsForWrites) {
    for (int i = 4; i <= 40; ++i)
        ws().db().exec("INSERT INTO T1 (LineNum, Descr, Col_1) VALUES (?, ?, ?)", {i, QStringLiteral("Line %1").arg(i), i * 100});
    const WorksheetTableModel::ReadLimits saved = WorksheetTableModel::readLimits();
    WorksheetTableModel::readLimits() = {0, 4, 0};
    struct Restore {
        WorksheetTableModel::ReadLimits saved;
        ~Restore() { WorksheetTableModel::readLimits() = saved; }
    } restore{saved};
    auto* w = open<EditWorksheetWindow>(QStringLiteral("edit"), QStringLiteral("T1"));
    ASSERT_NE(w, nullptr);
    auto* m = w->model();
    ASSERT_EQ(m->rowCount(), 40);
    auto readThrough = [&] {
        QStringList out;
        for (int r = m->rowCount() - 1; r >= 0; --r) out.prepend(shown(w, r, 2));
        return out;
    };

    // An entry stays in its row while the row's block is given up and read again.
    ASSERT_TRUE(enter(w, 1, 2, QStringLiteral("777")));
    QStringList lines = readThrough();
    EXPECT_EQ(lines[1], "777");
    EXPECT_EQ(lines[9], "1,000");
    EXPECT_EQ(lines[39], "4,000");
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 WHERE LineNum = 2"), "200");
    ASSERT_TRUE(m->commitPendingRow());
    EXPECT_EQ(stored("SELECT Col_1 FROM T1 WHERE LineNum = 2"), "777");
    EXPECT_EQ(readThrough()[1], "777");

    // A deleted row shows until the next reload.
    m->deleteStoredRow(20);
    readThrough();
    EXPECT_EQ(shown(w, 20, 1), "Line 21");
    ASSERT_TRUE(w->SetGrd());
    EXPECT_EQ(m->rowCount(), 39);
    EXPECT_EQ(shown(w, 20, 1), "Line 22");

    // No row is read while the report file is in the middle of a write: it shows when the
    // write is over.
    readThrough();  // the last rows' blocks are given up
    {
        db::Transaction t(ws().db());
        ws().db().exec("UPDATE T1 SET Col_1 = 5 WHERE LineNum = 40");
        EXPECT_EQ(shown(w, 38, 2), "");
        EXPECT_EQ(shown(w, 38, 1), "");
        t.commit();
    }
    EXPECT_EQ(shown(w, 38, 2), "5");
    EXPECT_EQ(shown(w, 38, 1), "Line 40");

    // A block that cannot be read shows blank and says why once.
    readThrough();
    ws().db().exec("ALTER TABLE T1 RENAME TO T1Gone");
    EXPECT_EQ(shown(w, 38, 1), "");
    EXPECT_EQ(shown(w, 37, 1), "");
    QApplication::processEvents();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].prompt.startsWith("The command could not be completed: ")) << boxes()[0].prompt.toStdString();
    EXPECT_TRUE(boxes()[0].prompt.contains("T1")) << boxes()[0].prompt.toStdString();
    EXPECT_EQ(shown(w, 38, 1), "");
    QApplication::processEvents();
    EXPECT_EQ(boxes().size(), 1u);
}

// Line and cost-center numbers held with two decimals show both (1.10 between 1.09 and 1.11,
// 4.00), from a Currency or a Double field, a Double's last bits aside; a field of whole
// numbers, a column the window formats and any other number show as before.
TEST_F(WorksheetWindowTest, LineAndCostCenterNumbersShowTheirTwoDecimals) {
    db::TableSchema t;
    t.name = QStringLiteral("T4");
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::dbl(QStringLiteral("CCNum")),
                FieldSpec::dbl(QStringLiteral("DnCCNum")), FieldSpec::dbl(QStringLiteral("Col_1"))};
    ws().db().createTable(t);
    ws().db().exec(QStringLiteral("INSERT INTO T4 (LineNum, CCNum, DnCCNum, Col_1) VALUES (1.09, 1.09, 1.09, 1.09), "
                                  "(1.1, 1.09 + 0.01, 1.1, 1.1), (1.11, 1.11, 1.11, 1.11), (4, 4, 4, 4)"));
    EditWorksheets(QStringLiteral("T4"), QStringLiteral("Make"), 0);
    WorksheetWindowSpec s;
    s.orderBy = QStringLiteral("LineNum");
    s.columns = {column(QStringLiteral("LineNum"), QStringLiteral("Line")), column(QStringLiteral("CCNum"), QStringLiteral("CC")),
                 column(QStringLiteral("DnCCNum"), QStringLiteral("Down")).fmt(QStringLiteral("0.0")),
                 column(QStringLiteral("Col_1"), QStringLiteral("Amount"))};
    WindowCatalogue::instance().setView(QStringLiteral("T4"), QStringLiteral("frmViewT4"),
                                        [s](const QString& i) { return new ViewWorksheetWindow(i, s); });
    auto* v = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T4"));
    ASSERT_TRUE(v);
    QStringList rows;
    for (int r = 0; r < v->model()->rowCount(); ++r)
        rows << QStringList{shown(v, r, 0), shown(v, r, 1), shown(v, r, 2), shown(v, r, 3)}.join(QLatin1Char('|'));
    EXPECT_EQ(rows, QStringList({"1.09|1.09|1.1|1.09", "1.10|1.10|1.1|1.1", "1.11|1.11|1.1|1.11", "4.00|4.00|4.0|4"}));

    // T1's line numbers are whole numbers.
    auto* whole = open<ViewWorksheetWindow>(QStringLiteral("view"), QStringLiteral("T1"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(shown(whole, 0, 0), QStringLiteral("1"));
}
