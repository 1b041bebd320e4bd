/*
 * Damages a SQLite file by changing its bytes behind the engine's back. The engine is asked first,
 * over short-lived connections, for root pages and the free-list count; then the file is read
 * whole into memory, changed there and written back in place. That order matters: a statement run
 * after the read would leave the copy in memory stale. A separate step raises the header's change
 * counter, so that connections already open notice the new bytes.
 */
#include "support/damage.h"
#include "support/raw_sql.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace brevane::test {

namespace {

std::uint32_t big32(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void putBig32(QByteArray& b, qint64 at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// EXPECT, since ASSERT needs a function returning void. A file that can't be opened comes back
// empty, which the size checks of DamageFile and DamageAtRandom stop at.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Writes the bytes back over the file in place, as the disk does: the same file, its length kept
// unless cut.
void writeInPlace(const QString& path, const QByteArray& bytes) {
    // ReadWrite keeps the old contents, where WriteOnly alone would empty the file first; a
    // shorter result therefore needs the resize below.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
    if (f.size() > bytes.size()) {
        ASSERT_TRUE(f.resize(bytes.size()));
    }
}

std::uint32_t pageSizeOf(const QByteArray& file) {
    const auto byte = [&](int i) { return std::uint32_t(static_cast<unsigned char>(file[i])); };
    // Two bytes can't hold 65536, so the format stores it as 1; bytes 0x10 0x00 give 4096.
    const std::uint32_t v = (byte(16) << 8) | byte(17);
    return v == 1 ? 65536 : v;
}

// The first field of the first row of a query on a connection of another program's.
std::int64_t number(const QString& path, const char* sql) {
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Stays 0 when the query fails or gives no row, so callers looking for a root page must refuse
    // 0.
    std::int64_t v = 0;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return v;
}

// Reads a varint of the file format at the offset; moves the offset past it.
std::uint64_t varint(const QByteArray& b, qint64& at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        const auto c = static_cast<unsigned char>(b[at++]);
        // The ninth byte gives all eight bits, the earlier ones seven each: 0x81 0x00 reads as 1,
        // then 128.
        if (i == 8) return (v << 8) | c;
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80)) break;
    }
    return v;
}

}  // namespace

std::vector<Damage> EveryDamage() {
    return {Damage::FreeListLeafInUse, Damage::HeaderField, Damage::TablePageBytes, Damage::IndexPage,
            Damage::CutShort};
}

const char* DamageName(Damage damage) {
    switch (damage) {
    case Damage::FreeListLeafInUse: return "a free-list leaf naming a page in use";
    case Damage::HeaderField: return "a header field";
    case Damage::TablePageBytes: return "bytes of a table page";
    case Damage::IndexPage: return "an index page";
    case Damage::CutShort: return "a file cut short";
    }
    return "";
}

void DamageFile(const QString& path, Damage damage, const QString& table) {
    const QByteArray rootSql = QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table).toUtf8();
    const std::int64_t rootOfTable = number(path, rootSql.constData());
    // Refuses 0, a table not found, and page 1, which holds the file's header.
    ASSERT_GT(rootOfTable, 1);
    // The count includes trunk pages, so a trunk with a leaf needs at least 2; dropping a filled
    // scratch table frees enough pages.
    if (damage == Damage::FreeListLeafInUse && number(path, "PRAGMA freelist_count") < 2)
        runRawSql(path, "CREATE TABLE Scratch (x); "
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                  "INSERT INTO Scratch SELECT randomblob(900) FROM n; DROP TABLE Scratch");
    QByteArray file = readAll(path);
    ASSERT_GE(file.size(), 1024);
    const std::uint32_t pageSize = pageSizeOf(file);
    // Pages count from 1: with pages of 4096 bytes, page 3 starts at 8192.
    auto pageAt = [&](std::int64_t page) { return (page - 1) * qint64(pageSize); };
    switch (damage) {
    case Damage::FreeListLeafInUse: {
        // Header offset 32 names the first trunk page. In a trunk, offset 4 counts the leaves and
        // offset 8 names the first, here replaced by the table's root.
        const std::uint32_t trunk = big32(file, 32);
        ASSERT_GT(trunk, 0u);
        const qint64 at = pageAt(trunk);
        ASSERT_GT(big32(file, at + 4), 0u) << "the free list's trunk holds no leaf";
        putBig32(file, at + 8, static_cast<std::uint32_t>(rootOfTable));
        break;
    }
    case Damage::HeaderField:
        // Halves the header's page count, so 40 pages are told as 20, while the file keeps its
        // length.
        putBig32(file, 28, big32(file, 28) / 2);
        break;
    case Damage::TablePageBytes: {
        const qint64 at = pageAt(rootOfTable);
        // Overwrites the page's b-tree header; the first byte becomes 0xA5, which is no b-tree
        // page type.
        for (int i = 0; i < 12; ++i) file[at + i] = static_cast<char>(0xA5 ^ i);
        break;
    }
    case Damage::IndexPage: {
        // A leaf of an index whose entries are whole cells on their page: the last byte of the
        // first entry is the low byte of the row it names, which now names another row.
        const std::int64_t root = number(
            path,
            QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ndx%1'").arg(table).toUtf8().constData());
        ASSERT_GT(root, 1);
        const qint64 page = pageAt(root);
        // Only a leaf has its cell pointers at offset 8; an interior page's header is four bytes
        // longer.
        ASSERT_EQ(static_cast<unsigned char>(file[page]), 0x0A) << "the index's root is no leaf";
        const qint64 cell = page + ((static_cast<unsigned char>(file[page + 8]) << 8) |
                                    static_cast<unsigned char>(file[page + 9]));
        qint64 at = cell;
        const std::uint64_t payload = varint(file, at);
        ASSERT_LT(payload, pageSize / 4u);
        const qint64 last = at + static_cast<qint64>(payload) - 1;
        file[last] = static_cast<char>(file[last] ^ 0x01);
        break;
    }
    case Damage::CutShort:
        // Keeps half the pages, rounded down, and 100 bytes of the next: 41 pages of 4096 leave 20
        // pages and 100 bytes, 82020 in all.
        file.truncate(file.size() / 2 / pageSize * pageSize + 100);
        break;
    }
    writeInPlace(path, file);
}

void DamageAtRandom(const QString& path, std::mt19937& random) {
    QByteArray file = readAll(path);
    if (file.size() < 200) return;
    const int runs = std::uniform_int_distribution<int>(1, 4)(random);
    for (int r = 0; r < runs; ++r) {
        const int length = std::uniform_int_distribution<int>(1, 64)(random);
        // Starting at 100 spares the file header, and the loop stops at the file's end, so the
        // length never changes.
        const qint64 at = std::uniform_int_distribution<qint64>(100, file.size() - 1)(random);
        for (qint64 i = at; i < at + length && i < file.size(); ++i)
            file[i] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    }
    writeInPlace(path, file);
}

// An open connection compares the change counter with the one it last saw and drops its cached
// pages when they differ. Offset 92 gets the same value, because the engine trusts the header's
// page count only while the two agree.
void TellConnectionsTheFileChanged(const QString& path) {
    QByteArray head = readAll(path).left(100);
    const std::uint32_t counter = big32(head, 24) + 1;
    putBig32(head, 24, counter);
    putBig32(head, 92, counter);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(head), head.size());
}

}  // namespace brevane::test
