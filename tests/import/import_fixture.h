#pragma once

// Two report files for the import's tests: the other one (imported from), made and filled
// first and closed, and this one, open as the working report, each with its own cost centers.

#include "core/db/database.h"
#include "core/line_key.h"
#include "costcenters/cost_centers.h"
#include "import/cost_center_mapping.h"
#include "import/import_run.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"

#include <QFile>

#include <functional>
#include <map>
#include <memory>

namespace brevane::test {

// Every worksheet the import can copy, made from the file's cost-center list.
inline const QStringList& importableItems() {
    static const QStringList items = {"A",  "A1", "A3", "A31pA", "A31pB", "A31pC", "A82", "B",
                                      "B1", "C",  "D",  "G",     "S1",    "Sp1",   "Sp3", "Sp4"};
    return items;
}

// Adds cost centers to a new report's list (number, name, "G" for a general-service one).
struct AddedCostCenter {
    double number;
    const char* name;
    const char* type;
};
inline void addCostCenters(db::Database& d, std::initializer_list<AddedCostCenter> list) {
    for (const auto& c : list)
        d.exec(
            "INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
            "VALUES (?, ?, ?, ?, ?, 'U', 1)",
            {c.number, c.number, c.name, GetCCGroup(c.number), c.type});
}

inline void makeWorksheets(db::Database&) {
    for (const QString& item : importableItems()) EXPECT_TRUE(runCatalogueMake(item)) << item.toStdString();
}

struct TwoReports {
    // The other file: line 4 split into 4.01 "A&G Admin" and 4.02 "A&G Fiscal", plus 30.01 and
    // 64.01. This file: line 4 as the component 4.01 "Admin" alone, and what listMine adds to
    // its cost centers before its worksheets are made.
    explicit TwoReports(const std::function<void(db::Database&)>& fillOther = {},
                        const std::function<void(db::Database&)>& shapeMine = {},
                        const std::function<void(db::Database&)>& listMine = {}) {
        other = std::make_unique<NewReport>(
            ReportIdentity{"2088", "98-7654", QDate(2025, 1, 1), QDate(2025, 12, 31), "Other Clinic"});
        auto& o = other->db();
        o.exec(
            "UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, CCGroup = 401, CCName = 'A&G Admin', "
            "LineType = 'U' WHERE LineNum = 4");
        addCostCenters(
            o, {{4.02, "A&G Fiscal", "G"}, {30.01, "Partial Hosp Night", "R"}, {64.01, "Gift Shop Annex", "N"}});
        makeWorksheets(o);
        if (fillOther) fillOther(o);
        otherPath = other->r.path();
        ws().CrfDatabase.reset();

        mine = std::make_unique<NewReport>();
        auto& m = mine->db();
        m.exec(
            "UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, CCGroup = 401, CCName = 'Admin', "
            "LineType = 'U' WHERE LineNum = 4");
        if (listMine) listMine(m);
        makeWorksheets(m);
        if (shapeMine) shapeMine(m);
        openOther();
    }
    ~TwoReports() {
        ws().ImportDatabase.reset();
        mine.reset();
    }

    void openOther() {
        ws().ImportDatabase.reset();
        ImportFileCheck c = CheckImportFile(otherPath, ws().CrfPath);
        ASSERT_EQ(c.kind, ImportFileCheck::Accepted);
        ws().ImportDatabase = std::move(c.file);
        ws().ImportPath = otherPath;
    }
    // Changes the other file as a hand, a damaged disk or another program might, with every
    // rule of its fields switched off, and opens it for the copy to read. Choosing such a file
    // refuses most of them (the Entry tests): what the copy does with one is tested past that.
    void tamperWithOther(const std::function<void(db::Database&)>& change) {
        ws().ImportDatabase.reset();
        {
            auto o = db::Database::openReport(otherPath);
            db::RowsMeetTheirChecks anything(*o);
            change(*o);
        }
        ws().ImportDatabase = db::Database::openReport(otherPath, db::Database::Mode::ReadOnly);
        ws().ImportDatabase->exec("PRAGMA query_only = 1");
        ws().ImportPath = otherPath;
    }

    db::Database& db() { return mine->db(); }
    ScriptedUser& user() { return *mine->r.scope.user; }
    CostCenterMapping proposed() {
        return CostCenterMapping::Propose(ReadImportCostCenters(db()), ReadImportCostCenters(*ws().ImportDatabase));
    }
    // The run as the wizard starts it, with the "View Messages" window recorded.
    std::vector<LoggedRow> run(const QStringList& items, const CostCenterMapping& mapping,
                               std::function<void()> yield = {}) {
        tally = RunImport(items, mapping, {{}, std::move(yield)});
        return logRows("ImportErrLog");
    }
    // The row of the mapping that holds this file's cost center of that number.
    int rowOf(const CostCenterMapping& m, double number) {
        for (size_t r = 0; r < m.rows().size(); ++r)
            if (sameLineNumber(m.rows()[r].current.number, number)) return static_cast<int>(r);
        ADD_FAILURE() << number;
        return -1;
    }

    std::unique_ptr<NewReport> other;
    std::unique_ptr<NewReport> mine;
    QString otherPath;
    ImportTally tally;  // what the last run left out
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    WindowScope windowScope{window};
};

// A digest of every table of the report but the process logs.
inline std::map<QString, QByteArray> digestsButLogs(db::Database& d) {
    return tableDigests(d, [](const QString& t) { return t.endsWith(QLatin1String("ErrLog")); });
}

}  // namespace brevane::test
