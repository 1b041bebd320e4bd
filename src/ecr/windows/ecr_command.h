#pragma once

#include "core/ports.h"

#include <QString>

#include <functional>
#include <memory>

namespace brevane {

class frmMain;

// "Build an ECR file": the save dialog and its name check, the build, and the copy dialog.
void BuildEcrFile(frmMain& w);

// What tests replace: the save dialog (returns the chosen path, empty when cancelled), the
// clock the build reads and how often it looks at it while it waits.
struct EcrCommandHooks {
    static inline std::function<QString(frmMain&, const QString& title, const QString& folder,
                                        const QString& proposal, const QString& filter)>
        chooseFile;
    static inline std::shared_ptr<Clock> clock;
    static inline int waitTickMs = 250;
};

}  // namespace brevane
