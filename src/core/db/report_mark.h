#pragma once

#include "core/db/schema.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace brevane::db {

// The mark a report file keeps of the program's last change of it, in a table of one row that
// the program makes first in every report, so that it stands on a page of its own (the second
// page of a new report). Every write transaction of the program on a report begins by renewing
// it (Database): a random value no other report or state of a report shares, and the random number
// the engine chose for the journal of that transaction (its nonce), which the file's first page
// holds too, in its user version (ReportUserVersion). So the journal of a change of the program's
// holds, first of all, the images of the mark's page and of the first page as they were before the
// change: which report, in which state, the change was begun on. Nothing that every report shares
// (the counter compaction resets, the page size, the layout) can say that.
struct ReportMark {
    std::uint32_t page = 0;      // the page the row stands on, which it names
    QByteArray random;           // 32 hexadecimal digits
    std::optional<std::uint32_t> nonce;  // the journal's; none when the change had no journal
};

// The table's name and fields: the text that begins its row, the page, the random value, the
// journal's nonce, and a field a version of the program before this one kept the change counter in
// (the reports it made hold it; it is written empty now).
extern const QString kReportMarkTable;
extern const QString kReportMarkText;
TableSchema ReportMarkTable();

// The mark a page of a file holds, when the page is the mark's own: a leaf page of a table with
// one row, whose first field is the mark's text and whose page is this page's number (a copy of
// the row on any other page names a page it does not stand on). none otherwise.
std::optional<ReportMark> MarkOnPage(const QByteArray& page, std::uint32_t pageNumber, std::uint32_t usableSize);

// The user version the program writes into a report's header (the one field of the file's first
// page it may write): the form version in the low byte and, above it, the low 23 bits of the
// nonce of the journal of the change that wrote it, so that any two commits of the program write
// first pages that differ, and the first page a change's commit writes names that change's
// journal. No nonce (a report made or copied, whose change had no journal): the form version
// alone, as every report of an earlier version holds it; so a nonce is never written as bits that
// are all 0 (those of a nonce whose low 23 bits are 0 are written all 1). Positive, as the
// engine's signed 32 bits.
std::uint32_t ReportUserVersion(int formVersion, std::optional<std::uint32_t> nonce);
// True when the user version names the journal of that nonce; one that names no journal names none.
bool UserVersionNames(std::uint32_t userVersion, std::uint32_t nonce);

// 32 hexadecimal digits from 16 bytes of the system's random source.
QByteArray NewMarkRandom();

}  // namespace brevane::db
