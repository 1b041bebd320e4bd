// No modal window of the program takes a key typed before it came up: every one is run through
// one guard. The roads to them are listed here, each with the source that runs it, and a source
// that runs one more (or shows a modal window some other way) fails the list until its road is
// added: a road added later is covered.

#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/new_commands.h"
#include "app/windows/report_commands.h"
#include "core/windows/dispatcher.h"
#include "core/windows/keys_after_sight.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/qt_user_interaction.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "core/working_state.h"
#include "costcenters/windows/cost_center_windows.h"
#include "ecr/windows/ecr_command.h"
#include "editchecks/report.h"
#include "import/windows/import_wizard.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/recorders.h"
#include "support/window_tests.h"
#include "worksheets/b/windows/stat_links_window.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <map>

namespace brevane::test {
namespace {

const QString kSources = QStringLiteral(QT_TESTCASE_SOURCEDIR "/src");

// The source that runs every modal window.
const QString kRunner = QStringLiteral("core/windows/modal_windows");

// One road to a modal window: the source below src/ that runs it, and how the preparer brings it up.
struct ModalRoad {
    const char* name;
    const char* source;
    bool needsReport;
    std::function<void(frmMain&)> open;
};

const std::vector<ModalRoad>& modalRoads() {
    static const std::vector<ModalRoad> roads = {
        {"a message box", "core/windows/qt_user_interaction.cpp", false,
         [](frmMain&) { QtUserInteraction().messageBox("Close the report?", mb::Question | mb::YesNo, ""); }},
        {"Open's file dialog", "app/windows/main_commands.cpp", false, [](frmMain& w) { OpenReportCommand(w); }},
        {"Save As's file dialog", "app/windows/main_commands.cpp", true, [](frmMain& w) { SaveAsCommand(w); }},
        {"New", "shell/windows/create_new_crf_dialog.cpp", false, [](frmMain& w) { NewReportCommand(w); }},
        {"Printer Setup", "app/windows/report_commands.cpp", false, [](frmMain& w) { PrinterSetupCommand(w); }},
        {"ReBuild A Worksheet", "app/windows/report_commands.cpp", true,
         [](frmMain& w) { w.trigger(QStringLiteral("mnuReportUtilitiesReBuild")); }},
        {"New's file dialog", "shell/windows/create_new_crf_dialog.cpp", false,
         [](frmMain&) { frmCreateNewCRF().chooseFile(); }},
        {"the provider-information dialog", "shell/windows/crf_edit_key_dialog.cpp", true,
         [](frmMain& w) { frmEditSp1::providerDialog()(&w, true); }},
        {"the provider-information dialog's Save As", "shell/windows/crf_edit_key_dialog.cpp", true,
         [](frmMain&) { frmCRFEditKey().chooseFile(); }},
        {"S Part I as New builds the report", "worksheets/s/windows/edit_s_part1_window.cpp", true,
         [](frmMain&) { ShowEditSp1Modal(); }},
        {"Statistics Links", "worksheets/b/windows/stat_links_window.cpp", true,
         [](frmMain& w) { ShowStatLinksDialog(&w); }},
        {"the merge of a deleted cost center", "costcenters/windows/cost_center_windows.cpp", true,
         [](frmMain&) {
             OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("CCs"));
             auto* e = qobject_cast<frmEditCCs*>(FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("CCs")));
             if (!e) return;
             e->grd()->mainView()->selectRow(e->rowOfLine(30));
             e->cmdDelete()->click();
         }},
        {"Build an ECR file's file dialog", "ecr/windows/ecr_command.cpp", true,
         [](frmMain& w) {
             // Debug mode builds without the edit checks' gate.
             ws().DebugMode = true;
             EcrCommandWindow from;
             from.window = &w;
             BuildEcrFile(from);
             ws().DebugMode = false;
         }},
        {"Import's file dialog", "import/windows/import_wizard.cpp", true, [](frmMain& w) { StartImport(&w); }},
    };
    return roads;
}

// The source below src/ without its comments.
QString codeOf(const QString& relative) {
    QFile f(kSources + QLatin1Char('/') + relative);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    static const QRegularExpression comment(QStringLiteral("//[^\n]*"));
    return QString::fromUtf8(f.readAll()).remove(comment);
}

QStringList sources() {
    QStringList out;
    QDirIterator it(kSources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(kSources).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Every modal window is run through the one runner, and every road to one is listed: the calls of
// the runner in each source are as many as the roads listed for it. Nothing else shows a modal
// window: no dialog run on its own, no file or message dialog of Qt's, no window made modal,
// but the dialogs the listed roads run and the program's main loop.
TEST(ModalRoads, EveryModalWindowIsRunByTheOneRunnerAndEveryRoadToOneIsListed) {
    static const QRegularExpression runs(
        QStringLiteral("\\b(RunModal|RunModalUntilGone|ChooseFileToOpen|ChooseFileToSave)\\s*\\("));
    static const QRegularExpression other(
        QStringLiteral("\\w*(\\.|->)exec\\s*\\(\\s*\\)|QFileDialog::get\\w+|QMessageBox::(information|warning|"
                       "critical|question|about)\\w*|QInputDialog|QColorDialog|QFontDialog|QProgressDialog|"
                       "setWindowModality|setModal\\s*\\(\\s*true"));
    // What shows no window, or makes the dialog of a listed road modal in its own class.
    const std::multimap<QString, QString> allowed = {
        {QStringLiteral("ecr/ecr_build.cpp"), QStringLiteral("loop.exec()")},  // the wait for the next minute
        {QStringLiteral("costcenters/windows/cost_center_windows.cpp"), QStringLiteral("setModal(true")},
        {QStringLiteral("worksheets/b/windows/stat_links_window.cpp"), QStringLiteral("setModal(true")},
        {QStringLiteral("shell/windows/create_new_crf_dialog.cpp"), QStringLiteral("setModal(true")},
    };
    std::map<QString, int> listed, found;
    for (const ModalRoad& r : modalRoads()) ++listed[QString::fromLatin1(r.source)];
    ASSERT_GT(sources().size(), 100);
    for (const QString& file : sources()) {
        if (file.startsWith(kRunner)) continue;
        const QString code = codeOf(file);
        for (auto m = runs.globalMatch(code); m.hasNext(); m.next()) ++found[file];
        for (auto m = other.globalMatch(code); m.hasNext();) {
            const QString call = m.next().captured(0).remove(QLatin1Char(' '));
            bool known = false;
            for (auto [a, end] = allowed.equal_range(file); a != end; ++a) known |= a->second == call;
            EXPECT_TRUE(known) << file.toStdString() << " shows a modal window outside the runner: " << call.toStdString();
        }
    }
    EXPECT_EQ(found, listed);
}

// What a window holds that a key could change: the text of its fields, the choice of its lists
// and boxes, its lists' current entry, a worksheet's cells.
QStringList contentOf(QWidget* m) {
    QStringList out;
    for (auto* e : m->findChildren<QLineEdit*>()) out << QStringLiteral("field ") + e->text();
    for (auto* e : m->findChildren<QPlainTextEdit*>()) out << QStringLiteral("text ") + e->toPlainText();
    for (auto* c : m->findChildren<QComboBox*>()) out << QStringLiteral("list ") + c->currentText();
    for (auto* b : m->findChildren<QAbstractButton*>())
        if (b->isCheckable()) out << QStringLiteral("check ") + b->text() + (b->isChecked() ? "+" : "-");
    for (auto* v : m->findChildren<QAbstractItemView*>())
        out << QStringLiteral("at %1,%2").arg(v->currentIndex().row()).arg(v->currentIndex().column());
    if (auto* w = qobject_cast<WorksheetWindow*>(m))
        for (const QStringList& row : cellValues(w->model())) out << QStringLiteral("row ") + row.join(QLatin1Char('|'));
    return out;
}

class ModalRoadsTaken : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        OpenReportDialog::choose = nullptr;
        SaveAsDialog::choose = nullptr;
        ImportFileDialog::choose = nullptr;
        EcrCommandHooks::chooseFile = nullptr;
    }
    void TearDown() override {
        for (QWidget* x : loadedWindows())
            if (x->objectName() != QLatin1String("frmMain")) delete x;
        ShellTest::TearDown();
    }
    // The main window started with a copy of a checked report in the folder open.
    void startWithAReport(frmMain& w, const QTemporaryDir& dir) {
        installQtLoadedWindows();
        ASSERT_TRUE(startMainWindow(w));
        OpenReportPath(w, CopyOfCheckedReport(dir.path()));
        ASSERT_TRUE(ws().isOpen());
    }
};

// Each road is taken as a preparer takes it while typing: a run of typing at 80 ms a key goes on
// while the program brings the window up and after it is up. None of those keys reaches the
// window: it stays up, its fields and lists as they came up, and the status line says what was
// not taken once it is closed.
TEST_F(ModalRoadsTaken, NoModalWindowTakesTheKeysTypedBeforeItCameUpOrTypedOnAcrossIt) {
    for (const ModalRoad& road : modalRoads()) {
        SCOPED_TRACE(road.name);
        ServicesScope scope;
        installQtLoadedWindows();
        QTemporaryDir dir;
        frmMain w;
        ASSERT_TRUE(startMainWindow(w));
        if (road.needsReport) {
            OpenReportPath(w, CopyOfCheckedReport(dir.path()));
            ASSERT_TRUE(ws().isOpen());
        }
        ASSERT_TRUE(showActive(&w));
        StatusLineRecorded status;
        Typist typist(&w, 80);
        bool up = false, guarded = false, stayed = false;
        QStringList before, after;
        whenModalOpens([&](QWidget* m) {
            up = waitUntil([&] { return focusedWidget() && focusedWidget()->window() == m; });
            guarded = KeysAfterSight::living() > 0;
            before = contentOf(m);
            // Typed on: the first three keys before it came up, the rest after it.
            typist.type(QStringLiteral("34\r56\r"));
            stayed = m->isVisible();
            after = contentOf(m);
            if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
            else m->close();
        });
        typist.type(QStringLiteral("12"));
        // The program is busy as it brings the window up.
        typist.programTakes(300);
        road.open(w);
        EXPECT_TRUE(up);
        EXPECT_TRUE(guarded);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(!status.shown.isEmpty() && status.shown.back().endsWith("what was typed on was not taken: 34, 56."))
            << status.shown.join('\n').toStdString();
        ws() = WorkingState{};
    }
}

// Where the typing stopped is said below the grid of the window it was typed in, Edit A, whole,
// where the main window's status line behind the worksheet windows would not be seen: it says
// nothing there, and what it showed stays (where a print was written). The sentence stays in
// Edit A while the preparer goes about the windows (Edit C, typed in too) and goes once a cell of
// Edit A is typed in again.
TEST_F(ModalRoadsTaken, WhereTypingStoppedIsSaidBelowTheGridOfItsWindowUntilACellOfItIsTypedIn) {
    for (const bool printedBefore : {false, true}) {
        SCOPED_TRACE(printedBefore ? "a print said where it was written before" : "nothing said before");
        ServicesScope scope;
        QTemporaryDir dir;
        frmMain w;
        startWithAReport(w, dir);
        if (HasFatalFailure()) return;
        const auto* line = w.findChild<QLineEdit*>(QStringLiteral("txtCalcMsg"));
        ASSERT_NE(line, nullptr);
        const QString printed = QStringLiteral("Printed to /home/pat/Mercy.PRT");
        if (printedBefore) w.setStatusText(printed);
        // The window at the cell, the first of its rows that takes an entry there (or locks it).
        const auto openAt = [](const char* item, int column, bool editable) -> QPointer<WorksheetWindow> {
            OpenWorksheetForm(QStringLiteral("edit"), QString::fromLatin1(item));
            QPointer<WorksheetWindow> win = qobject_cast<WorksheetWindow*>(FindWorksheetForm("edit", item));
            if (!win || !showActive(win)) return nullptr;
            for (int row = 0; row < win->model()->rowCount(); ++row) {
                const bool takes = win->model()->flags(win->model()->index(row, column)) & Qt::ItemIsEditable;
                if (takes != editable) continue;
                win->grd()->setCurrentCell(row, column);
                return win;
            }
            return nullptr;
        };
        QPointer<WorksheetWindow> a = openAt("A", 3, false);  // a salaries cell Edit A locks
        ASSERT_TRUE(a);
        services().ui = std::make_shared<QtUserInteraction>();
        Typist typist(a, 80);
        whenModalOpens([&](QWidget* m) {
            if (waitUntil([&] { return focusedWidget() && focusedWidget()->window() == m; })) {
                // Ten values where a print was said before: eight are named, and the rest counted.
                typist.type(printedBefore ? QStringLiteral("00\r200\r3\r4\r5\r6\r7\r8\r9\r10\r")
                                          : QStringLiteral("00\r200\r"));
                typist.type(QStringLiteral("\r"), Typist::kLookUp);
            }
            if (m->isVisible()) m->close();
        });
        typist.type(QStringLiteral("1"));
        const QString said = a->grd()->notice();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Typing stopped at line 1.00, column 'Salaries 1' of Edit Worksheet A")))
            << said.toStdString();
        const QString notTaken = printedBefore ? QStringLiteral("100, 200, 3, 4, 5, 6, 7, 8, and 2 more")
                                               : QStringLiteral("100, 200");
        EXPECT_TRUE(said.endsWith("what was typed on was not taken: " + notTaken + ".")) << said.toStdString();
        // Whole, within the window, above its buttons.
        const QLabel* notice = a->grd()->noticeLine();
        ASSERT_TRUE(notice->isVisible());
        const int m = notice->margin();
        const QRect room = notice->contentsRect().adjusted(m, m, -m, -m);
        EXPECT_LE(QFontMetrics(notice->font()).boundingRect(room, Qt::TextWordWrap, said).height(), room.height());
        const QRect inWindow(notice->mapTo(a, QPoint(0, 0)), notice->size());
        EXPECT_TRUE(a->rect().contains(inWindow)) << inWindow.y() << " " << a->height();
        EXPECT_LE(inWindow.bottom(), a->picButtons()->y());
        EXPECT_EQ(line->isHidden(), !printedBefore);
        if (printedBefore) {
            EXPECT_EQ(line->text(), printed);
        }

        QPointer<WorksheetWindow> c = openAt("C", 3, true);
        ASSERT_TRUE(c);
        typist.press(Qt::Key_Down, Typist::kLookUp);
        typist.press(Qt::Key_Up);
        typist.type(QStringLiteral("5"), Typist::kLookUp);
        typist.press(Qt::Key_Escape);
        EXPECT_EQ(c->grd()->notice(), QString());
        EXPECT_EQ(a->grd()->notice(), said);
        ASSERT_TRUE(showActive(a));
        Typist back(a, 80);
        back.press(Qt::Key_Right, Typist::kLookUp);
        EXPECT_EQ(a->grd()->notice(), said);
        back.type(QStringLiteral("5"), Typist::kLookUp);
        EXPECT_EQ(a->grd()->notice(), QString());
        EXPECT_TRUE(notice->isHidden());
        back.press(Qt::Key_Escape);
        EXPECT_EQ(line->isHidden(), !printedBefore);
        ws() = WorkingState{};
    }
}

// A key typed on S Part I's name (line 1.00), which only the provider-information dialog changes,
// opens that dialog: the key is not taken by the cell, and the line below S Part I's grid, once
// the dialog is closed, lists it first with the keys typed on after it, naming that cell.
TEST_F(ModalRoadsTaken, TheKeyThatOpensTheProviderDialogBeginsWhatWasNotTaken) {
    ServicesScope scope;
    QTemporaryDir dir;
    frmMain w;
    startWithAReport(w, dir);
    if (HasFatalFailure()) return;
    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("Sp1"));
    QPointer<WorksheetWindow> s = qobject_cast<WorksheetWindow*>(FindWorksheetForm("edit", "Sp1"));
    ASSERT_TRUE(s && showActive(s));
    // Line 1.00, its first column after the line's number and label: the name.
    s->grd()->setCurrentCell(0, 2);
    services().ui = std::make_shared<QtUserInteraction>();
    Typist typist(s, 80);
    bool up = false;
    whenModalOpens([&](QWidget* m) {
        up = waitUntil([&] { return focusedWidget() && focusedWidget()->window() == m; });
        typist.type(QStringLiteral("pring"));
        if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        else m->close();
    });
    typist.type(QStringLiteral("S"));
    EXPECT_TRUE(up);
    const QString said = s->grd()->notice();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Typing stopped at line 1.00"))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("what was typed on was not taken: Spring."))) << said.toStdString();
    ws() = WorkingState{};
}

}  // namespace
}  // namespace brevane::test
