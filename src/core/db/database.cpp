// The connection: opening a report file and setting its connection up, statements and their
// cache, the wait for a file another program holds, queries, the reading and changing of tables,
// and the transactions and reads that hold the file. What the layer does beyond that for a report
// (its mark, its family of files, the checks of its schema and its values, the work on a second
// connection, the copies) is in the database_*.cpp files and field_rules.cpp beside this one.
#include "core/db/database.h"

#include "core/db/database_internal.h"
#include "core/db/file_format.h"
#include "core/db/file_hold.h"
#include "core/db/report_mark.h"
#include "core/db/sqlfunctions.h"
#include "core/files/file_kinds.h"
#include "core/files/sidecars.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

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

}  // namespace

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

namespace {

// Refuses a connection whose setting the engine did not take: one it needs to keep the file safe.
[[noreturn]] void refuseSetting(const QString& path) {
    throw DbError(
        QStringLiteral("Cannot open %1: the database engine refused a setting that Brevane 2088 needs.").arg(path));
}

// True when the database header marks WAL journal mode.
bool headerMarksWal(const QString& path) {
    const FileBytes head = ReadFileBytes(path, 0, 100);
    const std::optional<DatabaseHeader> header = head.bytes ? DatabaseHeader::of(*head.bytes) : std::nullopt;
    return header && header->marksWal();
}

// What follows is read and changed on the thread that runs the commands alone: connections for
// work beside the windows, the only ones made on another thread, never wait and never read it.
int busyTimeout = HeldFileWaits::kDefaultTimeoutMs;
HeldFileWait heldFileWait;
HeldWaitClock heldWaitClock;

std::int64_t clockNowNs() {
    if (heldWaitClock.nowNs) return heldWaitClock.nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void clockSleep(int ms) {
    if (heldWaitClock.sleep) heldWaitClock.sleep(ms);
    else sqlite3_sleep(ms);
}
// The operations under way (HeldFileWaitOnce), the outermost first.
std::vector<HeldFileWaitOnce*>& operations() {
    static std::vector<HeldFileWaitOnce*> live;
    return live;
}
// Looks that do not wait (HeldFileNotAwaited) are going on.
int notAwaitedDepth = 0;

}  // namespace

void HeldFileWaits::setTimeoutMs(int ms) { busyTimeout = ms; }
int HeldFileWaits::timeoutMs() { return busyTimeout; }

HeldFileWait HeldFileWaits::setShown(HeldFileWait shown) {
    std::swap(shown, heldFileWait);
    return shown;
}

HeldWaitClock HeldFileWaits::setClock(HeldWaitClock clock) {
    std::swap(clock, heldWaitClock);
    return clock;
}

HeldFileWaitOnce::HeldFileWaitOnce(Scope scope) : entry_(scope == Scope::EntryTaken) { operations().push_back(this); }

HeldFileWaitOnce::~HeldFileWaitOnce() {
    auto& live = operations();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

HeldFileWaitOnce::Budget* HeldFileWaits::commandWait() {
    const auto& live = operations();
    if (live.empty()) return nullptr;
    const bool entry = std::any_of(live.begin(), live.end(), [](const HeldFileWaitOnce* o) { return o->entry_; });
    return entry ? &live.front()->entries_ : &live.front()->command_;
}

void HeldFileWaits::allowAgain() {
    if (operations().empty()) return;
    HeldFileWaitOnce& command = *operations().front();
    command.command_ = command.entries_ = {};
}

HeldFileNotAwaited::HeldFileNotAwaited() { ++notAwaitedDepth; }

HeldFileNotAwaited::~HeldFileNotAwaited() { --notAwaitedDepth; }

void Database::setBusyTimeoutMs(int ms) { HeldFileWaits::setTimeoutMs(ms); }
int Database::busyTimeoutMs() { return HeldFileWaits::timeoutMs(); }
HeldFileWait Database::setHeldFileWait(HeldFileWait shown) { return HeldFileWaits::setShown(std::move(shown)); }
HeldWaitClock Database::setHeldWaitClock(HeldWaitClock clock) { return HeldFileWaits::setClock(std::move(clock)); }
void Database::allowHeldFileWaitAgain() { HeldFileWaits::allowAgain(); }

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
    // A connection that may only read takes a journal beside the file that no program holds the
    // file's reserved lock for, as it looks, for one it would have to play back. Another program's
    // change leaves it so for a moment as it ends (its journal stands as the connection looks for
    // one and is gone as it opens it): the program at work holds the file, and a journal that
    // stays beside it is found at the next look at the file's family. Nothing of the file's own.
    if (code == SQLITE_READONLY_ROLLBACK) return EngineCode::Held;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return EngineCode::Held;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:  // the file needs what a connection that may not write cannot do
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

namespace {

// SQLite's own busy timeout, step for step: short sleeps that grow to a tenth of a second. The
// sleep before the count-th try again at one hold.
int heldWaitDelay(int count) {
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kDelays));
    return kDelays[std::min(count, kSteps - 1)];
}

// One step of a wait at a held file, the count-th at that hold, out of the time set for the
// wait: shown and slept, and true to try again; false once what is left of that time is less
// than the look after the step would take (the wait is then spent), or where no wait is made.
bool heldWaitStep(HeldFileWaitOnce::Budget& wait, int count, int timeoutMs, const QString& path) {
    if (wait.spent || notAwaitedDepth > 0) return false;
    // Everything from the first step of a hold on is the wait's, the looks at the file between the
    // steps as much as the steps themselves (told and slept), read on the clock: a look that takes
    // a fifth of a second counts as much as a sleep of one.
    const std::int64_t now = clockNowNs();
    if (count == 0 || !wait.holdFromNs) {
        // A hold begins. The one before it lasted to the end of its last look, which was one more
        // look like the one before its last step.
        if (wait.holdFromNs) wait.waitedNs += wait.stepEndNs + wait.lookNs - *wait.holdFromNs;
        wait.holdFromNs = now;
        wait.lookNs = 0;
    } else {
        wait.lookNs = now - wait.stepEndNs;
    }
    const std::int64_t leftNs = std::int64_t{timeoutMs} * 1'000'000 - wait.waitedNs - (now - *wait.holdFromNs);
    // After this step the file is looked at once more, which takes as long as the last look did:
    // the step is made only where that look ends within the time, with a sleep of at least a
    // millisecond before it.
    const std::int64_t sleepMs = (leftNs - wait.lookNs) / 1'000'000;
    if (sleepMs <= 0) {
        wait.spent = true;
        return false;
    }
    if (heldFileWait.waiting) {
        try {
            heldFileWait.waiting(path, static_cast<int>((leftNs + 999'999'999) / 1'000'000'000));
        } catch (...) {
            // Showing the wait is no reason to stop it.
        }
    }
    clockSleep(static_cast<int>(std::min<std::int64_t>(heldWaitDelay(count), sleepMs)));
    wait.stepEndNs = clockNowNs();
    return true;
}

}  // namespace

// The wait is shown at each step. The windows are only painted meanwhile, never given events to
// run: an event could start work that uses this connection, which is inside its own statement.
int HeldFileWaits::step(void* self, int count) {
    auto* w = static_cast<HeldFileWaits*>(self);
    // A connection for work beside the windows: the waits of the commands' thread are not its own.
    if (w->beside_) return 0;
    HeldFileWaitOnce::Budget* wait = commandWait();
    if (!wait) {
        // Outside every operation each hold met is a wait of its own, begun at its first try.
        if (count == 0) w->own_ = {};
        wait = &w->own_;
    }
    const bool waiting = heldWaitStep(*wait, count, w->timeoutMs_, w->path_);
    if (waiting && heldFileWait.waiting) w->shown_ = true;
    return waiting ? 1 : 0;
}

bool HeldFileWaits::whileFileHeld(const QString& path, const std::function<bool()>& held) {
    HeldFileWaitOnce::Budget own;
    HeldFileWaitOnce::Budget* wait = commandWait();
    if (!wait) wait = &own;
    bool shown = false;
    bool letGo = false;
    for (int count = 0;; ++count) {
        if (!held()) {
            letGo = true;
            break;
        }
        if (!heldWaitStep(*wait, count, busyTimeout, path)) break;
        shown = shown || heldFileWait.waiting;
    }
    if (shown && heldFileWait.over) {
        try {
            heldFileWait.over();
        } catch (...) {
        }
    }
    return letGo;
}

bool Database::waitWhileFileHeld(const QString& path, const std::function<bool()>& held) {
    return HeldFileWaits::whileFileHeld(path, held);
}

void HeldFileWaits::endShown() {
    if (!shown_) return;
    shown_ = false;
    if (heldFileWait.over) {
        try {
            heldFileWait.over();
        } catch (...) {
        }
    }
}

int Database::step(sqlite3_stmt* stmt) {
    const int rc = watched([stmt] { return sqlite3_step(stmt); });
    waits_.endShown();
    return rc;
}

int Database::execDirect(const char* sql) {
    return watched([&] { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); });
}

QString SidecarNotAFileText(const QString& file, const QString& consequence) {
    for (const QString& name : SidecarNames(file)) {
        if (const QString kind = NonFileKindAt(name); !kind.isEmpty())
            return QStringLiteral("%1 stands beside %2 and is %3, not a file; ").arg(name, file, kind) +
                   QString(consequence).replace(QLatin1String("%2"), file);
    }
    return {};
}

// Where something that is not a file stands under a name the engine keeps beside the file, the
// engine's failure to read or write it says nothing of the cause ("disk I/O error").
const QString kSidecarConsequence = QStringLiteral(
    "the database engine takes it for part of %2, which can be neither read nor written while it stands there.  "
    "Move it away, then try again.");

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

Database::Database(sqlite3* db, QString path, bool readOnly) : db_(db), path_(std::move(path)), readOnly_(readOnly) {}

Database::~Database() {
    // Its companion may still speak to the connection as it goes.
    companion_.reset();
    waits_.endShown();
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

sqlite3_stmt* Database::compile(const QByteArray& s, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    // Compiling reads the schema, which may wait for the file.
    const int rc =
        watched([&] { return sqlite3_prepare_v2(db_, s.constData(), static_cast<int>(s.size()), &st, nullptr); });
    waits_.endShown();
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
        throw DbError(QStringLiteral("%1 (in: %2)").arg(describeSqliteError(raw), sql), sqlite3_errcode(db_), {},
                      failureErrno_);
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
    cache_.giveBack(st);
}

std::unique_ptr<Database> Database::openRaw(const QString& path, int flags, bool besideTheWindows) {
    sqlite3* h = nullptr;
    const QByteArray p = QFile::encodeName(path);
    // Through the program's own file layer, which keeps the cause of every failure.
    UseEngineFiles();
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
    db->waits_.setBesideTheWindows(besideTheWindows);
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
    // Setting it reads the file's schema, the first read of the file, which plays back a journal
    // found beside it or opens its WAL index: a write the disk refused there fails the file (the
    // engine would only try again at the next statement, and the refusal would pass unsaid).
    if (execDirect("PRAGMA synchronous = FULL") != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db_);
        if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_FULL)
            unreadable_ = DbError(lastError(db_), code, path_, failureErrno_);
    }
    // The engine runs a connection in WAL journal mode on its own when it finds a "-wal" file
    // beside the file, or the file's header marked WAL by another program. What such a "-wal"
    // holds is read and checked, and written into the file only by writeWalIntoFile once it is
    // found sound; never merely because a connection closes (a file refused stays as it was).
    // A connection that would write such a "-wal" into the file as it closes is not opened.
    if (int noCheckpoint = 0;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &noCheckpoint) != SQLITE_OK || noCheckpoint != 1)
        refuseSetting(path_);
    // Every write puts the connection back into the rollback journal first; a commit that still
    // lands in a "-wal" (another program switched the file in that instant) is written into the
    // file at once.
    sqlite3_wal_hook(db_, &FileFamily::walCommitted, &family_);
    // Deleted content is overwritten where that costs no extra writes; the pages a dropped
    // table frees are not, which made every remake of the wide allocation tables write them
    // twice. The compaction at Close leaves no free page in the file a preparer passes on.
    // Nothing rests on it: refused, deleted content stays in free pages until that compaction.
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
    // Nothing rests on it but speed: refused, the engine's own smaller cache holds the same pages.
    sqlite3_exec(db_, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    // The engine's copies of the pages a statement or a nested transaction changes (so that it can
    // be undone alone, within the whole change) are kept in memory, as for a database in memory,
    // instead of in a temporary file: a calculation at the largest report wrote some 70 MB of
    // them through the system. They go when the statement or nested transaction ends; the journal
    // that makes a change all or nothing on the disk stays a file beside the report.
    // Nothing rests on it but speed: refused, the copies go through a temporary file, as safely.
    sqlite3_exec(db_, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    // A report file may come from elsewhere: its schema (triggers, views, CHECK constraints)
    // may only call functions that cannot do harm. A connection that would trust it is not opened.
    if (int trusted = 1;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK || trusted != 0)
        refuseSetting(path_);
    // A connection for work beside the windows is told at once that another program holds the
    // file: the work is then done on the report's own connection, which waits.
    waits_.takeTimeout();
    if (!waits_.besideTheWindows()) sqlite3_busy_handler(db_, &HeldFileWaits::step, &waits_);
    registerSqlFunctions(db_);
    // The mark against which changes by other connections and programs are told.
    try {
        versionAtOpen_ = dataVersion();
        schema_.seen(versionAtOpen_, scalar(QStringLiteral("PRAGMA schema_version")).toInt());
    } catch (const DbError& e) {
        // A file that cannot be read is refused by whoever opened it, without a second wait.
        unreadable_ = e;
    }
}

std::int64_t Database::dataVersion() { return scalar(QStringLiteral("PRAGMA data_version")).toInt(); }

bool Database::changedByOthers() { return dataVersion() != versionAtOpen_; }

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
        if (lookForForeignObjects) foreign = SchemaLooks::foreignObjects(*db);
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

[[noreturn]] void Database::fail(const QString& context) const {
    const int code = sqlite3_extended_errcode(db_);
    const QString raw = lastError(db_);
    Q_UNUSED(context);
    if (ReadEngineCode(code) == EngineCode::Unreadable)
        if (const QString text = SidecarNotAFileText(path_, kSidecarConsequence); !text.isEmpty())
            throw SidecarNotAFile(text, code, path_);
    // The cause taken as the call that failed was made: the engine's own record of it may be an
    // earlier failure's, and errno is the last call's it made on its way out.
    throw DbError(failureText(raw, code), code, path_, failureErrno_);
}

Database::Statement Database::prepare(const QString& sql, const Params& params) {
    const QByteArray s = sql.toUtf8();
    // A statement is compiled once per connection and reused; one that is running already (a
    // statement used again from inside its own run) is compiled afresh for this use.
    bool absent = false;
    sqlite3_stmt* st = cache_.take(s, absent);
    const bool cached = st || absent;
    if (!st) {
        st = compile(s, sql);
        if (absent) cache_.keep(s, st);
    }
    std::unique_ptr<Transaction> own;
    try {
        stopLookAtWrite(st);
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

void Database::execEachRow(const QString& sql, const std::function<bool(RowBinder&)>& bind) {
    sqlite3_stmt* st = compile(sql.toUtf8(), sql);
    std::unique_ptr<Transaction> own;
    try {
        stopLookAtWrite(st);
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

std::optional<QString> Database::declaredType(const QString& table, const QString& field) {
    const QByteArray t = table.toUtf8(), f = field.toUtf8();
    const char* declared = nullptr;
    const int rc = watched([&] {
        return sqlite3_table_column_metadata(db_, "main", t.constData(), f.constData(), &declared, nullptr, nullptr,
                                             nullptr, nullptr);
    });
    // The engine's one answer for a table or field the schema lacks; any other failure is its
    // reading of the schema's.
    if (rc == SQLITE_ERROR) return std::nullopt;
    if (rc != SQLITE_OK) fail(QStringLiteral("the type of field %1 of table %2").arg(field, table));
    return declared ? QString::fromUtf8(declared) : QString();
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

namespace {

// Ends the look of work that writes only when something is due, at its first write.
struct WriteDue {};

}  // namespace

void Database::stopLookAtWrite(sqlite3_stmt* stmt) {
    if (!tx_.isLooking() || !writesRows(stmt)) return;
    tx_.writeDue();
    throw WriteDue{};
}

void Database::writeWhenDue(const std::function<void()>& work) {
    if (sqlite3_get_autocommit(db_) && !readOnly_) {
        ReadTransaction looking(*this);
        bool writeDue = false;
        {
            const TransactionState::Step look = tx_.looking();
            try {
                work();
            } catch (...) {
                // The work was stopped at its first write, whatever it made of that on its way out.
                if (tx_.state() != TxState::WriteDue) throw;
            }
            writeDue = tx_.state() == TxState::WriteDue;
        }
        if (!writeDue) return looking.commit();
    }
    Transaction tx(*this);
    work();
    tx.commit();
}

OneRead::OneRead(Database& db) {
    if (sqlite3_get_autocommit(db.handle()) == 0) return;
    if (sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        db_ = db.handle();
    else
        held_ = false;
}

OneRead::~OneRead() {
    if (!db_) return;
    // A read that could not be committed is ended by a rollback, which undoes nothing (it wrote
    // nothing): left open, it would hold the file and make the next transaction a part of it.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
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

Transaction::Transaction(Database& db, bool onlyReads) : db_(db) {
    outermost_ = sqlite3_get_autocommit(db_.handle()) != 0;
    if (outermost_) db_.tx_.begin();
    withWriteLock_ = outermost_ && !onlyReads && !db_.readOnly_;
    depth_ = ++db_.tx_.depth;
    name_ = QStringLiteral("sp%1").arg(depth_);
    try {
        begin();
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
                begin();
                db_.dataVersion();
            }
        }
    } catch (...) {
        if (outermost_ && !sqlite3_get_autocommit(db_.handle()))
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        if (outermost_) db_.tx_.ended();
        --db_.tx_.depth;
        throw;
    }
}

void Transaction::begin() {
    if (!withWriteLock_) return db_.exec(QStringLiteral("SAVEPOINT ") + name_);
    // The write lock is taken before anything is read: only then does the engine wait for another
    // program that holds it (its change under way), as it waits for every held file. Begun
    // straight through the engine: the look at the file before a write is made at the first write
    // of the transaction, which may never come.
    const int rc = db_.execDirect("BEGIN IMMEDIATE");
    db_.waits_.endShown();
    if (rc != SQLITE_OK) db_.fail(QStringLiteral("BEGIN IMMEDIATE"));
    db_.tx_.locked();
}

Transaction::~Transaction() {
    if (!done_) {
        // Undo everything since the savepoint; never throw from here. The savepoint that began
        // the transaction ends it with a plain rollback, so that the file is left byte for byte
        // as it was (releasing it would still commit and count a change).
        if (outermost_) {
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            db_.tx_.ended();
        } else {
            const QByteArray rb = (QStringLiteral("ROLLBACK TO ") + name_).toUtf8();
            const QByteArray rel = (QStringLiteral("RELEASE ") + name_).toUtf8();
            sqlite3_exec(db_.handle(), rb.constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db_.handle(), rel.constData(), nullptr, nullptr, nullptr);
            // The mark's renewal went with it: the next write renews it again.
            db_.tx_.savepointUndone(depth_);
        }
        --db_.tx_.depth;
    }
}

namespace {

// True when the transaction under way has written no page of the file: kept with a rollback
// journal (beside it or in memory), the engine opens the journal at a change's first page. (Where
// it keeps none, or a WAL, this is not known, and it answers false.)
bool wroteNoPage(Database& d) {
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(d.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK ||
        (journal && journal->pMethods))
        return false;
    const QString mode = d.scalar(QStringLiteral("PRAGMA main.journal_mode")).toString().toLower();
    return mode == QLatin1String("delete") || mode == QLatin1String("truncate") || mode == QLatin1String("persist") ||
           mode == QLatin1String("memory");
}

}  // namespace

void Transaction::commit() {
    if (done_) return;
    if (outermost_ && (db_.onlyTheMarkChanged() || (withWriteLock_ && wroteNoPage(db_)))) {
        // Nothing was written but the mark's renewal: undone, so that the file stays byte for byte
        // as it was, its change counter included. So is a transaction that holds the write lock
        // and wrote nothing at all: the engine's commit takes the file whole whatever was written,
        // and would wait for every program that reads it.
        if (db_.execDirect("ROLLBACK") != SQLITE_OK) db_.fail(QStringLiteral("ROLLBACK"));
    } else {
        db_.exec(withWriteLock_ ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + name_);
    }
    done_ = true;
    --db_.tx_.depth;
    if (outermost_) db_.tx_.ended();
}

}  // namespace brevane::db
