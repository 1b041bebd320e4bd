// What worksheets A, A-1 and A-3 do when the cost-center list changes, registered with the
// cost-center changes (costcenters/cost_center_followers.h): A keeps a row per cost center,
// name cost centers by number and name, and each follows its cost centers.

#include "core/db/database.h"
#include "core/registry.h"
#include "core/renumber.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_followers.h"
#include "costcenters/cost_centers.h"

namespace brevane {

namespace {

db::Database& reportDb() { return ws().db(); }

void changed(const QString& item) { EditWorksheets(item, QStringLiteral("Chng"), 0); }

// The name of the cost center a deleted one is merged into.
QString targetName(double t) {
    const auto row = CostCenterRow(t);
    return row ? (*row)["CCName"].toString() : QString();
}

// ---- A ----

const QStringList kAAmounts = {"Salaries", "Other", "Total", "Reclasses", "ReclassTB", "Adjustments", "NetExpenses"};

void addToA(double x) {
    auto& d = reportDb();
    ShiftNumbers(d, RestOfLineFrom("A", "LineNum", x), 0.01);
    ShiftNumbers(d, RestOfLineFrom("A", "CCNum", x).alsoSet("CCGroup = CCGroup + 1"), 0.01);
    d.exec(QStringLiteral("INSERT INTO A (LineNum, CCNum, CCGroup, CCName, Salaries, Other, Total, Reclasses, ReclassTB, "
                          "Adjustments, NetExpenses) SELECT LineNum, CCNum, CCGroup, CCName, 0, 0, 0, 0, 0, 0, 0 "
                          "FROM CostCenters WHERE LineNum = ?"),
           {x});
    changed(QStringLiteral("A"));
}

// Dividing line 4 moves its row with its number; restoring it moves the number wherever A
// holds it, and the row.
void renumberA(double from, double to) {
    auto& d = reportDb();
    if (to > from) {
        d.exec(QStringLiteral("UPDATE A SET LineNum = ?, CCNum = ? WHERE LineNum = ?"), {to, to, from});
    } else {
        d.exec(QStringLiteral("UPDATE A SET CCNum = ? WHERE CCNum = ?"), {to, from});
        d.exec(QStringLiteral("UPDATE A SET LineNum = ? WHERE LineNum = ?"), {to, from});
    }
    changed(QStringLiteral("A"));
}

void deleteFromA(double x, double t) {
    auto& d = reportDb();
    if (t > 0) SumCostCenterRowInto("A", "LineNum", x, t, kAAmounts);
    d.exec(QStringLiteral("DELETE FROM A WHERE LineNum = ?"), {x});
    // The code follows the number only where it still equals 100 times the line.
    ShiftNumbers(d, RestOfLineAfter("A", "CCNum", x).chosenBy("LineNum").where("CCNum = LineNum").alsoSet(CodeFollowingLineDown()),
                 -0.01);
    ShiftNumbers(d, RestOfLineAfter("A", "LineNum", x), -0.01);
    changed(QStringLiteral("A"));
}

// ---- the reclassifications name a cost center up and one down ----

void addToA1(double x) {
    auto& d = reportDb();
    ShiftNumbers(d, RestOfLineFrom("A1", "UpCCNum", x).where("LineNum < 30").withoutUniqueIndex(), 0.01);
    ShiftNumbers(d, RestOfLineFrom("A1", "DnCCNum", x).where("LineNum < 30").withoutUniqueIndex(), 0.01);
    changed(QStringLiteral("A1"));
}

void renumberA1(double from, double to) {
    RepointCostCenterNumber("A1", "UpCCNum", from, to, QStringLiteral("LineNum < 30"));
    RepointCostCenterNumber("A1", "DnCCNum", from, to, QStringLiteral("LineNum < 30"));
    changed(QStringLiteral("A1"));
}

void deleteFromA1(double x, double t) {
    auto& d = reportDb();
    if (t <= 0) {
        d.exec(QStringLiteral("UPDATE A1 SET UpCCName = NULL, UpCCNum = NULL, UpAmount = NULL "
                              "WHERE UpCCNum = ? AND LineNum < 30"),
               {x});
        d.exec(QStringLiteral("UPDATE A1 SET DnCCName = NULL, DnCCNum = NULL, DnAmount = NULL "
                              "WHERE DnCCNum = ? AND LineNum < 30"),
               {x});
    } else {
        const QString name = targetName(t);
        d.exec(QStringLiteral("UPDATE A1 SET UpCCName = ?, UpCCNum = ? WHERE UpCCNum = ? AND LineNum < 30"), {name, t, x});
        d.exec(QStringLiteral("UPDATE A1 SET DnCCName = ?, DnCCNum = ? WHERE DnCCNum = ? AND LineNum < 30"), {name, t, x});
    }
    ShiftNumbers(d, RestOfLineAfter("A1", "UpCCNum", x).withoutUniqueIndex(), -0.01);
    ShiftNumbers(d, RestOfLineAfter("A1", "DnCCNum", x).withoutUniqueIndex(), -0.01);
    d.exec(QStringLiteral("DELETE FROM A1 WHERE LineNum < 30 AND UpCCNum IS NULL AND DnCCNum IS NULL"));
    changed(QStringLiteral("A1"));
}

void renameInA1(double x, const QString& name) {
    reportDb().exec(QStringLiteral("UPDATE A1 SET UpCCName = ? WHERE UpCCNum = ?"), {name, x});
    reportDb().exec(QStringLiteral("UPDATE A1 SET DnCCName = ? WHERE DnCCNum = ?"), {name, x});
}

// ---- an adjustment names the cost center it goes to ----

void addToA3(double x) {
    ShiftNumbers(reportDb(), RestOfLineFrom("A3", "CCNum", x).withoutUniqueIndex(), 0.01);
    changed(QStringLiteral("A3"));
}

void renumberA3(double from, double to) {
    RepointCostCenterNumber("A3", "CCNum", from, to);
    changed(QStringLiteral("A3"));
}

void deleteFromA3(double x, double t) {
    auto& d = reportDb();
    // Every row that names x, whatever its line, so that none is left naming whatever
    // cost center later moves onto x's number.
    if (t <= 0)
        d.exec(QStringLiteral("UPDATE A3 SET CCName = NULL, CCNum = NULL, Amount = NULL WHERE CCNum = ?"), {x});
    else
        d.exec(QStringLiteral("UPDATE A3 SET CCName = ?, CCNum = ? WHERE CCNum = ?"), {targetName(t), t, x});
    ShiftNumbers(d, RestOfLineAfter("A3", "CCNum", x).withoutUniqueIndex(), -0.01);
    changed(QStringLiteral("A3"));
}

void renameInA(double x, const QString& name) {
    reportDb().exec(QStringLiteral("UPDATE A SET CCName = ? WHERE LineNum = ?"), {name, x});
}

void renameInA3(double x, const QString& name) {
    reportDb().exec(QStringLiteral("UPDATE A3 SET CCName = ? WHERE CCNum = ?"), {name, x});
}

const bool registered =
    RegisterCostCenterFollower(QStringLiteral("A"), {.added = addToA, .renumbered = renumberA, .deleted = deleteFromA,
                                                     .renamed = renameInA}) &&
    RegisterCostCenterFollower(QStringLiteral("A1"), {.added = addToA1, .renumbered = renumberA1, .deleted = deleteFromA1,
                                                      .renamed = renameInA1}) &&
    RegisterCostCenterFollower(QStringLiteral("A3"), {.added = addToA3, .renumbered = renumberA3, .deleted = deleteFromA3,
                                                      .renamed = renameInA3});

}  // namespace

}  // namespace brevane
