#pragma once

#include <QString>

namespace brevane {

// What worksheets B and B-1 do when the cost-center list changes, registered with the
// cost-center changes (cost_center_followers.h): B-1's rows, its "CC_" and "Recon_" columns,
// its overrides (B1X) and statistics links (StatLinks) follow every renumbering, and B is made
// again from the changed list.

// The B-1 part of an addition of cost center x, B made again after it: x's row, x's columns
// when x is general service, every later number of x's line and its references moved up by 0.01.
void AddCCToB1(double x);

// Adds the "Recon_" + n column before the "CC_" + n column of the table (n is 100 times the
// cost-center number), Null above the cost center's line and 0 from it down. Nothing happens
// when the column exists or the table has no "CC_" + n column.
void AddReconColumn(const QString& table, int n);

// Drops the "Recon_" + n column of a live table; nothing happens when it has none.
void DropReconColumn(const QString& table, int n);

// Drops worksheet B, records "Kill" for it and makes it again, in one transaction; a failure
// reaches the caller, whose change it undoes.
void RemakeWorksheetB(const QString& item = QStringLiteral("B"));

}  // namespace brevane
