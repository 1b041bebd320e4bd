#include "core/db/database.h"

#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/file_hold.h"
#include "core/db/report_mark.h"
#include "core/db/same_content.h"
#include "core/db/sqlfunctions.h"
#include "core/db/table_records.h"
#include "core/files/file_kinds.h"
#include "core/files/sidecars.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include <sys/stat.h>

namespace brevane::db {

namespace {

QString lastError(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// An amount is a finite number. The fields' rules take any real number, infinity too (and the
// engine stores a result that is no number at all as Null), so a statement that writes is given
// none: infinity would reach the calculations, the prints and the ECR file as "inf".
void refuseNoFiniteNumber(sqlite3_stmt* st, double v) {
    if (std::isfinite(v) || sqlite3_stmt_readonly(st)) return;
    throw DbError(QStringLiteral("A value to be written is %1, which is no finite number: no field of a report takes "
                                 "it, so it was not written.")
                      .arg(std::isnan(v) ? QStringLiteral("not a number at all")
                           : v > 0       ? QStringLiteral("infinity")
                                         : QStringLiteral("minus infinity")));
}

void bindValue(sqlite3* db, sqlite3_stmt* st, int i, const Value& v) {
    int rc;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, i);
    } else if (v.isInteger()) {
        rc = sqlite3_bind_int64(st, i, v.toInt());
    } else if (v.isDouble()) {
        refuseNoFiniteNumber(st, v.toDouble());
        rc = sqlite3_bind_double(st, i, v.toDouble());
    } else {
        // No text of a report holds a NUL character; SQLite's text functions would stop at it.
        if (v.toString().contains(QChar(0)))
            throw DbError(QStringLiteral("A text holds a NUL character, which no field takes."));
        const QByteArray b = v.toString().toUtf8();
        rc = sqlite3_bind_text(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw DbError(QStringLiteral("Cannot bind a value: ") + lastError(db), rc);
}

Value columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(st, i));
    case SQLITE_NULL: return {};
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return Value(QString::fromUtf8(t, sqlite3_column_bytes(st, i)));
    }
    }
}

// Statements longer than this are those over wide tables (B and B-1 with their cost-center
// columns): each is large once prepared, and most run once. Only the few used last are kept
// (a window's block of rows, read again and again as the preparer moves), so that the cache
// stays small.
constexpr qsizetype kLongestCachedStatement = 2000;

// True when the database header marks WAL journal mode.
bool headerMarksWal(const QString& path) {
    const FileBytes head = ReadFileBytes(path, 0, 100);
    const std::optional<DatabaseHeader> header = head.bytes ? DatabaseHeader::of(*head.bytes) : std::nullopt;
    return header && header->marksWal();
}

// What follows is read and changed on the thread that runs the commands alone: connections
// apart, the only ones made on another thread, never wait and never read it.
int busyTimeout = Database::kDefaultBusyTimeoutMs;
Database::HeldFileWait heldFileWait;
// The operations under way (HeldFileWaitOnce), the outermost first: its wait is theirs.
std::vector<Database::HeldFileWaitOnce*>& operations() {
    static std::vector<Database::HeldFileWaitOnce*> live;
    return live;
}
// Looks that do not wait (HeldFileNotAwaited) are going on.
int notAwaitedDepth = 0;

}  // namespace

void Database::setBusyTimeoutMs(int ms) { busyTimeout = ms; }
int Database::busyTimeoutMs() { return busyTimeout; }

Database::HeldFileWait Database::setHeldFileWait(HeldFileWait shown) {
    std::swap(shown, heldFileWait);
    return shown;
}

Database::HeldFileWaitOnce::HeldFileWaitOnce() { operations().push_back(this); }

Database::HeldFileWaitOnce::~HeldFileWaitOnce() {
    auto& live = operations();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void Database::allowHeldFileWaitAgain() {
    if (!operations().empty()) operations().front()->spent_ = false;
}

Database::HeldFileNotAwaited::HeldFileNotAwaited() { ++notAwaitedDepth; }

Database::HeldFileNotAwaited::~HeldFileNotAwaited() { --notAwaitedDepth; }

QString Database::heldFileCause(const QString& path) {
    return QStringLiteral("the file %1 is in use by another program (a backup or a database browser, for instance), "
                          "which held it longer than Brevane 2088 waits")
        .arg(path);
}

QString Database::heldFileText(const QString& path) {
    QString text = heldFileCause(path);
    text[0] = text[0].toUpper();
    return text + QStringLiteral(".  Nothing was changed.  Try again once that program has let the file go.");
}

EngineCode ReadEngineCode(int code) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return EngineCode::Held;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:  // a journal beside a file, which a reader cannot play back
    case SQLITE_PERM:
    case SQLITE_INTERRUPT: return EngineCode::Unreadable;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return EngineCode::Damaged;
    default: return EngineCode::Other;
    }
}

QString DamagedFileText(const QString& path, const QString& problems) {
    return QStringLiteral("The cost report file %1 is damaged (%2).").arg(path, problems);
}

QString UseABackupText() { return QStringLiteral("  Open a backup of the report, or a copy of it kept elsewhere."); }

bool DbError::heldByAnotherProgram() const { return ReadEngineCode(code_) == EngineCode::Held; }

// SQLite's own busy timeout, step for step (short sleeps that grow to a tenth of a second,
// until the set time has passed), with the wait shown at each step. The windows are only
// painted meanwhile, never given events to run: an event could start work that uses this
// connection, which is inside its own statement.
int Database::waitWhileHeld(void* self, int count) {
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int kSteps = static_cast<int>(std::size(kDelays));
    auto* d = static_cast<Database*>(self);
    // A connection apart runs beside the windows: the waits of the commands' thread are not its own.
    if (d->apart_) return 0;
    HeldFileWaitOnce* operation = operations().empty() ? nullptr : operations().front();
    if ((operation && operation->spent_) || notAwaitedDepth > 0) return 0;
    int delay = count < kSteps ? kDelays[count] : kDelays[kSteps - 1];
    const int waited = count < kSteps ? kTotals[count] : kTotals[kSteps - 1] + delay * (count - (kSteps - 1));
    if (waited + delay > d->busyTimeoutMs_) {
        delay = d->busyTimeoutMs_ - waited;
        if (delay <= 0) {
            if (operation) operation->spent_ = true;
            return 0;
        }
    }
    if (heldFileWait.waiting) {
        d->waitShown_ = true;
        try {
            heldFileWait.waiting(d->path_, (d->busyTimeoutMs_ - waited + 999) / 1000);
        } catch (...) {
            // Showing the wait is no reason to stop it.
        }
    }
    sqlite3_sleep(delay);
    return 1;
}

int Database::step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    endWaitShown();
    return rc;
}

void Database::endWaitShown() {
    if (!waitShown_) return;
    waitShown_ = false;
    if (heldFileWait.over) {
        try {
            heldFileWait.over();
        } catch (...) {
        }
    }
}

QString SidecarNotAFileText(const QString& file, const QString& consequence) {
    for (const QString& name : SidecarNames(file)) {
        if (const QString kind = NonFileKindAt(name); !kind.isEmpty())
            return QStringLiteral("%1 stands beside %2 and is %3, not a file; ").arg(name, file, kind) +
                   QString(consequence).replace(QLatin1String("%2"), file);
    }
    return {};
}

QString describeIntegrityProblems(const QStringList& problems) {
    // The engine names up to a hundred problems, some over several lines: a message shows a few,
    // each on one line.
    constexpr qsizetype kShown = 3;
    QStringList shown;
    for (qsizetype i = 0; i < problems.size() && i < kShown; ++i)
        shown << problems[i].simplified().remove(QStringLiteral("*** in database main *** "));
    QString text = shown.join(QStringLiteral("; "));
    if (problems.size() > kShown)
        text += QStringLiteral("; and %1 more problem%2")
                    .arg(problems.size() - kShown)
                    .arg(problems.size() - kShown == 1 ? QString() : QStringLiteral("s"));
    return text;
}

namespace {

// Where something that is not a file stands under a name the engine keeps beside the file, the
// engine's failure to read or write it says nothing of the cause ("disk I/O error").
const QString kSidecarConsequence = QStringLiteral(
    "the database engine takes it for part of %2, which can be neither read nor written while it stands there.  "
    "Move it away, then try again.");

}  // namespace

QString Database::failureText(const QString& raw, int code) const {
    if (code == SQLITE_READONLY_DBMOVED) {
        // Without its folder the file cannot be put back where it was.
        if (!QFileInfo(QFileInfo(path_).absolutePath()).isDir())
            return QStringLiteral("The report file %1 was deleted with its folder while it was open, so nothing more "
                                  "can be written to it.  Save As writes what is open, with everything written so "
                                  "far, to another folder.")
                .arg(path_);
        return QStringLiteral("The report file %1 was deleted, moved or replaced while it was open, so nothing more "
                              "can be written to it.  Close writes what is open, with everything written so far, back "
                              "to its path, or beside a file that now stands there.")
            .arg(path_);
    }
    switch (ReadEngineCode(code)) {
    case EngineCode::Held: return heldFileText(path_);
    case EngineCode::Unreadable:
        if (const QString text = SidecarNotAFileText(path_, kSidecarConsequence); !text.isEmpty()) return text;
        break;
    // Pages that fail as they are read (damage a worn disk does beneath every program): the file
    // is damaged, and the preparer is told what to do.
    case EngineCode::Damaged: return DamagedFileText(path_, raw) + UseABackupText();
    case EngineCode::Other: break;
    }
    return describeSqliteError(raw);
}

const Value& Row::operator[](const QString& name) const {
    for (int k = 0; k < names_->size(); ++k)
        if (names_->at(k).compare(name, Qt::CaseInsensitive) == 0) return values_.at(static_cast<size_t>(k));
    throw DbError(QStringLiteral("Field %1 is not in the result.").arg(name));
}

namespace {

// What a value that breaks a field's rule does, by the rule's name in its CHECK constraint
// ("len40"): "is longer than 40 characters".
QString brokenRuleText(const QString& rule) {
    if (rule.startsWith(QLatin1String("len"))) return QStringLiteral("is longer than %1 characters").arg(rule.mid(3));
    if (rule == QLatin1String("zerolen")) return QStringLiteral("is empty text, which the field does not allow");
    if (rule == QLatin1String("int16")) return QStringLiteral("is not a whole number from -32768 to 32767");
    if (rule == QLatin1String("int32")) return QStringLiteral("is not a whole number from -2147483648 to 2147483647");
    if (rule == QLatin1String("bool")) return QStringLiteral("is not True or False");
    if (rule == QLatin1String("number")) return QStringLiteral("is not a number");
    if (rule == QLatin1String("finite")) return QStringLiteral("is no finite number");
    if (rule == QLatin1String("date")) return QStringLiteral("is not a date");
    if (rule == QLatin1String("ctrl")) return QStringLiteral("holds a line break, a tab or another control character");
    if (rule == QLatin1String("utf8")) return QStringLiteral("is no text in UTF-8, the encoding of every text of a report");
    return QStringLiteral("is not allowed");
}

}  // namespace

QString describeSqliteError(const QString& raw) {
    static const QRegularExpression checkRe(
        QStringLiteral("CHECK constraint failed: ([^.:\\s]+)\\.([^:]+):(\\w+)"));
    auto m = checkRe.match(raw);
    if (m.hasMatch()) {
        const QString table = m.captured(1), field = m.captured(2), rule = m.captured(3);
        return QStringLiteral("The value for field %1 of table %2 %3.").arg(field, table, brokenRuleText(rule));
    }
    static const QRegularExpression nnRe(QStringLiteral("NOT NULL constraint failed: ([^.\\s]+)\\.(\\S+)"));
    m = nnRe.match(raw);
    if (m.hasMatch())
        return QStringLiteral("The field %1 of table %2 must have a value.").arg(m.captured(2), m.captured(1));
    static const QRegularExpression uqRe(QStringLiteral("UNIQUE constraint failed: ([^.\\s]+)\\.(\\S+)"));
    m = uqRe.match(raw);
    if (m.hasMatch())
        return QStringLiteral("Table %1 already has a row with this %2.").arg(m.captured(1), m.captured(2));
    return raw;
}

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

Database::Database(sqlite3* db, QString path, bool readOnly) : db_(db), path_(std::move(path)), readOnly_(readOnly) {}

Database::~Database() {
    // Its companion may still speak to the connection as it goes.
    companion_.reset();
    endWaitShown();
    clearStatementCache();
    if (db_) sqlite3_close_v2(db_);
}

void Database::clearStatementCache() {
    for (auto& e : cache_) sqlite3_finalize(e.stmt);
    cache_.clear();
    cacheIndex_.clear();
}

sqlite3_stmt* Database::compile(const QByteArray& s, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    // Compiling reads the schema, which may wait for the file.
    const int rc = sqlite3_prepare_v2(db_, s.constData(), static_cast<int>(s.size()), &st, nullptr);
    endWaitShown();
    if (rc != SQLITE_OK) {
        const QString raw = lastError(db_);
        const int code = sqlite3_extended_errcode(db_);
        switch (ReadEngineCode(code)) {
        case EngineCode::Unreadable:
            if (const QString text = SidecarNotAFileText(path_, kSidecarConsequence); !text.isEmpty())
                throw SidecarNotAFile(text, code, path_);
            break;
        // Another program's hold, and a damaged file, are no fault of the statement.
        case EngineCode::Held:
        case EngineCode::Damaged: throw DbError(failureText(raw, code), code, path_);
        case EngineCode::Other: break;
        }
        throw DbError(QStringLiteral("%1 (in: %2)").arg(describeSqliteError(raw), sql), sqlite3_errcode(db_));
    }
    if (!st) throw DbError(QStringLiteral("Empty statement: %1").arg(sql));
    return st;
}

void Database::release(sqlite3_stmt* st, bool cached) {
    if (!cached) {
        sqlite3_finalize(st);
        return;
    }
    // Reset at once: a statement left part-way holds its read of the file open.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (auto& e : cache_)
        if (e.stmt == st) {
            e.inUse = false;
            break;
        }
}

std::unique_ptr<Database> Database::openRaw(const QString& path, int flags, bool apart) {
    sqlite3* h = nullptr;
    const QByteArray p = QFile::encodeName(path);
    // A connection is used by the thread that opened it and no other, so SQLite need not lock
    // it at every call (a wide row written back binds a value per cell).
    const int rc = sqlite3_open_v2(p.constData(), &h, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = h ? lastError(h) : QStringLiteral("out of memory");
        if (h) sqlite3_close_v2(h);
        throw DbError(QStringLiteral("Cannot open %1: %2").arg(path, msg), rc);
    }
    sqlite3_extended_result_codes(h, 1);
    auto db = std::unique_ptr<Database>(new Database(h, path, (flags & SQLITE_OPEN_READONLY) != 0));
    db->apart_ = apart;
    db->setUp();
    return db;
}

void Database::setUp() {
    // Durability. A report is one file that a preparer copies, mails and keeps: the file at its
    // path must be the whole report after every commit, after a crash and after Close. The
    // connection therefore keeps SQLite's rollback journal ("delete": a commit is finished in the
    // file itself, and a crash leaves a hot journal that the next open plays back) with full
    // sync, rather than WAL, where committed work lives in a "-wal" file beside the report until
    // a checkpoint, so that a copy of the report file alone could lack it. The cost of the
    // syncs is kept low by committing whole operations, not single statements: a make, a
    // calculation run, a cost-center change and the whole new-report build are one
    // transaction each. The journal mode is not set here (it is the default, and setting it
    // could write to a file that is about to be refused); a test checks it.
    sqlite3_exec(db_, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    // The engine runs a connection in WAL journal mode on its own when it finds a "-wal" file
    // beside the file, or the file's header marked WAL by another program. What such a "-wal"
    // holds is read and checked, and written into the file only by writeWalIntoFile once it is
    // found sound; never merely because a connection closes (a file refused stays as it was).
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Every write puts the connection back into the rollback journal first; a commit that still
    // lands in a "-wal" (another program switched the file in that instant) is written into the
    // file at once.
    sqlite3_wal_hook(db_, &Database::walCommitted, this);
    // Deleted content is overwritten where that costs no extra writes; the pages a dropped
    // table frees are not, which made every remake of the wide allocation tables write them
    // twice. The compaction at Close leaves no free page in the file a preparer passes on.
    sqlite3_exec(db_, "PRAGMA secure_delete = FAST", nullptr, nullptr, nullptr);
    // The page cache holds a whole change until its commit. A cache too small for the change makes
    // the engine write changed pages into the file before the commit, each time first syncing the
    // journal, so that one calculation asked for a dozen syncs and more. The largest report the
    // cost-center rules allow is about 27 MB, and its largest changes (the first calculation, a
    // cost-center change that makes B-1 again beside the old one) write up to as much again: 64 MB
    // holds them whole, so that a command syncs only at its commits, and keeps the report's pages
    // from one command to the next instead of reading them from the file again. The engine takes
    // the memory only as pages are used (a report of the default list takes about 1 MB of it),
    // and the bound keeps a file grown past anything the program makes from taking the machine's
    // memory: a change larger than that is written to the file before its end, safely, as before.
    sqlite3_exec(db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // The engine's copies of the pages a statement or a nested transaction changes (so that it can
    // be undone alone, within the whole change) are kept in memory, as for a database in memory,
    // instead of in a temporary file: a calculation at the largest report wrote some 70 MB of
    // them through the system. They go when the statement or nested transaction ends; the journal
    // that makes a change all or nothing on the disk stays a file beside the report.
    sqlite3_exec(db_, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // A report file may come from elsewhere: its schema (triggers, views, CHECK constraints)
    // may only call functions that cannot do harm.
    sqlite3_exec(db_, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    // A connection apart is told at once that another program holds the file: the work is then
    // done on the report's own connection, which waits.
    busyTimeoutMs_ = apart_ ? 0 : busyTimeout;
    if (!apart_) sqlite3_busy_handler(db_, &Database::waitWhileHeld, this);
    registerSqlFunctions(db_);
    // The mark against which changes by other connections and programs are told.
    try {
        versionAtOpen_ = versionSeen_ = dataVersion();
        schemaSeen_ = scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    } catch (const DbError& e) {
        // A file that cannot be read is refused by whoever opened it, without a second wait.
        unreadable_ = e;
    }
}

std::int64_t Database::dataVersion() { return scalar(QStringLiteral("PRAGMA data_version")).toInt(); }

bool Database::changedByOthers() { return dataVersion() != versionAtOpen_; }

bool Database::readsThroughWal() {
    // Asked of the engine directly: the question is no write, whatever the statement's kind.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA main.journal_mode", -1, &st, nullptr) != SQLITE_OK) fail(QString());
    const int rc = step(st);
    const bool wal = rc == SQLITE_ROW &&
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                             .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) fail(QString());
    return wal;
}

[[noreturn]] void Database::refuseWalKept() const {
    throw WalKeptByAnotherProgram(
        QStringLiteral("Another program keeps the report file %1 in SQLite's WAL journal mode and has it open: "
                       "what Brevane 2088 wrote now would stand only in %1-wal beside it, not in the report file.  "
                       "Nothing was written.  Close that program, then try again.")
            .arg(path_),
        SQLITE_BUSY, path_);
}

bool Database::writeWalIntoFile() {
    if (readOnly_ || !readsThroughWal()) return false;
    // A "-wal" longer than its header holds at least one changed page.
    const bool held = QFileInfo(WalOf(path_)).size() > 32;
    const std::int64_t before = dataVersion();
    // Leaving WAL journal mode writes every page of the "-wal" into the file and removes the
    // "-wal" and its "-shm"; the engine does it only when no other connection has the file open
    // (another program's stays in WAL journal mode until it lets go), and tells that at once, so
    // the wait for a held file is made here.
    for (int count = 0;; ++count) {
        QString mode;
        const int rc = sqlite3_exec(
            db_, "PRAGMA main.journal_mode = DELETE",
            [](void* out, int, char** values, char**) {
                *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
                return 0;
            },
            &mode, nullptr);
        if (rc == SQLITE_OK && mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0) break;
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
            endWaitShown();
            fail(QString());
        }
        if (!waitWhileHeld(this, count)) {
            endWaitShown();
            refuseWalKept();
        }
    }
    endWaitShown();
    ownWritesInWal_ = false;
    // The connection's own step is no other program's change: marks that were current stay so.
    const std::int64_t after = dataVersion();
    if (versionSeen_ == before) versionSeen_ = after;
    if (versionAtOpen_ == before) versionAtOpen_ = after;
    return held;
}

void Database::keepWritesInFile() {
    if (readOnly_) return;
    // The engine takes up a "-wal" that came, or the WAL mark another program gave the header,
    // only as a read begins.
    dataVersion();
    writeWalIntoFile();
}

int Database::walCommitted(void* self, sqlite3* db, const char* name, int) {
    auto* d = static_cast<Database*>(self);
    int log = 0, written = 0;
    // The engine lets the hook write the "-wal" into the file once the commit is done; the wait
    // for other programs' reads is the connection's own.
    const int rc = sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_FULL, &log, &written);
    d->ownWritesInWal_ = rc != SQLITE_OK || written < log;
    // The commit stands whatever became of this: an error here would call it failed.
    return SQLITE_OK;
}

bool Database::isReportFile(const QString& path, QString* why) {
    auto refuse = [&](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    auto notAFile = [&](const QString& kind) {
        return refuse(QStringLiteral("%1 is %2, not a file, so it cannot be a Brevane 2088 cost report file.")
                          .arg(path, kind));
    };
    if (!QFileInfo::exists(path)) return refuse(QStringLiteral("The file %1 does not exist.").arg(path));
    // A pipe or a device is refused before it is opened: reading one can wait forever.
    if (const QString kind = NonRegularFileKind(path); !kind.isEmpty()) return notAFile(kind);
    // Opened without waiting, and looked at again once open, in case the name was given to a
    // pipe in between; through the hold on the file where one lives.
    const FileBytes read = ReadFileBytes(path, 0, 100);
    if (!read.notAFile.isEmpty()) return notAFile(QStringLiteral("no regular file"));
    if (!read.bytes) return refuse(QStringLiteral("The file %1 cannot be read.").arg(path));
    const std::optional<DatabaseHeader> header = DatabaseHeader::of(*read.bytes);
    if (!header) return refuse(QStringLiteral("The file %1 is not a Brevane 2088 cost report file.").arg(path));
    if (header->applicationId != static_cast<quint32>(kApplicationId))
        return refuse(QStringLiteral("The file %1 is a database of another program, not a Brevane 2088 cost "
                                     "report file.")
                          .arg(path));
    if (header->formVersion() > kUserVersion)
        return refuse(QStringLiteral("The file %1 was written by a newer version of Brevane 2088.").arg(path));
    // The file format versions the engine needs to write and to read the file: 1 for the rollback
    // journal, 2 for WAL. A later format is one this engine may not write (its first write fails as
    // "attempt to write a readonly database") or cannot read at all.
    if (const int format = std::max(header->writeVersion, header->readVersion); format > 2)
        return refuse(QStringLiteral("The file %1 was changed by a program whose database engine writes a newer file "
                                     "format (version %2) than the engine of Brevane 2088 can write, so it cannot be "
                                     "worked on.  It is not opened, and is left as it is: open a copy of the report "
                                     "kept elsewhere.")
                          .arg(path)
                          .arg(format));
    return true;
}

std::unique_ptr<Database> Database::createReport(const QString& path) {
    if (QFileInfo::exists(path)) throw DbError(QStringLiteral("The file %1 already exists.").arg(path));
    auto db = openRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->makeReport();
    return db;
}

std::unique_ptr<Database> Database::createReportInEmptyFile(const QString& path) {
    const QFileInfo f(path);
    if (!f.isFile() || f.size() != 0) throw DbError(QStringLiteral("The file %1 is not empty.").arg(path));
    auto db = openRaw(path, SQLITE_OPEN_READWRITE);
    // The file is the maker's alone until it is whole, and synced then, once, before it takes a
    // name anyone reads: the engine's own syncs of it would protect nothing, from the marks on.
    db->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    db->makeReport();
    return db;
}

std::unique_ptr<Database> Database::inMemoryCopy(Database& source) {
    auto db = openRaw(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* b = sqlite3_backup_init(db->db_, "main", source.db_, "main");
    if (!b) db->fail(QStringLiteral("copy into memory"));
    sqlite3_backup_step(b, -1);
    if (sqlite3_backup_finish(b) != SQLITE_OK) db->fail(QStringLiteral("copy into memory"));
    return db;
}

std::unique_ptr<Database> Database::openReport(const QString& path, Mode mode) {
    return openReport(path, mode, true);
}

std::unique_ptr<Database> Database::openOwnReport(const QString& path, Mode mode) {
    return openReport(path, mode, false);
}

std::unique_ptr<Database> Database::openReport(const QString& path, Mode mode, bool lookForForeignObjects) {
    QString why;
    if (!isReportFile(path, &why)) throw NotAReportFile(why);
    // A reader leaves nothing beside the file it reads. SQLite reads a file in WAL mode only
    // through a "-wal" and a "-shm" file it makes beside it (or, told the file cannot change,
    // without the locks that keep another program's writes from being read half-way). A file
    // opened before it is known as the program's own is only read, whatever the mode.
    if ((mode == Mode::ReadOnly || !lookForForeignObjects) && headerMarksWal(path))
        throw WalJournalFile(QStringLiteral("The file %1 is in SQLite's WAL journal mode, which another program set "
                                            "(Brevane 2088 keeps a report file in one file, with a rollback "
                                            "journal).  Reading it would leave a \"-wal\" and a \"-shm\" file "
                                            "beside it, so it is not read; it is left as it is.  Open it in Brevane "
                                            "2088 first: Open writes what it holds into one file again.")
                                 .arg(path));
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    auto db = openRaw(path, flags);
    // Reading the schema makes sure the file is a whole database before anyone relies on it.
    QStringList foreign;
    try {
        if (db->unreadable_) throw *db->unreadable_;
        db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (lookForForeignObjects) foreign = db->foreignSchemaObjects();
    } catch (const DbError& e) {
        // A file another program holds may well be a report file; it is only in use.
        if (e.heldByAnotherProgram()) throw;
        throw NotAReportFile(QStringLiteral("The file %1 cannot be read as a cost report file: %2").arg(path, e.message()),
                             e.code());
    }
    if (!foreign.isEmpty())
        throw ForeignSchema(QStringLiteral("The file %1 holds database objects that Brevane 2088 does not make: %2.  "
                                           "Another program has added them, and they would run with Brevane 2088's "
                                           "own work on the report, so the file is not opened; it is left as it is.")
                                .arg(path, foreign.join(QStringLiteral(", "))));
    return db;
}

namespace {

// A trigger or view of the schema that the program does not make.
struct ForeignObject {
    QString type, name, table;
};

std::vector<ForeignObject> foreignObjectsOf(Database& d) {
    std::vector<ForeignObject> foreign;
    // An index over an expression, or over the rows that meet a condition: the program makes
    // neither, and the engine works such an expression out at every write of the table, which it
    // may fail ("integer overflow") whatever the write.
    for (const auto& r : d.query(QStringLiteral(
             "SELECT m.name, m.tbl_name FROM sqlite_master AS m WHERE m.type = 'index' AND m.sql IS NOT NULL AND "
             "(EXISTS (SELECT 1 FROM pragma_index_xinfo(m.name) AS x WHERE x.cid = -2) OR EXISTS (SELECT 1 FROM "
             "pragma_index_list(m.tbl_name) AS l WHERE l.name = m.name AND l.partial <> 0)) ORDER BY m.name")))
        foreign.push_back({QStringLiteral("index"), r[0].toString(), r[1].toString()});
    QHash<QString, QSet<QString>> allowed;  // by table: the trigger texts the program makes for it
    for (const auto& r : d.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                "WHERE type IN ('trigger', 'view') ORDER BY type, name"))) {
        const QString type = r[0].toString(), name = r[1].toString(), table = r[2].toString();
        if (type == QLatin1String("view")) {
            foreign.push_back({type, name, table});
            continue;
        }
        if (!allowed.contains(table)) {
            QSet<QString>& texts = allowed[table];
            for (const auto& f : d.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table})) {
                const FieldSpec spec = FieldSpec::fromDeclared(f[0].toString(), f[1].toString(), false);
                if (spec.type != FieldType::Currency) continue;
                for (const QString& sql : currencyTriggerSql(table, spec)) texts.insert(sql);
            }
        }
        if (!allowed.value(table).contains(r[3].toString())) foreign.push_back({type, name, table});
    }
    return foreign;
}

}  // namespace

QStringList Database::foreignSchemaObjects() {
    QStringList foreign;
    for (const ForeignObject& o : foreignObjectsOf(*this))
        foreign << (o.type == QLatin1String("view") ? QStringLiteral("view \"%1\"").arg(o.name)
                                                    : QStringLiteral("%1 \"%2\" on table %3").arg(o.type, o.name, o.table));
    return foreign;
}

QStringList Database::dropForeignSchemaObjectsSql() {
    QStringList sql;
    for (const ForeignObject& o : foreignObjectsOf(*this))
        sql << QStringLiteral("DROP %1 %2").arg(o.type.toUpper(), quoteIdent(o.name));
    return sql;
}

QStringList Database::changedFieldRules() {
    QStringList changed;
    const Rows tables = query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT "
                                             "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    for (const auto& t : tables) {
        // The table's text as this layer writes it: "CREATE TABLE", the quoted name and the
        // definitions of its fields (adding a field and renaming the table keep that form). The
        // text is walked field by field, so that the field whose rules differ is named.
        const QString table = t[0].toString(), sql = t[1].toString();
        const QString head = QStringLiteral("CREATE TABLE ") + quoteIdent(table) + QStringLiteral(" (");
        qsizetype at = head.size();
        QString differs = sql.startsWith(head) ? QString() : QStringLiteral("table %1").arg(table);
        for (const auto& f :
             query(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"), {table})) {
            if (!differs.isEmpty()) break;
            if (at > head.size()) {
                if (QStringView(sql).mid(at, 2) != QLatin1String(", ")) break;
                at += 2;
            }
            const FieldSpec field = FieldSpec::fromDeclared(f[0].toString(), f[1].toString(), f[2].toInt() != 0);
            const QString definition = columnDefinitionSql(table, field);
            const qsizetype end = at + definition.size();
            // The definition, and nothing more of the field's own after it.
            if (QStringView(sql).mid(at, definition.size()) != definition ||
                (end < sql.size() && sql.at(end) != QLatin1Char(',') && sql.at(end) != QLatin1Char(')')))
                differs = QStringLiteral("table %1, field %2").arg(table, f[0].toString());
            at = end;
        }
        if (differs.isEmpty() && QStringView(sql).mid(at) != QLatin1String(")"))
            differs = QStringLiteral("table %1").arg(table);
        if (!differs.isEmpty()) changed << differs;
    }
    return changed;
}

void Database::refuseSchemaChangedOutside(bool wholeSchema) {
    if (checkingSchema_) return;
    const QScopedValueRollback<bool> done(checkingSchema_, true);
    const std::int64_t version = dataVersion();
    // The whole schema is looked at whenever another program changed anything since the file
    // was opened; else only what changed since the last look.
    if (version == versionSeen_ && !(wholeSchema && version != versionAtOpen_)) return;
    const std::int64_t schema = scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    if (schema != schemaSeen_ || wholeSchema) {
        if (const QStringList foreign = foreignSchemaObjects(); !foreign.isEmpty())
            throw ForeignSchema(QStringLiteral("The report file %1 now holds database objects that Brevane 2088 does not "
                                               "make: %2.  Another program added them while the report was open, and "
                                               "they would run with Brevane 2088's own work on it, so Brevane 2088 "
                                               "writes nothing more to it and leaves it as it is.")
                                    .arg(path_, foreign.join(QStringLiteral(", "))));
        refuseChangedFieldRules();
        schemaSeen_ = schema;
    }
    versionSeen_ = version;
}

void Database::refuseChangedFieldRules() {
    if (const QStringList changed = changedFieldRules(); !changed.isEmpty())
        throw ForeignSchema(QStringLiteral("The rules of fields in the report file %1 are no longer those Brevane "
                                           "2088 gives them: %2.  Another program changed them while the report was "
                                           "open, so Brevane 2088 writes nothing more to it and leaves it as it is.")
                                .arg(path_, changed.mid(0, 5).join(QStringLiteral("; "))));
}

namespace {

// The first word of a statement's text, in capitals.
QByteArray firstWord(sqlite3_stmt* stmt) {
    const QByteArray sql = QByteArray(sqlite3_sql(stmt)).trimmed();
    qsizetype letters = 0;
    while (letters < sql.size() && std::isalpha(static_cast<unsigned char>(sql.at(letters)))) ++letters;
    return sql.left(letters).toUpper();
}

// True for a statement that writes rows or the schema: not one that begins or ends a
// transaction, a compaction or a setting.
bool writesRows(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt)) return false;
    const QByteArray word = firstWord(stmt);
    for (const char* other : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "VACUUM", "PRAGMA"})
        if (word == other) return false;
    return true;
}

// True for a write that the count of changed rows does not tell of: of a schema (the temporary
// one too) or of a value in the file's header.
bool writesBeyondRows(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt)) return false;
    const QByteArray word = firstWord(stmt);
    return word == "CREATE" || word == "DROP" || word == "ALTER" || word == "PRAGMA";
}

}  // namespace

void Database::checkBeforeWrite(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt) || renewingMark_) return;
    // Once this connection writes in a transaction, it holds the file until the transaction
    // ends: the first write of the transaction has looked.
    if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE) {
        // A write outside any transaction is put back into the rollback journal first; a
        // transaction was as it began (Transaction, FileHold).
        if (sqlite3_txn_state(db_, "main") == SQLITE_TXN_NONE && sqlite3_get_autocommit(db_) && !checkingSchema_)
            keepWritesInFile();
        refuseSchemaChangedOutside();
        // The read has begun by now, and the journal mode it found holds until the write ends:
        // another program that switched the file to WAL since the transaction began keeps this
        // write out.
        if (!readOnly_ && !checkingSchema_ && readsThroughWal()) refuseWalKept();
    }
    if (markDue(stmt)) renewMark();
    if (writesBeyondRows(stmt)) beyondRowsWritten_ = true;
}


bool Database::hasMarkTable() {
    // A file in memory, or a scratch database, keeps no journal beside it.
    const char* file = sqlite3_db_filename(db_, "main");
    if (!file || !*file) return false;
    // Asked of the connection's own picture of the schema, without a statement: no page of the
    // schema is read for it, however many tables and fields the report has. The engine reads the
    // schema again whenever it changed (the connection's own change undone included), and a
    // change another program made is taken up before a transaction's first write
    // (refuseSchemaChangedOutside).
    static const QByteArray table = kReportMarkTable.toUtf8();
    return sqlite3_table_column_metadata(db_, "main", table.constData(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

std::optional<int> Database::markTablePage() {
    if (!hasMarkTable()) return std::nullopt;
    const Value page = scalar(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?"),
                              {kReportMarkTable});
    if (page.isNull()) return std::nullopt;
    return static_cast<int>(page.toInt());
}

std::unique_ptr<Transaction> Database::ownTransactionFor(sqlite3_stmt* stmt) {
    if (!sqlite3_get_autocommit(db_)) return {};
    // Outside any transaction, nothing of the mark is renewed.
    markRenewed_ = markSettled_ = markUndone_ = false;
    if (renewingMark_ || checkingSchema_ || readOnly_ || !writesRows(stmt) || !hasMarkTable()) return {};
    return std::make_unique<Transaction>(*this);
}

bool Database::markDue(sqlite3_stmt* stmt) {
    if (markSettled_ || renewingMark_ || readOnly_ || sqlite3_get_autocommit(db_) || !writesRows(stmt)) return false;
    // A file without the mark's table has nothing to renew in this transaction.
    if (hasMarkTable()) return true;
    markSettled_ = true;
    return false;
}

std::optional<std::uint32_t> Database::journalNonce() {
    sqlite3_file* journal = nullptr;
    sqlite3_file* file = nullptr;
    unsigned char nonce[4];
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
        !journal->pMethods || sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file)
        return std::nullopt;
    // The journal is a file beside the report, written and read through the system as the report
    // is (the engine's read of it reads that file), not one the engine keeps in memory, whose
    // methods are its own.
    if (journal->pMethods != file->pMethods || journal->pMethods->xRead(journal, nonce, 4, 12) != SQLITE_OK)
        return std::nullopt;
    return BigEndian32(QByteArray::fromRawData(reinterpret_cast<const char*>(nonce), 4), 0);
}

qint64 Database::journalSize() {
    sqlite3_file* journal = nullptr;
    sqlite3_int64 size = -1;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
        !journal->pMethods || journal->pMethods->xFileSize(journal, &size) != SQLITE_OK)
        return -1;
    return size;
}

void Database::writeUserVersion(std::optional<std::uint32_t> nonce) {
    // A number the program makes, not a value from outside: the engine binds none to a pragma. Run
    // uncompiled for the statement cache, which a new text at every change would only churn.
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(ReportUserVersion(kUserVersion, nonce));
    if (sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(QString());
}

void Database::renewMark() {
    const QScopedValueRollback<bool> renewing(renewingMark_, true);
    // The transaction's first write, of the first page (which the transaction holds already, so
    // that nothing is read for it), changing nothing in it (its application id, written as it
    // stands: the program's own, of a report file): the engine opens its journal with it, writing
    // the journal's first header, nonce and all, and the image of that page before it changes.
    const std::int64_t application = scalar(QStringLiteral("PRAGMA application_id")).toInt();
    exec(QStringLiteral("PRAGMA application_id = %1").arg(application));
    // The nonce goes into the mark, whose page the journal holds the image of from then on, and
    // into the first page: the commit writes that page before any other, and a change cut short
    // just after it is known by it as its own. One write of the mark's row, one read of its page.
    const std::optional<std::uint32_t> nonce = journalNonce();
    exec(QStringLiteral("UPDATE ReportMark SET Random = ?, Nonce = ?, Counter = NULL"),
         {Value(QString::fromLatin1(NewMarkRandom())), nonce ? Value(static_cast<double>(*nonce)) : Value()});
    if (changes() > 0) writeUserVersion(nonce);
    markRenewed_ = markSettled_ = true;
    markUndone_ = false;
    beyondRowsWritten_ = false;
    markDepth_ = savepointDepth_;
    changesAtMark_ = sqlite3_total_changes64(db_);
    journalAtMark_ = journalSize();
}

void Database::writeWholeMark() {
    const QScopedValueRollback<bool> renewing(renewingMark_, true);
    const std::optional<int> page = markTablePage();
    if (!page) throw DbError(QStringLiteral("The file %1 has no table for its mark.").arg(path_));
    exec(QStringLiteral("DELETE FROM ReportMark"));
    exec(QStringLiteral("INSERT INTO ReportMark (Marker, Page, Random, Nonce, Counter) VALUES (?, ?, ?, NULL, NULL)"),
         {Value(kReportMarkText), Value(*page), Value(QString::fromLatin1(NewMarkRandom()))});
    // No journal's nonce in the first page either: a copy's names none of the file it copies.
    writeUserVersion(std::nullopt);
}

bool Database::onlyTheMarkChanged() {
    // A renewal undone with the part of the transaction it began, and none since: nothing written.
    if (markUndone_ && !markRenewed_) return true;
    return markRenewed_ && !beyondRowsWritten_ && sqlite3_total_changes64(db_) == changesAtMark_ &&
           journalSize() == journalAtMark_;
}

void Database::makeReport() {
    Transaction making(*this);
    exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
    const QScopedValueRollback<bool> marking(renewingMark_, true);
    createTable(ReportMarkTable());
    writeWholeMark();
    making.commit();
}

bool Database::hasWholeMark() {
    const std::optional<int> page = markTablePage();
    if (!page) return false;
    const std::optional<Row> row = queryOne(
        QStringLiteral("SELECT count(*), min(Marker), min(Page), min(length(Random)) FROM ReportMark"));
    return row && (*row)[0].toInt() == 1 && (*row)[1].toString() == kReportMarkText && (*row)[2].toInt() == *page &&
           (*row)[3].toInt() == 32;
}

void Database::giveFreshMark() {
    // Its writes renew nothing: this is the mark.
    const QScopedValueRollback<bool> marking(renewingMark_, true);
    const QString synchronous =
        QStringLiteral("PRAGMA synchronous = %1").arg(scalar(QStringLiteral("PRAGMA synchronous")).toInt());
    auto keepJournal = [&](bool keep) {
        if (sqlite3_exec(db_, keep ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = OFF", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            fail(QString());
    };
    keepJournal(false);
    try {
        exec(QStringLiteral("PRAGMA synchronous = OFF"));
        Transaction tx(*this);
        if (!hasMarkTable()) createTable(ReportMarkTable());
        writeWholeMark();
        tx.commit();
    } catch (...) {
        sqlite3_exec(db_, synchronous.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        throw;
    }
    exec(synchronous);
    keepJournal(true);
}

[[noreturn]] void Database::fail(const QString& context) const {
    const int code = sqlite3_extended_errcode(db_);
    const QString raw = lastError(db_);
    Q_UNUSED(context);
    if (ReadEngineCode(code) == EngineCode::Unreadable)
        if (const QString text = SidecarNotAFileText(path_, kSidecarConsequence); !text.isEmpty())
            throw SidecarNotAFile(text, code, path_);
    throw DbError(failureText(raw, code), code, path_);
}

Database::Statement Database::prepare(const QString& sql, const Params& params) {
    const QByteArray s = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    bool cached = false;
    // A statement is compiled once per connection and reused; one that is running already (a
    // statement used again from inside its own run) is compiled afresh for this use.
    if (const auto it = cacheIndex_.constFind(s); it != cacheIndex_.constEnd() && !(*it)->inUse) {
        cache_.splice(cache_.begin(), cache_, *it);
        st = cache_.front().stmt;
        cached = true;
    } else if (it == cacheIndex_.constEnd()) {
        st = compile(s, sql);
        const bool isLong = s.size() > kLongestCachedStatement;
        size_t longKept = 0;
        if (isLong)
            for (const CacheEntry& e : cache_) longKept += e.sql.size() > kLongestCachedStatement;
        if (cache_.size() >= kStatementCacheSize || longKept >= kLongStatementsKept) {
            // The least recently used statement that is not running makes room: a long one
            // for a long one.
            for (auto victim = std::prev(cache_.end());; --victim) {
                if (!victim->inUse && (!isLong || longKept < kLongStatementsKept ||
                                       victim->sql.size() > kLongestCachedStatement)) {
                    sqlite3_finalize(victim->stmt);
                    cacheIndex_.remove(victim->sql);
                    cache_.erase(victim);
                    break;
                }
                if (victim == cache_.begin()) break;
            }
        }
        cache_.push_front({s, st, false});
        cacheIndex_.insert(s, cache_.begin());
        cached = true;
    } else {
        st = compile(s, sql);
    }
    if (cached) cache_.front().inUse = true;
    std::unique_ptr<Transaction> own;
    try {
        own = ownTransactionFor(st);
        // A trigger that another program added would run with this statement.
        checkBeforeWrite(st);
        const int expected = sqlite3_bind_parameter_count(st);
        if (expected != static_cast<int>(params.size()))
            throw DbError(QStringLiteral("The statement takes %1 values but %2 were given (in: %3)")
                              .arg(expected)
                              .arg(params.size())
                              .arg(sql));
        for (int i = 0; i < expected; ++i) bindValue(db_, st, i + 1, params[static_cast<size_t>(i)]);
    } catch (...) {
        release(st, cached);
        throw;
    }
    return Statement(*this, st, cached, std::move(own));
}

void Database::exec(const QString& sql, const Params& params) {
    Statement g = prepare(sql, params);
    int rc;
    while ((rc = step(g.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(sql);
    g.finish();
}

void Database::execEach(const QString& sql, const std::function<bool(Params&)>& next) {
    Params params;
    execEachRow(sql, [&](RowBinder& b) {
        if (!next(params)) return false;
        if (b.size() != static_cast<int>(params.size()))
            throw DbError(QStringLiteral("The statement takes %1 values but %2 were given (in: %3)")
                              .arg(b.size())
                              .arg(params.size())
                              .arg(sql));
        for (int i = 0; i < b.size(); ++i) b.value(i, params[static_cast<size_t>(i)]);
        return true;
    });
}

void Database::execEachRow(const QString& sql, const std::function<bool(RowBinder&)>& bind) {
    sqlite3_stmt* st = compile(sql.toUtf8(), sql);
    std::unique_ptr<Transaction> own;
    try {
        own = ownTransactionFor(st);
    } catch (...) {
        sqlite3_finalize(st);
        throw;
    }
    Statement g(*this, st, false, std::move(own));
    checkBeforeWrite(g.get());
    RowBinder binder(db_, g.get());
    while (bind(binder)) {
        int rc;
        while ((rc = step(g.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) fail(sql);
        sqlite3_reset(g.get());
    }
    g.finish();
}

RowBinder::RowBinder(sqlite3* db, sqlite3_stmt* st)
    : db_(db), st_(st), size_(sqlite3_bind_parameter_count(st)), bound_(static_cast<size_t>(size_)) {}

bool RowBinder::same(int i, bool empty, std::uint64_t bits) {
    if (i < 0 || i >= size_) return false;  // binding it reports the fault
    Bound& b = bound_[static_cast<size_t>(i)];
    if (b.known && b.empty == empty && b.bits == bits) return true;
    b = {true, empty, bits};
    return false;
}

void RowBinder::check(int rc) const {
    if (rc != SQLITE_OK) throw DbError(QStringLiteral("Cannot bind a value: ") + lastError(db_), rc);
}

void RowBinder::null(int i) {
    if (!same(i, true, 0)) check(sqlite3_bind_null(st_, i + 1));
}

void RowBinder::number(int i, double v) {
    if (same(i, false, std::bit_cast<std::uint64_t>(v))) return;
    refuseNoFiniteNumber(st_, v);
    check(sqlite3_bind_double(st_, i + 1, v));
}

void RowBinder::number(int i, const std::optional<double>& v) { v ? number(i, *v) : null(i); }

void RowBinder::value(int i, const Value& v) {
    if (i >= 0 && i < size_) bound_[static_cast<size_t>(i)].known = false;
    bindValue(db_, st_, i + 1, v);
}

Rows Database::query(const QString& sql, const Params& params) {
    Statement g = prepare(sql, params);
    // The columns are read after the first step: a statement kept from before a change of the
    // table is prepared again by that step, and only then names the table's columns as they are.
    int rc = step(g.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(sql);
    const int n = sqlite3_column_count(g.get());
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < n; ++i) names->append(QString::fromUtf8(sqlite3_column_name(g.get(), i)));
    Rows rows;
    for (; rc == SQLITE_ROW; rc = step(g.get())) {
        std::vector<Value> vals;
        vals.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) vals.push_back(columnValue(g.get(), i));
        rows.emplace_back(names, std::move(vals));
    }
    if (rc != SQLITE_DONE) fail(sql);
    g.finish();
    return rows;
}

void Database::forEachRow(const QString& sql, const Params& params, const std::function<void(const RowView&)>& f) {
    Statement g = prepare(sql, params);
    const RowView row(g.get());
    int rc;
    while ((rc = step(g.get())) == SQLITE_ROW) f(row);
    if (rc != SQLITE_DONE) fail(sql);
    g.finish();
}

void Database::forEachRowInOrder(const QString& table, const QString& condition, const QString& orderBy,
                                 const std::function<void(const RowView&)>& f) {
    const QString quoted = quoteIdent(table);
    std::vector<std::int64_t> rowids;
    forEachRow(QStringLiteral("SELECT rowid FROM %1%2 ORDER BY %3, rowid")
                   .arg(quoted, condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition, orderBy),
               {}, [&](const RowView& r) { rowids.push_back(r.toInt64(0)); });
    const QString one = QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(quoted);
    for (const std::int64_t rowid : rowids) forEachRow(one, {Value(static_cast<long long>(rowid))}, f);
}

void Database::forEachRowInPieces(const QString& selectWithRowidFirst, int rowsAtATime,
                                  const std::function<void(const RowView&)>& f, const std::function<void()>& between) {
    const QString tail = QStringLiteral(" ORDER BY rowid LIMIT %1").arg(rowsAtATime);
    // The first piece from the least rowid there is, which a row may have; each next one after
    // the last rowid read.
    const QString first = selectWithRowidFirst + QStringLiteral(" WHERE rowid >= ?") + tail;
    const QString next = selectWithRowidFirst + QStringLiteral(" WHERE rowid > ?") + tail;
    Value after(std::numeric_limits<qint64>::min());
    for (int read = rowsAtATime, piece = 0; read == rowsAtATime; ++piece) {
        read = 0;
        forEachRow(piece == 0 ? first : next, {after}, [&](const RowView& r) {
            after = Value(static_cast<long long>(r.toInt64(0)));
            ++read;
            f(r);
        });
        between();
    }
}

int RowView::size() const { return sqlite3_column_count(st_); }
bool RowView::isNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
double RowView::toDouble(int i) const { return sqlite3_column_double(st_, i); }
std::int64_t RowView::toInt64(int i) const { return sqlite3_column_int64(st_, i); }
std::optional<double> RowView::number(int i) const {
    sqlite3_value* v = sqlite3_column_value(st_, i);
    if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
    return sqlite3_value_double(v);
}
std::optional<double> RowView::storedNumber(int i) const {
    sqlite3_value* v = sqlite3_column_value(st_, i);
    const int type = sqlite3_value_type(v);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
    return sqlite3_value_double(v);
}
Value RowView::value(int i) const { return columnValue(st_, i); }
QString RowView::toString(int i) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return QString::fromUtf8(t, sqlite3_column_bytes(st_, i));
}

std::optional<Row> Database::queryOne(const QString& sql, const Params& params) {
    Rows r = query(sql, params);
    if (r.empty()) return std::nullopt;
    return r.front();
}

Value Database::scalar(const QString& sql, const Params& params) {
    auto r = queryOne(sql, params);
    if (!r || r->size() == 0) return {};
    return (*r)[0];
}

int Database::changes() const { return sqlite3_changes(db_); }

std::int64_t Database::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

QStringList Database::tableNames() {
    QStringList out;
    for (const auto& r : query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
             "AND name <> ? ORDER BY name"),
                               {kReportMarkTable}))
        out << r[0].toString();
    return out;
}

QString Database::actualTableName(const QString& name) {
    return scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  {name})
        .toString();
}

bool Database::tableExists(const QString& name) { return !actualTableName(name).isEmpty(); }

void Database::dropTable(const QString& name) {
    exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdent(name)));
}

QStringList Database::fieldNames(const QString& table) {
    QStringList out;
    for (const auto& r : query(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
        out << r[0].toString();
    return out;
}

TableSchema Database::tableSchema(const QString& name) {
    TableSchema t;
    t.name = actualTableName(name);
    if (t.name.isEmpty()) throw DbError(QStringLiteral("Table %1 does not exist.").arg(name));
    for (const auto& r :
         query(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"), {t.name}))
        t.fields.push_back(FieldSpec::fromDeclared(r[0].toString(), r[1].toString(), r[2].toInt() != 0));
    for (const auto& ix : query(
             QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c' ORDER BY seq"),
             {t.name})) {
        IndexSpec spec;
        spec.name = ix[0].toString();
        spec.unique = ix[1].toInt() != 0;
        bool allRequired = true;
        for (const auto& c :
             query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {spec.name})) {
            spec.columns << c[0].toString();
            const FieldSpec* f = t.field(c[0].toString());
            allRequired = allRequired && f && f->required;
        }
        spec.disallowNull = allRequired;
        t.indexes.push_back(spec);
    }
    return t;
}

void Database::createTable(const TableSchema& schema) {
    if (schema.name.isEmpty()) throw DbError(QStringLiteral("A table needs a name."));
    Transaction tx(*this);
    TableSchema t = schema;
    for (const auto& ix : t.indexes)
        if (ix.disallowNull)
            for (auto& f : t.fields)
                if (ix.columns.contains(f.name, Qt::CaseInsensitive)) f.required = true;
    exec(createTableSql(t));
    for (const auto& f : t.fields)
        for (const auto& trig : currencyTriggerSql(t.name, f)) exec(trig);
    for (const auto& ix : t.indexes) exec(createIndexSql(t.name, ix));
    tx.commit();
}

void Database::createIndex(const QString& table, const IndexSpec& index) {
    Transaction tx(*this);
    if (index.disallowNull) {
        TableSchema t = tableSchema(table);
        bool rebuild = false;
        for (auto& f : t.fields)
            if (index.columns.contains(f.name, Qt::CaseInsensitive) && !f.required) {
                f.required = true;
                rebuild = true;
            }
        if (rebuild) rebuildTable(t);
    }
    exec(createIndexSql(actualTableName(table), index));
    tx.commit();
}

void Database::addColumn(const QString& table, const FieldSpec& field) {
    Transaction tx(*this);
    const QString t = actualTableName(table);
    if (t.isEmpty()) throw DbError(QStringLiteral("Table %1 does not exist.").arg(table));
    if (field.required) throw DbError(QStringLiteral("A field added to a table with rows cannot refuse Null."));
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteIdent(t), columnDefinitionSql(t, field)));
    for (const auto& trig : currencyTriggerSql(t, field)) exec(trig);
    tx.commit();
}

void Database::dropColumn(const QString& table, const QString& column) {
    TableSchema t = tableSchema(table);
    std::vector<FieldSpec> kept;
    for (const auto& f : t.fields)
        if (f.name.compare(column, Qt::CaseInsensitive) != 0) kept.push_back(f);
    if (kept.size() == t.fields.size())
        throw DbError(QStringLiteral("Table %1 has no field %2.").arg(t.name, column));
    t.fields = kept;
    std::vector<IndexSpec> ix;
    for (const auto& i : t.indexes)
        if (!i.columns.contains(column, Qt::CaseInsensitive)) ix.push_back(i);
    t.indexes = ix;
    rebuildTable(t);
}

void Database::rebuildTable(const TableSchema& schema, const std::vector<std::pair<QString, QString>>& sourceExpr,
                            const Params& params) {
    Transaction tx(*this);
    const QString name = actualTableName(schema.name);
    if (name.isEmpty()) throw DbError(QStringLiteral("Table %1 does not exist.").arg(schema.name));
    const QStringList oldFields = fieldNames(name);
    TableSchema t = schema;
    t.name = name;
    for (const auto& ix : t.indexes)
        if (ix.disallowNull)
            for (auto& f : t.fields)
                if (ix.columns.contains(f.name, Qt::CaseInsensitive)) f.required = true;

    const QString scratch = QStringLiteral("zzRebuild_") + name;
    dropTable(scratch);
    // The scratch table's constraints are named after the final table, since it takes that name.
    QStringList cols, targets, sources;
    for (const auto& f : t.fields) {
        cols << columnDefinitionSql(name, f);
        targets << quoteIdent(f.name);
        QString src;
        for (const auto& [field, expr] : sourceExpr)
            if (field.compare(f.name, Qt::CaseInsensitive) == 0) src = expr;
        if (src.isEmpty()) src = oldFields.contains(f.name, Qt::CaseInsensitive) ? quoteIdent(f.name) : QStringLiteral("NULL");
        sources << src;
    }
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdent(scratch), cols.join(QStringLiteral(", "))));
    exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 ORDER BY rowid")
             .arg(quoteIdent(scratch), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                  quoteIdent(name)),
         params);
    exec(QStringLiteral("DROP TABLE %1").arg(quoteIdent(name)));
    // The scratch table has no triggers and no view names it, so the rename need not look
    // through the rest of the schema for references to rewrite (which, with the wide tables'
    // thousands of constraints, took most of a rebuild's time).
    exec(QStringLiteral("PRAGMA legacy_alter_table = ON"));
    try {
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdent(scratch), quoteIdent(name)));
    } catch (...) {
        sqlite3_exec(db_, "PRAGMA legacy_alter_table = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    exec(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    for (const auto& f : t.fields)
        for (const auto& trig : currencyTriggerSql(name, f)) exec(trig);
    for (const auto& ix : t.indexes) exec(createIndexSql(name, ix));
    tx.commit();
}

void Database::selectInto(const QString& newTable, const QString& selectSql, const Params& params,
                          const QString& indexesFrom) {
    Transaction tx(*this);
    if (tableExists(newTable)) throw DbError(QStringLiteral("Table %1 already exists.").arg(newTable));
    TableSchema t;
    t.name = newTable;
    {
        const Statement g = prepare(selectSql, params);
        const bool hasRow = step(g.get()) == SQLITE_ROW;
        const int n = sqlite3_column_count(g.get());
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(g.get(), i));
            const char* decl = sqlite3_column_decltype(g.get(), i);
            if (decl) {
                t.fields.push_back(FieldSpec::fromDeclared(name, QString::fromUtf8(decl), false));
            } else {
                // An expression: its type comes from what it yields.
                const int type = hasRow ? sqlite3_column_type(g.get(), i) : SQLITE_FLOAT;
                FieldSpec f;
                f.name = name;
                f.type = type == SQLITE_TEXT ? FieldType::Memo
                         : type == SQLITE_INTEGER ? FieldType::Long
                                                  : FieldType::Double;
                t.fields.push_back(f);
            }
        }
    }
    if (!indexesFrom.isEmpty()) {
        const TableSchema src = tableSchema(indexesFrom);
        for (auto ix : src.indexes) {
            if (ix.name.compare(QStringLiteral("ndx") + src.name, Qt::CaseInsensitive) == 0)
                ix.name = QStringLiteral("ndx") + newTable;
            else
                ix.name = newTable + QLatin1Char('_') + ix.name;
            t.indexes.push_back(ix);
        }
    }
    createTable(t);
    exec(QStringLiteral("INSERT INTO %1 %2").arg(quoteIdent(newTable), selectSql), params);
    tx.commit();
}

bool Database::integrityCheck(QString* problem) {
    // The full check of pages, records, indexes against their rows and NOT NULL, without
    // evaluating the CHECK constraints of every column of every row again: those were nearly
    // all of the time on the wide allocation tables, and every row of this program's files
    // passed them when it was written (a change from outside that breaks them is refused by
    // the next write of the row).
    Rows r;
    {
        RowsMeetTheirChecks skip(*this);
        r = query(QStringLiteral("PRAGMA integrity_check"));
    }
    if (r.size() == 1 && r.front()[0].toString() == QLatin1String("ok")) return true;
    if (problem) {
        QStringList lines;
        for (const auto& row : r) lines << row[0].toString();
        *problem = describeIntegrityProblems(lines);
    }
    return false;
}

namespace {

std::optional<std::pair<quint64, quint64>> identityAt(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
}

// Whether the engine finds the file a connection reads still under its name.
bool stillAtItsPath(sqlite3* h) {
    int moved = 1;
    return sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved == 0;
}

}  // namespace

std::function<bool()> Database::apart(std::function<void(Database& own)> work, Mode mode) const {
    return [pieces = apartInPieces(mode, false), work = std::move(work)]() mutable {
        if (!pieces) return false;
        // The connection goes where the work ran, as soon as it is done.
        const auto letGo = qScopeGuard([&pieces] { pieces = nullptr; });
        return pieces(work);
    };
}

Database::ApartPieces Database::apartInPieces(Mode mode, bool onePass) const {
    // The file this connection reads is the one under its name now, or no other connection can
    // be sure to read it.
    const std::optional<std::pair<quint64, quint64>> identity =
        stillAtItsPath(db_) ? identityAt(path_) : std::nullopt;
    // The connection, once the first piece has opened it; shared by the copies of the function.
    auto own = std::make_shared<std::unique_ptr<Database>>();
    return [path = path_, identity, own, mode, onePass](const std::function<void(Database&)>& work) -> bool {
        if (!identity) return false;
        if (!*own) {
            try {
                *own = openRaw(path, mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, true);
            } catch (const DbError&) {
                return false;
            }
            if ((*own)->unreadable_) {
                own->reset();
                return false;
            }
            // The engine's own default, a few megabytes.
            if (onePass) sqlite3_exec((*own)->db_, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
        }
        // What the connection reads is the report's file only if that file is under the name
        // still: its handle then stays on that file whatever comes under the name later.
        if (!stillAtItsPath((*own)->db_) || identityAt(path) != identity) return false;
        try {
            work(**own);
        } catch (const DbError& e) {
            if (e.heldByAnotherProgram()) return false;
            throw;
        }
        return true;
    };
}

std::function<std::optional<std::pair<bool, QString>>()> Database::integrityCheckApart() const {
    auto found = std::make_shared<std::pair<bool, QString>>();
    return [found, check = apartInPieces(Mode::ReadOnly, true)]() -> std::optional<std::pair<bool, QString>> {
        if (!check([found](Database& own) { found->first = own.integrityCheck(&found->second); })) return std::nullopt;
        return *found;
    };
}

Database::WholeCheck Database::checkWhole(bool fieldRules) {
    // The field rules count, or are left out, whatever the connection's own writes set.
    const bool wereIgnored = scalar(QStringLiteral("PRAGMA ignore_check_constraints")).toInt() != 0;
    const auto ignore = [&](bool on) {
        sqlite3_exec(db_, on ? "PRAGMA ignore_check_constraints = ON" : "PRAGMA ignore_check_constraints = OFF",
                     nullptr, nullptr, nullptr);
    };
    if (wereIgnored == fieldRules) ignore(!fieldRules);
    Rows rows;
    try {
        rows = query(QStringLiteral("PRAGMA integrity_check"));
    } catch (...) {
        if (wereIgnored == fieldRules) ignore(wereIgnored);
        throw;
    }
    if (wereIgnored == fieldRules) ignore(wereIgnored);
    WholeCheck found;
    found.rulesChecked = fieldRules && sqlite3_db_readonly(db_, "main") == 0;
    if (rows.size() == 1 && rows.front()[0].toString() == QLatin1String("ok")) return found;
    for (const auto& row : rows) {
        const QString line = row[0].toString();
        // A value its field does not take is the engine's "CHECK constraint failed in <table>" or
        // "<kind> value in <table>.<field>" (Null where the field may not be empty, a number in a
        // text field, a text in a number field); everything else it says is of the file's
        // structure.
        static const QRegularExpression value(
            QStringLiteral("\\A(CHECK constraint failed in |(NULL|non-\\w+|NUMERIC|TEXT) value in )"));
        if (value.match(line).hasMatch()) found.brokenRules << line;
        else found.damage << line;
    }
    return found;
}

bool Database::readFileThroughEngine(const QString& path, qint64 length,
                                     const std::function<bool(const QByteArray&)>& read) {
    const ReadOnlyHandle handle(path);
    std::optional<qint64> size = handle.size();
    if (!size) return false;
    if (length >= 0 && length < *size) size = length;
    constexpr qint64 kPiece = 1 << 20;
    for (qint64 at = 0; at < *size; at += kPiece) {
        const std::optional<QByteArray> piece = handle.read(at, std::min(kPiece, *size - at));
        if (!piece || !read(*piece)) return false;
    }
    return true;
}

void Database::putFamilyIntoFile(const QString& path, bool apart) {
    auto d = openRaw(path, SQLITE_OPEN_READWRITE, apart);
    // Setting the connection up has read the file, which plays a journal back.
    if (d->unreadable_) throw *d->unreadable_;
    d->writeWalIntoFile();
    if (d->readsThroughWal()) throw DbError(QStringLiteral("%1 could not be put back into one file.").arg(path));
}

namespace {

// Leaves out of a copy just made the triggers and views another program added to the original.
void dropForeignObjects(Database& copy) {
    for (const QString& sql : copy.dropForeignSchemaObjectsSql()) copy.exec(sql);
}

}  // namespace

void Database::vacuumInto(const QString& path, CopySync sync) {
    // The copy only reads this file and runs none of its triggers: an object another program
    // added is no reason to refuse it, and is not carried into it. A field rule another program
    // changed would go into the copy with it: that is refused.
    if (changedByOthers()) refuseChangedFieldRules();
    {
        const QScopedValueRollback<bool> reading(checkingSchema_, true);
        if (sync == CopySync::ByEngine) {
            exec(QStringLiteral("VACUUM INTO ?"), {path});
        } else {
            // VACUUM INTO writes with this connection's own setting, which is given back as a step
            // of its own: this connection's later writes are synced again, or the copy fails.
            const QString before =
                QStringLiteral("PRAGMA synchronous = %1").arg(scalar(QStringLiteral("PRAGMA synchronous")).toInt());
            exec(QStringLiteral("PRAGMA synchronous = OFF"));
            try {
                exec(QStringLiteral("VACUUM INTO ?"), {path});
            } catch (...) {
                // The copy's own failure is the one told; a setting that cannot be given back
                // (only a connection already broken refuses it) goes with that connection.
                sqlite3_exec(db_, before.toUtf8().constData(), nullptr, nullptr, nullptr);
                throw;
            }
            exec(before);
        }
    }
    auto copy = openRaw(path, SQLITE_OPEN_READWRITE, apart_);
    // The copy is a report of its own: the mark it carried is this file's. Given before anything
    // else is written to it, so that each change of it is shown to be its own.
    if (hasMarkTable()) copy->giveFreshMark();
    dropForeignObjects(*copy);
}

void Database::copyInto(const QString& path) {
    const QFileInfo f(path);
    if (!f.isFile() || f.size() != 0) throw DbError(QStringLiteral("The file %1 is not empty.").arg(path));
    auto copy = openRaw(path, SQLITE_OPEN_READWRITE);
    sqlite3_backup* b = sqlite3_backup_init(copy->db_, "main", db_, "main");
    if (!b) copy->fail(QStringLiteral("copy"));
    sqlite3_backup_step(b, -1);
    if (const int rc = sqlite3_backup_finish(b); rc != SQLITE_OK) {
        // A failure to read this file is told on the copy's connection; its cause may lie beside
        // this file.
        if (ReadEngineCode(rc) == EngineCode::Unreadable)
            if (const QString text = SidecarNotAFileText(path_, kSidecarConsequence); !text.isEmpty())
                throw SidecarNotAFile(text, rc, path_);
        copy->fail(QStringLiteral("copy"));
    }
    if (hasMarkTable()) copy->giveFreshMark();
    dropForeignObjects(*copy);
}

namespace {

// "YYYY-MM-DD HH:MM:SS" with the digits where a date's field rule wants them.
bool isStoredDate(const unsigned char* t, int n) {
    static const char pattern[] = "9999-19-39 29:59:59";
    if (n != 19) return false;
    for (int i = 0; i < 19; ++i) {
        const char p = pattern[i];
        if (p == '-' || p == ' ' || p == ':') {
            if (t[i] != static_cast<unsigned char>(p)) return false;
        } else if (t[i] < '0' || t[i] > static_cast<unsigned char>(p)) {
            return false;
        }
    }
    return true;
}

// What a text's bytes hold: its characters, whether one is a control character (a line break, a
// tab, a page control), and whether the bytes are UTF-8 at all (every character in its shortest
// form, none a surrogate or beyond U+10FFFF), which is how the program keeps every text.
struct TextBytes {
    qsizetype characters = 0;
    bool control = false;
    bool utf8 = true;
};

TextBytes readTextBytes(const unsigned char* p, qsizetype n) {
    TextBytes t;
    for (qsizetype k = 0; k < n;) {
        const unsigned char b = p[k];
        ++t.characters;
        if (b < 0x80) {
            if ((b >= 1 && b <= 31) || b == 127) t.control = true;
            ++k;
            continue;
        }
        // The length of the character, and the least code point that needs it.
        const int length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (length == 0 || k + length > n) {
            t.utf8 = false;
            return t;
        }
        char32_t c = b & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[k + i] & 0xC0) != 0x80) {
                t.utf8 = false;
                return t;
            }
            c = (c << 6) | (p[k + i] & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
            t.utf8 = false;
            return t;
        }
        k += length;
    }
    return t;
}

// The rule of its field that the cell breaks, by the name its CHECK constraint carries ("number",
// "len40", "ctrl", ...), or "utf8" for a text that is no UTF-8; empty when it breaks none (Null
// breaks none).
QString brokenRule(sqlite3_stmt* st, int i, const FieldSpec& f) {
    const int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL) return {};
    switch (f.type) {
    case FieldType::Boolean:
        if ((t == SQLITE_INTEGER || t == SQLITE_FLOAT) &&
            (sqlite3_column_double(st, i) == 0 || sqlite3_column_double(st, i) == 1))
            return {};
        return QStringLiteral("bool");
    case FieldType::Integer:
    case FieldType::Long: {
        const bool fits = [&] {
            if (t != SQLITE_INTEGER) return false;
            const sqlite3_int64 v = sqlite3_column_int64(st, i);
            return f.type == FieldType::Integer ? v >= -32768 && v <= 32767 : v >= INT32_MIN && v <= INT32_MAX;
        }();
        return fits ? QString() : f.type == FieldType::Integer ? QStringLiteral("int16") : QStringLiteral("int32");
    }
    case FieldType::Currency:
    case FieldType::Double:
        if (t == SQLITE_FLOAT && !std::isfinite(sqlite3_column_double(st, i))) return QStringLiteral("finite");
        return t == SQLITE_INTEGER || t == SQLITE_FLOAT ? QString() : QStringLiteral("number");
    case FieldType::Date:
        return t == SQLITE_TEXT && isStoredDate(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i))
                   ? QString()
                   : QStringLiteral("date");
    case FieldType::Text: {
        // As the field's CHECK constraints count: characters, not bytes; a line break, a tab or
        // another control character anywhere.
        const auto* p = sqlite3_column_text(st, i);
        const int n = sqlite3_column_bytes(st, i);
        if (n == 0) return f.allowZeroLength ? QString() : QStringLiteral("zerolen");
        const TextBytes text = readTextBytes(p, n);
        if (!text.utf8) return QStringLiteral("utf8");
        if (text.characters > f.size) return QStringLiteral("len%1").arg(f.size);
        return text.control ? QStringLiteral("ctrl") : QString();
    }
    case FieldType::Memo:
        return readTextBytes(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i)).utf8 ? QString()
                                                                                           : QStringLiteral("utf8");
    }
    return {};
}

// The stored value as a message shows it: its control characters as blanks, and no longer
// than a line (a name of millions of characters is cut).
QString shownValue(const Value& v) {
    constexpr qsizetype kLongest = 40;
    QString text = v.toString().left(kLongest + 1);
    for (QChar& c : text)
        if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
    return text.size() > kLongest ? text.left(kLongest) + QStringLiteral("...") : text;
}

// What mayBreakRules looks at in a field: a number of its kinds in one byte, so that the widest
// tables, all number fields, are read without a look at the field's spec.
enum class RuleKind : unsigned char { None, Number, Boolean, Integer, Long, Date, Text, Memo };

RuleKind ruleKindOf(const FieldSpec& f) {
    switch (f.type) {
    case FieldType::Currency:
    case FieldType::Double: return RuleKind::Number;
    case FieldType::Boolean: return RuleKind::Boolean;
    case FieldType::Integer: return RuleKind::Integer;
    case FieldType::Long: return RuleKind::Long;
    case FieldType::Date: return RuleKind::Date;
    case FieldType::Text: return RuleKind::Text;
    case FieldType::Memo: return RuleKind::Memo;
    }
    return RuleKind::None;
}

// All ones in a real's exponent is infinity or no number: its first twelve bits, the sign aside.
inline unsigned char notFinite(const unsigned char* v) {
    return static_cast<unsigned char>(((v[0] & 0x7F) == 0x7F) & ((v[1] & 0xF0) == 0xF0));
}

// True when a value of a record, of the serial type the file format gives it, may break the rule
// of its field.
bool valueMayBreak(RuleKind kind, const FieldSpec& f, const RecordField& v) {
    if (v.isNull()) return false;
    const bool text = v.isText() || v.isBlob();
    switch (kind) {
    case RuleKind::None: return false;
    case RuleKind::Number: return text || (v.isReal() && notFinite(v.bytes));
    case RuleKind::Boolean:
        return text || (v.isReal() ? v.real() != 0 && v.real() != 1 : v.integer() != 0 && v.integer() != 1);
    case RuleKind::Integer:
    case RuleKind::Long: {
        if (text || v.isReal()) return true;
        const qint64 x = v.integer();
        return kind == RuleKind::Integer ? x < -32768 || x > 32767 : x < INT32_MIN || x > INT32_MAX;
    }
    case RuleKind::Date: return !v.isText() || !isStoredDate(v.bytes, static_cast<int>(std::min<qsizetype>(v.size, 20)));
    case RuleKind::Text: {
        if (!v.isText() && !v.isBlob()) return true;
        if (v.size == 0) return !f.allowZeroLength;
        const TextBytes t = readTextBytes(v.bytes, v.size);
        return !t.utf8 || t.control || t.characters > f.size;
    }
    case RuleKind::Memo: return text && !readTextBytes(v.bytes, v.size).utf8;
    }
    return true;
}

// True when a row's record, as the file format lays it out (its header of one serial type per
// field, then the values), holds a value that may break its field's rule: read from the bytes
// alone, without the engine decoding a value, so that the widest tables are read in a fraction of
// what decoding each of their values costs. It may say so of a value that breaks nothing (one the
// engine turns into another kind, which only another program can have stored), never the other
// way: the row's values are then read by the engine and brokenRule tells. kinds and specs hold
// each field's rule in the table's order (RuleKind::None for a field without one); a field past
// the record's end is Null, as the engine reads it. The number fields, nearly all of the widest
// tables, are looked at without a jump that depends on their values; from numbersFrom on every
// field is one, and their serial types alone are read unless one of them is a real. A record that
// is not as the format lays one out may break anything.
bool mayBreakRules(const QByteArray& record, const std::vector<RuleKind>& kinds,
                   const std::vector<const FieldSpec*>& specs, size_t numbersFrom) {
    RecordReader reader(record);
    unsigned char suspect = 0;
    RecordField v;
    for (size_t field = 0; !reader.atEnd(); ++field) {
        if (field == numbersFrom) {
            // Number fields to the end: none may take a text, a blob or a kind the format keeps
            // for itself, and where none is a real, no value needs to be read.
            switch (reader.restOfNumbers()) {
            case RecordReader::RestOf::None: return true;
            case RecordReader::RestOf::Numbers: return suspect;
            case RecordReader::RestOf::Reals: {
                // Each real read where the values before it end: a sum that no value waits for.
                unsigned char reals = 0;
                const bool whole = reader.readRestOfNumbers([&](const unsigned char* real) { reals |= notFinite(real); });
                return suspect || reals || !whole;
            }
            }
        }
        if (!reader.next(&v)) return true;
        const RuleKind kind = field < kinds.size() ? kinds[field] : RuleKind::None;
        if (kind == RuleKind::None) continue;
        if (kind == RuleKind::Number) {
            suspect |= static_cast<unsigned char>(v.type >= 10) | (v.isReal() ? notFinite(v.bytes) : 0);
            continue;
        }
        if (valueMayBreak(kind, *specs[field], v)) return true;
    }
    return suspect || reader.broken();
}

}  // namespace

std::vector<Database::MistypedValue> Database::mistypedValues(int limit) {
    std::vector<MistypedValue> found;
    // One read of the file for the whole pass, so that no program writes it meanwhile: the pages
    // read straight from the file are the ones this connection reads.
    const OneRead reading(*this);
    const Rows tables = query(QStringLiteral("SELECT name, rootpage FROM sqlite_master WHERE type = 'table' AND name "
                                             "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    const std::optional<ConnectionPages> pages = reading.held() ? PagesOfConnection(*this) : std::nullopt;
    for (const auto& t : tables) {
        const QString table = t[0].toString();
        // Only the fields this layer declared carry rules; a field of any other declared type
        // takes whatever it is given. A Memo field takes any text, as long as it is UTF-8.
        std::vector<FieldSpec> fields;
        std::vector<int> columnOf;
        bool hasLineNum = false;
        int column = 0;
        for (const auto& r : query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table})) {
            const QString name = r[0].toString();
            if (name.compare(QLatin1String("LineNum"), Qt::CaseInsensitive) == 0) hasLineNum = true;
            const FieldSpec f = FieldSpec::fromDeclared(name, r[1].toString(), false);
            if (f.declaredType().compare(r[1].toString().trimmed(), Qt::CaseInsensitive) == 0) {
                fields.push_back(f);
                columnOf.push_back(column);
            }
            ++column;
        }
        if (fields.empty()) continue;
        QStringList columns{hasLineNum ? QStringLiteral("rowid, \"LineNum\"") : QStringLiteral("rowid, NULL")};
        for (const auto& f : fields) columns << quoteIdent(f.name);
        // The rows that hold such a value, found one way or the other; the engine then reads
        // each of them, which names the values.
        std::vector<std::int64_t> rows;
        const int wanted = limit - static_cast<int>(found.size());
        bool read = false;
        if (pages) {
            std::vector<RuleKind> kinds(static_cast<size_t>(column), RuleKind::None);
            std::vector<const FieldSpec*> specs(static_cast<size_t>(column), nullptr);
            for (size_t k = 0; k < fields.size(); ++k) {
                kinds[static_cast<size_t>(columnOf[k])] = ruleKindOf(fields[k]);
                specs[static_cast<size_t>(columnOf[k])] = &fields[k];
            }
            // The fields from which every one to the end is a number field.
            size_t numbersFrom = kinds.size();
            while (numbersFrom > 0 && kinds[numbersFrom - 1] == RuleKind::Number) --numbersFrom;
            if (numbersFrom == kinds.size()) numbersFrom = std::numeric_limits<size_t>::max();
            read = ForEachTableRecord(pages->layout, pages->read, t[1].toInt(),
                                      [&](std::int64_t rowid, const QByteArray& record) {
                                          if (mayBreakRules(record, kinds, specs, numbersFrom)) rows.push_back(rowid);
                                          return static_cast<int>(rows.size()) < wanted;
                                      });
        }
        if (!read) {
            // Every value read by the engine, as the file holds it for this connection.
            rows.clear();
            const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                    .arg(columns.join(QStringLiteral(", ")), quoteIdent(table));
            const Statement g(*this, compile(sql.toUtf8(), sql), false);
            int rc = SQLITE_DONE;
            while (static_cast<int>(rows.size()) < wanted && (rc = step(g.get())) == SQLITE_ROW)
                for (int k = 0; k < static_cast<int>(fields.size()); ++k)
                    if (!brokenRule(g.get(), k + 2, fields[static_cast<size_t>(k)]).isEmpty()) {
                        rows.push_back(sqlite3_column_int64(g.get(), 0));
                        break;
                    }
            if (static_cast<int>(rows.size()) < wanted && rc != SQLITE_DONE) fail(sql);
        }
        if (rows.empty()) continue;
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columns.join(QStringLiteral(", ")),
                                                                                   quoteIdent(table));
        const Statement g(*this, compile(sql.toUtf8(), sql), false);
        sqlite3_stmt* st = g.get();
        for (const std::int64_t rowid : rows) {
            sqlite3_reset(st);
            sqlite3_bind_int64(st, 1, rowid);
            if (step(st) != SQLITE_ROW) continue;
            for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
                const QString rule = brokenRule(st, k + 2, fields[static_cast<size_t>(k)]);
                if (rule.isEmpty()) continue;
                MistypedValue m;
                m.table = table;
                m.field = fields[static_cast<size_t>(k)].name;
                m.row = sqlite3_column_type(st, 1) != SQLITE_NULL
                            ? QStringLiteral("line ") + columnValue(st, 1).toString()
                            : QStringLiteral("row %1").arg(rowid);
                m.value = shownValue(columnValue(st, k + 2));
                m.rule = brokenRuleText(rule);
                found.push_back(m);
                if (static_cast<int>(found.size()) >= limit) return found;
            }
        }
    }
    return found;
}

std::optional<std::uint32_t> Database::textEncodingField() {
    const OneRead reading(*this);
    // The read begins with the schema, and holds the file until it ends.
    scalar(QStringLiteral("PRAGMA schema_version"));
    sqlite3_file* file = nullptr;
    QByteArray head(100, '\0');
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->xRead(file, head.data(), 100, 0) != SQLITE_OK)
        return std::nullopt;
    const std::optional<DatabaseHeader> header = DatabaseHeader::of(head);
    if (!header) return std::nullopt;
    return header->textEncoding;
}

QString describeMistypedValues(const std::vector<Database::MistypedValue>& found) {
    QStringList out;
    for (size_t i = 0; i < found.size() && i < 5; ++i)
        out << QStringLiteral("table %1, field %2, %3 (\"%4\"): the value %5")
                   .arg(found[i].table, found[i].field, found[i].row, found[i].value, found[i].rule);
    return out.join(QStringLiteral("; ")) + (found.size() > 5 ? QStringLiteral("; and more") : QString());
}

OneRead::OneRead(Database& db) {
    if (sqlite3_get_autocommit(db.handle()) == 0) return;
    if (sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        db_ = db.handle();
    else
        held_ = false;
}

OneRead::~OneRead() {
    if (db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

RowsMeetTheirChecks::RowsMeetTheirChecks(Database& db)
    : db_(db), wasOn_(db.scalar(QStringLiteral("PRAGMA ignore_check_constraints")).toInt() != 0) {
    // Changing the setting expires every prepared statement, so that none compiled under one
    // setting runs under the other.
    if (!wasOn_) db_.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
}

RowsMeetTheirChecks::~RowsMeetTheirChecks() {
    if (!wasOn_) sqlite3_exec(db_.handle(), "PRAGMA ignore_check_constraints = OFF", nullptr, nullptr, nullptr);
}

Transaction::Transaction(Database& db) : db_(db) {
    outermost_ = sqlite3_get_autocommit(db_.handle()) != 0;
    if (outermost_) db_.markRenewed_ = db_.markSettled_ = db_.markUndone_ = false;
    depth_ = ++db_.savepointDepth_;
    name_ = QStringLiteral("sp%1").arg(depth_);
    try {
        db_.exec(QStringLiteral("SAVEPOINT ") + name_);
        if (outermost_ && !db_.readOnly_) {
            // The transaction's read begins with it (the engine takes up a "-wal" that came, or
            // the WAL mark another program gave the header, only as a read begins), and is the one
            // its statements go on with. The journal mode is changed only between transactions: a
            // file found in WAL journal mode is put back before this one begins again, so that what
            // it commits lands in the file.
            db_.dataVersion();
            if (db_.readsThroughWal()) {
                sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                db_.writeWalIntoFile();
                db_.exec(QStringLiteral("SAVEPOINT ") + name_);
                db_.dataVersion();
            }
        }
    } catch (...) {
        if (outermost_ && !sqlite3_get_autocommit(db_.handle()))
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        --db_.savepointDepth_;
        throw;
    }
}

Transaction::~Transaction() {
    if (!done_) {
        // Undo everything since the savepoint; never throw from here. The savepoint that began
        // the transaction ends it with a plain rollback, so that the file is left byte for byte
        // as it was (releasing it would still commit and count a change).
        if (outermost_) {
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            db_.markRenewed_ = db_.markSettled_ = db_.markUndone_ = false;
        } else {
            const QByteArray rb = (QStringLiteral("ROLLBACK TO ") + name_).toUtf8();
            const QByteArray rel = (QStringLiteral("RELEASE ") + name_).toUtf8();
            sqlite3_exec(db_.handle(), rb.constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db_.handle(), rel.constData(), nullptr, nullptr, nullptr);
            // The mark's renewal went with it: the next write renews it again.
            if (db_.markRenewed_ && db_.markDepth_ >= depth_) {
                db_.markRenewed_ = db_.markSettled_ = false;
                db_.markUndone_ = true;
            }
        }
        --db_.savepointDepth_;
    }
}

void Transaction::commit() {
    if (done_) return;
    if (outermost_ && db_.onlyTheMarkChanged()) {
        // Nothing was written but the mark's renewal: undone, so that the file stays byte for byte
        // as it was, its change counter included.
        if (sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
            db_.fail(QStringLiteral("ROLLBACK"));
    } else {
        db_.exec(QStringLiteral("RELEASE ") + name_);
    }
    done_ = true;
    --db_.savepointDepth_;
    if (outermost_) db_.markRenewed_ = db_.markSettled_ = db_.markUndone_ = false;
}

}  // namespace brevane::db
