#pragma once

#include "core/db/database.h"

#include <QString>

namespace brevane {

// The cost centers every list holds, which Open's upgrade puts back into the list of a file made
// by an earlier version (whose worksheets may hold their rows already).
inline constexpr int kLinesEveryListHolds[] = {1, 2, 7, 9, 10};

// What a file lacks of the tables every report file holds, as a sentence that names the file
// and what is missing; empty when it lacks nothing. Every command stands on the identity
// record's table, the registry, the cost-center list and worksheet A, each with every one of
// its fields, of the type the program gives it; and each worksheet or support table of the
// program that the registry lists as made has its table, with every field (of its type) that
// its make routine gives it, as the worksheet catalogue holds them.
QString MissingReportTables(db::Database& d);

// What a file holds against the rules the program gives its fields, as a sentence that names
// the file and the tables, fields and rows: its text in an encoding other than UTF-8, rules that
// another program changed, else values that break them (a text or infinity in an amount field, a
// name too long or holding a line break, a text that is no UTF-8); empty when it holds nothing of
// the kind. Every write of the program keeps those rules, so only another program can have
// written such a file. checked: the engine's check of the whole file just made
// (Database::checkWhole), whose values that break a rule are named where the field-rule pass
// names none.
QString BrokenFieldRules(db::Database& d, const db::Database::WholeCheck* checked = nullptr);

// What a file holds that no report of the program holds, though its fields keep their rules, as
// a sentence that names the file, the table and the line: more than one identity record, or one
// without the end of the fiscal year; a cost center of the list with no line number, or on a line
// other than its number; one number given to more than one cost center of the list (counted to two
// decimals, as the worksheets' rows and B's and B-1's columns are named after it); a key index the
// program makes unique over one field (ndxA, ndxG, ...) that another program made again so that
// it keeps no two rows apart, or dropped while two rows share a key; a row of a live worksheet
// whose rows follow the cost-center list (A, B, B-1, C) on a line that neither a cost center of
// the list nor the worksheet itself has, on a line twice, or with another cost center's number; or
// such a worksheet without the row of a cost center of the list that it holds a row for (the
// worksheet named as the preparer knows it, "B-1", and the cost center). Empty when it holds
// nothing of the kind. For a file that has the tables every report file
// holds (MissingReportTables).
QString BrokenReportContent(db::Database& d);

// Makes again, in one transaction, each key index of the program's (ndxA, ndxG, ...) that a file
// lacks, over the field its make routine makes it over, where no two rows of the table share a
// key (BrokenReportContent refuses a file where two do). Nothing for a file that lacks none.
void MakeMissingKeyIndexes(db::Database& d);

}  // namespace brevane
