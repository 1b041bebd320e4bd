#include "app/windows/main_window.h"
#include "app/windows/selective_prints_dialog.h"
#include "app/windows/main_commands.h"
#include "app/windows/report_commands.h"
#include "core/catalogue.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/print/print_engine.h"
#include "core/registry.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_printer.h"
#include "core/windows/twips.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "import/windows/import_mdi_window.h"
#include "shell/print_all.h"
#include "shell/windows/header_lines_window.h"
#include "shell/windows/rebuild_a_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace brevane::test {
namespace {

class ReportWindows : public ShellTest {};

const QStringList kWholeReport = {"A",   "Sp1", "A1", "A3", "A31pA", "A31pB", "A31pC", "A82",
                                  "B",   "B1",  "C",  "D",  "G",     "Sp3",   "Sp4",   "S1"};

// The report file as the builder leaves it, open as the working report.
void makeWholeReport() {
    MAKE_Worksheets();
    MAKE_Master({"2088", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31), "Mercy Outpatient"});
    LoadIdentityIntoWorkingState();
    MAKE_HeaderLines();
    MAKE_CostCenters();
    for (const QString& item : kWholeReport) EXPECT_TRUE(runCatalogueMake(item)) << item.toStdString();
    ws().PrintTitleFirm = QStringLiteral("The Fennrow Systems, Inc.");
}

// A catalogue whose print routines write a one-page file under their group's base name and
// print it, as every worksheet's own print does with file number 0. Put back afterwards.
struct PrintRoutinesScope {
    std::map<QString, WorksheetEntry> saved = WorksheetCatalogue::instance().snapshot();
    PrintRoutinesScope() {
        auto& c = WorksheetCatalogue::instance();
        for (const QString& item : kWholeReport) {
            QString base = item;
            if (item == "Sp1" || item == "Sp3") base = "Spx";
            if (item.startsWith("A31p")) base = "A31x";
            c.setPrint(item, [base](int fileNumber) {
                SetPortraitLayout();
                const int f = fileNumber < 1 ? OpenPrintFile(PrintFilePath(base)) : fileNumber;
                int page = 0, lines = 0;
                PrintPageHeader(f, base, page, lines);
                PrintLine(f, "Body of " + base);
                if (fileNumber < 1) {
                    ClosePrintFile(f);
                    int orientation = kPortrait;
                    PrintFile(PrintFilePath(base), orientation);
                }
            }, base);
        }
    }
    ~PrintRoutinesScope() { WorksheetCatalogue::instance().restore(saved); }
};

// The printed line that follows the period line of the first page header.
QString lineAfterPeriod(const PrintJob& job) {
    const QStringList& lines = job.pages.at(0).lines;
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].trimmed().startsWith("Period from")) return lines[i + 1].trimmed();
    return "no period line";
}

QString headerLineText(int lineNum) {
    const db::Value v = ws().db().scalar("SELECT LineText FROM HeaderLines WHERE LineNum = ?", {lineNum});
    return v.isNull() ? QStringLiteral("Null") : v.toString();
}

// Types into the grid's current cell as a preparer does: the first key opens the cell's
// editor, the others go to it.
void typeIntoCell(QTableView* view, const QString& text) {
    for (const QChar c : text) {
        QWidget* editor = nullptr;
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        QTest::keyClick(editor ? editor : static_cast<QWidget*>(view), c.toLatin1());
    }
}

template <class T>
T* child(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

}  // namespace

TEST_F(ReportWindows, HeaderLineTypedInTheDialogPrintsAndClearingItRemovesIt) {
    TempReport r;
    makeWholeReport();
    PrintRoutinesScope prints;
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope ps(printer);

    QPointer<frmHeaderLines> w = frmHeaderLines::showHeaderLines(QIcon());
    EXPECT_EQ(w->windowTitle(), "Header Lines");
    EXPECT_EQ(frmHeaderLines::showHeaderLines(QIcon()), w.data());  // one window only
    WorksheetTableModel* m = w->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Line #");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "LineText");
    EXPECT_FALSE(m->flags(m->index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(child<QLabel>(w, "lblHeaderLines")->text().contains("up to 60 characters in length."));
    // It opens on line 1's text, where typing goes.
    EXPECT_EQ(w->grd()->currentRow(), 0);
    EXPECT_EQ(w->grd()->currentColumn(), 1);

    // Typed on line 2; leaving the row writes it, and the next page header shows it.
    w->grd()->setCurrentCell(1, 1);
    ASSERT_TRUE(m->setData(m->index(1, 1), "Prepared by Jane Doe, CPA", Qt::EditRole));
    w->grd()->setCurrentCell(2, 1);
    EXPECT_EQ(headerLineText(2), "Prepared by Jane Doe, CPA");
    child<QPushButton>(w, "cmdUpdate")->click();
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt, "Header Lines have been updated.");
    EXPECT_EQ(r.scope.user->boxes[0].buttons, 48);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Header Lines Updated");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    PrintWorksheet("A", 0, true);
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_EQ(lineAfterPeriod(printer->jobs[0]), "Prepared by Jane Doe, CPA");

    // Cancel means cancel: a line written on leaving it and the line still being typed are
    // both taken back, and nothing is said.
    w = frmHeaderLines::showHeaderLines(QIcon());
    m = w->model();
    w->grd()->setCurrentCell(2, 1);
    typeIntoCell(w->grd()->mainView(), "Draft");
    w->grd()->setCurrentCell(1, 1);
    EXPECT_EQ(headerLineText(3), "Draft");
    typeIntoCell(w->grd()->mainView(), "Typed over");
    child<QPushButton>(w, "cmdCancel")->click();
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(headerLineText(2), "Prepared by Jane Doe, CPA");
    EXPECT_EQ(headerLineText(3), "Null");

    // Cleared, and the window shut while the row is still being edited: the entry is kept,
    // and the line leaves the page headers.
    w = frmHeaderLines::showHeaderLines(QIcon());
    m = w->model();
    w->grd()->setCurrentCell(1, 1);
    ASSERT_TRUE(m->setData(m->index(1, 1), "", Qt::EditRole));
    EXPECT_TRUE(w->close());
    EXPECT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(headerLineText(2), "Null");
    PrintWorksheet("A", 0, true);
    ASSERT_EQ(printer->jobs.size(), 2u);
    EXPECT_EQ(lineAfterPeriod(printer->jobs[1]), "");
    EXPECT_TRUE(printer->jobs[1].pages[0].lines.filter("Jane Doe").isEmpty());

    // A text the field cannot hold is refused as it is entered, in the words of every length
    // refusal: the cell keeps what is stored and the window closes without a word.
    w = frmHeaderLines::showHeaderLines(QIcon());
    m = w->model();
    w->grd()->setCurrentCell(0, 1);
    EXPECT_FALSE(m->setData(m->index(0, 1), QString(141, QChar('x')), Qt::EditRole));
    ASSERT_EQ(r.scope.user->boxes.size(), 2u);
    EXPECT_EQ(r.scope.user->boxes[1].prompt, "You're attempting to enter invalid data ['" + QString(141, QChar('x')) +
                                                 "'].  The cell you're attempting to input or modify only accepts up "
                                                 "to 140 characters.  Your entry or modification is being discarded.");
    EXPECT_EQ(r.scope.user->boxes[1].buttons & 16, 16);
    EXPECT_TRUE(m->value(0, 1).isNull());
    EXPECT_FALSE(m->hasPendingRow());
    EXPECT_EQ(headerLineText(1), "Null");
    w->grd()->setCurrentCell(0, 1);
    ASSERT_TRUE(m->setData(m->index(0, 1), QString(140, QChar('x')), Qt::EditRole));
    EXPECT_TRUE(w->close());
    EXPECT_EQ(headerLineText(1).size(), 140);
}

TEST_F(ReportWindows, RebuildAsksOnTheFirstPressAndRebuildsOnTheSecond) {
    TempReport r;
    makeWholeReport();
    r.db().exec("UPDATE A SET Salaries = 1234 WHERE LineNum = 5");
    r.scope.clock->advance(60);
    EditWorksheets("A", "Kill");

    frmReBuild_A_Worksheet d;
    d.show();
    auto* list = child<QComboBox>(&d, "cboReBuild");
    auto* execute = child<QPushButton>(&d, "cmdExecute");
    auto* confirm = child<QFrame>(&d, "fraConfirm");
    EXPECT_EQ(d.windowTitle(), "ReBuild A Worksheet");
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_FALSE(execute->isEnabled());
    EXPECT_EQ(list->itemText(0), "Worksheet A");
    EXPECT_EQ(list->findText("Statistics"), -1);  // nothing to make: not offered
    EXPECT_NE(list->findText("Worksheet Sp4"), -1);

    d.choose("Worksheet A");
    EXPECT_TRUE(execute->isEnabled());
    execute->click();  // asks
    EXPECT_EQ(r.scope.user->beeps, 1);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(r.scope.user->boxes.empty());
    EXPECT_EQ(r.db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 1234.0);

    execute->click();  // rebuilds
    EXPECT_FALSE(confirm->isVisible());
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt, "Worksheet 'A' has been successfully rebuilt.");
    EXPECT_EQ(r.scope.user->boxes[0].buttons, 48);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Worksheet Rebuilt");
    EXPECT_EQ(r.db().scalar("SELECT Salaries FROM A WHERE LineNum = 5").toDouble(), 0.0);
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM A WHERE LineNum = 65").toInt(), 1);  // TOTAL line
    EXPECT_EQ(r.db().scalar(QStringLiteral("SELECT count(*) FROM Worksheets WHERE Item = 'A' AND ") +
                            QLatin1String(kLiveRowCondition)).toInt(), 1);
    // Ready for another: refilled, nothing chosen, the next one needs its own two presses.
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_FALSE(execute->isEnabled());

    // S Part I made again: the working state reads the provider type from the new table.
    ws().ProviderType = 2;
    d.choose("Worksheet Sp1");
    execute->click();
    execute->click();
    EXPECT_EQ(ws().ProviderType, 5);
    EXPECT_EQ(r.scope.user->boxes.back().prompt, "Worksheet 'Sp1' has been successfully rebuilt.");
}

TEST_F(ReportWindows, RebuildThatCannotBeDoneLeavesTheWorksheetAndMayBeRetried) {
    TempReport r;
    makeWholeReport();
    r.db().exec("UPDATE G SET Col_1 = 42");
    const auto saved = WorksheetCatalogue::instance().snapshot();
    WorksheetCatalogue::instance().setMake("G", [] { throw std::runtime_error("disk full"); });

    frmReBuild_A_Worksheet d;
    d.show();
    auto* list = child<QComboBox>(&d, "cboReBuild");
    auto* execute = child<QPushButton>(&d, "cmdExecute");
    d.choose("Worksheet G");
    execute->click();
    execute->click();
    WorksheetCatalogue::instance().restore(saved);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.startsWith(
        "Unable to drop worksheet G.  Please restart Brevane 2088 and try to rebuild this worksheet again."));
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.contains("disk full"));
    EXPECT_EQ(r.scope.user->boxes[0].buttons, 16);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Sharing Violation");
    EXPECT_EQ(r.db().scalar("SELECT Col_1 FROM G").toDouble(), 42.0);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(execute->isEnabled());

    // The next press asks again; the one after retries, now with the real make.
    execute->click();
    EXPECT_TRUE(child<QFrame>(&d, "fraConfirm")->isVisible());
    execute->click();
    EXPECT_EQ(r.scope.user->boxes.back().title, "Worksheet Rebuilt");
    EXPECT_EQ(r.db().scalar("SELECT Col_1 FROM G").toDouble(), 0.0);
}

// A disk or a file that refuses the rebuild is no sharing violation, and starting the program
// again mends nothing: it is told as what it is, with the old table left as it was.
TEST_F(ReportWindows, RebuildTheReportRefusesIsToldAsTheRefusal) {
    TempReport r;
    makeWholeReport();
    r.db().exec("UPDATE G SET Col_1 = 42");
    frmReBuild_A_Worksheet d;
    d.show();
    d.choose("Worksheet G");
    auto* execute = child<QPushButton>(&d, "cmdExecute");
    execute->click();
    r.db().exec("PRAGMA query_only = 1");
    execute->click();
    r.db().exec("PRAGMA query_only = 0");
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Error: Worksheet Not Rebuilt");
    EXPECT_EQ(r.scope.user->boxes[0].prompt, "Worksheet G could not be rebuilt; the report file is unchanged.  The "
                                             "report file cannot be changed: the file or its folder is read-only.");
    EXPECT_EQ(r.db().scalar("SELECT Col_1 FROM G").toDouble(), 42.0);
}

TEST_F(ReportWindows, RebuildButtonsFollowTheWidth) {
    TempReport r;
    makeWholeReport();
    frmReBuild_A_Worksheet d;
    d.show();
    d.resize(twipsToPixels(7200), twipsToPixels(3600));
    QCoreApplication::processEvents();
    // Execute: 7200 / 2 - 200 - 240 = 3160 twips wide from 240; Cancel from 240 + 3160 + 400.
    auto* execute = child<QPushButton>(&d, "cmdExecute");
    auto* cancel = child<QPushButton>(&d, "cmdCancel");
    const double w = pixelsToTwips(d.width()) / 2 - 440;  // the width the window really took
    EXPECT_EQ(execute->x(), twipsToPixels(240));
    EXPECT_EQ(execute->width(), twipsToPixels(w));
    EXPECT_EQ(cancel->x(), twipsToPixels(640 + w));
    EXPECT_EQ(cancel->width(), execute->width());
    if (d.width() == twipsToPixels(7200)) {
        EXPECT_EQ(execute->width(), twipsToPixels(3160));
    }
}

TEST_F(ReportWindows, SelectionListsSWorksheetsFirstAndPrintsEachWorksheetOrGroupOnce) {
    TempReport r;
    makeWholeReport();
    PrintRoutinesScope prints;
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope ps(printer);
    r.scope.clock->advance(60);
    EditWorksheets("D", "Kill");  // killed worksheets are listed too

    QPointer<frmSelectivePrints> w = frmSelectivePrints::showSelection(QIcon());
    QPointer<frmImportMDI> container = frmImportMDI::existing();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->windowTitle(), "Print Worksheets");
    EXPECT_TRUE(container->isVisible());
    EXPECT_EQ(w->windowTitle(), "Select Worksheets To Be Printed");
    EXPECT_FALSE(container->tmrMDIClose()->isActive());
    const QStringList expected = {"S  Part-1 (Sp1)", "S  Part-3 (Sp3)", "S  Part-4 (Sp4)", "S-1 (S1)", "A (A)",
                                  "A-1 (A1)", "A-3 (A3)", "A-31  Part-A (A31pA)", "A-31  Part-B (A31pB)",
                                  "A-31  Part-C (A31pC)", "A-82 (A82)", "B (B)", "B-1 (B1)", "C (C)", "D (D)",
                                  "G (G)"};
    EXPECT_EQ(w->entries(), expected);
    EXPECT_TRUE(w->checkedEntries().isEmpty());

    // Nothing marked: nothing printed, nothing said.
    child<QPushButton>(w, "cmdPrint")->click();
    EXPECT_TRUE(printer->jobs.empty());
    EXPECT_TRUE(r.scope.user->boxes.empty());

    // S Parts I and III, A, and two A-3-1 parts: three files, three jobs.
    for (int row : {0, 1, 4, 8, 9}) w->setChecked(row, true);
    child<QPushButton>(w, "cmdPrint")->click();
    ASSERT_EQ(printer->jobs.size(), 3u);
    EXPECT_EQ(QFileInfo(printer->jobs[0].documentName).fileName(), "Spx.prt");
    EXPECT_EQ(QFileInfo(printer->jobs[1].documentName).fileName(), "A.prt");
    EXPECT_EQ(QFileInfo(printer->jobs[2].documentName).fileName(), "A31x.prt");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->checkedEntries().size(), 5);  // the same selection can print again
    EXPECT_TRUE(ws().CurrentLogName.isEmpty());

    child<QPushButton>(w, "cmdSelectAll")->click();
    EXPECT_EQ(w->checkedEntries(), expected);
    EXPECT_EQ(child<QListWidget>(w, "lbWorksheets")->currentRow(), 0);
    child<QPushButton>(w, "cmdClearAll")->click();
    EXPECT_TRUE(w->checkedEntries().isEmpty());

    // Shutting the window starts the container's timer; half a second later it is gone.
    w->parentWidget()->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->tmrMDIClose()->isActive());
    EXPECT_EQ(container->tmrMDIClose()->interval(), 500);
    EXPECT_TRUE(waitUntil([&] { return container.isNull(); }));
}

// Close, and Escape typed anywhere in it, shut the selection, and its container follows; while a
// print runs Close is held with the rest of the window, and after it the focus is where it was.
TEST_F(ReportWindows, SelectionClosesWithItsCloseButtonAndWithEscape) {
    TempReport r;
    makeWholeReport();
    PrintRoutinesScope prints;
    struct Road {
        const char* name;
        std::function<void(frmSelectivePrints*)> take;
    };
    const Road roads[] = {
        {"Close", [](frmSelectivePrints* w) { child<QPushButton>(w, "cmdClose")->click(); }},
        // Typed where the focus is after the print: back where it was before it.
        {"Escape", [](frmSelectivePrints* w) {
             EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget()));
             pressKey(Qt::Key_Escape);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QPointer<frmSelectivePrints> w = frmSelectivePrints::showSelection(QIcon());
        QPointer<frmImportMDI> container = frmImportMDI::existing();
        ASSERT_TRUE(w && container);
        ASSERT_TRUE(QTest::qWaitForWindowActive(container));
        child<QListWidget>(w, "lbWorksheets")->setFocus();
        QPushButton* close = child<QPushButton>(w, "cmdClose");
        EXPECT_TRUE(close->isVisible());
        EXPECT_TRUE(QRect(QPoint(), w->size()).contains(close->geometry()));

        std::optional<bool> closeEnabled;
        struct LookingPrinter : RecordingPrinter {
            std::function<void()> whilePrinting;
            void print(const PrintJob& job) override {
                whilePrinting();
                RecordingPrinter::print(job);
            }
        };
        auto printer = std::make_shared<LookingPrinter>();
        printer->whilePrinting = [&] { closeEnabled = close->isEnabled(); };
        PrinterScope ps(printer);
        w->setChecked(4, true);
        child<QPushButton>(w, "cmdPrint")->click();
        ASSERT_EQ(printer->jobs.size(), 1u);
        EXPECT_EQ(closeEnabled, std::optional<bool>(false));
        ASSERT_TRUE(w);

        road.take(w);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(waitUntil([&] { return container.isNull(); }));
    }
}

TEST_F(ReportWindows, MainWindowCommandsOpenTheWindowsWhichHoldTheReportCommands) {
    TempReport r;
    makeWholeReport();
    installQtLoadedWindows();  // the menus see the real windows (put back with the scope)
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    w.recomputeMenus();
    for (const char* name : {"mnuReportPrintSelect", "mnuReportUtilitiesReBuild", "mnuReportUtilitiesHeader",
                             "mnuReportPrinterSetup"})
        EXPECT_TRUE(w.menuAction(QString::fromLatin1(name))->isEnabled()) << name;

    // Print Select: the container blocks the report commands until it is gone.
    w.trigger("mnuReportPrintSelect");
    QPointer<frmImportMDI> container = frmImportMDI::existing();
    ASSERT_TRUE(container);
    EXPECT_FALSE(w.menuAction("mnuReportOpen")->isEnabled());
    EXPECT_FALSE(w.menuAction("mnuEditOpen")->isEnabled());
    container->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(container.isNull());
    EXPECT_TRUE(w.menuAction("mnuReportOpen")->isEnabled());

    // Header lines, likewise.
    w.trigger("mnuReportUtilitiesHeader");
    QPointer<QWidget> lines;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "frmHeaderLines" && top->isVisible()) lines = top;
    ASSERT_TRUE(lines);
    EXPECT_FALSE(w.menuAction("mnuReportOpen")->isEnabled());
    lines->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.menuAction("mnuReportOpen")->isEnabled());

    // ReBuild: a modal dialog, driven while the command waits in it.
    r.db().exec("UPDATE C SET Charges = 77");
    bool blocked = false;
    whenModalOpens([&](QWidget* m) {
        auto* d = qobject_cast<frmReBuild_A_Worksheet*>(m);
        ASSERT_NE(d, nullptr);
        w.recomputeMenus();
        blocked = !w.menuAction("mnuReportOpen")->isEnabled();
        d->choose("Worksheet C");
        d->execute();
        d->execute();
        d->reject();
    });
    w.trigger("mnuReportUtilitiesReBuild");
    EXPECT_TRUE(blocked);
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM C WHERE Charges = 77").toInt(), 0);
    EXPECT_EQ(r.scope.user->boxes.back().title, "Worksheet Rebuilt");
    EXPECT_TRUE(w.menuAction("mnuReportOpen")->isEnabled());

    // Printer Setup: the platform's dialog under its own title; the welcome frame's state is
    // kept, and cancelling leaves the printer as it was.
    auto qtPrinter = std::make_shared<QtPrinter>();
    PrinterScope ps(qtPrinter);
    auto* welcome = w.findChild<QGroupBox*>("fraWelcome");
    const bool welcomeHidden = welcome->isHidden();
    QString title;
    bool hiddenMeanwhile = false;
    whenModalOpens([&](QWidget* m) {
        title = m->windowTitle();
        hiddenMeanwhile = welcome->isHidden();
        qobject_cast<QDialog*>(m)->reject();
    });
    w.trigger("mnuReportPrinterSetup");
    EXPECT_EQ(title, "Printer Setup");
    EXPECT_TRUE(qtPrinter->printerName().isEmpty());
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_EQ(welcome->isHidden(), welcomeHidden);
}

}  // namespace brevane::test
