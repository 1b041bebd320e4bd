#pragma once

#include "core/windows/worksheet_grid.h"

#include <QList>
#include <QPointer>
#include <Qt>

class QWidget;

namespace brevane {

// The program's loaded windows in the order they were loaded: every top-level window that
// is shown, and every worksheet window from its creation until it is closed. A window's
// form name is its objectName ("frmMain", "frmEditA1").
QList<QWidget*> loadedWindows();

// The program's main window (form name "frmMain"); null before it exists.
QWidget* ProgramMainWindow();

// The flags of a window the program opens on its own (a worksheet window, the results window,
// the import's container): a window the window system keeps above the main window, as it keeps
// a dialog above the window it belongs to, with the title bar and buttons the window asks for
// (maximise and close when it asks for none: it is minimised with the main window). Set before
// the window is first shown; once shown, it belongs to the main window (or to its parent
// window, where it has one).
Qt::WindowFlags OwnedWindowFlags(Qt::WindowFlags flags);

// Shows a window that a command opens or brings to the front (normal again when it was
// minimised), in front of the others and active, with the focus in it; it is made the active one
// again once the command is done with the windows, should a box the command shows after it or the
// long operation it ran leave another one active. A window the program shows that was hidden until
// then is taken so without being named here.
void ShowActive(QWidget* w);

// Marks a window as loaded now (worksheet windows call it when they are created, before
// they are shown) or no longer loaded (when they close).
void noteWindowLoaded(QWidget* w);
void noteWindowUnloaded(QWidget* w);

// Before a command: every loaded window's grid takes the entry being typed through its gate and
// writes its pending row (a row that cannot be written for a cause outside the entries stays
// pending without a word with WriteOrCarry). False at the first refusal: that window is in
// front on the refused cell or row, its reason told.
bool CommitAllPendingEdits(EntryEnd end = EntryEnd::WriteRow);

// Installs the Qt implementation of the LoadedWindows port in services(): the loaded
// windows that have a form name, oldest first.
void installQtLoadedWindows();

// While it lives, every loaded window but those given is disabled. Every long operation holds the
// windows so while it runs (through the hold the windows install for it), and takes their input
// besides. The windows it disabled (and only those) are enabled again by release() or at its end.
class OtherWindowsHeld {
public:
    explicit OtherWindowsHeld(const QList<const QWidget*>& except);
    ~OtherWindowsHeld() { release(); }
    // Disables one more widget (a window's menu bar) until the release.
    void alsoHold(QWidget* widget);
    OtherWindowsHeld(const OtherWindowsHeld&) = delete;
    OtherWindowsHeld& operator=(const OtherWindowsHeld&) = delete;
    void release();

private:
    QList<QPointer<QWidget>> disabled_;
};

}  // namespace brevane
