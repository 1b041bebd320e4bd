#include "core/windows/dispatcher.h"

#include "core/failure_text.h"
#include "core/helpers.h"
#include "core/navigation.h"
#include "core/ports.h"
#include "core/window_layout.h"
#include "core/working_state.h"
#include "core/windows/loaded_windows.h"
#include "core/windows/report_window.h"
#include "core/windows/twips.h"
#include "core/windows/window_catalogue.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"
#include "core/windows/worksheet_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace brevane {

namespace {

const QString kTitle = QStringLiteral("Brevane 2088");

// Next and Previous open windows through the dispatcher.
const bool openerInstalled = [] {
    worksheetOpener() = [](const QString& kind, const QString& item) { OpenWorksheetForm(kind, item); };
    return true;
}();

double mainWindowTop() {
    const QWidget* m = ProgramMainWindow();
    return m ? pixelsToTwips(m->frameGeometry().y()) : 0.0;
}

// The bottom edge of the main window's menu bar on the screen; 0 without one.
double menuBarBottom() {
    const QWidget* m = ProgramMainWindow();
    const QMenuBar* bar = m ? m->findChild<QMenuBar*>() : nullptr;
    if (!bar || !bar->isVisible()) return 0.0;
    return pixelsToTwips(bar->mapToGlobal(QPoint(0, bar->height())).y());
}

bool framed(const QWidget* w) { return w->frameGeometry() != w->geometry(); }

QMargins marginsOf(const QWidget* w) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// A window's frame: its own once the window manager has framed it. A window just shown is
// framed a little later; until then the main window's frame, which the same window manager
// drew, stands in, so that a new window is placed and sized by its outer edges from the start.
QMargins frameMargins(const QWidget* w) {
    if (framed(w)) return marginsOf(w);
    const QWidget* m = ProgramMainWindow();
    return m && m != w && framed(m) ? marginsOf(m) : QMargins();
}

QRect outerGeometry(const QWidget* w) { return w->geometry().marginsAdded(frameMargins(w)); }

// Moves the window's outer top-left corner there. Until it is framed, the window system
// places the inside of the window where it is asked to.
void moveOuter(QWidget* w, int x, int y) {
    const QMargins m = framed(w) ? QMargins() : frameMargins(w);
    w->move(x + m.left(), y + m.top());
}

void setOuterWidth(QWidget* w, double twips) {
    const QMargins m = frameMargins(w);
    w->resize(twipsToPixels(twips) - m.left() - m.right(), w->height());
}
void setOuterHeight(QWidget* w, double twips) {
    const QMargins m = frameMargins(w);
    w->resize(w->width(), twipsToPixels(twips) - m.top() - m.bottom());
}
void setLeft(QWidget* w, double twips) { moveOuter(w, twipsToPixels(twips), outerGeometry(w).y()); }
void setTop(QWidget* w, double twips) { moveOuter(w, outerGeometry(w).x(), twipsToPixels(twips)); }

void runFormSetup(QWidget* w) {
    if (auto* ww = qobject_cast<WorksheetWindow*>(w)) ww->FormSetup();
    else if (w->metaObject()->indexOfMethod("FormSetup()") >= 0) QMetaObject::invokeMethod(w, "FormSetup");
}

}  // namespace

void PlaceNewWorksheetForm(QWidget* w, bool edit) {
    auto& s = ws();
    if (s.MaxFormWidth == 0) s.MaxFormWidth = MeasureMaximizedForm(w);
    setTop(w, NewFormTop(edit, mainWindowTop(), menuBarBottom()));

    auto* ww = qobject_cast<WorksheetWindow*>(w);
    if (ww) {
        FitInput in;
        in.normalState = !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        in.isEdit = w->objectName().contains(QLatin1String("edit"), Qt::CaseInsensitive);
        in.outerHeight = pixelsToTwips(outerGeometry(w).height());
        in.gridHeight = pixelsToTwips(ww->grd()->height());
        in.rowHeight = ww->grd()->rowHeight();
        in.headerLines = ww->grd()->headerLines();
        in.mainWindowTop = mainWindowTop();
        in.menuBarBottom = menuBarBottom();
        in.maxFormHeight = s.MaxFormHeight;
        in.rowCount = ww->model()->rowCount();
        const FitResult fit = FitFormToRows(in);
        if (fit.apply) {
            setTop(w, fit.top);
            setOuterHeight(w, fit.height);
        }
    }
    const double outer = pixelsToTwips(outerGeometry(w).width());
    if (!ww) {
        setLeft(w, std::max(s.MaxFormWidth - outer, 0.0) / 2);
        return;
    }
    if (ww->picButtons()->height() < twipsToPixelsAtLeast(kMinimumStripHeight))
        ww->picButtons()->resize(ww->picButtons()->width(), twipsToPixelsAtLeast(kMinimumStripHeight));
    const double wanted = std::min(s.MaxFormWidth, ww->visibleColumnsWidth() + 658);
    setLeft(w, std::max(s.MaxFormWidth - wanted, 0.0) / 2);
    setOuterWidth(w, wanted);
    // The resize handler may have raised the width to the window's minimum: centre on that.
    const double actual = pixelsToTwips(outerGeometry(w).width());
    if (std::fabs(actual - wanted) > std::max(1.0, twipsPerPixel()))
        setLeft(w, std::max(s.MaxFormWidth - std::min(s.MaxFormWidth, actual), 0.0) / 2);
}

void KeepWindowOnScreen(QWidget* w) {
    if (!w || !w->isWindow() || (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins m = frameMargins(w);
    // No larger than the area (as far as the window's least size allows), then moved in.
    const QSize room(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
    const QSize size(std::max(std::min(w->width(), room.width()), w->minimumWidth()),
                     std::max(std::min(w->height(), room.height()), w->minimumHeight()));
    if (size != w->size()) w->resize(size);
    // Where the program put no window, the window manager places it once it is shown: its
    // place is known, and kept inside, once it is framed.
    if (!w->testAttribute(Qt::WA_Moved) && !framed(w)) return;
    const QRect outer = outerGeometry(w);
    const int x = std::max(area.left(), std::min(outer.x(), area.right() + 1 - outer.width()));
    const int y = std::max(area.top(), std::min(outer.y(), area.bottom() + 1 - outer.height()));
    if (x != outer.x() || y != outer.y()) moveOuter(w, x, y);
}

void KeepBelowMainMenuBar(QWidget* w) {
    const QWidget* m = ProgramMainWindow();
    if (!w || !m || m == w || !m->isVisible() || w->testAttribute(Qt::WA_Moved)) return;
    const QWindow* handle = w->windowHandle();
    if (!handle || handle->transientParent() != m->windowHandle()) return;
    const QMenuBar* bar = m->findChild<QMenuBar*>();
    if (!bar || !bar->isVisible()) return;
    const QRect menus(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const QRect outer = outerGeometry(w);
    if (outer.intersects(menus)) moveOuter(w, outer.x(), menus.bottom() + 1);
}

bool ReloadWindow(QWidget* window) {
    if (!window) return false;
    try {
        if (auto* ww = qobject_cast<WorksheetWindow*>(window)) return ww->reloadRequested();
        if (window->metaObject()->indexOfMethod("SetGrd()") < 0) return false;
        return QMetaObject::invokeMethod(window, "SetGrd");
    } catch (...) {
        return false;  // the window keeps what it shows
    }
}

QWidget* FindWorksheetForm(const QString& kind, const QString& item) {
    const QList<QWidget*> windows = loadedWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        const QString caption = w->windowTitle();
        const bool sameItem = caption.mid(15).compare(item, Qt::CaseInsensitive) == 0 ||
                              (w->objectName().size() > 7 && w->objectName().mid(7) == item);
        if (sameItem && caption.left(4).compare(kind, Qt::CaseInsensitive) == 0) return w;
    }
    return nullptr;
}

QWidget* LoadWorksheetForm(const QString& kind, const QString& item) {
    const WindowKind k = windowKindOf(kind);
    const WindowClass* cls = WindowCatalogue::instance().find(k, item);
    if (!cls) {
        services().ui->messageBox(QStringLiteral("Unknown worksheet requested (") + item + QStringLiteral(") for ") +
                                      windowKindWord(k).toUpper() + QStringLiteral("."),
                                  mb::Critical | mb::OkOnly, kTitle);
        return nullptr;
    }
    QWidget* existing = nullptr;
    if (!cls->onePerItem)
        for (QWidget* w : loadedWindows())
            if (w->objectName() == cls->className) existing = w;
    if (existing) {
        existing->show();
    } else {
        QWidget* w = nullptr;
        try {
            w = cls->create(item);
        } catch (const db::DbError& e) {
            TellFailure(e, kTitle);
        }
        if (!w) return nullptr;
        w->setObjectName(cls->className);
        w->setWindowFlags(OwnedWindowFlags(w->windowFlags()));
        runFormSetup(w);
        w->show();
    }
    QWidget* result = FindWorksheetForm(windowKindWord(k), item);
    if (result) {
        if (const QWidget* m = ProgramMainWindow()) result->setWindowIcon(m->windowIcon());
    }
    return result;
}

void OpenWorksheetForm(const QString& kindIn, const QString& item) {
    const WindowKind k = windowKindOf(kindIn);
    const QString kind = windowKindWord(k);
    if (QWidget* w = FindWorksheetForm(kind, item)) {
        ShowActive(w);
        ReloadWindow(w);
    } else {
        w = LoadWorksheetForm(kind, item);
        if (!w) return;
        PlaceNewWorksheetForm(w, k == WindowKind::Edit);
    }
    QCoreApplication::processEvents();
}

void RefreshWorksheetForm(const QString& kind, const QString& item) {
    if (QWidget* w = FindWorksheetForm(kind, item)) ReloadWindow(w);
}

void RefreshOpenForms(bool includeEdit) {
    for (QWidget* w : loadedWindows()) {
        if (!IsBoundToReport(w)) continue;
        if (!includeEdit && w->objectName().startsWith(QLatin1String("frmEdit"), Qt::CaseInsensitive)) continue;
        ReloadWindow(w);
    }
}

double MeasureMaximizedForm(QWidget* window) {
    QCoreApplication::processEvents();
    // A maximised window fills the screen's available area. That area is read from the screen
    // rather than from the window after asking for the maximised state: a window manager
    // maximises later, and until it has, the window still has the size of its first frame.
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect outer = screen ? screen->availableGeometry() : (window ? window->frameGeometry() : QRect());
    // Worksheet windows are sizeable windows with a border.
    const double width = pixelsToTwips(outer.width()) - 75;
    ws().MaxFormHeight = pixelsToTwips(outer.height()) - 75;
    return width;
}

}  // namespace brevane
