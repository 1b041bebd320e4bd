#include "core/windows/report_window.h"

#include "core/command_door.h"
#include "core/db/database.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/working_state.h"

#include <QObject>
#include <QWidget>

namespace brevane {

namespace {

// The window bound to a report that the object is or lies in; null when none.
const ReportWindow* reportWindowOf(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent())
        if (const auto* bound = dynamic_cast<const ReportWindow*>(o)) return bound;
    return nullptr;
}

QString notItsReportText() {
    return QStringLiteral("This window belongs to a report that is no longer open: nothing it holds is written into "
                          "the report open now.  Escape takes back what was typed here; then close the window.");
}

}  // namespace

ReportWindow::ReportWindow() : report_(OpenReportSerial()) {}

bool ReportWindow::onItsReport() const { return report_ == OpenReportSerial(); }

bool IsBoundToReport(const QWidget* window) { return dynamic_cast<const ReportWindow*>(window) != nullptr; }

bool OnItsOwnReport(const QObject* object) {
    const ReportWindow* bound = reportWindowOf(object);
    return !bound || bound->onItsReport();
}

void RequireItsOwnReport(const QObject* object) {
    if (OnItsOwnReport(object)) return;
    throw db::DbError(notItsReportText());
}

bool WindowCommandMayStart(const QObject* window, const QString& menuEntry) {
    // While a long command runs the windows take no input at all: nothing is said.
    if (LongOperationRunning()) return false;
    QString why;
    const QWidget* asking = nullptr;
    for (const QObject* o = window; o && !asking; o = o->parent())
        if (o->isWidgetType()) asking = static_cast<const QWidget*>(o)->window();
    if (!MenuRuleOffers(menuEntry, asking, &why)) {
        // The button's greyed menu entry would say why: so does the button, where the preparer
        // pressed it.
        services().ui->beep();
        if (why.isEmpty()) why = QStringLiteral("This command cannot start now.");
        services().ui->messageBox(why, mb::Exclamation, QStringLiteral("Brevane 2088"));
        return false;
    }
    if (OnItsOwnReport(window)) return true;
    services().ui->messageBox(notItsReportText(), mb::Critical, QStringLiteral("Brevane 2088"));
    return false;
}

}  // namespace brevane
