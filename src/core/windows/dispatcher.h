#pragma once

#include <QString>

class QWidget;

namespace brevane {

// Opening, finding and reloading the worksheet windows by kind ("edit" in any letter case,
// anything else meaning view) and item code.

// Brings the window forward and reloads it, or creates, places and shows it.
void OpenWorksheetForm(const QString& kind, const QString& item);
// Creates the window of that kind for the item and shows it (a family class always makes
// a new one; any other class shows its one window, made when it is not loaded). An item
// without such a window gets the "Unknown worksheet requested" message and no window.
QWidget* LoadWorksheetForm(const QString& kind, const QString& item);
// The open window of that kind and item, the most recently loaded first; null when none.
QWidget* FindWorksheetForm(const QString& kind, const QString& item);
// Places and sizes a worksheet window just made and shown: below the main window, as high as
// its rows need and the screen allows, as wide as its columns, centred.
void PlaceNewWorksheetForm(QWidget* window, bool edit);
// Moves a window that reaches beyond the available area of its screen back inside it, made
// no larger than the area; every window is kept so as it opens.
void KeepWindowOnScreen(QWidget* window);
// Moves a window of the main window's that the window manager placed over the main window's
// menu bar down to just below it, so that the menus stay within reach.
void KeepBelowMainMenuBar(QWidget* window);
// Reloads the open window of that kind and item, if any; a failure leaves it as it was.
void RefreshWorksheetForm(const QString& kind, const QString& item);
// Reloads every open window bound to the report that reloads (SetGrd): the view windows, and
// with includeEdit the edit windows as well.
void RefreshOpenForms(bool includeEdit);
// The outer width in twips of the window when maximised, from the available area of its
// screen; sets MaxFormHeight. The window itself is not resized.
double MeasureMaximizedForm(QWidget* window);

// Runs a window's SetGrd, if it has one; false when it has none or it failed.
bool ReloadWindow(QWidget* window);

}  // namespace brevane
