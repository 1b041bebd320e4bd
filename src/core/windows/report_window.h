#pragma once

#include <QtGlobal>

class QObject;
class QWidget;

namespace brevane {

// Declares a window bound to the report that was open when it was made: it shows or changes
// that report. A command that changes which report is open (New, Open, Close, Import, Exit)
// closes every such window first or is kept off while one is open, and the window reads and
// writes its own report only: once another report (or none) is open, what it still holds goes
// nowhere. A window class declares it by deriving from it next to its Qt base:
//     class frmHeaderLines : public QWidget, public ReportWindow
class ReportWindow {
public:
    ReportWindow();
    virtual ~ReportWindow() = default;
    ReportWindow(const ReportWindow&) = delete;
    ReportWindow& operator=(const ReportWindow&) = delete;

    // True while the report it was made on is the open one.
    bool onItsReport() const;
    // The open report becomes its own: a window refilled from the report open now.
    void takeOpenReport();

private:
    quint64 report_;
};

// Whether the window is bound to the open report: the one place that answers it, from the
// window's declaration.
bool IsBoundToReport(const QWidget* window);

// Whether the object may read and write the open report: true unless it is, or lies in, a window
// bound to a report that is no longer open.
bool OnItsOwnReport(const QObject* object);
// The same, as the step before a read or write: throws db::DbError saying that the window belongs
// to a report no longer open.
void RequireItsOwnReport(const QObject* object);

}  // namespace brevane
