#pragma once

#include "core/db/database.h"

#include <QString>

namespace brevane {

// Worksheet B-1 (table B1): per cost center, the statistic of every general-service cost
// center, plus lines 65 "Negative Cost Center", 66 "Cost to be Allocated" and 67 "Unit Cost
// Multiplier". With it live the support tables of the allocation: B1X (per-cell overrides
// and exclusions) and StatLinks (statistics links).

// Makes B1X and StatLinks anew and empty, then B1 from the cost-center list: a "Recon_"
// column before the "CC_" column of each accumulated-cost cost center, Null above each
// column's own line and 0 from it down, unique index ndxB1 on CCNum. Rebuilds the column
// kinds and records "Make" for B1 with level 8. Expects no table B1 (its callers drop it);
// when one exists the make fails and leaves B1X and StatLinks as they were.
void MAKE_B1();

// Create the empty support tables and record "Make" with level 999; each expects its table absent.
void MAKE_B1X();
void MAKE_StatLinks();

// Kind codes of the B-1 statistic columns (ws().B1ColumnKinds, keyed by field index from 5).
enum B1ColumnKind {
    kB1Typed = 1,           // statistic typed in
    kB1LinkSource = 2,      // feeds at least one statistics link
    kB1LinkRecipient = 3,   // filled through a link
    kB1SourceAndRecipient = 4,
    kB1Recon = 5,           // a "Recon_" column
    kB1AccumulatedCost = 6, // the "CC_" column after a "Recon_" column
    kB1HasOverrides = 10,   // added when B1X holds a row for the column
};

// Rebuilds ws().B1ColumnKinds from B1, B1X and StatLinks, and keeps B1's fields they were worked
// out from (ws().B1ColumnFields). A table that is missing or cannot be read throws and leaves no
// kinds nor fields (those of before would no longer be true of the table).
void SetB1ColumnKinds();

// The heading of a general-service cost center's column, from a CostCenters row:
// "ColLabel1 ColLabel2 ColLabel3" followed by " ACCUM COST" for an accumulated-cost
// statistic, else by " StatLabel1 StatLabel2"; a Null label gives nothing, the blanks stay.
QString CCColumnHeading(const db::Row& costCenter);

}  // namespace brevane
