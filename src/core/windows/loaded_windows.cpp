#include "core/windows/loaded_windows.h"

#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/report_window.h"
#include "core/windows/worksheet_grid.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace brevane {

namespace {

const char* kOrder = "brevaneLoadOrder";
const char* kHeld = "brevaneHeldLoaded";
const char* kPlacing = "brevanePlacing";  // shown, not yet placed by the window manager

qint64 nextStamp() {
    static qint64 n = 0;
    return ++n;
}

void stamp(QWidget* w) {
    if (!w->property(kOrder).isValid()) w->setProperty(kOrder, nextStamp());
}

bool isOrdinaryWindow(const QWidget* w) {
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog;
}

// A window the program opens stays above the window it belongs to: its parent's window, or the
// main window for one opened on its own (a worksheet window, say), so that a click on the main
// window's menus never hides it. Set as it is shown, before the window system maps it; the
// window system keeps a dialog-type window (OwnedWindowFlags) above the window it is transient
// for.
void keepAboveOwner(QWidget* w) {
    QWindow* handle = w->windowHandle();
    if (!handle || handle->transientParent()) return;
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : ProgramMainWindow();
    if (!owner || owner == w || !owner->isVisible() || !owner->windowHandle()) return;
    handle->setTransientParent(owner->windowHandle());
}

// Stamps every ordinary window the first time it is shown, so that windows made anywhere
// in the program take their place in the load order; and keeps every window inside the
// screen as it opens: when it is shown, once more when the window manager has placed and
// framed it (then also below the main window's menu bar), and whenever the program resizes it
// afterwards (a container that grows to hold its next step). The preparer may move or size it
// anywhere.
class ShowWatcher : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type type = e->type();
        if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowActivate) ||
            !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow() || !isOrdinaryWindow(w)) return false;
        if (type == QEvent::Show) {
            stamp(w);
            keepAboveOwner(w);
            w->setProperty(kPlacing, true);
            KeepWindowOnScreen(w);
        } else if (w->property(kPlacing).toBool() && w->isVisible() && w->frameGeometry() != w->geometry()) {
            w->setProperty(kPlacing, false);
            KeepBelowMainMenuBar(w);
            KeepWindowOnScreen(w);
        } else if (type == QEvent::Resize && !e->spontaneous() && w->isVisible()) {
            KeepWindowOnScreen(w);
        }
        return false;
    }
};

void ensureWatcher() {
    static ShowWatcher* watcher = nullptr;
    if (!watcher && qApp) {
        watcher = new ShowWatcher;
        watcher->setParent(qApp);
        qApp->installEventFilter(watcher);
    }
}

class QtLoadedWindows : public LoadedWindows {
public:
    QStringList formNames() const override {
        QStringList out;
        for (QWidget* w : loadedWindows())
            if (!w->objectName().isEmpty()) out << w->objectName();
        return out;
    }
    QStringList boundFormNames() const override {
        QStringList out;
        for (QWidget* w : loadedWindows())
            if (!w->objectName().isEmpty() && IsBoundToReport(w)) out << w->objectName();
        return out;
    }
    bool unloadAllExcept(const QStringList& keep) override {
        QList<QWidget*> windows = loadedWindows();
        bool all = true;
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            QWidget* w = *it;
            const QString name = w->objectName();
            if (name.compare(QLatin1String("frmMain"), Qt::CaseInsensitive) == 0 || keep.contains(name, Qt::CaseInsensitive))
                continue;
            if (!w->close()) all = false;
        }
        return all;
    }
};

}  // namespace

Qt::WindowFlags OwnedWindowFlags(Qt::WindowFlags flags) {
    // No minimise button: the window system minimises a window with the one it belongs to, so the
    // main window's minimises the program and one of its windows' would too.
    constexpr Qt::WindowFlags kTitleBar =
        Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    Qt::WindowFlags hints = flags & ~Qt::WindowType_Mask;
    if (!(hints & (kTitleBar | Qt::CustomizeWindowHint))) hints |= kTitleBar;
    return Qt::Dialog | (hints & ~Qt::WindowMinimizeButtonHint);
}

QWidget* ProgramMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain")) return w;
    return nullptr;
}

void noteWindowLoaded(QWidget* w) {
    ensureWatcher();
    stamp(w);
    w->setProperty(kHeld, true);
}

void noteWindowUnloaded(QWidget* w) {
    w->setProperty(kHeld, false);
    w->setProperty(kOrder, QVariant());
}

QList<QWidget*> loadedWindows() {
    ensureWatcher();
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!isOrdinaryWindow(w)) continue;
        const bool held = w->property(kHeld).toBool();
        if (!held && !w->isVisible()) continue;
        stamp(w);  // a window shown before anything watched
        out << w;
    }
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        return a->property(kOrder).toLongLong() < b->property(kOrder).toLongLong();
    });
    return out;
}

bool CommitAllPendingEdits(EntryEnd end) {
    // The first refusal stops the command: its window shows the cell or row and says why, and
    // the preparer mends it or takes it back.
    for (QWidget* w : loadedWindows())
        for (auto* grid : w->findChildren<WorksheetGrid*>())
            if (!grid->takeEntry(end)) return false;
    return true;
}

void installQtLoadedWindows() {
    ensureWatcher();
    services().windows = std::make_shared<QtLoadedWindows>();
}

OtherWindowsHeld::OtherWindowsHeld(const QWidget* except) {
    for (QWidget* window : loadedWindows())
        if (window != except && window->isEnabled()) {
            window->setEnabled(false);
            disabled_ << window;
        }
}

void OtherWindowsHeld::release() {
    for (const auto& window : disabled_)
        if (window) window->setEnabled(true);
    disabled_.clear();
}

}  // namespace brevane
