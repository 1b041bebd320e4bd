#include "costcenters/cost_center_followers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brevane;

// Every worksheet that holds cost-center rows follows a change of the list from its own folder,
// all of them in the one order the registry gives; an item the order does not know is refused.
TEST(CostCenterFollowers, EveryWorksheetWithCostCenterRowsFollowsInTheOneOrder) {
    QStringList items;
    for (const auto& [item, follower] : CostCenterFollowers()) items << item;
    EXPECT_EQ(items, QStringList({"A", "A1", "A3", "A31PB", "A82", "B", "B1", "C"}));
    EXPECT_THROW(RegisterCostCenterFollower(QStringLiteral("D"), {}), std::logic_error);
    EXPECT_EQ(CostCenterFollowers().size(), 8u);
}
