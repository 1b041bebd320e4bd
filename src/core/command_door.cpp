/*
 * Keeps one replaceable menu rule and asks it whether a command may start, once no long operation
 * is running.
 */
#include "core/command_door.h"

#include "core/long_operation.h"

#include <utility>

namespace brevane {

namespace {

MenuRule& menuRule() {
    static MenuRule rule;
    return rule;
}

}  // namespace

bool MenuRuleOffers(const QString& menuEntry, const QWidget* asking, QString* why) {
    // Calling an empty std::function would throw, so without a rule every entry passes and why
    // stays untouched.
    if (menuEntry.isEmpty() || !menuRule()) return true;
    return menuRule()(menuEntry, asking, why);
}

bool CommandMayStart(const QString& menuEntry) {
    if (LongOperationRunning()) return false;
    return MenuRuleOffers(menuEntry);
}

void SetMenuRule(MenuRule offersNow) { menuRule() = std::move(offersNow); }

}  // namespace brevane
