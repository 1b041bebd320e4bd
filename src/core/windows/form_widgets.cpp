/*
 * Turns twip geometry into pixels and builds bold buttons and labels, which belong to the parent
 * passed in and still need placing by the caller.
 */
#include "core/windows/form_widgets.h"

#include "core/windows/twips.h"

#include <QLabel>
#include <QPushButton>

namespace brevane {

namespace {

void embolden(QWidget* w) {
    // Works on a copy of the control's current font, so family and size stay as they are.
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

}  // namespace

void placeTwips(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QPushButton* boldButton(const QString& text, const char* name, QWidget* parent, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    // The name, read as Latin-1, is what findChild looks up.
    b->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) b->setToolTip(tip);
    embolden(b);
    return b;
}

QLabel* boldLabel(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    embolden(l);
    return l;
}

}  // namespace brevane
