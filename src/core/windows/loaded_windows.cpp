#include "core/windows/loaded_windows.h"

#include "core/long_operation.h"
#include "core/ports.h"
#include "core/windows/dispatcher.h"
#include "core/windows/report_window.h"
#include "core/windows/worksheet_grid.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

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

// The window a command opens, or brings to the front, is the active one once the command is done,
// with the focus in it. A box the command shows after it (the outcome of a calculation), or the long
// operation it opened it in, leaves the window manager to choose who is active after them, and it
// chooses the window the box stood over (the main window): the window opened would take no keys.
// So once nothing holds the windows any more (no box or dialog up, no long operation running), the
// last window the command opened is made the active one. A box that opens no window stands over
// the window that was active, which is active again after it (a dialog of its own, with no window
// it belongs to, would leave the main window active). Where no box or long operation came between,
// the windows stay as the command left them.
class ActiveAfterCommand : public QObject {
public:
    // A window the command opened or brought to the front.
    void opened(QWidget* window) {
        claimant_ = window;
        held_ = holding();
        settleSoon();
    }
    // A box or dialog comes up over the windows.
    void boxShown() {
        if (!claimant_) claimant_ = QApplication::activeWindow();
        held_ = true;
    }
    // A box or dialog went, or the long operation ended: once nothing holds the windows, the
    // command is done with them.
    void settleSoon() {
        if (claimant_) QTimer::singleShot(0, this, [this] { settle(); });
    }

private:
    static bool holding() { return QApplication::activeModalWidget() || LongOperationRunning(); }

    void settle() {
        if (!claimant_ || holding()) return;
        const QPointer<QWidget> window = claimant_;
        const bool held = held_;
        claimant_ = nullptr;
        held_ = false;
        if (!held || !window->isVisible() || window->isActiveWindow()) return;
        window->raise();
        window->activateWindow();
    }

    QPointer<QWidget> claimant_;
    bool held_ = false;
};

ActiveAfterCommand& activeAfterCommand() {
    static auto* rule = new ActiveAfterCommand;
    return *rule;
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
        if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize &&
             type != QEvent::WindowActivate) ||
            !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow() || !isOrdinaryWindow(w)) return false;
        if (type == QEvent::Show || type == QEvent::Hide) followCommand(w, e);
        if (type == QEvent::Hide) return false;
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

private:
    // What the windows' showing and hiding tells the rule of the active window after a command.
    static void followCommand(QWidget* w, const QEvent* e) {
        if (w->isModal()) {
            if (e->type() == QEvent::Show) activeAfterCommand().boxShown();
            else activeAfterCommand().settleSoon();
        } else if (e->type() == QEvent::Show && !e->spontaneous() && !w->testAttribute(Qt::WA_ShowWithoutActivating) &&
                   !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
            activeAfterCommand().opened(w);
        }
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

void ShowActive(QWidget* w) {
    ensureWatcher();
    if (w->isMinimized()) w->showNormal();
    else w->show();
    w->raise();
    w->activateWindow();
    activeAfterCommand().opened(w);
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

OtherWindowsHeld::OtherWindowsHeld(const QList<const QWidget*>& except) {
    for (QWidget* window : loadedWindows())
        if (!except.contains(window) && window->isEnabled()) {
            window->setEnabled(false);
            disabled_ << window;
        }
}

void OtherWindowsHeld::alsoHold(QWidget* widget) {
    if (!widget || !widget->isEnabled()) return;
    widget->setEnabled(false);
    disabled_ << widget;
}

void OtherWindowsHeld::release() {
    for (const auto& window : disabled_)
        if (window) window->setEnabled(true);
    disabled_.clear();
}

namespace {

// What every long operation gets while it runs (installed below for the whole program): the
// windows loaded when it started are disabled but for the main window, whose status line shows
// the progress, and the window it was started from, which shows its own; the main window's
// menu bar is disabled with them. And no window takes a key, a click, a turn of the wheel or a
// close from its title bar, the main window and windows opened meanwhile included, but a box or
// dialog that the operation itself opens modally (a question, a failure told), and the popups of
// such a one. What was given to the windows meanwhile is dropped, never delivered once they are
// let go: the operation lets the window system's queue run once more before it releases them.
class LongOperationHold : public QObject {
public:
    void engage() {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (!filtering_) {
            qApp->installEventFilter(this);
            filtering_ = true;
        }
        before_.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) before_ << w;
        QWidget* main = ProgramMainWindow();
        held_.emplace(QList<const QWidget*>{main, QApplication::activeWindow()});
        if (main)
            if (auto* bar = main->findChild<QMenuBar*>()) held_->alsoHold(bar);
        engaged_ = true;
    }
    void release() {
        engaged_ = false;
        before_.clear();
        held_.reset();
        activeAfterCommand().settleSoon();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!engaged_ || !isInput(event)) return false;
        if (passes(object)) return false;
        // A close from the title bar is refused, not carried out unheard.
        if (event->type() == QEvent::Close) event->ignore();
        return true;
    }

private:
    static bool isInput(const QEvent* event) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            return true;
        case QEvent::MouseMove:
            // A drag (a column's edge, a scroll bar) but not the pointer passing over.
            return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
        case QEvent::Close:
            return event->spontaneous();
        default:
            return false;
        }
    }

    // The window the input is for, when it is a widget's or a widget shortcut's: a box or
    // dialog opened modally since the operation started, or a popup of one, takes it.
    bool passes(const QObject* object) const {
        const QWidget* widget = nullptr;
        if (object->isWidgetType()) widget = static_cast<const QWidget*>(object);
        else if (qobject_cast<const QShortcut*>(object)) widget = qobject_cast<const QWidget*>(object->parent());
        // The window system's own windows hand what they take to their widgets, which are asked.
        else if (object->isWindowType()) return true;
        if (!widget) return false;
        const QWidget* window = widget->window();
        for (const auto& w : before_)
            if (w == window) return false;
        return window->isModal() || window->windowType() == Qt::Popup ||
               QApplication::activeModalWidget() == window;
    }

    bool filtering_ = false;
    bool engaged_ = false;
    QList<QPointer<QWidget>> before_;
    std::optional<OtherWindowsHeld> held_;
};

LongOperationHold& longOperationHold() {
    static LongOperationHold* hold = new LongOperationHold;
    return *hold;
}

const bool holdInstalled = [] {
    SetLongOperationHold([] { longOperationHold().engage(); }, [] { longOperationHold().release(); });
    return true;
}();

}  // namespace

}  // namespace brevane
