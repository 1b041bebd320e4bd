// The statements a connection keeps prepared for reuse, by their SQL text, the one used last
// first: a statement is compiled once per connection however often it runs.
#pragma once

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <list>

struct sqlite3_stmt;

namespace brevane::db {

class StatementCache {
public:
    // The most statements kept, and of them the most that are long (those over the wide tables).
    static constexpr size_t kSize = 128;
    static constexpr size_t kLongKept = 4;

    StatementCache() = default;
    // Finalizes every statement kept.
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement kept for the text, now running and first in line; null when none is kept
    // (absent is then true) or the one kept is running already (a statement used again from inside
    // its own run, which is compiled afresh for that use and not kept).
    sqlite3_stmt* take(const QByteArray& sql, bool& absent);
    // Keeps a statement just compiled for the text, running, first in line: the least recently
    // used one that is not running is finalized to make room (a long one for a long one).
    void keep(const QByteArray& sql, sqlite3_stmt* stmt);
    // A statement kept is no longer running (reset by its user).
    void giveBack(sqlite3_stmt* stmt);
    void clear();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        QByteArray sql;
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    // SQLite prepares a statement again by itself when the schema has changed since it was
    // prepared, so a statement kept always runs against the tables as they are now.
    std::list<Entry> entries_;
    QHash<QByteArray, std::list<Entry>::iterator> index_;
};

}  // namespace brevane::db
