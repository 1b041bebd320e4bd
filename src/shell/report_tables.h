#pragma once

#include "core/db/database.h"

#include <QString>

namespace brevane {

// What a file lacks of the tables every report file holds, as a sentence that names the file
// and what is missing; empty when it lacks nothing. Every command stands on the identity
// record's table, the registry, the cost-center list and worksheet A, each with every one of
// its fields, of the type the program gives it; and each worksheet or support table of the
// program that the registry lists as made has its table, with every field (of its type) that
// its make routine gives it, as the worksheet catalogue holds them.
QString MissingReportTables(db::Database& d);

// What a file holds against the rules the program gives its fields, as a sentence that names
// the file and the tables, fields and rows: rules that another program changed, else values
// that break them (a text or infinity in an amount field, a name too long or holding a line
// break); empty when it holds nothing of the kind. Every write of the program keeps those rules,
// so only another program can have written such a file. checked: the engine's check of the whole
// file just made (Database::checkWhole): where it evaluated every rule of the schema, once the
// rules are found to be the program's own, the values are read again only to name those it found
// breaking them.
QString BrokenFieldRules(db::Database& d, const db::Database::WholeCheck* checked = nullptr);

// What a file holds that no report of the program holds, though its fields keep their rules, as
// a sentence that names the file and what is wrong: an identity record without the end of the
// fiscal year; one number given to more than one cost center of the list (counted to two
// decimals, as the worksheets' rows and B's and B-1's columns are named after it); a key index the
// program makes unique over one field (ndxA, ndxG, ...) that another program made again so that
// it keeps no two rows apart. Empty when it holds nothing of the kind. For a file that has the
// tables every report file holds (MissingReportTables).
QString BrokenReportContent(db::Database& d);

}  // namespace brevane
