#include "support/db_test_support.h"

#include <sqlite3.h>

namespace brevane::test {

size_t CachedStatements(const db::Database& d) {
    size_t n = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(d.handle(), nullptr); st; st = sqlite3_next_stmt(d.handle(), st)) ++n;
    return n;
}

}  // namespace brevane::test
