#include "core/close_forms.h"

#include "core/logs.h"
#include "core/ports.h"

namespace brevane {

bool CloseWorksheetForms(bool keepCostCenterEditor) {
    const QStringList names = services().windows->formNames();
    QString first;
    for (const QString& n : names) {
        const QString u = n.toUpper();
        if (!u.startsWith(QLatin1String("FRMEDIT")) && !u.startsWith(QLatin1String("FRMVIEW"))) continue;
        if (keepCostCenterEditor && u == QLatin1String("FRMEDITCCS")) continue;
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
    return !services().windows->unloadAllExcept(keepCostCenterEditor ? QStringList{QStringLiteral("frmEditCCs")}
                                                                     : QStringList{});
}

}  // namespace brevane
