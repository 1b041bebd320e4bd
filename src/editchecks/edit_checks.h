#pragma once

#include "editchecks/error_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace brevane {

// What an edit-check run does to the windows around it; the main window fills these in.
struct EditCheckSurroundings {
    std::function<void(const QString& text)> showStatus;  // the status line; empty text hides it
    // Shows the "Edit Check Results" window, or reloads it when it is open.
    std::function<void()> showResults;
};

// Judges the open report file: empties table Error (making it first when it is not live),
// performs every check in its fixed order, writing one row per finding, or the one row
// "No errors found" when there is none, then shows the results. Returns the run's severity
// (0 none, 1 warning, 2 potential error, 3 non-fatal error). A table the checks need that the
// report lacks is a finding, not a failure. The run is one transaction and does not yield:
// should the database refuse anything, Error keeps the last run's rows, the failure is said
// in plain words and the run answers 3, so that nothing is filed from it. A run started while
// one is under way does nothing and answers 3.
int RunEditChecks(const EditCheckSurroundings& around = {});

// The checks of one run inside the caller's transaction, for a command that judges what it
// has just changed: Error made ready and emptied, every check performed, the row "No errors
// found" when there is none; returns the severity. Hands the ECR gate the state they read
// (EcrGate::markChecked). Shows nothing. Throws when the database refuses anything, and the
// caller's rollback then undoes the checks with the rest.
int PerformEditChecks(const std::function<void(const QString& text)>& showStatus = {});

// Runs only the named steps (in run order) on an emptied Error, without the "No errors found"
// row, and returns their findings: one group of checks judged alone.
std::vector<Finding> RunEditCheckSteps(const QStringList& names);

}  // namespace brevane
