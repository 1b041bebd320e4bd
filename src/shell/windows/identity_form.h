#pragma once

// The form the two identity dialogs share (Create A New Cost Report File and Change Provider
// Information): each entry box beside its bold, right-aligned label, the buttons in a row below,
// and a fixed size wide enough for the whole caption and the longest facility name allowed.

#include <QString>

#include <initializer_list>
#include <utility>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace brevane {

// An entry box named for the window tests and the dispatcher; maxLength 0 leaves it unlimited.
QLineEdit* IdentityBox(QWidget* parent, const char* name, int maxLength, bool centred);

void LayOutIdentityForm(QDialog* dialog, std::initializer_list<std::pair<const char*, QLineEdit*>> rows,
                        QLineEdit* facilityName, std::initializer_list<QPushButton*> buttons);

}  // namespace brevane
