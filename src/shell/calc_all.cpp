#include "shell/calc_all.h"

#include "core/catalogue.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"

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
    auto call = [](const auto& fn, auto&&... args) {
        if (fn) fn(std::forward<decltype(args)>(args)...);
    };

    auto& d = ws().db();
    const auto rows = d.query(QStringLiteral("SELECT Item, Calc_Lvl FROM Worksheets WHERE Calc_Lvl < 900 AND %1 "
                                             "ORDER BY Calc_Lvl, rowid")
                                  .arg(QLatin1String(kLiveRowCondition)));
    StartProcessLog(QStringLiteral("Calc"));
    call(around.setTopMenusEnabled, false);

    QString failure;
    try {
        for (const auto& row : rows) {
            const QString item = row[0].toString();
            call(around.showStatus, QStringLiteral(" Calculating level %1: %2").arg(row[1].toInt()).arg(item));
            const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
            if (e && e->calc) {
                e->calc();
                // B-1's second run takes the statistics that depend on its own first run.
                if (item.compare(QLatin1String("B1"), Qt::CaseInsensitive) == 0) e->calc();
            }
            call(around.yield);
        }
        call(around.showStatus, QStringLiteral(" Calculations completed."));
        call(around.refreshOpenForms);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("an unexpected failure");
    }

    // Whatever happened above, the log is ended, the menus come back and the status line goes.
    int count = 0;
    try {
        EndProcessLog(QStringLiteral("Calc"), true);
        count = d.scalar(QStringLiteral("SELECT Count(ErrLevel) AS Cnt FROM CalcErrLog")).toInt();
    } catch (const std::exception& e) {
        if (failure.isEmpty()) failure = QString::fromUtf8(e.what());
    }
    ws().CurrentLogName.clear();
    services().ui->beep();
    if (!failure.isEmpty()) {
        LogMessage(QStringLiteral("The calculation stopped before it was complete: %1  The worksheets calculated "
                                  "before the failure keep their new values; correct the cause and calculate again.")
                       .arg(failure),
                   mb::Critical, QStringLiteral("Error: Calculation Stopped"));
    } else if (count == 0) {
        LogMessage(QStringLiteral("Your Calculate CRF request has successfully completed and no errors were found.  "
                                  "This CRF is now a submitable Cost Report, if you so desire."),
                   mb::Information, QStringLiteral("CRF Calculated -- No Errors Found"));
    } else {
        LogMessage(QStringLiteral("Your Calculate CRF request has completed and one or more errors were found."),
                   mb::Critical, QStringLiteral("CRF Calculated -- Errors Found"));
    }
    call(around.setTopMenusEnabled, true);
    call(around.showStatus, QString());
    return failure.isEmpty();
}

}  // namespace brevane
