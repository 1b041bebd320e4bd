// What worksheets A-3-1 part B and A-8-2 do when the cost-center list changes, registered with
// the cost-center changes (costcenters/cost_center_followers.h): an entry of part B adjusts a
// cost center named by its LineNum, a physician line of A-8-2 names one in A_Line#, and each
// follows its cost center.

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

// ---- A-3-1 part B ----

void addToA31pB(double x) {
    ShiftNumbers(reportDb(), RestOfLineFrom("A31pB", "LineNum", x).where("SeqNum <> 999"), 0.01);
    EditWorksheets(QStringLiteral("A31pB"), QStringLiteral("Chng"), 0);
}

void renumberA31pB(double from, double to) {
    RepointCostCenterNumber("A31pB", "LineNum", from, to);
    EditWorksheets(QStringLiteral("A31pB"), QStringLiteral("Chng"), 0);
}

// Without a target the entries of x go, and the others take 1, 2, 3 and so on again in their
// order, so that the next line added and the print's line numbers follow on without a gap.
void deleteFromA31pB(double x, double t) {
    auto& d = reportDb();
    if (t <= 0) {
        d.exec(QStringLiteral("DELETE FROM A31pB WHERE LineNum = ? AND SeqNum < 998"), {x});
        NumberInOrder(d, NumberedRun("A31pB", "SeqNum").below(998), {QStringLiteral("SeqNum")});
    } else {
        const auto target = CostCenterRow(t);
        d.exec(QStringLiteral("UPDATE A31pB SET Col_2 = ?, LineNum = ? WHERE LineNum = ? AND SeqNum < 998"),
               {target ? (*target)["CCName"].toString() : QString(), t, x});
    }
    ShiftNumbers(d, RestOfLineAfter("A31pB", "LineNum", x).where("SeqNum <> 999"), -0.01);
    EditWorksheets(QStringLiteral("A31pB"), QStringLiteral("Chng"), 0);
}

// ---- A-8-2 ----

void addToA82(double x) {
    ShiftNumbers(reportDb(), RestOfLineFrom("A82", "A_Line#", x).where("LineNum < 101").withoutUniqueIndex(), 0.01);
    EditWorksheets(QStringLiteral("A82"), QStringLiteral("Chng"), 0);
}

void renumberA82(double from, double to) {
    RepointCostCenterNumber("A82", "A_Line#", from, to, QStringLiteral("LineNum < 101"));
    EditWorksheets(QStringLiteral("A82"), QStringLiteral("Chng"), 0);
}

// A physician line keeps its figures; without a target it names no cost center until the
// preparer gives it one.
void deleteFromA82(double x, double t) {
    auto& d = reportDb();
    if (t <= 0)
        d.exec(QStringLiteral("UPDATE A82 SET \"A_Line#\" = NULL WHERE \"A_Line#\" = ? AND LineNum < 101"), {x});
    else
        RepointCostCenterNumber("A82", "A_Line#", x, t, QStringLiteral("LineNum < 101"));
    ShiftNumbers(d, RestOfLineAfter("A82", "A_Line#", x).where("LineNum < 101").withoutUniqueIndex(), -0.01);
    EditWorksheets(QStringLiteral("A82"), QStringLiteral("Chng"), 0);
}

void renameInA31pB(double x, const QString& name) {
    reportDb().exec(QStringLiteral("UPDATE A31pB SET Col_2 = ? WHERE LineNum = ? AND SeqNum <= 998"), {name, x});
}

const bool registered =
    RegisterCostCenterFollower(QStringLiteral("A31pB"), {.added = addToA31pB, .renumbered = renumberA31pB,
                                                         .deleted = deleteFromA31pB, .renamed = renameInA31pB}) &&
    RegisterCostCenterFollower(QStringLiteral("A82"),
                               {.added = addToA82, .renumbered = renumberA82, .deleted = deleteFromA82});

}  // namespace

}  // namespace brevane
