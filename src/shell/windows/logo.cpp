/*
 * Paints a square badge on a transparent pixmap, scaling the border, the corners and the lettering
 * with the side length asked for.
 */
#include "shell/windows/logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace brevane {

QPixmap FennrowLogo(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor(0, 51, 153));
    g.setColorAt(1, QColor(0, 102, 204));
    p.setBrush(g);
    // Integer division gives a border of 3 at size 128 and 1 at 64; below 40 it gives 0, which is
    // raised to 1.
    p.setPen(QPen(QColor(0, 0, 102), qMax(1, size / 40)));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 8.0, size / 8.0);
    QFont f(QStringLiteral("Serif"));
    f.setBold(true);
    f.setPixelSize(size * 11 / 20);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, -size / 12, size, size), Qt::AlignCenter, QStringLiteral("FS"));
    QFont s = f;
    // At size 48 the division gives 5, raised to 6.
    s.setPixelSize(qMax(6, size / 9));
    p.setFont(s);
    p.drawText(QRect(0, size * 2 / 3, size, size / 4), Qt::AlignCenter, QStringLiteral("2088"));
    return pm;
}

}  // namespace brevane
