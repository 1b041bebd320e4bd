#include "core/windows/twips.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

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

QFont referenceFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
