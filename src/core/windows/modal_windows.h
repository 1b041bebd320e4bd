#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace brevane {

// Every modal window the program shows (its message boxes, its own dialogs, the file and
// printer dialogs) is run here, so that none takes a key typed before it came up: the keys typed
// ahead, and the run of typing that goes on across its appearance, are dropped (KeysAfterSight).
// When keys were dropped, a message box says in its text where the typing stopped and what was
// not taken, and it is said again where the preparer was typing, once the window is closed:
// below the grid of a worksheet window, else on the main window's status line.

// Runs the dialog modally; its result.
int RunModal(QDialog& dialog);

// Shows a window modal to the whole program (show shows it; empty, QWidget::show) and returns
// once it is gone (deleted).
void RunModalUntilGone(QWidget* window, const std::function<void()>& show = {});

// The file dialogs: the path chosen, empty when the preparer cancelled. start is a folder, or a
// file name in its folder that the dialog offers ("/home/pat/Harbor.CRF"). They are the
// program's own dialogs, whatever the desktop: a dialog of another toolkit takes the keys before
// the program can see them. The save dialog asks before it replaces a file unless the caller
// asks that question itself.
QString ChooseFileToOpen(QWidget* parent, const QString& title, const QString& start, const QString& filter);
enum class ReplaceQuestion { Asked, CallerAsks };
QString ChooseFileToSave(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                         ReplaceQuestion replace, const QString& defaultSuffix = {});

}  // namespace brevane
