#pragma once

#include "core/db/report_mark.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace brevane::db {

// The bytes of the file from at on, size of them (fewer at its end); none when they cannot be read.
using FileReader = std::function<std::optional<QByteArray>(qint64 at, qint64 size)>;

// A rollback journal of the database engine's (the "-journal" a change that was never finished
// leaves beside a file), read as the engine reads it when it finds it beside a file it opens.
// The engine plays any journal it finds under a file's journal name back into that file, whatever
// file wrote it: its pages overwrite the file's, record after record, so that where a page stands
// in it twice the later image is the one left in the file, and the file is cut to the size the
// journal records. Only the file's own journal puts the file back as it was before the change.
struct RollbackJournal {
    enum class Kind {
        // Empty, or its first byte is zero (its header never finished): the engine takes no
        // notice of it, and it goes with the next change written to the file.
        Ignored,
        // The engine takes it up, but plays nothing of it and removes it: it holds no header the
        // engine plays (one never synced, or torn: a page or sector size that is no power of two
        // in range), or it names the super-journal of a change of several files at once that no
        // longer stands (that change was finished in every file, and only its journals were not
        // yet removed).
        Unplayable,
        // A header the engine plays: it cuts the file to the size recorded and puts back the
        // images of its pages, header after header, up to the first record that is not whole.
        Playable,
    };
    Kind kind = Kind::Ignored;
    // Why the engine plays nothing of one it takes up (Unplayable), in words for a sentence: the
    // field of its header it refuses, or the super-journal it names that is gone. Empty otherwise.
    QString unplayable;
    std::uint32_t nonce = 0;      // the first header's, which the engine chose for this journal
    std::uint32_t pageSize = 0;
    std::uint32_t filePages = 0;  // the file's size in pages as the change began
    // The images the engine would leave in the file of its first page and of the page of the
    // report's mark (found by the row that names the page it stands on), whole.
    std::optional<QByteArray> firstPage;
    std::optional<QByteArray> markPage;
    std::optional<ReportMark> markBefore;
    // More than one page the engine would write holds a report's mark: no report's change does that.
    bool marksOnSeveralPages = false;
    // The super-journal the journal names, as the engine reads its name (none: empty), and whether
    // a file stands under that name as the engine asks (SuperJournalStands). A change of this
    // program's never names one: it writes one file at a time.
    QByteArray superJournal;
    bool superJournalStands = false;
    // Where in the journal the image of each page the engine would write last stands.
    std::map<std::uint32_t, qint64> lastImageAt;
    QByteArray bytes;  // the journal as read (shared, not copied)

    // reservedBytes: the space the file keeps at the end of each page (its header's byte 20);
    // filePageSize: the file's page size, which the engine takes where a journal records none (as
    // versions of it long gone wrote them). superJournalStands: asked of the super-journal's name.
    static RollbackJournal read(const QByteArray& bytes, int reservedBytes = 0, std::uint32_t filePageSize = 0,
                                const std::function<bool(const QByteArray& name)>& superJournalStands = {});
    // A journal of the file's making: the change began on an empty file, or on one that held no
    // table yet or did not bear an application's mark. Played back, it takes the file back to
    // before it was made whole.
    bool ofMaking() const;
    // True when the engine, playing it back into the file, would leave the file byte for byte as
    // it is: every page it writes holds its image already, and the file has the size it cuts it to.
    bool changesNothing(const FileReader& file) const;
};

// Why a playable journal states a size for the file as its change began that neither the file nor
// the journal holds; empty when it does not. The engine cuts or grows the file to the stated size
// before it writes the journal's images, whatever the file holds: 2^32 - 1 pages make a file of
// 17 TB. A change of the file found it at that size, and until its journal is done with, the engine
// cuts no page off the file (a change that makes the file smaller cuts it after that), and an engine
// that did would have put each page it cut into the journal first. So a journal of a change of the
// file states at most as many pages as the file holds (a page it holds part of counts, as the engine
// counts it) or as the highest page it holds an image of (the page of the engine's locks, which it
// never writes, aside), whichever is more; one that states more is no change of the file. The file
// is read a byte at a time to tell: no stated count sizes anything.
QString StatedSizeBeyondWhatIsHeld(const RollbackJournal& journal, const FileReader& file);

// Why a playable journal, played back, cannot leave a whole file; empty when it may, or when the
// file cannot be read to tell (every later step reads it too). The engine makes the file the size
// the journal states, and every page of it that the file does not hold (below its real size; a
// page it holds part of counts as held, as the engine counts it) and the journal does not put back
// comes out as zeros, which a whole file holds only as a free page (and as the page of the engine's
// locks, which it never writes). So a journal that would leave more such pages than the first page
// it puts back counts as free (its image of page 1, or the file's own where it holds none; a page
// that is no database header counts none) leaves no whole file, whoever's change it is. The pages
// are counted, never made: the file is read a byte at a time to tell how many it holds, and no
// stated count sizes anything.
QString ZeroPagesNoWholeFileHolds(const RollbackJournal& journal, const FileReader& file);

// Whether a file stands under a super-journal's name as the engine asks it (its file system's
// look: a file of no bytes does not count).
bool SuperJournalStands(const QByteArray& name);

// Whether a playable journal is the change of the file it stands beside.
struct JournalOwnership {
    bool own = false;
    // Why it is not shown to be the file's own, in words for a sentence; empty when it is.
    QString why;
    // Played back, it leaves no whole file (ZeroPagesNoWholeFileHolds, which why tells), whoever's
    // change it is.
    bool leavesNoWholeFile = false;
    // Played back, it leaves the file as it stands (RollbackJournal::changesNothing): told by
    // JournalBelongsTo wherever it shows the journal the file's own, which asks that first, so that
    // no one reads and compares every page the journal holds a second time.
    bool changesNothing = false;
};

// A journal is shown to be the file's own change only by what differs between any two reports and
// any two states of one report: the report's mark, which the first write of every change of the
// program's renews, with the nonce of the change's journal in the mark's row and in the first
// page's user version. Such a journal holds images of the file's mark page and first page as the
// change found them, and either
//  - the file's mark holds the journal's nonce: the change itself wrote the mark into the file;
//  - the file's mark page is the image and its first page names the journal's nonce: the change's
//    own commit wrote the first page, which it writes before every other, and not yet the mark's
//    (a first page that names no journal, as every copy's and every new report's, names none);
//  - or the file's mark page and first page are those images byte for byte, and so is every other
//    page the journal would write, at the size it records: the change wrote nothing yet, and no one
//    wrote the file since it began. Played back, such a journal changes nothing.
// Whatever its images, a journal that played back would leave the file byte for byte as it is
// puts back nothing the file does not hold, and counts as its own. Whatever its nonce, a journal
// that states another size for the file as its change began than the first page as that change
// found it records (its own image of that page, or the file's where it holds none; a size the engine
// takes as valid: not zero, and recorded for the header's change counter) is none: played back it
// would cut or grow the file to a size the file never had, and so is one that states more pages
// than the file and the journal hold (StatedSizeBeyondWhatIsHeld); and one shown so that, played
// back, would leave more pages of zeros than its result counts free is none all the same
// (ZeroPagesNoWholeFileHolds: it leaves no whole file, leavesNoWholeFile). Nothing else is shown: a
// journal without an image of the mark (another program's change), one
// without an image of the first page (a change of an earlier version cut short before its commit,
// or one of no report), one of a copy of the report changed since, of an earlier state of it, or
// of a later state beside a backup restored, one of a copy of this very state beside the file
// another program wrote since, and one that names a super-journal.
JournalOwnership JournalBelongsTo(const RollbackJournal& journal, const FileReader& file);

// Whether a playable journal that is not shown to be the file's own change (JournalBelongsTo)
// may yet be the file's hot journal: the change of another program (which renews no mark) cut
// short on this very file, or a change of the program's own that nothing shows to be this file's
// (it may have come with a copy, an earlier state or a backup restored by hand). Plainly not, with
// why: its pages are of another size; its image of the first page belongs to another file or
// another state of this one (another application's mark, another user version, another format or
// page size, or a change counter that neither is the file's nor one below it, as the commit of
// that change would have left it); or it names a super-journal (a change of several files at once,
// which only the program that made it can take back in all of them); or the size it states the
// file had as its change began is not the one the first page as that change found it records (its
// own image of the page, or, where it holds none, the file's first page, which the change never
// wrote), or it states more pages than the file and the journal hold (StatedSizeBeyondWhatIsHeld),
// or, nothing of that against it, it would leave more pages of zeros than its result counts free
// (ZeroPagesNoWholeFileHolds: it leaves no whole file, leavesNoWholeFile). Nothing it shares with
// every report proves that it is.
JournalOwnership JournalMayBeHot(const RollbackJournal& journal, const FileReader& file);

}  // namespace brevane::db
