#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace brevane {

// Carrying a change of the cost-center list into the live worksheets: adding a cost center,
// splitting line 4 (Administrative and General) into components and joining it again,
// deleting a cost center (its numbers summed into another one, or not) and renaming one.
//
// Every renumbering moves each reference with its cost center: the rows of A, B-1 and C,
// A-1's UpCCNum/DnCCNum, A-3's CCNum, A-3-1 part B's LineNum, A-8-2's A_Line#, the
// statistics links (StatLinks) and the B-1 overrides (B1X), and the B-1 columns.
//
// The public commands ask the close-all question once, before anything changes, run the
// whole change in one transaction and answer false when the preparer cancelled or the change
// failed (the file is then as it was). The Carry... workers ask nothing and run inside the
// caller's transaction, so that a caller can join the change to its own writes.

// --- Adding ---------------------------------------------------------------------------

// Carries cost center x, whose row the caller has already written into CostCenters, into the
// live worksheets: x's line from x onward moves up by 0.01, a row for x goes into A, B-1 and
// C (C for 15 to 43.99), B-1 gains x's column when x is general service, B is made again.
// Asks nothing.
void CarryAddedCostCenter(double x);

// The command: close-all question, then CarryAddedCostCenter in one transaction.
bool AddCCToWorksheets(double x);

// The B-1 part of an addition (run by CarryAddedCostCenter when B1 is live).
void AddCCToB1(double x);

// Adds the "Recon_" + n column before the "CC_" + n column of the table (n is 100 times the
// cost-center number), Null above the cost center's line and 0 from it down. Nothing happens
// when the column exists or the table has no "CC_" + n column.
void AddReconColumn(const QString& table, int n);

// Drops the "Recon_" + n column of a live table; nothing happens when it has none.
void DropReconColumn(const QString& table, int n);

// --- Administrative and General ------------------------------------------------------

// 0 when the numbers from 4 to 4.99 are line 4 alone or at least two; 1 when there is none,
// 2 when there is one and it is not 4. For 1 and 2 the message says why.
int CheckAGCostCenters(QString& message);

// Turns line 4 into component 4.01 (data, code 400 and columns kept) in CostCenters and the
// live worksheets, and makes B again.
void CarryComponentizeAG();
bool ComponentizeAG();

// Turns the only component 4.01 back into line 4 "Administrative & General" with its labels,
// adds B-1's Recon_400 column when the labels read accumulated cost, and makes B again.
void CarryRevertAGComponent();
bool RevertAGComponent();

// --- Deleting and merging ------------------------------------------------------------

// Removes cost center x from CostCenters and the live worksheets, summing its amounts,
// statistics, references, links and overrides into t when t > 0 (links and overrides are
// removed without a target), closes the gap in x's line and makes B again. Asks nothing.
void CarryDeleteCostCenter(double x, double t);

// The command: close-all question, then under the "DeleteCC" log CarryDeleteCostCenter in
// one transaction. A failure is rolled back and written to the log afterwards.
bool DeleteCostCenter(double x, double t);

// Drops worksheet B, records "Kill" for it and makes it again; a failure is logged and
// leaves B as it was.
void RemakeWorksheetB(const QString& item = QStringLiteral("B"));

// Drops the "CC_" + n column of a live table and its "Recon_" + n column.
void DropB1Columns(const QString& table, int n);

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

// Writes the name of cost center x into CostCenters and into every live worksheet that keeps
// a copy of it (A, A-1, A-3, A-3-1 part B, B, B-1, C). Asks nothing.
void CarryRenameCostCenter(double x, const QString& name);
bool RenameCostCenter(double x, const QString& name);

}  // namespace brevane
