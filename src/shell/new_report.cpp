#include "shell/new_report.h"

#include "core/catalogue.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/files/beside_file.h"
#include "core/files/own_leftovers.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/progress.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "shell/copy_naming.h"
#include "shell/copy_opening.h"
#include "shell/report_file.h"
#include "shell/report_leftovers.h"
#include "shell/report_notices.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace brevane {

namespace {

// A make that failed, with the item it was making.
struct MakeFailed {
    QString item;
    QString why;
};

// What cannot be removed is the engine's file of a build of the program's own, which the build's
// own journal still names for the next look (BesideFile removes these again with the build).
void removeJournals(const QString& path) {
    for (const QString& name : SidecarNames(path)) QFile::remove(name);
}

}  // namespace

QStringList NewReportLaterItems(const QDate& start) {
    QStringList items;
    for (const QString& item : WorksheetsEveryReportHas()) {
        // A and S Part I are made first, before the preparer fills in S Part I.
        if (item == QLatin1String("A") || item == QLatin1String("Sp1")) continue;
        // The parts of A-8-3 to A-8-5 of the early fiscal years come before B.
        if (item == QLatin1String("B")) {
            if (start < QDate(1998, 4, 10)) {
                for (int p = 1; p <= 6; ++p) items << QStringLiteral("A83p%1").arg(p);
                for (int p = 1; p <= 5; ++p) items << QStringLiteral("A84p%1").arg(p);
            }
            if (start < QDate(1999, 1, 1))
                for (const char* letter : {"O", "P", "R", "S"})
                    for (int p = 1; p <= 6; ++p) items << QStringLiteral("A85p%1%2").arg(p).arg(QLatin1String(letter));
        }
        items << item;
    }
    return items;
}

NewReportResult CreateNewCrf(const NewReportRequest& request) {
    const db::Database::HeldFileWaitOnce command;
    auto& s = ws();
    NewReportResult result;
    const QString target = QFileInfo(request.path).absoluteFilePath();

    // Whatever was open has been closed by the New command; a handle left over is let go.
    s.releaseReport();
    s.CurrentLogName.clear();

    TellKeptCopies(RemoveReportLeftovers(QFileInfo(target).absolutePath()));
    // The file is built under a unique hidden name of our own beside the chosen one, locked
    // from the start: the lock goes with it when it takes its name.
    const QFileInfo t(target);
    QString why;
    std::unique_ptr<BesideFile> building = BesideFile::create(target, QString::fromLatin1(kNewReportKind), &why);
    // error: the system's error number where the disk refused a step of the file's making, which
    // is told with the step that mends it.
    auto fail = [&](const QString& reason, int error = 0) {
        s.releaseReport();
        s.CurrentLogName.clear();
        s.ProviderType = 0;
        if (building) {
            removeJournals(building->path());
            building->removeIfOurs();
        }
        result.created = false;
        result.problem = QStringLiteral("The new cost report file %1 could not be made: %2  No file was created%3.")
                             .arg(target, reason,
                                  QFileInfo::exists(target) ? QStringLiteral(" and the existing file of that name "
                                                                             "is unchanged")
                                                            : QString());
        if (error != 0) result.problem += QStringLiteral("  ") + WriteFailureStep(error);
        LogMessage(result.problem, mb::Critical, QStringLiteral("Error: New CRF Not Created"));
        return result;
    };
    if (!building) {
        const int error = errno;
        return fail(QStringLiteral("the folder %1 cannot be written to (%2).").arg(t.absolutePath(), why), error);
    }
    building->setMode(FileLock::newFileMode());
    // Once whole it is a report of its own, which nothing else holds.
    building->setMayBeOnlyCopy(true);

    auto make = [&](const QString& item, const std::function<void()>& routine) {
        try {
            routine();
        } catch (const std::exception& e) {
            // A disk that refused the build is no fault of the table it was making.
            if (IsOutsideWriteFailure(e)) throw;
            throw MakeFailed{item, QString::fromUtf8(e.what())};
        }
        result.itemsMade << item;
    };
    auto makeFromCatalogue = [&](const QString& item) {
        const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
        if (!e || !e->make) return;  // not part of this program yet
        ShowProgressStep(QStringLiteral("worksheet ") + WorksheetDisplayName(item));
        make(item, e->make);
    };

    try {
        // Shown on the status line until the build ends, before any message about it.
        const ProgressShown progress(QStringLiteral("Building the new report"));
        // The file is synced once, whole, before it takes its name, and one left unfinished is
        // removed as such: its connection makes no sync of its own, from its first write on.
        s.CrfDatabase = db::Database::createReportInEmptyFile(building->path());
        s.setPath(building->path());
        // The whole build is one transaction: one commit and its few syncs instead of one for
        // each table, and a failure leaves nothing half-made (the file is removed anyway).
        db::Transaction build(*s.CrfDatabase);
        StartProcessLog(QStringLiteral("Create"));
        make(QStringLiteral("Worksheets"), [] { MAKE_Worksheets(); });
        make(QStringLiteral("Master"), [&] { MAKE_Master(request.identity); });
        make(QStringLiteral("CostCenters"), [] { MAKE_CostCenters(); });
        make(QStringLiteral("HeaderLines"), [] { MAKE_HeaderLines(); });
        makeFromCatalogue(QStringLiteral("A"));
        LoadIdentityIntoWorkingState();
        makeFromCatalogue(QStringLiteral("Sp1"));

        // S Part I is filled in by the preparer; its messages are shown, not logged.
        SetProcessLog(QString());
        if (request.editSp1) {
            ShowProgress({});  // the preparer is at work in S Part I, not the build
            try {
                request.editSp1();
            } catch (const std::exception& e) {
                throw MakeFailed{QStringLiteral("Sp1"), QString::fromUtf8(e.what())};
            }
        }
        SetProcessLog(QStringLiteral("Create"));

        for (const QString& item : NewReportLaterItems(s.FiscalYearStart)) makeFromCatalogue(item);

        EndProcessLog(QStringLiteral("Create"), false);
        StartProcessLog(QStringLiteral("Calc"));
        EndProcessLog(QStringLiteral("Calc"), false);
        MakeReportLogs();
        build.commit();
    } catch (const MakeFailed& f) {
        return fail(QStringLiteral("the table %1 could not be made (%2).").arg(f.item, f.why));
    } catch (const std::exception& e) {
        return fail(PlainFailureText(e));
    }

    // The complete file takes its name in one step: a file of that name is replaced only now,
    // and never while another copy of the program has it open.
    s.CrfDatabase.reset();
    // From here the file is a whole report, and all there is of what was typed in S Part I: one
    // that cannot take its name is kept under a name the preparer sees, not removed.
    auto failNaming = [&](const QString& reason, int error = 0) {
        const QString kept = RenameToFirstFreeName(
            *building, [&](int n) { return RecoveredNameFor(target, QDate::currentDate(), n); });
        if (kept.isEmpty()) return fail(reason, error);
        building.reset();
        s.releaseReport();
        s.CurrentLogName.clear();
        s.ProviderType = 0;
        result.created = false;
        result.problem = QStringLiteral("The new cost report file %1 could not be given its name: %2  The report "
                                        "as it was built is kept as %3%4.")
                             .arg(target, reason, kept,
                                  QFileInfo::exists(target) ? QStringLiteral(", and the existing file of that name "
                                                                             "is unchanged")
                                                            : QString());
        if (error != 0) result.problem += QStringLiteral("  ") + WriteFailureStep(error);
        LogMessage(result.problem, mb::Critical, QStringLiteral("Error: New CRF Not Created"));
        return result;
    };
    std::unique_ptr<FileLock> replaced;
    const bool replacing = QFileInfo::exists(target);
    if (replacing) {
        FileLock::Outcome outcome = FileLock::Outcome::Failed;
        replaced = FileLock::lockExisting(target, &outcome, &why);
        if (outcome == FileLock::Outcome::Busy)
            return failNaming(QStringLiteral("it is open in another copy of Brevane 2088."));
        if (!replaced) return failNaming(QStringLiteral("the file of that name cannot be replaced (%1).").arg(why));
    }
    // The file replaced goes with its journal and WAL files, which the new file must never meet.
    NameForCopy where;
    where.name = target;
    where.replaces = replacing;
    const CopyNamed named = GiveCopyItsName(*building, where);
    if (!named.refusal.isEmpty()) return failNaming(named.refusal);
    if (!named.named())
        return failNaming(
            QStringLiteral("the finished file could not be given the name %1 (%2).").arg(target, named.failure),
            named.error);
    replaced.reset();
    // What an Open of the file replaced owed and never told is of that file alone.
    if (replacing) OwedNotice::settleAllOf(target);
    if (named.notMadeSure != 0)
        services().ui->messageBox(
            NameNotMadeSureText(QStringLiteral("The new cost report file %1 was made").arg(target), named.notMadeSure),
            mb::Exclamation, NameNotMadeSureTitle());
    const int providerType = s.ProviderType;
    try {
        s.CrfDatabase = OpenCopyAlone(target);
        s.CrfLock = std::move(building);
        s.setPath(target);
        LoadIdentityIntoWorkingState();
    } catch (const std::exception& e) {
        s.releaseReport();
        s.ProviderType = 0;
        result.problem = QStringLiteral("The new cost report file %1 was made but cannot be opened: %2")
                             .arg(target, QString::fromUtf8(e.what()));
        LogMessage(result.problem, mb::Critical, QStringLiteral("Error: New CRF Not Opened"));
        return result;
    }
    s.ProviderType = providerType;
    result.created = true;
    // No step of the build writes a message, so this normally shows nothing.
    EndProcessLog(QStringLiteral("Create"), true);
    return result;
}

}  // namespace brevane
