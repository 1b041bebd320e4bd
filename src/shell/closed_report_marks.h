#pragma once

#include <QString>

namespace brevane {

// What Close keeps of a report file it has just compacted and let go, so that Open knows the
// file again: SQLite's change counter (which every commit to the file changes, whichever program
// makes it), the file's size, and its identity and the time of its last change on disk (which no
// program can set back). They are kept in the settings store under the file's canonical path,
// for the reports closed last.
void RecordClosedReport(const QString& path);

// True when the file at the path still shows every mark Close recorded of it: it is the file
// the program compacted from checked values, unchanged since. False when no mark was kept, or
// any mark differs (another program wrote to the file, or another file stands at the path).
bool IsReportAsClosed(const QString& path);

}  // namespace brevane
