#pragma once

#include "core/db/database.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace brevane {

// Every worksheet whose tables hold cost-center rows or references registers in its own folder
// what it does when the cost-center list changes, as it registers its make, calculate and
// print routines in the worksheet catalogue. The cost-center changes change the list and call
// these inside their own transaction without knowing the worksheets or their tables; any may
// be unset.
// Each is empty unless set, so that a worksheet names only what it does.
struct CostCenterFollower {
    // While the item is live:
    // Before anything moves: throws to refuse adding the cost center of that CostCenters row
    // (LineNum, CCName, CCType, StatLabel1, StatLabel2).
    std::function<void(const db::Row& costCenter)> refuseAdding = {};
    // Cost center x is in CostCenters; the rest of x's line has moved up by 0.01.
    std::function<void(double x)> added = {};
    // The number from becomes to, every reference with it (line 4 into component 4.01, and back).
    std::function<void(double from, double to)> renumbered = {};
    // Cost center x goes, its numbers summed into target when target > 0; the rest of x's line
    // moves down by 0.01. CostCenters still holds x and target.
    std::function<void(double x, double target)> deleted = {};
    std::function<void(double x, const QString& name)> renamed = {};

    // Whenever it is asked, the item live or not:
    // x's statistic labels are these now; true when the table changed with them.
    std::function<bool(double x, const db::Value& statLabel1, const db::Value& statLabel2)> labelled = {};
    // The list has changed under the worksheet (a deletion, line 4 divided or restored): it is
    // made again from CostCenters.
    std::function<void()> remake = {};
    // The change is committed: what the program keeps in memory of the table follows it. A
    // failure keeps nothing of what it kept before, and is told (SettleFollowers).
    std::function<void()> settle = {};
};

// Registers what the item (its table's name) does; returns true, for a static initialiser.
// The item's place among the followers is the one the registry gives it
// (CostCenterFollowerPlace); an item without one is a fault of the program.
bool RegisterCostCenterFollower(const QString& item, CostCenterFollower follower);

// Every registered follower with its item (upper case), in the order of CostCenterFollowerPlace.
const std::vector<std::pair<QString, CostCenterFollower>>& CostCenterFollowers();

}  // namespace brevane
