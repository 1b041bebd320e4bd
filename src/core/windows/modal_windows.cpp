#include "core/windows/modal_windows.h"

#include "core/files/file_kinds.h"
#include "core/ports.h"
#include "core/windows/keys_after_sight.h"
#include "core/windows/qt_user_interaction.h"

#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace brevane {

namespace {

// Tells the preparer, as each key is dropped, where the typing stopped: in the text of a message
// box, and where the typing was (KeysAfterSight::tellWhereTyped), which keeps it once the window
// is closed.
void tellDropped(const KeysAfterSight& guard, const QString& shown, QMessageBox* box, const QString& boxText) {
    if (box) box->setText(boxText + QStringLiteral("\n\n") + guard.droppedSentence(shown));
    guard.tellWhereTyped(shown);
}

QString chosenFile(QFileDialog& dialog) {
    // The program's own dialog: a native one would take the keys before the guard could see them.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (RunModal(dialog) != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

// A save dialog that takes no name in a folder that is not there: it says so and stays open with
// the name as typed, so that neither the name nor what the command holds meanwhile (a new report's
// identity, a report only in the program) is lost to a write that could not be made.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            if (const QString refusal = MissingFolderText(files.front()); !refusal.isEmpty()) {
                const BoxesOver over(this);
                services().ui->messageBox(refusal, mb::Exclamation, windowTitle());
                return;
            }
        }
        QFileDialog::accept();
    }
};

// An open dialog that tells a name whose symbolic links lead round in a loop as that loop, in the
// program's own words, and stays open: the dialog's own check would call such a name not found.
class OpenDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo::exists(files.front())) {
            if (const QString refusal = MissingFileText(files.front());
                refusal.startsWith(QStringLiteral("The file %1 cannot be reached").arg(files.front()))) {
                const BoxesOver over(this);
                services().ui->messageBox(refusal, mb::Exclamation, windowTitle());
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

int RunModal(QDialog& dialog) {
    KeysAfterSight guard;
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(&dialog);
    const QString text = box ? box->text() : QString();
    const QString shown = dialog.windowTitle();
    guard.onDropped = [&] { tellDropped(guard, shown, box, text); };
    const int result = dialog.exec();
    guard.onDropped = nullptr;
    guard.tellWhereTyped(shown);
    return result;
}

void RunModalUntilGone(QWidget* window, const std::function<void()>& show) {
    QPointer<QWidget> w(window);
    if (!w) return;
    KeysAfterSight guard;
    const QString shown = w->windowTitle();
    guard.onDropped = [&] { tellDropped(guard, shown, nullptr, {}); };
    w->setWindowModality(Qt::ApplicationModal);
    if (show) show();
    else w->show();
    QEventLoop loop;
    QObject::connect(w.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    if (w) loop.exec();
    guard.onDropped = nullptr;
    guard.tellWhereTyped(shown);
}

QString ChooseFileToOpen(QWidget* parent, const QString& title, const QString& start, const QString& filter) {
    OpenDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                         ReplaceQuestion replace, const QString& defaultSuffix) {
    SaveDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, replace == ReplaceQuestion::CallerAsks);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    return chosenFile(dialog);
}

}  // namespace brevane
