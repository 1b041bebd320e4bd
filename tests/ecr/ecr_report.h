#pragma once

// A small filled report for the ECR build, a clock that moves one second each time it is
// read, the golden-file comparison of whole files, and a folder as a kill would leave it.

#include "core/identity.h"
#include "core/print/print_engine.h"
#include "core/registry.h"
#include "ecr/ecr_pair.h"
#include "costcenters/cost_centers.h"
#include "support/database_for_tests.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/golden.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane::test {

// Reads as a watch would that a test looks at once a second.
class TickingClock : public Clock {
public:
    explicit TickingClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() const override {
        const QDateTime t = t_;
        t_ = t_.addSecs(1);
        return t;
    }
    QDateTime peek() const { return t_; }

private:
    mutable QDateTime t_;
};

// The folder as a kill at a step of a change of names would leave it: a copy of every file of
// the folder, made into another folder at that step.
class FolderAtStep {
public:
    FolderAtStep(const QString& from, const QString& to, const QString& step) {
        EcrPairHooks::beforeStep = [=](const QString& s) {
            if (s != step) return;
            for (const QString& f : QDir(from).entryList(QDir::Files | QDir::Hidden))
                QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
        };
    }
    ~FolderAtStep() { EcrPairHooks::beforeStep = nullptr; }
    FolderAtStep(const FolderAtStep&) = delete;
    FolderAtStep& operator=(const FolderAtStep&) = delete;
};

// Provider 12-3456, fiscal year 1 April 2004 to 31 March 2005, with S-1, S Parts I and III
// made and a few entries, one of them with an accented letter.
struct EcrReport {
    QTemporaryDir dir;
    ServicesScope scope;
    std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
    PrinterScope printerScope{printer};

    EcrReport() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
        auto& s = ws();
        s = WorkingState{};
        s.CrfDatabase = test::CreateReport(path());
        s.setPath(path());
        MAKE_Worksheets();
        MAKE_Master({"2088", "12-3456", QDate(2004, 4, 1), QDate(2005, 3, 31), "Mercy Outpatient"});
        LoadIdentityIntoWorkingState();
        MAKE_CostCenters();
        MAKE_HeaderLines();
        s.PrintTitleFirm = "Test Firm";
        for (const char* item : {"S1", "Sp1", "Sp3"}) EXPECT_TRUE(runCatalogueMake(item)) << item;
        auto& d = s.db();
        d.exec("UPDATE S1 SET Amount = 5000 WHERE LineNum = 1");
        d.exec("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1", {QString::fromUtf8("Mercy Clínica")});
        d.exec("UPDATE Sp3 SET Title18 = -1234 WHERE LineNum = 6");
    }
    ~EcrReport() { ws() = WorkingState{}; }

    QString path() const { return dir.filePath("Mercy.CRF"); }
    QString file(const QString& name) const { return dir.filePath(name); }
    // The files in the report's folder, the report and settings aside.
    QStringList madeFiles() const {
        QStringList out = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        out.removeAll("Mercy.CRF");
        return out;
    }
};

}  // namespace brevane::test
