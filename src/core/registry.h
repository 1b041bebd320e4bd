#pragma once

#include "core/db/schema.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brevane {

// The registry of worksheets (table Worksheets): one row per worksheet or support table,
// with its calculation level, display name and the times of what was last done to it.

// Creates the registry table with its own row. Runs first when a report file is made.
void MAKE_Worksheets();
// The fields and index of the registry table.
db::TableSchema SchemaOfWorksheets();

// Records an action for an item: "Make" (level = calculation level), "Calc" (level = the
// calculation's error count), "Chng", "Save", "Prnt", "Kill". Words are matched exactly;
// an unregistered item with any word but "Make" only beeps. Every making and ending of a
// worksheet is recorded here, and their order never rests on the clock: "Kill" stamps at
// least a second after the row's MakeDate, "Make" at least a second after its KillDate, so a
// worksheet killed is dead and one made is live whatever the clock reads.
void EditWorksheets(const QString& item, const QString& action, int level = 0);

// The name shown for an item code: A1 -> "A-1", A31pB -> "A-31  Part-B",
// A85p1O -> "A-85  Occupational  Part-1", Sp4 -> "S  Part-4".
QString WorksheetDisplayName(const QString& code);

// True when the table exists and has a live registry row. A table that exists without one
// is deleted (it was killed and not made again, or the registry never knew it).
bool TableIsLive(const QString& name);

// The SQL condition of a live registry row.
inline const char* kLiveRowCondition = "(KillDate <= MakeDate OR KillDate IS NULL)";

// The worksheets every report file of the fiscal years the program opens holds from its making
// on, in the order a new report makes them (A and S Part I first, before the preparer fills in
// S Part I). The parts of A-8-3 to A-8-5, made only for fiscal years that began before 1999,
// are not among them.
const QStringList& WorksheetsEveryReportHas();

// The calculation level an item is made with, from the table of items; empty for an
// unknown item. Support tables have 999.
std::optional<int> RegisteredCalcLevel(const QString& item);

// Where an item stands among the worksheets that hold cost-center rows, in the order a change
// of the cost-center list is carried into them (A first, C last; costcenters/
// cost_center_followers.h); empty for any other item.
std::optional<int> CostCenterFollowerPlace(const QString& item);

}  // namespace brevane
