/*
 * Keeps the callbacks that worksheets register for cost-center changes, sorted by place, so that
 * callers can run them in a fixed order.
 */
#include "costcenters/cost_center_followers.h"

#include "core/registry.h"

#include <algorithm>
#include <stdexcept>

namespace brevane {

namespace {

std::vector<std::pair<QString, CostCenterFollower>>& followers() {
    // Created on first use, so it exists even when another file's static initialiser registers
    // first.
    static std::vector<std::pair<QString, CostCenterFollower>> all;
    return all;
}

}  // namespace

bool RegisterCostCenterFollower(const QString& item, CostCenterFollower follower) {
    const auto place = CostCenterFollowerPlace(item);
    if (!place) throw std::logic_error("No place among the cost-center followers is known for item " + item.toStdString());
    auto& all = followers();
    const auto at = std::find_if(all.begin(), all.end(), [&](const auto& f) { return *CostCenterFollowerPlace(f.first) >= *place; });
    // One entry per place: registering again replaces the callbacks.
    if (at != all.end() && *CostCenterFollowerPlace(at->first) == *place)
        at->second = std::move(follower);
    else
        all.emplace(at, item.toUpper(), std::move(follower));
    return true;
}

const std::vector<std::pair<QString, CostCenterFollower>>& CostCenterFollowers() { return followers(); }

}  // namespace brevane
