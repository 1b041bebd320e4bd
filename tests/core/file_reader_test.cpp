// The one reader of the database engine's bytes (records, and the pages of a table's tree) as
// hostile input meets it: crafted and random bytes are read nowhere outside what was given, and
// what is no record, page or tree is told as such; a sound file is read cell for cell as the
// engine reads it. Run under the sanitizer build, a read out of bounds stops the test.

#include "core/db/database.h"
#include "core/db/engine_handle.h"
#include "core/db/file_format.h"
#include "support/files.h"
#include "support/raw_sql.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace brevane::test {
namespace {

using db::LeafRow;
using db::PageLayout;
using db::PageReader;
using db::RecordField;
using db::RecordReader;
using db::RowidSeek;
using db::StoredValue;
using db::TablePage;
using db::TableRows;

// A variable-length whole number as the format writes it: seven bits to a byte, the first bytes
// flagged, and a ninth byte of eight bits for the largest.
QByteArray varint(std::uint64_t v) {
    if (v >> 56) {
        QByteArray out(9, '\0');
        out[8] = static_cast<char>(v & 0xff);
        v >>= 8;
        for (int i = 7; i >= 0; --i, v >>= 7) out[i] = static_cast<char>((v & 0x7f) | 0x80);
        return out;
    }
    QByteArray out;
    do {
        out.prepend(static_cast<char>((v & 0x7f) | (out.isEmpty() ? 0 : 0x80)));
        v >>= 7;
    } while (v);
    return out;
}

// A record of these serial types over these value bytes: its header counts its own size.
QByteArray record(const std::vector<std::uint64_t>& types, const QByteArray& body) {
    QByteArray t;
    for (const std::uint64_t type : types) t += varint(type);
    qsizetype size = t.size() + 1;
    while (varint(static_cast<std::uint64_t>(size)).size() + t.size() != size)
        size = varint(static_cast<std::uint64_t>(size)).size() + t.size();
    return varint(static_cast<std::uint64_t>(size)) + t + body;
}

QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (const int c : b) out += static_cast<char>(c);
    return out;
}

// Every field the reader hands lies wholly within the record, and so does the header it read.
// The number of fields it read; -1 when it found the record broken.
int fieldsWithin(const QByteArray& r) {
    const auto* begin = reinterpret_cast<const unsigned char*>(r.constData());
    RecordReader reader(r);
    RecordField f;
    int fields = 0;
    while (reader.next(&f)) {
        EXPECT_GE(f.size, 0);
        EXPECT_TRUE(f.size == 0 || (f.bytes >= begin && f.bytes + f.size <= begin + r.size()))
            << "a field of " << f.size << " bytes outside a record of " << r.size();
        ++fields;
    }
    EXPECT_LE(fields, r.size());
    return reader.broken() ? -1 : fields;
}

}  // namespace

// Each kind of value the format stores, read as the format gives it: whole numbers of every
// width (sign-extended), a real, the two numbers of no bytes, Null, a text and blobs.
TEST(RecordReading, EveryKindOfValue) {
    const QByteArray body = bytes({0x80, 0x7f, 0xff, 0xff, 0xff, 0xfe, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x80,
                                   0, 0, 0, 0, 0, 0, 0, 0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18}) +
                            QByteArray("abc") + bytes({0, 0xff});
    const auto values = db::RecordValues(record({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13 + 2 * 3, 12 + 2 * 2, 12}, body));
    ASSERT_TRUE(values);
    const std::vector<StoredValue> expected = {
        std::monostate{},
        std::int64_t(-128),
        std::int64_t(32767),
        std::int64_t(-2),
        std::int64_t(-2147483648LL),
        std::int64_t(4294967296LL),
        std::numeric_limits<std::int64_t>::min(),
        3.141592653589793,
        std::int64_t(0),
        std::int64_t(1),
        QByteArray("abc"),
        bytes({0, 0xff}),
        QByteArray(),
    };
    EXPECT_EQ(*values, expected);
    // A record of no fields: its header is its size alone.
    EXPECT_EQ(db::RecordValues(bytes({1})), std::vector<StoredValue>{});
}

// Bytes that are no record, each of a size or type that would reach past it were it added to
// where it stands: none of them is read, and none is taken for a record.
TEST(RecordReading, CraftedBytesAreNoRecord) {
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a serial type of 2^64 - 1 (a text of 2^63 - 7 bytes)", record({largest}, "abc")},
        {"a serial type of 2^64 - 2 (a blob as long)", record({largest - 1}, "abc")},
        {"a serial type of 2^63 + 13", record({(std::uint64_t(1) << 63) + 13}, "abc")},
        {"a text one byte longer than the record holds", record({13 + 2 * 4}, "abc")},
        {"an eight-byte whole number with seven bytes left", record({6}, QByteArray(7, 'x'))},
        {"a real with seven bytes left", record({7}, QByteArray(7, 'x'))},
        {"a whole number after a text that takes every byte", record({13 + 2 * 3, 1}, "abc")},
        {"a serial type the format keeps for itself (10)", record({10}, {})},
        {"a serial type the format keeps for itself (11)", record({1, 11}, "x")},
        {"a header larger than the record", varint(200) + bytes({1, 1}) + "xy"},
        {"a header size of 2^64 - 1", varint(largest) + bytes({1})},
        {"a header smaller than its own size", bytes({0, 1, 1})},
        {"a header size cut short", bytes({0x81})},
        {"a serial type that runs past the header", bytes({3, 0x81, 0x81, 1, 1})},
        {"nothing at all", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(db::RecordValues(c.bytes));
        EXPECT_EQ(fieldsWithin(c.bytes), -1);
    }
}

// The numbers that end a record, as the widest tables hold them, read eight serial types at a
// time and the last few one by one: a real is handed where it stands, after whole numbers of every
// width and of none, wherever it stands among them; and a field that is no number (a text of one
// byte's serial type, of two, a serial type the format keeps) is found wherever it stands, and
// breaks the record.
TEST(RecordReading, TheNumbersThatEndARecordWhereverEachStands) {
    // The format's whole numbers and the bytes each takes: 1 to 4 bytes, 6, 8, and 0 and 1 of none;
    // Null takes none either.
    const std::pair<std::uint64_t, int> wholes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 6},
                                                   {6, 8}, {8, 0}, {9, 0}, {0, 0}};
    // Nineteen fields: two runs of eight, and three more.
    constexpr int kFields = 19;
    const auto realBytes = [](double v) {
        QByteArray out(8, '\0');
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
        return out;
    };
    // The record with other at the place given (its serial type and bytes), whole numbers in turn
    // elsewhere, and the real 100.25 last unless other stands there.
    const auto recordWith = [&](int at, std::uint64_t type, const QByteArray& value) {
        std::vector<std::uint64_t> types;
        QByteArray body;
        for (int k = 0; k < kFields; ++k) {
            if (k == at) {
                types.push_back(type);
                body += value;
            } else if (k == kFields - 1) {
                types.push_back(7);
                body += realBytes(100.25);
            } else {
                types.push_back(wholes[k % 9].first);
                body += QByteArray(wholes[k % 9].second, '\x7f');
            }
        }
        return record(types, body);
    };
    const auto realsOf = [&](const QByteArray& r, bool* whole) {
        RecordReader reader(r);
        std::vector<double> reals;
        *whole = reader.readRestOfNumbers([&](const unsigned char* v) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | v[i];
            reals.push_back(std::bit_cast<double>(bits));
        });
        EXPECT_EQ(*whole, !reader.broken());
        return reals;
    };
    for (int at = 0; at < kFields; ++at) {
        SCOPED_TRACE(at);
        const QByteArray withReal = recordWith(at, 7, realBytes(at + 0.5));
        EXPECT_EQ(RecordReader(withReal).restOfNumbers(), RecordReader::RestOf::Reals);
        bool whole = false;
        const std::vector<double> reals = realsOf(withReal, &whole);
        EXPECT_TRUE(whole);
        const std::vector<double> expected =
            at == kFields - 1 ? std::vector<double>{at + 0.5} : std::vector<double>{at + 0.5, 100.25};
        EXPECT_EQ(reals, expected);
        // A whole number of eight bytes in the real's place: the last field the only real.
        const QByteArray withWhole = recordWith(at, 6, QByteArray(8, '\x01'));
        const std::vector<double> last = at == kFields - 1 ? std::vector<double>{} : std::vector<double>{100.25};
        EXPECT_EQ(realsOf(withWhole, &whole), last);
        EXPECT_TRUE(whole);
        for (const auto& [type, value] : {std::pair<std::uint64_t, QByteArray>{13 + 2 * 3, "abc"},
                                          {13 + 2 * 60, QByteArray(60, 'a')},
                                          {12 + 2 * 2, "ab"},
                                          {10, {}}}) {
            SCOPED_TRACE(type);
            const QByteArray r = recordWith(at, type, value);
            EXPECT_EQ(RecordReader(r).restOfNumbers(), RecordReader::RestOf::None);
            realsOf(r, &whole);
            EXPECT_FALSE(whole);
        }
    }
    // Whole numbers and Nulls alone: none needs to be read.
    std::vector<std::uint64_t> types;
    QByteArray body;
    for (int k = 0; k < kFields; ++k) {
        types.push_back(wholes[k % 9].first);
        body += QByteArray(wholes[k % 9].second, '\x7f');
    }
    EXPECT_EQ(RecordReader(record(types, body)).restOfNumbers(), RecordReader::RestOf::Numbers);
}

// Random bytes, and sound records with bytes changed at random: whatever the reader takes for a
// field lies within the record.
TEST(RecordReading, RandomBytesAreReadWithinTheRecord) {
    QRandomGenerator random(2088);
    const QByteArray sound = record({1, 7, 13 + 2 * 5, 6, 0, 12 + 2 * 3}, QByteArray(1 + 8, 'n') + "hello" +
                                                                              QByteArray(8, 'w') + "xyz");
    int records = 0, broken = 0;
    for (int i = 0; i < 50000; ++i) {
        QByteArray r;
        if (i % 2 == 0) {
            r.resize(random.bounded(48));
            for (char& b : r) b = static_cast<char>(random.bounded(256));
        } else {
            r = sound;
            for (int k = random.bounded(1, 4); k > 0; --k)
                r[random.bounded(static_cast<int>(r.size()))] = static_cast<char>(random.bounded(256));
        }
        const int fields = fieldsWithin(r);
        (fields < 0 ? broken : records) += 1;
        EXPECT_EQ(db::RecordValues(r).has_value(), fields >= 0);
    }
    // Both kinds were met.
    EXPECT_GT(records, 1000);
    EXPECT_GT(broken, 1000);
}

namespace {

// A database file made by the engine, held in memory and read page by page as a file is; its pages
// changed in place to damage it.
struct MemoryFile {
    QByteArray bytes;
    PageLayout layout;

    PageReader reader() const {
        return [this](qint64 page, QByteArray* into) {
            if (page < 1 || page > layout.pages) return false;
            *into = bytes.mid((page - 1) * layout.pageSize, layout.usable);
            return true;
        };
    }
    unsigned char* page(qint64 n) { return reinterpret_cast<unsigned char*>(bytes.data()) + (n - 1) * layout.pageSize; }
    TablePage tablePage(qint64 n) const {
        return *TablePage::of(bytes.mid((n - 1) * layout.pageSize, layout.usable), layout.usable, n == 1 ? 100 : 0);
    }
};

void put16(unsigned char* p, int v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// A table T whose tree is three levels deep on pages of 512 bytes, with rows of every kind of value
// and some longer than a page (their chains of overflow pages one to eighteen pages long), and
// rows deleted here and there; reserved: bytes each page keeps at its end.
void makeTable(const QString& path, int reserved = 0) {
    runRawSql(path, "PRAGMA page_size = 512; CREATE TABLE T (a, b, c)");
    if (reserved > 0) {
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_file_control(h, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved);
        sqlite3_exec(h, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    runRawSql(path,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
        "INSERT INTO T SELECT CASE i % 7 WHEN 0 THEN NULL WHEN 1 THEN i WHEN 2 THEN -i * 1000003 WHEN 3 THEN i * 1.5 "
        "WHEN 4 THEN 9223372036854775807 - i WHEN 5 THEN 'text ' || i ELSE randomblob(i % 13) END, "
        "CASE WHEN i % 97 = 0 THEN replace(hex(zeroblob(150 * (i % 31 + 1))), '0', 'x') ELSE i % 2 END, -i FROM n;"
        "DELETE FROM T WHERE rowid % 11 = 0");
}

MemoryFile memoryFile(const QString& path) {
    MemoryFile m;
    m.bytes = fileBytes(path);
    const auto header = db::DatabaseHeader::of(m.bytes);
    EXPECT_TRUE(header);
    m.layout.pageSize = header->pageSize;
    m.layout.usable = header->usableSize();
    m.layout.pages = m.bytes.size() / m.layout.pageSize;
    return m;
}

qint64 rootOf(const QString& path, const char* table = "T") {
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT rootpage FROM sqlite_schema WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    const qint64 root = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return root;
}

// A value as a test shows it: "null", "i:5", "r:1.5" (to 17 digits), "t:text", "b:<hex>".
QString shown(const StoredValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return QStringLiteral("null");
    if (const auto* i = std::get_if<std::int64_t>(&v)) return QStringLiteral("i:%1").arg(*i);
    if (const auto* r = std::get_if<double>(&v)) return QStringLiteral("r:") + QString::number(*r, 'g', 17);
    return QStringLiteral("x:") + QString::fromLatin1(std::get<QByteArray>(v).toHex());
}

// The rows of T as the engine reads them: each value as shown, a text and a blob both as their bytes.
std::map<std::int64_t, QStringList> engineRows(const QString& path) {
    std::map<std::int64_t, QStringList> rows;
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT rowid, a, b, c FROM T", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList& row = rows[sqlite3_column_int64(st, 0)];
        for (int i = 1; i < 4; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: row << shown(std::monostate{}); break;
            case SQLITE_INTEGER: row << shown(std::int64_t(sqlite3_column_int64(st, i))); break;
            case SQLITE_FLOAT: row << shown(sqlite3_column_double(st, i)); break;
            default:
                row << shown(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                        sqlite3_column_bytes(st, i)));
            }
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

// The rows of a tree as the reader reads them; broken: whether it found the tree broken.
std::map<std::int64_t, QStringList> readRows(const PageLayout& layout, const PageReader& read, qint64 root,
                                             bool* broken = nullptr) {
    std::map<std::int64_t, QStringList> rows;
    TableRows t(layout, read, root);
    std::int64_t rowid = 0;
    QByteArray r;
    while (t.next(&rowid, &r)) {
        QStringList& row = rows[rowid];
        if (const auto values = db::RecordValues(r))
            for (const StoredValue& v : *values) row << shown(v);
        else
            row << QStringLiteral("no record");
    }
    if (broken) *broken = t.broken();
    return rows;
}

}  // namespace

// Sound files, with and without bytes reserved at the end of each page: every row of the table read
// straight from the pages (through the engine's handle of the file, and from its bytes) is the row
// the engine reads, value for value; and each rowid is sought to a page whose rows hold it.
TEST(TablePages, ASoundFileIsReadCellByCellAsTheEngineReadsIt) {
    for (const int reserved : {0, 32}) {
        SCOPED_TRACE(reserved);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.db");
        makeTable(path, reserved);
        const std::map<std::int64_t, QStringList> engine = engineRows(path);
        ASSERT_EQ(engine.size(), 5000u - 5000u / 11);
        const MemoryFile m = memoryFile(path);
        ASSERT_EQ(m.layout.usable, 512 - reserved);
        const qint64 root = rootOf(path);
        ASSERT_FALSE(m.tablePage(root).leaf());
        bool broken = true;
        EXPECT_EQ(readRows(m.layout, m.reader(), root, &broken), engine);
        EXPECT_FALSE(broken);

        const db::ReadOnlyHandle h(path);
        EXPECT_EQ(readRows(m.layout, db::PagesThroughHandle(h.file(), m.layout), root), engine);

        RowidSeek seek(m.layout, m.reader(), root);
        for (const auto& [rowid, row] : engine) {
            const std::optional<qint64> leaf = seek.leafOf(rowid);
            ASSERT_TRUE(leaf) << rowid;
            const auto rows = readRows(m.layout, m.reader(), *leaf);
            ASSERT_TRUE(rows.count(rowid)) << rowid;
            EXPECT_EQ(rows.at(rowid), row);
        }
    }
}

namespace {

// The table of makeTable, held in memory to be damaged, and the first page of its tree.
class ADamagedTable : public ::testing::Test {
protected:
    void SetUp() override {
        makeTable(path);
        sound = memoryFile(path);
        root = rootOf(path);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("t.db");
    MemoryFile sound;
    qint64 root = 0;
};

}  // namespace

// A tree damaged in each way a page can lead the reading astray: the reading stops and says the tree
// is broken (never reading a page twice, nor one outside the file), and a seek that would go round
// in circles finds nothing.
TEST_F(ADamagedTable, IsBroken) {
    const TablePage top = sound.tablePage(root);
    ASSERT_FALSE(top.leaf());
    ASSERT_GE(top.cells(), 2);
    std::uint32_t first = 0, second = 0;
    std::int64_t key = 0;
    ASSERT_TRUE(top.child(0, &first, &key));
    ASSERT_TRUE(top.child(1, &second, &key));
    const TablePage middle = sound.tablePage(first);
    ASSERT_FALSE(middle.leaf());
    std::uint32_t leaf = 0;
    ASSERT_TRUE(middle.child(0, &leaf, &key));
    ASSERT_TRUE(sound.tablePage(leaf).leaf());
    // The first row that runs on to three overflow pages or more, and the chain's first two pages.
    int longCell = -1;
    LeafRow longRow;
    for (qint64 p = 2; p <= sound.layout.pages && longCell < 0; ++p) {
        const auto page = TablePage::of(sound.bytes.mid((p - 1) * 512, 512), 512);
        if (!page || !page->leaf()) continue;
        for (int i = 0; i < page->cells() && longCell < 0; ++i)
            if (page->row(i, &longRow) && longRow.overflow != 0 && longRow.size > 3 * 512) longCell = i;
    }
    ASSERT_GE(longCell, 0);
    const std::uint32_t overflow = longRow.overflow;
    MemoryFile probe = sound;
    const std::uint32_t secondOverflow = db::BigEndian32(probe.bytes, (overflow - 1) * 512);
    ASSERT_NE(secondOverflow, 0u);

    // Where cell pointer i of a page stands, and the child page number in cell i of an interior page.
    auto pointer = [](MemoryFile& m, qint64 page, int i, bool leafPage) {
        return m.page(page) + (leafPage ? 8 : 12) + 2 * i;
    };
    auto childOf = [&](MemoryFile& m, qint64 page, int i) {
        const unsigned char* at = pointer(m, page, i, false);
        return m.page(page) + ((at[0] << 8) | at[1]);
    };
    const auto pages = static_cast<std::uint32_t>(sound.layout.pages);
    const struct {
        const char* what;
        std::function<void(MemoryFile&)> damage;
        bool seekFails;  // a seek of the table's first rowid finds nothing
    } cases[] = {
        {"an interior page that points to itself",
         [&](MemoryFile& m) { put32(childOf(m, root, 0), static_cast<std::uint32_t>(root)); },
         true},
        {"an interior page that points back to the page above it",
         [&](MemoryFile& m) { put32(childOf(m, first, 0), static_cast<std::uint32_t>(root)); },
         true},
        {"two cells that lead to the same page",
         [&](MemoryFile& m) { put32(childOf(m, root, 1), first); },
         false},
        {"a child page outside the file", [&](MemoryFile& m) { put32(m.page(root) + 8, pages + 3); }, false},
        {"a child page 0", [&](MemoryFile& m) { put32(childOf(m, first, 0), 0); }, true},
        {"a cell pointer past the page", [&](MemoryFile& m) { put16(pointer(m, leaf, 0, true), 0xfff0); }, false},
        {"a cell pointer into the cell pointers", [&](MemoryFile& m) { put16(pointer(m, leaf, 0, true), 8); }, false},
        {"more cells than the page has room for", [&](MemoryFile& m) { put16(m.page(leaf) + 3, 300); }, false},
        {"a page of another kind (an index's leaf)", [&](MemoryFile& m) { m.page(leaf)[0] = 10; }, true},
        {"rows out of rowid order",
         [&](MemoryFile& m) {
             unsigned char* p0 = pointer(m, leaf, 0, true);
             unsigned char* p1 = pointer(m, leaf, 1, true);
             std::swap(p0[0], p1[0]);
             std::swap(p0[1], p1[1]);
         },
         false},
        {"an overflow chain that loops", [&](MemoryFile& m) { put32(m.page(secondOverflow), overflow); }, false},
        {"an overflow chain that leaves the file", [&](MemoryFile& m) { put32(m.page(overflow), pages + 1); }, false},
        {"an overflow chain that ends too soon", [&](MemoryFile& m) { put32(m.page(overflow), 0); }, false},
        {"an overflow chain that leads into the tree", [&](MemoryFile& m) { put32(m.page(overflow), leaf); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile m = sound;
        c.damage(m);
        bool broken = false;
        readRows(m.layout, m.reader(), root, &broken);
        EXPECT_TRUE(broken);
        RowidSeek seek(m.layout, m.reader(), root);
        const std::optional<qint64> found = seek.leafOf(1);
        if (c.seekFails) {
            EXPECT_FALSE(found);
        } else if (found) {
            // Where the seek reaches a page, reading from it finds the row or the damage.
            bool leafBroken = false;
            const auto rows = readRows(m.layout, m.reader(), *found, &leafBroken);
            EXPECT_TRUE(leafBroken || rows.count(1));
        }
    }
}

// A layout that states far more pages than the file holds (2^40, a count no file of the engine's
// reaches) sizes nothing by that count: the table is read whole, row for row as the engine reads it,
// through the engine's handle of the file; a child page past the file's end, however far within the
// stated count, breaks the reading as a page the file does not hold, and a page met twice is still
// told.
TEST_F(ADamagedTable, AStatedCountOfPagesSizesNothing) {
    PageLayout stated = sound.layout;
    stated.pages = qint64(1) << 40;
    const db::ReadOnlyHandle h(path);
    bool broken = true;
    EXPECT_EQ(readRows(stated, db::PagesThroughHandle(h.file(), stated), root, &broken), engineRows(path));
    EXPECT_FALSE(broken);

    // The page number in the first cell of the tree's top page.
    const auto childCell = [&](MemoryFile& m) {
        const unsigned char* at = m.page(root) + 12;
        return m.page(root) + ((at[0] << 8) | at[1]);
    };
    const struct {
        const char* what;
        std::function<void(MemoryFile&)> damage;
    } cases[] = {
        {"a child page 2^31, past the file's end", [&](MemoryFile& m) { put32(childCell(m), 0x80000000u); }},
        {"a page that points to itself", [&](MemoryFile& m) { put32(childCell(m), static_cast<std::uint32_t>(root)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile m = sound;
        c.damage(m);
        m.layout = stated;
        broken = false;
        readRows(m.layout, [&m](qint64 page, QByteArray* into) {
            // The file's pages, and none past its end.
            if (page < 1 || page * 512 > m.bytes.size()) return false;
            *into = m.bytes.mid((page - 1) * 512, 512);
            return true;
        }, root, &broken);
        EXPECT_TRUE(broken);
    }
}

// Pages changed at random, a few bytes or a whole page of random bytes: the reading ends, whole or
// broken, and what it hands is in rowid order and no longer than the file.
TEST_F(ADamagedTable, RandomDamageEndsTheReading) {
    QRandomGenerator random(6099);
    int broken = 0;
    for (int i = 0; i < 600; ++i) {
        MemoryFile m = sound;
        const auto page = 2 + random.bounded(static_cast<int>(m.layout.pages - 1));
        if (i % 10 == 0) {
            for (int k = 0; k < 512; ++k) m.page(page)[k] = static_cast<unsigned char>(random.bounded(256));
        } else {
            for (int k = random.bounded(1, 6); k > 0; --k)
                m.page(page)[random.bounded(512)] = static_cast<unsigned char>(random.bounded(256));
        }
        TableRows rows(m.layout, m.reader(), root);
        std::int64_t rowid = 0;
        std::optional<std::int64_t> last;
        QByteArray r;
        while (rows.next(&rowid, &r)) {
            EXPECT_TRUE(!last || rowid > *last);
            last = rowid;
            EXPECT_LE(r.size(), m.bytes.size());
            fieldsWithin(r);
        }
        broken += rows.broken();
        RowidSeek seek(m.layout, m.reader(), root);
        for (const std::int64_t id : {1, 2500, 4999}) seek.leafOf(id);
    }
    EXPECT_GT(broken, 100);
}

// A page read alone (a journal's image of one): each cell of a leaf whose record stands whole on
// it, and nothing of a page whose cells or records leave it.
TEST(TablePages, ALeafPageAlone) {
    // A leaf of two rows at the end of a 512-byte page: rowid 5 "ab" and rowid 9 Null.
    QByteArray page(512, '\0');
    auto* p = reinterpret_cast<unsigned char*>(page.data());
    p[0] = 13;
    put16(p + 3, 2);
    const QByteArray one = varint(4) + varint(5) + record({13 + 2 * 2}, "ab");
    const QByteArray two = varint(2) + varint(9) + record({0}, {});
    const qsizetype at1 = 512 - one.size(), at2 = at1 - two.size();
    page.replace(at1, one.size(), one);
    page.replace(at2, two.size(), two);
    put16(p + 5, static_cast<int>(at2));
    put16(p + 8, static_cast<int>(at1));
    put16(p + 10, static_cast<int>(at2));
    const auto rows = db::TableLeafRows(page, 512);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].rowid, 5);
    EXPECT_EQ(db::RecordValues((*rows)[0].record), std::vector<StoredValue>{QByteArray("ab")});
    EXPECT_EQ((*rows)[1].rowid, 9);

    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"a cell pointer past the page", [](QByteArray& b) { put16(reinterpret_cast<unsigned char*>(b.data()) + 8, 600); }},
        {"a cell pointer at the page's last byte", [](QByteArray& b) { put16(reinterpret_cast<unsigned char*>(b.data()) + 8, 511); }},
        {"a cell count past the page", [](QByteArray& b) { put16(reinterpret_cast<unsigned char*>(b.data()) + 3, 260); }},
        {"a record size past the page", [=](QByteArray& b) { b[at1] = 0x7f; }},
        {"a record size of 2^64 - 1", [=](QByteArray& b) { b.replace(at2, 9, varint(std::numeric_limits<std::uint64_t>::max())); }},
        {"a page shorter than its usable bytes", [](QByteArray& b) { b.truncate(300); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = page;
        c.damage(damaged);
        EXPECT_FALSE(db::TableLeafRows(damaged, 512));
    }
}

}  // namespace brevane::test
