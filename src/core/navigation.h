#pragma once

#include <QString>

#include <functional>

namespace brevane {

// True for the worksheets that have no edit window (A-8-3 parts 2 to 4, A-8-4 parts 2 and
// 3, A-8-5 parts 2 to 4 of every therapy, B and S Part III): Next and Previous of an edit
// window pass over them.
bool HasNoEditWindow(const QString& item);

// The item code of the worksheet after (or, with previous, before) the one a window shows,
// in display-name order over every registered worksheet below level 900, killed ones
// included, passing over those without an edit window when the caption is an edit
// window's. The caption is the window's: "Edit Worksheet A1", "View Worksheet A85p1O".
// Empty when there is none. With open, the window of the caller's kind is opened for it
// through the installed opener.
QString NextWorksheet(const QString& caption, bool previous, bool open = false);

// Opens a worksheet window by kind ("Edit"/"View") and item code. The window layer
// installs it; until then NextWorksheet opens nothing.
using WorksheetOpener = std::function<void(const QString& kind, const QString& item)>;
WorksheetOpener& worksheetOpener();

// The tool tip of a Next or Previous button that leads to an item: "Open A-1 For Edit".
QString NavigationToolTip(const QString& caption, const QString& item);

}  // namespace brevane
