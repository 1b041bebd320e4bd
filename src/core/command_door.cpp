#include "core/command_door.h"

#include "core/long_operation.h"

#include <utility>

namespace brevane {

namespace {

std::function<bool(const QString&)>& menuRule() {
    static std::function<bool(const QString&)> rule;
    return rule;
}

}  // namespace

bool CommandMayStart(const QString& menuEntry) {
    if (LongOperationRunning()) return false;
    if (menuEntry.isEmpty() || !menuRule()) return true;
    return menuRule()(menuEntry);
}

void SetMenuRule(std::function<bool(const QString& entry)> offersNow) { menuRule() = std::move(offersNow); }

}  // namespace brevane
