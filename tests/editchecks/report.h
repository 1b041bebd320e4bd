#pragma once

// A whole report file for the edit checks: made as the New command makes it and calculated
// once, then copied for each test so that every case starts from the same report. CleanReport()
// fills in what a new report still lacks, so that the checks find nothing.

#include "core/working_state.h"
#include "editchecks/error_table.h"
#include "shell/calc_all.h"
#include "shell/new_report.h"
#include "shell/report_file.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane::test {

// A copy of the calculated new report in the folder, closed; its path.
inline QString CopyOfCheckedReport(const QString& folder) {
    static QTemporaryDir templateDir;
    static QString templatePath;
    if (templatePath.isEmpty()) {
        ServicesScope scope;
        NewReportRequest req;
        req.path = templateDir.filePath(QStringLiteral("Template.CRF"));
        req.identity = {"2088", "12-3456", QDate(2025, 7, 1), QDate(2026, 6, 30), "Mercy Outpatient"};
        const NewReportResult made = CreateNewCrf(req);
        EXPECT_TRUE(made.created) << made.problem.toStdString();
        CalcAll({});
        ws().releaseReport();
        templatePath = req.path;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("Mercy.CRF"));
    EXPECT_TRUE(QFile::copy(templatePath, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// What the preparer enters before the report can be filed: with it the checks find nothing.
inline void CleanReport(db::Database& d) {
    d.exec("UPDATE Sp1 SET Col_1 = '12 Main Street' WHERE LineNum = 1.01");
    d.exec("UPDATE Sp1 SET Col_1 = 'Springfield', Col_2 = 'IL', Col_3 = '62701' WHERE LineNum = 1.02");
    d.exec("UPDATE Sp1 SET Col_5 = '03/05/2001' WHERE LineNum = 2");
    d.exec("UPDATE Sp1 SET Col_1 = '2500' WHERE LineNum = 3.01");
    d.exec("UPDATE Sp3 SET Title18 = 1200 WHERE LineNum = 6");
    d.exec("UPDATE G SET Col_1 = 800 WHERE LineNum = 32");
    d.exec("UPDATE B SET Total = 50000 WHERE LineNum = 66");
}

// Findings as text, one "level|code|message" line each, so that a failure shows them all.
inline QString findingsText(const std::vector<Finding>& fs) {
    QString out;
    for (const auto& f : fs) out += f.level + "|" + f.code + "|" + f.message + "\n";
    return out;
}

// The copy, open as the working report.
class CheckedReport {
public:
    CheckedReport() {
        path_ = CopyOfCheckedReport(dir_.path());
        const OpenResult r = OpenReportFile(path_, QStringLiteral("Brevane 2088"));
        EXPECT_EQ(r.kind, OpenResult::Opened) << r.message.toStdString();
    }
    ~CheckedReport() { ws().releaseReport(); }
    db::Database& db() { return ws().db(); }
    QString folder() const { return dir_.path(); }
    QString path() const { return path_; }
    void clean() { CleanReport(db()); }

    ServicesScope scope;

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace brevane::test
