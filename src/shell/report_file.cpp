#include "shell/report_file.h"

#include "core/db/database.h"
#include "core/file_lock.h"
#include "core/identity.h"
#include "core/identity_checks.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "shell/report_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>


#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

const QString kInvalidTitle = QStringLiteral("Error: Attempting to Open Invalid CRF file");

bool noWriteBits(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void LoadProviderType() {
    auto& s = ws();
    const auto row = s.db().queryOne(QStringLiteral("SELECT Col_4 FROM Sp1 WHERE LineNum = 2"));
    if (!row) {
        LogMessage(QStringLiteral("No Sp1 record found with LineNum=2."), mb::OkOnly, QString());
        return;
    }
    const QString text = (*row)[0].toString().trimmed();
    bool ok = false;
    const int type = text.toInt(&ok);
    if (ok) {
        s.ProviderType = type;
        return;
    }
    // A type that is empty or no number cannot steer the calculations; it reads as none chosen.
    s.ProviderType = 0;
    LogMessage(QStringLiteral("The provider type on S Part I line 2 (\"%1\") is not a number; no "
                                             "provider type is chosen.  Choose one in the S Part I edit window.")
                   .arg(text),
               mb::Exclamation, QStringLiteral("Warning: Provider Type"));
}

QString ReportInUseTitle() { return QStringLiteral("Error: CRF In Use"); }

QString ReportInUseText(const QString& path) {
    return QStringLiteral("The cost report file %1 is open in another copy of Brevane 2088 (another user, or another "
                          "session of yours).  Only one copy may work on a report file at a time.  Close it there, "
                          "then try again.")
        .arg(path);
}

QString ChooseReportSaveTarget(const std::function<QString()>& choose, const QString& dialogTitle) {
    for (;;) {
        QString path = choose ? choose() : QString();
        if (path.isEmpty()) return {};
        if (!path.endsWith(QLatin1String(".CRF"), Qt::CaseInsensitive)) path += QStringLiteral(".CRF");
        // The question comes after the extension is added, so it is asked about the file that
        // would really be replaced.
        if (!QFileInfo::exists(path)) return path;
        const int answer =
            services().ui->messageBox(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path),
                                      mb::Exclamation | mb::YesNo | mb::DefaultButton2, dialogTitle);
        if (answer == mb::Yes) return path;
    }
}

bool IsReadOnlyLocation(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    // The write bits count even for a user the system lets write anyway: a file marked
    // read-only is meant to stay as it is.
    for (const QString& p : {path, folder})
        if (noWriteBits(p) || ::access(QFile::encodeName(p).constData(), W_OK) != 0) return true;
    return false;
}

namespace {

// The values a file holds that their fields do not take, for a message: at most five.
QString listMistyped(const std::vector<db::Database::MistypedValue>& found) {
    return db::describeMistypedValues(found);
}

}  // namespace

OpenResult OpenReportFile(const QString& chosenPath, const QString& mainCaption) {
    auto& s = ws();
    OpenResult r;
    auto refuse = [&](OpenResult::Kind kind, const QString& title, const QString& message) {
        r.kind = kind;
        r.title = title;
        r.message = message;
        return r;
    };
    // A file that another program holds is only in use, whichever step met it: it is refused
    // as such after one wait.
    auto refuseUnread = [&](const db::DbError& e, const QString& message) {
        if (e.heldByAnotherProgram()) return refuse(OpenResult::InUse, ReportInUseTitle(), e.message());
        return refuse(OpenResult::NotAReport, kInvalidTitle, message);
    };
    // A report reached through a symbolic link is the file the link names: it is opened, locked
    // and compacted there, so that Close never puts a file in the link's place.
    const QFileInfo chosen(chosenPath);
    const QString path =
        chosen.isSymLink() && !chosen.canonicalFilePath().isEmpty() ? chosen.canonicalFilePath() : chosenPath;
    RemoveOwnLeftovers(QFileInfo(path).absolutePath());
    auto cannotRead = [&](const db::DbError& e) {
        return refuseUnread(
            e, QStringLiteral("The file %1 cannot be read as a cost report file: %2").arg(path, e.message()));
    };
    QString why;
    if (!db::Database::isReportFile(path, &why)) return refuse(OpenResult::NotAReport, kInvalidTitle, why);
    FileLock::Outcome outcome = FileLock::Outcome::Failed;
    std::unique_ptr<FileLock> lock = FileLock::lockExisting(path, &outcome, &why);
    if (outcome == FileLock::Outcome::Busy) return refuse(OpenResult::InUse, ReportInUseTitle(), ReportInUseText(path));
    if (!lock)
        return refuse(OpenResult::NotAReport, kInvalidTitle,
                      QStringLiteral("The file %1 cannot be opened: %2").arg(path, why));

    // The file is read and checked without the right to write, so that a refused file stays
    // exactly as it was. A file left by a crash first needs its journal rolled back, which takes
    // the right to write: that only puts back the file's own last saved state.
    const bool readOnlyLocation = IsReadOnlyLocation(path);
    const QString readOnlyTitle = QStringLiteral("Error: CRF Is Read-Only");
    std::unique_ptr<db::Database> reader;
    for (const auto mode : {db::Database::Mode::ReadOnly, db::Database::Mode::ReadWrite}) {
        if (mode == db::Database::Mode::ReadWrite && readOnlyLocation) break;
        try {
            reader = db::Database::openReport(path, mode);
            break;
        } catch (const db::ForeignSchema& e) {
            return refuse(OpenResult::NotAReport, kInvalidTitle, e.message());
        } catch (const db::DbError& e) {
            if (e.heldByAnotherProgram()) return refuseUnread(e, e.message());
            why = e.message();
        }
    }
    if (!reader) {
        const QFileInfo journal(path + QStringLiteral("-journal"));
        if (readOnlyLocation && journal.exists() && journal.size() > 0)
            return refuse(OpenResult::ReadOnly, readOnlyTitle,
                          QStringLiteral("The cost report file %1 holds a change that was never finished (its journal "
                                         "%2, left when a program writing it ended).  Putting the file back as it was "
                                         "last saved needs the right to write in its folder, which is read-only.  Make "
                                         "the folder writable, or copy the file and its journal together to a folder "
                                         "where you may write, and open it again.")
                              .arg(path, journal.filePath()));
        return refuse(OpenResult::NotAReport, kInvalidTitle, why);
    }
    std::optional<db::Row> master;
    try {
        if (reader->tableExists(QStringLiteral("Master")))
            master = reader->queryOne(QStringLiteral("SELECT FormNum, FYEnd FROM Master"));
    } catch (const db::DbError& e) {
        return cannotRead(e);
    }
    if (!master)
        return refuse(OpenResult::NotAReport, kInvalidTitle,
                      QStringLiteral("The file %1 has no identity record, so it cannot be opened as a cost report "
                                     "file.")
                          .arg(path));
    const QString title = QFileInfo(path).fileName();
    const QString form = (*master)[0].toString();
    if (form != QLatin1String("2088"))
        return refuse(OpenResult::WrongForm, kInvalidTitle,
                      QStringLiteral("You are presently running ") + mainCaption +
                          QStringLiteral(".  This program is for use only in producing CMS 2088 Cost Reports.  You "
                                         "have just attempted to open a CRF file (") +
                          title + QStringLiteral(") containing data for a CMS ") + form +
                          QStringLiteral(" Cost Report.  Your request is being aborted.  Select OK to proceed."));
    if (FiscalYearEndTooEarly((*master)[1].toDate()))
        return refuse(OpenResult::TooOld, TooOldTitle(), TooOldText());
    // A file without a table or field that every command reads opens no command; one whose
    // field rules were changed, or whose values break them, was written by another program.
    try {
        if (const QString missing = MissingReportTables(*reader); !missing.isEmpty())
            return refuse(OpenResult::NotAReport, kInvalidTitle, missing);
        if (const QString broken = BrokenFieldRules(*reader); !broken.isEmpty())
            return refuse(OpenResult::NotAReport, kInvalidTitle, broken);
    } catch (const db::DbError& e) {
        return cannotRead(e);
    }
    reader.reset();
    if (readOnlyLocation)
        return refuse(OpenResult::ReadOnly, readOnlyTitle,
                      QStringLiteral("The cost report file %1 cannot be written to: the file or its folder is "
                                     "read-only.  Brevane 2088 works only on a report file it may save.  Copy the "
                                     "file to a folder where you may write, or remove its read-only mark, and open "
                                     "it again.")
                          .arg(path));
    try {
        s.CrfDatabase = db::Database::openReport(path);
    } catch (const db::DbError& e) {
        s.CrfDatabase.reset();
        return refuseUnread(e, e.message());
    }
    s.CrfLock = std::move(lock);
    s.setPath(path);
    try {
        LoadIdentityIntoWorkingState();
    } catch (const db::DbError& e) {
        s.releaseReport();
        return refuseUnread(e, e.message());
    }
    return r;
}

void UpgradeReportFile(const std::function<void(double)>& addToWorksheets) {
    // Undone, the transaction leaves the file byte for byte as it was, its change counter included.
    db::Transaction tx(ws().db());
    UpgradeCostCenters(addToWorksheets);
    UpgradeWorksheetD();
    tx.commit();
}

void UpgradeCostCenters(const std::function<void(double)>& addToWorksheets) {
    auto& d = ws().db();
    db::Transaction tx(d);
    for (int line : {1, 2, 7, 9, 10}) {
        if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE CCNum = ?"), {line}).toInt() > 0) continue;
        InsertDefaultCostCenter(QStringLiteral("CostCenters"), line);
        if (addToWorksheets) addToWorksheets(line);
    }
    d.exec(QStringLiteral("DELETE FROM DeletedCCs WHERE LineNum IN (1, 2, 7, 9, 10)"));
    for (const auto& row : d.query(QStringLiteral("SELECT rowid, CCNum FROM A WHERE CCGroup IS NULL AND LineNum < 65")))
        d.exec(QStringLiteral("UPDATE A SET CCGroup = ? WHERE rowid = ?"), {GetCCGroup(row[1].toDouble()), row[0]});
    d.exec(QStringLiteral("UPDATE A3 SET CCName = CostCenters.CCName FROM CostCenters "
                          "WHERE A3.CCNum = CostCenters.CCNum AND A3.CCNum > 0 AND A3.CCName IS NULL"));
    tx.commit();
}

void UpgradeWorksheetD() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.exec(QStringLiteral("INSERT INTO D (LineNum, Description, Col_1, Col_101) SELECT 11.02, "
                          "'Adjusted reimbursable bad debts', 0, NULL WHERE NOT EXISTS "
                          "(SELECT 1 FROM D WHERE LineNum = 11.02)"));
    d.exec(QStringLiteral("INSERT INTO D (LineNum, Description, Col_1, Col_101) SELECT 17.01, "
                          "'Sequestration adjustment', 0, NULL WHERE NOT EXISTS "
                          "(SELECT 1 FROM D WHERE LineNum = 17.01)"));
    tx.commit();
}

namespace {

// Puts the copy of a report whose file left its path while it was open where the preparer
// finds it: at the path when nothing stands there, else under the first free name
// "<name> (2).CRF", "<name> (3).CRF", ... in the same folder. Nothing standing anywhere is
// replaced.
void keepWhatWasOpen(FileLock& copy, const QString& path, CloseResult& r) {
    QString why;
    bool taken = false;
    if (copy.renameToFree(path, &taken, &why)) {
        r.compacted = true;
        r.title = QStringLiteral("Report File Written Back");
        r.problem = QStringLiteral("The report file %1 was deleted or moved away while it was open.  What was open, "
                                   "with everything entered, has been written back to %1.")
                        .arg(path);
        return;
    }
    const QFileInfo f(path);
    const QString base = f.completeBaseName(), suffix = f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix();
    for (int n = 2; taken && n < 1000; ++n) {
        const QString beside = f.dir().filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (copy.renameToFree(beside, &taken, &why)) {
            r.compacted = true;
            r.title = QStringLiteral("Report File Written Beside");
            r.problem = QStringLiteral("The report file %1 was replaced by another file while it was open.  That file "
                                       "is left as it is; what was open, with everything entered, has been written to "
                                       "%2.")
                            .arg(path, beside);
            return;
        }
    }
    r.title = QStringLiteral("Warning: Report File Not Compacted");
    r.problem = QStringLiteral("The report file %1 was deleted, moved or replaced while it was open, and what was open "
                               "could not be written beside it (%2).")
                    .arg(path, why);
}

}  // namespace

CloseResult CloseReportFile(const std::function<void(const QString&)>& progress) {
    auto& s = ws();
    CloseResult r;
    const QString path = s.CrfPath;
    auto say = [&](const QString& t) {
        if (progress) progress(t);
    };
    say(QStringLiteral(" Repairing ") + path);
    if (!s.CrfDatabase) {
        s.releaseReport();
        return r;
    }
    const QString notCompactedTitle = QStringLiteral("Warning: Report File Not Compacted");
    auto leaveAsItIs = [&](const QString& problem) {
        r.problem = problem;
        r.title = notCompactedTitle;
        s.releaseReport();
        return r;
    };
    // A trigger or view that another program added while the report was open is not carried
    // into a compacted report, nor is a field rule it changed.
    try {
        s.CrfDatabase->refuseSchemaChangedOutside(true);
    } catch (const db::ForeignSchema& e) {
        return leaveAsItIs(e.message());
    } catch (const db::DbError&) {
        // A file that cannot be read fails the integrity check next, which says why.
    }
    bool sound = false;
    QString problem;
    std::vector<db::Database::MistypedValue> mistyped;
    try {
        sound = s.CrfDatabase->integrityCheck(&problem);
        // The values were checked when the file was opened; another program may have written
        // some since.
        if (sound && s.CrfDatabase->changedByOthers()) mistyped = s.CrfDatabase->mistypedValues();
    } catch (const db::DbError& e) {
        sound = false;
        problem = e.message();
    }
    if (!sound)
        return leaveAsItIs(
            QStringLiteral("The report file %1 failed its integrity check, so it was not compacted: %2").arg(path, problem));
    if (!mistyped.empty())
        return leaveAsItIs(QStringLiteral("The report file %1 holds values that their fields do not take, which another "
                                          "program wrote while it was open: %2.  It was not compacted and is left as "
                                          "it is.")
                               .arg(path, listMistyped(mistyped)));
    say(QStringLiteral(" Compacting ") + path);
    auto notCompacted = [&](const QString& why) {
        r.problem = QStringLiteral("The report file %1 could not be compacted (%2); it is unchanged.").arg(path, why);
        r.title = notCompactedTitle;
    };
    QString why;
    std::unique_ptr<FileLock> copy = FileLock::createBeside(path, QStringLiteral("compact"), &why);
    if (!copy) {
        notCompacted(why);
        s.releaseReport();
        return r;
    }
    try {
        s.CrfDatabase->vacuumInto(copy->path());
        // The copy keeps the permissions of the file that was open, wherever that is now.
        struct stat st {};
        if (s.CrfLock) copy->setMode(s.CrfLock->mode());
        else if (::stat(QFile::encodeName(path).constData(), &st) == 0) copy->setMode(st.st_mode & 07777);
        s.CrfDatabase.reset();
        if (!db::Database::isReportFile(copy->path(), &why)) {
            notCompacted(why);
        } else if (!s.CrfLock || s.CrfLock->isAt(path)) {
            if (copy->renameOver(path, &why)) r.compacted = true;
            else notCompacted(why);
        } else {
            // The file was deleted, moved or replaced while it was open: what was open goes
            // back to its path when nothing stands there, else beside the file that does.
            keepWhatWasOpen(*copy, path, r);
        }
    } catch (const db::DbError& e) {
        notCompacted(e.message());
    }
    if (!r.compacted) copy->removeIfOurs();
    s.releaseReport();
    return r;
}

CloseResult PutBackVanishedReport() {
    auto& s = ws();
    CloseResult r;
    if (!s.CrfDatabase || !s.CrfLock || s.CrfLock->isAt(s.CrfPath)) return r;
    const QString path = s.CrfPath;
    QString why;
    std::unique_ptr<FileLock> copy = FileLock::createBeside(path, QStringLiteral("part"), &why);
    try {
        if (!copy) throw db::DbError(why);
        s.CrfDatabase->copyInto(copy->path());
        copy->setMode(s.CrfLock->mode());
        if (!db::Database::isReportFile(copy->path(), &why)) throw db::DbError(why);
    } catch (const db::DbError& e) {
        if (copy) copy->removeIfOurs();
        r.title = QStringLiteral("Warning: Report File Not Put Back");
        r.problem = QStringLiteral("The report file %1 was deleted, moved or replaced while it was open, and what was "
                                   "open could not be written back (%2).")
                        .arg(path, e.message());
        return r;
    }
    keepWhatWasOpen(*copy, path, r);
    if (!r.compacted) {
        copy->removeIfOurs();
        return r;
    }
    r.compacted = false;
    try {
        s.CrfDatabase = db::Database::openReport(copy->path());
    } catch (const db::DbError& e) {
        // The copy stands where it was put: the report open until now is let go.
        r.problem += QStringLiteral("  It could not be opened there (%1).").arg(e.message());
        s.releaseReport();
        return r;
    }
    s.setPath(copy->path());
    s.CrfLock = std::move(copy);
    return r;
}

bool SaveReportFileAs(const QString& newPath, QString* problem) {
    auto& s = ws();
    auto fail = [&](const QString& why) {
        if (problem) *problem = why;
        return false;
    };
    const QFileInfo target(newPath);
    const QString targetPath = target.absoluteFilePath();
    if (targetPath == QFileInfo(s.CrfPath).absoluteFilePath() || (s.CrfLock && s.CrfLock->isAt(targetPath)))
        return fail(QStringLiteral("The copy would replace the open report file itself."));
    if (const QString kind = NonRegularFileKind(targetPath); !kind.isEmpty())
        return fail(QStringLiteral("%1 is %2, not a file; it is not replaced.").arg(targetPath, kind));
    RemoveOwnLeftovers(target.absolutePath());
    // A file marked read-only is meant to stay as it is.
    if (target.exists() && (noWriteBits(targetPath) || ::access(QFile::encodeName(targetPath).constData(), W_OK) != 0))
        return fail(QStringLiteral("The file %1 is read-only; it is not replaced.").arg(targetPath));
    // A report of that name is held for the moment it is replaced, and one that another copy
    // of the program has open is not replaced at all.
    std::unique_ptr<FileLock> replaced;
    if (target.exists()) {
        FileLock::Outcome outcome = FileLock::Outcome::Failed;
        QString why;
        replaced = FileLock::lockExisting(targetPath, &outcome, &why);
        if (outcome == FileLock::Outcome::Busy) return fail(ReportInUseText(targetPath));
        if (!replaced) return fail(QStringLiteral("The file %1 cannot be replaced: %2").arg(targetPath, why));
    }
    QString why;
    std::unique_ptr<FileLock> copy = FileLock::createBeside(targetPath, QStringLiteral("part"), &why);
    if (!copy) return fail(QStringLiteral("The copy could not be written beside %1: %2").arg(targetPath, why));
    copy->setMode(FileLock::newFileMode());
    try {
        s.db().vacuumInto(copy->path());
    } catch (const db::DbError& e) {
        copy->removeIfOurs();
        return fail(e.message());
    }
    if (!db::Database::isReportFile(copy->path(), &why) || !copy->renameOver(targetPath, &why)) {
        copy->removeIfOurs();
        return fail(QStringLiteral("The copy could not be written to %1: %2").arg(targetPath, why));
    }
    replaced.reset();
    try {
        s.CrfDatabase = db::Database::openReport(targetPath);
    } catch (const db::DbError& e) {
        return fail(e.message());
    }
    s.CrfLock = std::move(copy);
    s.setPath(newPath);
    return true;
}

}  // namespace brevane
