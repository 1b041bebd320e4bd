#include "ecr/windows/ecr_command.h"

#include "core/files/file_kinds.h"
#include "core/windows/hourglass.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/modal_windows.h"
#include "core/working_state.h"
#include "ecr/ecr_build.h"
#include "ecr/ecr_names.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "editchecks/ecr_gate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace brevane {

namespace {


// The folder of the last ECR file chosen; the report's folder before the first.
QString lastFolder;

QString askForFile(const EcrCommandWindow& from, const QString& title, const QString& folder, const QString& proposal,
                   const QString& filter) {
    if (from.chooseFile) return from.chooseFile(title, folder, proposal, filter);
    // The dialog asks before it replaces an existing file.
    return ChooseFileToSave(from.window, title, QDir(folder).filePath(proposal), filter, ReplaceQuestion::Asked);
}

// The chosen path, or empty when the preparer gave up.
QString chooseEcrPath(const EcrCommandWindow& from, const EcrNames& names) {
    for (;;) {
        const QString folder = lastFolder.isEmpty() ? ws().CrfFolder : lastFolder;
        const QString chosen = askForFile(from, QStringLiteral("Save ECR File As ..."), folder, names.proposal(),
                                          names.filter());
        if (chosen.isEmpty()) return {};
        // The folder as the system keeps it, as the report's own is named.
        const QString path = WithFolderResolved(chosen);
        // A folder gone since it was chosen is said before the wait for the minute begins, and
        // is not offered again.
        if (const QString refusal = MissingFolderText(path); !refusal.isEmpty()) {
            services().ui->messageBox(refusal, mb::Exclamation, QStringLiteral("Save ECR File As ..."));
            continue;
        }
        lastFolder = QFileInfo(path).absolutePath();
        if (!names.isGovernmentName(QFileInfo(path).fileName())) {
            const int answer = services().ui->messageBox(
                QStringLiteral("This is not a goverment file name, do you wish to re-enter it?"),
                mb::YesNoCancel | mb::Question | mb::DefaultButton2, QStringLiteral("Valid File?"));
            if (answer == mb::Yes) continue;
            if (answer != mb::No) return {};
        }
        if (const QString refusal = EcrPathRefusal(path, ws().CrfPath); !refusal.isEmpty()) {
            services().ui->messageBox(refusal, mb::Exclamation, QStringLiteral("Valid File?"));
            continue;
        }
        return path;
    }
}

}  // namespace

void BuildEcrFile(const EcrCommandWindow& from) {
    if (!ws().isOpen()) return;
    // A report whose file is no longer at its path takes no build (the build's own log could
    // not be written): said at once, before any name is asked for or any wait begins.
    if (const QString gone = EcrGate::reportLeftFileText(); !gone.isEmpty()) {
        services().ui->messageBox(gone, mb::Critical, QStringLiteral("ECR File Not Built"));
        return;
    }
    if (!CommitAllPendingEdits()) return;
    // What is filed is what the last edit checks saw: an entry just written from a window, like
    // any change since they ran, by this program or another, closes the gate. (Debug mode
    // builds without the checks.)
    if (!ws().DebugMode && !EcrGate::isOpen()) {
        services().ui->messageBox(EcrGate::closedText(), mb::Exclamation, QStringLiteral("ECR File Not Built"));
        return;
    }
    const EcrNames names = EcrNamesOfReport();
    if (names.stem.isEmpty()) {
        services().ui->messageBox(QStringLiteral("The provider number \"%1\" is not of the form NN-NNNN, so the ECR "
                                                 "file cannot be named.  Correct it in S Part I and calculate again.")
                                      .arg(ws().ProviderNumber),
                                  mb::Critical, QStringLiteral("ECR File Not Built"));
        return;
    }
    const QString path = chooseEcrPath(from, names);
    if (path.isEmpty()) return;

    EcrBuildSurroundings around;
    around.showStatus = from.showStatus;
    around.yield = [] { QApplication::processEvents(); };
    around.setMenusEnabled = from.setMenusEnabled;
    around.clock = from.clock;
    around.waitTickMs = from.waitTickMs;
    // A change written while the dialog was up is not filed either.
    around.onlyChecked = !ws().DebugMode;

    // While the build runs and waits, the windows take no input, as during every long operation:
    // nothing may change the report between the records and the print-image file.
    EcrBuildResult r;
    {
        const Hourglass hourglass;
        r = BuildEcrFiles(path, around);
    }
    if (r.built) frmCopy2Floppy::showFor(r.ecrPath, r.piPath, from.window);
}

}  // namespace brevane
