// What the files that define Database's members share and no caller of the layer needs: a field
// read into a Value, the words for a refusal whose cause stands beside the file, the text of a
// broken field rule, what counts as a write, and the prepared statement. Apart from database.h so
// that the callers of the layer, which include that, see none of them.
#pragma once

#include "core/db/database.h"
#include "core/db/engine_files.h"

#include <QString>

#include <sqlite3.h>

#include <memory>

namespace brevane::db {

template <class Call>
int Database::watched(Call&& call) {
    const EngineFailureCause cause;
    const int rc = call();
    failureErrno_ = rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : cause.of(rc);
    return rc;
}

// A field of the current row of a statement as a Value.
Value columnValue(sqlite3_stmt* st, int i);

// What follows the sentence of SidecarNotAFileText where the engine's failure to read or write
// the file has its cause beside it.
extern const QString kSidecarConsequence;

// True for a statement that writes rows or the schema: not one that begins or ends a
// transaction, a compaction or a setting.
bool writesRows(sqlite3_stmt* stmt);

// What a value that breaks a field's rule does, by the rule's name in its CHECK constraint.
QString brokenRuleText(const QString& rule);

// A statement ready to step: given back to the cache (reset, values cleared) or finalized
// when it goes out of scope. One that writes rows outside any transaction runs in one of its own
// (own), which finish() commits once the statement has run; undone when it goes out of scope
// before.
class Database::Statement {
public:
    Statement(Database& db, sqlite3_stmt* st, bool cached, std::unique_ptr<Transaction> own = {})
        : db_(db), st(st), cached_(cached), own_(std::move(own)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // The statement is reset before its transaction ends.
    ~Statement() {
        if (!released_) db_.release(st, cached_);
    }
    sqlite3_stmt* get() const { return st; }
    void finish() {
        if (!own_) return;
        db_.release(st, cached_);
        released_ = true;
        own_->commit();
    }

private:
    Database& db_;
    sqlite3_stmt* st;
    bool cached_;
    bool released_ = false;
    std::unique_ptr<Transaction> own_;
};

}  // namespace brevane::db
