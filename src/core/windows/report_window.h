#pragma once

#include <QString>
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

    // True while the report it was made on is the open one. (Save As moves the open report to
    // its copy: it stays the window's own.)
    bool onItsReport() const;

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

// The door for a command of a window's own (a button, a choice from one of its lists): closed,
// without a word, while a long command runs; then the menus' rule (menuEntry names the menu entry
// that starts the same command, if one does), worked out for the windows open now but this one:
// a refusal says the reason the greyed entry gives; then whether the window is on its own report
// (a refusal says so). False: the command does not start.
bool WindowCommandMayStart(const QObject* window, const QString& menuEntry = QString());

}  // namespace brevane
