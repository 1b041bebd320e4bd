#include "core/windows/twips.h"

#include <QApplication>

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
