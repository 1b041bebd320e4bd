#include "import/import_run.h"

#include "core/failure_text.h"
#include "core/files/file_kinds.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "import/import_copy.h"
#include "shell/report_file.h"
#include "shell/report_judgement.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <sys/stat.h>

namespace brevane {

bool IsSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    if (!ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath()) return true;
    // A second name of the same file (a hard link, a bind mount) is the same file too.
    struct stat sa = {};
    struct stat sb = {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ImportFileCheck CheckImportFile(const QString& path, const QString& currentPath) {
    ImportFileCheck c;
    if (IsSameFile(path, currentPath)) {
        c.kind = ImportFileCheck::SameFile;
        return c;
    }
    // A file reached through a symbolic link is read where the link leads, as Open reads it.
    const QString target = ReportFileBehindLinks(path);
    try {
        QString why;
        if (!db::Database::isReportFile(target, &why)) throw db::NotAReportFile(why);
        // Before anything in it is believed: whole (the engine's check of every page, index and
        // field rule), a report with the tables every report holds, and nothing beside it that
        // the engine would read with it. A change never finished, or changes another program left
        // in a "-wal", are put into the file by Open, never by a read of the import's.
        FileJudgement judged = JudgeReportFile(target, JudgedFor::Import);
        if (judged.refused()) {
            // A file in use is named as the preparer chose it.
            const bool held = judged.refusal() == Refusal::InUse;
            c.kind = held ? ImportFileCheck::Held : ImportFileCheck::Invalid;
            c.why = judged.verdict == FileVerdict::Held ? db::Database::heldFileText(path) : judged.sentence;
            return c;
        }
        std::unique_ptr<db::Database> file = std::move(judged.reader);
        file->exec(QStringLiteral("PRAGMA query_only = 1"));
        const QString form =
            file->scalar(QStringLiteral("SELECT FormNum FROM Master ORDER BY rowid LIMIT 1")).toString();
        if (form != QLatin1String("2088")) {
            c.kind = ImportFileCheck::OtherForm;
            c.formNumber = form;
            return c;
        }
        c.kind = ImportFileCheck::Accepted;
        c.file = std::move(file);
    } catch (const db::NotAReportFile& e) {
        c.kind = ImportFileCheck::Invalid;
        c.why = e.message();
    } catch (const db::DbError& e) {
        // A file held for a moment may well be a sound report: it is named as the preparer chose
        // it, held, not called invalid.
        if (e.heldByAnotherProgram()) {
            c.kind = ImportFileCheck::Held;
            c.why = db::Database::heldFileText(path);
        } else {
            c.kind = ImportFileCheck::Invalid;
            c.why = QStringLiteral("The file %1 cannot be read as a cost report file: %2").arg(target, e.message());
        }
    } catch (const std::exception& e) {
        c.kind = ImportFileCheck::Invalid;
        c.why = QString::fromUtf8(e.what());
    }
    return c;
}

bool ChooseImportFile(const std::function<QString()>& choose) {
    auto& s = ws();
    const QString title = QStringLiteral("Invalid CRF");
    for (;;) {
        const QString chosen = choose();
        if (chosen.isEmpty()) return false;
        // Named with its folder as the system keeps it, as Open names a report.
        const QString path = WithFolderResolved(chosen);
        ImportFileCheck c = CheckImportFile(path, s.CrfPath);
        switch (c.kind) {
        case ImportFileCheck::SameFile:
            if (LogMessage(QStringLiteral("The import file (\"%1\") is the same file that is currently being used.  "
                                          "Please select another CRF file.")
                               .arg(path),
                           mb::Information | mb::OkCancel, title) == mb::Ok)
                continue;
            return false;
        case ImportFileCheck::OtherForm:
            services().ui->beep();
            if (LogMessage(QStringLiteral("This program is for use only in producing CMS 2088 Cost Reports.  You have "
                                          "just attempted to open a CRF file (%1) containing data for a CMS %2 Cost "
                                          "Report.  Your request is being aborted.  Please select a valid CRF.")
                               .arg(QFileInfo(path).fileName(), c.formNumber),
                           mb::Critical | mb::OkCancel, title) == mb::Ok)
                continue;
            return false;
        case ImportFileCheck::Invalid:
            LogMessage(QStringLiteral("The CRF file that was selected (\"%1\") is not a valid CRF file.").arg(path) +
                           (c.why.isEmpty() ? QString() : QStringLiteral("  ") + c.why),
                       mb::Critical, title);
            return false;
        case ImportFileCheck::Held:
            TellHeldFile(c.why);
            return false;
        case ImportFileCheck::Accepted:
            s.ImportDatabase = std::move(c.file);
            s.ImportPath = path;
            return true;
        }
    }
}

namespace {

QStringList liveItems(db::Database& d) {
    QStringList out;
    for (const auto& r : d.query(QStringLiteral("SELECT Item FROM Worksheets WHERE Calc_Lvl < 999 AND ") +
                                 QString::fromLatin1(kLiveRowCondition) + QStringLiteral(" ORDER BY Item")))
        if (!r[0].isNull()) out << r[0].toString();
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

}  // namespace

QStringList WorksheetsLiveInBoth(db::Database& current, db::Database& other) {
    const QStringList mine = liveItems(current);
    const QStringList theirs = liveItems(other);
    QStringList both;
    qsizetype i = 0, j = 0;
    while (i < mine.size() && j < theirs.size()) {
        const int c = mine[i].compare(theirs[j], Qt::CaseInsensitive);
        if (c == 0) {
            both << mine[i];
            ++i;
            ++j;
        } else if (c < 0) {
            ++i;
        } else {
            ++j;
        }
    }
    return both;
}

bool ImportMayStart(const QStringList& items, const CostCenterMapping& mapping) {
    if (items.isEmpty()) {
        LogMessage(QStringLiteral("No worksheets were selected for import.  Please select one or more worksheets."),
                   mb::Information, QStringLiteral("No Worksheets Selected"));
        return false;
    }
    if (!mapping.anyMapped()) {
        LogMessage(QStringLiteral("No cost centers are selected.  Please select one or more cost centers."),
                   mb::Information, QStringLiteral("No Cost Centers Selected"));
        return false;
    }
    return true;
}

bool ConfirmB1Import(const QStringList& items) {
    if (!items.contains(QStringLiteral("B1"))) return true;
    return LogMessage(QStringLiteral("Importing worksheet B1 clears the allocation statistics links, overrides and "
                                     "exclusions of this CRF; those of the CRF being imported are not copied.  Do you "
                                     "want to go on with the import?"),
                      mb::YesNo | mb::Question | mb::DefaultButton2, QStringLiteral("Import Worksheet B1")) == mb::Yes;
}

namespace {

// What a stopped run kept: the worksheets imported before it stopped, of those chosen. A
// worksheet the import copies nothing of (A-1, A-3-1 part B) is never among them.
QString keptText(qsizetype imported, qsizetype of) {
    if (imported == 0) return QStringLiteral("  Nothing was imported.");
    return QStringLiteral("  The worksheets imported before it are kept: %1 of %2.").arg(imported).arg(of);
}

// Says that another program holding a file stopped the run once `imported` of the worksheets
// were imported: in the import's log, which View Messages shows at its end, or in a box when the
// file held is the report, which then takes no log. The messages of the worksheet gone through
// last that the log did not take are shown with the log (RunImport); here they are counted.
void tellStoppedByHeldFile(const std::exception& e, qsizetype imported, qsizetype of) {
    // The file held may be the report or the file imported from.
    const auto* failure = dynamic_cast<const db::DbError*>(&e);
    const QString held = failure && !failure->file().isEmpty() ? failure->file() : ws().CrfPath;
    QString text = QStringLiteral("Error: The import stopped: %1.").arg(db::Database::heldFileCause(held)) +
                   keptText(imported, of);
    if (const auto* after = dynamic_cast<const HeldAfterWorksheetWritten*>(&e); after && !after->unlogged().empty()) {
        const qsizetype unlogged = static_cast<qsizetype>(after->unlogged().size());
        text += ImportCopiesNothing(after->item())
                    ? QStringLiteral("  Worksheet %1 is not imported; %2 of its messages, which name the rows to enter "
                                     "again, could not be written to the log: the View Messages window shows them.")
                          .arg(after->item())
                          .arg(unlogged)
                    : QStringLiteral("  Worksheet %1 was imported, but %2 of its messages could not be written to the "
                                     "log: the View Messages window shows them.")
                          .arg(after->item())
                          .arg(unlogged);
    }
    try {
        const db::Database::HeldFileNotAwaited noWait;
        LogMessage(text, mb::Critical, HeldFileTitle());
    } catch (const std::exception& f) {
        if (!IsHeldFile(f)) throw;
        TellHeldFile(text);
    }
}

}  // namespace

ImportTally RunImport(const QStringList& items, const CostCenterMapping& mapping, const ImportRunSurroundings& around) {
    ImportTally tally;
    auto& s = ws();
    if (!s.ImportDatabase || !s.isOpen()) return tally;
    const LongOperation busy;
    // However the run ends, even before its log could be opened, the wizard may close again and
    // a message goes to a box again, not into a log nobody ends.
    const QScopedValueRollback<bool> running(s.ImportRunning, true);
    const auto logClosed = qScopeGuard([] { ws().CurrentLogName.clear(); });
    qsizetype done = 0;      // the worksheets gone through
    qsizetype imported = 0;  // of those, the ones the import copies
    std::vector<ProcessLogRow> notLogged;
    bool logOpened = false;
    const auto goneThrough = [&](const QString& item) {
        ++done;  // written: what stops the run from here on leaves it imported
        if (!ImportCopiesNothing(item)) ++imported;
    };
    try {
        // Opening the log is the run's first write: a file another program holds stops it here
        // as it would at any worksheet.
        StartProcessLog(QStringLiteral("Import"));
        logOpened = true;
        const ImportContext ctx{*s.ImportDatabase, mapping, around.yield};
        for (const QString& item : items) {
            if (around.progress) around.progress(static_cast<int>(done), item);
            if (around.yield) around.yield();
            tally += ImpWkshts(item, ctx);
            goneThrough(item);
            if (around.yield) around.yield();
        }
        if (around.progress) around.progress(static_cast<int>(items.size()), QString());
        UpdateMasterCCCounts();
    } catch (const std::exception& e) {
        // Each worksheet is whole or untouched; what stopped the run is said in its log, and the
        // worksheets it did not reach were left as they were. One written whole before another
        // program held the file is imported.
        tally.stopped = true;
        if (const auto* after = dynamic_cast<const HeldAfterWorksheetWritten*>(&e)) {
            goneThrough(after->item());
            notLogged = after->unlogged();
        }
        tally.worksheetsLeftAsTheyWere += static_cast<int>(items.size() - done);
        if (!IsHeldFile(e)) {
            const QString text =
                QStringLiteral("Error: The import stopped: %1").arg(PlainFailureText(e)) + keptText(imported, items.size());
            try {
                LogMessage(text, mb::Critical, QStringLiteral("Import Error"));
            } catch (const std::exception&) {
                // A disk that refused the import's write refuses its log too: the stop is shown
                // with the log all the same.
                if (!logOpened) throw;
                notLogged.push_back(ProcessLogRowOf(text, mb::Critical, QStringLiteral("Import Error")));
            }
        } else {
            tally.stoppedByHeldFile = true;
            if (done == 0)
                TellHeldFile(PlainFailureText(e));  // nothing was imported; it names the file held
            else
                tellStoppedByHeldFile(e, imported, items.size());
        }
    }
    // A log that was never opened holds an earlier run's rows, which are not this run's to show.
    if (!logOpened) return tally;
    if (!tally.stoppedByHeldFile) {
        EndProcessLog(QStringLiteral("Import"), true, notLogged);
    } else {
        // What stopped the run has been told: a report still held shows no more of the log than
        // the messages it did not take, and keeps the preparer waiting no more.
        const db::Database::HeldFileNotAwaited noWait;
        try {
            EndProcessLog(QStringLiteral("Import"), true, notLogged);
        } catch (const std::exception& f) {
            if (!IsHeldFile(f)) throw;
        }
    }
    return tally;
}

void SayImportFinished(const ImportTally& tally) {
    // A run that stopped did not finish: it has said why and what it kept, and a log that never
    // opened names nothing.
    if (tally.stopped) return;
    if (!tally.anyLeftOut()) {
        LogMessage(QStringLiteral("The import finished.  No row holding an amount in the CRF being imported was left "
                                  "out."),
                   mb::Information, QStringLiteral("Import Finished"));
        return;
    }
    QStringList what;
    if (tally.rowsLeftOut == 1)
        what << QStringLiteral("1 row holding an amount in the CRF being imported was not copied");
    else if (tally.rowsLeftOut > 1)
        what << QStringLiteral("%1 rows holding amounts in the CRF being imported were not copied")
                    .arg(tally.rowsLeftOut);
    if (tally.worksheetsLeftAsTheyWere == 1)
        what << QStringLiteral("1 worksheet was left as it was");
    else if (tally.worksheetsLeftAsTheyWere > 1)
        what << QStringLiteral("%1 worksheets were left as they were").arg(tally.worksheetsLeftAsTheyWere);
    LogMessage(QStringLiteral("The import finished with rows left out: ") + what.join(QStringLiteral(", and ")) +
                   QStringLiteral(".  Each is named in the View Messages window."),
               mb::Exclamation, QStringLiteral("Import Finished"));
}

}  // namespace brevane
