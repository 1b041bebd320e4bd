/*
 * Holds the registered window classes by kind, exact item codes in a map and family prefixes in a
 * list. The setters fill these, and find tries the map before the list.
 */
#include "core/windows/window_catalogue.h"

namespace brevane {

WindowKind windowKindOf(const QString& kind) {
    return kind.compare(QLatin1String("edit"), Qt::CaseInsensitive) == 0 ? WindowKind::Edit : WindowKind::View;
}

QString windowKindWord(WindowKind kind) {
    return kind == WindowKind::Edit ? QStringLiteral("Edit") : QStringLiteral("View");
}

WindowCatalogue& WindowCatalogue::instance() {
    // Built on the first call, so static initialisers in other source files can register in any
    // order.
    static WindowCatalogue c;
    return c;
}

// The setters write these indices as literals; both must agree.
static int slot(WindowKind k) { return k == WindowKind::Edit ? 0 : 1; }

bool WindowCatalogue::setEdit(const QString& item, const QString& className, WindowFactory create) {
    // Registering an item again replaces its earlier class.
    state_.items[0][item] = WindowClass{className, std::move(create), false};
    return true;
}

bool WindowCatalogue::setView(const QString& item, const QString& className, WindowFactory create) {
    state_.items[1][item] = WindowClass{className, std::move(create), false};
    return true;
}

bool WindowCatalogue::setEditFamily(const QString& prefix, const QString& className, WindowFactory create) {
    state_.families[0].emplace_back(prefix, WindowClass{className, std::move(create), true});
    return true;
}

bool WindowCatalogue::setViewFamily(const QString& prefix, const QString& className, WindowFactory create) {
    state_.families[1].emplace_back(prefix, WindowClass{className, std::move(create), true});
    return true;
}

const WindowClass* WindowCatalogue::find(WindowKind kind, const QString& item) const {
    const int s = slot(kind);
    auto it = state_.items[s].find(item);
    if (it != state_.items[s].end()) return &it->second;
    const WindowClass* best = nullptr;
    // The longest prefix wins: with "A8" and "A85p1", "A85p1O" gets "A85p1", but "A85p1" itself
    // gets "A8", since an item must be longer than the prefix. Equal prefixes keep the first
    // registered.
    qsizetype bestLength = -1;
    for (const auto& [prefix, cls] : state_.families[s])
        if (item.startsWith(prefix) && item.size() > prefix.size() && prefix.size() > bestLength) {
            best = &cls;
            bestLength = prefix.size();
        }
    return best;
}

}  // namespace brevane
