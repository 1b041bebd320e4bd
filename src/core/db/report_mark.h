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
// it (Database): a random value no other report or state of a report shares, the random number
// the engine chose for the journal of that transaction (its nonce), and the change counter the
// commit gives the file. So the journal of a change of the program's holds, first of all, the
// image of the mark's page as it was before the change: which report, in which state, the change
// was begun on. Nothing that every report shares (the counter compaction resets, the page size,
// the layout) can say that.
struct ReportMark {
    std::uint32_t page = 0;      // the page the row stands on, which it names
    QByteArray random;           // 32 hexadecimal digits
    std::optional<std::uint32_t> nonce;    // the journal's; none when the change had no journal
    std::optional<std::uint32_t> counter;  // the change counter the change's commit gives the file
};

// The table's name and fields: the text that begins its row, the page, the random value, the
// journal's nonce and the counter.
extern const QString kReportMarkTable;
extern const QString kReportMarkText;
TableSchema ReportMarkTable();

// The mark a page of a file holds, when the page is the mark's own: a leaf page of a table with
// one row, whose first field is the mark's text and whose page is this page's number (a copy of
// the row on any other page names a page it does not stand on). none otherwise.
std::optional<ReportMark> MarkOnPage(const QByteArray& page, std::uint32_t pageNumber, std::uint32_t usableSize);

// 32 hexadecimal digits from 16 bytes of the system's random source.
QByteArray NewMarkRandom();

}  // namespace brevane::db
