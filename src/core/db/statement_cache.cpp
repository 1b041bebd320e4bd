#include "core/db/statement_cache.h"

#include <sqlite3.h>

#include <iterator>

namespace brevane::db {

namespace {

// Statements longer than this are those over wide tables (B and B-1 with their cost-center
// columns): each is large once prepared, and most run once. Only the few used last are kept
// (a window's block of rows, read again and again as the preparer moves), so that the cache
// stays small.
constexpr qsizetype kLongestCachedStatement = 2000;

}  // namespace

sqlite3_stmt* StatementCache::take(const QByteArray& sql, bool& absent) {
    const auto it = index_.constFind(sql);
    absent = it == index_.constEnd();
    if (absent || (*it)->inUse) return nullptr;
    entries_.splice(entries_.begin(), entries_, *it);
    entries_.front().inUse = true;
    return entries_.front().stmt;
}

void StatementCache::keep(const QByteArray& sql, sqlite3_stmt* stmt) {
    const bool isLong = sql.size() > kLongestCachedStatement;
    size_t longKept = 0;
    if (isLong)
        for (const Entry& e : entries_) longKept += e.sql.size() > kLongestCachedStatement;
    if (entries_.size() >= kSize || longKept >= kLongKept) {
        // The least recently used statement that is not running makes room: a long one for a
        // long one.
        for (auto victim = std::prev(entries_.end());; --victim) {
            if (!victim->inUse &&
                (!isLong || longKept < kLongKept || victim->sql.size() > kLongestCachedStatement)) {
                sqlite3_finalize(victim->stmt);
                index_.remove(victim->sql);
                entries_.erase(victim);
                break;
            }
            if (victim == entries_.begin()) break;
        }
    }
    entries_.push_front({sql, stmt, true});
    index_.insert(sql, entries_.begin());
}

void StatementCache::giveBack(sqlite3_stmt* stmt) {
    for (auto& e : entries_)
        if (e.stmt == stmt) {
            e.inUse = false;
            break;
        }
}

void StatementCache::clear() {
    for (auto& e : entries_) sqlite3_finalize(e.stmt);
    entries_.clear();
    index_.clear();
}

}  // namespace brevane::db
