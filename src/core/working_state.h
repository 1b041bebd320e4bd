#pragma once

#include "core/db/database.h"
#include "core/files/file_lock.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace brevane {

// What the program knows of the open report file and of itself. One instance for the
// process, read and written on the user-interface thread only. A report file is open
// exactly when CrfPath is not empty.
struct WorkingState {
    std::unique_ptr<db::Database> CrfDatabase;
    // The lock on the open report file that keeps every other copy of the program off it.
    std::unique_ptr<FileLock> CrfLock;
    QString CrfPath;
    QString CrfFolder;
    QString CrfFileTitle;
    QString FormNumber;
    QString ProviderNumber;
    QString ProviderName;
    QDate FiscalYearStart;
    QDate FiscalYearEnd;
    int ProviderType = 0;
    bool DebugMode = false;
    QString PrintTitleFirm;
    QString VersionText;
    QString CurrentLogName;
    std::unique_ptr<db::Database> ImportDatabase;
    QString ImportPath;
    bool ImportRunning = false;
    // Kind code of each amount column of B1, by the column's index among the table's
    // fields (the first amount column has the index 5).
    std::map<int, int> B1ColumnKinds;
    // B1's fields as they stood when the kinds were worked out, in the order their indexes count:
    // an entry in B-1 finds its field's index without reading B1's names (1,405 of them at the
    // largest list) again. Kept with the kinds until the cost centers change.
    QStringList B1ColumnFields;
    int PageWidthChars = 0;
    int PageCenterColumn = 0;
    int LinesPerPage = 0;
    int PageOrientation = 0;
    int LastOrientation = 0;
    double MaxFormHeight = 0;
    double MaxFormWidth = 0;

    bool isOpen() const { return !CrfPath.isEmpty(); }
    // The open report database; throws when none is open.
    db::Database& db() const;
    // Sets CrfPath, CrfFolder and CrfFileTitle from a path.
    void setPath(const QString& path);
    // Lets go of the open report file as it stands: its database, then its lock; CrfPath
    // empties, the other report values keep their contents.
    void releaseReport();
};

WorkingState& ws();

// Which report is open, as a number that changes each time the open report is let go: what
// belongs to one report (a window made on it) tells by it that another report, or none, is open
// now. Save As and putting back a report that left its path keep the number: the report is the
// same, in another file.
quint64 OpenReportSerial();

// True when the open report exists only in the program's open file: it cannot be reached under
// its name any more, nor under any other (it was deleted, its folder removed, the file system
// that holds it detached, and it was not written back since). A file moved to a name the
// program can reach is not: it stands there as it was last saved.
bool ReportOnlyInProgram();

// The folder of a path: the text before its last separator, the root when there is none.
QString folderOfPath(const QString& path);

}  // namespace brevane
