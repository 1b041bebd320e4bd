#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace brevane {

// Window layout arithmetic. Every size here is in twips (1440 to the logical inch); the
// window layer converts to pixels once, when it applies a result.

// Rounds to the nearest whole number, a half going to the even neighbour (RoundHalfEven):
// whole(2.5) = 2, whole(3.5) = 4. The layout uses this; amounts use RoundHalfAway instead.
double whole(double x);

// What the layout of an edit or view window needs to know of it.
struct FormMetrics {
    bool minimized = false;
    bool maximized = false;
    double outerWidth = 0;
    double outerHeight = 0;
    double clientWidth = 0;
    double clientHeight = 0;
    double top = 0;
    double stripHeight = 0;               // the button strip at the bottom edge
    std::optional<double> previousWidth;  // picture buttons; none for windows without them
    std::optional<double> nextWidth;
};

struct ButtonPlace {
    double left = 0;
    double width = 0;
};

// The outcome of one layout run. When the window is below its minimum size, only the new
// outer width (or height) is given and nothing else is placed: the resize that follows
// runs the layout again.
struct FormLayout {
    enum class Action { Nothing, RaiseWidth, RaiseHeight, Place };
    Action action = Action::Nothing;
    double minimumWidth = 0;
    double newOuterWidth = 0;
    double newOuterHeight = 0;
    std::optional<double> newTop;  // set when the window was above the screen's top edge
    double gridHeight = 0;
    std::optional<double> previousLeft;
    std::optional<double> nextLeft;
    std::vector<ButtonPlace> buttons;  // the strip's buttons from left to right
};

// How the window system holds a width that was set (pixels, in twips); identity by default.
using WidthQuantizer = std::function<double(double)>;

// Edit window: five buttons (Add, Delete, Open View, Recalculate, Close) between the
// picture buttons; minimum width 7620 (+ both picture buttons), minimum height 1210.
FormLayout LayoutEditForm(const FormMetrics& m, const WidthQuantizer& reported = {});
// Edit window with a sixth button between Open View and Recalculate (B-1's StatLinks): the
// same minimum size, the buttons narrower.
FormLayout LayoutEditFormSixButtons(const FormMetrics& m, const WidthQuantizer& reported = {});
// View window: four buttons (Recalculate, Print, Open Edit, Close); minimum width 6810.
FormLayout LayoutViewForm(const FormMetrics& m, const WidthQuantizer& reported = {});

constexpr double kMinimumFormHeight = 1210;
constexpr double kMinimumStripHeight = 375;
constexpr double kMinimumRowHeight = 230;

// What FitFormToRows needs of a newly opened window.
struct FitInput {
    bool normalState = true;
    bool isEdit = false;       // the window's class name contains "edit", case ignored
    double outerHeight = 0;
    double gridHeight = 0;
    double rowHeight = 0;
    int headerLines = 1;
    double mainWindowTop = 0;
    double menuBarBottom = 0;  // the bottom edge of the main window's menu bar, kept uncovered
    double maxFormHeight = 0;  // MaxFormHeight of the working state
    long long rowCount = 0;
};

struct FitResult {
    bool apply = false;  // false for a window that is not in the normal state
    double top = 0;
    double height = 0;
};

// The top of a new window: 700 below the main window's top for an edit window, 1100 for a
// view window, and never above the bottom of the main window's menu bar.
double NewFormTop(bool isEdit, double mainWindowTop, double menuBarBottom);

// The top and outer height that give a new window room for its rows (at least four),
// cut to whole rows when it would reach below MaxFormHeight.
FitResult FitFormToRows(const FitInput& in);

// Measures a text in twips in the reference font (bold sans, 8.25 points).
using TextWidth = std::function<double(const QString&)>;

// The caption of a grid column: the caption wrapped into lines that fit the column's
// width, each centred by blanks and ended by a carriage return (character 13), padded
// with empty lines at the top to one less than the header lines, then the subtitle
// centred on the last line. Right-aligned columns get their padding on the right.
QString WrapColumnCaption(const TextWidth& measure, double columnWidth, bool rightAligned, int headerLines,
                          const QString& subtitle, const QString& caption);

}  // namespace brevane
