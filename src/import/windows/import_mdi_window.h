#pragma once

#include "core/windows/report_window.h"

#include <QMainWindow>

class QMdiArea;
class QMdiSubWindow;
class QTimer;

namespace brevane {

// The container of the import windows and of the print-selection window. Showing one of
// its children opens it; a child that is shut starts the close timer, and half a second
// later the container closes itself with whatever children remain.
class frmImportMDI : public QMainWindow, public ReportWindow {
    Q_OBJECT
public:
    explicit frmImportMDI(QWidget* parent = nullptr);
    ~frmImportMDI() override;

    // The open container, or a new one.
    static frmImportMDI* instance();
    // The open container, if any.
    static frmImportMDI* existing();

    // Puts a window inside the container and shows both.
    QMdiSubWindow* showChild(QWidget* child);
    // Starts the close timer unless it is already running.
    void startCloseTimer();

    QTimer* tmrMDIClose() const { return tmrMDIClose_; }
    QMdiArea* area() const { return area_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QMdiArea* area_ = nullptr;
    QTimer* tmrMDIClose_ = nullptr;
};

}  // namespace brevane
