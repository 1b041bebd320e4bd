/*
 * Runs the edit checks on the open report as an ordered list of steps and leaves their findings in
 * table Error. RunEditChecks refuses a second run while one is under way, turns a failure into a
 * logged message with severity 3, and leaves the work to PerformEditChecks. That one works in a
 * transaction and hands the ECR gate its mark before the commit. RunEditCheckSteps performs chosen
 * steps in the same manner but sets no mark and so gives the gate nothing to open on.
 */
#include "editchecks/edit_checks.h"

#include "core/failure_text.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "editchecks/ecr_gate.h"
#include "editchecks/edit_check_run.h"

#include <QScopedValueRollback>

#include <cmath>

namespace brevane {

namespace {

struct Step {
    // What RunEditCheckSteps selects by. A requested name that matches no step is passed over
    // without an error, so a renamed step must be renamed at its callers too.
    const char* name;
    std::function<void(EditCheckRun&)> run;
    const char* status = nullptr;  // the status line while it runs, when it has one of its own
};

const char* const kStatus = " Performing Edit Checks";

// The order here is the order in which the checks run and write their findings, whatever order a
// caller lists the names in.
const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"WorksheetsMade", CheckWorksheetsMade},
        {"CostCenterRange",
         [](EditCheckRun& r) {
             // With two decimals to a number, 64.99 is the last one below 65, so numbers such as
             // 64.01 are still covered.
             CheckCostCenterRange(r, QStringLiteral("A"), 0, 64.99);
             CheckCostCenterRange(r, QStringLiteral("B"), 1, 64.99);
             CheckCostCenterRange(r, QStringLiteral("B1"), 1, 64.99);
             // Worksheet C is checked in two calls, so numbers from 28 up to 29 are not looked at,
             // and each range can give a finding of its own.
             CheckCostCenterRange(r, QStringLiteral("C"), 16, 27.99);
             CheckCostCenterRange(r, QStringLiteral("C"), 29, 38.99);
         }},
        {"A1CostCenters", CheckA1CostCentersAndExplanations},
        {"A3CostCenters", CheckA3CostCenters},
        {"A31pBCostCenters", CheckA31pBCostCenters},
        {"A82CostCenters", CheckA82CostCenters},
        {"Sp1Entries", CheckSp1Entries},
        {"Sp4Negatives", CheckSp4Negatives},
        {"ANegatives", CheckANegatives},
        {"A1Balance", CheckA1Balance},
        {"A1LineEntries", CheckA1LineEntries},
        {"A3LineEntries", CheckA3LineEntries},
        {"A31", CheckA31, " Performing Edit Checks On: A-3-1"},
        {"A82Columns", CheckA82Columns},
        {"B1Cells", CheckB1Cells},
        {"BTotal", CheckBTotal},
        {"B1AgainstA", CheckB1AgainstA},
        {"CColumns", CheckCColumns},
        {"CComponentsFiled", CheckCComponentsFiled},
        {"DAgainstSp4", CheckDAgainstSp4},
        {"Sp3AmountDue", CheckSp3AmountDue},
        {"PeriodLength", CheckPeriodLength},
        {"Sp1TypeOfControl", CheckSp1TypeOfControl},
        {"Sp1Malpractice", CheckSp1Malpractice},
        {"A1Codes", CheckA1Codes},
        {"CostCenterLabels", CheckCostCenterLabels},
        {"GNetIncome", CheckGNetIncome},
        {"GRevenue", CheckGRevenue},
        {"B1CostsWithoutStatistics", CheckB1CostsWithoutStatistics},
    };
    return all;
}

// Guards RunEditChecks only; the other two entry points neither set nor test it.
bool running = false;

// Makes Error ready for a run's findings: made again when it is not live, then emptied.
void prepareErrorTable() {
    if (!TableIsLive(QStringLiteral("Error"))) MAKE_Error();
    ClearErrorTable();
}

// Runs the steps (all when names is empty) and returns the severity.
int performSteps(const QStringList& names, const std::function<void(const QString&)>& status) {
    // Constructed anew for each run, inside the transaction, so the cost-center list and registry
    // are those of the report being judged. Error must have been prepared already, as the
    // constructor may write a finding.
    EditCheckRun run(ws().db());
    for (const Step& s : steps()) {
        if (!names.isEmpty() && !names.contains(QLatin1String(s.name))) continue;
        if (status) status(QLatin1String(s.status ? s.status : kStatus));
        s.run(run);
    }
    return run.severity;
}

}  // namespace

std::vector<Finding> RunEditCheckSteps(const QStringList& names) {
    auto& d = ws().db();
    {
        // The checks' own writes are no change to the report.
        EcrGate::Quiet quiet;
        // Opened after quiet, and therefore ended before it: a commit or a rollback still happens
        // while the gate is quiet.
        db::Transaction tx(d);
        prepareErrorTable();
        performSteps(names, {});
        tx.commit();
    }
    return ReadFindings();
}

int PerformEditChecks(const std::function<void(const QString&)>& showStatus) {
    // The checks' own writes are no change to the report.
    EcrGate::Quiet quiet;
    auto& d = ws().db();
    db::Transaction tx(d);
    if (showStatus) showStatus(QLatin1String(kStatus));
    prepareErrorTable();
    const int severity = performSteps({}, showStatus);
    // Written through AddError directly, so the severity stays at 0.
    if (severity == NoFinding) AddError(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("No errors found"));
    // What may be filed is what the checks have just read: the gate opens on this state or not
    // at all, whatever is written once the transaction ends.
    EcrGate::markChecked(severity);
    tx.commit();
    return severity;
}

int RunEditChecks(const EditCheckSurroundings& around) {
    if (running || !ws().isOpen()) return NonFatalErrorFound;
    // Resets the flag on every way out, including an exception, so that a failed run does not
    // block the next.
    const QScopedValueRollback<bool> done(running, true);
    LongOperation busy;
    const auto status = [&around](const QString& text) {
        if (around.showStatus) around.showStatus(text);
    };

    int severity = NonFatalErrorFound;
    QString failure;
    try {
        severity = PerformEditChecks(status);
    } catch (const std::exception& e) {
        failure = PlainFailureText(e);
        severity = NonFatalErrorFound;
    }
    // Hides the status line after success and failure alike, before a message or the results
    // appear.
    status(QString());
    if (!failure.isEmpty()) {
        LogMessage(QStringLiteral("The edit checks could not be completed: %1  The report file is as it was.  "
                                  "No electronic cost report file can be built until the edit checks have run.")
                       .arg(failure),
                   mb::Critical, QStringLiteral("Error: Edit Checks Not Completed"));
        return severity;
    }
    if (around.showResults) around.showResults();
    return severity;
}

}  // namespace brevane
