#include "app/windows/main_commands.h"
#include "core/windows/dispatcher.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"
#include "ecr/ecr_pair.h"
#include "ecr/ecr_recovery.h"
#include "ecr/removable_volumes.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "ecr_report.h"
#include "editchecks/ecr_gate.h"
#include "editchecks/windows/view_error_window.h"
#include "shell/file_safety.h"
#include "shell/shell_fixture.h"
#include "support/recorders.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace brevane::test {

namespace {

class NoVolumes : public RemovableVolumes {
public:
    std::vector<RemovableVolume> list() override { return {}; }
};

struct Offered {
    QString title, folder, proposal, filter;
};

// Build an ECR file as the preparer starts it: the main window's Report menu on an open report.
class EcrCommand : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        previousVolumes_ = removableVolumes();
        removableVolumes() = std::make_shared<NoVolumes>();
        EcrCommandHooks::clock =
            std::make_shared<TickingClock>(QDateTime(QDate(2027, 2, 1), QTime(10, 0, 50)));
        EcrCommandHooks::waitTickMs = 0;
        EcrCommandHooks::chooseFile = [this](frmMain&, const QString& title, const QString& folder,
                                             const QString& proposal, const QString& filter) {
            offered.push_back({title, folder, proposal, filter});
            if (whileChoosing) whileChoosing();
            return choices.isEmpty() ? QString() : choices.takeFirst();
        };
        path = makeWholeReport(dir.path());
        ASSERT_TRUE(startMainWindow(w));
        OpenReportPath(w, path);
        ASSERT_TRUE(ws().isOpen());
        MAKE_HeaderLines();
    }
    void TearDown() override {
        // No window outlives the report it shows.
        for (QWidget* window : loadedWindows()) delete window;
        EcrCommandHooks::chooseFile = nullptr;
        EcrCommandHooks::clock = nullptr;
        EcrCommandHooks::waitTickMs = 250;
        removableVolumes() = previousVolumes_;
        ShellTest::TearDown();
    }
    // What a Calculate Entire CRF whose edit checks found no non-fatal error leaves.
    void openGate() {
        EcrGate::markChecked();
        EcrGate::open();
        w.setBuildEcrEnabled(true);
    }
    QStringList filesInFolder() const {
        QStringList out = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        out.removeAll("Mercy.CRF");
        return out;
    }

    ServicesScope scope;
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope{printer};
    QTemporaryDir dir;
    QString path;
    frmMain w;
    QStringList choices;
    std::vector<Offered> offered;
    std::function<void()> whileChoosing;  // runs while the dialog asks for the file's name

private:
    std::shared_ptr<RemovableVolumes> previousVolumes_;
};

}  // namespace

TEST_F(EcrCommand, TheReportMenuChecksTheNameBuildsBothFilesAndOffersTheCopy) {
    QAction* submit = w.menuAction("mnuReportSubmit");
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->isEnabled());
    // The edit checks open the command.
    openGate();
    EXPECT_TRUE(submit->isEnabled());

    choices = {dir.filePath("CM123456.26"), dir.filePath("Mercy.CRF"), dir.filePath("PI123456.26A"),
               dir.filePath("cm123456.26b")};
    scope.user->answers = {mb::Yes, mb::No, mb::Ok, mb::No, mb::Ok};
    submit->trigger();

    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[0].title, "Save ECR File As ...");
    EXPECT_EQ(offered[0].folder, dir.path());
    EXPECT_EQ(offered[0].proposal, "CM123456.26A");
    EXPECT_EQ(offered[0].filter, "ECR files (CM123456.26*)");
    ASSERT_GE(scope.user->boxes.size(), 5u);
    const QString question = "This is not a goverment file name, do you wish to re-enter it?";
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(scope.user->boxes[i].prompt, question) << i;
        EXPECT_EQ(scope.user->boxes[i].title, "Valid File?");
        EXPECT_EQ(scope.user->boxes[i].buttons, 3 | mb::Question | mb::DefaultButton2);
    }
    EXPECT_EQ(scope.user->boxes[2].prompt,
              "Mercy.CRF is the name of a cost report file.  The ECR file cannot take it: choose another name.");
    EXPECT_EQ(scope.user->boxes[4].prompt,
              "The print-image file of PI123456.26A would have the same name and take the ECR file's place: choose a "
              "name that does not begin with \"PI\".");
    ASSERT_EQ(scope.user->boxes.size(), 6u) << scope.user->boxes.back().prompt.toStdString();
    EXPECT_EQ(scope.user->boxes[5].title, "CMS Delivery Problem");

    EXPECT_EQ(filesInFolder(), QStringList({"PI123456.26b", "SS123456.prt", "cm123456.26b"}));
    const QDateTime minute(QDate(2027, 2, 1), QTime(10, 1, 0));
    EXPECT_EQ(QFileInfo(dir.filePath("cm123456.26b")).lastModified(), minute);
    EXPECT_EQ(QFileInfo(dir.filePath("PI123456.26b")).lastModified(), minute);
    auto* copy = w.findChild<frmCopy2Floppy*>("frmCopy2Floppy");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(copy->locationText().endsWith(dir.path() + "/"));
    for (const char* menu : {"mnuReport", "mnuEdit", "mnuView", "mnuHelp"})
        EXPECT_TRUE(w.menuAction(menu)->isEnabled()) << menu;
    ASSERT_NE(w.findChild<QLineEdit*>("txtCalcMsg"), nullptr);
    EXPECT_FALSE(w.findChild<QLineEdit*>("txtCalcMsg")->isVisible());
    copy->close();

    // The next build's dialog starts in the folder of this choice.
    choices = {QString()};
    submit->trigger();
    EXPECT_EQ(offered.back().folder, dir.path());
}

// A report whose file was deleted or moved away while it was open is refused at once, saying where
// the report is: no file dialog, no wait for the minute, no file.
TEST_F(EcrCommand, AReportFileNoLongerAtItsPathIsRefusedBeforeTheDialog) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "deleted");
        OpenReportPath(w, path);
        ASSERT_TRUE(ws().isOpen());
        openGate();
        const QString movedTo = dir.filePath("Moved.CRF");
        ASSERT_TRUE(moved ? QFile::rename(path, movedTo) : QFile::remove(path));
        choices = {dir.filePath("CM123456.26A")};
        offered.clear();
        scope.user->boxes.clear();
        w.menuAction("mnuReportSubmit")->trigger();
        EXPECT_TRUE(offered.empty());
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes[0].title, "ECR File Not Built");
        const QString& said = scope.user->boxes[0].prompt;
        EXPECT_TRUE(said.startsWith("Nothing more can be written to the report file " + path + ".  ")) << said.toStdString();
        EXPECT_TRUE(said.contains(moved ? "where it was moved while it was open" : "its file was deleted while it was open"))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith("An ECR file can be built once the report is on disk again.")) << said.toStdString();
        EXPECT_TRUE(filesInFolder().filter("CM").isEmpty()) << filesInFolder().join(", ").toStdString();
        ws().releaseReport();
        if (moved) ASSERT_TRUE(QFile::rename(movedTo, path));
        else path = makeWholeReport(dir.path());
    }
}

// A report file deleted while the dialog asks for the ECR file's name stops the build as it starts,
// before the wait for the minute, saying where the report is.
TEST_F(EcrCommand, AReportFileDeletedWhileTheDialogAsksStopsTheBuildAsItStarts) {
    openGate();
    choices = {dir.filePath("CM123456.26A")};
    whileChoosing = [this] { ASSERT_TRUE(QFile::remove(path)); };
    QStringList statusShown;
    QObject::connect(w.findChild<QLineEdit*>("txtCalcMsg"), &QLineEdit::textChanged,
                     [&](const QString& t) { statusShown << t; });
    w.menuAction("mnuReportSubmit")->trigger();
    EXPECT_EQ(offered.size(), 1u);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "ECR File Not Built");
    EXPECT_TRUE(scope.user->boxes[0].prompt.startsWith("Nothing more can be written to the report file " + path + ".  "))
        << scope.user->boxes[0].prompt.toStdString();
    EXPECT_TRUE(statusShown.filter("Waiting").isEmpty()) << statusShown.join(" | ").toStdString();
    EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(", ").toStdString();
}

// A folder that is not there (gone since the dialog took it) is said at once, before the wait for
// the minute, and the dialog asks again where it started, not in that folder; a name in a folder
// that stands is built.
TEST_F(EcrCommand, AFolderThatIsNotThereIsSaidAndTheNameAskedAgainBeforeAnyWait) {
    openGate();
    const QString gone = dir.filePath("stick");
    choices = {gone + "/CM123456.26A", dir.filePath("CM123456.26A")};
    QStringList statusShown;
    QObject::connect(w.findChild<QLineEdit*>("txtCalcMsg"), &QLineEdit::textChanged,
                     [&](const QString& t) { statusShown << t; });
    bool waitedBeforeAskingAgain = false;
    whileChoosing = [&] { waitedBeforeAskingAgain = !statusShown.filter("Waiting").isEmpty(); };
    w.menuAction("mnuReportSubmit")->trigger();

    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].folder, offered[0].folder);
    EXPECT_NE(offered[1].folder, gone);
    EXPECT_FALSE(waitedBeforeAskingAgain);
    ASSERT_GE(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Save ECR File As ...");
    EXPECT_EQ(scope.user->boxes[0].prompt, "The folder " + gone +
                                               " does not exist, so nothing can be written there.  Choose a folder "
                                               "that exists, or make this one first.");
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(filesInFolder(), QStringList({"CM123456.26A", "PI123456.26A", "SS123456.prt"}));
    if (auto* copy = w.findChild<frmCopy2Floppy*>("frmCopy2Floppy")) copy->close();
}

TEST_F(EcrCommand, CancelInTheDialogOrAtTheQuestionWritesNothing) {
    openGate();
    choices = {QString()};
    w.menuAction("mnuReportSubmit")->trigger();
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_TRUE(scope.user->boxes.empty());

    choices = {dir.filePath("ECR.TXT")};
    scope.user->answers = {mb::Cancel};
    w.menuAction("mnuReportSubmit")->trigger();
    EXPECT_EQ(offered.size(), 2u);
    EXPECT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(" ").toStdString();
    EXPECT_EQ(w.findChild<frmCopy2Floppy*>("frmCopy2Floppy"), nullptr);
}

// An entry still pending in an edit window is written first; it is a change the last edit
// checks never saw, so nothing is built from it, whether the build was started from the menu
// (or its key, F9) or by the results window's Build ECR button.
TEST_F(EcrCommand, AnEntryPendingInAnEditWindowIsKeptButNotFiledUnchecked) {
    RunEditChecksFrom(w);
    auto* results = w.findChild<frmViewError*>();
    ASSERT_NE(results, nullptr);
    // The checks found nothing that keeps the report from being filed.
    ws().db().exec("DELETE FROM Error WHERE Level = 'Non-Fatal Error'");
    results->SetGrd();
    OpenWorksheetForm("edit", "G");
    auto* g = dynamic_cast<EditWorksheetWindow*>(FindWorksheetForm("edit", "G"));
    ASSERT_NE(g, nullptr);
    int row = 0;
    while (row < g->model()->rowCount() && g->model()->value(row, 0).toDouble() != 6) ++row;
    ASSERT_LT(row, g->model()->rowCount());
    for (const char* start : {"menu", "results window"}) {
        openGate();
        results->updateBuildButton();
        const bool menu = QString(start) == "menu";
        ASSERT_TRUE(g->model()->setData(g->model()->index(row, 2), menu ? "777" : "778", Qt::EditRole));
        choices = {dir.filePath("CM123456.26A")};
        const size_t boxesBefore = scope.user->boxes.size();
        if (menu) {
            w.menuAction("mnuReportSubmit")->trigger();
        } else {
            ASSERT_TRUE(results->buildEcrButton()->isEnabled());
            results->buildEcrButton()->click();
        }
        // Nothing typed is lost...
        EXPECT_EQ(ws().db().scalar("SELECT Col_1 FROM G WHERE LineNum = 6").toInt(), menu ? 777 : 778) << start;
        // ...and nothing unchecked is filed: no file is asked for or written.
        EXPECT_TRUE(offered.empty()) << start;
        EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(" ").toStdString();
        ASSERT_EQ(scope.user->boxes.size(), boxesBefore + 1) << start;
        EXPECT_EQ(scope.user->boxes.back().prompt,
                  "The report has changed since the last Calculate Entire CRF, so the edit checks no longer hold "
                  "for it.  Calculate Entire CRF again, then build the ECR file.");
        EXPECT_EQ(scope.user->boxes.back().title, "ECR File Not Built");
        EXPECT_FALSE(w.menuAction("mnuReportSubmit")->isEnabled()) << start;
    }
}

// A change that another program writes to the open report after the edit checks (here a second
// connection, as the sqlite3 shell would) is never filed: the build refuses, saying so, whether
// started from the menu or its key before anything else looked, and the menu, its key and the
// results window's button stop offering it as soon as they look. A change written while the build
// asks for the file's name builds nothing, and one written while it runs (it waits for a whole
// minute) keeps the files it was making from taking their names.
TEST_F(EcrCommand, AChangeAnotherProgramWroteIsNotFiled) {
    const QString outside = "The report file was changed outside Brevane 2088 after the last Calculate Entire CRF, so "
                            "the edit checks no longer hold for what it holds.  Calculate Entire CRF again, then build "
                            "the ECR file.";
    auto writeFromOutside = [this](int amount) {
        db::Database::openReport(path)->exec("UPDATE G SET Col_1 = ? WHERE LineNum = 6", {amount});
    };
    RunEditChecksFrom(w);
    auto* results = w.findChild<frmViewError*>();
    ASSERT_NE(results, nullptr);
    ws().db().exec("DELETE FROM Error WHERE Level = 'Non-Fatal Error'");
    results->SetGrd();
    QAction* submit = w.menuAction("mnuReportSubmit");
    auto* reportMenu = w.findChild<QMenu*>("mnuReport");
    ASSERT_NE(reportMenu, nullptr);
    const std::vector<std::pair<const char*, std::function<void()>>> looks = {
        {"the menu opening", [reportMenu] { emit reportMenu->aboutToShow(); }},
        {"the menus worked out again", [this] { w.recomputeMenus(); }},
        {"the results window coming to the front", [results] { results->updateBuildButton(); }},
    };
    int amount = 777;
    for (const auto& [look, act] : looks) {
        SCOPED_TRACE(look);
        openGate();
        results->updateBuildButton();
        ASSERT_TRUE(submit->isEnabled());
        ASSERT_TRUE(results->buildEcrButton()->isEnabled());
        writeFromOutside(amount++);
        act();
        EXPECT_FALSE(submit->isEnabled());
        results->updateBuildButton();
        EXPECT_FALSE(results->buildEcrButton()->isEnabled());
    }

    // Started before anything looked: the build itself asks.
    openGate();
    writeFromOutside(amount++);
    choices = {dir.filePath("CM123456.26A")};
    submit->trigger();
    EXPECT_TRUE(offered.empty());
    ASSERT_FALSE(scope.user->boxes.empty());
    EXPECT_EQ(scope.user->boxes.back().prompt, outside);
    EXPECT_EQ(scope.user->boxes.back().title, "ECR File Not Built");
    EXPECT_FALSE(submit->isEnabled());

    // Written while the dialog asks for the file's name, or while the build runs (its files then
    // do not take their names): nothing is built.
    const std::vector<std::pair<const char*, std::function<void()>>> moments = {
        {"while the dialog asks", [&] { whileChoosing = [&] { writeFromOutside(amount++); }; }},
        {"while the build runs", [&] { QTimer::singleShot(0, [&] { writeFromOutside(amount++); }); }},
    };
    for (const auto& [moment, writeThen] : moments) {
        SCOPED_TRACE(moment);
        openGate();
        scope.user->boxes.clear();
        offered.clear();
        choices = {dir.filePath("CM123456.26A")};
        writeThen();
        submit->trigger();
        whileChoosing = nullptr;
        EXPECT_EQ(offered.size(), 1u);
        ASSERT_EQ(scope.user->boxes.size(), 1u);
        EXPECT_EQ(scope.user->boxes.back().prompt, outside);
        EXPECT_TRUE(filesInFolder().isEmpty()) << filesInFolder().join(" ").toStdString();
        EXPECT_EQ(w.findChild<frmCopy2Floppy*>("frmCopy2Floppy"), nullptr);
        EXPECT_FALSE(submit->isEnabled());
    }
}

// Another program holds the report for a while (a write begun, as the sqlite3 shell's BEGIN
// EXCLUSIVE does), once Calculate Entire CRF found no error. Build an ECR file started meanwhile
// waits once and says the file is held, not that it changed, and asks for no file name; the
// gate opened meanwhile by the calculation waits for the file without a word. Neither the menu
// nor the looks at it meanwhile take the offer away: once the file is let go as it was, the
// build goes ahead; a change written before it was let go is refused as such.
TEST_F(EcrCommand, AFileAnotherProgramOnlyHoldsIsNotAChangedFile) {
    // The report's connection takes the short wait when it is opened.
    const BusyTimeout shortWait(50);
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    QAction* submit = w.menuAction("mnuReportSubmit");
    auto* reportMenu = w.findChild<QMenu*>("mnuReport");
    ASSERT_NE(reportMenu, nullptr);
    const auto* line = w.findChild<QLineEdit*>("txtCalcMsg");
    int waits = 0;
    QObject::connect(line, &QLineEdit::textChanged, [&waits](const QString& t) {
        if (t.startsWith("Waiting")) ++waits;
    });
    struct Case {
        const char* what;
        bool buildWhileHeld;  // else the calculation opens the gate while the file is held
        bool changed;         // the other program writes before it lets the file go
    };
    int amount = 501;
    for (const Case c : {Case{"F9 while held, let go as it was", true, false},
                         Case{"F9 while held, a change written", true, true},
                         Case{"the gate opened while held, let go as it was", false, false},
                         Case{"the gate opened while held, a change written", false, true}}) {
        SCOPED_TRACE(c.what);
        db::Database::allowHeldFileWaitAgain();
        scope.user->boxes.clear();
        offered.clear();
        waits = 0;
        if (c.buildWhileHeld)
            openGate();
        else
            EcrGate::markChecked();
        const bool offeredBefore = submit->isEnabled();
        {
            auto writer = db::Database::openReport(path);
            writer->exec("BEGIN EXCLUSIVE");
            if (c.buildWhileHeld) {
                submit->trigger();
            } else {
                EcrGate::open();
                w.followEcrGate();
            }
            // The preparer looks at the menu while the file is still held.
            emit reportMenu->aboutToShow();
            w.recomputeMenus();
            EXPECT_EQ(submit->isEnabled(), offeredBefore);
            // The greyed entry says that the file cannot be read just now, not that it changed.
            if (!c.buildWhileHeld) {
                EXPECT_EQ(submit->toolTip(), "Another program holds the report file just now, so whether it changed "
                                             "since the last Calculate Entire CRF cannot be read.  Build the ECR file "
                                             "once that program has let the file go.");
            }
            if (c.changed) writer->exec("UPDATE G SET Col_1 = ? WHERE LineNum = 6", {amount++});
            writer->exec(c.changed ? "COMMIT" : "ROLLBACK");
        }
        EXPECT_TRUE(offered.empty());
        if (c.buildWhileHeld) {
            EXPECT_EQ(waits, 1);
            ASSERT_EQ(scope.user->boxes.size(), 1u);
            EXPECT_EQ(scope.user->boxes[0].title, "Error: CRF In Use");
            EXPECT_EQ(scope.user->boxes[0].prompt, db::Database::heldFileText(path));
        } else {
            EXPECT_EQ(waits, 0);
            EXPECT_TRUE(scope.user->boxes.empty());
        }

        // The file let go: the next look that reads it decides.
        scope.user->boxes.clear();
        emit reportMenu->aboutToShow();
        if (c.changed) {
            EXPECT_FALSE(submit->isEnabled());
            EXPECT_EQ(submit->toolTip(), "The report file was changed outside Brevane 2088 after the last Calculate "
                                         "Entire CRF, so the edit checks no longer hold for what it holds.  Calculate "
                                         "Entire CRF again, then build the ECR file.");
        } else {
            ASSERT_TRUE(submit->isEnabled());
            submit->trigger();
            EXPECT_EQ(offered.size(), 1u);  // asked for the file's name; the preparer cancels
            EXPECT_TRUE(scope.user->boxes.empty());
        }
        EcrGate::close();
        w.setBuildEcrEnabled(false);
    }
}

// Neither file may take the place of the open report, whatever name the report has.
TEST_F(EcrCommand, AReportNamedLikeThePrintImageFileIsNeverOverwritten) {
    ws().releaseReport();
    const QString report = makeWholeReport(dir.path(), "PI123456.26A");
    OpenReportPath(w, report);
    ASSERT_TRUE(ws().isOpen());
    MAKE_HeaderLines();
    ws().releaseReport();
    const QByteArray before = fileHash(report);
    OpenReportPath(w, report);
    ASSERT_EQ(ws().CrfPath, report);
    openGate();
    choices = {dir.filePath("CM123456.26A"), QString()};
    w.menuAction("mnuReportSubmit")->trigger();
    ASSERT_EQ(offered.size(), 2u);
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt,
              "PI123456.26A is the open cost report file.  The print-image file of CM123456.26A cannot take its "
              "place: choose another name.");
    EXPECT_EQ(scope.user->boxes[0].title, "Valid File?");
    ws().releaseReport();
    EXPECT_EQ(fileHash(report), before);
    QStringList files = filesInFolder();
    files.removeAll("PI123456.26A");
    EXPECT_TRUE(files.isEmpty()) << files.join(" ").toStdString();
}

// A build that fails after its wait for the minute takes the wait's text off the status line
// before it says what failed: here the report is held by another program when the build's log
// is to be written, which the build waits for once, counted down on the status line, and then
// says under Open's title.
TEST_F(EcrCommand, AFailedBuildLeavesNoWaitOnTheStatusLine) {
    // The report's connection takes the short wait when it is opened.
    const BusyTimeout shortWait(50);
    db::Database::allowHeldFileWaitAgain();
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    // The build before logged a message: this build makes its log anew, which writes.
    ws().db().exec("INSERT INTO ECRErrLog (ErrLevel, ErrForm, ErrMessage) VALUES ('W', 'C', 'Logged before')");
    openGate();
    const auto* line = w.findChild<QLineEdit*>("txtCalcMsg");
    ASSERT_NE(line, nullptr);
    QStringList whileShown;
    scope.user->whileShown = [&] { whileShown << (line->isHidden() ? QString() : line->text()); };
    int heldWaits = 0;
    QObject::connect(line, &QLineEdit::textChanged, [&heldWaits](const QString& t) {
        if (t.contains("for another program to let go")) ++heldWaits;
    });
    {
        // Another program reading the file: the build's writes wait for it where they are to
        // be committed.
        auto other = db::Database::openReport(path, db::Database::Mode::ReadOnly);
        other->exec("BEGIN");
        other->scalar("SELECT count(*) FROM Master");
        choices = {dir.filePath("CM123456.26A")};
        w.menuAction("mnuReportSubmit")->trigger();
        other->exec("ROLLBACK");
    }
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(heldWaits, 1);
    EXPECT_EQ(whileShown, QStringList({""}));
    EXPECT_TRUE(line->isHidden()) << line->text().toStdString();
}

namespace {

// A change of the pair's names in the folder from CM123456.26A and PI123456.26A of an earlier
// build to new ones, cut short where the earlier ECR file had stepped aside and the earlier
// print-image file not yet: the final names hold the earlier print-image file alone.
void leaveCutShortChange(const QString& folder) {
    QTemporaryDir built;
    writeFileBytes(built.filePath("CM123456.26A"), "earlier ecr\r\n");
    writeFileBytes(built.filePath("PI123456.26A"), "earlier print\r\n");
    const FolderAtStep atStep(built.path(), folder, "aside PI123456.26A");
    EcrPairFiles files(built.filePath("CM123456.26A"), built.filePath("PI123456.26A"));
    writeFileBytes(files.ecrPartial(), "new ecr\r\n");
    writeFileBytes(files.piPartial(), "new print\r\n");
    files.commit();
}

void expectNewPairAlone(const QString& folder, const QStringList& others = {}) {
    QStringList expected = others;
    expected << "CM123456.26A" << "PI123456.26A";
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(fileBytes(QDir(folder).filePath("CM123456.26A")), "new ecr\r\n");
    EXPECT_EQ(fileBytes(QDir(folder).filePath("PI123456.26A")), "new print\r\n");
}

}  // namespace

// Opening a report finishes a change of names cut short in its folder, and the status line
// says what was done.
TEST_F(EcrCommand, OpeningTheReportFinishesAChangeOfNamesCutShortInItsFolder) {
    leaveCutShortChange(dir.path());
    EXPECT_FALSE(QFile::exists(dir.filePath("CM123456.26A")));
    auto messages = std::make_shared<RecordingWindow>();
    const WindowScope shown(messages);
    OpenReportPath(w, path);
    ASSERT_TRUE(ws().isOpen());
    const auto* line = w.findChild<QLineEdit*>("txtCalcMsg");
    EXPECT_FALSE(line->isHidden());
    const QString said =
        "Finished an interrupted change of names: CM123456.26A and PI123456.26A in " + dir.path() + " are the new pair.";
    EXPECT_EQ(line->text(), said);
    // Longer than the line, it is listed whole where the program keeps its messages.
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].title, "The following messages were generated during the ECR process.");
    ASSERT_EQ(messages->shown[0].rows.size(), 1u);
    EXPECT_EQ(messages->shown[0].rows[0].message, said);
    expectNewPairAlone(dir.path(), {"Mercy.CRF"});
}

// The program at its start does the same in the folder of the last ECR file built.
class EcrRecoveryAtStart : public ShellTest {
protected:
    ServicesScope scope;
};

TEST_F(EcrRecoveryAtStart, TheStartFinishesAChangeOfNamesCutShortInTheLastEcrFolder) {
    QTemporaryDir filed;
    leaveCutShortChange(filed.path());
    RememberEcrFolder(filed.filePath("elsewhere/Mercy.CRF"), filed.path());
    auto messages = std::make_shared<RecordingWindow>();
    const WindowScope shown(messages);
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    const auto* line = w.findChild<QLineEdit*>("txtCalcMsg");
    EXPECT_FALSE(line->isHidden());
    const QString said = "Finished an interrupted change of names: CM123456.26A and PI123456.26A in " + filed.path() +
                         " are the new pair.";
    EXPECT_EQ(line->text(), said);
    // A text longer than the line shows its beginning there, and whole in "View Messages".
    EXPECT_EQ(line->cursorPosition(), 0);
    ASSERT_EQ(messages->shown.size(), 1u);
    ASSERT_EQ(messages->shown[0].rows.size(), 1u);
    EXPECT_EQ(messages->shown[0].rows[0].message, said);
    expectNewPairAlone(filed.path());
}

}  // namespace brevane::test
