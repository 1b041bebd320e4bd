#include "core/windows/twips.h"

#include <QApplication>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace brevane {

double twipsPerPixel() {
    const QScreen* s = QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips / twipsPerPixel())); }

int twipsToPixelsAtLeast(double twips) { return static_cast<int>(std::ceil(twips / twipsPerPixel() - 1e-9)); }

double pixelsToTwips(int pixels) { return pixels * twipsPerPixel(); }

void ApplyProgramFont() {
    // The windows are laid out in twips for a small sans font; Liberation Sans has the widths
    // of the sans fonts they were drawn for, the system's sans stands in where it is absent.
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (QFontDatabase::hasFamily(QStringLiteral("Liberation Sans"))) f.setFamily(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(8.25);
    QApplication::setFont(f);
}

QFont referenceFont() {
    QFont f = QApplication::font();
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    f.setPointSizeF(8.25);
    return f;
}

double referenceTextWidth(const QString& text) {
    static const QFontMetricsF metrics(referenceFont());
    return metrics.horizontalAdvance(text) * twipsPerPixel();
}

}  // namespace brevane

namespace brevane {

int captionRoomWidth(const QString& caption) {
    // Window managers draw captions in a bold face a little larger than the program's text;
    // the icon and the three buttons of the title bar take about eight text heights.
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPointSizeF(std::max(f.pointSizeF(), 8.25) * 1.25);
    const QFontMetrics fm(f);
    return fm.horizontalAdvance(caption) + 8 * fm.height();
}

int textBoxWidth(const QLineEdit* box, int characters) {
    const QFontMetrics fm(box->font());
    const int text = fm.horizontalAdvance(QString(characters, QLatin1Char('W')));
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    const QMargins m = box->textMargins();
    // The line edit keeps a small margin of its own on either side of the text.
    const QSize contents(text + m.left() + m.right() + 4, fm.height());
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, box).width() + 2;
}

}  // namespace brevane
