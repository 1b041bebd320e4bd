#pragma once

#include <QByteArray>
#include <QString>

namespace brevane::db {

// Whether a rollback journal of the database engine's (the "-journal" a change that was never
// finished leaves beside a file) was made for the file it stands beside. The engine plays any
// journal it finds under a file's journal name back into that file, whatever file wrote it: its
// pages overwrite the file's, and the file is cut to the size the journal records. Only the
// file's own journal puts the file back as it was before the change.
//
// The journal shows what it was made for: the size of its pages, the size in pages of the file
// as the change began, and, once the change had come to the file's first page, that page as it
// was before. Own when all of these are those of the file: the same page size; the first page's
// image of the same file kind (application, encoding) whose change counter is the file's or
// the one before it (a change that was never finished counts up once), and whose size is the
// size the journal records; without such an image (the change never reached the first page,
// which is then as it was before), the file's own first page records that size.
struct JournalOwnership {
    bool own = false;
    // Why it is not the file's own, in words for a sentence ("its pages are of 1024 bytes, the
    // file's of 4096"); empty when it is.
    QString why;
    // A journal of the file's making: the change began on an empty file, or on one that held no
    // table yet or did not bear an application's mark. Played back, it takes the file back to
    // before it was made whole.
    bool ofMaking = false;
};

// journal: the journal's bytes; fileHead: at least the first 100 bytes of the file it stands
// beside. A journal the engine would not play back (no valid header) is the file's own in
// that it changes nothing.
JournalOwnership JournalBelongsTo(const QByteArray& journal, const QByteArray& fileHead);

}  // namespace brevane::db
