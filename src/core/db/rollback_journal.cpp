#include "core/db/rollback_journal.h"

#include "core/db/file_format.h"

#include <QFile>

#include <sys/stat.h>

namespace brevane::db {

namespace {

// The first bytes of a journal header the engine plays back.
const QByteArray kMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
// The longest name of a file the engine's file system layer takes, to which it reads a
// super-journal's name.
constexpr std::uint32_t kLongestName = 512;

bool powerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The super-journal the end of the journal names, as the engine reads it: the name, its length,
// a checksum of its characters (each taken as the engine's signed char) and the journal's mark,
// last in the file. A checksum that does not add up names none, and neither does a name that
// begins with a zero byte (the engine takes it as a string, which ends at its first zero).
QByteArray superJournalOf(const QByteArray& j) {
    const qint64 size = j.size();
    if (size < 16) return {};
    const std::uint32_t length = BigEndian32(j, size - 16);
    if (length == 0 || length > kLongestName || length > size - 16 || j.mid(size - 8) != kMagic) return {};
    const QByteArray name = j.mid(size - 16 - length, length);
    std::uint32_t sum = BigEndian32(j, size - 12);
    for (const char c : name) sum -= static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
    if (sum != 0) return {};
    const qsizetype end = name.indexOf('\0');
    return end < 0 ? name : name.left(end);
}

}  // namespace

bool SuperJournalStands(const QByteArray& name) {
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > 0);
}

// Walks the journal as the engine's playback of a hot journal does: the super-journal it names
// first (one that no longer stands ends the playback before it begins), then header after header
// (each at the start of a sector), and in each the page records it counts, each with its page
// number, the page and its checksum; the walk ends at a header without the journal's mark, a
// record cut short or one whose checksum fails, and a record of page 0 or of the page that holds
// the engine's locks (where a super-journal's name begins). A page past the size the journal
// records is passed over. Every record is played, so the last image of a page is what stays.
RollbackJournal RollbackJournal::read(const QByteArray& j, int reservedBytes, std::uint32_t filePageSize,
                                      const std::function<bool(const QByteArray& name)>& superJournalStands) {
    RollbackJournal r;
    const qint64 size = j.size();
    if (size == 0 || j.at(0) == 0) return r;
    r.kind = Kind::Unplayable;
    r.bytes = j;
    r.superJournal = superJournalOf(j);
    const auto unplayable = [&](const QString& why) {
        r.unplayable = why;
        return r;
    };
    if (!r.superJournal.isEmpty()) {
        r.superJournalStands = superJournalStands ? superJournalStands(r.superJournal) : SuperJournalStands(r.superJournal);
        if (!r.superJournalStands)
            return unplayable(QStringLiteral("it names the super-journal %1 of a change of several files at once, "
                                             "which no longer stands, and the engine takes that change for finished")
                                  .arg(QFile::decodeName(r.superJournal)));
    }
    if (size < 28)
        return unplayable(QStringLiteral("it holds %1 bytes, fewer than the 28 of a journal's header").arg(size));
    if (j.left(8) != kMagic)
        return unplayable(QStringLiteral("it does not begin with the 8 bytes that begin every journal's header"));
    const std::uint32_t sector = BigEndian32(j, 20);
    // A journal that records no page size is played with the file's.
    std::uint32_t pageSize = BigEndian32(j, 24);
    if (pageSize == 0) pageSize = filePageSize;
    // A header is whole in the file before anything of it is played.
    if (pageSize < 512 || pageSize > 65536 || !powerOfTwo(pageSize))
        return unplayable(QStringLiteral("its header gives the page size %1, which is no power of two from 512 to "
                                         "65536")
                              .arg(pageSize));
    if (sector < 32 || sector > 65536 || !powerOfTwo(sector))
        return unplayable(QStringLiteral("its header gives the sector size %1, which is no power of two from 32 to "
                                         "65536")
                              .arg(sector));
    if (sector > size)
        return unplayable(QStringLiteral("it holds %1 bytes, fewer than the first sector of %2 bytes its header "
                                         "gives")
                              .arg(size)
                              .arg(sector));
    r.kind = Kind::Playable;
    r.pageSize = pageSize;
    r.nonce = BigEndian32(j, 12);
    r.filePages = BigEndian32(j, 16);
    const std::uint32_t lockPage = 0x40000000u / pageSize + 1;
    const qint64 record = qint64(pageSize) + 8;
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
            r.lastImageAt[page] = at + 4;
        }
        if (ended) break;
        header = (at + sector - 1) / sector * sector;
    }
    // The images the engine leaves: the last of each page.
    const std::uint32_t usable = pageSize - static_cast<std::uint32_t>(reservedBytes);
    for (const auto& [page, at] : r.lastImageAt) {
        // Looked at where it stands, and copied only when it is kept.
        const QByteArray image = QByteArray::fromRawData(j.constData() + at, pageSize);
        if (page == 1) r.firstPage = QByteArray(image.constData(), image.size());
        if (const std::optional<ReportMark> mark = MarkOnPage(image, page, usable)) {
            if (r.markPage) r.marksOnSeveralPages = true;
            r.markPage = QByteArray(image.constData(), image.size());
            r.markBefore = mark;
        }
    }
    if (r.marksOnSeveralPages) {
        r.markPage.reset();
        r.markBefore.reset();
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

bool RollbackJournal::changesNothing(const FileReader& file) const {
    if (kind != Kind::Playable) return true;
    const qint64 end = qint64(filePages) * pageSize;
    // The file is as long as the journal cuts it to: its last page is whole, and nothing follows.
    if (filePages > 0) {
        const std::optional<QByteArray> last = file(end - pageSize, pageSize);
        if (!last || last->size() != qint64(pageSize)) return false;
    }
    const std::optional<QByteArray> beyond = file(end, 1);
    if (!beyond || !beyond->isEmpty()) return false;
    for (const auto& [page, at] : lastImageAt) {
        const std::optional<QByteArray> held = file(qint64(page - 1) * pageSize, pageSize);
        if (!held || *held != QByteArray::fromRawData(bytes.constData() + at, pageSize)) return false;
    }
    return true;
}

namespace {

// The header of the file a journal stands beside, whose pages are of the journal's size; none,
// with why, otherwise.
std::optional<DatabaseHeader> headerBeside(const RollbackJournal& journal, const FileReader& file, QString* why) {
    const std::optional<QByteArray> head = file(0, 100);
    std::optional<DatabaseHeader> header = head ? DatabaseHeader::of(*head) : std::nullopt;
    if (!header) {
        *why = QStringLiteral("the file it stands beside is no database");
    } else if (journal.pageSize != header->pageSize) {
        *why = QStringLiteral("its pages are of %1 bytes, the file's of %2").arg(journal.pageSize).arg(header->pageSize);
        header.reset();
    }
    return header;
}

// The size in pages a first page records, where the engine takes it as the file's: the count is not
// zero and the header's version-valid-for is its change counter.
std::optional<std::uint32_t> validPages(const DatabaseHeader& header) {
    const std::optional<std::uint32_t> pages = header.recordedPages();
    return pages && *pages != 0 ? pages : std::nullopt;
}

// Why the size the journal states the file had as its change began cannot be the file's: the first
// page as that change found it records another. That page is the journal's own image of it, or,
// where it holds none, the file's first page, which the change never wrote. Played back, the engine
// cuts or grows the file to the size the journal states, whatever the file holds (2^32 - 1 pages
// make a file of 17 TB). Empty when nothing belies it.
QString statedSizeBelied(const RollbackJournal& journal, const DatabaseHeader& file) {
    if (journal.firstPage) {
        const std::optional<DatabaseHeader> image = DatabaseHeader::of(*journal.firstPage);
        const std::optional<std::uint32_t> pages = image ? validPages(*image) : std::nullopt;
        if (!pages || *pages == journal.filePages) return {};
        return QStringLiteral("it is the journal of a change begun on a file of %1 pages, and its own image of the "
                              "report's first page as that change found it records %2")
            .arg(journal.filePages)
            .arg(*pages);
    }
    const std::optional<std::uint32_t> pages = validPages(file);
    if (!pages || *pages == journal.filePages) return {};
    return QStringLiteral("it is the journal of a change begun on a file of %1 pages, and the report's first page, "
                          "which that change never wrote, records %2")
        .arg(journal.filePages)
        .arg(*pages);
}

// The pages of which the file holds a byte (the engine counts a page it holds part of), counted no
// higher than most: found by halving, a byte read at each step, so that a count stated by a journal
// sizes nothing. None when the file cannot be read.
std::optional<std::uint32_t> pagesHeld(const FileReader& file, std::uint32_t pageSize, std::uint32_t most) {
    // It holds a byte of page low (or low is 0), and none of the page after high (or high is most).
    std::uint32_t low = 0, high = most;
    while (low < high) {
        const std::uint32_t page = low + (high - low) / 2 + 1;
        const std::optional<QByteArray> byte = file(qint64(page - 1) * pageSize, 1);
        if (!byte) return std::nullopt;
        if (byte->isEmpty())
            high = page - 1;
        else
            low = page;
    }
    return low;
}

}  // namespace

QString StatedSizeBeyondWhatIsHeld(const RollbackJournal& journal, const FileReader& file) {
    if (journal.kind != RollbackJournal::Kind::Playable) return {};
    const std::uint32_t stated = journal.filePages;
    // The journal's own images reach that far: the file the change began on had those pages.
    const std::uint32_t highest = journal.lastImageAt.empty() ? 0 : journal.lastImageAt.rbegin()->first;
    if (stated <= highest) return {};
    // An engine that cut the file while the journal stood put every page it cut into the journal
    // but the page of its locks, which it neither writes nor keeps an image of: the file may have
    // ended with that page.
    if (stated == highest + 1 && stated == 0x40000000u / journal.pageSize + 1) return {};
    const std::optional<std::uint32_t> held = pagesHeld(file, journal.pageSize, stated);
    if (held && *held >= stated) return {};
    const QString change = QStringLiteral("it is the journal of a change begun on a file of %1 pages").arg(stated);
    if (!held) return change + QStringLiteral(", and the report could not be read to hold that against it");
    return change + (highest == 0 ? QStringLiteral(", where the report holds %1 and the journal puts back no page")
                                        .arg(*held)
                                  : QStringLiteral(", where the report holds %1 and the journal puts back no page "
                                                   "past page %2")
                                        .arg(*held)
                                        .arg(highest));
}

QString ZeroPagesNoWholeFileHolds(const RollbackJournal& journal, const FileReader& file) {
    if (journal.kind != RollbackJournal::Kind::Playable) return {};
    const std::uint32_t stated = journal.filePages;
    const std::optional<std::uint32_t> held = pagesHeld(file, journal.pageSize, stated);
    // A file that cannot be read now tells nothing here, and every step after this reads it too.
    if (!held || *held >= stated) return {};
    // The pages past what the file holds, up to the size stated, but those the journal puts back
    // (it keeps none past that size) and the page of the engine's locks (it keeps none of that).
    std::uint64_t zeros = stated - *held;
    for (auto image = journal.lastImageAt.upper_bound(*held); image != journal.lastImageAt.end(); ++image) --zeros;
    const std::uint32_t locks = 0x40000000u / journal.pageSize + 1;
    if (locks > *held && locks <= stated) --zeros;
    const bool ownImage = journal.firstPage.has_value();
    const std::optional<QByteArray> first = ownImage ? journal.firstPage : file(0, 100);
    if (!first) return {};
    const std::optional<DatabaseHeader> header = DatabaseHeader::of(*first);
    if (header && zeros <= header->freePages) return {};
    const QString page = ownImage ? QStringLiteral("its own image of the report's first page")
                                  : QStringLiteral("the report's first page, which that change never wrote,");
    return QStringLiteral("it is the journal of a change begun on a file of %1 pages, where the report holds %2: "
                          "played back, %3 of them that neither the report holds nor the journal puts back would be "
                          "pages of zeros, where %4 %5")
        .arg(stated)
        .arg(*held)
        .arg(zeros)
        .arg(page, header ? QStringLiteral("gives a free-page count of %1").arg(header->freePages)
                          : QStringLiteral("is no database header, which counts no page free"));
}

JournalOwnership JournalBelongsTo(const RollbackJournal& journal, const FileReader& file) {
    JournalOwnership r;
    auto notOwn = [&](const QString& why) {
        r.why = why;
        return r;
    };
    // Shown to be the file's own change, unless played back it leaves no whole file all the same.
    auto ownUnlessItLeavesNoWholeFile = [&] {
        r.why = ZeroPagesNoWholeFileHolds(journal, file);
        r.leavesNoWholeFile = !r.why.isEmpty();
        r.own = !r.leavesNoWholeFile;
        return r;
    };
    const std::optional<DatabaseHeader> header = headerBeside(journal, file, &r.why);
    if (!header) return r;
    if (!journal.superJournal.isEmpty())
        return notOwn(QStringLiteral("it is part of a change of several files at once, which Brevane 2088 never makes"));
    // Whatever its nonce: a journal that would cut or grow the file to a size the file never had is
    // no change of it.
    if (const QString belied = statedSizeBelied(journal, *header); !belied.isEmpty()) return notOwn(belied);
    if (const QString beyond = StatedSizeBeyondWhatIsHeld(journal, file); !beyond.isEmpty()) return notOwn(beyond);
    // A journal that leaves the file as it stands puts back nothing the file does not hold,
    // whoever's it is: the copy of a report that Open put together with it took the report's name,
    // and a kill came before the journal went.
    r.changesNothing = journal.changesNothing(file);
    if (r.changesNothing) return ownUnlessItLeavesNoWholeFile();
    if (journal.marksOnSeveralPages)
        return notOwn(QStringLiteral("it holds images of more than one page that bears a report's mark, which no "
                                     "change of a report does"));
    if (!journal.markPage)
        return notOwn(QStringLiteral("it holds no image of the page where the report keeps its mark, which every "
                                     "change Brevane 2088 makes to a report writes first"));
    const std::uint32_t page = journal.markBefore->page;
    const std::optional<QByteArray> filePage = file(qint64(page - 1) * header->pageSize, header->pageSize);
    if (!filePage) return notOwn(QStringLiteral("the page of the file's mark could not be read"));
    // The change wrote the report's mark into the file itself.
    if (const std::optional<ReportMark> mark = MarkOnPage(*filePage, page, header->usableSize());
        mark && mark->nonce == journal.nonce)
        return ownUnlessItLeavesNoWholeFile();
    if (*filePage != *journal.markPage)
        return notOwn(QStringLiteral("its image of the report's mark is not the mark the report holds: it is the "
                                     "journal of a change of another report, or of this report in another state"));
    // The mark's page is as the change found it. The first page then tells: the change's own commit
    // writes it before every other page, naming the change's journal in its user version. A first
    // page that names no such journal shows that the change never got so far, and nothing more: a
    // change may write other pages into the file before its commit (the engine's cache, when full,
    // spills them), and a commit writes the first page anew only where it changes that page or
    // counts the file's change counter, which a program that holds the file in exclusive locking
    // mode counts at its first commit alone. The file does not hold every image the journal would
    // put back (above), so nothing shows the journal to be the file's own.
    if (UserVersionNames(header->userVersion, journal.nonce)) return ownUnlessItLeavesNoWholeFile();
    if (!journal.firstPage)
        return notOwn(QStringLiteral("it holds no image of the report's first page, which the journal of every change "
                                     "Brevane 2088 makes to a report holds from the change's start"));
    const std::optional<QByteArray> first = file(0, header->pageSize);
    if (!first || *first != *journal.firstPage)
        return notOwn(QStringLiteral("the report has been written since the change it belongs to began, and nothing "
                                     "shows that change wrote it"));
    return notOwn(QStringLiteral("it would write pages the report does not hold, though the report shows that the "
                                 "change it belongs to wrote nothing into it"));
}

JournalOwnership JournalMayBeHot(const RollbackJournal& journal, const FileReader& file) {
    JournalOwnership r;
    auto plainlyNot = [&](const QString& why) {
        r.why = why;
        return r;
    };
    const std::optional<DatabaseHeader> header = headerBeside(journal, file, &r.why);
    if (!header) return r;
    if (!journal.superJournal.isEmpty())
        return plainlyNot(QStringLiteral("it is part of a change of several files at once, whose super-journal %1 "
                                         "still stands")
                              .arg(QFile::decodeName(journal.superJournal)));
    // A journal that holds the page of the report's mark and is not shown to be the file's own
    // change (JournalBelongsTo) is judged as any other: another program's change may write that page
    // too, and the file may need the journal all the same.
    if (const QString belied = statedSizeBelied(journal, *header); !belied.isEmpty()) return plainlyNot(belied);
    if (const QString beyond = StatedSizeBeyondWhatIsHeld(journal, file); !beyond.isEmpty()) return plainlyNot(beyond);
    if (journal.firstPage) {
        const std::optional<DatabaseHeader> image = DatabaseHeader::of(*journal.firstPage);
        const QString another = QStringLiteral("its image of the first page is of another file, or of this one in "
                                               "another state");
        if (!image) return plainlyNot(another);
        // The change changes the first page (the journal holds its image), which the engine writes
        // into the file only at the change's commit (a full cache spills other pages, never that
        // one), counting its change counter one up as it does, in exclusive locking mode too; until
        // then the first page is the image byte for byte.
        if (header->changeCounter == image->changeCounter) {
            const std::optional<QByteArray> first = file(0, header->pageSize);
            if (!first || *first != *journal.firstPage) return plainlyNot(another);
        } else if (header->changeCounter != image->changeCounter + 1 || image->applicationId != header->applicationId ||
                   image->pageSize != header->pageSize || image->textEncoding != header->textEncoding) {
            return plainlyNot(another);
        }
    }
    // Nothing shows it to be another file's or state's, but played back it may yet leave no whole
    // file, whoever's change it is.
    if (const QString zeros = ZeroPagesNoWholeFileHolds(journal, file); !zeros.isEmpty()) {
        r.leavesNoWholeFile = true;
        return plainlyNot(zeros);
    }
    r.own = true;
    return r;
}

}  // namespace brevane::db
