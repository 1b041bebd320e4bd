#include "core/db/rollback_journal.h"

#include "core/db/file_format.h"

namespace brevane::db {

namespace {

// The first bytes of a journal header the engine plays back.
const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

bool powerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Walks the journal as the engine's playback of a hot journal does: header after header (each
// at the start of a sector), and in each the page records it counts, each with its page number,
// the page and its checksum; the walk ends at a header without the journal's mark, a record cut
// short or one whose checksum fails, and a record of page 0 or of the page that holds the
// engine's locks. A page past the size the journal records is passed over.
RollbackJournal RollbackJournal::read(const QByteArray& j, int reservedBytes) {
    RollbackJournal r;
    const qint64 size = j.size();
    if (size == 0 || j.at(0) == 0) return r;
    r.kind = Kind::Unplayable;
    if (size < 28 || j.left(8) != kMagic) return r;
    const std::uint32_t sector = BigEndian32(j, 20);
    const std::uint32_t pageSize = BigEndian32(j, 24);
    // A header is whole in the file before anything of it is played.
    if (pageSize < 512 || pageSize > 65536 || !powerOfTwo(pageSize) || sector < 32 || sector > 65536 ||
        !powerOfTwo(sector) || sector > size)
        return r;
    r.kind = Kind::Playable;
    r.pageSize = pageSize;
    r.nonce = BigEndian32(j, 12);
    r.filePages = BigEndian32(j, 16);
    const std::uint32_t lockPage = 0x40000000u / pageSize + 1;
    const qint64 record = qint64(pageSize) + 8;
    const std::uint32_t usable = pageSize - static_cast<std::uint32_t>(reservedBytes);
    for (qint64 header = 0;;) {
        if (header + sector > size || j.mid(header, 8) != kMagic) break;
        std::uint32_t count = BigEndian32(j, header + 8);
        const std::uint32_t nonce = BigEndian32(j, header + 12);
        qint64 at = header + sector;
        if (count == 0xffffffffu) count = static_cast<std::uint32_t>((size - sector) / record);
        bool ended = false;
        for (std::uint32_t n = 0; n < count; ++n, at += record) {
            if (at + record > size) {
                ended = true;
                break;
            }
            const std::uint32_t page = BigEndian32(j, at);
            if (page == 0 || page == lockPage) {
                ended = true;
                break;
            }
            if (page > r.filePages) continue;
            std::uint32_t sum = nonce;
            for (qint64 i = qint64(pageSize) - 200; i > 0; i -= 200)
                sum += static_cast<unsigned char>(j.at(at + 4 + i));
            if (sum != BigEndian32(j, at + 4 + pageSize)) {
                ended = true;
                break;
            }
            // A page is in the journal once: the image of it before the change (looked at where it
            // stands, and copied only when it is kept).
            const QByteArray image = QByteArray::fromRawData(j.constData() + at + 4, pageSize);
            if (page == 1 && !r.firstPage) r.firstPage = QByteArray(image.constData(), image.size());
            if (!r.markPage)
                if (const std::optional<ReportMark> mark = MarkOnPage(image, page, usable)) {
                    r.markPage = QByteArray(image.constData(), image.size());
                    r.markBefore = mark;
                }
        }
        if (ended) break;
        header = (at + sector - 1) / sector * sector;
    }
    return r;
}

bool RollbackJournal::ofMaking() const {
    if (kind != Kind::Playable) return false;
    if (filePages == 0) return true;
    // A first page that holds no text encoding yet (the file held no table) or no application's
    // mark: the file as it was in its making.
    const std::optional<DatabaseHeader> image = firstPage ? DatabaseHeader::of(*firstPage) : std::nullopt;
    return image && (image->textEncoding == 0 || image->applicationId == 0);
}

JournalOwnership JournalBelongsTo(const RollbackJournal& journal, const FileReader& file) {
    JournalOwnership r;
    auto notOwn = [&](const QString& why) {
        r.why = why;
        return r;
    };
    const std::optional<QByteArray> head = file(0, 100);
    const std::optional<DatabaseHeader> header = head ? DatabaseHeader::of(*head) : std::nullopt;
    if (!header) return notOwn(QStringLiteral("the file it stands beside is no database"));
    if (journal.pageSize != header->pageSize)
        return notOwn(
            QStringLiteral("its pages are of %1 bytes, the file's of %2").arg(journal.pageSize).arg(header->pageSize));
    if (!journal.markPage)
        return notOwn(QStringLiteral("it holds no image of the page where the report keeps its mark, which every "
                                     "change Brevane 2088 makes to a report writes first"));
    const std::uint32_t page = journal.markBefore->page;
    const std::optional<QByteArray> filePage = file(qint64(page - 1) * header->pageSize, header->pageSize);
    if (!filePage) return notOwn(QStringLiteral("the page of the file's mark could not be read"));
    // The change wrote the report's mark into the file itself.
    if (const std::optional<ReportMark> mark = MarkOnPage(*filePage, page, header->usableSize());
        mark && mark->nonce == journal.nonce) {
        r.own = true;
        return r;
    }
    if (*filePage != *journal.markPage)
        return notOwn(QStringLiteral("its image of the report's mark is not the mark the report holds: it is the "
                                     "journal of a change of another report, or of this report in another state"));
    // The mark's page is as the change found it. The first page then tells: the change's own commit
    // writes it before every other page, naming the change's journal in its user version; or it is
    // still the journal's image of it, the change having written nothing into the file and no one
    // else since (every commit of any program writes that page anew).
    if (UserVersionNames(header->userVersion, journal.nonce)) {
        r.own = true;
        return r;
    }
    if (!journal.firstPage)
        return notOwn(QStringLiteral("it holds no image of the report's first page, which the journal of every change "
                                     "Brevane 2088 makes to a report holds from the change's start"));
    const std::optional<QByteArray> first = file(0, header->pageSize);
    if (!first || *first != *journal.firstPage)
        return notOwn(QStringLiteral("the report has been written since the change it belongs to began, and nothing "
                                     "shows that change wrote it"));
    r.own = true;
    return r;
}

}  // namespace brevane::db
