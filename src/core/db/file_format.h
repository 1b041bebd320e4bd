#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace brevane::db {

// The database engine's file format, read straight from the bytes of a file or of a journal,
// without the engine: what the program must know of a file before it lets the engine read it.

// A big-endian number of n bytes (at most 8) at the start of p.
std::uint64_t BigEndian(const char* p, int n);
inline std::uint32_t BigEndian32(const QByteArray& bytes, qsizetype at) {
    return static_cast<std::uint32_t>(BigEndian(bytes.constData() + at, 4));
}

// The first 100 bytes of a database file.
struct DatabaseHeader {
    std::uint32_t pageSize = 0;  // bytes 16 and 17, where 1 stands for 65536
    int writeVersion = 0;        // byte 18: 1 for the rollback journal, 2 for WAL
    int readVersion = 0;         // byte 19
    int reservedBytes = 0;       // byte 20: space kept at the end of each page
    std::uint32_t changeCounter = 0;  // 24: counted up by every commit
    std::uint32_t pages = 0;          // 28: the file's size in pages, while validFor is changeCounter
    std::uint32_t schemaFormat = 0;   // 44
    std::uint32_t textEncoding = 0;   // 56: none yet in a file that holds no table
    std::uint32_t userVersion = 0;    // 60: a report's form version in its low byte (ReportUserVersion)
    std::uint32_t applicationId = 0;  // 68
    std::uint32_t validFor = 0;       // 92: the change counter the size and version number hold for

    // The header at the start of bytes; none unless they hold 100 bytes that begin as a database does.
    static std::optional<DatabaseHeader> of(const QByteArray& bytes);
    // The engine reads the file through a "-wal" (its WAL journal mode).
    bool marksWal() const { return writeVersion == 2 || readVersion == 2; }
    // The size the header records, while it holds for the change counter.
    std::optional<std::uint32_t> recordedPages() const {
        return validFor == changeCounter ? std::optional<std::uint32_t>(pages) : std::nullopt;
    }
    // The form version of a report, which the program keeps in the low byte of the user version
    // (the bytes above it name the program's last change: ReportUserVersion).
    int formVersion() const { return static_cast<int>(userVersion & 0xffu); }
    // The bytes of each page the b-trees use.
    std::uint32_t usableSize() const { return pageSize - static_cast<std::uint32_t>(reservedBytes); }
};

// A variable-length whole number of the format at *at, which moves past it; none when it runs
// past the end.
std::optional<std::uint64_t> ReadVarint(const QByteArray& bytes, qsizetype* at);

// A value of a record as the file stores it.
using StoredValue = std::variant<std::monostate, std::int64_t, double, QByteArray /* text or blob */>;

// The values of a record (the bytes in which the engine keeps one row), in field order; none
// when the bytes are no record.
std::optional<std::vector<StoredValue>> RecordValues(const QByteArray& record);

// The rows a leaf page of a table holds whole on the page (each with its rowid and record); none
// when the page is no such page. headerAt is 100 on the file's first page, else 0.
struct PageRow {
    std::int64_t rowid = 0;
    QByteArray record;
};
std::optional<std::vector<PageRow>> TableLeafRows(const QByteArray& page, std::uint32_t usableSize, int headerAt = 0);

}  // namespace brevane::db
