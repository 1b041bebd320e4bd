#pragma once

#include "core/db/value.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace brevane {

// The rules of the cost-center editor that need no screen: which cells take entries, what a
// name must be, when the editor may close, and the list changes behind Add and Delete.
// Columns are numbered as the fields of CostCenters: 0 LineNum, 1 CCNum, 2 CCName,
// 3 CCGroup, 4 CCType, 5 LineType, 6 MaxLines, 7-9 ColLabel1-3, 10-11 StatLabel1-2,
// 12 StatCode.

namespace cccol {
constexpr int LineNum = 0, CCNum = 1, CCName = 2, CCGroup = 3, CCType = 4, LineType = 5, MaxLines = 6,
              ColLabel1 = 7, ColLabel3 = 9, StatLabel1 = 10, StatLabel2 = 11, StatCode = 12;
}

// The rows the editor shows: every cost center but the CORF lines (15 to 27.99) and the
// other-providers lines (40 to 43.99).
extern const char* const kEditorRowCondition;

// A message box: text, button code (ports.h mb::), title.
struct EditorMessage {
    QString text;
    int buttons = 0;
    QString title;
};

// --- Cells -----------------------------------------------------------------------------

// True when the cell of that column takes no entry on the line of that type ("S" a standard
// line, "U" one the preparer added). The name is open on components and on lines 13, 14, 38
// and 60; the column labels on lines 13 to 14.99 and on the added lines below 7, whose labels
// the edit checks ask for; the statistic labels and code on lines below 16.
bool CCEditorCellLocked(double lineNum, const QString& lineType, int column);

// The button a cell shows for its popup menu: the basis menu on the statistic labels of a
// general-service line 1 to 15.99, the code menu on its statistic code.
enum class CCCellButton { None, Basis, Code };
CCCellButton CCEditorCellButton(double lineNum, const QString& ccType, int column);

// "3 - Accum Costs" is offered from line 4 on; capital and employee benefits cannot take it.
bool AccumCostsEnabled(double lineNum);

struct BasisItem {
    QString caption;
    QString label1;
    QString label2;
};
// The basis menu, mnuBases_1 to mnuBases_9.
const std::vector<BasisItem>& BasisMenuItems();

struct CodeItem {
    QString caption;
    int code = 0;
};
// The statistic-code menu, mnuCodes_1 to mnuCodes_4.
const std::vector<CodeItem>& CodeMenuItems();

// --- Names -----------------------------------------------------------------------------

// The boxes a new name for the cost center on lineNum calls for, in order: the blank-name
// box when it is empty after trimming, then the duplicate box when another cost center of
// the file (hidden lines included) has the same name, trimmed, case ignored. Empty: the
// name is accepted.
std::vector<EditorMessage> CheckCostCenterName(double lineNum, const QString& name);

// Cost centers of the whole file without a name (Null or blanks).
int CountUnnamedCostCenters();

// The first line the editor shows whose name is Null or blanks.
std::optional<double> FirstUnnamedShownCostCenter();

// Why the editor may not close: the Administrative and General rule first, then a shown
// cost center without a name (unnamedLine then names it). Empty: it may close.
std::optional<EditorMessage> EditorCloseRefusal(std::optional<double>* unnamedLine = nullptr);

// --- Statistics --------------------------------------------------------------------------

// Tells the worksheets that follow the list (cost_center_followers.h) the cost center's
// statistic labels, so that a worksheet that keeps a reconciliation column for a statistic of
// accumulated cost adds or drops it. True when a worksheet changed.
bool SyncReconColumn(double ccNum, const db::Value& statLabel1, const db::Value& statLabel2);

// --- Add -------------------------------------------------------------------------------

// True when the line of lineNum already has its last possible component n.99.
bool LineIsFull(double lineNum);

// True when DeletedCCs holds a standard line the preparer deleted.
bool HasDeletedStandardLines();

// The deleted standard lines that may be added back, "FormatCCNum name", in number order.
// Copies whose number is in the list again are removed from DeletedCCs on the way.
QStringList AddBackList();

// The number at the start of an add-back item.
double AddBackNumber(const QString& item);

// Writes cost center x into CostCenters (the stored row when x is in DeletedCCs, which then
// loses it; otherwise a new, unnamed component typed after the cost center shown just below
// it) after moving the rest of x's unbroken run up by 0.01, and carries it into the
// worksheets. With componentizeAG, line 4 first becomes 4.01. Asks nothing; joins the
// caller's transaction.
void CarryInsertCostCenter(double x, bool componentizeAG = false);

// The command: the close-all question once, then CarryInsertCostCenter in one transaction.
// False when the preparer cancelled or the change failed (the file is then as it was; the
// failure is shown).
bool InsertCostCenter(double x, bool componentizeAG = false);

// --- Delete ------------------------------------------------------------------------------

// The refusal for a cost center that may not be deleted (4 and 16; 1, 2, 7, 9 and 10).
std::optional<EditorMessage> DeleteRefusal(double x);

// Before the merge dialog: drops any stored copy of x and, for a standard line, stores the
// row as it stands so that Add can put it back. False, with the failure told (the cost center
// not deleted, the report file unchanged), when the report does not take it.
bool StoreDeletedCopy(double x);

// True when another Administrative and General component follows 4.01.
bool HasFurtherAGComponent();

// --- Texts -------------------------------------------------------------------------------

namespace cctext {
extern const QString kEntryErrorTitle;     // "Table CostCenters entry error"
extern const QString kBlankName;
extern const QString kDuplicateName;
extern const QString kCloseAGAdvice;       // "Please either add a new 4.xx ..."
extern const QString kAllNamesCompleted;   // closing: "All Cost Center names must be completed"
extern const QString kAddNamesCompleted;   // Add: "All cost center names must be completed."
extern const QString kAddNamesTitle;
extern const QString kListQuestion;
extern const QString kListQuestionTitle;
extern const QString kComponentizeAG;
extern const QString kComponentizeAGTitle;
extern const QString kLineFull;
extern const QString kLineFullTitle;
extern const QString kNoneSelected;
extern const QString kNoneSelectedTitle;
extern const QString kManySelected;
extern const QString kManySelectedTitle;
extern const QString kRevertAG;
extern const QString kRevertAGTitle;
}  // namespace cctext

}  // namespace brevane
