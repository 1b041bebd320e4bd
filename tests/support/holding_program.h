#pragma once

// Another program that holds a report file: a backup job or a database browser.

#include "core/db/database.h"

#include <QString>

#include <sqlite3.h>

#include <memory>

namespace brevane::test {

// Reads the file: a connection of its own with a read transaction open, which keeps every write
// of the program from being committed while reads go on.
class ReaderHoldingFile {
public:
    explicit ReaderHoldingFile(const QString& path) : d_(db::Database::openReport(path, db::Database::Mode::ReadOnly)) {
        d_->exec(QStringLiteral("BEGIN"));
        d_->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    }
    ~ReaderHoldingFile() { release(); }
    ReaderHoldingFile(const ReaderHoldingFile&) = delete;
    ReaderHoldingFile& operator=(const ReaderHoldingFile&) = delete;
    void release() {
        if (d_) d_->exec(QStringLiteral("COMMIT"));
        d_.reset();
    }

private:
    std::unique_ptr<db::Database> d_;
};

// Writes the file: a connection of its own with a write transaction open (as `sqlite3 X.CRF` and
// `BEGIN EXCLUSIVE;` hold it), which keeps the program from reading the file as well as from
// writing it.
class WriterHoldingFile {
public:
    explicit WriterHoldingFile(const QString& path) : d_(db::Database::openReport(path)) {
        d_->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~WriterHoldingFile() { release(); }
    WriterHoldingFile(const WriterHoldingFile&) = delete;
    WriterHoldingFile& operator=(const WriterHoldingFile&) = delete;
    void release() {
        if (d_) d_->exec(QStringLiteral("ROLLBACK"));
        d_.reset();
    }

private:
    std::unique_ptr<db::Database> d_;
};

// Takes the file for writing, which keeps the program from reading it as well, at the moment the
// program's connection starts a statement whose text holds `piece` while no transaction of its
// own is open: that statement and every one after it meet the file held, until release. A write
// outside a transaction runs in one of its own that has renewed the report's mark already: the
// file is then held for reading, which keeps that transaction from committing.
class WriterTakingFileAt {
public:
    WriterTakingFileAt(db::Database& watched, QString piece) : watched_(watched.handle()), piece_(std::move(piece)) {
        sqlite3_trace_v2(watched_, SQLITE_TRACE_STMT, &WriterTakingFileAt::traced, this);
    }
    ~WriterTakingFileAt() { release(); }
    WriterTakingFileAt(const WriterTakingFileAt&) = delete;
    WriterTakingFileAt& operator=(const WriterTakingFileAt&) = delete;

    bool taken() const { return taken_; }
    void release() {
        if (watched_) sqlite3_trace_v2(watched_, 0, nullptr, nullptr);
        watched_ = nullptr;
        if (other_) other_->exec(QStringLiteral("ROLLBACK"));
        other_.reset();
    }

private:
    static int traced(unsigned, void* self, void* statement, void*) {
        auto* w = static_cast<WriterTakingFileAt*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        const bool ownWrite = !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(statement)) &&
                              sqlite3_txn_state(w->watched_, "main") == SQLITE_TXN_WRITE &&
                              sqlite3_changes(w->watched_) > 0;
        if (w->taken_ || !sql || (sqlite3_get_autocommit(w->watched_) == 0 && !ownWrite) ||
            !QString::fromUtf8(sql).contains(w->piece_, Qt::CaseInsensitive))
            return 0;
        // Nothing may leave through the database's own callback: a file that cannot be taken
        // (a statement of the program still reading it) is not taken, and the test sees that.
        try {
            auto other = db::Database::openReport(QString::fromUtf8(sqlite3_db_filename(w->watched_, "main")));
            if (ownWrite) {
                other->exec(QStringLiteral("BEGIN"));
                other->scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            } else {
                other->exec(QStringLiteral("BEGIN EXCLUSIVE"));
            }
            w->other_ = std::move(other);
            w->taken_ = true;
        } catch (const std::exception&) {
        }
        return 0;
    }

    sqlite3* watched_;
    QString piece_;
    bool taken_ = false;
    std::unique_ptr<db::Database> other_;
};

}  // namespace brevane::test
