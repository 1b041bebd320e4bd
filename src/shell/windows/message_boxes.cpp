/*
 * Turns a numeric button code into a Qt message box and the answer back into a result code. One
 * number carries the icon, the button set and the default button in separate bits, which are
 * tested in turn. The list of choices then serves to add the buttons, to pick the default and to
 * translate the click. The call blocks until the box is answered.
 */
#include "shell/windows/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace brevane {

int MessageBoxes::messageBox(const QString& prompt, int buttons, const QString& title) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("Brevane 2088") : title);
    box.setText(prompt);
    switch (buttons & 0x70) {
    case mb::Critical: box.setIcon(QMessageBox::Critical); break;
    case mb::Question: box.setIcon(QMessageBox::Question); break;
    case mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case mb::Information: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int code;
    };
    std::vector<Choice> choices;
    switch (buttons & 7) {
    case mb::OkCancel: choices = {{QMessageBox::Ok, mb::Ok}, {QMessageBox::Cancel, mb::Cancel}}; break;
    case 3: choices = {{QMessageBox::Yes, mb::Yes}, {QMessageBox::No, mb::No}, {QMessageBox::Cancel, mb::Cancel}}; break;
    case mb::YesNo: choices = {{QMessageBox::Yes, mb::Yes}, {QMessageBox::No, mb::No}}; break;
    default: choices = {{QMessageBox::Ok, mb::Ok}}; break;
    }
    for (const auto& c : choices) box.addButton(c.button);
    // 512 makes the third button the default. A position past the end sets none: 512 with Yes and
    // No gives index 2 against a size of 2, and the default is left to Qt.
    const int defaultIndex = (buttons & mb::DefaultButton2) ? 1 : (buttons & 512) ? 2 : 0;
    if (defaultIndex < static_cast<int>(choices.size()))
        box.setDefaultButton(choices[static_cast<size_t>(defaultIndex)].button);
    box.exec();
    const auto* clicked = box.clickedButton();
    // button() returns the very object made for a standard button, so comparing pointers finds the
    // choice.
    for (const auto& c : choices)
        if (clicked == box.button(c.button)) return c.code;
    // Closed without a button: the cancel choice when there is one, else the first.
    for (const auto& c : choices)
        if (c.code == mb::Cancel || c.code == mb::No) return c.code;
    return choices.front().code;
}

void MessageBoxes::beep() { QApplication::beep(); }

}  // namespace brevane
