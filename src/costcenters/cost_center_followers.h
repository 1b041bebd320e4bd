#pragma once

#include "core/db/database.h"

#include <QString>

#include <functional>
#include <map>

namespace brevane {

// A worksheet whose tables keep more of the cost-center list than the rows the cost-center
// changes carry themselves (worksheets B and B-1: their "CC_" and "Recon_" columns, B-1's
// overrides and statistics links) registers what it does when the list changes, as it
// registers its make, calculate and print routines in the worksheet catalogue. The changes
// call these inside their own transaction without knowing the worksheet; any may be unset.
struct CostCenterFollower {
    // While the item is live:
    // Before anything moves: throws to refuse adding the cost center of that CostCenters row
    // (LineNum, CCName, CCType, StatLabel1, StatLabel2).
    std::function<void(const db::Row& costCenter)> refuseAdding;
    // Cost center x is in CostCenters; the rest of x's line has moved up by 0.01.
    std::function<void(double x)> added;
    // The number from becomes to, every reference with it (line 4 into component 4.01, and back).
    std::function<void(double from, double to)> renumbered;
    // Cost center x goes, its numbers summed into target when target > 0; the rest of x's line
    // moves down by 0.01.
    std::function<void(double x, double target)> deleted;
    std::function<void(double x, const QString& name)> renamed;

    // Whenever it is asked, the item live or not:
    // x's statistic labels are these now; true when the table changed with them.
    std::function<bool(double x, const db::Value& statLabel1, const db::Value& statLabel2)> labelled;
    // The list has changed under the worksheet (a deletion, line 4 divided or restored): it is
    // made again from CostCenters.
    std::function<void()> remake;
    // The change is committed: what the program keeps in memory of the table follows it.
    std::function<void()> settle;
};

// Registers what the item (its table's name) does; returns true, for a static initialiser.
bool RegisterCostCenterFollower(const QString& item, CostCenterFollower follower);

// Every registered follower, by item, in item order.
const std::map<QString, CostCenterFollower>& CostCenterFollowers();

}  // namespace brevane
