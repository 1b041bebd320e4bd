#include "app/windows/main_commands.h"
#include "app/windows/main_window.h"
#include "app/windows/new_commands.h"
#include "core/settings.h"
#include "core/windows/loaded_windows.h"
#include "editchecks/report.h"
#include "import/windows/import_wizard.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell/windows/crf_edit_key_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/window_tests.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace brevane::test {
namespace {

class ReportDialogFolder : public ShellTest {};

// The folder the file dialog that the road opens starts in; the dialog is cancelled.
QString folderShownBy(const std::function<void()>& road) {
    QString folder = QStringLiteral("no file dialog");
    whenModalOpens([&folder](QWidget* m) {
        if (auto* d = qobject_cast<QFileDialog*>(m)) folder = d->directory().absolutePath();
        if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
    });
    road();
    return folder;
}

// Open, Save As, the import's choice of a file, New's and the provider information's Save As
// start in the folder of the last report opened, made or saved under a new name, wherever the
// program is; before any, in the home folder. A remembered folder since removed gives way to
// the open report's.
TEST_F(ReportDialogFolder, EveryReportDialogStartsInTheFolderOfTheLastReport) {
    ServicesScope scope;
    installQtLoadedWindows();
    frmMain w;
    ASSERT_TRUE(startMainWindow(w));
    AddNewReportCommand(w);
    QTemporaryDir dir;
    for (const char* sub : {"opened", "saved", "made"}) ASSERT_TRUE(QDir(dir.path()).mkdir(QLatin1String(sub)));

    struct Road {
        const char* name;
        std::function<void()> open;
        bool needsReport;
    };
    const Road roads[] = {
        {"Open", [&] { OpenReportCommand(w); }, false},
        {"New", [] { frmCreateNewCRF().chooseFile(); }, false},
        {"Save As", [&] { SaveAsCommand(w); }, true},
        {"Import", [&] { StartImport(&w); }, true},
        {"provider information's Save As", [] { frmCRFEditKey().chooseFile(); }, true},
    };
    const auto everyRoadStartsIn = [&](const QString& folder) {
        for (const Road& road : roads) {
            if (road.needsReport && !ws().isOpen()) continue;
            EXPECT_EQ(folderShownBy(road.open), folder) << road.name;
        }
    };

    EXPECT_EQ(LastReportFolder(), QStringLiteral("None"));
    ASSERT_NE(QDir::homePath(), programFolder());
    everyRoadStartsIn(QDir::homePath());

    const QString opened = CopyOfCheckedReport(dir.filePath(QStringLiteral("opened")));
    OpenReportPath(w, opened);
    ASSERT_EQ(ws().CrfPath, opened);
    everyRoadStartsIn(dir.filePath(QStringLiteral("opened")));

    const auto realSaveAs = SaveAsDialog::choose;
    SaveAsDialog::choose = [&](frmMain&, const QString&) { return dir.filePath(QStringLiteral("saved/Copy.CRF")); };
    SaveAsCommand(w);
    SaveAsDialog::choose = realSaveAs;
    ASSERT_EQ(ws().CrfPath, dir.filePath(QStringLiteral("saved/Copy.CRF")));
    everyRoadStartsIn(dir.filePath(QStringLiteral("saved")));

    NewReportHooks::beforeShow = [&](frmCreateNewCRF& d) {
        d.txtProviderNum()->setText(QStringLiteral("123456"));
        d.txtFYStart()->setText(QStringLiteral("7/1/2026"));
        d.txtFacilityName()->setText(QStringLiteral("Lakeside Clinic"));
        d.chooseFile = [&] { return dir.filePath(QStringLiteral("made/Lakeside")); };
        d.editSp1 = [] {};
        QTimer::singleShot(0, &d, [&d] { d.create(); });
    };
    w.trigger(QStringLiteral("mnuReportNew"));
    NewReportHooks::beforeShow = nullptr;
    ASSERT_EQ(ws().CrfPath, dir.filePath(QStringLiteral("made/Lakeside.CRF")));
    everyRoadStartsIn(dir.filePath(QStringLiteral("made")));

    // The next run remembers it; a folder removed since is passed over.
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Startup/CRFLoc")),
              dir.filePath(QStringLiteral("made")));
    SaveLastReportFolder(dir.filePath(QStringLiteral("removed")));
    everyRoadStartsIn(dir.filePath(QStringLiteral("made")));
    EXPECT_TRUE(scope.user->boxes.empty()) << scope.user->boxes.front().prompt.toStdString();
}

}  // namespace
}  // namespace brevane::test
