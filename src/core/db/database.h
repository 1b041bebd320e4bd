#pragma once

#include "core/db/file_family.h"
#include "core/db/foreign_schema.h"
#include "core/db/held_file_wait.h"
#include "core/db/schema.h"
#include "core/db/statement_cache.h"
#include "core/db/transaction_state.h"
#include "core/db/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brevane::db {

class Transaction;
using Params = std::vector<Value>;

// What a result code of the engine says of the file it met: another program holds it; it cannot
// be read now (an input or output error, no memory, no right to, or the read was stopped), which
// says nothing of what the file holds; the file is damaged, or no database at all; or anything
// else (a statement's own fault, a rule a value breaks). The one reading of the engine's codes.
enum class EngineCode { Held, Unreadable, Damaged, Other };
EngineCode ReadEngineCode(int code);

// The sentence for a cost report file the engine finds damaged (problems: in the engine's words,
// "database disk image is malformed"), and what the preparer can do about such a file.
QString DamagedFileText(const QString& path, const QString& problems);
QString UseABackupText();

// A database failure, with a sentence a preparer can read (it names the table and field
// where the database refused a value).
class DbError : public std::runtime_error {
public:
    DbError(const QString& message, int code = 0, QString file = {}, int systemErrno = 0)
        : std::runtime_error(message.toStdString()),
          message_(message),
          code_(code),
          file_(std::move(file)),
          systemErrno_(systemErrno) {}
    const QString& message() const { return message_; }
    int code() const { return code_; }
    // The system's error number of the call the engine failed on (errno: EFBIG for a write past the
    // limit on a file's size, which the engine tells only as an I/O error); 0 when none was given.
    int systemErrno() const { return systemErrno_; }
    // True when another program held the file longer than the connection waits.
    bool heldByAnotherProgram() const;
    // The file of the connection that failed (the one another program held, say); empty for a
    // failure that is no connection's.
    const QString& file() const { return file_; }

private:
    QString message_;
    int code_;
    QString file_;
    int systemErrno_;
};

// The file is not a report file of this program (not SQLite, or SQLite of another program).
class NotAReportFile : public DbError {
public:
    using DbError::DbError;
};

// A report file whose schema holds triggers, views or indexes over expressions that this
// program does not make: they would run with the program's own statements (a trigger fires
// whatever the connection's settings), so the file is refused before anything runs against it.
class ForeignSchema : public NotAReportFile {
public:
    using NotAReportFile::NotAReportFile;
};

// A report file in SQLite's WAL journal mode, which only another program can have set: reading
// it makes a "-wal" and a "-shm" file beside it, so a reader refuses it before opening it.
class WalJournalFile : public NotAReportFile {
public:
    using NotAReportFile::NotAReportFile;
};

// A report file that another program keeps in SQLite's WAL journal mode while it has it open:
// in that mode a commit stands in the "-wal" file beside the report, not in the report file, so
// the program writes nothing to it until the file is back in its own rollback journal, which only
// that program's letting go allows. Told like a file held (its code is SQLITE_BUSY): the cure is
// the same, to wait until that program has let the file go.
class WalKeptByAnotherProgram : public DbError {
public:
    using DbError::DbError;
};

// A file cannot be read or written because something that is not a file (a folder, say) stands
// under the name of its "-journal", "-wal" or "-shm", which the database engine takes for part of
// it; the message names it.
class SidecarNotAFile : public DbError {
public:
    using DbError::DbError;
};

// The sentence for something that is not a file standing under one of the database engine's
// names beside the file ("-journal", "-wal", "-shm"): "<name> stands beside <file> and is a
// folder, not a file; " and then consequence, which may use %2 for the file. Empty when each of
// those names holds a file or nothing.
QString SidecarNotAFileText(const QString& file, const QString& consequence);

// Problems the database engine's integrity check found, as a message shows them: the first few,
// and how many more there are.
QString describeIntegrityProblems(const QStringList& problems);

// One result row; fields by position or by name (case ignored).
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, std::vector<Value> values)
        : names_(std::move(names)), values_(std::move(values)) {}
    const Value& operator[](int i) const { return values_.at(static_cast<size_t>(i)); }
    const Value& operator[](const QString& name) const;
    const Value& operator[](const char* name) const { return (*this)[QString::fromUtf8(name)]; }
    int size() const { return static_cast<int>(values_.size()); }
    const QStringList& names() const { return *names_; }
    const std::vector<Value>& values() const { return values_; }

private:
    std::shared_ptr<const QStringList> names_;
    std::vector<Value> values_;
};

using Rows = std::vector<Row>;

// The current row of a running statement, read field by field straight from it, without
// making a Value of each field: for tables too wide to read as Rows. Valid only inside the
// callback that receives it, and only for the positions of the query's fields.
class RowView {
public:
    explicit RowView(sqlite3_stmt* st) : st_(st) {}
    int size() const;
    bool isNull(int i) const;
    double toDouble(int i) const;
    std::int64_t toInt64(int i) const;
    QString toString(int i) const;
    // The field as a number, empty when it is Null: one look at the field instead of two.
    std::optional<double> number(int i) const;
    // The field as a number when it is stored as one (whole or real), empty when it is Null or
    // text: a wide row of amounts read without making a Value of each cell.
    std::optional<double> storedNumber(int i) const;
    // The field as a Value, as a query's Row holds it.
    Value value(int i) const;

private:
    sqlite3_stmt* st_;
};

// The values of one run of a statement, bound straight to it by position (from 0): for wide
// rows of numbers, where making a Value of each cell would cost more than writing it.
class RowBinder {
public:
    RowBinder(sqlite3* db, sqlite3_stmt* st);
    // The number of values the statement takes; each run binds every one of them.
    int size() const { return size_; }
    void null(int i);
    void number(int i, double v);
    void number(int i, const std::optional<double>& v);
    void value(int i, const Value& v);

private:
    void check(int rc) const;
    sqlite3* db_;
    sqlite3_stmt* st_;
    int size_;
    // A statement keeps its values from one run to the next: a number or empty value equal
    // to the one bound before is not bound again (most cells of a wide row repeat the row
    // before). Compared bit for bit, so that -0 is not taken for 0.
    struct Bound {
        bool known = false, empty = false;
        std::uint64_t bits = 0;
    };
    std::vector<Bound> bound_;
    bool same(int i, bool empty, std::uint64_t bits);
};

// A report file (or a scratch database) over the SQLite C library. Values are always bound
// as parameters; only identifiers built by the program, checked and quoted, enter SQL text. A
// statement that writes is bound no number that is not finite (infinity, or no number at all):
// it throws DbError, with nothing written. What it hands to classes of their own, each in its
// header: the statements kept prepared (statement_cache.h), the state of a transaction and of the
// report's mark (transaction_state.h), the waits for a held file (held_file_wait.h), and the looks
// at the file's family (file_family.h) and at a schema another program changed (foreign_schema.h).
class Database {
public:
    // The connection: opening a file, statements, queries and tables (database.cpp).

    // Marks a report file of this program: "BRV8" and the form version (the low byte of the
    // file's user version, whose bytes above it name the program's last change: ReportUserVersion).
    static constexpr int kApplicationId = 0x42525638;
    static constexpr int kUserVersion = 1;

    enum class Mode { ReadWrite, ReadOnly };

    // Creates a new, empty report file in an empty file the program has just made for it
    // (under a unique name of its own); refuses a file that holds anything. The connection does
    // not sync the file: its maker syncs it whole before it gives it its name.
    static std::unique_ptr<Database> createReportInEmptyFile(const QString& path);
    // Opens a report file. A file that is not one (not SQLite, or another program's) is
    // refused with NotAReportFile, one whose schema holds a trigger, view or index the program
    // does not make (SchemaLooks::foreignObjects) with ForeignSchema, one in WAL journal mode opened for reading with
    // WalJournalFile; none is touched.
    static std::unique_ptr<Database> openReport(const QString& path, Mode mode = Mode::ReadWrite);
    // Opens a report file as openReport does, without reading its schema for triggers and views
    // the program does not make (a file in WAL journal mode is refused in either mode): for a
    // file the caller then finds to be one the program itself made and checked, and lets go
    // when it is not, or only puts back and checks before it is replaced, with nothing but its
    // looks at the file (pragmas, reads of its own) run.
    static std::unique_ptr<Database> openOwnReport(const QString& path, Mode mode);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return path_; }
    bool isReadOnly() const { return readOnly_; }

    // Runs one statement with bound values.
    void exec(const QString& sql, const Params& params = {});
    // Runs one statement once for each set of values, compiled once whatever its length (a wide
    // row written back line by line), the values bound straight to the statement: bind() binds
    // every value of the next run and answers true, or answers false when there are no more.
    void execEachRow(const QString& sql, const std::function<bool(RowBinder&)>& bind);
    Rows query(const QString& sql, const Params& params = {});
    // Runs a query and hands each row to f as it is stepped, so that no result is held.
    void forEachRow(const QString& sql, const Params& params, const std::function<void(const RowView&)>& f);
    // Hands f every field of the rows of a table that meet a condition (SQL of the program's
    // own; empty for all rows), in the order of orderBy, then rowid. The database never sorts
    // whole rows, which for the wide tables costs more than reading them: the rowids are put
    // in order alone, and each row is then read by its rowid.
    void forEachRowInOrder(const QString& table, const QString& condition, const QString& orderBy,
                           const std::function<void(const RowView&)>& f);
    // Hands f the rows of a query over one table whose first field is the rowid ("SELECT rowid,
    // ... FROM T", SQL of the program's own), in the table's own order, rowsAtATime rows to a
    // statement, and calls between() after each: no statement holds the reader long, so that
    // between() may let the windows paint.
    void forEachRowInPieces(const QString& selectWithRowidFirst, int rowsAtATime,
                            const std::function<void(const RowView&)>& f, const std::function<void()>& between);
    std::optional<Row> queryOne(const QString& sql, const Params& params = {});
    // The first field of the first row, or Null when there is none.
    Value scalar(const QString& sql, const Params& params = {});
    int changes() const;
    std::int64_t lastInsertRowid() const;
    // True when another connection or program has committed a change to the file since this
    // connection opened it.
    bool changedByOthers();
    // A number that changes whenever another connection or program commits a change to the file
    // (this connection's own changes leave it as it is). Reading it costs next to nothing.
    std::int64_t dataVersion();

    // Tables. Names are found whatever their case. The report's tables: the engine's own and the
    // mark's (hasWholeMark) are left out.
    QStringList tableNames();
    bool tableExists(const QString& name);
    QString actualTableName(const QString& name);  // empty when absent
    void dropTable(const QString& name);            // no error when it does not exist
    TableSchema tableSchema(const QString& name);
    QStringList fieldNames(const QString& table);
    // The type a field of a table is declared with in the file's schema, as the schema holds it
    // (empty for a field declared without one); none when the table has no such field. Asked of
    // the connection's own picture of the schema, without the rest of a wide table's fields.
    std::optional<QString> declaredType(const QString& table, const QString& field);

    void createTable(const TableSchema& schema);
    void createIndex(const QString& table, const IndexSpec& index);
    void addColumn(const QString& table, const FieldSpec& field);
    void dropColumn(const QString& table, const QString& column);

    // Makes the table again with the given schema (same name), copying each field from the
    // source expression given for it, else from the old field of the same name, else Null.
    // params are the values the source expressions take.
    void rebuildTable(const TableSchema& schema, const std::vector<std::pair<QString, QString>>& sourceExpr = {},
                      const Params& params = {});

    // Work that reads the file and writes to it only when something is due (an upgrade that a
    // report up to date does not need, a table that is there already, a tidy of rows that are tidy):
    // it runs first in a read of the file, which takes no write lock, so that another program's
    // change under way neither holds it up nor refuses it. Its first statement that writes rows or
    // the schema stops it there, nothing written, and it runs again whole in a Transaction, which
    // takes the write lock before it reads (and so waits for such a change as for any held file),
    // and in which the work looks again at what is due: another program may have changed the file
    // in between. The work may therefore run twice, and keeps nothing but what it writes from a
    // run that was stopped. Inside a transaction under way it runs once, within it.
    void writeWhenDue(const std::function<void()>& work);

    sqlite3* handle() const { return db_; }

    // What another part of the program keeps with this connection for as long as it is open (a
    // watch over the rows written through it, say): it goes with the connection, just before the
    // connection closes, and never meets another connection.
    class Companion {
    public:
        virtual ~Companion() = default;
    };
    Companion* companion() const { return companion_.get(); }
    void setCompanion(std::unique_ptr<Companion> companion) { companion_ = std::move(companion); }

    // The waits for a file another program holds (held_file_wait.h), as the program's commands
    // know them. How long a command waits for another program that holds the file (a backup job,
    // a database browser reading it) before a read or write fails: a few seconds in all, however
    // many times the command meets the file held, so that a reader holding the file for a moment
    // delays a change instead of refusing it. Tests set a shorter wait; the value holds for
    // connections opened afterwards.
    static constexpr int kDefaultBusyTimeoutMs = HeldFileWaits::kDefaultTimeoutMs;
    static void setBusyTimeoutMs(int ms);
    static int busyTimeoutMs();
    using HeldFileWait = db::HeldFileWait;
    using HeldFileWaitOnce = db::HeldFileWaitOnce;
    using HeldWaitClock = db::HeldWaitClock;
    using HeldFileNotAwaited = db::HeldFileNotAwaited;
    // The wait is shown, and the operations are counted, on the thread that runs the commands,
    // whose connections alone wait: one for work beside the windows never does. Each returns the
    // one installed until now.
    static HeldFileWait setHeldFileWait(HeldFileWait shown);
    static HeldWaitClock setHeldWaitClock(HeldWaitClock clock);
    // The operation under way may wait again, the whole time set: the preparer has been told, or
    // has had the word.
    static void allowHeldFileWaitAgain();
    // Waits, as a connection waits for a file another program holds (the same steps, out of the
    // same time, shown as that wait is), for as long as held answers true: for a hold that no
    // connection meets, such as another program's change under way beside a file that is only
    // looked at. True once held answers false; false when the time ran out.
    static bool waitWhileFileHeld(const QString& path, const std::function<bool()>& held);
    // The one sentence for a file that another program held longer than the program waits:
    // it names the file and says that nothing was changed.
    static QString heldFileText(const QString& path);
    // Its cause alone, for a sentence that says itself what became of the command: "the file
    // ... is in use by another program (...), which held it longer than Brevane 2088 waits".
    static QString heldFileCause(const QString& path);

    // The report's mark (core/db/report_mark.h), kept by database_mark.cpp. Every write
    // transaction of this connection on a report file that has the mark's table begins by renewing
    // it, before its first statement that writes rows (a statement outside any transaction becomes
    // one transaction with the renewal): a new random value and the nonce of the transaction's
    // journal, read through the engine, which the file's user version takes too (its first page
    // journaled with the mark's from the change's start). A transaction that wrote nothing but the
    // renewal is undone instead of committed, so that the file stays byte for byte as it was. A
    // connection to a file in memory, to a scratch database or to a file without the table renews
    // nothing.
    //
    // True when the file holds the mark whole: its table, with one row that names the page it
    // stands on.
    bool hasWholeMark();
    // Gives a file of the program's own that no one reads yet (a copy just made) a mark of its
    // own, its table made where the file has none: written without a journal and not synced, as
    // its maker syncs it whole before it takes a name.
    void giveFreshMark();

    // The file and its family: whether it is a report file, the "-wal" another program may leave it
    // with, and what stands beside it put into it (file_family.h).

    // True when the file at the path is a report file of this program, in a file format of the
    // database engine that this engine writes (a later one it may not write, or read); nothing is
    // written.
    static bool isReportFile(const QString& path, QString* why = nullptr);
    // True when the connection reads the file through a "-wal" file beside it: the file is in
    // WAL journal mode, or such a file stood beside it when the connection read it (SQLite then
    // reads the file as that file has it, whatever the file's own header says).
    bool readsThroughWal();
    // Puts a connection that reads the file through a "-wal" file back into the rollback journal:
    // what the "-wal" holds is written into the file, and the "-wal" and its "-shm" go, so that the
    // file alone holds everything committed to it. Nothing for a connection in the rollback journal
    // already, or one that only reads. True when the "-wal" held changes. Throws
    // WalKeptByAnotherProgram, with nothing changed, when another program keeps the file open in
    // WAL journal mode (after the wait for a held file). Every write of this connection puts it
    // back first, so that no commit of the program's stands only in a "-wal".
    bool writeWalIntoFile();
    // True when a commit of this connection stands in a "-wal" beside the file and not yet in
    // the file: the connection found itself in WAL journal mode as it committed (another program
    // switched the file in that instant), and that program keeps the "-wal" from being written
    // into the file. writeWalIntoFile puts it there once that program has let the file go.
    bool ownWritesInWal() const { return family_.ownWritesInWal(); }
    // Reads the file at the path through a handle of the database engine's own that takes no lock
    // and reads nothing that stands beside the file: the engine keeps every handle of a file open
    // while one of its connections in this program holds a lock on it, so the read never lets
    // such a hold go, as closing a plain handle of the same file would. read is handed the bytes
    // from the start, piece after piece, up to length (all of them when length is negative), and
    // answers false to stop. False when the file cannot be opened or read, or read stopped.
    static bool readFileThroughEngine(const QString& path, qint64 length,
                                      const std::function<bool(const QByteArray& piece)>& read);
    // Puts what stands beside a file into it, as the database engine does, for a file whose
    // journal or "-wal" is known to be its own (a copy the program has just made of a report and
    // of it, or the report once such a copy showed what it leaves): a journal is played back as
    // the file is first read; a "-wal" is written into the file, whose header then marks the
    // rollback journal, and goes with its "-shm". The file is opened without a look at its
    // content and never by a plain handle, so that this may run while a connection of the
    // program's holds it. Throws WalKeptByAnotherProgram when another program keeps the file
    // open in WAL journal mode, DbError when it cannot be done otherwise. besideTheWindows: on a
    // connection for work beside the windows (openRaw), for a file of the program's own no one
    // else holds. synced false: for a copy of the program's own, synced by the program before it
    // takes any name, on which the engine's syncs (of its journal, and of its folder once it has
    // made one, whose failure the engine passes over) protect nothing.
    static void putFamilyIntoFile(const QString& path, bool besideTheWindows = false, bool synced = true);

    // The schema as another program may leave it (foreign_schema.h).

    // Refuses (with ForeignSchema) a file to which another program has added, while this
    // connection had it open, a trigger or view the program does not make, or whose field rules
    // it changed. Cheap when nothing changed: the schema is read again only when another
    // program changed it (with wholeSchema, whenever another program changed anything, for a
    // schema changed without the mark SQLite reads). Every write of this connection runs it
    // first, once per transaction.
    void refuseSchemaChangedOutside(bool wholeSchema = false);
    // The fields whose rules in the file are not those this layer gives their declared types
    // (another program changed the CHECK constraints of a table, or made a table of its own),
    // each as "table G, field Description"; a table whose own rules differ as "table G".
    QStringList changedFieldRules();

    // The field-rule pass (field_rules.cpp).

    // A stored value that breaks a rule its field's type gives it (a text in an amount field, a
    // number in a date field, a name too long or holding a line break), or an amount that is no
    // finite number (infinity, which the rule of an amount field lets through, but no value bound
    // to a write of this layer is): only another program can have written it, since every write of
    // this one is checked. The calculations would read such an amount as 0, or as infinity; such a
    // text would break the lines and pages of the print.
    struct MistypedValue {
        QString table;
        QString field;
        QString row;    // "line 5" by the row's LineNum, or "row 3" in a table without one
        QString value;  // as stored, cut to a line and with control characters as blanks
        QString rule;   // what the value does: "is not a number"
    };
    // The first `limit` such values, table by table (the check the integrity check leaves out),
    // and every text that is no UTF-8. Read, where it can be, straight from the records on the
    // pages of the file, which this connection then reads in one transaction.
    std::vector<MistypedValue> mistypedValues(int limit = 10);
    // The text-encoding field of the file's header as this connection reads the file, a number of
    // 32 bits without a sign: 1 for UTF-8, the only one the program writes; 2 and 3 for UTF-16; any
    // other number the engine reads as UTF-8 though no engine writes it. None when it cannot be read.
    std::optional<std::uint32_t> textEncodingField();

    // The engine's checks of the whole file, and work on a connection of its own to it beside the
    // windows (database_checks.cpp).

    // Repair stands for an integrity check here; answers false with the reason. It checks the
    // file's structure (pages, records, indexes against their rows, NOT NULL) but does not
    // evaluate every column's CHECK constraints again: every row was checked when it was written.
    // The reason names the first few problems (describeIntegrityProblems).
    bool integrityCheck(QString* problem = nullptr);
    // Work on a connection of its own to the file this connection reads, for a long read of the
    // whole file (the engine's check, the field-rule pass, a compacted copy) that runs beside the
    // windows (RunBesideTheWindows), in pieces one after the other. Asked here, on this connection's
    // thread, within a transaction that has read the file: until the transaction ends, no other
    // connection or program can commit a change to the file or write one into it (one may begin a
    // change, and write its journal beside the file), so that what the work reads is the file this
    // connection reads, in the same state. That holds in the rollback journal, in which the program
    // keeps the file: a file another program keeps open in WAL journal mode takes that program's
    // commits into its "-wal" whatever this read, and the work, whose read begins later, reads the
    // last of them. The returned function runs the piece of work it is given on whatever thread runs
    // it, and touches nothing of this connection nor anything that belongs to its thread: the first
    // piece opens the connection, which the next ones go on with (whichever thread runs them, one at
    // a time) while the file under the name is still the one this connection reads, and which goes
    // with the last copy of the function, so that the schema of the file is read once for a check
    // and a copy. It hands the connection to the piece and answers true; or answers false when the
    // piece could not be done there (the file under the name is no longer the one this connection
    // reads, it cannot be opened or read there, another program holds it): that work is then to be
    // done on this connection, which waits for a held file as the program waits (a file of its own
    // the work wrote, a copy, is the caller's to clear first). Another failure of the work is thrown
    // as it is, in the words this connection would use. The connection beside the windows never
    // waits for a file another program holds and shows no wait; nor do those the work opens to other
    // files (the copy). With Mode::ReadWrite it may write, which the engine asks before it evaluates
    // a table's CHECK constraints (checkWhole): work given one reads the file and writes nothing to
    // it. onePass: each piece reads the file through once (the engine's check, a compacted copy),
    // and the connection keeps few of its pages, reading them into the same memory again and again:
    // a cache that took every page read would only cost the time to take fresh memory for each.
    using PiecesBesideTheWindows = std::function<bool(const std::function<void(Database& own)>& work)>;
    PiecesBesideTheWindows besideTheWindowsInPieces(Mode mode, bool onePass) const;
    // Work on this connection as work beside the windows (besideTheWindowsInPieces) runs on a
    // connection of its own: it never waits for a file another program holds and shows no wait, and
    // answers false when it met one (the work is then to be done again where the connection waits);
    // another failure is thrown as it is. For a long read within a transaction that has read the
    // file (the checks of a report another program may have changed), run beside the windows
    // (RunBesideTheWindows) by the thread the connection belongs to, which uses it in no other way
    // until the work is done, and whose windows know nothing of it yet: the engine takes a
    // connection's calls from any thread, one thread at a time, and the file's schema, read once,
    // serves both.
    bool besideTheWindowsHere(const std::function<void(Database& own)>& work);
    // integrityCheck as work beside the windows (besideTheWindowsInPieces), one pass: it answers as
    // integrityCheck (true, or false and the reason), or nothing when it is to be made here.
    std::function<std::optional<std::pair<bool, QString>>()> integrityCheckBesideTheWindows() const;
    // The engine's check of the whole file, in one pass over it: its pages and records, its free
    // list, every index against its rows, NOT NULL and the kind of value each field's declared
    // type keeps; with fieldRules, every CHECK constraint of the schema as well, evaluated again
    // for every row (a file whose rules are the program's own, changedFieldRules, holds its field
    // rules as CHECK constraints and no other rule), whatever the connection switched off for its
    // own writes. The engine keeps a table's CHECK constraints only on a connection that may write
    // the file: on one that may only read (opened so, or the file read-only) they are not
    // evaluated; rulesChecked says whether they were. Evaluated by the engine, the rules cost far
    // more than the field-rule pass (mistypedValues) on the wide allocation tables, which read a
    // hundred number fields in one call: the program's own checks leave them to that pass. What it
    // found, in the engine's words, parted into damage to the file and values that break a field's
    // rule; both empty when the file passes. Throws DbError when the file cannot be read at all
    // (damage the engine meets before it can check, or a file another program holds).
    struct WholeCheck {
        QStringList damage;
        QStringList brokenRules;  // "CHECK constraint failed in A", "TEXT value in A.CCName"
        bool rulesChecked = false;
        bool passed() const { return damage.isEmpty() && brokenRules.isEmpty(); }
    };
    WholeCheck checkWhole(bool fieldRules = false);

    // Copies of the whole database (database_copies.cpp).

    // A copy of the whole database held in memory alone, set up like every connection: what an
    // operation costs there is what it costs without the file (its journal and syncs).
    static std::unique_ptr<Database> inMemoryCopy(Database& source);
    // Writes a compacted copy of the whole database to a new file. A trigger or view another
    // program added is left out of the copy: the copy is the report as the program makes it,
    // which is how a report refused for such an object is still saved elsewhere.
    // Who syncs the copy to the disk: the database engine as it writes it, or the caller, once
    // whole, before the copy is used (a file of the program's own that a kill leaves unfinished is
    // removed as such, so the engine's syncs of it would protect nothing anyone reads).
    enum class CopySync { ByEngine, ByCaller };
    // A copy written as a piece of work beside the windows (besideTheWindowsInPieces) is made on a
    // connection that may write, which writes nothing to the file: from one that may only read, the
    // engine builds the copy several times slower. A field rule another program changed is refused first, by the
    // connection that had the file open, which knows the rules it read at its open
    // (refuseSchemaChangedOutside).
    void vacuumInto(const QString& path, CopySync sync = CopySync::ByEngine);
    // Copies the whole database page for page into an empty file the program has just made:
    // every row keeps its place (its rowid), unlike in a compacted copy. Objects another program
    // added are left out, as in vacuumInto. Both copies of a report get a mark of their own
    // (giveFreshMark), so that no two reports share one.
    void copyInto(const QString& path);

private:
    // The connection (database.cpp).
    // A prepared statement, kept for reuse (cached) or finalized after use.
    class Statement;
    friend class FileFamily;
    friend class SchemaLooks;
    friend class Transaction;

    Database(sqlite3* db, QString path, bool readOnly);
    // besideTheWindows: a connection for work beside the windows, which never waits for a held file.
    static std::unique_ptr<Database> openRaw(const QString& path, int flags, bool besideTheWindows = false);
    static std::unique_ptr<Database> openReport(const QString& path, Mode mode, bool lookForForeignObjects);
    void setUp();
    Statement prepare(const QString& sql, const Params& params);
    sqlite3_stmt* compile(const QByteArray& sql, const QString& text);
    void release(sqlite3_stmt* stmt, bool cached);
    [[noreturn]] void fail(const QString& context) const;
    // The database's refusal as a sentence; a file held by another program is named as such.
    QString failureText(const QString& raw, int code) const;
    // sqlite3_step, with a wait shown during the step ended after it.
    int step(sqlite3_stmt* stmt);
    // Makes a call of the engine on this connection (database_internal.h), keeping the cause of
    // its failure (failureErrno_); answers the call's result code.
    template <class Call>
    int watched(Call&& call);
    // sqlite3_exec of the layer's own statement text, the cause of its failure kept for fail().
    int execDirect(const char* sql);

    // A statement about to run: one that writes rows or the schema, while work that writes only
    // when something is due has its look (writeWhenDue), stops that look.
    void stopLookAtWrite(sqlite3_stmt* stmt);

    // The report's mark (database_mark.cpp): the look before each write, and the renewal, as the
    // transaction's state (tx_) allows them.
    void checkBeforeWrite(sqlite3_stmt* stmt);
    // A statement that writes rows outside any transaction, on a file whose mark is renewed: the
    // transaction it runs in, begun.
    std::unique_ptr<Transaction> ownTransactionFor(sqlite3_stmt* stmt);
    // Whether the file has the mark's table, and the page the table stands on (from the schema's
    // own rows, for the mark's making and the look at it).
    bool hasMarkTable();
    std::optional<int> markTablePage();
    // Whether the statement is the transaction's first write of rows on a file with the mark.
    bool markDue(sqlite3_stmt* stmt);
    void renewMark();
    // The mark's one row, written anew in the transaction under way, and the user version with no
    // nonce: a file's making, or a copy written without a journal, whose nonce it does not record.
    void writeWholeMark();
    // A new report's first transaction: the marks of a report file of the program's in its
    // header, and its mark's table (the first table, on the file's second page) with its row.
    void makeReport();
    std::optional<std::uint32_t> journalNonce();
    // The report's user version with the nonce given (ReportUserVersion).
    void writeUserVersion(std::optional<std::uint32_t> nonce);
    qint64 journalSize();
    // True when the transaction under way changed nothing but the mark.
    bool onlyTheMarkChanged();

    // What the connection keeps.
    sqlite3* db_ = nullptr;
    QString path_;
    bool readOnly_ = false;
    // The mark against which changes by other connections and programs are told.
    std::int64_t versionAtOpen_ = 0;
    // Why the file could not be read when the connection was set up; empty when it could.
    std::optional<DbError> unreadable_;
    // The system's error number of the call of the engine's files behind the connection's last
    // call of the engine that failed (a step, a statement run whole, a compile, a copy), taken as
    // that call failed (EngineFailureCause): 0 where it did not fail, or no call of its files did.
    // Neither errno after the call nor the engine's own record of it says it: the engine makes
    // other calls after the failing one (it undoes the change, looks for a journal), and records no
    // number for a failure as the change is committed (its journal, its pages, a sync). fail()
    // tells it.
    int failureErrno_ = 0;
    StatementCache cache_;
    TransactionState tx_;
    HeldFileWaits waits_{path_, false};
    FileFamily family_{*this};
    SchemaLooks schema_{*this};
    std::unique_ptr<Companion> companion_;
};

// One whole operation: all of it or nothing. Nested transactions become savepoints, so a
// make routine can run alone or inside the builder's transaction. A transaction begins as a
// write: it takes the engine's write lock before it reads anything, so that another program's
// change under way is waited for as every held file is (the engine never lets a transaction
// that has read wait for that lock, lest the two programs wait for each other, and would refuse
// its first write at once). One that only reads is a ReadTransaction. What the transaction is in
// as it goes, with the report's mark, and what moves it on: transaction_state.h.
class Transaction {
public:
    explicit Transaction(Database& db) : Transaction(db, false) {}
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

protected:
    Transaction(Database& db, bool onlyReads);

private:
    void begin();
    Database& db_;
    QString name_;
    int depth_ = 0;
    bool outermost_ = false;  // this savepoint began the transaction
    bool withWriteLock_ = false;  // it began with the engine's write lock, and ends with a commit
    bool done_ = false;
};

// One state of the file, read and never written: Open's and Close's checks, a print. It takes no
// write lock, which would keep other programs' changes out while it reads (and which a
// connection that may only read has none of); a write within it meets a held file without the
// wait.
class ReadTransaction final : public Transaction {
public:
    explicit ReadTransaction(Database& db) : Transaction(db, true) {}
};

// One read of the file for as long as it lives, begun where the connection is in no transaction
// (one the caller holds goes on as it is, and holds the file as long): no program commits a change
// to the file meanwhile, so that what the connection reads, by the engine or straight from the
// pages of the file, is of one state of it. The read holds the file from the connection's first
// read in it. Ended as it goes, without a throw; it writes nothing.
class OneRead {
public:
    explicit OneRead(Database& db);
    ~OneRead();
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;
    // False when the read could not be begun: another program may write the file meanwhile.
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = true;
};

// While one lives, the connection writes rows without evaluating the CHECK constraints of
// their fields (NOT NULL, unique indexes and triggers still hold). Only for the program's own
// table-wide writes whose rows meet those rules already: rows copied from a table with the same
// field rules, or 0 and Null in number fields. On the wide allocation tables the constraints
// are nearly all of such a write's time. Never for values from a person or a file.
class RowsMeetTheirChecks {
public:
    explicit RowsMeetTheirChecks(Database& db);
    ~RowsMeetTheirChecks();
    RowsMeetTheirChecks(const RowsMeetTheirChecks&) = delete;
    RowsMeetTheirChecks& operator=(const RowsMeetTheirChecks&) = delete;

private:
    Database& db_;
    bool wasOn_;
};

// While one lives, the connection keeps no more of the file's pages than the engine's own default
// cache (a few megabytes), as the one-pass connection of besideTheWindowsInPieces does: for reads
// that go through the whole file once each (the engine's check of a report another program changed,
// and the program's own checks after it), which the large cache of a working connection only slows,
// taking fresh memory for every page read where a small one reads each into memory it has used
// already.
// The connection's own cache is set again as it goes (the pages the reads kept stay), without a
// throw.
class OnePassCache {
public:
    explicit OnePassCache(Database& db);
    ~OnePassCache();
    OnePassCache(const OnePassCache&) = delete;
    OnePassCache& operator=(const OnePassCache&) = delete;

private:
    Database& db_;
    long long was_;
};

// Such values for a message, "table A, field Salaries, line 5 ("abc"): the value is not a
// number", the first five of them.
QString describeMistypedValues(const std::vector<Database::MistypedValue>& found);

// Reads a refusal of the database ("CHECK constraint failed: Master.ProviderName:len36")
// as a sentence that names the table and field.
QString describeSqliteError(const QString& raw);

}  // namespace brevane::db
