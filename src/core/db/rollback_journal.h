#pragma once

#include "core/db/report_mark.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace brevane::db {

// A rollback journal of the database engine's (the "-journal" a change that was never finished
// leaves beside a file), read as the engine reads it when it finds it beside a file it opens.
// The engine plays any journal it finds under a file's journal name back into that file, whatever
// file wrote it: its pages overwrite the file's, and the file is cut to the size the journal
// records. Only the file's own journal puts the file back as it was before the change.
struct RollbackJournal {
    enum class Kind {
        // Empty, or its first byte is zero (its header never finished): the engine takes no
        // notice of it, and it goes with the next change written to the file.
        Ignored,
        // The engine takes it up, but it holds no header the engine plays (one never synced, or
        // torn: a page or sector size that is no power of two in range): it puts nothing back and
        // removes it.
        Unplayable,
        // A header the engine plays: it cuts the file to the size recorded and puts back the
        // images of its pages, header after header, up to the first record that is not whole.
        Playable,
    };
    Kind kind = Kind::Ignored;
    std::uint32_t nonce = 0;      // the first header's, which the engine chose for this journal
    std::uint32_t pageSize = 0;
    std::uint32_t filePages = 0;  // the file's size in pages as the change began
    // The images the engine would put back of the file's first page and of the page of the
    // report's mark (found by the row that names the page it stands on), whole.
    std::optional<QByteArray> firstPage;
    std::optional<QByteArray> markPage;
    std::optional<ReportMark> markBefore;

    // reservedBytes: the space the file keeps at the end of each page (its header's byte 20).
    static RollbackJournal read(const QByteArray& bytes, int reservedBytes = 0);
    // A journal of the file's making: the change began on an empty file, or on one that held no
    // table yet or did not bear an application's mark. Played back, it takes the file back to
    // before it was made whole.
    bool ofMaking() const;
};

// Whether a playable journal is the change of the file it stands beside.
struct JournalOwnership {
    bool own = false;
    // Why it is not shown to be the file's own, in words for a sentence; empty when it is.
    QString why;
};

// The bytes of the file from at on, size of them; none when they cannot be read.
using FileReader = std::function<std::optional<QByteArray>(qint64 at, qint64 size)>;

// A journal is shown to be the file's own change only by what differs between any two reports and
// any two states of one report: the report's mark, which the first write of every change of the
// program's renews, with the nonce of the change's journal in the mark's row and in the first
// page's user version. Such a journal holds images of the file's mark page and first page as the
// change found them, and either
//  - the file's mark page and first page are those images byte for byte: the change wrote neither
//    yet, and no one wrote the file since it began (every commit writes the first page anew);
//  - the file's mark page is the image and its first page names the journal's nonce: the change's
//    own commit wrote the first page, which it writes before every other, and not yet the mark's;
//  - or the file's mark holds the journal's nonce: the change itself wrote the mark into the file.
// Nothing else is shown: a journal without an image of the mark (another program's change), one
// without an image of the first page (a change of an earlier version cut short before its commit,
// or one of no report), one of a copy of the report changed since, of an earlier state of it, or
// of a later state beside a backup restored, and one of a copy of this very state beside the file
// another program wrote since.
JournalOwnership JournalBelongsTo(const RollbackJournal& journal, const FileReader& file);

}  // namespace brevane::db
