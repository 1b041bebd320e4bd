#include "core/db/same_content.h"

#include "core/db/database.h"
#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "core/db/report_mark.h"
#include "core/db/table_records.h"
#include "core/files/sidecars.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brevane::db {

namespace {

// The bytes of a database header that change with no change of what the file holds: the change
// counter (24), the schema's counter (40; a compaction adds one), the bytes of the user version
// that name the program's last change, part of each file's mark (60 to 62; the form version, 63,
// is held), and the change the engine's number belongs to and that number (92, 96).
bool headerCounter(qint64 offset) {
    return (offset >= 24 && offset < 28) || (offset >= 40 && offset < 44) || (offset >= 60 && offset < 63) ||
           (offset >= 92 && offset < 100);
}

// What an error of the engine's says of the comparison: a file held, unreadable or with something
// beside it that the engine could not deal with only reading cannot be judged now; anything else
// (damage, no database) is no sameness.
Sameness fromError(int code) {
    const EngineCode read = ReadEngineCode(code);
    return read == EngineCode::Held || read == EngineCode::Unreadable ? Sameness::Unknown : Sameness::Different;
}

bool sameValue(sqlite3_stmt* a, sqlite3_stmt* b, int i) {
    const int type = sqlite3_column_type(a, i);
    if (type != sqlite3_column_type(b, i)) return false;
    switch (type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_column_int64(a, i) == sqlite3_column_int64(b, i);
    case SQLITE_FLOAT: {
        // Bit for bit: -0 is not 0 here.
        const double x = sqlite3_column_double(a, i), y = sqlite3_column_double(b, i);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    default: {
        const void* x = sqlite3_column_blob(a, i);
        const void* y = sqlite3_column_blob(b, i);
        const int n = sqlite3_column_bytes(a, i);
        return n == sqlite3_column_bytes(b, i) && (n == 0 || std::memcmp(x, y, static_cast<size_t>(n)) == 0);
    }
    }
}

// One connection that only reads a file, and the original attached to it where one is given, each
// file read in the one transaction it runs: no program commits a change to either meanwhile. The
// schema of a file is read only once it is attached, or a query asks for it.
class Comparison {
public:
    // Another program's hold is not waited for: what cannot be read now is judged later.
    explicit Comparison(const QString& file, const QString& original = {}) : handle_(file), db_(handle_.connection()) {
        if (!handle_.isOpen()) {
            fail(handle_.code());
            return;
        }
        // Every row was checked against its field's rules when it was written; the check is of
        // the file's structure.
        exec("PRAGMA ignore_check_constraints = ON");
        sqlite3_stmt* attach = nullptr;
        if (!original.isEmpty() && ok() && prepare("ATTACH ? AS original", &attach)) {
            const QByteArray name = ReadOnlyHandle::readOnlyName(original);
            sqlite3_bind_text(attach, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            step(attach);
            sqlite3_finalize(attach);
        }
        exec("BEGIN");
        exec("PRAGMA main.schema_version");
        if (!original.isEmpty()) exec("PRAGMA original.schema_version");
    }
    ~Comparison() {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;

    bool ok() const { return !outcome_; }
    Sameness outcome() const { return outcome_ ? *outcome_ : Sameness::SameContent; }
    const QString& why() const { return why_; }

    // True when this connection's file and the other's are the same bytes but for the header's
    // counters; false when not, or when they could not be read (the outcome says so).
    bool sameBytes(Comparison& other) {
        sqlite3_file* a = fileOf("main");
        sqlite3_file* b = other.fileOf("main");
        sqlite3_int64 sizeA = -1, sizeB = -1;
        if (!ok() || !other.ok()) return false;
        if (!a || !b || a->pMethods->xFileSize(a, &sizeA) != SQLITE_OK ||
            b->pMethods->xFileSize(b, &sizeB) != SQLITE_OK) {
            outcome_ = Sameness::Unknown;
            why_ = QStringLiteral("the length of a file could not be read");
            return false;
        }
        if (sizeA != sizeB) return false;
        constexpr qint64 kChunk = 1 << 20;
        QByteArray x(kChunk, '\0'), y(kChunk, '\0');
        std::optional<DatabaseHeader> header;
        for (qint64 at = 0; at < sizeA; at += kChunk) {
            const int n = static_cast<int>(std::min<qint64>(kChunk, sizeA - at));
            const int ra = a->pMethods->xRead(a, x.data(), n, at);
            const int rb = b->pMethods->xRead(b, y.data(), n, at);
            if (ra != SQLITE_OK || rb != SQLITE_OK) {
                fail(ra != SQLITE_OK ? ra : rb);
                return false;
            }
            if (at == 0) {
                for (qint64 i = 0; i < std::min<qint64>(n, 100); ++i)
                    if (headerCounter(i)) x[i] = y[i];
                header = DatabaseHeader::of(y);
            }
            if (std::memcmp(x.constData(), y.constData(), static_cast<size_t>(n)) == 0) continue;
            // The pages where they differ: each file's mark alone may differ (every copy the
            // program makes of a report gets one of its own).
            if (!header || header->pageSize > kChunk) return false;
            const qint64 page = header->pageSize;
            for (qint64 p = 0; p < n; p += page) {
                const QByteArray pa = x.mid(p, page), pb = y.mid(p, page);
                if (pa == pb) continue;
                const auto number = static_cast<std::uint32_t>((at + p) / page + 1);
                if (!MarkOnPage(pa, number, header->usableSize()) || !MarkOnPage(pb, number, header->usableSize()))
                    return false;
            }
        }
        return true;
    }

    // True when the query gives the same rows, in the same order and value for value, on both
    // files ("%1" stands for the schema).
    bool sameRows(const QByteArray& sql) {
        sqlite3_stmt* sa = nullptr;
        sqlite3_stmt* sb = nullptr;
        bool same = prepare(QByteArray(sql).replace("%1", "main"), &sa) &&
                    prepare(QByteArray(sql).replace("%1", "original"), &sb) &&
                    sqlite3_column_count(sa) == sqlite3_column_count(sb);
        const int columns = same ? sqlite3_column_count(sa) : 0;
        while (same) {
            const int ra = sqlite3_step(sa), rb = sqlite3_step(sb);
            if (ra != SQLITE_ROW && ra != SQLITE_DONE) fail(ra);
            else if (rb != SQLITE_ROW && rb != SQLITE_DONE) fail(rb);
            if (!ok() || ra != rb) same = false;
            if (!same || ra == SQLITE_DONE) break;
            for (int i = 0; same && i < columns; ++i) same = sameValue(sa, sb, i);
        }
        sqlite3_finalize(sa);
        sqlite3_finalize(sb);
        return same;
    }

    // True when both files bear the same form version, the low byte of their user version (the
    // bytes above it name each file's last change, which is no part of what it holds).
    bool sameFormVersion() {
        std::optional<int> versions[2];
        const char* schemas[2] = {"main", "original"};
        for (int i = 0; i < 2; ++i) {
            sqlite3_file* f = fileOf(schemas[i]);
            QByteArray head(100, '\0');
            if (!f || !ok()) return false;
            // A file shorter than a header is no database: different, not unknown.
            if (const int rc = f->pMethods->xRead(f, head.data(), 100, 0);
                rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) {
                fail(rc);
                return false;
            }
            if (const std::optional<DatabaseHeader> h = DatabaseHeader::of(head)) versions[i] = h->formVersion();
        }
        return versions[0] && versions[0] == versions[1];
    }

    // The tables of a schema ("main", "original") with the first pages of their trees.
    std::vector<std::pair<QString, qint64>> tables(const char* schema) {
        std::vector<std::pair<QString, qint64>> found;
        sqlite3_stmt* st = nullptr;
        if (!prepare(QByteArray("SELECT name, rootpage FROM ") + schema +
                         ".sqlite_schema WHERE type = 'table' AND name <> '" + kReportMarkTable.toLatin1() +
                         "' ORDER BY name",
                     &st))
            return found;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            found.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                               sqlite3_column_int64(st, 1));
        if (rc != SQLITE_DONE) fail(rc);
        sqlite3_finalize(st);
        return found;
    }

    // What reading both tables straight from their pages found.
    enum class Records { Same, Different, Unread };

    // Whether both tables hold the same rows under the same rowids, read straight from their
    // pages, record for record; a row whose records are not the same bytes is read value for
    // value by the engine (sameRow), which alone tells. Unread when the pages cannot be read that
    // way, which proves nothing.
    Records sameRecords(qint64 rootA, qint64 rootB, const std::function<bool(qint64 rowid)>& sameRow) {
        if (!RecordsFromPages()) return Records::Unread;
        const std::optional<PageLayout> la = layout("main"), lb = layout("original");
        if (!la || !lb || rootA < 2 || rootB < 2) return Records::Unread;
        TableRows a(*la, PagesThroughHandle(fileOf("main"), *la), rootA);
        TableRows b(*lb, PagesThroughHandle(fileOf("original"), *lb), rootB);
        std::int64_t ra = 0, rb = 0;
        QByteArray x, y;
        for (;;) {
            const bool ga = a.next(&ra, &x), gb = b.next(&rb, &y);
            if (a.broken() || b.broken()) return Records::Unread;
            if (ga != gb || ra != rb) return Records::Different;
            if (!ga) return Records::Same;
            if (x != y && !sameRow(ra)) return Records::Different;
        }
    }

    // The page layout of a schema's file, when its records are read as the other's are: the same
    // text encoding and schema format as the other file's (a record means the same in both).
    std::optional<PageLayout> layout(const char* schema) {
        sqlite3_file* f = fileOf(schema);
        sqlite3_file* other = fileOf(std::strcmp(schema, "main") == 0 ? "original" : "main");
        QByteArray head(100, '\0'), otherHead(100, '\0');
        sqlite3_int64 size = 0;
        if (!f || !other || f->pMethods->xRead(f, head.data(), 100, 0) != SQLITE_OK ||
            other->pMethods->xRead(other, otherHead.data(), 100, 0) != SQLITE_OK ||
            f->pMethods->xFileSize(f, &size) != SQLITE_OK)
            return std::nullopt;
        const std::optional<DatabaseHeader> mine = DatabaseHeader::of(head), theirs = DatabaseHeader::of(otherHead);
        // The schema format and text encoding say how a record is read.
        if (!mine || !theirs || mine->schemaFormat != theirs->schemaFormat ||
            mine->textEncoding != theirs->textEncoding)
            return std::nullopt;
        PageLayout l;
        l.pageSize = mine->pageSize;
        l.usable = mine->usableSize();
        l.pages = l.pageSize > 0 ? size / l.pageSize : 0;
        if (!l.sound()) return std::nullopt;
        return l;
    }

    // The name that reaches a table's true rowid in the copy ("rowid", "oid" or "_rowid_", the
    // first that no field of the table takes); empty when fields take all three.
    QByteArray rowidName(const QString& table) {
        for (const char* name : {"rowid", "oid", "_rowid_"}) {
            sqlite3_stmt* st = nullptr;
            if (!prepare("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = ? COLLATE NOCASE", &st)) return {};
            const QByteArray t = table.toUtf8();
            sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name, -1, SQLITE_STATIC);
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc == SQLITE_DONE) return name;
            if (rc != SQLITE_ROW) {
                fail(rc);
                return {};
            }
        }
        return {};
    }

    // True when the original passes the integrity check, indexes included.
    bool originalWhole() {
        sqlite3_stmt* st = nullptr;
        if (!prepare("PRAGMA original.integrity_check", &st)) return false;
        QStringList lines;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_DONE) fail(rc);
        sqlite3_finalize(st);
        return ok() && lines == QStringList{QStringLiteral("ok")};
    }

private:
    void fail(int rc) {
        if (outcome_) return;
        outcome_ = fromError(rc);
        why_ = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    }
    bool prepare(const QByteArray& sql, sqlite3_stmt** st) {
        if (!ok()) return false;
        const int rc = sqlite3_prepare_v2(db_, sql.constData(), static_cast<int>(sql.size()), st, nullptr);
        if (rc != SQLITE_OK || !*st) {
            sqlite3_finalize(*st);
            *st = nullptr;
            fail(rc == SQLITE_OK ? SQLITE_ERROR : rc);
            return false;
        }
        return true;
    }
    void step(sqlite3_stmt* st) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) fail(rc);
    }
    void exec(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (!prepare(sql, &st)) return;
        step(st);
        sqlite3_finalize(st);
    }
    sqlite3_file* fileOf(const char* schema) { return handle_.file(schema); }

    ReadOnlyHandle handle_;
    sqlite3* db_ = nullptr;
    std::optional<Sameness> outcome_;
    QString why_;
};

// True when the engine would read the file at path with something beside it: a journal it would
// play back, or a "-wal" (empty or not: the engine reads the file through any "-wal" it finds).
// A journal it would not play back and an index alone change nothing it reads.
bool readWithWhatIsBeside(const QString& path) {
    for (const Sidecar& s : SidecarsOf(path))
        if (s.kind == Sidecar::HotJournal || s.kind == Sidecar::Wal || s.path == WalOf(path))
            return true;
    return false;
}

QString besideText(const QString& path) {
    return QStringLiteral("a journal or \"-wal\" of the database engine's stands beside %1").arg(path);
}

}  // namespace

Sameness CompareDatabaseFiles(const QString& copy, const QString& original, QString* why) {
    auto unknown = [&](const QString& cause) {
        if (why) *why = cause;
        return Sameness::Unknown;
    };
    for (const QString& path : {copy, original})
        if (readWithWhatIsBeside(path)) return unknown(besideText(path));
    Sameness outcome = Sameness::Different;
    auto failed = [&](const Comparison& c) {
        if (c.outcome() == Sameness::Unknown) return unknown(c.why());
        return Sameness::Different;
    };
    {
        // Bytes first, each file read on a connection of its own without its schema read.
        Comparison a(copy), b(original);
        if (a.sameBytes(b)) outcome = Sameness::SameBytes;
        if (!a.ok()) return failed(a);
        if (!b.ok()) return failed(b);
    }
    if (outcome != Sameness::SameBytes) {
        Comparison c(copy, original);
        // What the program keeps of each file's last change (its mark) is no part of what it holds.
        bool same = c.sameFormVersion() &&
                    c.sameRows("SELECT type, name, tbl_name, sql FROM %1.sqlite_schema WHERE tbl_name <> '" +
                               kReportMarkTable.toLatin1() + "' ORDER BY type, name");
        const auto tables = same ? c.tables("main") : std::vector<std::pair<QString, qint64>>();
        const auto theirs = same ? c.tables("original") : std::vector<std::pair<QString, qint64>>();
        same = same && c.ok() && tables.size() == theirs.size();
        for (size_t i = 0; same && i < tables.size(); ++i) {
            // Rows whose records are the same bytes hold the same values, read cheaply from the
            // pages; any other row, or a table whose pages cannot be read so, is read value for
            // value by the engine.
            QString quoted = tables[i].first;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            const QByteArray table = "%1.\"" + quoted.toUtf8() + '"';
            // A field may take the name of the rowid: the rows are read by a name of it that no
            // field takes, and a table whose fields take every such name cannot be told the same.
            const QByteArray id = c.rowidName(tables[i].first);
            if (id.isEmpty()) {
                same = false;
                break;
            }
            const Comparison::Records records = c.sameRecords(tables[i].second, theirs[i].second, [&](qint64 rowid) {
                return c.sameRows("SELECT " + id + ", * FROM " + table + " WHERE " + id + " = " +
                                  QByteArray::number(rowid));
            });
            if (records == Comparison::Records::Unread)
                same = c.sameRows("SELECT " + id + ", * FROM " + table + " ORDER BY " + id);
            else
                same = records == Comparison::Records::Same;
        }
        if (same && c.originalWhole()) outcome = Sameness::SameContent;
        if (!c.ok()) return failed(c);
    }
    // What came beside either file while it was read may have been read with it.
    for (const QString& path : {copy, original})
        if (readWithWhatIsBeside(path)) return unknown(besideText(path));
    return outcome;
}

}  // namespace brevane::db
