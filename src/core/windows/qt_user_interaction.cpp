#include "core/windows/qt_user_interaction.h"

#include "core/db/database.h"
#include "core/windows/keys_after_sight.h"
#include "core/windows/modal_windows.h"
#include "core/windows/twips.h"

#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <vector>

namespace brevane {

namespace {

QPointer<QWidget>& boxesOver() {
    static QPointer<QWidget> window;
    return window;
}

std::vector<QMessageBox::StandardButton> buttonSet(int buttons) {
    using B = QMessageBox::StandardButton;
    switch (buttons & 7) {
    case 1: return {B::Ok, B::Cancel};
    case 2: return {B::Abort, B::Retry, B::Ignore};
    case 3: return {B::Yes, B::No, B::Cancel};
    case 4: return {B::Yes, B::No};
    case 5: return {B::Retry, B::Cancel};
    case 6: return {B::No, B::Cancel};
    default: return {B::Ok};
    }
}

QMessageBox::Icon iconOf(int buttons) {
    switch (buttons & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

std::unique_ptr<QMessageBox> QtUserInteraction::buildBox(const QString& prompt, int buttons, const QString& title,
                                                         QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title.isEmpty() ? QStringLiteral("Brevane 2088") : title);
    box->setText(prompt);
    box->setIcon(iconOf(buttons));
    const auto set = buttonSet(buttons);
    QMessageBox::StandardButtons all;
    for (auto b : set) all |= b;
    box->setStandardButtons(all);
    const size_t defaultIndex = static_cast<size_t>((buttons >> 8) & 3);
    box->setDefaultButton(set[defaultIndex < set.size() ? defaultIndex : 0]);
    // The box sizes itself to its text; its title, drawn by the window manager in a larger
    // face beside the title bar's buttons, would be cut. A row as wide as the whole title
    // keeps the box wide enough for it (no wider than the screen).
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins m = grid->contentsMargins();
        grid->addItem(new QSpacerItem(captionRoomWidth(box->windowTitle()) - m.left() - m.right(), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

int QtUserInteraction::answerCode(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok: return mb::Ok;
    case QMessageBox::Cancel: return mb::Cancel;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return mb::Yes;
    case QMessageBox::No: return mb::No;
    default: return mb::Cancel;
    }
}

QtUserInteraction::QtUserInteraction() { KeysAfterSight::watchKeys(); }

int QtUserInteraction::messageBox(const QString& prompt, int buttons, const QString& title) {
    QWidget* over = BoxesOver::window();
    if (over) {
        if (over->isMinimized()) over->showNormal();
        over->raise();
        over->activateWindow();
    }
    auto box = buildBox(prompt, buttons, title, over ? over : QApplication::activeWindow());
    RunModal(*box);
    // The preparer has had the word: what is tried next waits for a held file again.
    db::Database::allowHeldFileWaitAgain();
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked) {
        // Closed without a button: the box's escape answer, else its only or first button.
        const auto set = buttonSet(buttons);
        if (std::find(set.begin(), set.end(), QMessageBox::Cancel) != set.end()) return mb::Cancel;
        if (std::find(set.begin(), set.end(), QMessageBox::No) != set.end()) return mb::No;
        return answerCode(set.front());
    }
    return answerCode(box->standardButton(clicked));
}

BoxesOver::BoxesOver(QWidget* window) : previous_(boxesOver()) { boxesOver() = window; }

BoxesOver::~BoxesOver() { boxesOver() = previous_; }

QWidget* BoxesOver::window() {
    QWidget* w = boxesOver();
    return w && w->isVisible() ? w : nullptr;
}

void QtUserInteraction::beep() { QApplication::beep(); }

}  // namespace brevane
