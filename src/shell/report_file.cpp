#include "shell/report_file.h"

#include "core/db/database.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/settings.h"
#include "core/ports.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace brevane {

namespace {

bool renameOver(const QString& from, const QString& to) {
    // rename(2) replaces the target in one step: there is never a moment without a file there.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

QString SupportTelephone() {
    return GetSetting(setting::kApplication, setting::kStartup, QStringLiteral("SupportPhone"),
                      QStringLiteral("the number of your support agreement"));
}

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

QString CompactionFilePath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("FSTemp.CRF")); }

OpenResult OpenReportFile(const QString& path, const QString& mainCaption) {
    auto& s = ws();
    OpenResult r;
    std::unique_ptr<db::Database> d;
    try {
        d = db::Database::openReport(path);
    } catch (const db::DbError& e) {
        r.kind = OpenResult::NotAReport;
        r.title = QStringLiteral("Error: Attempting to Open Invalid CRF file");
        r.message = e.message();
        return r;
    }
    std::optional<db::Row> master;
    try {
        master = d->queryOne(QStringLiteral("SELECT FormNum, FYEnd FROM Master"));
    } catch (const db::DbError&) {
    }
    if (!master) {
        r.kind = OpenResult::NotAReport;
        r.title = QStringLiteral("Error: Attempting to Open Invalid CRF file");
        r.message = QStringLiteral("The file %1 has no identity record, so it cannot be opened as a cost report "
                                   "file.")
                        .arg(path);
        return r;
    }
    const QString title = QFileInfo(path).fileName();
    const QString form = (*master)[0].toString();
    if (form != QLatin1String("2088")) {
        r.kind = OpenResult::WrongForm;
        r.title = QStringLiteral("Error: Attempting to Open Invalid CRF file");
        r.message = QStringLiteral("You are presently running ") + mainCaption +
                    QStringLiteral(".  This program is for use only in producing CMS 2088 Cost Reports.  You have "
                                   "just attempted to open a CRF file (") +
                    title + QStringLiteral(") containing data for a CMS ") + form +
                    QStringLiteral(" Cost Report.  Your request is being aborted.  Select OK to proceed.");
        return r;
    }
    if ((*master)[1].toDate() < QDate(2005, 3, 31)) {
        r.kind = OpenResult::TooOld;
        r.title = QStringLiteral("Invalid Version");
        r.message = QStringLiteral("You are currently running version ") + s.VersionText +
                    QStringLiteral(", the version needed to process this CRF is 2.8.xx, please call Fennrow "
                                   "Systems, Inc. at ") +
                    SupportTelephone() + QStringLiteral(" for assistance.");
        return r;
    }
    s.CrfDatabase = std::move(d);
    s.setPath(path);
    LoadIdentityIntoWorkingState();
    return r;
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

CloseResult CloseReportFile(const std::function<void(const QString&)>& progress) {
    auto& s = ws();
    CloseResult r;
    const QString path = s.CrfPath;
    const QString temp = CompactionFilePath(s.CrfFolder);
    auto say = [&](const QString& t) {
        if (progress) progress(t);
    };
    say(QStringLiteral(" Repairing ") + path);
    bool sound = false;
    QString problem;
    if (s.CrfDatabase) {
        try {
            sound = s.CrfDatabase->integrityCheck(&problem);
        } catch (const db::DbError& e) {
            problem = e.message();
        }
    }
    // A file left from an earlier close only ever holds a copy: the report stayed at its path.
    QFile::remove(temp);
    if (sound) {
        say(QStringLiteral(" Compacting ") + path);
        try {
            s.CrfDatabase->vacuumInto(temp);
            s.CrfDatabase.reset();
            if (db::Database::isReportFile(temp) && renameOver(temp, path))
                r.compacted = true;
            else
                r.problem = QStringLiteral("The compacted copy of %1 could not take its place; the report file "
                                           "is unchanged.")
                                .arg(path);
        } catch (const db::DbError& e) {
            r.problem = QStringLiteral("The report file %1 could not be compacted (%2); it is unchanged.")
                            .arg(path, e.message());
        }
    } else if (s.CrfDatabase) {
        r.problem = QStringLiteral("The report file %1 failed its integrity check, so it was not compacted: %2")
                        .arg(path, problem);
    }
    s.CrfDatabase.reset();
    QFile::remove(temp);
    s.CrfPath.clear();
    return r;
}

bool SaveReportFileAs(const QString& newPath, QString* problem) {
    auto& s = ws();
    auto fail = [&](const QString& why) {
        if (problem) *problem = why;
        return false;
    };
    const QFileInfo target(newPath);
    if (target.absoluteFilePath() == QFileInfo(s.CrfPath).absoluteFilePath())
        return fail(QStringLiteral("The copy would replace the open report file itself."));
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    QFile::remove(temp);
    try {
        s.db().vacuumInto(temp);
    } catch (const db::DbError& e) {
        QFile::remove(temp);
        return fail(e.message());
    }
    if (!renameOver(temp, newPath)) {
        QFile::remove(temp);
        return fail(QStringLiteral("The copy could not be written to %1.").arg(newPath));
    }
    try {
        auto copy = db::Database::openReport(newPath);
        s.CrfDatabase = std::move(copy);
    } catch (const db::DbError& e) {
        return fail(e.message());
    }
    s.setPath(newPath);
    return true;
}

}  // namespace brevane
