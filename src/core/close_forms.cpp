#include "core/close_forms.h"

#include "core/logs.h"
#include "core/ports.h"

namespace brevane {

bool CloseWorksheetForms(bool keepCostCenterEditor, const QString& keepWindow) {
    QStringList keep;
    if (keepCostCenterEditor) keep << QStringLiteral("frmEditCCs");
    if (!keepWindow.isEmpty()) keep << keepWindow;
    QString first;
    for (const QString& n : services().windows->boundFormNames()) {
        if (keep.contains(n, Qt::CaseInsensitive)) continue;
        first = n;
        break;
    }
    if (first.isEmpty()) return false;
    const int answer = LogMessage(
        QStringLiteral("This process requires all forms to be closed.  Pressing OK will close all open forms."),
        mb::Question | mb::OkCancel | mb::DefaultButton2, QStringLiteral("Close forms ") + first);
    if (answer == mb::Cancel) return true;
    // A window that cannot be closed holds a row it could not write: the operation waits
    // rather than rewrite the file under it.
    return !services().windows->unloadAllExcept(keep);
}

}  // namespace brevane
