#pragma once

#include "core/db/database.h"
#include "core/renumber.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace brevane {

// Carrying a change of the cost-center list into the live worksheets: adding a cost center,
// splitting line 4 (Administrative and General) into components and joining it again,
// deleting a cost center (its numbers summed into another one, or not) and renaming one.
//
// The list itself changes here; every worksheet that holds cost-center rows or references
// follows it through what it registered (cost_center_followers.h), so that each row and each
// reference moves with its cost center.
//
// The public commands ask the close-all question once, before anything changes, run the
// whole change in one transaction and answer false when the preparer cancelled or the change
// failed (the file is then as it was). The Carry... workers ask nothing and run inside the
// caller's transaction, so that a caller can join the change to its own writes.

// Runs a command's work in one transaction after the close-all question, then settles the
// followers (SettleFollowers). A failure is rolled back and reported in plain words, what names
// the work ("Adding the cost center"); one that another program holding the file caused is left
// untold for the caller when it asks (heldUntold set). False when the preparer cancelled or the
// change failed.
bool RunCostCenterCommand(const QString& what, const std::function<void()>& work, bool* heldUntold = nullptr);

// --- Adding ---------------------------------------------------------------------------

// Carries cost center x, whose row the caller has already written into CostCenters, into the
// live worksheets: each follower refuses it before anything moves or takes it (x's line from x
// onward moves up by 0.01 and x gets its rows). Asks nothing.
void CarryAddedCostCenter(double x);

// --- Administrative and General ------------------------------------------------------

// 0 when the numbers from 4 to 4.99 are line 4 alone or at least two; 1 when there is none,
// 2 when there is one and it is not 4. For 1 and 2 the message says why.
int CheckAGCostCenters(QString& message);

// Turns line 4 into component 4.01 (data, code 400 and columns kept) in CostCenters and the
// live worksheets (the followers renumber 4 to 4.01), and has the followers made again.
void CarryComponentizeAG();

// Turns the only component 4.01 back into line 4 "Administrative & General" with its labels,
// tells the followers those labels (they read accumulated cost, which a worksheet may keep a
// column for), and has them made again.
void CarryRevertAGComponent();
bool RevertAGComponent();

// --- Deleting and merging ------------------------------------------------------------

// Removes cost center x from CostCenters and the live worksheets, summing its amounts,
// statistics, references, links and overrides into t when t > 0 (links and overrides are
// removed without a target), closes the gap in x's line and has the followers made again.
// Asks nothing.
void CarryDeleteCostCenter(double x, double t);

// The command: close-all question, then under the "DeleteCC" log CarryDeleteCostCenter in
// one transaction. A failure is rolled back and written to the log afterwards.
bool DeleteCostCenter(double x, double t);

// Tells that cost center x could not be deleted, the report file unchanged, and why: in the open
// log, or in a box where none is open or the log takes no row.
void TellDeleteFailure(double x, const QString& why);

// The merge dialog ("Merge Deleted Cost Center Into").
struct MergeChoice {
    double ccNum = 0;  // 0 for "- No, Don't Merge -"
    QString text;
};
// The dialog's message about deleting x.
QString MergeIntoPrompt(double x);
// The entries of the dialog's list: "- No, Don't Merge -", then every other cost center in
// line order, its number in six characters, a blank and its name.
std::vector<MergeChoice> MergeIntoChoices(double x);
// The target that the chosen text names: 0 for no merge, else a listed cost center; empty
// for a text that is not one of the entries offered.
std::optional<double> MergeTargetOf(double x, const QString& chosenText);
// Proceed: deletes x into the chosen target. A text that is not an entry of the list is
// refused with a message and nothing is deleted (false).
bool ProceedMergeInto(double x, const QString& chosenText);

// --- Renaming --------------------------------------------------------------------------

// Writes the name of cost center x into CostCenters, and the followers into every live
// worksheet that keeps a copy of it. Asks nothing.
void CarryRenameCostCenter(double x, const QString& name);
// The command. With heldUntold, a file another program holds is not told but answered there
// (true; nothing was changed), so that the caller may keep the name and write it later.
bool RenameCostCenter(double x, const QString& name, bool* heldUntold = nullptr);

// --- For the worksheets that follow a change -------------------------------------------

// Once a change of the list is committed, what the program keeps in memory of the followers'
// tables follows it (their settle). A follower that cannot read its table again keeps nothing of
// before, and that is told once, as a change made (done names it: "Adding the cost center");
// without tellHeld, a file another program holds is not told (the command told it already).
void SettleFollowers(const QString& done, bool tellHeld = true);

// The numbers of a column that lie on x's line from x on (an addition moves them up by 0.01)
// or after x (a deletion moves them down).
NumberedRun RestOfLineFrom(const QString& table, const QString& column, double x);
NumberedRun RestOfLineAfter(const QString& table, const QString& column, double x);

// Sets every number from of the column to the number to.
void RepointCostCenterNumber(const QString& table, const QString& column, double from, double to,
                             const QString& extraWhere = {});

// Adds the row keyed x into the row keyed t, field by field: where x's value is Null, t keeps
// its own; where t's is Null (a cell that does not apply to it), it stays Null. Nothing
// happens unless both rows exist.
void SumCostCenterRowInto(const QString& table, const QString& key, double x, double t, const QStringList& fields);

// The CostCenters row of cost center n (LineNum, CCName, CCType, StatLabel1, StatLabel2);
// empty when the list has no n.
std::optional<db::Row> CostCenterRow(double n);

}  // namespace brevane
