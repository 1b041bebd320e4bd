/*
 * Gives a SQLite connection a set of scalar functions for use inside SQL. Each callback reads its
 * arguments through argText or toValue, or straight from SQLite, computes with Qt or the standard
 * math library, and hands the answer back on the context. Most callbacks return Null for a Null
 * first argument before doing anything else. The table near the end pairs names and argument
 * counts with callbacks, and registerSqlFunctions walks it once per connection. The callbacks
 * share no mutable state.
 */
#include "core/db/sqlfunctions.h"

#include "core/helpers.h"
#include "core/rounding.h"

#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace brevane::db {

namespace {

// The text call must come before the byte count: it may convert the value to UTF-8, and the count
// then describes that converted text. A Null argument gives an empty string.
QString argText(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

bool isNullArg(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because b is destroyed on return.
    sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// Whole-number results stay whole numbers; other results are doubles.
void resultNumber(sqlite3_context* ctx, double d) {
    // The bound lies below 2^53, so whole doubles under it are exact and the cast cannot overflow;
    // NaN and infinity fail the test and go out as doubles.
    if (std::fabs(d) < 9.0e15 && d == std::trunc(d))
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(ctx, d);
}

Value toValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
    case SQLITE_NULL: return {};
    default: return Value(argText(v));
    }
}

void fnInt(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    // Floor goes towards minus infinity: -2.5 gives -3, where Fix gives -2.
    resultNumber(c, std::floor(toValue(a[0]).toDouble()));
}
void fnFix(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    resultNumber(c, std::trunc(toValue(a[0]).toDouble()));
}
void fnSgn(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    const double d = toValue(a[0]).toDouble();
    sqlite3_result_int(c, d > 0 ? 1 : (d < 0 ? -1 : 0));
}
void fnUCase(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    resultText(c, argText(a[0]).toUpper());
}
void fnLCase(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    resultText(c, argText(a[0]).toLower());
}
void fnLen(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    sqlite3_result_int(c, static_cast<int>(argText(a[0]).size()));
}
void fnMid(sqlite3_context* c, int n, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    // Positions count from 1, and a start below 1 or Null (read as 0) becomes 1. Mid('abcdef', 2,
    // 3) takes mid(1, 3), "bcd". A negative length is raised to 0, since QString::mid would take
    // -1 as "to the end".
    const int start = std::max(1, sqlite3_value_int(a[1]));
    const QString s = argText(a[0]);
    resultText(c, n > 2 ? s.mid(start - 1, std::max(0, sqlite3_value_int(a[2]))) : s.mid(start - 1));
}
void fnInStr(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0]) || isNullArg(a[1])) return sqlite3_result_null(c);
    // indexOf gives -1 when nothing matches, so adding 1 yields 0 for absent and a position from 1
    // otherwise: 'B' in 'abc' gives 2.
    sqlite3_result_int(c, static_cast<int>(argText(a[0]).indexOf(argText(a[1]), 0, Qt::CaseInsensitive) + 1));
}
void fnVal(sqlite3_context* c, int, sqlite3_value** a) {
    // The leading number of a text, 0 when there is none.
    const QString s = argText(a[0]).trimmed();
    // "-12.5kg" stops at the k and gives -12.5; "1e3" gives 1, as exponents are not scanned. Null
    // arrives as empty text and gives 0.
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) ++i;
    while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.'))) ++i;
    resultNumber(c, s.left(i).toDouble());
}
void fnCDbl(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    // Stays a real even when whole, unlike resultNumber, so a division on it in SQL is not an
    // integer division.
    sqlite3_result_double(c, toValue(a[0]).toDouble());
}
void fnCStr(sqlite3_context* c, int, sqlite3_value** a) {
    if (isNullArg(a[0])) return sqlite3_result_null(c);
    resultText(c, toValue(a[0]).toString());
}
void fnNz(sqlite3_context* c, int n, sqlite3_value** a) {
    // Passes the value through with its SQLite type unchanged.
    if (!isNullArg(a[0])) return sqlite3_result_value(c, a[0]);
    if (n > 1) return sqlite3_result_value(c, a[1]);
    sqlite3_result_int(c, 0);
}
void fnRoundHalfAway(sqlite3_context* c, int, sqlite3_value** a) {
    const Value r = RoundHalfAway(toValue(a[0]), sqlite3_value_int(a[1]));
    if (r.isNull()) return sqlite3_result_null(c);
    sqlite3_result_double(c, r.toDouble());
}

// 1 when any of its arguments is no finite number (a text, a blob, infinity), else 0: the test
// of a row's number fields in one call, without a comparison and a jump for each field.
void fnAnyNoFiniteNumber(sqlite3_context* c, int n, sqlite3_value** a) {
    for (int i = 0; i < n; ++i) {
        const int type = sqlite3_value_type(a[i]);
        // A text counts even if it looks like a number: (1, '2') gives 1, while (1, NULL, 2.5)
        // gives 0.
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) return sqlite3_result_int(c, 1);
        if (type == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(a[i]))) return sqlite3_result_int(c, 1);
    }
    sqlite3_result_int(c, 0);
}

struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

// SQLite picks a function by name and argument count, so Mid and Nz have a row per count;
// callbacks index their arguments relying on these counts. -1 accepts any number.
const Fn kFunctions[] = {
    {"Int", 1, fnInt},     {"Fix", 1, fnFix},       {"Sgn", 1, fnSgn},     {"UCase", 1, fnUCase},
    {"LCase", 1, fnLCase}, {"Len", 1, fnLen},       {"Mid", 2, fnMid},     {"Mid", 3, fnMid},       {"InStr", 2, fnInStr},   {"Val", 1, fnVal},     {"CDbl", 1, fnCDbl},
    {"CStr", 1, fnCStr},   {"Nz", 1, fnNz},         {"Nz", 2, fnNz},       {"RoundHalfAway", 2, fnRoundHalfAway},
    {"AnyNoFiniteNumber", -1, fnAnyNoFiniteNumber},
};

}  // namespace

void registerSqlFunctions(sqlite3* db) {
    // Every one of these computes its result from its arguments alone and touches nothing
    // else: deterministic, and innocuous, the only kind the schema of a report file may call.
    for (const auto& f : kFunctions)
        sqlite3_create_function_v2(db, f.name, f.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   f.fn, nullptr, nullptr, nullptr);
}

}  // namespace brevane::db
