#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/new_commands.h"
#include "app/windows/selective_prints_dialog.h"
#include "core/db/database.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/windows/batch_messages_window.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "editchecks/error_table.h"
#include "editchecks/windows/view_error_window.h"
#include "file_safety.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_wizard.h"
#include "shell/report_file.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell/windows/header_lines_window.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"
#include "worksheets/b/windows/stat_links_window.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <optional>

namespace brevane::test {
namespace {

const QString kTyped = QStringLiteral("FIRST REPORT ONLY");
const double kSalary = 4321;

// What a report-changing command does with a window open: closes it after the question (and
// then does its work), is kept off while it is open (nothing asked, nothing done), or neither
// asks about it nor is kept off by it (a window that holds no part of the report).
enum class Outcome { Closes, KeptOff, NotAsked };

// A command of the Report File menu that changes the open report, by its menu entry.
struct Command {
    const char* name;
    const char* entry;
};
const Command kNew{"New", "mnuReportNew"};
const Command kOpen{"Open", "mnuReportOpen"};
const Command kClose{"Close", "mnuReportClose"};
const Command kImport{"Import", "mnuReportImport"};

// One window of a report (modeless but for the statistics links): how the preparer opens it (and
// what is typed into it, left pending), how the preparer ends with it, and what each command
// does with it open.
struct WindowCase {
    const char* what;
    QString formName;
    std::function<QWidget*(frmMain&)> open;
    std::function<void(QWidget*)> type;    // leaves an entry pending; none for a window without one
    std::function<bool()> typedIsIn;       // whether the open report holds what was typed
    std::function<void(QWidget*)> finish;  // what the preparer does last in it (by default closes it)
    Outcome onNew, onOpen, onClose, onImport;
};

template <class W>
W* found(const char* kind, const char* item) {
    OpenWorksheetForm(kind, item);
    return dynamic_cast<W*>(FindWorksheetForm(kind, item));
}

int salaryColumn(WorksheetWindow* w) {
    const auto& columns = w->model()->spec().columns;
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].field == QLatin1String("Salaries")) return static_cast<int>(c);
    return -1;
}

// The first row of A whose salary takes an entry (line 1).
int salaryRow(WorksheetWindow* w) {
    const int column = salaryColumn(w);
    for (int r = 0; column >= 0 && r < w->model()->rowCount(); ++r)
        if (w->model()->flags(w->model()->index(r, column)) & Qt::ItemIsEditable) return r;
    return -1;
}

bool salaryTypedIsIn() {
    return ws().db().scalar("SELECT count(*) FROM A WHERE Salaries = ?", {kSalary}).toInt() == 1;
}

bool headerLineTypedIsIn() {
    return ws().db().scalar("SELECT count(*) FROM HeaderLines WHERE LineText = ?", {kTyped}).toInt() == 1;
}

const std::vector<WindowCase>& windowCases() {
    using O = Outcome;
    static const std::vector<WindowCase> cases = {
        {"an edit window", "frmEditA", [](frmMain&) -> QWidget* { return found<EditWorksheetWindow>("edit", "A"); },
         [](QWidget* w) {
             auto* e = static_cast<WorksheetWindow*>(w);
             ASSERT_GE(salaryRow(e), 0);
             ASSERT_TRUE(e->model()->setData(e->model()->index(salaryRow(e), salaryColumn(e)), "4321", Qt::EditRole));
         },
         salaryTypedIsIn, {}, O::Closes, O::Closes, O::Closes, O::Closes},
        {"a view window", "frmViewA", [](frmMain&) -> QWidget* { return found<ViewWorksheetWindow>("view", "A"); }, {},
         {}, {}, O::Closes, O::Closes, O::Closes, O::Closes},
        {"the cost-center editor", "frmEditCCs",
         [](frmMain&) -> QWidget* { return found<EditWorksheetWindow>("edit", "CCs"); }, {}, {}, {}, O::Closes,
         O::Closes, O::Closes, O::Closes},
        {"the cost-center view", "frmViewCCs",
         [](frmMain&) -> QWidget* { return found<ViewWorksheetWindow>("view", "CCs"); }, {}, {}, {}, O::Closes,
         O::Closes, O::Closes, O::Closes},
        {"the header lines", "frmHeaderLines",
         [](frmMain& m) -> QWidget* {
             m.trigger("mnuReportUtilitiesHeader");
             for (QWidget* w : loadedWindows())
                 if (w->objectName() == "frmHeaderLines") return w;
             return nullptr;
         },
         [](QWidget* w) {
             auto* lines = static_cast<frmHeaderLines*>(w);
             ASSERT_TRUE(lines->model()->setData(lines->model()->index(0, 1), kTyped, Qt::EditRole));
         },
         headerLineTypedIsIn, [](QWidget* w) { static_cast<frmHeaderLines*>(w)->pressUpdate(); }, O::Closes,
         O::KeptOff, O::KeptOff, O::KeptOff},
        {"the statistics links", "frmStatLinks",
         [](frmMain& m) -> QWidget* {
             // Modal over the main window, as its command shows it, without waiting in it here.
             auto* links = new frmStatLinks(&m);
             links->setAttribute(Qt::WA_DeleteOnClose);
             links->open();
             return links;
         },
         {}, {}, {}, O::Closes, O::KeptOff, O::KeptOff, O::KeptOff},
        {"the edit check results", "frmViewError",
         [](frmMain& m) -> QWidget* {
             MAKE_Error();
             m.trigger("mnuReportUtilitiesLog");
             for (QWidget* w : loadedWindows())
                 if (qobject_cast<frmViewError*>(w)) return w;
             return nullptr;
         },
         {}, {}, {}, O::Closes, O::Closes, O::Closes, O::Closes},
        {"the messages", "frmBatchMsgs",
         [](frmMain&) -> QWidget* {
             ShowProcessMessages("Calc", {{"I", "A", "A message of the calculation"}});
             for (QWidget* w : loadedWindows())
                 if (w->objectName() == "frmBatchMsgs") return w;
             return nullptr;
         },
         {}, {}, {}, O::NotAsked, O::KeptOff, O::KeptOff, O::KeptOff},
        {"the import wizard", "frmImportMDI",
         [](frmMain& m) -> QWidget* {
             m.trigger("mnuReportImport");
             return frmImportMDI::existing();
         },
         {}, {}, {}, O::Closes, O::KeptOff, O::KeptOff, O::KeptOff},
        {"the print selection", "frmImportMDI",
         [](frmMain& m) -> QWidget* {
             m.trigger("mnuReportPrintSelect");
             return frmImportMDI::existing();
         },
         {}, {}, {}, O::Closes, O::KeptOff, O::KeptOff, O::KeptOff},
    };
    return cases;
}

Outcome outcomeOf(const WindowCase& c, const Command& command) {
    if (&command == &kNew) return c.onNew;
    if (&command == &kOpen) return c.onOpen;
    if (&command == &kClose) return c.onClose;
    return c.onImport;
}

class WindowsOfAReport : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // Made once; each case works on copies.
        first_ = makeReport("Made.CRF");
        second_ = makeReport("Second made.CRF");
        other_ = makeReport("Other.CRF");
        ImportFileDialog::choose = [this](QWidget*) {
            ++importChosen_;
            return other_;
        };
    }
    void TearDown() override {
        ImportFileDialog::choose = nullptr;
        NewReportHooks::beforeShow = nullptr;
        OpenReportDialog::choose = nullptr;
        ShellTest::TearDown();
    }

    // A whole report with its header lines, as New makes it, closed.
    QString makeReport(const QString& name) {
        const QString path = makeWholeReport(dir_.path(), name);
        ws().CrfDatabase = db::Database::openReport(path);
        MAKE_HeaderLines();
        ws() = WorkingState{};
        return path;
    }

    // The command run as the preparer runs it: from the menu, as it stood before the window
    // opened, so that a command the window keeps off is kept off where it runs as well.
    void run(frmMain& w, const Command& command, const QString& second) {
        QAction* entry = w.menuAction(QString::fromLatin1(command.entry));
        ASSERT_TRUE(entry);
        entry->setEnabled(true);
        if (&command == &kNew) {
            NewReportHooks::beforeShow = [this, second](frmCreateNewCRF& d) {
                ++newShown_;
                d.txtProviderNum()->setText("654321");
                d.txtFYStart()->setText("1/1/2027");
                d.txtFacilityName()->setText("Second Outpatient");
                d.chooseFile = [second] { return second; };
                QTimer::singleShot(0, &d, [&d] {
                    // The preparer closes S Part I of the new report as it comes.
                    QTimer::singleShot(0, [] {
                        if (auto* sp1 = qobject_cast<frmEditSp1*>(QApplication::activeModalWidget())) sp1->close();
                    });
                    d.create();
                });
            };
            w.trigger("mnuReportNew");
            NewReportHooks::beforeShow = nullptr;
        } else if (&command == &kOpen) {
            OpenReportDialog::choose = [this, second](frmMain&, const QString&) {
                ++openShown_;
                return second;
            };
            w.trigger("mnuReportOpen");
            OpenReportDialog::choose = nullptr;
        } else {
            w.trigger(QString::fromLatin1(command.entry));
        }
        QApplication::processEvents();
    }

    // Whether the command did its work: the second report open (New, Open), none (Close), the
    // import's file chosen (Import).
    bool done(const Command& command, const QString& second) const {
        if (&command == &kNew) return newShown_ > 0 && ws().CrfPath == second;
        if (&command == &kOpen) return openShown_ > 0 && ws().CrfPath == second;
        if (&command == &kClose) return !ws().isOpen();
        return importChosen_ > 0;
    }

    QTemporaryDir dir_;
    QString first_, second_, other_;
    int importChosen_ = 0, newShown_ = 0, openShown_ = 0;
};

// Every modeless window of a report × the commands that change the open report: the window is
// closed after the question (what was typed in it written into its own report first) or the
// command is kept off while it is open; afterwards the second report holds nothing typed in a
// window of the first, and no window of the first is left to write anything anywhere.
TEST_F(WindowsOfAReport, ACommandThatChangesTheReportClosesItsWindowsOrIsKeptOff) {
    WindowScope messages(std::make_shared<QtMessageWindow>());
    for (const Command* command : {&kNew, &kOpen, &kClose, &kImport}) {
        for (const WindowCase& c : windowCases()) {
            SCOPED_TRACE(std::string(c.what) + " open, " + command->name);
            const Outcome outcome = outcomeOf(c, *command);
            QTemporaryDir cdir;
            const QString first = cdir.filePath("First.CRF");
            const QString second = cdir.filePath("Second.CRF");
            ASSERT_TRUE(QFile::copy(first_, first));
            if (command == &kOpen) {
                ASSERT_TRUE(QFile::copy(second_, second));
            }

            ServicesScope scope;
            installQtLoadedWindows();  // the real windows (put back with the scope)
            frmMain w;
            ASSERT_TRUE(startMainWindow(w));
            const auto cleanUp = qScopeGuard([&] {
                for (QWidget* x : loadedWindows())
                    if (x != &w) delete x;
                if (frmImportMDI* container = frmImportMDI::existing()) delete container;
                ws().releaseReport();
            });
            OpenReportPath(w, first);
            ASSERT_EQ(ws().CrfPath, first);
            QPointer<QWidget> window = c.open(w);
            ASSERT_TRUE(window); 
            ASSERT_TRUE(window->isVisible());
            if (c.type) {
                ASSERT_NO_FATAL_FAILURE(c.type(window));
                ASSERT_FALSE(c.typedIsIn());  // pending, not yet written
            }
            w.recomputeMenus();
            scope.user->boxes.clear();
            importChosen_ = newShown_ = openShown_ = 0;
            // Bound to the report, all but the messages of a process.
            EXPECT_EQ(services().windows->boundFormNames().contains(c.formName), c.formName != "frmBatchMsgs");

            run(w, *command, second);

            QStringList asked;
            for (const auto& b : scope.user->boxes)
                if (b.title.startsWith("Close forms")) asked << b.title;
            switch (outcome) {
            case Outcome::Closes:
                EXPECT_EQ(asked, QStringList{"Close forms " + c.formName});
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_TRUE(!window || !window->isVisible());
                EXPECT_TRUE(done(*command, second));
                break;
            case Outcome::KeptOff:
                EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
                EXPECT_FALSE(w.offersNow(QString::fromLatin1(command->entry)));
                ASSERT_TRUE(window);
                EXPECT_TRUE(window->isVisible());
                EXPECT_FALSE(done(*command, second));
                EXPECT_EQ(ws().CrfPath, first);
                break;
            case Outcome::NotAsked:
                EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
                EXPECT_TRUE(done(*command, second));
                break;
            }
            // Every window still bound to a report is bound to the one open now.
            for (QWidget* x : loadedWindows())
                if (IsBoundToReport(x)) {
                    EXPECT_EQ(ws().CrfPath, first) << x->objectName().toStdString();
                }

            // The preparer ends with whatever is left open.
            std::optional<std::map<QString, QByteArray>> secondBefore;
            if (ws().isOpen() && ws().CrfPath == second) secondBefore = tableDigests(ws().db());
            if (window && window->isVisible()) {
                if (c.finish)
                    c.finish(window);
                else
                    window->close();
            }
            for (QWidget* x : loadedWindows())
                if (x != &w) x->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (secondBefore) {
                EXPECT_EQ(tableDigests(ws().db()), *secondBefore) << "a window wrote into the second report";
                if (c.typedIsIn) {
                    EXPECT_FALSE(c.typedIsIn());
                }
            }
            // What was typed is in the first report, whatever the command did.
            if (c.typedIsIn) {
                ws().releaseReport();
                ASSERT_EQ(OpenReportFile(first, "First").kind, OpenResult::Opened);
                EXPECT_TRUE(c.typedIsIn()) << "what was typed in the first report's window is not in it";
            }
        }
    }
}

// No command lets a window outlive its report; should one be left all the same (here the report
// is changed under it), it writes nothing into the report open now, by any road: the header lines
// typed on the first report are refused by Update and not put back by Cancel, which only closes;
// the edit window's row is refused, and once taken back the window closes; a line added or
// deleted in an edit window with lines, and a cost center renamed in the cost-center editor (whose
// check carries the name into the worksheets itself), are refused before anything is written.
TEST_F(WindowsOfAReport, AWindowLeftFromAnotherReportWritesNothingIntoTheOpenOne) {
    QTemporaryDir cdir;
    const QString first = cdir.filePath("First.CRF"), second = cdir.filePath("Second.CRF");
    ASSERT_TRUE(QFile::copy(first_, first));
    ASSERT_TRUE(QFile::copy(second_, second));
    ServicesScope scope;
    installQtLoadedWindows();
    const auto cleanUp = qScopeGuard([] {
        for (QWidget* x : loadedWindows()) delete x;
        ws().releaseReport();
    });
    ASSERT_EQ(OpenReportFile(first, "First").kind, OpenResult::Opened);
    // The cost-center editor first: it closes the worksheet windows open before it.
    QPointer<EditWorksheetWindow> ccs = found<EditWorksheetWindow>("edit", "CCs");
    QPointer<frmHeaderLines> lines = frmHeaderLines::showHeaderLines(QIcon());
    QPointer<EditWorksheetWindow> a = found<EditWorksheetWindow>("edit", "A");
    QPointer<EditWorksheetWindow> a82 = found<EditWorksheetWindow>("edit", "A82");
    ASSERT_TRUE(ccs && lines && a && a82);
    ASSERT_TRUE(lines->model()->setData(lines->model()->index(0, 1), kTyped, Qt::EditRole));
    ASSERT_GE(salaryRow(a), 0);
    ASSERT_TRUE(a->model()->setData(a->model()->index(salaryRow(a), salaryColumn(a)), "4321", Qt::EditRole));
    // A line of A-8-2 to delete, and one added beside it (as many as the worksheet shows now).
    a82->cmdAdd()->click();
    const int a82Lines = a82->model()->rowCount();
    ASSERT_GT(a82Lines, 0);
    ASSERT_TRUE(a82->cmdAdd()->isEnabled() && a82->cmdDelete()->isEnabled());

    ws().releaseReport();
    ASSERT_EQ(OpenReportFile(second, "Second").kind, OpenResult::Opened);
    const auto before = tableDigests(ws().db());

    // Reloaded with the open windows, they keep what they show.
    RefreshOpenForms(true);
    EXPECT_EQ(lines->model()->value(0, 1).toString(), kTyped);

    const auto refusedAsNotItsReport = [&](const char* what) {
        ASSERT_FALSE(scope.user->boxes.empty()) << what;
        EXPECT_TRUE(scope.user->boxes.back().prompt.contains("belongs to a report that is no longer open"))
            << what << ": " << scope.user->boxes.back().prompt.toStdString();
        scope.user->boxes.clear();
    };
    lines->pressUpdate();
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->isVisible());
    refusedAsNotItsReport("Update");
    lines->pressCancel();
    EXPECT_TRUE(!lines || !lines->isVisible());

    for (QPushButton* button : {a82->cmdAdd(), a82->cmdDelete()}) {
        a82->grd()->setCurrentCell(0, 1);
        button->click();
        refusedAsNotItsReport(qPrintable(button->objectName()));
        EXPECT_EQ(a82->model()->rowCount(), a82Lines) << button->objectName().toStdString();
    }

    int nameColumn = -1;
    for (size_t c = 0; c < ccs->model()->spec().columns.size(); ++c)
        if (ccs->model()->spec().columns[c].field == QLatin1String("CCName")) nameColumn = static_cast<int>(c);
    ASSERT_GE(nameColumn, 0);
    int named = -1;
    for (int r = 0; r < ccs->model()->rowCount() && named < 0; ++r)
        if (ccs->model()->flags(ccs->model()->index(r, nameColumn)) & Qt::ItemIsEditable) named = r;
    ASSERT_GE(named, 0);
    EXPECT_FALSE(ccs->model()->setData(ccs->model()->index(named, nameColumn), "RENAMED ELSEWHERE", Qt::EditRole));
    refusedAsNotItsReport("a cost center renamed");

    a->close();
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(scope.user->boxes.size(), 1u);
    a->grd()->takeBackEntry();
    a->model()->revertPendingRow();
    a->close();
    EXPECT_TRUE(!a || !a->isVisible());

    EXPECT_TRUE(tableDigests(ws().db()) == before) << "a window wrote into the second report";
    EXPECT_FALSE(headerLineTypedIsIn());
    EXPECT_FALSE(salaryTypedIsIn());
}

// A worksheet window left from a report no longer open opens no window of the report open now:
// its Open View or Open Edit is refused, and said, as its other commands are, and it stays. The
// cost-center windows, whose buttons close the one and open the other, are no exception.
TEST_F(WindowsOfAReport, AWindowLeftFromAnotherReportOpensNoWindowOfTheOpenOne) {
    QTemporaryDir cdir;
    const QString first = cdir.filePath("First.CRF"), second = cdir.filePath("Second.CRF");
    ASSERT_TRUE(QFile::copy(first_, first));
    ASSERT_TRUE(QFile::copy(second_, second));
    ServicesScope scope;
    installQtLoadedWindows();
    const auto cleanUp = qScopeGuard([] {
        for (QWidget* x : loadedWindows()) delete x;
        ws().releaseReport();
    });
    const struct {
        const char* kind;
        const char* item;
        const char* other;  // the kind of window its button opens
    } cases[] = {
        {"edit", "A", "view"},
        {"view", "A", "edit"},
        {"edit", "CCs", "view"},
        {"view", "CCs", "edit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.item);
        ASSERT_EQ(OpenReportFile(first, "First").kind, OpenResult::Opened);
        QPointer<WorksheetWindow> w = found<WorksheetWindow>(c.kind, c.item);
        ASSERT_TRUE(w);
        auto* edit = qobject_cast<EditWorksheetWindow*>(w.data());
        auto* view = qobject_cast<ViewWorksheetWindow*>(w.data());
        QPushButton* button = edit ? edit->cmdOpenView() : view ? view->cmdOpenEdit() : nullptr;
        ASSERT_TRUE(button && button->isEnabled());
        ws().releaseReport();
        ASSERT_EQ(OpenReportFile(second, "Second").kind, OpenResult::Opened);
        scope.user->boxes.clear();

        button->click();
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_TRUE(scope.user->boxes[0].prompt.contains("belongs to a report that is no longer open"))
            << scope.user->boxes[0].prompt.toStdString();
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(FindWorksheetForm(c.other, c.item));

        delete w;
        ws().releaseReport();
    }
}

// A report let go while its windows were still open (its copy could not be opened again where it
// was put back): Open closes them after the question, or is kept off by one that holds a row,
// whether or not a report is open by then.
TEST_F(WindowsOfAReport, OpenClosesTheWindowsOfAReportAlreadyLetGo) {
    QTemporaryDir cdir;
    const QString first = cdir.filePath("First.CRF"), second = cdir.filePath("Second.CRF");
    ASSERT_TRUE(QFile::copy(first_, first));
    ASSERT_TRUE(QFile::copy(second_, second));
    ServicesScope scope;
    installQtLoadedWindows();
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    const auto cleanUp = qScopeGuard([&] {
        for (QWidget* x : loadedWindows())
            if (x != &w) delete x;
        ws().releaseReport();
    });
    OpenReportPath(w, first);
    QPointer<EditWorksheetWindow> a = found<EditWorksheetWindow>("edit", "A");
    QPointer<frmHeaderLines> lines = frmHeaderLines::showHeaderLines(QIcon());
    ASSERT_TRUE(a && lines);
    ASSERT_TRUE(a->model()->setData(a->model()->index(salaryRow(a), salaryColumn(a)), "4321", Qt::EditRole));
    ws().releaseReport();
    scope.user->boxes.clear();

    // The row the window holds cannot go anywhere: Open waits, with the window in front.
    OpenReportPath(w, second);
    EXPECT_FALSE(ws().isOpen());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isVisible());
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes.front().title, "Close forms frmEditA");
    EXPECT_TRUE(scope.user->boxes.back().prompt.contains("belongs to a report that is no longer open"))
        << scope.user->boxes.back().prompt.toStdString();

    // Taken back, the windows close after the question and the other report opens.
    a->grd()->takeBackEntry();
    a->model()->revertPendingRow();
    scope.user->boxes.clear();
    OpenReportPath(w, second);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Close forms frmEditA");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!a || !a->isVisible());
    EXPECT_TRUE(!lines || !lines->isVisible());
    EXPECT_EQ(ws().CrfPath, second);
}

// A window the preparer closed with its title-bar button is gone for every command after it: the
// results window closed so is not asked about by Open or Close, nor counted by the menus.
TEST_F(WindowsOfAReport, AWindowClosedByItsTitleBarIsNoLongerLoaded) {
    WindowScope messages(std::make_shared<QtMessageWindow>());
    QTemporaryDir cdir;
    const QString first = cdir.filePath("First.CRF");
    ASSERT_TRUE(QFile::copy(first_, first));
    ServicesScope scope;
    installQtLoadedWindows();
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    w.show();
    const auto cleanUp = qScopeGuard([&] {
        for (QWidget* x : loadedWindows())
            if (x != &w) delete x;
        ws().releaseReport();
    });
    OpenReportPath(w, first);
    MAKE_Error();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "shown by View Last Edit Check Entries" : "shown again");
        w.trigger("mnuReportUtilitiesLog");
        QPointer<frmViewError> results = w.findChild<frmViewError*>();
        ASSERT_TRUE(results);
        ASSERT_TRUE(showActive(results));
        // Closed through the window system, as the title-bar button closes it.
        ASSERT_TRUE(results->windowHandle());
        results->windowHandle()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!results || !results->isVisible());
        EXPECT_FALSE(services().windows->formNames().contains("frmViewError"));
        w.recomputeMenus();
        EXPECT_FALSE(w.menuAction("mnuViewCloseAll")->isEnabled());
        EXPECT_TRUE(w.menuAction("mnuReportOpen")->isEnabled());
    }
    scope.user->boxes.clear();
    w.trigger("mnuReportClose");
    EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().title.toStdString();
    EXPECT_FALSE(ws().isOpen());
}

}  // namespace
}  // namespace brevane::test
