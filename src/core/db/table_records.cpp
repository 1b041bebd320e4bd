#include "core/db/table_records.h"

#include "core/db/database.h"
#include "core/db/same_content.h"
#include "core/db/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

namespace brevane::db {

namespace {

// A read of the file for the length of one call, begun where the connection reads nothing yet:
// within it no program commits a change to the file, so that the pages read straight from the
// file are those this connection reads. A read the caller holds goes on as it is.
class OneRead {
public:
    explicit OneRead(sqlite3* db) : db_(sqlite3_get_autocommit(db) != 0 ? db : nullptr) {
        if (db_ && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            db_ = nullptr;
            held_ = false;
        }
    }
    ~OneRead() {
        if (db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    OneRead(const OneRead&) = delete;
    OneRead& operator=(const OneRead&) = delete;
    // False when the read could not be begun: another program may write the file meanwhile.
    bool held() const { return held_; }

private:
    sqlite3* db_;
    bool held_ = true;
};

quint32 bigEndian(const unsigned char* p, int n) {
    quint32 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// The bytes a value of each serial type below 12 takes in a record; 10 and 11 are reserved.
constexpr qsizetype kSerialSize[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};

// Reads a record's cells from the field at first on into row (whose room is used again), as
// the engine reads them: a whole or real number as a number (a real that is no number as Null,
// as the engine reads it), Null, and a text or blob as its bytes in UTF-8. False when the
// record is not as the format lays one out, or holds fewer fields than the table has (a field
// added to the table later, which the engine reads as its default).
bool decodeRecord(const QByteArray& record, int first, int fields, NumberCells& row) {
    const auto* p = reinterpret_cast<const unsigned char*>(record.constData());
    const qsizetype n = record.size();
    qsizetype at = 0;
    quint64 headerSize = 0;
    if (!RecordVarint(p, n, &at, &headerSize) || headerSize > static_cast<quint64>(n) || headerSize < 1) return false;
    const auto header = static_cast<qsizetype>(headerSize);
    qsizetype body = header;
    row.cells.resize(static_cast<size_t>(fields - first), NumberCell::null());
    row.others.clear();
    // Every cell is written below.
    NumberCell* cell = row.cells.data();
    const NumberCell null = NumberCell::null(), zero = NumberCell::number(0);
    for (int field = 0; field < fields; ++field) {
        // Null and 0, which most cells of the allocation tables hold, take no bytes of the body.
        if (field >= first && at < header && (p[at] == 0 || p[at] == 8)) {
            *cell++ = p[at++] == 0 ? null : zero;
            continue;
        }
        quint64 type = 0;
        if (at < header && p[at] < 0x80) {
            type = p[at++];
        } else if (!RecordVarint(p, header, &at, &type)) {
            return false;
        }
        qsizetype size;
        if (type < 12) {
            size = kSerialSize[type];
            if (size < 0) return false;
        } else {
            size = static_cast<qsizetype>((type - 12) / 2);
        }
        if (size > n - body) return false;
        if (field >= first) {
            const unsigned char* v = p + body;
            switch (type) {
            case 0: *cell = NumberCell::null(); break;
            case 7: {
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | v[i];
                *cell = NumberCell::number(std::bit_cast<double>(bits));
                break;
            }
            case 8: *cell = NumberCell::number(0); break;
            case 9: *cell = NumberCell::number(1); break;
            default:
                if (type <= 6) {
                    // Big-endian, two's complement, sign-extended from its first byte.
                    std::int64_t whole = static_cast<signed char>(v[0]);
                    for (qsizetype i = 1; i < size; ++i) whole = static_cast<std::int64_t>(
                                                               (static_cast<std::uint64_t>(whole) << 8) | v[i]);
                    *cell = NumberCell::number(static_cast<double>(whole));
                } else {
                    *cell = NumberCell::other(row.others.size());
                    row.others.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(v), size));
                }
            }
            ++cell;
        }
        body += size;
    }
    return true;
}

// The pages of the file, read through the engine's handle of it, as the table's tree leads to
// a row's leaf by its rowid; the interior pages read are kept for the rows after it.
class TreePath {
public:
    TreePath(sqlite3_file* file, const RecordPages& pages, qint64 root) : file_(file), pages_(pages), root_(root) {}

    // The page at the bottom of the tree whose rows take in the rowid: a leaf, or (when the tree
    // is not as deep everywhere, which a sound file never is) a page above leaves, whose subtree
    // holds it all the same. Empty when the pages are no table's tree.
    std::optional<qint64> leafOf(qint64 rowid) {
        qint64 page = root_;
        for (int depth = 0; depth < 64; ++depth) {
            // Every leaf of the tree is as deep as the first one found: the page there is read by
            // the records' reading alone.
            if (leafDepth_ && depth == *leafDepth_) return page;
            const QByteArray* bytes = read(page);
            if (!bytes) return std::nullopt;
            const auto* p = reinterpret_cast<const unsigned char*>(bytes->constData());
            const qsizetype end = bytes->size();
            if (p[0] == 13) {
                leafDepth_ = depth;
                return page;
            }
            if (p[0] != 5 || end < 12) return std::nullopt;
            const int cells = static_cast<int>(bigEndian(p + 3, 2));
            if (12 + 2 * cells > end) return std::nullopt;
            // The first cell whose key is the rowid or more leads to it; past them all, the page's
            // rightmost child.
            int low = 0, high = cells;
            while (low < high) {
                const int mid = (low + high) / 2;
                const qsizetype at = bigEndian(p + 12 + 2 * mid, 2);
                qsizetype keyAt = at + 4;
                quint64 key = 0;
                if (at < 12 || !RecordVarint(p, end, &keyAt, &key)) return std::nullopt;
                if (static_cast<qint64>(key) < rowid)
                    low = mid + 1;
                else
                    high = mid;
            }
            page = low < cells ? bigEndian(p + bigEndian(p + 12 + 2 * low, 2), 4) : bigEndian(p + 8, 4);
        }
        return std::nullopt;
    }

private:
    const QByteArray* read(qint64 page) {
        if (const auto it = read_.find(page); it != read_.end()) return &it->second;
        // Page 1 holds the file's header and the schema's tree, never another table's page.
        if (page < 2 || page > pages_.pages) return nullptr;
        QByteArray bytes(static_cast<qsizetype>(pages_.pageSize), Qt::Uninitialized);
        if (file_->pMethods->xRead(file_, bytes.data(), static_cast<int>(pages_.pageSize),
                                   (page - 1) * pages_.pageSize) != SQLITE_OK)
            return nullptr;
        bytes.truncate(static_cast<qsizetype>(pages_.usable));
        return &read_.emplace(page, std::move(bytes)).first->second;
    }

    sqlite3_file* file_;
    RecordPages pages_;
    qint64 root_;
    std::optional<int> leafDepth_;
    std::unordered_map<qint64, QByteArray> read_;
};

}  // namespace

NumberCellsReader::NumberCellsReader(Database& d, const QString& table, int first)
    : d_(d), table_(table), first_(first) {}

CellsReadFrom NumberCellsReader::read(std::span<const std::int64_t> rowids, const EachRow& each) {
    {
        const OneRead reading(d_.handle());
        if (reading.held() && readFromPages(rowids, each)) return CellsReadFrom::Pages;
    }
    readByEngine(rowids, each);
    return CellsReadFrom::Engine;
}

// Reads the rows from the pages of the file; false when they cannot all be read so (nothing it
// read proves anything then).
bool NumberCellsReader::readFromPages(std::span<const std::int64_t> rowids, const EachRow& each) {
    sqlite3* db = d_.handle();
    // The read begins with the schema's mark.
    const std::int64_t version = d_.scalar(QStringLiteral("PRAGMA schema_version")).toInt();
    if (version != shape_.schemaVersion) {
        shape_ = {};
        const std::optional<Row> schema = d_.queryOne(
            QStringLiteral("SELECT m.rootpage, (SELECT count(*) FROM pragma_table_xinfo(m.name)), "
                           "(SELECT count(*) FROM pragma_table_xinfo(m.name) WHERE hidden <> 0 "
                           "OR (pk > 0 AND upper(type) = 'INTEGER') OR lower(name) = 'rowid') "
                           "FROM sqlite_master AS m WHERE m.type = 'table' AND m.name = ? COLLATE NOCASE"),
            {table_});
        if (schema) {
            shape_.root = (*schema)[0].toInt();
            shape_.fields = (*schema)[1].toInt();
            shape_.recordsHoldFields = (*schema)[2].toInt() == 0;
        }
        shape_.utf8 = d_.scalar(QStringLiteral("PRAGMA encoding")).toString() == QLatin1String("UTF-8");
        shape_.schemaVersion = version;
    }
    const int fields = shape_.fields;
    if (!shape_.recordsHoldFields || !shape_.utf8 || first_ < 0 || first_ > fields) return false;
    sqlite3_file* file = nullptr;
    int reserved = -1;
    if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE || d_.readsThroughWal() ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) != SQLITE_OK || reserved < 0)
        return false;
    RecordPages pages;
    pages.pageSize = d_.scalar(QStringLiteral("PRAGMA page_size")).toInt();
    pages.usable = pages.pageSize - reserved;
    pages.pages = d_.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    if (pages.pageSize < 512 || pages.usable < 480) return false;

    // The rows asked for, leaf by leaf, each leaf's in rowid order.
    TreePath tree(file, pages, shape_.root);
    std::map<qint64, std::vector<std::pair<std::int64_t, size_t>>> byLeaf;
    for (size_t i = 0; i < rowids.size(); ++i) {
        const std::optional<qint64> leaf = tree.leafOf(rowids[i]);
        if (!leaf) return false;
        byLeaf[*leaf].emplace_back(rowids[i], i);
    }
    for (auto& [leaf, wanted] : byLeaf) {
        std::sort(wanted.begin(), wanted.end());
        auto next = wanted.begin();
        bool decoded = true;
        const bool read = ForEachTableRecord(file, pages, leaf, [&](qint64 rowid, const QByteArray& record) {
            while (next != wanted.end() && next->first < rowid) ++next;  // a rowid no row has
            if (next == wanted.end()) return false;
            if (next->first != rowid) return true;
            decoded = decodeRecord(record, first_, fields, row_);
            if (decoded) each(next->second, row_);
            ++next;
            return decoded && next != wanted.end();
        });
        if (!read || !decoded) return false;
    }
    return true;
}

// Reads the rows by the engine, one statement for all of them.
void NumberCellsReader::readByEngine(std::span<const std::int64_t> rowids, const EachRow& each) {
    if (rowids.empty()) return;
    std::unordered_map<std::int64_t, size_t> place;
    Params ids;
    QStringList marks;
    for (size_t i = 0; i < rowids.size(); ++i) {
        place.emplace(rowids[i], i);
        ids.push_back(static_cast<long long>(rowids[i]));
        marks << QStringLiteral("?");
    }
    const int first = first_;
    d_.forEachRow(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid IN (%2)")
                      .arg(quoteIdent(table_), marks.join(QLatin1Char(','))),
                  ids, [&](const RowView& r) {
                      NumberCells& row = row_;
                      row.cells.clear();
                      row.others.clear();
                      for (int k = first + 1; k < r.size(); ++k) {
                          if (const auto v = r.storedNumber(k)) {
                              row.cells.push_back(NumberCell::number(*v));
                          } else if (r.isNull(k)) {
                              row.cells.push_back(NumberCell::null());
                          } else {
                              row.cells.push_back(NumberCell::other(row.others.size()));
                              row.others.push_back(r.value(k));
                          }
                      }
                      each(place.at(r.toInt64(0)), row);
                  });
}

}  // namespace brevane::db
