#pragma once

#include <QString>

#include <functional>

namespace brevane {

// Opening, closing and copying the report file, without the windows: the main window calls
// these and shows their results.

struct OpenResult {
    enum Kind { Opened, NotAReport, WrongForm, TooOld } kind = Opened;
    QString message;  // the refusal, ready for a message box
    QString title;    // its title
};

// Opens the file as the working report. A file that is not a report file, holds another form
// or a fiscal year that ends before 31 March 2005 is refused, left exactly as it was, and no
// report file is open afterwards. An accepted file gets its identity into the working state
// and its upgrades (one transaction). mainCaption is the main window's caption as it will
// read, which the wrong-form message quotes.
OpenResult OpenReportFile(const QString& path, const QString& mainCaption);

// Puts back whichever of the cost centers 1, 2, 7, 9 and 10 is missing (carried into the
// worksheets through addToWorksheets), takes them out of DeletedCCs, fills empty cost-center
// codes of A and empty cost-center names of A-3.
void UpgradeCostCenters(const std::function<void(double ccNum)>& addToWorksheets);
// Adds D lines 11.02 and 17.01 where they are missing.
void UpgradeWorksheetD();
// Reads the provider type from S Part I line 2 into the working state. A value that is
// empty or no whole number reads as 0 and is reported.
void LoadProviderType();

struct CloseResult {
    bool compacted = false;
    QString problem;  // what went wrong, for the preparer; empty when nothing did
};

// Closes the report file: checks its integrity, then writes a compacted copy to "FSTemp.CRF"
// in its folder and puts that copy in its place in one rename. At every moment a whole report
// stands at its path; a failure leaves the original where it was. progress is told
// " Repairing <path>" and " Compacting <path>".
CloseResult CloseReportFile(const std::function<void(const QString&)>& progress = {});

// Copies the open report file to another path and makes the copy the open report file. The
// copy is written completely under a temporary name beside the target and then renamed into
// place. Returns false (and leaves the open file open) when the copy cannot be made.
bool SaveReportFileAs(const QString& newPath, QString* problem = nullptr);

// The support telephone number the refusal of an old report file quotes: the setting
// "SupportPhone" of section "Startup", set when the program is installed.
QString SupportTelephone();

// The name of the compaction file in a folder.
QString CompactionFilePath(const QString& folder);

}  // namespace brevane
