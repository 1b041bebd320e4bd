/*
 * Places a menu against the visible part of a grid cell, opens it and then picks the entry that is
 * active at the start.
 */
#include "core/windows/cell_list.h"

#include <QMenu>
#include <QScreen>
#include <QTableView>

#include <algorithm>

namespace brevane {

void PopupAtCell(QMenu* list, const QTableView* view, const QModelIndex& cell, QAction* current) {
    if (!list || !view) return;
    const QWidget* viewport = view->viewport();
    // A cell scrolled partly out of sight is taken as far as it shows; one out of sight
    // altogether as the top of the grid.
    QRect at = view->visualRect(cell).intersected(viewport->rect());
    if (at.isEmpty()) at = QRect(viewport->rect().topLeft(), QSize(1, 1));
    // QRect::bottom is the last row of pixels inside the cell, so the list starts one below it.
    const QPoint below = viewport->mapToGlobal(QPoint(at.left(), at.bottom() + 1));
    const QPoint above = viewport->mapToGlobal(at.topLeft());

    list->ensurePolished();
    const QSize size = list->sizeHint();
    const QScreen* screen = view->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(below, size);
    QPoint pos = below;
    // On a screen 1080 high, a list of 200 under a cell spanning 980 to 1000 would end past the
    // edge, so it opens at 780.
    if (pos.y() + size.height() > room.bottom() + 1 && above.y() - size.height() >= room.top())
        pos.setY(above.y() - size.height());
    // A list larger than the screen starts at the left or top edge; the inner max keeps the bounds
    // in order for std::clamp.
    pos.setX(std::clamp(pos.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    pos.setY(std::clamp(pos.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    // popup returns at once, so the active entry is set while the list is open.
    list->popup(pos);

    const auto takes = [](const QAction* a) { return a->isEnabled() && a->isVisible() && !a->isSeparator(); };
    if (current && list->actions().contains(current) && takes(current)) {
        list->setActiveAction(current);
        return;
    }
    for (QAction* a : list->actions())
        if (takes(a)) {
            list->setActiveAction(a);
            break;
        }
}

}  // namespace brevane
