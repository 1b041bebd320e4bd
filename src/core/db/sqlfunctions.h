#pragma once

struct sqlite3;

namespace brevane::db {

// Registers on a connection the functions that the worksheet queries use inside SQL:
// Int, Fix, Sgn, UCase, LCase, Len, Mid, InStr, Val, CDbl, CStr, Nz and RoundHalfAway.
// IIf and Trim are SQLite's own iif and trim; Left and Right are keywords in SQLite, so
// queries use substr, and IsNull(x) becomes x IS NULL.
void registerSqlFunctions(sqlite3* db);

}  // namespace brevane::db
