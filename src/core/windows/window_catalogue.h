#pragma once

#include <QString>

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace brevane {

enum class WindowKind { Edit, View };

// "edit" in any letter case is Edit; anything else is View.
WindowKind windowKindOf(const QString& kind);
QString windowKindWord(WindowKind kind);  // "Edit" or "View"

// Creates a worksheet window for an item code (not yet shown).
using WindowFactory = std::function<QWidget*(const QString& item)>;

struct WindowClass {
    QString className;        // "frmEditA1", "frmViewA85p1x": the window's objectName
    WindowFactory create;
    bool onePerItem = false;  // a family class: a window of its own for each item it serves
};

// The windows each worksheet has, by kind. A worksheet module registers its windows from a
// static initialiser in its windows/ folder, e.g.
//   const bool registered = WindowCatalogue::instance().setEdit("A1", "frmEditA1", makeEditA1);
// A family ("A85p1", serving "A85p1O", "A85p1P", ...) is one class with a window per item,
// told apart by caption:
//   WindowCatalogue::instance().setViewFamily("A85p1", "frmViewA85p1x", makeViewA85p1);
class WindowCatalogue {
public:
    static WindowCatalogue& instance();

    bool setEdit(const QString& item, const QString& className, WindowFactory create);
    bool setView(const QString& item, const QString& className, WindowFactory create);
    bool setEditFamily(const QString& prefix, const QString& className, WindowFactory create);
    bool setViewFamily(const QString& prefix, const QString& className, WindowFactory create);

    // The class that serves an item: the item code matched exactly (letter case counts),
    // else the family whose prefix begins it. Null when the item has no window of that kind.
    const WindowClass* find(WindowKind kind, const QString& item) const;

    struct State {
        std::map<QString, WindowClass> items[2];
        std::vector<std::pair<QString, WindowClass>> families[2];
    };
    // Tests register windows of their own and put the catalogue back afterwards.
    State snapshot() const { return state_; }
    void restore(State s) { state_ = std::move(s); }

private:
    State state_;
};

}  // namespace brevane
