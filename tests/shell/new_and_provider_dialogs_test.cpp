#include "app/windows/main_window.h"
#include "app/windows/main_commands.h"
#include "app/windows/new_commands.h"
#include "core/print/print_engine.h"
#include "core/settings.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "shell/startup.h"
#include "file_safety.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "shell/windows/main_window_port.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell_fixture.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/holding_program.h"
#include "support/window_tests.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/windows/edit_s_part1_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

#include <sys/statvfs.h>

namespace brevane::test {
namespace {

class NewReportDialog : public ShellTest {
protected:
    void TearDown() override {
        NewReportHooks::beforeShow = nullptr;
        ws().CrfDatabase.reset();
        ShellTest::TearDown();
    }
    ServicesScope scope;
};

TEST_F(NewReportDialog, LeavingTheFields) {
    frmCreateNewCRF d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Create A New Cost Report File [\"CRF\"]"));
    EXPECT_EQ(d.txtFormNum()->text(), QStringLiteral("2088"));
    EXPECT_FALSE(d.txtFormNum()->isEnabled());
    d.txtProviderNum()->setText("1-23456");
    d.leaveProviderNumber();
    EXPECT_EQ(d.txtProviderNum()->text(), QStringLiteral("12-3456"));
    d.txtProviderNum()->setText("12345A");
    d.leaveProviderNumber();
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, QStringLiteral("You have entered an invalid Provider Number!\rProvider "
                                                          "number must be 6 digits and non-alpha numeric!"));
    d.txtFYStart()->setText("2/29/2004");
    d.leaveFyStart();
    EXPECT_EQ(d.txtFYEnd()->text(), QStringLiteral("2/27/2005"));
    d.txtFYStart()->setText("01/01/04");
    d.leaveFyStart();  // an end already there is kept
    EXPECT_EQ(d.txtFYStart()->text(), QStringLiteral("1/1/2004"));
    EXPECT_EQ(d.txtFYEnd()->text(), QStringLiteral("2/27/2005"));
}

TEST_F(NewReportDialog, RefusalKeepsTheDialogOpenAndCancelInTheSaveDialogMakesNothing) {
    frmCreateNewCRF d;
    int asked = 0;
    d.chooseFile = [&] {
        ++asked;
        return QString();
    };
    d.txtProviderNum()->setText("123456");
    d.txtFYStart()->setText("1/1/2026");
    d.txtFacilityName()->setText("Mercy \"Outpatient\"");
    d.show();
    EXPECT_FALSE(d.create());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.cmdCreate()->isEnabled());
    EXPECT_TRUE(d.cmdCancel()->isEnabled());
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt, QStringLiteral("The Facility Name cannot contain double quote characters"));
    EXPECT_EQ(d.txtFYEnd()->text(), QStringLiteral("12/31/2026"));

    d.txtFacilityName()->setText("Mercy Outpatient");
    EXPECT_TRUE(d.create());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(ws().isOpen());
}

TEST_F(NewReportDialog, DebugSamplePassesEveryCheck) {
    ws().DebugMode = true;
    frmCreateNewCRF d;
    EXPECT_EQ(d.txtProviderNum()->text(), QStringLiteral("00-7100"));
    EXPECT_EQ(d.txtFYStart()->text(), QStringLiteral("4/1/04"));
    EXPECT_EQ(d.txtFYEnd()->text(), QStringLiteral("3/31/05"));
    d.chooseFile = [] { return QString(); };
    EXPECT_TRUE(d.create());
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(d.txtFYStart()->text(), QStringLiteral("4/1/2004"));
}

// The two identity dialogs, each with the button that runs its checks (Create, Save).
struct IdentityDialogs {
    frmCreateNewCRF create;
    frmCRFEditKey provider;
    IdentityDialogs() { create.chooseFile = [] { return QString(); }; }
    std::vector<std::pair<IdentityForm*, std::function<bool()>>> each() {
        return {{&create, [this] { return create.create(); }}, {&provider, [this] { return provider.save(); }}};
    }
};

// Either dialog opens with the provider number ready to be typed, and Tab goes through the
// boxes and then the buttons in the order they show.
TEST_F(NewReportDialog, BothDialogsOpenOnTheProviderNumberAndTabInTheirOrder) {
    IdentityDialogs dialogs;
    const QStringList orders[] = {
        {"txtProviderNum", "txtFYStart", "txtFYEnd", "txtFacilityName", "cmdCreate", "cmdCancel", "txtProviderNum"},
        {"txtProviderNum", "txtFYStart", "txtFYEnd", "txtFacilityName", "cmdSaveAs", "cmdSave", "cmdCancel",
         "txtProviderNum"}};
    int i = 0;
    for (auto& [d, check] : dialogs.each()) {
        ASSERT_TRUE(showActive(d));
        QStringList walked{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
        while (walked.size() < orders[i].size()) {
            pressKey(Qt::Key_Tab);
            walked << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        EXPECT_EQ(walked, orders[i++]);
        EXPECT_TRUE(scope.user->boxes.empty());
        d->hide();
    }
}

// Cancel, Escape and the close button cancel either dialog whatever its boxes hold: an invalid
// provider number in the box being left is not checked.
TEST_F(NewReportDialog, EveryWayOfCancellingCancelsWithoutChecking) {
    const struct {
        const char* name;
        std::function<void(IdentityForm*)> cancel;
    } ways[] = {{"Cancel", [](IdentityForm* d) { QTest::mouseClick(d->cmdCancel(), Qt::LeftButton); }},
                {"Escape", [](IdentityForm*) { pressKey(Qt::Key_Escape); }},
                {"close button", [](IdentityForm* d) { d->close(); }}};
    for (const auto& way : ways) {
        IdentityDialogs dialogs;
        for (auto& [d, check] : dialogs.each()) {
            SCOPED_TRACE(d->objectName().toStdString() + ", " + way.name);
            scope.user->boxes.clear();
            ASSERT_TRUE(showActive(d));
            d->txtProviderNum()->setFocus();
            d->txtProviderNum()->setText("12-34");
            way.cancel(d);
            QCoreApplication::processEvents();
            EXPECT_FALSE(d->isVisible());
            EXPECT_EQ(d->result(), QDialog::Rejected);
            EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
        }
    }
}

// One rule for the facility name in both dialogs: typing stops at the 36 characters its fields
// hold; a longer text pasted is kept whole and refused by the checks, as is a double quote
// however it came.
TEST_F(NewReportDialog, TheFacilityNameHasOneRuleInBothDialogs) {
    const QString forty = QStringLiteral("Mercy Outpatient Rehabilitation Center N");
    ASSERT_EQ(forty.size(), 40);
    const struct {
        const char* name;
        bool pasted;
        QString text;
        QString kept;     // what the box holds afterwards
        QString refusal;  // the message of the checks; empty when they pass
    } cases[] = {
        {"typed, 40 characters", false, forty, forty.left(36), {}},
        {"pasted, 40 characters", true, forty, forty,
         QStringLiteral("Facility Name cannot be longer than 36 characters.  Please (re-)enter.")},
        {"typed with a double quote", false, QStringLiteral("Mercy \"North\" Rehab"),
         QStringLiteral("Mercy \"North\" Rehab"), QStringLiteral("The Facility Name cannot contain double quote characters")},
        {"pasted with a double quote", true, QStringLiteral("Mercy \"North\" Rehab"),
         QStringLiteral("Mercy \"North\" Rehab"), QStringLiteral("The Facility Name cannot contain double quote characters")},
    };
    for (const auto& c : cases) {
        IdentityDialogs dialogs;
        for (auto& [d, check] : dialogs.each()) {
            SCOPED_TRACE(d->objectName().toStdString() + ", " + c.name);
            scope.user->boxes.clear();
            ASSERT_TRUE(showActive(d));
            d->txtProviderNum()->setText("123456");
            d->txtFYStart()->setText("1/1/2026");
            d->txtFYEnd()->setText("12/31/2026");
            d->txtFacilityName()->setFocus();
            d->txtFacilityName()->selectAll();
            if (c.pasted) {
                QApplication::clipboard()->setText(c.text);
                pressKey(Qt::Key_V, Qt::ControlModifier);
            } else {
                typeKeys(c.text);
            }
            EXPECT_EQ(d->txtFacilityName()->text(), c.kept);
            if (c.refusal.isEmpty()) continue;
            EXPECT_FALSE(check());
            EXPECT_TRUE(d->isVisible());
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            EXPECT_EQ(scope.user->boxes[0].prompt, c.refusal);
            EXPECT_EQ(QApplication::focusWidget(), d->txtFacilityName());
        }
    }
}

// The New command from the main window: the dialog, the builder with the real S Part I
// window shown modally, and the main window's face afterwards.
TEST_F(NewReportDialog, NewCommandMakesAndShowsTheReport) {
    installQtLoadedWindows();
    QTemporaryDir dir;
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    AddNewReportCommand(w);

    bool sp1Shown = false, openViewEnabled = true, nextEnabled = true;
    NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
        d.txtProviderNum()->setText("123456");
        d.txtFYStart()->setText("7/1/2026");
        d.txtFacilityName()->setText("Mercy Outpatient");
        d.chooseFile = [&] { return dir.filePath("Mercy"); };
        QTimer::singleShot(0, &d, [&d, &sp1Shown, &openViewEnabled, &nextEnabled] {
            QTimer::singleShot(0, [&] {
                auto* e = qobject_cast<frmEditSp1*>(QApplication::activeModalWidget());
                if (!e) return;
                sp1Shown = true;
                openViewEnabled = e->cmdOpenView()->isEnabled();
                nextEnabled = e->cmdNext()->isEnabled();
                // The preparer stores the certification date and closes the window.
                e->model()->setData(e->model()->index(4, 6), "3/5/2001", Qt::EditRole);
                e->close();
            });
            d.create();
        });
    };
    w.trigger(QStringLiteral("mnuReportNew"));

    EXPECT_TRUE(sp1Shown);
    EXPECT_FALSE(openViewEnabled);
    EXPECT_FALSE(nextEnabled);
    ASSERT_TRUE(ws().isOpen());
    EXPECT_EQ(ws().CrfPath, dir.filePath("Mercy.CRF"));
    EXPECT_EQ(w.windowTitle(), NewReportCaption(QStringLiteral("Mercy.CRF")));
    EXPECT_EQ(w.findChild<QLabel*>("lblCRFName")->text(), dir.filePath("Mercy.CRF"));
    EXPECT_TRUE(w.findChild<QGroupBox*>("fraWelcome")->isHidden());
    EXPECT_EQ(ws().ProviderType, 5);
    EXPECT_EQ(rowText(ws().db(), "SELECT Col_1, Col_5 FROM Sp1 WHERE LineNum = 2"), "\"12-3456\"|\"03/05/2001\"");
    EXPECT_EQ(ws().db().scalar("SELECT count(*) FROM Worksheets").toInt(), 22);
    EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
}

// New's save dialog, given a name in a folder that is not there, says so and stays open: the name
// typed next, in a folder that is, makes the report with everything typed into New.
TEST_F(NewReportDialog, TheSaveDialogKeepsNewOpenOnAFolderThatIsNotThere) {
    installQtLoadedWindows();
    QTemporaryDir dir;
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    AddNewReportCommand(w);
    int shown = 0;
    QStringList refusedWhileOpen;
    NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
        ++shown;
        d.txtProviderNum()->setText("123456");
        d.txtFYStart()->setText("7/1/2026");
        d.txtFYEnd()->setText("6/30/2027");
        d.txtFacilityName()->setText("Mercy Outpatient");
        d.editSp1 = [] {};
        QTimer::singleShot(0, &d, [&d, &dir, &refusedWhileOpen] {
            whenModalOpens([&](QWidget* m) {
                auto* f = qobject_cast<QFileDialog*>(m);
                auto* name = f ? f->findChild<QLineEdit*>("fileNameEdit") : nullptr;
                auto* buttons = f ? f->findChild<QDialogButtonBox*>("buttonBox") : nullptr;
                if (!name || !buttons) return m->close(), void();
                name->setText(dir.filePath("gone/Mercy"));
                buttons->button(QDialogButtonBox::Save)->click();
                if (f->isVisible()) refusedWhileOpen << name->text();
                name->setText(dir.filePath("Mercy"));
                buttons->button(QDialogButtonBox::Save)->click();
            });
            d.cmdCreate()->click();
        });
    };
    w.trigger(QStringLiteral("mnuReportNew"));

    EXPECT_EQ(refusedWhileOpen, QStringList{dir.filePath("gone/Mercy")});
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Name New Cost Report File (CRF)");
    EXPECT_EQ(scope.user->boxes[0].prompt, "The folder " + dir.filePath("gone") +
                                               " does not exist, so nothing can be written there.  Choose a folder "
                                               "that exists, or make this one first.");
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(ws().isOpen());
    EXPECT_EQ(ws().CrfPath, dir.filePath("Mercy.CRF"));
    EXPECT_EQ(rowText(ws().db(), "SELECT ProviderNumber, FYStart, FYEnd, FacilityName FROM Master"),
              "\"12-3456\"|\"2026-07-01 00:00:00\"|\"2027-06-30 00:00:00\"|\"Mercy Outpatient\"");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

// A report the builder cannot make in the folder chosen (it went after the save dialog took it)
// brings New back after the box that says so, with the provider number, the dates and the
// facility name as typed; Create then makes the report with them in another folder.
TEST_F(NewReportDialog, ANewReportNotMadeBringsTheDialogBackWithEverythingTyped) {
    installQtLoadedWindows();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("stick"));
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    AddNewReportCommand(w);
    QStringList asked, seenOnReturn;
    NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
        d.txtProviderNum()->setText("123456");
        d.txtFYStart()->setText("7/1/2026");
        d.txtFYEnd()->setText("6/30/2027");
        d.txtFacilityName()->setText("Mercy Outpatient");
        d.editSp1 = [] {};
        d.chooseFile = [&] {
            asked << (asked.isEmpty() ? dir.filePath("stick/Mercy") : dir.filePath("Mercy"));
            // The folder the dialog took goes before the build begins.
            if (asked.size() == 1) {
                EXPECT_TRUE(QDir(dir.filePath("stick")).removeRecursively());
            }
            return asked.back();
        };
        QTimer::singleShot(0, &d, [&d, &seenOnReturn] {
            d.cmdCreate()->click();
            whenModalOpens([&](QWidget* m) {
                if (m != &d) return m->close(), void();
                seenOnReturn = {d.txtProviderNum()->text(), d.txtFYStart()->text(), d.txtFYEnd()->text(),
                                d.txtFacilityName()->text()};
                EXPECT_TRUE(d.cmdCreate()->isEnabled());
                d.cmdCreate()->click();
            });
        });
    };
    w.trigger(QStringLiteral("mnuReportNew"));

    EXPECT_EQ(asked.size(), 2);
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes[0].title, "Error: New CRF Not Created");
    EXPECT_TRUE(scope.user->boxes[0].prompt.startsWith("The new cost report file " + dir.filePath("stick/Mercy.CRF") +
                                                       " could not be made: the folder " + dir.filePath("stick") +
                                                       " cannot be written to"))
        << scope.user->boxes[0].prompt.toStdString();
    EXPECT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(seenOnReturn, QStringList({"12-3456", "7/1/2026", "6/30/2027", "Mercy Outpatient"}));
    ASSERT_TRUE(ws().isOpen());
    EXPECT_EQ(ws().CrfPath, dir.filePath("Mercy.CRF"));
    EXPECT_EQ(rowText(ws().db(), "SELECT ProviderNumber, FYStart, FYEnd, FacilityName FROM Master"),
              "\"12-3456\"|\"2026-07-01 00:00:00\"|\"2027-06-30 00:00:00\"|\"Mercy Outpatient\"");
}

// New's own save dialog, asked again within one New, starts at the name last chosen in its folder:
// after a try that made no report there (the box "Error: New CRF Not Created", then New back with
// what was typed), and after No to replacing the file of that name. A folder gone since gives way
// to the one report dialogs start in before any report (the home folder), the name kept.
TEST_F(NewReportDialog, TheSaveDialogAskedAgainStartsAtTheNameLastChosen) {
    installQtLoadedWindows();
    QTemporaryDir dir;
    for (const char* sub : {"reports", "stick"}) ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(sub)));
    QFile existing(dir.filePath("reports/Harbor.CRF"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly) && existing.write("kept") == 4);
    existing.close();
    ASSERT_EQ(LastReportFolder(), QStringLiteral("None"));
    const struct {
        const char* name;
        const char* chosen;   // typed in the save dialog the first time
        bool buildFails;      // the build after it makes no report; New comes back
        bool folderGoes;      // the folder chosen is removed as the build fails
        QString startFolder;  // where the dialog asked again starts
        const char* offered;  // the name it offers there
    } cases[] = {
        {"no report was made there", "reports/Mercy", true, false, dir.filePath("reports"), "Mercy.CRF"},
        {"the file of that name is not replaced", "reports/Harbor", false, false, dir.filePath("reports"),
         "Harbor.CRF"},
        {"the folder chosen went since", "stick/Mercy", true, true, QDir::homePath(), "Mercy.CRF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scope.user->boxes.clear();
        // No to the question whether to replace Harbor.CRF.
        scope.user->answers = c.buildFails ? std::deque<int>{} : std::deque<int>{mb::No};
        frmMain w;
        ASSERT_TRUE(startMainWindow(w));
        AddNewReportCommand(w);
        frmCreateNewCRF* shown = nullptr;
        int creates = 0;
        QStringList startFolders, offeredNames;
        QPointer<QWidget> lastDialog;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m) return;
            if (m == shown) {
                // Create once, and again when New came back.
                if (m != lastDialog && (creates == 0 || (creates == 1 && c.buildFails))) {
                    lastDialog = m;
                    ++creates;
                    QTimer::singleShot(0, shown, [shown] { shown->cmdCreate()->click(); });
                }
                return;
            }
            auto* files = qobject_cast<QFileDialog*>(m);
            if (!files) return;
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (m != lastDialog) {
                lastDialog = m;
                startFolders << files->directory().absolutePath();
                offeredNames << (name ? name->text() : QStringLiteral("no name field"));
            }
            if (startFolders.size() > 1 || !name) return files->reject();
            // The path typed whole, as a preparer may; again until the dialog takes it.
            name->setText(dir.filePath(QLatin1String(c.chosen)));
            static_cast<QDialog*>(files)->accept();
        });
        poll.start(10);
        NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
            shown = &d;
            d.txtProviderNum()->setText("123456");
            d.txtFYStart()->setText("7/1/2026");
            d.txtFYEnd()->setText("6/30/2027");
            d.txtFacilityName()->setText("Mercy Outpatient");
            d.editSp1 = [&] {
                if (c.folderGoes) {
                    EXPECT_TRUE(QDir(dir.filePath("stick")).removeRecursively());
                }
                if (c.buildFails) throw std::runtime_error("S Part I could not be shown.");
            };
        };
        w.trigger(QStringLiteral("mnuReportNew"));
        poll.stop();

        ASSERT_EQ(startFolders.size(), 2) << startFolders.join(", ").toStdString();
        // The first time, where report dialogs start with nothing remembered, and no name.
        EXPECT_EQ(startFolders[0], QDir::homePath());
        EXPECT_EQ(offeredNames[0], QString());
        EXPECT_EQ(startFolders[1], c.startFolder);
        EXPECT_EQ(offeredNames[1], QLatin1String(c.offered));
        ASSERT_FALSE(scope.user->boxes.empty());
        EXPECT_EQ(scope.user->boxes[0].title, c.buildFails ? QStringLiteral("Error: New CRF Not Created")
                                                           : QStringLiteral("Name New Cost Report File (CRF)"));
        EXPECT_FALSE(ws().isOpen());
    }
}

// Save As from the provider-information dialog: the copy, with the new identity, becomes the
// open report file for the main window and every open window; the original keeps what it had.
TEST_F(NewReportDialog, ProviderSaveAsMovesEverythingToTheCopy) {
    installQtLoadedWindows();
    NewReport report;
    ASSERT_TRUE(runCatalogueMake("Sp1"));
    report.db().exec("UPDATE Sp1 SET Col_5 = '01/01/2000' WHERE LineNum = 2");
    const QString original = report.r.path();
    QTemporaryDir other;
    const QString copy = other.filePath("Copy.CRF");

    frmMain w;
    w.setWindowTitle(MainWindowCaptionWithFile(QStringLiteral("TEST.CRF")));
    w.setBuildEcrEnabled(true);
    OpenWorksheetForm(QStringLiteral("edit"), QStringLiteral("Sp1"));
    auto* sp1 = qobject_cast<frmEditSp1*>(FindWorksheetForm(QStringLiteral("edit"), QStringLiteral("Sp1")));
    ASSERT_NE(sp1, nullptr);

    int chosen = 0;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<frmCRFEditKey*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->cmdSaveAs()->isEnabled());
        d->chooseFile = [&] {
            ++chosen;
            return copy;
        };
        d->txtProviderNum()->setText("65-4321");
        d->txtFYEnd()->setText("1/2/2027");  // 366 days: asked once, answered Yes
        EXPECT_TRUE(d->saveAs());
    });
    sp1->openProviderDialog();

    EXPECT_EQ(chosen, 1);
    int spanQuestions = 0;
    for (const auto& b : report.r.scope.user->boxes)
        spanQuestions += b.title == QStringLiteral("Warning: Dates Span More Than One Fiscal Year");
    EXPECT_EQ(spanQuestions, 1);
    EXPECT_EQ(ws().CrfPath, copy);
    EXPECT_EQ(ws().CrfFolder, other.path());
    EXPECT_EQ(PrintFilePath(QStringLiteral("Spx")), other.filePath("Spx.prt"));
    EXPECT_EQ(w.windowTitle(), MainWindowCaptionWithFile(QStringLiteral("Copy.CRF")));
    EXPECT_EQ(w.findChild<QLabel*>("lblCRFName")->text(), copy);
    EXPECT_FALSE(w.buildEcrEnabled());

    // An entry typed afterwards goes into the copy.
    ASSERT_TRUE(sp1->model()->setData(sp1->model()->index(5, 2), "2500", Qt::EditRole));
    ASSERT_TRUE(sp1->model()->commitPendingRow());
    EXPECT_EQ(rowText(ws().db(), "SELECT ProviderNumber FROM Master"), "\"65-4321\"");
    EXPECT_EQ(rowText(ws().db(), "SELECT Col_1 FROM Sp1 WHERE LineNum = 3.01"), "\"2500\"");
    auto old = db::Database::openReport(original, db::Database::Mode::ReadOnly);
    EXPECT_EQ(rowText(*old, "SELECT ProviderNumber FROM Master"), "\"12-3456\"");
    EXPECT_EQ(rowText(*old, "SELECT Col_1 FROM Sp1 WHERE LineNum = 2"), "\"12-3456\"");
    EXPECT_EQ(rowText(*old, "SELECT Col_1 FROM Sp1 WHERE LineNum = 3.01"), "\"0\"");
    delete sp1;
}

// The main window as far as Save As from the provider-information dialog tells it of the copy:
// there the test does to the copy what the disk or another program does to it.
class MainWindowSeeingTheCopy : public MainWindowPort {
public:
    explicit MainWindowSeeingTheCopy(std::function<void()> onCopy) : onCopy_(std::move(onCopy)) { AddMainWindow(this); }
    ~MainWindowSeeingTheCopy() override { RemoveMainWindow(this); }
    void showReportFileMoved() override { onCopy_(); }
    void recomputeMenus() override {}

private:
    std::function<void()> onCopy_;
};

// Save As from the provider-information dialog whose copy is made, but whose write of the new
// provider information into it fails (the disk full, the copy held by another program, its file
// deleted): the box says which report is open now, why, what the copy holds and what to do, and
// the dialog stays with what was typed. Save then writes it into the copy, once it can.
TEST_F(NewReportDialog, ProviderSaveAsWhoseWriteFailsSaysTheCopyIsOpenWithTheOldInformation) {
    NewReport report;
    ASSERT_TRUE(runCatalogueMake("Sp1"));
    const QString original = report.r.path();
    const QString disk = report.r.folder() + "/disk";
    const SmallDisk small(disk, 8192);
    if (!small.mounted()) GTEST_SKIP() << small.cannotMount();
    const QString copy = disk + "/Copy.CRF";
    const QString filler = disk + "/Other files of the preparer's";
    auto& boxes = report.r.scope.user->boxes;
    const QString lead = "The report " + original + " was saved as " + copy +
                         ", which is the report open now, but the new provider information could not be saved in "
                         "it.\n\n";
    const QString asMade = "The report file is as Save As made it, with the old provider information.  ";
    const BusyTimeout shortWait(20);
    std::unique_ptr<WriterTakingFileAt> holder;

    struct Case {
        const char* what;
        std::function<void()> onCopy;
        std::function<void()> mend;
        QString title, prompt;
    };
    const Case cases[] = {
        {"the disk full",
         [&] {
             struct statvfs fs {};
             ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
             writeFileBytes(filler, QByteArray(qint64(fs.f_bavail) * qint64(fs.f_frsize), 'x'));
         },
         [&] { ASSERT_TRUE(QFile::remove(filler)); }, "Error: Provider Information Not Saved In The Copy",
         lead + "The disk that holds the report file is full.  Free room on that disk, then try again.\n\n" + asMade +
             "Press Save in this window once the cause is put right, to save the new provider information in it."},
        {"the copy held by another program",
         [&] { holder = std::make_unique<WriterTakingFileAt>(ws().db(), "BEGIN IMMEDIATE"); },
         [&] {
             EXPECT_TRUE(holder->taken());
             holder.reset();
         },
         "Error: CRF In Use",
         lead + "The file " + copy + " is in use by another program (a backup or a database browser, for instance), "
                "which held it longer than Brevane 2088 waits.\n\n" + asMade +
             "Press Save in this window once that program has let the file go, to save the new provider information "
             "in it."},
        {"the copy's file deleted", [&] { ASSERT_TRUE(QFile::remove(copy)); }, nullptr,
         "Error: Provider Information Not Saved In The Copy",
         lead + "Nothing more can be written to the report file " + copy + ".\n\nThe report is as Save As made it, "
                "with the old provider information, but no longer on disk: its file was deleted while it was open, "
                "and it exists only in Brevane 2088 until Close writes it back to " + copy + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ws().CrfPath, original);
        boxes.clear();
        const MainWindowSeeingTheCopy main(c.onCopy);
        frmCRFEditKey d;
        d.chooseFile = [&] { return copy; };
        d.txtProviderNum()->setText("65-4321");
        d.txtFacilityName()->setText("Mercy Rehabilitation Center");
        d.show();
        EXPECT_FALSE(d.saveAs());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, c.title);
        EXPECT_EQ(boxes[0].prompt, c.prompt);
        // The copy is the report open now, as the box says, with what Save As copied into it; the
        // dialog waits with what was typed.
        EXPECT_EQ(ws().CrfPath, copy);
        EXPECT_EQ(ws().ProviderNumber, "12-3456");
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.cmdSave()->isEnabled());
        EXPECT_EQ(d.txtProviderNum()->text(), "65-4321");
        if (c.mend) {
            c.mend();
            EXPECT_EQ(rowText(*db::Database::openReport(copy, db::Database::Mode::ReadOnly),
                              "SELECT ProviderNumber FROM Master"),
                      "\"12-3456\"");
            EXPECT_TRUE(d.save());
            EXPECT_EQ(rowText(*db::Database::openReport(copy, db::Database::Mode::ReadOnly),
                              "SELECT ProviderNumber, ProviderName FROM Master"),
                      "\"65-4321\"|\"Mercy Rehabilitation Center\"");
        }
        EXPECT_EQ(rowText(*db::Database::openReport(original, db::Database::Mode::ReadOnly),
                          "SELECT ProviderNumber FROM Master"),
                  "\"12-3456\"");
        // Back to the original for the next case.
        ws().releaseReport();
        ws().CrfDatabase = db::Database::openReport(original);
        ws().setPath(original);
        LoadIdentityIntoWorkingState();
        QFile::remove(copy);
    }
}

}  // namespace
}  // namespace brevane::test
