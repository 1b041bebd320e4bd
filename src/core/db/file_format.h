#pragma once

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3_file;

namespace brevane::db {

// The database engine's file format, read straight from the bytes of a file or of a journal,
// without the engine: what the program must know of a file before it lets the engine read it,
// and the records of a table where reading them straight from the pages saves a measured part of
// a command. This is the one reader of those bytes. Whatever they hold (a journal of another
// program's, a file damaged or made to mislead), it reads nothing outside what it was given and
// no sum of its overflows: a value, cell or page that does not fit is no record, no cell, no page,
// and the reading says so; it never takes a guess.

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
    std::uint32_t freePages = 0;      // 36: the pages on the free list
    std::uint32_t schemaFormat = 0;   // 44
    std::uint32_t textEncoding = 0;   // 56: none yet in a file that holds no table; 1 UTF-8, 2 and 3 UTF-16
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
    // The bytes of each page the b-trees use (none of a page size below the reserved bytes).
    std::uint32_t usableSize() const {
        return pageSize > static_cast<std::uint32_t>(reservedBytes) ? pageSize - static_cast<std::uint32_t>(reservedBytes)
                                                                    : 0;
    }
};

// ---- Variable-length whole numbers

// A variable-length whole number of the format at p[*at], which moves *at past it: one to nine
// bytes, none of them at or past end. False, *at left where it was, when it runs past end.
inline bool ReadVarint(const unsigned char* p, qsizetype end, qsizetype* at, std::uint64_t* value) {
    std::uint64_t v = 0;
    qsizetype i = *at;
    for (int n = 0; n < 9; ++n, ++i) {
        if (i >= end) return false;
        const unsigned char byte = p[i];
        if (n == 8) {
            v = (v << 8) | byte;
            break;
        }
        v = (v << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) break;
    }
    *at = i + 1;
    *value = v;
    return true;
}

// ---- Records: the bytes in which the engine keeps one row's values with their types

// One value of a record: its serial type and its bytes within the record.
struct RecordField {
    std::uint64_t type = 0;
    const unsigned char* bytes = nullptr;
    qsizetype size = 0;

    bool isNull() const { return type == 0; }
    // A whole number (1 to 6 of 1 to 8 bytes; 8 and 9 the numbers 0 and 1, of none).
    bool isInteger() const { return (type >= 1 && type <= 6) || type == 8 || type == 9; }
    bool isReal() const { return type == 7; }
    // A text (odd) or a blob (even), of size bytes.
    bool isText() const { return type >= 13 && type % 2 == 1; }
    bool isBlob() const { return type >= 12 && type % 2 == 0; }
    // The whole number, two's complement, big-endian, sign-extended from its first byte.
    std::int64_t integer() const {
        if (type == 8 || type == 9) return static_cast<std::int64_t>(type - 8);
        std::uint64_t v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(bytes[0])));
        for (qsizetype i = 1; i < size; ++i) v = (v << 8) | bytes[i];
        return static_cast<std::int64_t>(v);
    }
    // The real, eight bytes, its sign and exponent first.
    double real() const {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[i];
        return std::bit_cast<double>(bits);
    }
};

// The bytes a value of a one-byte serial type below 12 takes; 10 and 11 the format keeps for
// itself and no record holds (kSerialTypeKept).
inline constexpr unsigned char kSerialTypeBytes[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
inline constexpr bool serialTypeKept(std::uint64_t type) { return type == 10 || type == 11; }

// Reads a record field after field: its header (its own size, then one serial type to a field),
// then the values, each where the ones before it end. Every field read lies wholly within the
// record; the first that does not (a serial type past the header, one of the kinds the format
// keeps, a value past the record's end, whatever its size up to 2^64 - 1) ends the reading as
// broken, as does a header larger than the record or smaller than its own size.
class RecordReader {
public:
    RecordReader(const unsigned char* p, qsizetype size) : p_(p), n_(size) {
        std::uint64_t header = 0;
        if (!ReadVarint(p_, n_, &at_, &header) || header > static_cast<std::uint64_t>(n_) ||
            header < static_cast<std::uint64_t>(at_)) {
            broken_ = true;
            header_ = at_ = 0;
            return;
        }
        header_ = static_cast<qsizetype>(header);
        body_ = header_;
    }
    explicit RecordReader(const QByteArray& record)
        : RecordReader(reinterpret_cast<const unsigned char*>(record.constData()), record.size()) {}

    bool broken() const { return broken_; }
    // True once every field was read (and at once in a broken record).
    bool atEnd() const { return at_ >= header_; }

    // The next field; false at the end, or when it breaks the record (broken() then says so).
    bool next(RecordField* f) {
        if (at_ >= header_) return false;
        std::uint64_t type;
        if (p_[at_] < 0x80) {
            type = p_[at_++];
        } else if (!ReadVarint(p_, header_, &at_, &type)) {
            return fail();
        }
        std::uint64_t size;
        if (type < 12) {
            if (serialTypeKept(type)) return fail();
            size = kSerialTypeBytes[type];
        } else {
            size = (type - 12) / 2;
        }
        // Compared against what is left, so that no size, however large, is added to anything.
        if (size > static_cast<std::uint64_t>(n_ - body_)) return fail();
        f->type = type;
        f->bytes = p_ + body_;
        f->size = static_cast<qsizetype>(size);
        body_ += f->size;
        return true;
    }

    // The fields not read yet, for a reader that looks at many of them at once, when every one of
    // them is Null or a number of a one-byte serial type (no text, blob or kind the format keeps,
    // which are also all the types longer than a byte): None when one is not, Numbers when they
    // are and none is a real (no value needs to be read), Reals when a real is among them.
    enum class RestOf { None, Numbers, Reals };
    RestOf restOfNumbers() const {
        std::uint64_t wide = 0, real = 0;
        qsizetype i = at_;
        // Eight serial types at a time, without a jump that depends on them.
        for (; i + 8 <= header_; i += 8) {
            const std::uint64_t types = eightTypesAt(i);
            wide |= wideIn(types);
            real |= realIn(types);
        }
        for (; i < header_; ++i) {
            wide |= p_[i] >= 10;
            real |= p_[i] == 7;
        }
        return wide ? RestOf::None : real ? RestOf::Reals : RestOf::Numbers;
    }
    // Reads the rest of a record that restOfNumbers found to be numbers, handing each of its reals
    // (its eight bytes) to eachReal, each read where the values before it end; a real past the
    // record's end is handed eight zero bytes, and the record is then broken, as it is by a field
    // that is no such number. True when whole.
    template <class EachReal>
    bool readRestOfNumbers(EachReal&& eachReal) {
        static constexpr unsigned char kNoReal[8] = {};
        qsizetype body = body_;
        qsizetype i = at_;
        const auto one = [&](qsizetype at) {
            const unsigned char t = p_[at];
            if (t >= 10) return false;
            if (t == 7) eachReal(body + 8 <= n_ ? p_ + body : kNoReal);
            body += kSerialTypeBytes[t];  // at most 8 to a byte of the header: no overflow
            return true;
        };
        for (; i + 8 <= header_; i += 8) {
            const std::uint64_t types = eightTypesAt(i);
            if (wideIn(types) | realIn(types)) {
                for (qsizetype k = i; k < i + 8; ++k)
                    if (!one(k)) return fail();
            } else {
                // Eight numbers of no real: their sizes alone.
                for (qsizetype k = i; k < i + 8; ++k) body += kSerialTypeBytes[p_[k]];
            }
        }
        for (; i < header_; ++i)
            if (!one(i)) return fail();
        at_ = header_;
        if (body > n_) return fail();
        body_ = body;
        return true;
    }

private:
    bool fail() {
        broken_ = true;
        at_ = header_;
        return false;
    }
    // Eight bytes of the header from at, in one word (in whatever order: each is looked at alone).
    std::uint64_t eightTypesAt(qsizetype at) const {
        std::uint64_t v;
        std::memcpy(&v, p_ + at, sizeof v);
        return v;
    }
    static constexpr std::uint64_t kEachByte = 0x0101010101010101u;
    static constexpr std::uint64_t kTopBits = 0x8080808080808080u;
    // Not 0 when a byte of eight is 10 or more: its top bit is set, or is once 0x76 is added to its
    // other seven (which carries into no other byte).
    static std::uint64_t wideIn(std::uint64_t types) {
        return (types | ((types & ~kTopBits) + kEachByte * 0x76)) & kTopBits;
    }
    // Not 0 when a byte of eight is 7: the byte that is 0 once 7 is taken out of each borrows.
    static std::uint64_t realIn(std::uint64_t types) {
        const std::uint64_t x = types ^ (kEachByte * 7);
        return (x - kEachByte) & ~x & kTopBits;
    }
    const unsigned char* p_;
    qsizetype n_;
    qsizetype at_ = 0;
    qsizetype header_ = 0;
    qsizetype body_ = 0;
    bool broken_ = false;
};

// A value of a record as the file stores it.
using StoredValue = std::variant<std::monostate, std::int64_t, double, QByteArray /* text or blob */>;

// The values of a record, in field order; none when the bytes are no record.
std::optional<std::vector<StoredValue>> RecordValues(const QByteArray& record);

// ---- Pages of a table's tree

// How a file lays out its pages, as its connection reads them: the page size, the bytes of a page
// that hold its content (less those reserved at its end), and the pages the file has.
struct PageLayout {
    qint64 pageSize = 0;
    qint64 usable = 0;
    qint64 pages = 0;
    // A layout the format allows: a page of 512 to 65536 bytes, a power of two, of which at least
    // 480 are usable.
    bool sound() const {
        return pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0 && usable >= 480 &&
               usable <= pageSize && pages >= 0;
    }
};

// A row on a leaf page of a table: its rowid and where its record stands, the part on the page
// and, for a record longer than a page holds, the first page of the chain of overflow pages that
// hold the rest.
struct LeafRow {
    std::int64_t rowid = 0;
    std::uint64_t size = 0;     // the whole record's bytes
    qsizetype at = 0;           // where its bytes on the page begin
    qsizetype local = 0;        // how many of them the page holds
    std::uint32_t overflow = 0; // none (0) when the page holds it whole
};

// A page of a table's tree as the format lays it out: a leaf (kind 13), which holds rows, or an
// interior page (kind 5), which holds the pages below it, each with the largest rowid it leads to,
// and the rightmost. Every cell read lies within the page's usable bytes; a cell that does not
// is not read.
class TablePage {
public:
    // The page in bytes (the page's usable part at least; headerAt 100 on the file's first page,
    // else 0); none when it is no page of a table's tree or its cell pointers leave it.
    static std::optional<TablePage> of(QByteArray bytes, qsizetype usable, int headerAt = 0);

    bool leaf() const { return leaf_; }
    int cells() const { return cells_; }
    std::uint32_t rightmost() const { return rightmost_; }
    // Cell i of an interior page: the page below and its key; false when the cell leaves the page.
    bool child(int i, std::uint32_t* page, std::int64_t* key) const;
    // Cell i of a leaf; false when the cell or its part of the record leaves the page.
    bool row(int i, LeafRow* r) const;
    const QByteArray& bytes() const { return bytes_; }

private:
    TablePage() = default;
    // Where cell i begins; -1 when its pointer leads out of the cells' room.
    qsizetype cellAt(int i) const;
    QByteArray bytes_;
    qsizetype usable_ = 0;
    qsizetype pointers_ = 0;
    int cells_ = 0;
    bool leaf_ = false;
    std::uint32_t rightmost_ = 0;
};

// The rows a leaf page of a table holds whole on the page (each with its rowid and record); none
// when the page is no such page or a row runs on to pages of its own. headerAt is 100 on the
// file's first page, else 0.
struct PageRow {
    std::int64_t rowid = 0;
    QByteArray record;
};
std::optional<std::vector<PageRow>> TableLeafRows(const QByteArray& page, std::uint32_t usableSize, int headerAt = 0);

// The pages of a file by their number (from 1): into gets the page's usable bytes; false when the
// page cannot be read.
using PageReader = std::function<bool(qint64 page, QByteArray* into)>;
// Pages read through the engine's handle of the file (which takes no lock), for a caller that
// holds a read of the file, so that no program writes it meanwhile.
PageReader PagesThroughHandle(sqlite3_file* file, const PageLayout& layout);

// The rows of a table, read straight from the pages of its tree, in rowid order: each row's rowid
// and its record, its chain of overflow pages followed, without one value decoded. Anything that
// is not a table's tree as the format gives it ends the reading as broken: a page of another kind,
// a cell outside its page, a page outside the file, a page met twice (an interior page that points
// back, an overflow chain that loops, two trees that share a page), rowids out of order, a record
// longer than the file. What was read proves nothing then.
class TableRows {
public:
    TableRows(const PageLayout& layout, PageReader read, qint64 root);
    // The next row; false at the end of the table or when the tree is broken.
    bool next(std::int64_t* rowid, QByteArray* record);
    bool broken() const { return broken_; }

private:
    struct Level {
        TablePage page;
        int at = 0;
    };
    bool fail() {
        broken_ = true;
        stack_.clear();
        return false;
    }
    // The page, read once; false (broken) when it cannot be, or was read before.
    bool read(qint64 page, QByteArray* into);
    void push(qint64 page);
    bool record(const TablePage& page, const LeafRow& row, QByteArray* into);

    PageLayout layout_;
    PageReader read_;
    std::vector<Level> stack_;
    std::vector<bool> seen_;
    std::optional<std::int64_t> last_;
    bool broken_ = false;
};

// Hands each the rowid and record of every row of the table whose tree begins at root (TableRows);
// each answers false to stop. False when the pages are no table's tree: what was handed proves
// nothing then.
bool ForEachTableRecord(const PageLayout& layout, const PageReader& read, qint64 root,
                        const std::function<bool(std::int64_t rowid, const QByteArray& record)>& each);

// The page at the bottom of a table's tree whose rows take in a rowid, found as the tree leads to
// it key by key; the interior pages read are kept for the rowids after it.
class RowidSeek {
public:
    RowidSeek(const PageLayout& layout, PageReader read, qint64 root);
    // A leaf, or (where the tree is not as deep everywhere, which a sound file never is) a page
    // above leaves, whose subtree holds the rowid all the same: TableRows read from it finds the
    // row, or finds the pages broken. None when the pages are no table's tree.
    std::optional<qint64> leafOf(std::int64_t rowid);

private:
    const TablePage* page(qint64 number);
    PageLayout layout_;
    PageReader read_;
    qint64 root_;
    std::optional<int> leafDepth_;
    std::unordered_map<qint64, TablePage> pages_;
};

}  // namespace brevane::db
