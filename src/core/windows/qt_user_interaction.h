#pragma once

#include "core/ports.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>

class QWidget;

namespace brevane {

// Message boxes for the core's questions, in the style of the button codes the core passes:
// the button set (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
// 5 Retry/Cancel, 6 No/Cancel), the icon (16 critical, 32 question, 48 exclamation,
// 64 information) and the default button (256 the second, 512 the third). A box without a
// title of its own carries the application title.
// A box shows the preparer why what they typed was not taken: it takes no key typed before the
// preparer can have seen it, and says where typing that went on across it stopped (RunModal).
class QtUserInteraction : public UserInteraction {
public:
    QtUserInteraction();
    int messageBox(const QString& prompt, int buttons, const QString& title) override;
    void beep() override;

    // The box a call would show, not yet shown.
    static std::unique_ptr<QMessageBox> buildBox(const QString& prompt, int buttons, const QString& title,
                                                 QWidget* parent = nullptr);
    // The answer code of a button: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
    static int answerCode(QMessageBox::StandardButton button);
};

// While one lives, every message box is shown over that window, brought to the front first,
// rather than over whichever window happens to be active: a window that refuses a command
// started elsewhere (Exit from the main window) is in front with its reason. They nest.
class BoxesOver {
public:
    explicit BoxesOver(QWidget* window);
    ~BoxesOver();
    BoxesOver(const BoxesOver&) = delete;
    BoxesOver& operator=(const BoxesOver&) = delete;
    // The window boxes are shown over now; null when none is named.
    static QWidget* window();

private:
    QPointer<QWidget> previous_;
};

}  // namespace brevane
