#pragma once

class QAction;
class QMenu;
class QModelIndex;
class QTableView;

namespace brevane {

// Opens a list of choices that belongs to a cell of a grid (a type of control, a provider type,
// a statistic basis) where the preparer is looking, however it was asked for: a click on the
// cell's button, F4 or Alt+Down, a key typed on the cell, or a message that leads to it. It
// opens just below the cell, as a drop-down list does, or just above it where the screen has no
// room below, and stays whole on the screen. The choice the cell holds (current, when it is
// given and can be taken), else the first choice that can be taken, is made current, so that
// Enter takes it and the arrow keys move from it.
void PopupAtCell(QMenu* list, const QTableView* view, const QModelIndex& cell, QAction* current = nullptr);

}  // namespace brevane
