#pragma once

#include "core/ports.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace brevane {

// What "Build an ECR file" needs of the window it runs from, which the main window fills:
// the parent of its dialogs (the one window that is not held while the build runs), its
// status line and top menus, the save dialog (empty: the standard one), the clock the build
// reads (empty: the services' clock) and how often it looks at it while it waits.
struct EcrCommandWindow {
    QWidget* window = nullptr;
    std::function<void(const QString& text)> showStatus;
    std::function<void(bool enabled)> setMenusEnabled;
    std::function<QString(const QString& title, const QString& folder, const QString& proposal, const QString& filter)>
        chooseFile;
    std::shared_ptr<Clock> clock;
    int waitTickMs = 250;
};

// "Build an ECR file": the save dialog and its name check, the build, and the copy dialog.
void BuildEcrFile(const EcrCommandWindow& from);

}  // namespace brevane
