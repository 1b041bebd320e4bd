#pragma once

#include <QFont>
#include <QString>

class QLineEdit;
class QWidget;

namespace brevane {

// Twips (1440 to the logical inch) and the pixels of the screen: the window layer keeps
// its arithmetic in twips and converts here, once, when it sets or reads a geometry.
double twipsPerPixel();
int twipsToPixels(double twips);         // nearest pixel
int twipsToPixelsAtLeast(double twips);  // enough pixels to hold the twips (minimum sizes)
double pixelsToTwips(int pixels);

// The reference font of the windows: the application's default sans font, bold, 8.25 points.
QFont referenceFont();
// The program's font: the reference font's family at 8.25 points, not bold.
void ApplyProgramFont();
// The width of a text in the reference font, in twips.
double referenceTextWidth(const QString& text);

// The outer width in pixels a window needs for its whole caption to show in its title bar,
// beside the window manager's icon and buttons.
int captionRoomWidth(const QString& caption);
// The width in pixels of a text box that shows an entry of that many characters whole,
// even one of wide capitals.
int textBoxWidth(const QLineEdit* box, int characters);

}  // namespace brevane
