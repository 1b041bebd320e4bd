#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/new_commands.h"
#include "app/windows/selective_prints_dialog.h"
#include "core/catalogue.h"
#include "core/command_door.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "core/windows/batch_messages_window.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "ecr/removable_volumes.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "editchecks/ecr_gate.h"
#include "editchecks/error_table.h"
#include "editchecks/report.h"
#include "editchecks/windows/view_error_window.h"
#include "file_safety.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_wizard.h"
#include "shell/print_all.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell/windows/header_lines_window.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"
#include "worksheets/b/windows/stat_links_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brevane::test {
namespace {

QString nameOf(const QObject* o) {
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

// One road by which a preparer starts something: a click on a button, its key (a mnemonic such
// as Alt+R, a shortcut), an entry typed into a grid, an entry of the main window's menus.
struct Way {
    QString what;
    std::function<void()> take;
};

// The key pressed in the window, made the active one as the preparer makes it.
void pressIn(const QPointer<QWidget>& window, const QKeySequence& key) {
    if (!window || !window->isVisible()) return;
    window->activateWindow();
    QApplication::processEvents();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window.data();
    QTest::keySequence(target, key);
}

// Every road of the windows as they stand now: each enabled button shown in them, clicked and
// keyed; each enabled action with a key; each grid typed into; each entry of the main window's
// menus chosen. Taken in the order found, a window's Close last, so that the window's other
// buttons are pressed while it is open.
std::vector<Way> waysOf(const QList<QWidget*>& windows, const QWidget* main) {
    std::vector<Way> roads, closes;
    for (QWidget* window : windows) {
        const QPointer<QWidget> win(window);
        const QString w = nameOf(window);
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (!b->isEnabled() || !b->isVisibleTo(window)) continue;
            const QPointer<QAbstractButton> button(b);
            const QString name = w + " " + nameOf(b) + " \"" + b->text() + "\"";
            auto& list = b->objectName().contains(QLatin1String("Close")) ? closes : roads;
            list.push_back({"a click on " + name, [button] {
                                if (button && button->isVisible())
                                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                            }});
            if (const QKeySequence key = b->shortcut(); !key.isEmpty())
                list.push_back({key.toString() + " for " + name, [win, key] { pressIn(win, key); }});
        }
        for (QAction* a : window->findChildren<QAction*>()) {
            if (!a->isEnabled() || a->menu()) continue;
            const QPointer<QAction> action(a);
            const QString name = w + " " + nameOf(a) + " \"" + a->text() + "\"";
            if (const QKeySequence key = a->shortcut(); !key.isEmpty())
                roads.push_back({key.toString() + " for " + name, [win, key] { pressIn(win, key); }});
            if (window == main && a->objectName().startsWith(QLatin1String("mnu")))
                roads.push_back({"the menu entry " + name, [action] {
                                     if (action) action->trigger();
                                 }});
        }
        for (WorksheetGrid* g : window->findChildren<WorksheetGrid*>()) {
            const QPointer<WorksheetGrid> grid(g);
            roads.push_back({"typing into " + w, [grid] {
                                 if (!grid || !grid->isVisible()) return;
                                 QTableView* view = grid->mainView();
                                 view->setFocus();
                                 QTest::keyClicks(view, QStringLiteral("7"));
                                 QTest::keyClick(view, Qt::Key_Return);
                             }});
        }
    }
    roads.insert(roads.end(), closes.begin(), closes.end());
    return roads;
}

// Closes any modal window that opens while it lives (a dialog a command would have waited in),
// recording its name: a command that started would otherwise keep the test waiting.
class ModalsClosed {
public:
    ModalsClosed() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isModal() && w->isVisible()) before_ << w;
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || before_.contains(m)) return;
            opened << nameOf(m);
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
            else m->close();
        });
        timer_.start();
    }
    QStringList opened;

private:
    QTimer timer_;
    QList<QPointer<QWidget>> before_;
};

// A volume of the test's own, so that the copy dialog offers its OK.
class OneVolume : public RemovableVolumes {
public:
    explicit OneVolume(QString root) : root_(std::move(root)) {}
    std::vector<RemovableVolume> list() override { return {{QStringLiteral("E"), root_}}; }

private:
    QString root_;
};

// A printer that runs something while it prints.
class PrinterRunning : public PrinterPort {
public:
    bool isAvailable() override { return true; }
    void print(const PrintJob&) override {
        ++jobs;
        if (during) std::exchange(during, {})();
    }
    int jobs = 0;
    std::function<void()> during;
};

// The windows that hold the report commands of the menus off while they are open.
enum class Blocker { HeaderLines, Messages, PrintSelection, ImportWizard };

class CommandDoor : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        installQtLoadedWindows();
        path_ = makeWholeReport(dir_.path());
        other_ = makeWholeReport(dir_.path(), QStringLiteral("Other.CRF"));
        ws().CrfDatabase = db::Database::openReport(path_);
        MAKE_HeaderLines();
        ws() = WorkingState{};
        ASSERT_TRUE(startMainWindow(w_));
        OpenReportPath(w_, path_);
        ASSERT_TRUE(ws().isOpen());
        // What a command that got through would ask for first is recorded, and refused.
        ImportFileDialog::choose = [this](QWidget*) { return other_; };
        OpenReportDialog::choose = [this](frmMain&, const QString&) {
            asked_ << QStringLiteral("Open");
            return QString();
        };
        SaveAsDialog::choose = [this](frmMain&, const QString&) {
            asked_ << QStringLiteral("Save As");
            return QString();
        };
        NewReportHooks::beforeShow = [this](frmCreateNewCRF& d) {
            asked_ << QStringLiteral("New");
            QTimer::singleShot(0, &d, [&d] { d.reject(); });
        };
        EcrCommandHooks::chooseFile = [this](frmMain&, const QString&, const QString&, const QString&,
                                             const QString&) {
            asked_ << QStringLiteral("Build an ECR file");
            return QString();
        };
        volumes_ = removableVolumes();
        removableVolumes() = std::make_shared<OneVolume>(dir_.path());
    }
    void TearDown() override {
        closeEveryWindow();
        ImportFileDialog::choose = nullptr;
        OpenReportDialog::choose = nullptr;
        SaveAsDialog::choose = nullptr;
        NewReportHooks::beforeShow = nullptr;
        EcrCommandHooks::chooseFile = nullptr;
        removableVolumes() = volumes_;
        ws().releaseReport();
        ShellTest::TearDown();
    }

    QWidget* loaded(const char* formName) {
        for (QWidget* x : loadedWindows())
            if (x->objectName() == QLatin1String(formName)) return x;
        return nullptr;
    }

    // Every window the program makes over a report that can be open with others but those that
    // keep the report commands off (keepOffBy opens them): each worksheet window the window
    // catalogue knows (a family's for one part of it), the edit-check results, the About box and
    // the copy to a drive. The dialogs the program shows modally and waits in (New, the provider
    // information, the rebuild, a merge, a question) hold every other window themselves. The
    // cost-center editor first, since it closes the worksheet windows.
    void openWorksheetWindows() {
        OpenWorksheetForm("edit", "CCs");
        ASSERT_TRUE(loaded("frmEditCCs"));
        const WindowCatalogue::State windows = WindowCatalogue::instance().snapshot();
        for (WindowKind kind : {WindowKind::Edit, WindowKind::View}) {
            const QString word = windowKindWord(kind);
            for (const auto& [item, cls] : windows.items[static_cast<int>(kind)]) {
                if (item == QLatin1String("CCs") && kind == WindowKind::Edit) continue;
                OpenWorksheetForm(word, item);
                EXPECT_TRUE(FindWorksheetForm(word, item)) << cls.className.toStdString();
            }
            for (const auto& [prefix, cls] : windows.families[static_cast<int>(kind)]) {
                QString part;
                for (const WorksheetEntry* e : WorksheetCatalogue::instance().entries())
                    if (e->item.startsWith(prefix) && e->make) {
                        part = e->item;
                        break;
                    }
                ASSERT_FALSE(part.isEmpty()) << prefix.toStdString();
                if (!ws().db().tableExists(part)) {
                    ASSERT_TRUE(runCatalogueMake(part)) << part.toStdString();
                }
                OpenWorksheetForm(word, part);
                EXPECT_TRUE(FindWorksheetForm(word, part)) << cls.className.toStdString();
            }
        }
        MAKE_Error();
        ViewLastEditCheckEntries(w_);
        ASSERT_TRUE(loaded("frmViewError"));
        w_.trigger("mnuHelpAbout");
        frmCopy2Floppy::showFor(dir_.filePath("CM123456.05A"), dir_.filePath("PI123456.05A"), &w_);
    }

    void openBlocker(Blocker b) {
        switch (b) {
        case Blocker::HeaderLines: frmHeaderLines::showHeaderLines(w_.windowIcon()); break;
        case Blocker::Messages: ShowProcessMessages("Calc", {{"I", "A", "A message of the calculation"}}); break;
        case Blocker::PrintSelection: frmSelectivePrints::showSelection(w_.windowIcon()); break;
        case Blocker::ImportWizard:
            w_.recomputeMenus();
            w_.trigger("mnuReportImport");
            break;
        }
    }

    // The windows that keep the report commands off, as a case wants them, around the worksheet
    // windows opened once: the container given (the import wizard or the print selection; another
    // one closed first), and with blockers the header lines, the messages and the statistics
    // links; without, none of them (the About box and the copy to a drive closed too). The import
    // wizard closes what is open as it opens: it is opened before the worksheet windows, never
    // here.
    void keepOffBy(std::optional<Blocker> container, bool blockers) {
        frmImportMDI* open = frmImportMDI::existing();
        const bool printing = open && open->findChild<QWidget*>(QStringLiteral("frmSelectivePrints"));
        const bool wanted = container && (*container == Blocker::PrintSelection) == printing;
        if (open && !wanted) {
            delete open;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (container && !frmImportMDI::existing()) {
            ASSERT_NE(*container, Blocker::ImportWizard) << "the import wizard would close the windows";
            openBlocker(*container);
        }
        if (!blockers) {
            // None at all: the About box and the copy to a drive keep them off as well.
            for (QWidget* x : loadedWindows())
                if (x != &w_ && !x->objectName().startsWith(QLatin1String("frmView")) &&
                    !x->objectName().startsWith(QLatin1String("frmEdit")))
                    delete x;
        } else {
            if (!loaded("frmHeaderLines")) openBlocker(Blocker::HeaderLines);
            if (!loaded("frmBatchMsgs")) openBlocker(Blocker::Messages);
            if (!loaded("frmStatLinks")) {
                auto* links = new frmStatLinks(&w_);
                links->setAttribute(Qt::WA_DeleteOnClose);
                links->open();
            }
        }
        QApplication::processEvents();
    }

    void closeEveryWindow() {
        for (QWidget* x : loadedWindows())
            if (x != &w_) delete x;
        if (frmImportMDI* container = frmImportMDI::existing()) delete container;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The windows open now, and whether each is shown.
    std::map<QString, int> shownWindows() const {
        std::map<QString, int> out;
        for (QWidget* x : loadedWindows())
            if (x->isVisible()) ++out[x->objectName() + " " + x->windowTitle()];
        return out;
    }

    QTemporaryDir dir_;
    QString path_, other_;
    frmMain w_;
    QStringList asked_;
    std::shared_ptr<RemovableVolumes> volumes_;
    ServicesScope scope_;
    WindowScope messages_{std::make_shared<QtMessageWindow>()};
};

// What every worksheet's calculation and print do while counted: the one of the given item runs
// `during` the first time (the middle of the long command), the others count.
struct CountedCatalogue {
    explicit CountedCatalogue(const QString& item) {
        for (auto& [key, entry] : scope.saved) {
            const QString code = entry.item;
            if (entry.calc) WorksheetCatalogue::instance().setCalc(code, [this, code] { ran(code, calcs); });
            if (entry.print)
                WorksheetCatalogue::instance().setPrint(code, [this, code](int) { ran(code, prints); },
                                                        entry.printGroup);
        }
        item_ = item;
    }
    void ran(const QString& code, int& count) {
        if (code == item_ && during) return std::exchange(during, {})();
        ++count;
    }
    CatalogueScope scope;
    QString item_;
    std::function<void()> during;
    int calcs = 0, prints = 0;
};

}  // namespace

// A long command running (the calculation, the whole report's print, the edit-check results'
// print), every road of every window the program makes is taken: none starts anything. No
// calculation or print runs, no dialog opens, no question is asked, no window opens or closes,
// nothing typed reaches the report; once the command has ended, every window takes its commands
// again. The windows are opened once for the list: nothing a road does while the command runs
// changes them.
TEST_F(CommandDoor, WhileALongCommandRunsNoRoadOfAnyWindowStartsAnything) {
    PrinterScope printing(std::make_shared<RecordingPrinter>());
    auto runsPrint = std::make_shared<PrinterRunning>();
    const struct {
        const char* name;
        // The container open meanwhile, and whether the other windows that keep the report
        // commands off are: the results window's Print follows the menus' print rule, so it runs
        // with none of them.
        std::optional<Blocker> container;
        bool blockers;
        std::function<void(CountedCatalogue&, std::function<void()>)> run;
    } commands[] = {
        {"Calculate", Blocker::ImportWizard, true,
         [this](CountedCatalogue& counted, std::function<void()> walk) {
             counted.during = std::move(walk);
             RunCalcAll(w_);
         }},
        {"Print Entire CRF", Blocker::PrintSelection, true,
         [](CountedCatalogue& counted, std::function<void()> walk) {
             counted.during = std::move(walk);
             PrintEntireCrf(0, {}, [] { QApplication::processEvents(); });
         }},
        {"the edit-check results' Print", std::nullopt, false,
         [this, runsPrint](CountedCatalogue&, std::function<void()> walk) {
             auto* results = qobject_cast<frmViewError*>(loaded("frmViewError"));
             ASSERT_TRUE(results);
             runsPrint->during = std::move(walk);
             PrinterScope held(runsPrint);
             QTest::mouseClick(results->findChild<QPushButton*>("cmdPrint"), Qt::LeftButton);
         }},
    };
    openBlocker(Blocker::ImportWizard);
    openWorksheetWindows();
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        keepOffBy(c.container, c.blockers);
        const QList<QWidget*> windows = loadedWindows();
        std::vector<Way> roads = waysOf(windows, &w_);
        ASSERT_GT(roads.size(), 100u);
        QList<QPointer<QAbstractButton>> enabled;
        for (QWidget* x : windows)
            for (QAbstractButton* b : x->findChildren<QAbstractButton*>())
                if (b->isEnabled()) enabled << b;
        // What the command itself opens and closes as it starts (it closes the messages of the
        // last process) is its own: the windows are counted once it runs.
        QList<QPointer<QWidget>> open;

        CountedCatalogue counted("A");
        bool walked = false;
        auto walk = [&] {
            walked = true;
            EXPECT_FALSE(CommandMayStart());
            for (QWidget* x : loadedWindows()) open << x;
            const auto shown = shownWindows();
            const auto report = tableDigests(ws().db());
            const size_t boxes = scope_.user->boxes.size();
            const int beeps = scope_.user->beeps;
            const int calcs = counted.calcs, prints = counted.prints;
            ModalsClosed modals;
            for (const Way& road : roads) {
                road.take();
                QApplication::processEvents();
                ASSERT_EQ(scope_.user->boxes.size(), boxes) << road.what.toStdString() << ": "
                                                            << scope_.user->boxes.back().title.toStdString();
                ASSERT_TRUE(modals.opened.isEmpty()) << road.what.toStdString() << ": "
                                                     << modals.opened.join(", ").toStdString();
                ASSERT_EQ(counted.calcs, calcs) << road.what.toStdString();
                ASSERT_EQ(counted.prints, prints) << road.what.toStdString();
                ASSERT_TRUE(asked_.isEmpty()) << road.what.toStdString() << ": " << asked_.join(", ").toStdString();
                ASSERT_EQ(shownWindows(), shown) << road.what.toStdString();
            }
            EXPECT_EQ(scope_.user->beeps, beeps);
            EXPECT_EQ(tableDigests(ws().db()), report) << "something typed reached the report";
        };
        c.run(counted, walk);
        EXPECT_TRUE(walked);
        // Ended: every window is there, and takes its commands again.
        EXPECT_TRUE(CommandMayStart());
        for (const auto& x : open) EXPECT_TRUE(x);
        for (const auto& b : enabled) {
            if (b) {
                EXPECT_TRUE(b->isEnabled()) << nameOf(b->window()).toStdString() << " " << nameOf(b).toStdString();
            }
        }
        EXPECT_TRUE(w_.menuBar()->isEnabled());
        scope_.user->boxes.clear();
    }
}

// The entry whose rule a button follows when it starts what that menu entry starts: a
// worksheet window's ReCalculate (A-8's Calculate among them) is Calculate Entire CRF, a Print
// (the edit-check results' too) a print of worksheets, B-1's StatLinks the statistics links; Open
// Edit, and an edit window's Previous and Next, open a worksheet's edit window as Edit > Open
// does; Open View, and a view window's Previous and Next, as View > Open does. Empty for a button
// that works inside its own window.
QString menuEntryOf(const QAbstractButton* b) {
    const QString name = b->objectName();
    const bool edit = b->window()->objectName().startsWith(QLatin1String("frmEdit"));
    if (name == QLatin1String("cmdRecalculate")) return QStringLiteral("mnuReportCalculate");
    if (name == QLatin1String("cmdPrint")) return QStringLiteral("mnuReportPrintSelect");
    if (name == QLatin1String("cmdStatLinks")) return QStringLiteral("mnuReportUtilitiesStats");
    if (name == QLatin1String("cmdOpenEdit")) return QStringLiteral("mnuEditOpen");
    if (name == QLatin1String("cmdOpenView")) return QStringLiteral("mnuViewOpen");
    if (name == QLatin1String("cmdNext") || name == QLatin1String("cmdPrevious"))
        return edit ? QStringLiteral("mnuEditOpen") : QStringLiteral("mnuViewOpen");
    return {};
}

// The captions a reason names in double quotes.
QStringList windowsNamed(const QString& reason) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    QStringList out;
    for (auto it = quoted.globalMatch(reason); it.hasNext();) out << it.next().captured(1);
    return out;
}

// With a window open that keeps the report commands of the menus off (the header lines, the
// messages, the import wizard), every enabled button of every other window is pressed: a button
// that starts what a menu entry starts (ReCalculate, a Print, B-1's StatLinks, Open Edit, Open
// View, Previous, Next) starts nothing and says why in the words of its greyed menu entry, naming
// the window that keeps it off; the buttons that work inside their own window do their work and
// say no such thing. The reason is true: once the windows it names are closed, ReCalculate,
// Print and Open Edit start their commands again.
TEST_F(CommandDoor, AButtonThatStartsAMenusCommandFollowsThatEntrysRule) {
    PrinterScope printing(std::make_shared<RecordingPrinter>());
    const struct {
        const char* name;
        Blocker blocker;
        const char* formName;
    } blockers[] = {
        {"the header lines", Blocker::HeaderLines, "frmHeaderLines"},
        {"the messages", Blocker::Messages, "frmBatchMsgs"},
        {"the import wizard", Blocker::ImportWizard, "frmImportMDI"},
    };
    const QStringList entries = {"mnuReportCalculate", "mnuReportPrintSelect", "mnuReportUtilitiesStats",
                                 "mnuEditOpen", "mnuViewOpen"};
    for (const auto& b : blockers) {
        SCOPED_TRACE(b.name);
        // The window that keeps the commands off is the only one open of those that do (the
        // print selection's own Print prints: it is that window's command).
        const bool container = b.blocker == Blocker::ImportWizard;
        if (container) openBlocker(b.blocker);
        openWorksheetWindows();
        if (!container) openBlocker(b.blocker);
        QApplication::processEvents();
        QWidget* blocker = loaded(b.formName);
        ASSERT_TRUE(blocker);
        const QString blockerNamed = QLatin1Char('"') + blocker->windowTitle() + QLatin1Char('"');
        // The greyed entries, worked out for the windows open now, say why.
        w_.recomputeMenus();
        std::map<QString, QString> greyedSays;
        for (const QString& entry : entries) {
            EXPECT_FALSE(w_.offersNow(entry)) << entry.toStdString();
            greyedSays[entry] = w_.menuAction(entry)->statusTip();
            EXPECT_TRUE(greyedSays[entry].contains(blockerNamed)) << greyedSays[entry].toStdString();
        }
        // A button that works inside its own window does its work all the same: A-8-2's Add adds
        // a line.
        auto* a82 = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A82"));
        ASSERT_TRUE(a82);
        const int a82Lines = a82->model()->rowCount();
        QTest::mouseClick(a82->cmdAdd(), Qt::LeftButton);
        EXPECT_EQ(a82->model()->rowCount(), a82Lines + 1);

        QList<QWidget*> others;
        for (QWidget* x : loadedWindows())
            if (x != blocker && x != &w_) others << x;
        // Every enabled button shown in them, clicked; a window's Close last, so that its other
        // buttons are pressed while it is open.
        struct Pressed {
            std::string what;
            QPointer<QAbstractButton> button;
            QString entry;
        };
        std::vector<Pressed> presses, closes;
        for (QWidget* x : others)
            for (QAbstractButton* button : x->findChildren<QAbstractButton*>()) {
                if (!button->isEnabled() || !button->isVisibleTo(x)) continue;
                const QString what = "a click on " + nameOf(x) + " " + nameOf(button) + " \"" + button->text() + "\"";
                (button->objectName().contains(QLatin1String("Close")) ? closes : presses)
                    .push_back({what.toStdString(), button, menuEntryOf(button)});
            }
        presses.insert(presses.end(), closes.begin(), closes.end());
        ASSERT_GT(presses.size(), 50u);
        for (const QString& entry : entries) {
            if (entry == QLatin1String("mnuReportUtilitiesStats")) continue;  // B-1's only
            const auto ofEntry = [&](const Pressed& p) { return p.entry == entry; };
            EXPECT_GT(std::count_if(presses.begin(), presses.end(), ofEntry), 3) << entry.toStdString();
        }
        CountedCatalogue counted{QString()};
        // A cost-center change pressed in the editor would close every window first: the
        // preparer keeps them.
        scope_.user->whileShown = [this] {
            if (scope_.user->boxes.back().title.startsWith(QLatin1String("Close forms")))
                scope_.user->answers.push_front(mb::Cancel);
        };
        std::map<QString, QString> said;  // the first refusal of each entry
        {
            const QList<QWidget*> before = loadedWindows();
            ModalsClosed modals;
            for (const Pressed& p : presses) {
                const std::string& what = p.what;
                if (!p.button || !p.button->isVisible()) continue;  // its window closed meanwhile
                const QString own = QLatin1Char('"') + p.button->window()->windowTitle() + QLatin1Char('"');
                const size_t boxes = scope_.user->boxes.size();
                QTest::mouseClick(p.button, Qt::LeftButton, {}, p.button->rect().center());
                QApplication::processEvents();
                ASSERT_EQ(counted.calcs, 0) << what;
                ASSERT_EQ(counted.prints, 0) << what;
                ASSERT_FALSE(modals.opened.contains("frmStatLinks")) << what;
                for (QWidget* x : loadedWindows())
                    ASSERT_TRUE(before.contains(x)) << what << " opened " << nameOf(x).toStdString();
                std::vector<ScriptedUser::Box> refusals;
                for (size_t i = boxes; i < scope_.user->boxes.size(); ++i)
                    if (scope_.user->boxes[i].prompt.contains(QLatin1String("this command is off")))
                        refusals.push_back(scope_.user->boxes[i]);
                if (p.entry.isEmpty()) {
                    ASSERT_TRUE(refusals.empty()) << what << ": " << refusals.front().prompt.toStdString();
                    continue;
                }
                ASSERT_EQ(refusals.size(), 1u) << what;
                const QString prompt = refusals.front().prompt;
                EXPECT_EQ(refusals.front().title, "Brevane 2088") << what;
                EXPECT_TRUE(prompt.contains(blockerNamed)) << what << ": " << prompt.toStdString();
                // The reason the greyed entry gives; a window that keeps the entry off itself
                // (the cost-center editor, whose Open View closes it) is left out of its own.
                if (greyedSays[p.entry].contains(own))
                    EXPECT_FALSE(prompt.contains(own)) << what << ": " << prompt.toStdString();
                else
                    EXPECT_EQ(prompt, greyedSays[p.entry]) << what;
                if (!said.count(p.entry)) said[p.entry] = prompt;
            }
        }
        ASSERT_TRUE(blocker);
        EXPECT_TRUE(blocker->isVisible());

        // The windows the reasons name closed, the same buttons start their commands.
        scope_.user->whileShown = nullptr;
        QStringList named;
        for (const char* entry : {"mnuReportCalculate", "mnuReportPrintSelect", "mnuEditOpen"}) {
            ASSERT_TRUE(said.count(entry)) << entry;
            named << windowsNamed(said[entry]);
        }
        for (QWidget* x : loadedWindows())
            if (named.contains(x->windowTitle())) delete x;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!FindWorksheetForm("view", "A")) OpenWorksheetForm("view", "A");
        if (QWidget* edit = FindWorksheetForm("edit", "A")) delete edit;
        auto* view = qobject_cast<ViewWorksheetWindow*>(FindWorksheetForm("view", "A"));
        ASSERT_TRUE(view);
        scope_.user->boxes.clear();
        QTest::mouseClick(view->cmdRecalculate(), Qt::LeftButton);
        EXPECT_GT(counted.calcs, 0);
        QTest::mouseClick(view->cmdPrint(), Qt::LeftButton);
        EXPECT_EQ(counted.prints, 1);
        QTest::mouseClick(view->findChild<QPushButton*>("cmdOpenEdit"), Qt::LeftButton);
        EXPECT_TRUE(FindWorksheetForm("edit", "A"));
        for (const auto& box : scope_.user->boxes)
            EXPECT_FALSE(box.prompt.contains(QLatin1String("this command is off"))) << box.prompt.toStdString();
        closeEveryWindow();
        scope_.user->boxes.clear();
    }
}

// A print from a view window is a long command like any other: a click on ReCalculate or an entry
// typed into an edit window while it prints starts nothing and writes nothing; once it has
// printed, the same entry is taken.
TEST_F(CommandDoor, AWorksheetsOwnPrintHoldsTheOtherWindows) {
    auto printer = std::make_shared<PrinterRunning>();
    PrinterScope printing(printer);
    OpenWorksheetForm("edit", "A");
    auto* edit = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A"));
    OpenWorksheetForm("view", "A");
    auto* view = qobject_cast<ViewWorksheetWindow*>(FindWorksheetForm("view", "A"));
    ASSERT_TRUE(edit && view);
    int row = -1, column = -1;
    for (int r = 0; r < edit->model()->rowCount() && row < 0; ++r)
        for (int c = 0; c < edit->model()->columnCount(); ++c)
            if (edit->model()->spec().columns[static_cast<size_t>(c)].field == QLatin1String("Salaries") &&
                (edit->model()->flags(edit->model()->index(r, c)) & Qt::ItemIsEditable)) {
                row = r;
                column = c;
                break;
            }
    ASSERT_GE(row, 0);
    auto typeInEdit = [&] {
        showActive(edit);
        edit->grd()->setCurrentCell(row, column);
        typeKeys(QStringLiteral("4321"));
        pressKey(Qt::Key_Down);
        QApplication::processEvents();
    };
    auto stored = [&] {
        return ws().db().scalar("SELECT Salaries FROM A WHERE rowid = ?", {edit->model()->rowId(row)}).toDouble();
    };
    const double before = stored();
    ASSERT_NE(before, 4321);
    int calculated = 0;
    const QMetaObject::Connection counting = QObject::connect(
        w_.findChild<QLineEdit*>("txtCalcMsg"), &QLineEdit::textChanged, [&calculated](const QString& t) {
            if (t.startsWith(QLatin1String(" Calculating"))) ++calculated;
        });
    bool printed = false;
    printer->during = [&] {
        printed = true;
        QTest::mouseClick(view->cmdRecalculate(), Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_R, Qt::AltModifier);
        typeInEdit();
    };
    QTest::mouseClick(view->cmdPrint(), Qt::LeftButton);
    QObject::disconnect(counting);
    ASSERT_TRUE(printed);
    EXPECT_EQ(calculated, 0);
    EXPECT_EQ(stored(), before);
    EXPECT_FALSE(edit->model()->hasPendingRow());

    typeInEdit();
    EXPECT_EQ(stored(), 4321);
}

// What the preparer gives View A and Edit A-1 while a long command runs, handed to them later, as
// the window system hands over what it queued while the program did not yield: a turn of the
// wheel over View A's grid, Add in Edit A-1 and "QUEUED" typed into the line it adds, a close
// from View A's title bar and a click on its Close.
class QueuedInput : public QObject {
public:
    QueuedInput(ViewWorksheetWindow* view, EditWorksheetWindow* a1) : view_(view), a1_(a1) {}
    void post() {
        QMetaObject::invokeMethod(this, [this] { give(); }, Qt::QueuedConnection);
    }
    // How often the input was handed to the windows, and how far the wheel turned View A's grid.
    int handed = 0;
    int scrolled = 0;
    bool viewOpen() const { return view_ && view_->isVisible(); }

private:
    void give() {
        ++handed;
        if (view_) {
            QScrollBar* bar = view_->grd()->mainView()->verticalScrollBar();
            QWidget* area = view_->grd()->mainView()->viewport();
            const int before = bar->value();
            const QPointF at = QRectF(area->rect()).center();
            QWheelEvent wheel(at, area->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(area, &wheel);
            scrolled += bar->value() - before;
        }
        if (a1_) {
            QTest::mouseClick(a1_->cmdAdd(), Qt::LeftButton);
            const auto typeIn = [this](auto key) {
                if (!a1_) return;
                QWidget* focus = a1_->focusWidget();
                QTest::keyClick(focus && a1_->isAncestorOf(focus) ? focus : a1_->grd()->mainView(), key);
            };
            for (const char c : std::string("QUEUED")) typeIn(c);
            typeIn(Qt::Key_Return);
        }
        if (view_ && view_->windowHandle()) {
            QCloseEvent close;
            QApplication::sendEvent(view_->windowHandle(), &close);
        }
        if (viewOpen()) QTest::mouseClick(view_->cmdClose(), Qt::LeftButton);
    }

    QPointer<ViewWorksheetWindow> view_;
    QPointer<EditWorksheetWindow> a1_;
};

// Gives the input once, as the main window's menus grey: a long command has started and holds the
// windows.
class GiveAsTheMenusGrey : public QObject {
public:
    GiveAsTheMenusGrey(QWidget* menus, std::function<void()> give) : menus_(menus), give_(std::move(give)) {
        menus->installEventFilter(this);
    }
    ~GiveAsTheMenusGrey() override {
        if (menus_) menus_->removeEventFilter(this);
    }
    bool gave = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (!gave && e->type() == QEvent::EnabledChange && menus_ && !menus_->isEnabled() && LongOperationRunning()) {
            gave = true;
            give_();
        }
        return false;
    }

private:
    QPointer<QWidget> menus_;
    std::function<void()> give_;
};

// For each long command, input given to the windows while it runs and handed to them only after
// its last stretch has run (the pages of a PDF painted, the edit checks, a copy to a drive, the
// calculation's outcome on screen) is dropped: View A neither scrolls nor closes, no line reaches
// A-1, the report is as it was. The same input given once the command has ended works.
TEST_F(CommandDoor, InputQueuedWhileALongCommandRunsIsDroppedAndInputAfterItWorks) {
    // The program's own yield, for the commands that take none from their caller.
    SetProgramYield([] { QApplication::processEvents(); });
    const auto noYield = qScopeGuard([] { SetProgramYield({}); });
    auto printer = std::make_shared<PrinterRunning>();
    PrinterScope printing(printer);
    QTemporaryDir built;
    const QString ecr = built.filePath("CM123456.05A"), pi = built.filePath("PI123456.05A");
    for (const QString& path : {ecr, pi}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a built file\r\n");
    }
    // Where each command gives the input: std::function<void()> runs it, the argument posts it.
    const struct {
        const char* name;
        std::function<void(const std::function<void()>& give)> run;
    } commands[] = {
        {"Calculate Entire CRF, its outcome on screen",
         [this](const std::function<void()>& give) {
             CountedCatalogue counted{QString()};
             scope_.user->whileShown = [this, give] {
                 if (scope_.user->boxes.back().title.startsWith(QLatin1String("CRF Calculated"))) give();
             };
             w_.trigger("mnuReportCalculate");
             scope_.user->whileShown = nullptr;
             EXPECT_GT(counted.calcs, 0);
         }},
        {"Print Entire CRF, its pages painted",
         [this, printer](const std::function<void()>& give) {
             printer->during = give;
             w_.trigger("mnuReportPrint");
             EXPECT_EQ(printer->jobs, 1);
         }},
        {"View A's Print, its pages painted",
         [this, printer](const std::function<void()>& give) {
             printer->during = give;
             auto* view = qobject_cast<ViewWorksheetWindow*>(FindWorksheetForm("view", "A"));
             ASSERT_TRUE(view);
             QTest::mouseClick(view->cmdPrint(), Qt::LeftButton);
             EXPECT_EQ(printer->jobs, 1);
         }},
        {"the edit-check results' Print, its pages painted",
         [this, printer](const std::function<void()>& give) {
             printer->during = give;
             MAKE_Error();
             ViewLastEditCheckEntries(w_);
             auto* results = qobject_cast<frmViewError*>(loaded("frmViewError"));
             ASSERT_TRUE(results);
             QTest::mouseClick(results->findChild<QPushButton*>("cmdPrint"), Qt::LeftButton);
             EXPECT_EQ(printer->jobs, 1);
             delete results;
         }},
        // The two that do not yield at all: the input is given as they start, when the main
        // window's menus grey.
        {"the edit checks",
         [this](const std::function<void()>& give) {
             GiveAsTheMenusGrey greying(w_.menuBar(), give);
             RunEditChecksFrom(w_);
             EXPECT_TRUE(greying.gave);
         }},
        {"the copy to a drive",
         [this, ecr, pi](const std::function<void()>& give) {
             frmCopy2Floppy* copy = frmCopy2Floppy::showFor(ecr, pi, &w_);
             auto* drive = copy->findChild<QRadioButton*>();
             ASSERT_TRUE(drive);
             drive->setChecked(true);
             GiveAsTheMenusGrey greying(w_.menuBar(), give);
             QTest::mouseClick(copy->findChild<QPushButton*>("cmdProcess"), Qt::LeftButton);
             EXPECT_TRUE(greying.gave);
             EXPECT_TRUE(QFileInfo::exists(dir_.filePath("CM123456.05A")));
         }},
    };
    const auto a1Lines = [] { return ws().db().scalar("SELECT count(*) FROM A1").toInt(); };
    // The lines of Edit A-1 whose explanation shows the text.
    const auto linesShowing = [](EditWorksheetWindow* a1, const QString& text) {
        int n = 0;
        for (int r = 0; r < a1->model()->rowCount(); ++r)
            n += a1->model()->index(r, 1).data().toString() == text;
        return n;
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        OpenWorksheetForm("edit", "A1");
        OpenWorksheetForm("view", "A");
        auto* a1 = qobject_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "A1"));
        auto* view = qobject_cast<ViewWorksheetWindow*>(FindWorksheetForm("view", "A"));
        ASSERT_TRUE(a1 && view);
        ASSERT_GT(view->grd()->mainView()->verticalScrollBar()->maximum(), 0) << "View A's grid cannot scroll";
        view->grd()->mainView()->verticalScrollBar()->setValue(0);
        printer->jobs = 0;
        const int lines = a1Lines(), showing = linesShowing(a1, "QUEUED");

        QueuedInput input(view, a1);
        const QByteArray a1Table = tableDigests(ws().db())["A1"];
        bool given = false;
        c.run([&] {
            given = true;
            input.post();
        });
        ASSERT_TRUE(given);
        // The program goes back to waiting for the preparer: whatever was still queued is
        // handed over now at the latest.
        QApplication::processEvents();
        ASSERT_EQ(input.handed, 1);
        EXPECT_TRUE(input.viewOpen());
        EXPECT_EQ(input.scrolled, 0);
        EXPECT_EQ(linesShowing(a1, "QUEUED"), showing);
        EXPECT_TRUE(tableDigests(ws().db())["A1"] == a1Table) << "something typed reached A-1";

        // Given once the command has ended, the same input works; the preparer types in Edit A-1
        // once it is the active window.
        a1->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([a1] { return QApplication::activeWindow() == a1; }));
        input.post();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !input.viewOpen(); }));
        EXPECT_GT(input.scrolled, 0);
        EXPECT_EQ(input.handed, 2);
        EXPECT_EQ(a1Lines(), lines + 1);
        EXPECT_EQ(linesShowing(a1, "QUEUED"), showing + 1);
    }
}

// The import wizard or the print selection open keeps every report command off, Report File >
// Open and the worksheets' windows with them; New, Printer Setup, Exit, the 339 documents and
// Help stay on, and Exit ends the program once the container has closed.
TEST_F(CommandDoor, AContainerOpenLeavesNewPrinterSetupAndExit) {
    for (const Blocker container : {Blocker::ImportWizard, Blocker::PrintSelection}) {
        SCOPED_TRACE(container == Blocker::ImportWizard ? "the import wizard" : "the print selection");
        openBlocker(container);
        ASSERT_TRUE(frmImportMDI::existing());
        w_.recomputeMenus();
        for (const char* entry : {"mnuReportNew", "mnuReportPrinterSetup", "mnuReportExit", "mnu1", "mnuHelpAbout"}) {
            EXPECT_TRUE(w_.offersNow(QString::fromLatin1(entry))) << entry;
            EXPECT_TRUE(w_.menuAction(QString::fromLatin1(entry))->isEnabled()) << entry;
        }
        for (const char* entry : {"mnuReportOpen", "mnuReportClose", "mnuReportSaveAs", "mnuReportCalculate",
                                  "mnuReportPrint", "mnuReportPrintSelect", "mnuReportImport", "mnuReportUtilities",
                                  "mnuEditOpen", "mnuViewOpen"})
            EXPECT_FALSE(w_.offersNow(QString::fromLatin1(entry))) << entry;
        closeEveryWindow();
    }
    openBlocker(Blocker::ImportWizard);
    QSignalSpy ended(&w_, &frmMain::programEnded);
    w_.trigger("mnuReportExit");
    EXPECT_EQ(ended.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmImportMDI::existing());
}

// Where "Build an ECR file" is off, its status tip says why and so does F9: the report not yet
// calculated since it was opened, the edit checks' errors, another program's write while the
// calculation's outcome was on screen (in the words of the build's own refusal). Once the checks
// hold, F9 builds.
TEST_F(CommandDoor, F9AndTheGreyedEntrySayWhyNoEcrFileIsBuilt) {
    QTemporaryDir other;
    const QString checked = CopyOfCheckedReport(other.path());
    {
        auto d = db::Database::openReport(checked);
        CleanReport(*d);
    }
    OpenReportPath(w_, checked);
    ASSERT_TRUE(ws().isOpen());
    CatalogueScope noCalculation;  // the checks judge the report as it is
    QAction* build = w_.menuAction("mnuReportSubmit");
    auto pressF9 = [&] {
        scope_.user->boxes.clear();
        // The results window the calculation opened is active: the main window is made so (a
        // window it owns being active, the main window counts as active too, so that is no wait).
        w_.show();
        w_.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &w_; }));
        QTest::keyClick(&w_, Qt::Key_F9);
        QApplication::processEvents();
    };
    auto expectSaysWhy = [&](const QString& why) {
        EXPECT_FALSE(build->isEnabled());
        EXPECT_EQ(build->statusTip(), why);
        EXPECT_EQ(build->toolTip(), why);
        pressF9();
        ASSERT_EQ(scope_.user->boxes.size(), 1u);
        EXPECT_EQ(scope_.user->boxes[0].title, "ECR File Not Built");
        EXPECT_EQ(scope_.user->boxes[0].prompt, why);
        EXPECT_TRUE(asked_.isEmpty());
    };
    {
        SCOPED_TRACE("opened");
        expectSaysWhy("No Calculate Entire CRF has checked the report as it stands now.  Calculate Entire CRF, then "
                      "build the ECR file once its edit checks find no non-fatal error.");
    }
    ws().db().exec("UPDATE B SET Total = 0 WHERE LineNum = 66");  // a non-fatal error (1005B)
    w_.trigger("mnuReportCalculate");
    {
        SCOPED_TRACE("the checks found an error");
        expectSaysWhy("The edit checks of the last Calculate Entire CRF found one or more errors that must be "
                      "cleared before an ECR file can be built.  The Edit Check Results window lists them; correct "
                      "them and Calculate Entire CRF again.");
    }
    ws().db().exec("UPDATE B SET Total = 50000 WHERE LineNum = 66");

    // Another program writes while the outcome box is on screen.
    scope_.user->whileShown = [&] {
        if (scope_.user->boxes.back().title.startsWith(QLatin1String("CRF Calculated")))
            db::Database::openReport(checked)->exec("UPDATE Master SET FacilityName = 'Changed elsewhere'");
    };
    w_.trigger("mnuReportCalculate");
    scope_.user->whileShown = nullptr;
    ASSERT_TRUE(EcrGate::closedByOutsideChange());
    {
        SCOPED_TRACE("changed by another program during the outcome");
        expectSaysWhy(EcrGate::changedOutsideText());
    }

    w_.trigger("mnuReportCalculate");
    ASSERT_TRUE(build->isEnabled());
    EXPECT_TRUE(build->statusTip().isEmpty());
    pressF9();
    EXPECT_EQ(asked_, QStringList{"Build an ECR file"});
}

// View Messages open after a calculation keeps Calculate Entire CRF and Print Entire CRF off:
// their F-keys say the greyed entry's reason instead of doing nothing, and start nothing. Once
// the window is closed, F7 prints.
TEST_F(CommandDoor, TheFKeyOfAGreyedEntrySaysWhy) {
    auto printer = std::make_shared<RecordingPrinter>();
    PrinterScope printing(printer);
    openBlocker(Blocker::Messages);
    QWidget* messages = loaded("frmBatchMsgs");
    ASSERT_TRUE(messages);
    w_.recomputeMenus();
    auto press = [&](Qt::Key key) {
        scope_.user->boxes.clear();
        w_.show();
        w_.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &w_; }));
        QTest::keyClick(&w_, key);
        QApplication::processEvents();
    };
    const struct {
        Qt::Key key;
        const char* entry;
    } keys[] = {{Qt::Key_F4, "mnuReportCalculate"}, {Qt::Key_F7, "mnuReportPrint"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.entry);
        QAction* entry = w_.menuAction(k.entry);
        ASSERT_FALSE(entry->isEnabled());
        const QString why = entry->statusTip();
        EXPECT_TRUE(why.contains(QLatin1Char('"') + messages->windowTitle() + QLatin1Char('"'))) << why.toStdString();
        press(k.key);
        ASSERT_EQ(scope_.user->boxes.size(), 1u);
        EXPECT_EQ(scope_.user->boxes[0].title, "Brevane 2088");
        EXPECT_EQ(scope_.user->boxes[0].prompt, why);
    }
    // No calculation's outcome box came up either (one box a key).
    EXPECT_TRUE(printer->jobs.empty());

    messages->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w_.recomputeMenus();
    ASSERT_TRUE(w_.menuAction("mnuReportPrint")->isEnabled());
    press(Qt::Key_F7);
    EXPECT_FALSE(printer->jobs.empty());
}

// The window a command opens is the active one once the command is done, with the focus in it:
// the results window after Calculate Entire CRF's outcome box, View Messages after the box that
// View Last Edit Check Entries shows below the last calculation's messages when no checks have
// run. The box goes, and the window manager gives the activation to the main window it stood over.
TEST_F(CommandDoor, TheWindowACommandOpensIsTheActiveOneAfterItsBox) {
    showRealBoxes(*scope_.user, &w_);
    const struct {
        const char* entry;
        const char* opens;
        std::function<void()> before;
    } roads[] = {
        {"mnuReportCalculate", "frmViewError", [] {}},
        {"mnuReportUtilitiesLog", "frmBatchMsgs",
         [] {
             StartProcessLog(QStringLiteral("Calc"));
             LogMessage(QStringLiteral("A message of the calculation"), mb::Information, QStringLiteral("Info"));
             SetProcessLog(QString());
             ws().db().exec("DROP TABLE IF EXISTS Error");
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.entry);
        closeEveryWindow();
        road.before();
        w_.recomputeMenus();
        ASSERT_TRUE(w_.menuAction(road.entry)->isEnabled());
        ASSERT_TRUE(showActive(&w_));
        scope_.user->boxes.clear();
        w_.trigger(road.entry);
        ASSERT_EQ(scope_.user->boxes.size(), 1u);
        QWidget* opened = loaded(road.opens);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == opened; }));
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && focus->window() == opened);
    }
}

// Where the last report's print went is no news of the report opened after it: Open and New
// leave the status line empty.
TEST_F(CommandDoor, TheStatusLineOfOneReportDoesNotFollowTheNextOpen) {
    auto* line = w_.findChild<QLineEdit*>(QStringLiteral("txtCalcMsg"));
    ASSERT_TRUE(line);
    w_.showStatusMessage(PrintedToText(dir_.filePath(QStringLiteral("Mercy - 12-3456.pdf"))));
    ASSERT_FALSE(line->isHidden());
    OpenReportPath(w_, other_);
    ASSERT_EQ(ws().CrfPath, other_);
    EXPECT_TRUE(line->isHidden()) << line->text().toStdString();
}

}  // namespace brevane::test
