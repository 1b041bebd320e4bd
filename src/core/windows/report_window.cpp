#include "core/windows/report_window.h"

#include "core/db/database.h"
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

}  // namespace

ReportWindow::ReportWindow() : report_(OpenReportSerial()) {}

bool ReportWindow::onItsReport() const { return report_ == OpenReportSerial(); }

void ReportWindow::takeOpenReport() { report_ = OpenReportSerial(); }

bool IsBoundToReport(const QWidget* window) { return dynamic_cast<const ReportWindow*>(window) != nullptr; }

bool OnItsOwnReport(const QObject* object) {
    const ReportWindow* bound = reportWindowOf(object);
    return !bound || bound->onItsReport();
}

void RequireItsOwnReport(const QObject* object) {
    if (OnItsOwnReport(object)) return;
    throw db::DbError(QStringLiteral("This window belongs to a report that is no longer open: nothing it holds is "
                                     "written into the report open now.  Escape takes back what was typed here; then "
                                     "close the window."));
}

}  // namespace brevane
