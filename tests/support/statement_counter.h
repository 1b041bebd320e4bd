#pragma once

// Counts the statements a connection runs whose SQL text contains a given piece, for tests
// that a routine reads something once rather than again and again.

#include "core/db/database.h"

#include <QString>

#include <sqlite3.h>

namespace brevane::test {

class StatementCounter {
public:
    // Counts, while it lives, the statements run on the connection whose text contains the
    // piece (case ignored). A cached statement counts each time it starts running again.
    StatementCounter(db::Database& d, QString piece) : db_(d.handle()), piece_(std::move(piece)) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
    }
    ~StatementCounter() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    int count() const { return count_; }

private:
    static int traced(unsigned, void* self, void* statement, void*) {
        auto* c = static_cast<StatementCounter*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql && QString::fromUtf8(sql).contains(c->piece_, Qt::CaseInsensitive)) ++c->count_;
        return 0;
    }

    sqlite3* db_;
    QString piece_;
    int count_ = 0;
};

}  // namespace brevane::test
