#include "shell/calc_all.h"

#include "core/catalogue.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "editchecks/ecr_gate.h"
#include "editchecks/edit_checks.h"

#include <QScopedValueRollback>

#include <exception>

namespace brevane {

namespace {

bool running = false;

// The checks that Calculate Entire CRF runs in the calculation's transaction.
struct ChecksAfter {
    std::function<void()> showResults;
    int severity = NonFatalErrorFound;
};

// The calculation, and with checks the edit checks after it, as one transaction.
bool calculate(const CalcAllSurroundings& around, ChecksAfter* checks) {
    if (running) return false;
    const QScopedValueRollback<bool> done(running, true);
    LongOperation busy(around.yield);
    auto call = [](const auto& fn, auto&&... args) {
        if (fn) fn(std::forward<decltype(args)>(args)...);
    };

    call(around.setTopMenusEnabled, false);

    bool checking = false, reloaded = false;
    int rowsLogged = 0, errorsFound = 0;
    QString afterwards;
    ChangeFailure failure;
    {
        // Recalculating what the last checks saw changes nothing they judged; a run that is
        // undone changes nothing at all.
        EcrGate::Quiet quiet;
        failure = TryChange([&] {
            auto& d = ws().db();
            db::Transaction tx(d);
            // Within a level in item order: a part that reads an earlier part of its own level
            // (A-8-5 Part II reads Part I's line 2) then reads what this run has just worked out.
            const auto rows = d.query(QStringLiteral("SELECT Item, Calc_Lvl FROM Worksheets WHERE Calc_Lvl < 900 AND "
                                                     "%1 ORDER BY Calc_Lvl, Item")
                                          .arg(QLatin1String(kLiveRowCondition)));
            StartProcessLog(QStringLiteral("Calc"));
            QStringList calculated;
            for (const auto& row : rows) {
                const QString item = row[0].toString();
                call(around.showStatus, QStringLiteral(" Calculating level %1: %2").arg(row[1].toInt()).arg(item));
                const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
                if (e && e->calc) {
                    e->calc();
                    calculated << item;
                }
                call(around.yield);
            }
            rowsLogged = d.scalar(QStringLiteral("SELECT Count(ErrLevel) AS Cnt FROM CalcErrLog")).toInt();
            errorsFound = d.scalar(QStringLiteral("SELECT Count(*) FROM CalcErrLog WHERE ErrLevel = 'E'")).toInt();
            // The errors the calculations counted, logged at whatever level.
            for (const QString& item : calculated)
                errorsFound +=
                    d.scalar(QStringLiteral("SELECT COALESCE(MAX(CalcErrs), 0) FROM Worksheets WHERE Item = ?"), {item})
                        .toInt();
            call(around.showStatus, QStringLiteral(" Calculations completed."));
            // The calculation's log is closed: neither the windows' reload nor the checks write
            // log rows.
            ws().CurrentLogName.clear();
            // The open windows show what was calculated before the checks read the report: what
            // a window puts in order as it reloads is then read by the checks, and nothing this
            // command writes comes after them.
            reloaded = true;
            try {
                call(around.refreshOpenForms);
            } catch (const std::exception& e) {
                afterwards = PlainFailureText(e);
            }
            if (checks) {
                checking = true;
                checks->severity = PerformEditChecks(around.showStatus);
                checking = false;
            }
            tx.commit();
        });
    }
    // The log is closed whatever happened: the messages below are boxes.
    ws().CurrentLogName.clear();

    if (failure) {
        // The windows showed what was undone: they show the report as it is again.
        if (reloaded) {
            try {
                call(around.refreshOpenForms);
            } catch (const std::exception&) {
                // Each window keeps what it shows; the failure below is what the preparer needs.
            }
        }
    } else {
        try {
            EndProcessLog(QStringLiteral("Calc"), true);
            if (checks) call(checks->showResults);
        } catch (const std::exception& e) {
            if (afterwards.isEmpty()) afterwards = PlainFailureText(e);
        }
    }
    services().ui->beep();
    // What is left of the report when the run was undone: its file as it was, unless that file
    // went while it was open.
    const QString left = ReportLeftText(QStringLiteral("as it was before the calculation"));
    if (failure) {
        failure.tell([&](const QString& why) {
            if (checking)
                LogMessage(QStringLiteral("The edit checks could not be completed: %1  Nothing was changed: %2.  No "
                                          "electronic cost report file can be built until the edit checks have run.")
                               .arg(why, left),
                           mb::Critical, QStringLiteral("Error: Edit Checks Not Completed"));
            else
                LogMessage(QStringLiteral("The calculation stopped before it was complete: %1  Nothing was changed: "
                                          "%2.  Correct the cause and calculate again.")
                               .arg(why, left),
                           mb::Critical, QStringLiteral("Error: Calculation Stopped"));
        });
    } else if (!afterwards.isEmpty()) {
        LogMessage(QStringLiteral("The calculation is complete, but its results could not be shown: %1").arg(afterwards),
                   mb::Critical, QStringLiteral("Error: Calculation Results Not Shown"));
    } else if (checks && checks->severity == NonFatalErrorFound) {
        LogMessage(QStringLiteral("Your Calculate CRF request has completed, but the edit checks found one or more errors "
                                  "that must be cleared before an ECR file can be built.  The Edit Check Results window "
                                  "lists them."),
                   mb::Critical, QStringLiteral("CRF Calculated -- Edit Check Errors Found"));
    } else if (errorsFound > 0) {
        LogMessage(QStringLiteral("Your Calculate CRF request has completed and one or more errors were found."),
                   mb::Critical, QStringLiteral("CRF Calculated -- Errors Found"));
    } else if (rowsLogged > 0) {
        LogMessage(QStringLiteral("Your Calculate CRF request has completed and no errors were found, but one or more "
                                  "warnings were logged."),
                   mb::Information, QStringLiteral("CRF Calculated -- Warnings Logged"));
    } else {
        LogMessage(QStringLiteral("Your Calculate CRF request has successfully completed and no errors were found.  "
                                  "This CRF is now a submitable Cost Report, if you so desire."),
                   mb::Information, QStringLiteral("CRF Calculated -- No Errors Found"));
    }
    call(around.setTopMenusEnabled, true);
    call(around.showStatus, QString());
    return !failure;
}

}  // namespace

bool CalcAllRunning() { return running; }

bool CalcAll(const CalcAllSurroundings& around) { return calculate(around, nullptr); }

CalcCheckOutcome CalcAllAndCheck(const CalcAllSurroundings& around, const std::function<void()>& showCheckResults) {
    ChecksAfter checks{showCheckResults};
    CalcCheckOutcome outcome;
    outcome.done = calculate(around, &checks);
    outcome.severity = outcome.done ? checks.severity : NonFatalErrorFound;
    return outcome;
}

}  // namespace brevane
