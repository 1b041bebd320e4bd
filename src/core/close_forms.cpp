#include "core/close_forms.h"

#include "core/logs.h"
#include "core/ports.h"

namespace brevane {

namespace {

// A worksheet window: an edit or view window of a worksheet, the cost-center windows and the
// edit-check results.
bool isWorksheetWindow(const QString& formName) {
    return formName.startsWith(QLatin1String("frmEdit"), Qt::CaseInsensitive) ||
           formName.startsWith(QLatin1String("frmView"), Qt::CaseInsensitive);
}

}  // namespace

bool CloseWorksheetForms(bool keepCostCenterEditor, const QString& keepWindow) {
    // The cost-center changes (the callers that keep the editor) rewrite the worksheets alone:
    // they ask only when a worksheet window is open; a window that shows nothing of the
    // worksheets (the header lines, the print selection) is untouched by them. The other callers
    // change which report is open, or rewrite it whole: they ask about every window bound to the
    // report. Once asked, every window goes, as the question says.
    const bool worksheetsOnly = keepCostCenterEditor;
    QStringList keep;
    if (keepCostCenterEditor) keep << QStringLiteral("frmEditCCs");
    if (!keepWindow.isEmpty()) keep << keepWindow;
    QStringList asked;
    for (const QString& n : services().windows->boundFormNames())
        if (!keep.contains(n, Qt::CaseInsensitive) && (!worksheetsOnly || isWorksheetWindow(n))) asked << n;
    if (asked.isEmpty()) return false;
    const int answer = LogMessage(
        QStringLiteral("This process requires all forms to be closed.  Pressing OK will close all open forms."),
        mb::Question | mb::OkCancel | mb::DefaultButton2, QStringLiteral("Close forms ") + asked.first());
    if (answer == mb::Cancel) return true;
    // A window that cannot be closed holds a row it could not write: the operation waits
    // rather than rewrite the file under it.
    return !services().windows->unloadAllExcept(keep);
}

}  // namespace brevane
