#include "core/windows/keys_after_sight.h"

#include "core/progress.h"
#include "core/windows/worksheet_grid.h"
#include "core/windows/worksheet_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace brevane {

namespace {

// Two clocks that differ by this much more than they did are no longer the same pair: the
// window system's clock went round (its stamps are 32-bit milliseconds) or is another clock.
constexpr qint64 kClockTurn = 60000;

// The values typed on that a sentence names; the rest is said to follow.
constexpr int kValuesNamed = 8;

qint64 steadyClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

KeysAfterSight::Clock& clockInUse() {
    static KeysAfterSight::Clock clock = steadyClock;
    return clock;
}

qint64 programClock() { return clockInUse()(); }

// What the program knows of the keys typed: how its clock stands to the window system's stamps
// (the least lag seen between a key's stamp and its arrival: a key delivered late, while the
// program was busy, says nothing of the clocks), and when the last key was typed.
struct KeysTyped {
    std::optional<qint64> stampToClock;
    std::optional<qint64> lastTyped;
};

KeysTyped& keysTyped() {
    static KeysTyped keys;
    return keys;
}

// When the key was typed, on the program's clock.
qint64 typedAt(const QKeyEvent& k) {
    const qint64 arrived = programClock();
    const auto stamp = static_cast<qint64>(k.timestamp());
    if (stamp <= 0) return arrived;
    std::optional<qint64>& offset = keysTyped().stampToClock;
    const qint64 lag = arrived - stamp;
    if (!offset || std::llabs(lag - *offset) > kClockTurn) offset = lag;
    else offset = std::min(*offset, lag);
    return stamp + *offset;
}

// A key of typing: what a column of values or a name is typed with. A key with Ctrl, Alt or the
// system key, and a function key, is a command pressed on purpose.
bool typingKey(const QKeyEvent& k) {
    const int key = k.key();
    return !(k.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
           !(key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

// A key typed: the run of typing goes on from it; a command key or a click ends it.
void noteKey(const QKeyEvent& k, qint64 at) {
    if (typingKey(k)) keysTyped().lastTyped = at;
    else keysTyped().lastTyped.reset();
}

int& guardsLiving() {
    static int count = 0;
    return count;
}

bool printable(const QKeyEvent& k) {
    const QString text = k.text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(k.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The grid that the widget is part of (a cell's editor, a pane); none when it is outside one.
WorksheetGrid* gridOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* grid = qobject_cast<WorksheetGrid*>(w); grid && grid->model()) return grid;
    return nullptr;
}

// The grid whose current cell has the focus; none when the focus is outside a grid.
WorksheetGrid* gridInFocus() {
    WorksheetGrid* grid = gridOf(QApplication::focusWidget());
    return grid && grid->currentRow() >= 0 && grid->currentColumn() >= 0 ? grid : nullptr;
}

// A cell of a worksheet's grid as the preparer finds it: its line, its column and its window.
QString placeOfCell(const WorksheetGrid& grid, int row, int column) {
    return QStringLiteral("at line %1, %2 of %3")
        .arg(grid.model()->lineText(row), grid.model()->columnName(column), grid.window()->windowTitle());
}

// Where the focus is, as the preparer sees it: the current cell of a worksheet's grid and its
// window, or the window.
QString placeOfFocus() {
    const QWidget* focus = QApplication::focusWidget();
    if (const WorksheetGrid* grid = gridInFocus()) return placeOfCell(*grid, grid->currentRow(), grid->currentColumn());
    if (focus && !focus->window()->windowTitle().isEmpty())
        return QStringLiteral("in %1").arg(focus->window()->windowTitle());
    return {};
}

// The key in a grid being answered now, innermost first.
KeysAfterSight::KeyInGrid*& keyInGrid() {
    static KeysAfterSight::KeyInGrid* key = nullptr;
    return key;
}

// What the status line was last told of keys not taken (typing outside a worksheet's grid); it
// goes once the preparer types in a cell again.
QString& toldOnStatusLine() {
    static QString told;
    return told;
}

class KeyWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const auto& k = *static_cast<QKeyEvent*>(e);
            noteKey(k, typedAt(k));
            // Typing in a cell again, the preparer has read where the typing stopped: the grid's
            // own line goes, and what the status line said. (A key a guard drops, which is called
            // first, never comes here.)
            if (WorksheetGrid* grid = printable(k) ? gridOf(QApplication::focusWidget()) : nullptr) {
                if (!grid->notice().isEmpty()) grid->setNotice({});
                if (!toldOnStatusLine().isEmpty()) {
                    WithdrawProgress(toldOnStatusLine());
                    toldOnStatusLine().clear();
                }
            }
        } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            keysTyped().lastTyped.reset();
        }
        return false;
    }
};

}  // namespace

KeysAfterSight::KeyInGrid::KeyInGrid(WorksheetGrid& grid, const QModelIndex& cell, const QString& notTaken)
    : grid_(&grid),
      place_(cell.isValid() && grid.model() ? placeOfCell(grid, cell.row(), cell.column()) : QString()),
      notTaken_(notTaken),
      outer_(keyInGrid()) {
    keyInGrid() = this;
}

KeysAfterSight::KeyInGrid::~KeyInGrid() { keyInGrid() = outer_; }

KeysAfterSight::Clock KeysAfterSight::setClock(Clock clock) {
    // What was read on the clock that goes says nothing on the next one.
    keysTyped() = {};
    return std::exchange(clockInUse(), clock ? clock : steadyClock);
}

void KeysAfterSight::watchKeys() {
    static QPointer<KeyWatch> watch;
    if (watch || !qApp) return;
    watch = new KeyWatch(qApp);
    qApp->installEventFilter(watch);
}

int KeysAfterSight::living() { return guardsLiving(); }

KeysAfterSight::KeysAfterSight()
    : shownAt_(programClock()), lastKey_(keysTyped().lastTyped), place_(placeOfFocus()), grid_(gridInFocus()) {
    // What came up in answer to a key typed in a grid: the keys typed on were meant from the cell
    // it names, the key itself first when the grid did not take it.
    if (KeyInGrid* key = keyInGrid(); key && !key->answered_) {
        key->answered_ = true;
        if (!key->place_.isEmpty()) {
            place_ = key->place_;
            grid_ = key->grid_;
        }
        if (!key->notTaken_.isEmpty()) {
            values_.append(key->notTaken_);
            valueEnded_ = false;
        }
    }
    ++guardsLiving();
    qApp->installEventFilter(this);
}

KeysAfterSight::~KeysAfterSight() {
    --guardsLiving();
    if (qApp) qApp->removeEventFilter(this);
}

bool KeysAfterSight::takes(const QKeyEvent& k, qint64 at) const {
    if (seen_) return true;
    if (at < shownAt_) return false;
    // A key held down repeats by itself, however long it is held: no one looked up.
    if (k.isAutoRepeat()) return !lastKey_;
    return !lastKey_ || at - *lastKey_ >= kLookPause;
}

void KeysAfterSight::drop(const QKeyEvent& k, qint64 at) {
    // Whatever it is, a key dropped is one the preparer did not stop to look before.
    lastKey_ = at;
    keysTyped().lastTyped = at;
    droppedPresses_.insert(k.key());
    ++dropped_;
    if (printable(k)) {
        if (valueEnded_ || values_.isEmpty()) values_.append(QString());
        values_.last() += k.text();
        valueEnded_ = false;
    } else if (k.key() == Qt::Key_Backspace) {
        if (!valueEnded_ && !values_.isEmpty()) values_.last().chop(1);
    } else if (k.key() != Qt::Key_Shift) {
        valueEnded_ = true;
    }
    if (onDropped) onDropped();
}

QString KeysAfterSight::droppedSentence(const QString& shown) const {
    if (!dropped_) return {};
    QStringList named;
    for (const QString& v : values_)
        if (!v.trimmed().isEmpty()) named << v.trimmed();
    QString what;
    if (named.isEmpty()) {
        what = dropped_ == 1 ? QStringLiteral("the key pressed on was not taken")
                             : QStringLiteral("the %1 keys pressed on were not taken").arg(dropped_);
    } else {
        const qsizetype more = named.size() - kValuesNamed;
        named = named.mid(0, kValuesNamed);
        const QString rest = more > 0 ? QStringLiteral(", and %1 more").arg(more) : QString();
        what = QStringLiteral("what was typed on was not taken: %1%2").arg(named.join(QStringLiteral(", ")), rest);
    }
    const QString came = QStringLiteral("when \"%1\" came up").arg(shown);
    return place_.isEmpty() ? QStringLiteral("Typing went on %1; %2.").arg(came, what)
                            : QStringLiteral("Typing stopped %1 %2; %3.").arg(place_, came, what);
}

void KeysAfterSight::tellWhereTyped(const QString& shown) const {
    const QString said = droppedSentence(shown);
    if (said.isEmpty()) return;
    // The worksheet windows stand over the main window: the status line behind them is not seen
    // where the preparer types.
    if (grid_) {
        grid_->setNotice(said);
        return;
    }
    ShowProgress(said);
    toldOnStatusLine() = said;
}

bool KeysAfterSight::eventFilter(QObject*, QEvent* e) {
    const QEvent::Type type = e->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        seen_ = true;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // A key let go whose press was dropped is dropped with it (a button pressed by a blank
    // clicks as the blank is let go).
    if (type == QEvent::KeyRelease)
        return k->isAutoRepeat() ? droppedPresses_.contains(k->key()) : droppedPresses_.remove(k->key());
    const qint64 at = typedAt(*k);
    if (takes(*k, at)) {
        if (type == QEvent::KeyPress) {
            seen_ = true;
            droppedPresses_.remove(k->key());
        }
        return false;
    }
    if (type == QEvent::KeyPress) drop(*k, at);
    else k->accept();  // no shortcut takes it either
    return true;
}

}  // namespace brevane
