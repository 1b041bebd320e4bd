#include "import/windows/import_mdi_window.h"

#include "core/windows/loaded_windows.h"
#include "core/windows/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

namespace brevane {

namespace {
QPointer<frmImportMDI> openContainer;
}  // namespace

frmImportMDI::frmImportMDI(QWidget* parent) : QMainWindow(parent, OwnedWindowFlags(Qt::Window)) {
    setObjectName(QStringLiteral("frmImportMDI"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("CRF to CRF Import"));
    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(area_);
    tmrMDIClose_ = new QTimer(this);
    tmrMDIClose_->setObjectName(QStringLiteral("tmrMDIClose"));
    tmrMDIClose_->setSingleShot(true);
    connect(tmrMDIClose_, &QTimer::timeout, this, [this] { close(); });
    resize(twipsToPixels(9600), twipsToPixels(7200));
}

frmImportMDI::~frmImportMDI() {
    // What runs on the container's destroyed signal (the main window working out its menus)
    // runs once it is no longer a container: by then it is not the open one.
    if (openContainer.data() == this) openContainer = nullptr;
}

frmImportMDI* frmImportMDI::instance() {
    if (!openContainer) openContainer = new frmImportMDI;
    return openContainer;
}

frmImportMDI* frmImportMDI::existing() { return openContainer; }

QMdiSubWindow* frmImportMDI::showChild(QWidget* child) {
    QMdiSubWindow* sub = area_->addSubWindow(child, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint |
                                                        Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(child->windowIcon());
    // The container opens large enough to hold its child whole.
    const QSize need = sub->sizeHint() + QSize(40, 40);
    if (width() < need.width() || height() < need.height())
        resize(std::max(width(), need.width()), std::max(height(), need.height()));
    show();
    sub->show();
    area_->setActiveSubWindow(sub);
    ShowActive(this);
    return sub;
}

void frmImportMDI::startCloseTimer() {
    if (tmrMDIClose_->isActive()) return;
    tmrMDIClose_->setInterval(500);
    tmrMDIClose_->start();
}

void frmImportMDI::closeEvent(QCloseEvent* event) {
    // A child that refuses to close keeps the container open, and the others are not asked.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* sub : area_->subWindowList()) children << sub;
    for (const auto& sub : children)
        if (sub && sub->isVisible() && !sub->close()) {
            event->ignore();
            return;
        }
    tmrMDIClose_->stop();
    QMainWindow::closeEvent(event);
}

}  // namespace brevane
