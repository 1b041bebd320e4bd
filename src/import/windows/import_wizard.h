#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace brevane {

// Report File > Import: closes the worksheet windows (true when the preparer would not let
// them close; nothing else happens then) and any wizard or print selection still open, asks
// for the other report file and, once it is accepted, opens the wizard's first step inside
// the container frmImportMDI.
bool StartImport(QWidget* dialogParent = nullptr);

// The open-file dialog of the import: the path chosen, empty when cancelled. Tests replace it.
struct ImportFileDialog {
    static inline std::function<QString(QWidget* parent)> choose;
};

// The close rule both wizard windows share: no closing while the copies run (said into the
// "Import" log); no question once the wizard is being closed; otherwise "Cancel Import?",
// whose Yes closes the other wizard window too and the container half a second later.
bool ImportWizardWindowMayClose(QWidget* closing);

// Closes a window shown inside the container together with its frame there.
void CloseContainedWindow(QWidget* w);

}  // namespace brevane
