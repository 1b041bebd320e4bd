#include "core/db/file_format.h"

#include <cstring>

namespace brevane::db {

namespace {

const QByteArray kFileMagic("SQLite format 3\0", 16);

}  // namespace

std::uint64_t BigEndian(const char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::optional<DatabaseHeader> DatabaseHeader::of(const QByteArray& bytes) {
    if (bytes.size() < 100 || !bytes.startsWith(kFileMagic)) return std::nullopt;
    const char* p = bytes.constData();
    DatabaseHeader h;
    const auto size = static_cast<std::uint32_t>(BigEndian(p + 16, 2));
    h.pageSize = size == 1 ? 65536 : size;
    h.writeVersion = static_cast<unsigned char>(p[18]);
    h.readVersion = static_cast<unsigned char>(p[19]);
    h.reservedBytes = static_cast<unsigned char>(p[20]);
    h.changeCounter = BigEndian32(bytes, 24);
    h.pages = BigEndian32(bytes, 28);
    h.schemaFormat = BigEndian32(bytes, 44);
    h.textEncoding = BigEndian32(bytes, 56);
    h.userVersion = BigEndian32(bytes, 60);
    h.applicationId = BigEndian32(bytes, 68);
    h.validFor = BigEndian32(bytes, 92);
    return h;
}

std::optional<std::uint64_t> ReadVarint(const QByteArray& bytes, qsizetype* at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        if (*at >= bytes.size()) return std::nullopt;
        const auto byte = static_cast<unsigned char>(bytes.at((*at)++));
        if (i == 8) return (v << 8) | byte;
        v = (v << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return v;
    }
    return std::nullopt;
}

std::optional<std::vector<StoredValue>> RecordValues(const QByteArray& record) {
    qsizetype at = 0;
    const std::optional<std::uint64_t> headerSize = ReadVarint(record, &at);
    if (!headerSize || *headerSize > static_cast<std::uint64_t>(record.size())) return std::nullopt;
    const auto headerEnd = static_cast<qsizetype>(*headerSize);
    qsizetype body = headerEnd;
    std::vector<StoredValue> values;
    while (at < headerEnd) {
        const std::optional<std::uint64_t> type = ReadVarint(record, &at);
        if (!type) return std::nullopt;
        static constexpr int kIntegerBytes[] = {0, 1, 2, 3, 4, 6, 8};
        qsizetype length = 0;
        if (*type == 0) {
            values.emplace_back(std::monostate{});
        } else if (*type <= 6) {
            length = kIntegerBytes[*type];
            if (body + length > record.size()) return std::nullopt;
            // Sign-extended from its top byte.
            std::uint64_t v = BigEndian(record.constData() + body, static_cast<int>(length));
            if (length < 8 && (v >> (8 * length - 1)) & 1) v |= ~std::uint64_t(0) << (8 * length);
            values.emplace_back(static_cast<std::int64_t>(v));
        } else if (*type == 7) {
            length = 8;
            if (body + length > record.size()) return std::nullopt;
            const std::uint64_t bits = BigEndian(record.constData() + body, 8);
            double v = 0;
            std::memcpy(&v, &bits, sizeof v);
            values.emplace_back(v);
        } else if (*type == 8 || *type == 9) {
            values.emplace_back(static_cast<std::int64_t>(*type - 8));
        } else if (*type >= 12) {
            length = static_cast<qsizetype>((*type - 12) / 2);
            if (body + length > record.size()) return std::nullopt;
            values.emplace_back(record.mid(body, length));
        } else {
            return std::nullopt;
        }
        body += length;
    }
    if (at != headerEnd || body > record.size()) return std::nullopt;
    return values;
}

std::optional<std::vector<PageRow>> TableLeafRows(const QByteArray& page, std::uint32_t usableSize, int headerAt) {
    const auto usable = static_cast<qsizetype>(usableSize);
    if (usable < 480 || page.size() < usable || headerAt + 8 > usable) return std::nullopt;
    const char* h = page.constData() + headerAt;
    // A leaf page of a table is of kind 13.
    if (static_cast<unsigned char>(h[0]) != 13) return std::nullopt;
    const auto cells = static_cast<qsizetype>(BigEndian(h + 3, 2));
    const qsizetype pointers = headerAt + 8;
    if (pointers + 2 * cells > usable) return std::nullopt;
    std::vector<PageRow> rows;
    for (qsizetype i = 0; i < cells; ++i) {
        auto at = static_cast<qsizetype>(BigEndian(page.constData() + pointers + 2 * i, 2));
        if (at < pointers + 2 * cells || at >= usable) return std::nullopt;
        const std::optional<std::uint64_t> size = ReadVarint(page, &at);
        const std::optional<std::uint64_t> rowid = ReadVarint(page, &at);
        // A row longer than a page keeps part of itself on pages of its own: not whole here.
        if (!size || !rowid || *size > static_cast<std::uint64_t>(usable - 35) ||
            at + static_cast<qsizetype>(*size) > usable)
            return std::nullopt;
        rows.push_back({static_cast<std::int64_t>(*rowid), page.mid(at, static_cast<qsizetype>(*size))});
    }
    return rows;
}

}  // namespace brevane::db
