// The report's mark (core/db/report_mark.h) as the connection keeps it: the look before each write
// (checkBeforeWrite), the renewal at a transaction's first write with the nonce of its journal, a
// transaction that changed nothing but the mark undone, and a new report's or a copy's first mark.
// Apart from the connection because it is the one thing every write of a report does beyond the
// write itself.
#include "core/db/database.h"

#include "core/db/file_format.h"
#include "core/db/report_mark.h"

#include <sqlite3.h>

#include <cctype>

namespace brevane::db {

namespace {

// The first word of a statement's text, in capitals.
QByteArray firstWord(sqlite3_stmt* stmt) {
    const QByteArray sql = QByteArray(sqlite3_sql(stmt)).trimmed();
    qsizetype letters = 0;
    while (letters < sql.size() && std::isalpha(static_cast<unsigned char>(sql.at(letters)))) ++letters;
    return sql.left(letters).toUpper();
}

}  // namespace

bool writesRows(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt)) return false;
    const QByteArray word = firstWord(stmt);
    for (const char* other : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "VACUUM", "PRAGMA"})
        if (word == other) return false;
    return true;
}

namespace {

// True for a write that the count of changed rows does not tell of: of a schema (the temporary
// one too) or of a value in the file's header.
bool writesBeyondRows(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt)) return false;
    const QByteArray word = firstWord(stmt);
    return word == "CREATE" || word == "DROP" || word == "ALTER" || word == "PRAGMA";
}

}  // namespace

void Database::checkBeforeWrite(sqlite3_stmt* stmt) {
    if (sqlite3_stmt_readonly(stmt) || tx_.isRenewing()) return;
    // Once this connection writes in a transaction, it holds the file until the transaction
    // ends: the first write of the transaction has looked. A transaction that holds the write lock
    // from its start looks at its first write all the same.
    if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE || tx_.transaction() == TxState::Locked) {
        // A write outside any transaction is put back into the rollback journal first; a
        // transaction was as it began (Transaction, FileHold).
        if (sqlite3_txn_state(db_, "main") == SQLITE_TXN_NONE && sqlite3_get_autocommit(db_) &&
            !tx_.isCheckingSchema())
            family_.keepWritesInFile();
        refuseSchemaChangedOutside();
        // The read has begun by now, and the journal mode it found holds until the write ends:
        // another program that switched the file to WAL since the transaction began keeps this
        // write out.
        if (!readOnly_ && !tx_.isCheckingSchema() && family_.readsThroughWal()) family_.refuseWalKept();
        tx_.looked();
    }
    if (markDue(stmt)) renewMark();
    if (writesBeyondRows(stmt)) tx_.wroteBeyondRows();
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
    tx_.cleared();
    if (tx_.isRenewing() || tx_.isCheckingSchema() || readOnly_ || !writesRows(stmt) || !hasMarkTable()) return {};
    return std::make_unique<Transaction>(*this);
}

bool Database::markDue(sqlite3_stmt* stmt) {
    // Settled in this transaction (renewed, or none to renew): asked first, as it costs nothing.
    if (tx_.renewedMark() || tx_.transaction() == TxState::Unmarked) return false;
    if (tx_.isRenewing() || readOnly_ || sqlite3_get_autocommit(db_) || !writesRows(stmt)) return false;
    // A file without the mark's table has nothing to renew in this transaction.
    return tx_.rowsDue([this] { return hasMarkTable(); });
}

std::optional<std::uint32_t> Database::journalNonce() {
    // Only a journal the engine writes beside the report as a file is read back by the engine from
    // the disk, nonce and all; one kept in memory (or none) holds no nonce a later Open could meet.
    // The journal mode tells which: the methods a journal is opened with say nothing of where it
    // lies.
    const QString mode = scalar(QStringLiteral("PRAGMA main.journal_mode")).toString().toLower();
    if (mode != QLatin1String("delete") && mode != QLatin1String("truncate") && mode != QLatin1String("persist"))
        return std::nullopt;
    sqlite3_file* journal = nullptr;
    unsigned char nonce[4];
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || !journal ||
        !journal->pMethods || journal->pMethods->xRead(journal, nonce, 4, 12) != SQLITE_OK)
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
    if (execDirect(sql.constData()) != SQLITE_OK) fail(QString());
}

void Database::renewMark() {
    {
        const TransactionState::Step renewing = tx_.renewing();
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
    }
    tx_.renewed(tx_.depth, sqlite3_total_changes64(db_), journalSize());
}

void Database::writeWholeMark() {
    const TransactionState::Step renewing = tx_.renewing();
    const std::optional<int> page = markTablePage();
    if (!page) throw DbError(QStringLiteral("The file %1 has no table for its mark.").arg(path_));
    exec(QStringLiteral("DELETE FROM ReportMark"));
    exec(QStringLiteral("INSERT INTO ReportMark (Marker, Page, Random, Nonce, Counter) VALUES (?, ?, ?, NULL, NULL)"),
         {Value(kReportMarkText), Value(*page), Value(QString::fromLatin1(NewMarkRandom()))});
    // No journal's nonce in the first page either: a copy's names none of the file it copies.
    writeUserVersion(std::nullopt);
}

bool Database::onlyTheMarkChanged() {
    return tx_.onlyTheMarkChanged(sqlite3_total_changes64(db_), [this] { return journalSize(); });
}

void Database::makeReport() {
    Transaction making(*this);
    exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
    const TransactionState::Step marking = tx_.renewing();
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
    const TransactionState::Step marking = tx_.renewing();
    const QString synchronous =
        QStringLiteral("PRAGMA synchronous = %1").arg(scalar(QStringLiteral("PRAGMA synchronous")).toInt());
    auto keepJournal = [&](bool keep) {
        if (execDirect(keep ? "PRAGMA journal_mode = DELETE" : "PRAGMA journal_mode = OFF") != SQLITE_OK)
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
        // The failure under way is the one told, and the connection (a copy's own) goes with it.
        sqlite3_exec(db_, synchronous.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        throw;
    }
    exec(synchronous);
    keepJournal(true);
}

}  // namespace brevane::db
