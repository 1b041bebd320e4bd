#include "costcenters/cost_center_followers.h"

#include <utility>

namespace brevane {

namespace {

std::map<QString, CostCenterFollower>& followers() {
    static std::map<QString, CostCenterFollower> all;
    return all;
}

}  // namespace

bool RegisterCostCenterFollower(const QString& item, CostCenterFollower follower) {
    followers()[item.toUpper()] = std::move(follower);
    return true;
}

const std::map<QString, CostCenterFollower>& CostCenterFollowers() { return followers(); }

}  // namespace brevane
