#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace brevane {

// True when the item has a print routine. With doPrint, runs it with the file number: below 1
// it writes and prints its own file, 1 or more it appends to that open print file. A listed
// worksheet whose table is missing is reported in the open log and not printed.
bool PrintWorksheet(const QString& item, int fileNumber, bool doPrint);

// The print group of an item: items printed by one routine share it.
QString PrintGroupOf(const QString& item);

// Prints every registered worksheet below level 900 (killed ones included) into one file:
// the S worksheets first, then the others in display-name order, each group once, all read in
// one read of the report (PrintRead). With file
// number 0 it writes "<provider number>.PRT" in the report folder and prints it as one job;
// otherwise it appends to the caller's open file. showStatus gets the status line's text
// (empty text hides it); a print written to a file (a PDF) leaves that file's name there.
// False when a failure stopped the print, the printer or the PDF failing its pages included: it
// has been told ("The report could not be printed: ..."), and the file goes unnamed, leaving an
// earlier "<provider number>.PRT" as it was. A caller's open file that could not take a line is
// left to the caller (PrintFileError).
bool PrintEntireCrf(int fileNumber, const std::function<void(const QString&)>& showStatus = {},
                    const std::function<void()>& yield = {});
// What the status line says while Print Entire CRF's pages go to the printer: " Print Entire CRF:
// printing page 1,205 of 38,224".
QString PrintingPagesText(qint64 page, qint64 pages);

// The entries of the selection list: display name, " (", item code, ")"; S worksheets first.
QStringList PrintSelectionEntries();
// The item code of a selection entry.
QString ItemOfSelectionEntry(const QString& entry);
// Prints the chosen entries, each worksheet or group as its own file and job, under the
// "Print" log: all are read in one read of the report (PrintRead), then printed. A worksheet that cannot be printed is told in the log and the others print; a
// log that cannot be written throws, the log closed.
void PrintSelectedWorksheets(const QStringList& entries);

}  // namespace brevane
