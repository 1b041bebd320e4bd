#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace brevane {

// Small builders of the controls that the program's dialogs lay out in twips.

// Sets a control's geometry from twips within its parent.
void placeTwips(QWidget* w, double left, double top, double width, double height);
// A push button in bold type with its object name and, when given, its tool tip.
QPushButton* boldButton(const QString& text, const char* name, QWidget* parent, const QString& tip = {});
// A label in bold type with its object name.
QLabel* boldLabel(const QString& text, const char* name, QWidget* parent);

}  // namespace brevane
