#include "shell/calc_all.h"

#include "core/catalogue.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "editchecks/ecr_gate.h"

#include <exception>

namespace brevane {

namespace {

bool running = false;

}  // namespace

bool CalcAllRunning() { return running; }

bool CalcAll(const CalcAllSurroundings& around) {
    if (running) return false;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    LongOperation busy;
    // Recalculating what the last checks saw changes nothing they judged.
    EcrGate::Quiet quiet;
    auto call = [](const auto& fn, auto&&... args) {
        if (fn) fn(std::forward<decltype(args)>(args)...);
    };

    call(around.setTopMenusEnabled, false);
    call(around.setWindowsEnabled, false);

    QString failure;
    int rowsLogged = 0, errorsFound = 0;
    try {
        auto& d = ws().db();
        db::Transaction tx(d);
        // Within a level in item order: a part that reads an earlier part of its own level (A-8-5
        // Part II reads Part I's line 2) then reads what this run has just worked out.
        const auto rows = d.query(QStringLiteral("SELECT Item, Calc_Lvl FROM Worksheets WHERE Calc_Lvl < 900 AND %1 "
                                                 "ORDER BY Calc_Lvl, Item")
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
            errorsFound += d.scalar(QStringLiteral("SELECT COALESCE(MAX(CalcErrs), 0) FROM Worksheets WHERE Item = ?"),
                                    {item})
                               .toInt();
        tx.commit();
    } catch (const std::exception& e) {
        failure = PlainFailureText(e);
    } catch (...) {
        failure = QStringLiteral("An unexpected failure occurred.");
    }
    // The log is closed whatever happened: the messages below are boxes.
    ws().CurrentLogName.clear();

    QString afterwards;
    if (failure.isEmpty()) {
        call(around.showStatus, QStringLiteral(" Calculations completed."));
        try {
            call(around.refreshOpenForms);
            EndProcessLog(QStringLiteral("Calc"), true);
        } catch (const std::exception& e) {
            afterwards = PlainFailureText(e);
        }
    }
    services().ui->beep();
    if (!afterwards.isEmpty()) {
        LogMessage(QStringLiteral("The calculation is complete, but its results could not be shown: %1").arg(afterwards),
                   mb::Critical, QStringLiteral("Error: Calculation Results Not Shown"));
    } else if (!failure.isEmpty()) {
        LogMessage(QStringLiteral("The calculation stopped before it was complete: %1  Nothing was changed: the report "
                                  "file is as it was before the calculation.  Correct the cause and calculate again.")
                       .arg(failure),
                   mb::Critical, QStringLiteral("Error: Calculation Stopped"));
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
    call(around.setWindowsEnabled, true);
    call(around.setTopMenusEnabled, true);
    call(around.showStatus, QString());
    return failure.isEmpty();
}

}  // namespace brevane
