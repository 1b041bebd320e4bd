#pragma once

#include "core/db/database.h"

#include <QString>

namespace brevane {

// What a file lacks of the tables every report file holds, as a sentence that names the file
// and what is missing; empty when it lacks nothing. Every command stands on the identity
// record's table, the registry, the cost-center list and worksheet A, each with every one of
// its fields, of the type the program gives it; and each worksheet or support table of the
// program that the registry lists as made has its table.
QString MissingReportTables(db::Database& d);

}  // namespace brevane
