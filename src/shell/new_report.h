#pragma once

#include "core/identity.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace brevane {

// What the new-report builder is given: the file name the preparer chose, the identity the
// new-report dialog checked, and the modal S Part I edit the preparer fills in half-way.
struct NewReportRequest {
    QString path;
    ReportIdentity identity;
    // Shows the S Part I edit window and returns once the preparer has closed it. Runs on the
    // new file with the "Create" log suspended. Empty: nothing is shown.
    std::function<void()> editSp1;
};

struct NewReportResult {
    bool created = false;
    QString problem;        // why no file was made, in plain words; empty on success
    QStringList itemsMade;  // the catalogue items made, in the order they were made
};

// The item codes a new report asks the catalogue for after S Part I, in the order they are
// made: A-1 to A-8-2, the A-8-3 and A-8-4 parts when the fiscal year starts before 10 April
// 1998, the A-8-5 parts when it starts before 1 January 1999, then B to S-1.
QStringList NewReportLaterItems(const QDate& fiscalYearStart);

// Makes a new report file: the registry, the identity record, the cost centers, the header
// lines, A and S Part I, then (after editSp1) every other worksheet the catalogue holds, the
// "Create" log, an empty "Calc" log and the empty logs of MakeReportLogs. The file is built
// under a temporary name in the chosen folder and takes its name only when it is complete,
// replacing a file of that name in one step, with its journal and WAL files (GiveCopyItsName,
// which may refuse it); on success it is the open report file with its identity in the working
// state. A failure leaves no new file, no open report and any file of that name untouched, and
// is said in a message box as well as in the result.
NewReportResult CreateNewCrf(const NewReportRequest& request);

}  // namespace brevane
