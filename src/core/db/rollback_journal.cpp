#include "core/db/rollback_journal.h"

#include <cstdint>
#include <optional>

namespace brevane::db {

namespace {

// The first bytes of a journal header the engine plays back.
const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
const QByteArray kFileMagic("SQLite format 3\0", 16);

std::uint32_t big32(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The page size a database header (bytes 16 and 17) gives: 1 stands for 65536.
std::uint32_t pageSizeOf(const QByteArray& head) {
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    const std::uint32_t v = (std::uint32_t(p[16]) << 8) | p[17];
    return v == 1 ? 65536 : v;
}

bool powerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// What the engine plays back of a journal, as it plays it: the size of its pages, the size of the
// file it records, and the image of the first page, when it would write one.
struct Played {
    std::uint32_t pageSize = 0;
    std::uint32_t fileSize = 0;  // in pages
    std::optional<QByteArray> firstPage;
    bool anything = false;  // a header the engine reads, so that it cuts the file to fileSize
    bool unplayable = false;  // a header the engine refuses (the file is then refused too)
};

// Walks the journal as the engine's playback of a hot journal does: header after header (each
// at the start of a sector), and in each the page records it counts, each with its page number,
// the page and its checksum; the walk ends at a header without the journal's mark, a record cut
// short or one whose checksum fails, and a record of page 0 or of the page that holds the
// engine's locks. A page past the size the journal records is passed over.
Played walk(const QByteArray& j) {
    Played p;
    const qint64 size = j.size();
    if (size < 28 || j.left(8) != kMagic) return p;
    const std::uint32_t sector = big32(j, 20);
    p.pageSize = big32(j, 24);
    if (p.pageSize < 512 || p.pageSize > 65536 || !powerOfTwo(p.pageSize) || sector < 32 || sector > 65536 ||
        !powerOfTwo(sector)) {
        p.unplayable = true;
        return p;
    }
    // A header is whole in the file before anything of it is played.
    if (sector > size) return p;
    p.anything = true;
    p.fileSize = big32(j, 16);
    const std::uint32_t lockPage = 0x40000000u / p.pageSize + 1;
    const qint64 record = qint64(p.pageSize) + 8;
    qint64 header = 0;
    for (;;) {
        if (header + sector > size || j.mid(header, 8) != kMagic) break;
        std::uint32_t count = big32(j, header + 8);
        const std::uint32_t nonce = big32(j, header + 12);
        qint64 at = header + sector;
        if (count == 0xffffffffu) count = static_cast<std::uint32_t>((size - sector) / record);
        bool ended = false;
        for (std::uint32_t n = 0; n < count; ++n, at += record) {
            if (at + record > size) {
                ended = true;
                break;
            }
            const std::uint32_t page = big32(j, at);
            if (page == 0 || page == lockPage) {
                ended = true;
                break;
            }
            if (page > p.fileSize) continue;
            std::uint32_t sum = nonce;
            for (qint64 i = qint64(p.pageSize) - 200; i > 0; i -= 200)
                sum += static_cast<unsigned char>(j.at(at + 4 + i));
            if (sum != big32(j, at + 4 + p.pageSize)) {
                ended = true;
                break;
            }
            if (page == 1) p.firstPage = j.mid(at + 4, 100);
        }
        if (ended) break;
        header = (at + sector - 1) / sector * sector;
    }
    return p;
}

}  // namespace

JournalOwnership JournalBelongsTo(const QByteArray& journal, const QByteArray& fileHead) {
    JournalOwnership r;
    auto notOwn = [&](const QString& why) {
        r.why = why;
        return r;
    };
    const Played p = walk(journal);
    if (p.unplayable) return notOwn(QStringLiteral("its header is none the database engine can play back"));
    // Nothing of it would reach the file.
    if (!p.anything) {
        r.own = true;
        return r;
    }
    r.ofMaking = p.fileSize == 0;
    if (fileHead.size() < 100 || !fileHead.startsWith(kFileMagic))
        return notOwn(QStringLiteral("the file it stands beside is no database"));
    const std::uint32_t filePageSize = pageSizeOf(fileHead);
    if (p.pageSize != filePageSize)
        return notOwn(QStringLiteral("its pages are of %1 bytes, the file's of %2").arg(p.pageSize).arg(filePageSize));
    const std::uint32_t fileCounter = big32(fileHead, 24);
    const auto sizeRecordedIn = [](const QByteArray& head) -> std::optional<std::uint32_t> {
        // The size in the header holds only while the header's "valid for" mark is its change counter.
        if (big32(head, 92) != big32(head, 24)) return std::nullopt;
        return big32(head, 28);
    };
    if (p.firstPage) {
        const QByteArray& image = *p.firstPage;
        // Of the same kind of file: the same page size, space kept at the end of each page,
        // application and text encoding.
        const bool sameKind = image.startsWith(kFileMagic) && image.mid(16, 2) == fileHead.mid(16, 2) &&
                              image.at(20) == fileHead.at(20) && image.mid(56, 4) == fileHead.mid(56, 4) &&
                              image.mid(68, 4) == fileHead.mid(68, 4);
        if (!sameKind) {
            // A first page that holds no text encoding yet (the file held no table) or no
            // application's mark: the file as it was in its making.
            r.ofMaking = image.startsWith(kFileMagic) && image.mid(16, 2) == fileHead.mid(16, 2) &&
                         (big32(image, 56) == 0 || big32(image, 68) == 0);
            return notOwn(QStringLiteral("its image of the file's first page is that of another file"));
        }
        const std::uint32_t before = big32(image, 24);
        if (fileCounter != before && fileCounter != before + 1)
            return notOwn(QStringLiteral("it was made when the file's change counter stood at %1, and the file's "
                                         "stands at %2")
                              .arg(before)
                              .arg(fileCounter));
        if (const auto recorded = sizeRecordedIn(image); recorded && *recorded != p.fileSize)
            return notOwn(QStringLiteral("it records the file as %1 pages long, and its image of the file's first "
                                         "page as %2")
                              .arg(p.fileSize)
                              .arg(*recorded));
    } else {
        // The change never came to the first page, which is as it was when the change began.
        const auto recorded = sizeRecordedIn(fileHead);
        if (!recorded)
            return notOwn(QStringLiteral("it records the file as %1 pages long, and the file's first page records no "
                                         "size")
                              .arg(p.fileSize));
        if (*recorded != p.fileSize)
            return notOwn(QStringLiteral("it records the file as %1 pages long, and the file's first page as %2")
                              .arg(p.fileSize)
                              .arg(*recorded));
    }
    r.own = true;
    return r;
}

}  // namespace brevane::db
