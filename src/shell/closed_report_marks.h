#pragma once

#include "core/files/file_journal.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace brevane {

// What Close keeps of a report file it has compacted and let go, so that Open knows the file
// again and need not read every value of it: SQLite's change counter (which every commit to the
// file changes, whichever program makes it), the file's size and identity, the time of the last
// write into it, and the time of its last change on disk (which no program can set back). They
// are kept as hints (ReadHints) under the file's canonical path for the reports closed last,
// with the version of the program that checked the file: a lost mark costs only a read of every
// value at the next Open.
struct ReportFileMarks {
    std::uint32_t changeCounter = 0;
    FileMark file;
};

// The marks of the file open at the descriptor: Close takes them of its compacted copy once the
// copy is checked, before the copy takes the report's name. Empty when the file is no SQLite
// file or cannot be read.
std::optional<ReportFileMarks> MarksOfOpenFile(int descriptor);

// Records the marks of the copy that has just taken the report's name at the path (descriptor:
// its open handle; checked: its marks as taken before the rename) when it still shows them: a
// write another program slipped in after the check leaves no mark, and the next Open reads
// every value. The time of the last change on disk is read after the rename, which changes it.
void RecordClosedReport(const QString& path, int descriptor, const std::optional<ReportFileMarks>& checked);

// True when the file at the path still shows every mark Close recorded of it, and nothing
// stands beside it that SQLite reads with it (its "-journal", "-wal" or "-shm" file): it is the
// file the program compacted from checked values, unchanged since. False when no mark was kept,
// any mark differs (another program wrote to the file, another file stands at the path, another
// version of the program checked it), or such a file stands beside it.
bool IsReportAsClosed(const QString& path);
// The same for marks read already: the file at the path, as its marks show it now.
bool IsReportAsClosed(const QString& path, const std::optional<ReportFileMarks>& now);

}  // namespace brevane
