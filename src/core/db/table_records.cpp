#include "core/db/table_records.h"

#include "core/db/database.h"
#include "core/db/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace brevane::db {

namespace {

bool recordsFromPages = true;

// Reads a record's cells from the field at first on into row (whose room is used again), as
// the engine reads them: a whole or real number as a number (a real that is no number as Null,
// as the engine reads it), Null, and a text or blob as its bytes in UTF-8. False when the
// record is not as the format lays one out, or holds fewer fields than the table has (a field
// added to the table later, which the engine reads as its default).
bool decodeRecord(const QByteArray& record, int first, int fields, NumberCells& row) {
    RecordReader reader(record);
    row.cells.resize(static_cast<size_t>(fields - first), NumberCell::null());
    row.others.clear();
    // Every cell is written below.
    NumberCell* cell = row.cells.data();
    const NumberCell null = NumberCell::null(), zero = NumberCell::number(0);
    RecordField f;
    for (int field = 0; field < fields; ++field) {
        if (!reader.next(&f)) return false;
        if (field < first) continue;
        // Null and 0 first: most cells of the allocation tables hold them.
        if (f.type == 0 || f.type == 8)
            *cell = f.type == 0 ? null : zero;
        else if (f.isReal())
            *cell = NumberCell::number(f.real());
        else if (f.isInteger())
            *cell = NumberCell::number(static_cast<double>(f.integer()));
        else {
            *cell = NumberCell::other(row.others.size());
            row.others.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(f.bytes), f.size));
        }
        ++cell;
    }
    return true;
}

}  // namespace

void SetRecordsReadFromPages(bool on) { recordsFromPages = on; }
bool RecordsFromPages() { return recordsFromPages; }

std::optional<ConnectionPages> PagesOfConnection(Database& d) {
    if (!recordsFromPages) return std::nullopt;
    sqlite3* db = d.handle();
    sqlite3_file* file = nullptr;
    int reserved = -1;
    if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE || d.readsThroughWal() ||
        d.scalar(QStringLiteral("PRAGMA encoding")).toString() != QLatin1String("UTF-8") ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) != SQLITE_OK || reserved < 0)
        return std::nullopt;
    ConnectionPages pages;
    pages.layout.pageSize = d.scalar(QStringLiteral("PRAGMA page_size")).toInt();
    pages.layout.usable = pages.layout.pageSize - reserved;
    pages.layout.pages = d.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    if (!pages.layout.sound()) return std::nullopt;
    pages.read = PagesThroughHandle(file, pages.layout);
    return pages;
}

NumberCellsReader::NumberCellsReader(Database& d, const QString& table, int first)
    : d_(d), table_(table), first_(first) {}

CellsReadFrom NumberCellsReader::read(std::span<const std::int64_t> rowids, const EachRow& each) {
    {
        const OneRead reading(d_);
        if (reading.held() && readFromPages(rowids, each)) return CellsReadFrom::Pages;
    }
    readByEngine(rowids, each);
    return CellsReadFrom::Engine;
}

// Reads the rows from the pages of the file; false when they cannot all be read so (nothing it
// read proves anything then).
bool NumberCellsReader::readFromPages(std::span<const std::int64_t> rowids, const EachRow& each) {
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
        shape_.schemaVersion = version;
    }
    const int fields = shape_.fields;
    if (!shape_.recordsHoldFields || first_ < 0 || first_ > fields) return false;
    const std::optional<ConnectionPages> pages = PagesOfConnection(d_);
    if (!pages) return false;

    // The rows asked for, leaf by leaf, each leaf's in rowid order.
    RowidSeek tree(pages->layout, pages->read, shape_.root);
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
        const bool read =
            ForEachTableRecord(pages->layout, pages->read, leaf, [&](std::int64_t rowid, const QByteArray& record) {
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
