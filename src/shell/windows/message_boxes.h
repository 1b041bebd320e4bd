#pragma once

#include "core/ports.h"

namespace brevane {

// Message boxes for the program's questions and notices, by the button codes the core uses.
class MessageBoxes : public UserInteraction {
public:
    int messageBox(const QString& prompt, int buttons, const QString& title) override;
    void beep() override;
};

}  // namespace brevane
