#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "support/holding_program.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brevane::test {
namespace {

// Rows of the grid: the nine lines in order.
constexpr int kLine1 = 0, kLine103 = 3, kLine2 = 4, kLine301 = 5, kLine4 = 8;
// Columns: LineNum, LineLabel, Col_1 ... Col_5.
constexpr int kCol1 = 2, kCol2 = 3, kCol3 = 4, kCol4 = 5, kCol5 = 6;

class Sp1EditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runCatalogueMake("Sp1"));
        installQtLoadedWindows();
    }
    void TearDown() override {
        for (QWidget* w : loadedWindows())
            if (w->objectName() != QLatin1String("frmMain")) delete w;
    }
    frmEditSp1* open() {
        OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("Sp1"));
        return qobject_cast<frmEditSp1*>(FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("Sp1")));
    }
    // A window whose certification date is stored, so that moving about is not led back.
    frmEditSp1* openCertified() {
        report.db().exec("UPDATE Sp1 SET Col_5 = '01/01/2000' WHERE LineNum = 2");
        return open();
    }
    static bool enter(frmEditSp1* w, int row, int column, const QString& text) {
        return w->model()->setData(w->model()->index(row, column), text, Qt::EditRole);
    }
    static QString cell(frmEditSp1* w, int row, int column) { return w->model()->value(row, column).toString(); }
    QString stored(const char* sql) { return rowText(report.db(), QString::fromLatin1(sql)); }
    std::vector<ScriptedUser::Box>& boxes() { return report.r.scope.user->boxes; }

    NewReport report;
};

// The line numbers show with their two decimals, as in every grid.
TEST_F(Sp1EditWindow, LineNumbersShowTheirTwoDecimals) {
    frmEditSp1* w = openCertified();
    ASSERT_NE(w, nullptr);
    auto shown = [w](int row) { return w->model()->data(w->model()->index(row, 0), Qt::DisplayRole).toString(); };
    EXPECT_EQ(shown(kLine1), "1.00");
    EXPECT_EQ(shown(kLine103), "1.03");
    EXPECT_EQ(shown(kLine2), "2.00");
    EXPECT_EQ(shown(kLine301), "3.01");
    EXPECT_EQ(shown(kLine4), "4.00");
}

TEST_F(Sp1EditWindow, OpensAsTheEditWindowOfSp1) {
    frmEditSp1* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmEditSp1"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Edit Worksheet Sp1"));
    EXPECT_EQ(w->model()->rowCount(), 9);
    EXPECT_FALSE(w->cmdAdd()->isEnabled());
    EXPECT_FALSE(w->cmdDelete()->isEnabled());
    EXPECT_FALSE(w->cmdRecalculate()->isEnabled());
    EXPECT_TRUE(w->cmdOpenView()->isEnabled());
    EXPECT_EQ(w->grd()->splitCount(), 2);
    EXPECT_EQ(w->grd()->headerLines(), 4);
    EXPECT_TRUE(boxes().empty());
}

// The line labels wrap within their cells, so that the long ones show whole in the rows
// (in the program's font, for which the rows are sized).
TEST_F(Sp1EditWindow, LongLineLabelsWrapAndShowWhole) {
    struct ProgramFont {
        QFont saved = QApplication::font();
        ProgramFont() { ApplyProgramFont(); }
        ~ProgramFont() { QApplication::setFont(saved); }
    } programFont;
    frmEditSp1* w = openCertified();
    ASSERT_NE(w, nullptr);
    QTableView* left = w->grd()->frozenView();
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->wordWrap());
    EXPECT_TRUE(w->grd()->mainView()->wordWrap());  // the name and the type-of-control description
    const QFontMetrics fm(left->font());
    for (const int row : {kLine2, kLine4}) {
        const QString label = cell(w, row, 1);
        const QRect shown = left->visualRect(w->model()->index(row, 1));
        // Wider than its cell, it takes more than one line, and the lines fit the row.
        EXPECT_GT(fm.horizontalAdvance(label), shown.width()) << label.toStdString();
        const QRect wrapped = fm.boundingRect(QRect(0, 0, shown.width() - 6, 1000), Qt::TextWordWrap, label);
        EXPECT_LE(wrapped.height(), shown.height()) << label.toStdString();
    }
}

TEST_F(Sp1EditWindow, TypingInAnIdentityCellOpensTheProviderDialog) {
    frmEditSp1* w = openCertified();
    for (auto [row, column] : {std::pair{kLine1, kCol1}, std::pair{kLine1, kCol3}, std::pair{kLine103, kCol2},
                               std::pair{kLine2, kCol1}}) {
        SCOPED_TRACE(row * 10 + column);
        w->grd()->setCurrentCell(row, column);
        QString opened;
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->objectName();
                static_cast<QDialog*>(modal)->reject();
            }
        });
        QTest::keyClick(w->grd()->mainView(), Qt::Key_X);
        EXPECT_EQ(opened, QStringLiteral("frmCRFEditKey"));
        EXPECT_FALSE(w->model()->flags(w->model()->index(row, column)) & Qt::ItemIsEditable);
        EXPECT_FALSE(w->model()->hasPendingRow());
    }
    // The other cells of line 2 are no identity: the certification date is typed in place.
    EXPECT_FALSE(w->isIdentityCell(kLine2, kCol5));
    EXPECT_TRUE(w->model()->flags(w->model()->index(kLine2, kCol5)) & Qt::ItemIsEditable);
    EXPECT_EQ(stored("SELECT Col_1 FROM Sp1 WHERE LineNum = 1"), "\"Mercy Outpatient\"");
}

TEST_F(Sp1EditWindow, MissingCertificationDateLeadsBackToLineTwo) {
    frmEditSp1* w = open();
    EXPECT_TRUE(boxes().empty());  // opening does not nag
    w->grd()->setCurrentCell(kLine301, kCol1);
    EXPECT_EQ(w->grd()->currentRow(), kLine2);
    EXPECT_EQ(w->grd()->currentColumn(), kCol5);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Certification Date Entry"));
    EXPECT_EQ(boxes()[0].prompt,
              QStringLiteral("A valid Certification Date is required for this Cost Report.  Please enter a valid one -- "
                             "which is on or before the cost report's F/Y Start date [1/1/2026].  Select OK to "
                             "continue."));
    EXPECT_TRUE(w->model()->columnCaption(kCol5).contains(QStringLiteral("Certified")));

    boxes().clear();
    EXPECT_FALSE(enter(w, kLine2, kCol5, "none"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Non-Date Entry"));
    EXPECT_TRUE(boxes()[0].prompt.startsWith(QStringLiteral("You're attempting to enter invalid data ['none'].")));

    boxes().clear();
    EXPECT_TRUE(enter(w, kLine2, kCol5, "3/5/1998"));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("03/05/1998"));
    EXPECT_EQ(w->certificationDate(), QDate(1998, 3, 5));
    // A date after the start of the fiscal year is kept, and said.
    EXPECT_TRUE(enter(w, kLine2, kCol5, "2/1/2026"));
    EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("02/01/2026"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Certification Date Entry"));

    // Once a date is stored the preparer moves freely.
    boxes().clear();
    w->grd()->setCurrentCell(kLine301, kCol1);
    EXPECT_EQ(w->grd()->currentRow(), kLine301);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(stored("SELECT Col_5 FROM Sp1 WHERE LineNum = 2"), "\"02/01/2026\"");
}

// A reload that another program holds up half-way fails and is said by whatever ran it; the
// window goes on leading the preparer back to the missing certification date.
TEST_F(Sp1EditWindow, AReloadHeldUpHalfWayLeavesTheWindowLeadingBack) {
    const BusyTimeout shortWait(20);
    ws().CrfDatabase = db::Database::openReport(ws().CrfPath);  // takes the short wait
    frmEditSp1* w = open();
    ASSERT_TRUE(w);
    {
        db::Database::allowHeldFileWaitAgain();
        WriterTakingFileAt other(ws().db(), "SELECT Col_5 FROM Sp1 WHERE LineNum = 2");
        EXPECT_THROW(w->SetGrd(), db::DbError);
        ASSERT_TRUE(other.taken());
    }
    boxes().clear();
    w->grd()->setCurrentCell(kLine301, kCol1);
    EXPECT_EQ(w->grd()->currentRow(), kLine2);
    EXPECT_EQ(w->grd()->currentColumn(), kCol5);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Certification Date Entry"));
}

// The zero date (30 December 1899) is stored with the message but counts as no certification
// date: the preparer is still led back to it.
TEST_F(Sp1EditWindow, ZeroCertificationDateStillCountsAsMissing) {
    frmEditSp1* w = openCertified();
    ASSERT_NE(w, nullptr);
    boxes().clear();
    EXPECT_TRUE(enter(w, kLine2, kCol5, "12/30/1899"));
    EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("12/30/1899"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Certification Date Entry"));

    boxes().clear();
    w->grd()->setCurrentCell(kLine301, kCol1);
    EXPECT_EQ(w->grd()->currentRow(), kLine2);
    EXPECT_EQ(w->grd()->currentColumn(), kCol5);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Certification Date Entry"));

    // Stored in the file, it still counts as missing when the window is opened again.
    ASSERT_TRUE(w->model()->commitPendingRow());
    w->close();
    delete w;
    boxes().clear();
    frmEditSp1* again = open();
    ASSERT_NE(again, nullptr);
    again->grd()->setCurrentCell(kLine301, kCol1);
    EXPECT_EQ(again->grd()->currentRow(), kLine2);
    EXPECT_EQ(again->grd()->currentColumn(), kCol5);
}

// A click elsewhere while no certification date is stored leads to line 2's date cell, which
// is then the one selected and shown, so that what the preparer types lands where it shows.
TEST_F(Sp1EditWindow, LedBackToTheDateCellItIsSelectedAndShown) {
    frmEditSp1* w = open();
    w->resize(600, 400);
    ASSERT_TRUE(showActive(w));
    QTableView* v = w->grd()->mainView();
    v->scrollToTop();
    v->horizontalScrollBar()->setValue(0);
    clickCell(v, kLine301, kCol1);
    QCoreApplication::processEvents();
    const QModelIndex date = w->model()->index(kLine2, kCol5);
    EXPECT_EQ(v->currentIndex(), date);
    EXPECT_EQ(v->selectionModel()->selectedIndexes(), QModelIndexList{date});
    EXPECT_TRUE(v->viewport()->rect().contains(v->visualRect(date)));
    typeKeys("3/5/1998");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("03/05/1998"));
}

// Led to the date cell by the Down key from line 1 or by a click on line 1.01, while the
// message runs its own event loop: once it is closed the highlighted cell, the current cell
// and the focus are all line 2's date cell, and what is typed next lands there.
TEST_F(Sp1EditWindow, LedByKeyOrClickTheDateCellIsHighlightedCurrentAndFocused) {
    report.r.scope.user->whileShown = [] { QCoreApplication::processEvents(); };
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Down from line 1" : "click on line 1.01");
        report.db().exec("UPDATE Sp1 SET Col_5 = NULL WHERE LineNum = 2");
        frmEditSp1* w = open();
        ASSERT_NE(w, nullptr);
        w->resize(700, 450);
        ASSERT_TRUE(showActive(w));
        QTableView* v = w->grd()->mainView();
        v->scrollToTop();
        v->horizontalScrollBar()->setValue(0);
        ASSERT_EQ(v->currentIndex(), w->model()->index(kLine1, kCol1));
        boxes().clear();
        if (byKey) {
            ASSERT_EQ(QApplication::focusWidget(), v);
            pressKey(Qt::Key_Down);
        } else {
            clickCell(v, kLine1 + 1, kCol1);
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Certification Date Entry"));
        const QModelIndex date = w->model()->index(kLine2, kCol5);
        EXPECT_EQ(v->currentIndex(), date);
        EXPECT_EQ(v->selectionModel()->selectedIndexes(), QModelIndexList{date});
        EXPECT_EQ(QApplication::focusWidget(), v);
        typeKeys("3/5/1998");
        pressKey(Qt::Key_Return);
        EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("03/05/1998"));
        EXPECT_EQ(cell(w, kLine1 + 1, kCol1), QString());
        ASSERT_TRUE(w->model()->commitPendingRow());
        delete w;
    }
}

// Led to the date cell while no certification date is stored, the preparer leaves it by every
// key and mouse road, having typed nothing or something that is no date: the window leads back,
// or the date refused is discarded and the cell shows no date again. The date cell is then the
// current one, the one highlighted and the one with the focus, with no editor open anywhere, so
// that the date typed next lands there and nowhere else.
TEST_F(Sp1EditWindow, OnEveryRoadAwayFromTheDateCellTypingLandsInIt) {
    for (const bool refused : {true, false}) {
        for (const Road& road : roads()) {
            if (!road.isKey() && !road.isMouse()) continue;
            if (refused && (road.inText || road.escapes())) continue;  // the road ends no entry
            SCOPED_TRACE(std::string(road.name) + (refused ? " after a refused entry" : ""));
            report.db().exec("UPDATE Sp1 SET Col_5 = NULL WHERE LineNum = 2");
            frmEditSp1* w = open();
            ASSERT_NE(w, nullptr);
            w->resize(700, 450);
            ASSERT_TRUE(showActive(w));
            showRealBoxes(*report.r.scope.user, w);
            pressKey(Qt::Key_Down);  // from line 1: led to the date
            ASSERT_TRUE(showActive(w));
            QCoreApplication::processEvents();
            ASSERT_TRUE(onlyCellOfTheKeys(w->grd(), kLine2, kCol5));
            // A key with no cell to go to from the date cell ends no entry.
            if (refused && road.isKey() && road.key != Qt::Key_Return &&
                !w->grd()->keyTarget(w->grd()->mainView(), road.key, road.modifiers).isValid()) {
                report.r.scope.user->whileShown = nullptr;
                delete w;
                continue;
            }
            const auto before = cellValues(w->model());
            boxes().clear();

            if (refused) typeKeys("none");
            takeRoad(road, w->grd(), kLine301, kCol1);
            ASSERT_TRUE(showActive(w));
            QCoreApplication::processEvents();
            if (refused) {
                ASSERT_EQ(boxes().size(), 1u);
                EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Non-Date Entry"));
                EXPECT_TRUE(discardedIn(w->grd(), kLine2, kCol5, QString()));
            } else {
                EXPECT_TRUE(onlyCellOfTheKeys(w->grd(), kLine2, kCol5));
            }

            typeKeys("3/5/1998");
            pressKey(Qt::Key_Return);
            EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("03/05/1998"));
            EXPECT_EQ(changedCells(w->model(), before), QStringList{QStringLiteral("row %1, column %2").arg(kLine2).arg(kCol5)});
            report.r.scope.user->whileShown = nullptr;
            delete w;
        }
    }
}

// Every road that ends an entry passes the grid's one gate: a malpractice amount typed is
// taken, or, letters, refused and kept in its cell to correct.
TEST_F(Sp1EditWindow, EveryRoadThatEndsAnEntryPassesTheGate) {
    const db::Value initial = report.db().scalar("SELECT Col_1 FROM Sp1 WHERE LineNum = 3.01");
    RoadCase c;
    c.user = report.r.scope.user.get();
    c.open = shownWindow([this] { return openCertified(); }, QSize(700, 450));
    c.row = kLine301;
    c.column = kCol1;
    c.taken = "1500";
    c.takenShows = "1500";
    c.refused = "abc";
    c.refusal = "Entry Error";
    c.stored = [this] { return stored("SELECT Col_1 FROM Sp1 WHERE LineNum = 3.01"); };
    c.reset = [this, initial] { report.db().exec("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 3.01", {initial}); };
    walkEveryRoad(c);
}

// Keys typed while the move to the certification date brings its message up (a preparer typing
// on without looking up) do not answer it (a blank would press its OK button, Enter too), and
// are not typed into the date cell once it is closed either: the cell is left as it was,
// current and focused with no editor open, and what is typed next lands there.
TEST_F(Sp1EditWindow, KeysTypedWhileTheMessageIsUpAreDropped) {
    frmEditSp1* w = open();
    ASSERT_NE(w, nullptr);
    w->resize(700, 450);
    ASSERT_TRUE(showActive(w));
    Typist typist(w);
    bool typedIntoTheBox = false, upAfterTyping = false, answered = false;
    report.r.scope.user->whileShown = [&] {
        whenModalOpens([&](QWidget* m) {
            typedIntoTheBox = QTest::qWaitFor([&] { return focusedWidget() && focusedWidget()->window() == m; });
            if (typedIntoTheBox) typist.type(QStringLiteral("1200 Harbor\r"));
            upAfterTyping = m->isVisible();
            // The preparer looks up and answers it.
            typist.type(QStringLiteral("\r"), Typist::kLookUp);
            answered = !m->isVisible();
            if (!answered) m->close();
        });
        // The box as the program shows it, over the window.
        const auto shown = boxes().back();
        QtUserInteraction().messageBox(shown.prompt, shown.buttons, shown.title);
    };
    typist.press(Qt::Key_Down);
    report.r.scope.user->whileShown = nullptr;
    // The window manager gives the window back the focus.
    ASSERT_TRUE(showActive(w));
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes().size(), 1u);
    ASSERT_TRUE(typedIntoTheBox);
    EXPECT_TRUE(upAfterTyping);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(onlyCellOfTheKeys(w->grd(), kLine2, kCol5));
    EXPECT_EQ(cell(w, kLine2, kCol5), QString());
    EXPECT_FALSE(w->model()->hasPendingRow());
    typeKeys("3/5/1998");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(cell(w, kLine2, kCol5), QStringLiteral("03/05/1998"));
}

// A key typed in an identity cell opens the provider-information dialog. What the preparer typed
// on after it, without looking up, was meant for the cell: typed at the window that has the focus
// (the dialog, once it is up), it neither fills the dialog's selected Provider # nor presses its
// default button with Enter. The first key after a pause is typed at the dialog and lands there. A
// dialog asked for with F2 takes what is typed right after it.
TEST_F(Sp1EditWindow, KeysTypedOnAfterTheKeyThatOpensTheProviderDialogAreDropped) {
    struct Case {
        Qt::Key opening;
        const char* typedOn;
        bool typedOnLands;
    };
    for (const Case& c : {Case{Qt::Key_F2, "65-4321", true}, Case{Qt::Key_S, "pringfield, IL 62701\r", false}}) {
        SCOPED_TRACE(c.opening);
        frmEditSp1* w = openCertified();
        ASSERT_NE(w, nullptr);
        w->resize(700, 450);
        ASSERT_TRUE(showActive(w));
        w->grd()->setCurrentCell(kLine103, kCol1);
        const QString before = cell(w, kLine2, kCol1);
        test::Typist typist(w);
        bool up = false, upAfterTypingOn = false;
        QString afterTypingOn, afterPause;
        whenModalOpens([&](QWidget* m) {
            auto* d = qobject_cast<frmCRFEditKey*>(m);
            up = d && QTest::qWaitFor([&] {
                     return QGuiApplication::focusWindow() == d->windowHandle() &&
                            QApplication::focusWidget() == d->txtProviderNum();
                 });
            if (!up) {
                m->close();
                return;
            }
            // The field selects its text as it takes the focus.
            QCoreApplication::processEvents();
            typist.type(QString::fromLatin1(c.typedOn));
            upAfterTypingOn = d->isVisible();
            afterTypingOn = d->txtProviderNum()->text();
            if (!upAfterTypingOn) return;
            // The preparer has seen the dialog: the next key comes after a pause.
            d->txtProviderNum()->selectAll();
            typist.type(QStringLiteral("77-1234"), test::Typist::kLookUp);
            afterPause = d->txtProviderNum()->text();
            d->reject();
        });
        if (c.opening == Qt::Key_F2) QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F2);
        else typist.type(QStringLiteral("S"));
        ASSERT_TRUE(up);
        EXPECT_TRUE(upAfterTypingOn);
        EXPECT_EQ(afterTypingOn, c.typedOnLands ? QStringLiteral("65-4321") : before);
        EXPECT_EQ(afterPause, QStringLiteral("77-1234"));
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(cell(w, kLine2, kCol1), before);
        delete w;
    }
}

// The list cells of line 2 show a drop-down button, which opens their list.
TEST_F(Sp1EditWindow, ListCellsShowTheirDropDownButton) {
    frmEditSp1* w = openCertified();
    ASSERT_TRUE(showActive(w));
    QToolButton* button = w->grd()->cellButton();
    w->grd()->setCurrentCell(kLine2, kCol2);
    EXPECT_TRUE(button->isVisible());
    const QRect cellRect = w->grd()->mainView()->visualRect(w->model()->index(kLine2, kCol2));
    EXPECT_TRUE(cellRect.contains(button->geometry()));
    EXPECT_LT(button->width(), cellRect.width() / 2);  // the code stays readable beside it
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shownBelowCell(w->ButtonList2(), w->grd()->mainView(), kLine2, kCol2));
    // On the code the cell holds, which Enter keeps.
    ASSERT_TRUE(w->ButtonList2()->activeAction());
    EXPECT_EQ(w->ButtonList2()->activeAction()->objectName(), "mnu2_" + cell(w, kLine2, kCol2));
    w->ButtonList2()->hide();
    w->grd()->setCurrentCell(kLine2, kCol4);
    EXPECT_TRUE(button->isVisible());
    // From the keyboard too the list opens at the cell.
    pressKey(Qt::Key_F4);
    EXPECT_TRUE(shownBelowCell(w->ButtonList4(), w->grd()->mainView(), kLine2, kCol4));
    QTest::keyClick(w->ButtonList4(), Qt::Key_Return);
    EXPECT_FALSE(w->ButtonList4()->isVisible());
    EXPECT_EQ(cell(w, kLine2, kCol4), "5");
    w->grd()->setCurrentCell(kLine301, kCol1);
    EXPECT_FALSE(button->isVisible());
}

TEST_F(Sp1EditWindow, TypeOfControlListFillsCodeAndDescription) {
    frmEditSp1* w = openCertified();
    w->grd()->setCurrentCell(kLine2, kCol2);
    auto action = [&](const char* name) { return w->ButtonList2()->findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_EQ(w->ButtonList2()->actions().size(), 12);
    EXPECT_EQ(action("mnu2_12")->text(), QStringLiteral("12 - Governmental, Other"));
    auto editable = [&](int column) {
        return bool(w->model()->flags(w->model()->index(kLine2, column)) & Qt::ItemIsEditable);
    };
    EXPECT_FALSE(editable(kCol2));
    EXPECT_FALSE(editable(kCol3));  // "4 - Proprietary, Corporation" as made

    action("mnu2_12")->trigger();
    EXPECT_EQ(cell(w, kLine2, kCol2), QStringLiteral("12"));
    EXPECT_EQ(cell(w, kLine2, kCol3), QStringLiteral("Governmental, Other"));
    EXPECT_TRUE(editable(kCol3));
    EXPECT_TRUE(enter(w, kLine2, kCol3, "County hospital authority"));

    action("mnu2_4")->trigger();
    EXPECT_FALSE(editable(kCol3));
    w->grd()->setCurrentCell(kLine301, kCol1);  // leaving the row writes it
    EXPECT_EQ(stored("SELECT Col_2, Col_3 FROM Sp1 WHERE LineNum = 2"), "\"4\"|\"Proprietary, Corporation\"");
}

TEST_F(Sp1EditWindow, OnlyTheFifthProviderTypeCanBeChosen) {
    frmEditSp1* w = openCertified();
    ws().ProviderType = 0;
    report.db().exec("UPDATE Sp1 SET Col_4 = '0' WHERE LineNum = 2");
    w->SetGrd();
    EXPECT_EQ(w->grd()->currentRow(), kLine2);
    EXPECT_EQ(w->grd()->currentColumn(), kCol4);

    // Closing is refused while no provider type is set, with the message and the list.
    EXPECT_FALSE(w->close());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Missing Provider Type Entry"));
    EXPECT_TRUE(w->ButtonList4()->isVisible());

    QStringList enabled;
    for (QAction* a : w->ButtonList4()->actions())
        if (a->isEnabled()) enabled << a->objectName();
    EXPECT_EQ(enabled, QStringList{QStringLiteral("mnu4_5")});
    w->ButtonList4()->findChild<QAction*>("mnu4_3")->trigger();
    EXPECT_EQ(cell(w, kLine2, kCol4), QStringLiteral("0"));
    EXPECT_EQ(ws().ProviderType, 0);

    w->ButtonList4()->findChild<QAction*>("mnu4_5")->trigger();
    EXPECT_EQ(cell(w, kLine2, kCol4), QStringLiteral("5"));
    EXPECT_EQ(ws().ProviderType, 5);  // at once, before the row is written
    EXPECT_EQ(stored("SELECT Col_4 FROM Sp1 WHERE LineNum = 2"), "\"0\"");
    EXPECT_TRUE(w->close());
    EXPECT_EQ(stored("SELECT Col_4 FROM Sp1 WHERE LineNum = 2"), "\"5\"");
}

// A street pasted longer than its field is refused as it is entered, in the words of every
// length refusal (a page of text shows its beginning), and discarded: the cell shows what is
// stored, and the window then closes without a word.
TEST_F(Sp1EditWindow, APastedStreetLongerThanItsFieldIsRefusedNamedAsShown) {
    frmEditSp1* w = openCertified();
    ASSERT_NE(w, nullptr);
    w->resize(700, 450);
    ASSERT_TRUE(showActive(w));
    constexpr int kLine101 = 1;
    report.db().exec("UPDATE Sp1 SET Col_1 = '12 Harbor Road' WHERE LineNum = 1.01");
    w->SetGrd();
    boxes().clear();
    w->grd()->setCurrentCell(kLine101, kCol1);
    QApplication::clipboard()->setText(QString(10000, QLatin1Char('S')));
    pressKey(Qt::Key_F2);
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_V, Qt::ControlModifier);
    pressKey(Qt::Key_Return);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].prompt, QStringLiteral("You're attempting to enter invalid data ['%1...'].  The cell you're "
                                                 "attempting to input or modify only accepts up to 36 characters.  Your "
                                                 "entry or modification is being discarded.")
                                     .arg(QString(200, QLatin1Char('S'))));
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Length Entry"));
    EXPECT_TRUE(discardedIn(w->grd(), kLine101, kCol1, QStringLiteral("12 Harbor Road")));
    EXPECT_FALSE(w->model()->hasPendingRow());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(stored("SELECT Col_1 FROM Sp1 WHERE LineNum = 1.01"), "\"12 Harbor Road\"");
}

TEST_F(Sp1EditWindow, MalpracticeAmountsAndTheYesNoAnswer) {
    frmEditSp1* w = openCertified();
    struct Case {
        int row, column;
        const char* entry;
        bool accepted;
        const char* cell;   // what the cell holds afterwards
        const char* title;  // the message shown, empty for none
    };
    const Case cases[] = {
        {kLine301, kCol1, "1234.5", true, "1235", "Entry Error"},
        {kLine301, kCol1, "-2.5", true, "-3", "Entry Error"},
        {kLine301, kCol1, "1500", true, "1500", ""},
        {kLine301, kCol1, "", true, "0", ""},
        {kLine301, kCol1, "abc", false, "0", "Entry Error"},
        // The forms the grids show are taken and stored as plain numbers; exponents are not.
        {kLine301, kCol1, "$5,000", true, "5000", ""},
        {kLine301, kCol1, "(500)", true, "-500", ""},
        {kLine301, kCol1, "1e3", false, "-500", "Entry Error"},
        {kLine301, kCol1, "1,234", true, "1234", ""},
        {kLine4, kCol1, "Yes", false, "N", "Error: Invalid Yes/No Entry"},
        {kLine4, kCol1, "x", false, "N", "Error: Invalid Yes/No Entry"},
        {kLine4, kCol1, "y", true, "Y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        boxes().clear();
        EXPECT_EQ(enter(w, c.row, c.column, QString::fromLatin1(c.entry)), c.accepted);
        EXPECT_EQ(cell(w, c.row, c.column), QString::fromLatin1(c.cell));
        if (*c.title) {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].title, QString::fromLatin1(c.title));
        } else {
            EXPECT_TRUE(boxes().empty());
        }
    }
    EXPECT_EQ(boxes().size(), 0u);
    EXPECT_EQ(cell(w, kLine4, kCol2), QStringLiteral("0"));  // "Y" with a blank second cell
    EXPECT_TRUE(enter(w, kLine4, kCol1, "n"));
    EXPECT_EQ(cell(w, kLine4, kCol2), QStringLiteral(" "));
    ASSERT_TRUE(w->model()->commitPendingRow());
    EXPECT_EQ(stored("SELECT Col_1, Col_2 FROM Sp1 WHERE LineNum = 4"), "\"N\"|\" \"");
    EXPECT_EQ(stored("SELECT Col_1 FROM Sp1 WHERE LineNum = 3.01"), "\"1234\"");
}

TEST_F(Sp1EditWindow, ProviderDialogSaveChangesMasterAndSPartOneTogether) {
    frmEditSp1* w = openCertified();
    // Another worksheet window and the cost-center editor are open.
    auto* other = new QWidget(nullptr, Qt::Window);
    other->setObjectName("frmEditA1");
    other->show();
    auto* editor = new QWidget(nullptr, Qt::Window);
    editor->setObjectName("frmEditCCs");
    editor->show();
    QPointer<QWidget> otherAlive(other);

    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmCRFEditKey*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->txtFYStart()->text(), QStringLiteral("1/1/2026"));
        d->txtProviderNum()->setText("65-4321");
        d->txtFYStart()->setText("7/1/2026");
        d->txtFYEnd()->setText("");
        d->txtFacilityName()->setText("Mercy's North Center");
        EXPECT_TRUE(d->save());
    });
    w->openProviderDialog();

    EXPECT_EQ(stored("SELECT Col_1 FROM Sp1 WHERE LineNum = 1"), "\"Mercy's North Center\"");
    EXPECT_EQ(stored("SELECT Col_1 FROM Sp1 WHERE LineNum = 2"), "\"65-4321\"");
    EXPECT_EQ(stored("SELECT Col_1, Col_2 FROM Sp1 WHERE LineNum = 1.03"), "\"7/1/2026\"|\"6/30/2027\"");
    EXPECT_EQ(stored("SELECT BuildDate, ProviderNumber, FYStart, FYEnd, ProviderName, FacilityName FROM Master"),
              "\"2026-12-14 00:00:00\"|\"65-4321\"|\"2026-07-01 00:00:00\"|\"2027-06-30 00:00:00\"|"
              "\"Mercy's North Center\"|\"Mercy Outpatient\"");
    EXPECT_EQ(ws().ProviderNumber, QStringLiteral("65-4321"));
    EXPECT_EQ(ws().FiscalYearStart, QDate(2026, 7, 1));
    EXPECT_EQ(ws().FiscalYearEnd, QDate(2027, 6, 30));
    EXPECT_EQ(ws().ProviderName, QStringLiteral("Mercy's North Center"));
    // The window shows the new values; the other worksheet window is closed, the editor kept.
    EXPECT_EQ(cell(w, kLine2, kCol1), QStringLiteral("65-4321"));
    EXPECT_TRUE(otherAlive.isNull() || !otherAlive->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(w->isVisible());
    delete editor;
    delete otherAlive.data();
}

TEST_F(Sp1EditWindow, ProviderDialogRefusesALongNameAndWritesNothing) {
    frmEditSp1* w = openCertified();
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmCRFEditKey*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->txtFacilityName()->setText(QString(37, QLatin1Char('M')));
        EXPECT_FALSE(d->save());
        EXPECT_TRUE(d->cmdSave()->isEnabled());
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    w->openProviderDialog();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, QStringLiteral("Error: Invalid Facility Name"));
    EXPECT_EQ(stored("SELECT ProviderName FROM Master"), "\"Mercy Outpatient\"");
}

}  // namespace
}  // namespace brevane::test
