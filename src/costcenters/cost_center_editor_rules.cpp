/*
 * Decides what the cost-center editor lets the user enter, and carries out its additions to the
 * CostCenters list. The checks on cells, names, closing and deleting return a value or a message
 * for the caller to show. An addition runs from InsertCostCenter, which asks, reports and settles,
 * into CarryInsertCostCenter, which does the writing in a transaction. DeletedCCs links the two
 * commands: StoreDeletedCopy fills it before a deletion, and a later addition of the same number
 * takes its row from there. Numbers are rounded to two decimals before they are compared.
 */
#include "costcenters/cost_center_editor_rules.h"

#include "core/close_forms.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/ports.h"
#include "core/renumber.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_followers.h"
#include "costcenters/cost_centers.h"

#include <QRegularExpression>

#include <algorithm>

namespace brevane {

using db::Value;

// The outer parentheses matter: the queries below join this text to other conditions with AND,
// which binds tighter than OR. By its bounds 14.99, 28 and 39.99 are shown, while 15, 27.99 and
// 43.99 are not.
const char* const kEditorRowCondition = "(LineNum < 15 OR (LineNum >= 28 AND LineNum < 40) OR LineNum >= 44)";

namespace cctext {
const QString kEntryErrorTitle = QStringLiteral("Table CostCenters entry error");
const QString kBlankName = QStringLiteral("A cost center may not be blank, please enter a cost center title.");
const QString kDuplicateName =
    QStringLiteral("This cost center name has already been used, please enter a unique cost center title.");
// EditorCloseRefusal appends this to the rule text that CheckAGCostCenters fills in.
const QString kCloseAGAdvice =
    QStringLiteral("Please either add a new 4.xx cost center or delete the 4.01, which will revert it to 4.00.");
const QString kAllNamesCompleted = QStringLiteral("All Cost Center names must be completed");
const QString kAddNamesCompleted = QStringLiteral("All cost center names must be completed.");
const QString kAddNamesTitle = QStringLiteral("Incomplete entry error, table CostCenters");
const QString kListQuestion =
    QStringLiteral("Do you want to select from a list of Standard and/or previously deleted Cost Centers?");
const QString kListQuestionTitle = QStringLiteral("Select Cost Center To Add From List?");
const QString kComponentizeAG = QStringLiteral(
    "Federal regulations require EITHER a single Cost Center for 'General & Administrative' [line number four] OR "
    "componentized lines in your Cost Report.  Select OK to componentize or Cancel to abort your Add request.");
const QString kComponentizeAGTitle = QStringLiteral("Warning: Componentizing 'General & Administrative' Cost Center");
const QString kLineFull = QStringLiteral(
    "Unable to add more cost centers components.  This cost center has reached its maximum number of components.");
const QString kLineFullTitle = QStringLiteral("Table CostCenters Error");
const QString kNoneSelected = QStringLiteral(
    "You requested to Delete a Cost Center while no Cost Center was selected [highlighted].  To delete a Cost "
    "Center, first select the Cost Center to be deleted by clicking on the left margin area adjacent to that Cost "
    "Center.  That will highlight the Cost Center's entire row.  Then, clicking on the Delete button will delete the "
    "selected Cost Center.");
const QString kNoneSelectedTitle = QStringLiteral("Error: No Cost Center Selected to Delete");
const QString kManySelected = QStringLiteral(
    "You asked to Delete a Cost Center and more than one Cost Center was selected [highlighted].  Only one Cost Center "
    "may be deleted at a time.  To proceed, as many times as is desired, select a single Cost Center to delete and "
    "then click the Delete button.");
const QString kManySelectedTitle = QStringLiteral("Error: More Than One Cost Center Selected to Delete");
const QString kRevertAG = QStringLiteral(
    "Federal regulations require at least one Cost Center for 'Administrative & General' in your Cost Report.  "
    "Select OK to revert to the Standard default [line number four] or Cancel to abort your delete request.");
const QString kRevertAGTitle = QStringLiteral("Warning: An 'Administrative & General' Cost Center is required");
}  // namespace cctext

namespace {

const QString kTitle = QStringLiteral("Brevane 2088");
// Serves as both the target and the source list when a row is copied between CostCenters and
// DeletedCCs, and fixes the order of the VALUES list for a new row. A field missing here would be
// lost when a deleted line is added back.
const QString kFields = QStringLiteral(
    "LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines, ColLabel1, ColLabel2, ColLabel3, StatLabel1, "
    "StatLabel2, StatCode");

// The open report file's database.
db::Database& reportDb() { return ws().db(); }
// 4.01 is a component and 4 is not; 4.004 rounds to 4.00 and so counts as the whole line.
bool isComponent(double x) { return CCRound(x) != WholeLineOf(x); }

// The lines whose column label, statistic label and statistic code the edit checks require.
constexpr double kLabelledBelow = 7;

}  // namespace

// =====================================================================================
// Cells

bool CCEditorCellLocked(double lineNumIn, const QString& lineType, int column) {
    // Rounded first, because the cases below compare with == and a stored number may carry binary
    // noise.
    const double l = CCRound(lineNumIn);
    switch (column) {
    case cccol::CCName:
        return !(isComponent(l) || l == 13 || l == 14 || l == 38 || l == 60);
    case 7:
    case 8:
    case 9:
        // Below line 7 the edit checks want labels: an added line (a component, or one that
        // took a deleted line's place) can be given them.
        return !((l >= 13 && l < 15) || (l < kLabelledBelow && lineType != QLatin1String("S")));
    case 10:
    case 11:
    case 12:
        // Only the number counts here, not the type, so 15.99 is open and 16 is locked.
        return !(l < 16);
    // Numbers, group, types and MaxLines are never typed in: the code that adds and shifts lines
    // keeps them in step with each other.
    default:
        return true;
    }
}

CCCellButton CCEditorCellButton(double lineNum, const QString& ccType, int column) {
    if (ccType != QLatin1String("G")) return CCCellButton::None;
    const double whole = WholeLineOf(lineNum);
    if ((column == cccol::StatLabel1 || column == cccol::StatLabel2) && whole >= 1 && whole <= 15)
        return CCCellButton::Basis;
    if (column == cccol::StatCode) return CCCellButton::Code;
    return CCCellButton::None;
}

// The comparison uses the whole line, so 3.99 is still refused and 4.01 is accepted.
bool AccumCostsEnabled(double lineNum) { return WholeLineOf(lineNum) > 3; }

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. Each item carries its statistic label in two halves, matching the two label columns.
const std::vector<BasisItem>& BasisMenuItems() {
    static const std::vector<BasisItem> items = {
        {QStringLiteral("1 - Square Footage"), QStringLiteral("(Square"), QStringLiteral("Feet)")},
        {QStringLiteral("2 - Gross Salaries"), QStringLiteral("(Gross"), QStringLiteral("Salaries)")},
        {QStringLiteral("3 - Accum Costs"), QStringLiteral("(Accum"), QStringLiteral("Cost)")},
        {QStringLiteral("4 - Pounds of Laundry"), QStringLiteral("(Pounds Of"), QStringLiteral("Laundry)")},
        {QStringLiteral("5 - Hours of Service"), QStringLiteral("(Hours Of"), QStringLiteral("Service)")},
        {QStringLiteral("6 - Meals Served"), QStringLiteral("(Meals"), QStringLiteral("Served)")},
        {QStringLiteral("7 - Costed Requisitions"), QStringLiteral("(Costed"), QStringLiteral("Requstns)")},
        {QStringLiteral("8 - Time Spent"), QStringLiteral("(Time"), QStringLiteral("Spent)")},
        {QStringLiteral("9 - Assigned Time"), QStringLiteral("(Assigned"), QStringLiteral("Time)")},
    };
    return items;
}

const std::vector<CodeItem>& CodeMenuItems() {
    static const std::vector<CodeItem> items = {
        {QStringLiteral("1 - Square Footage"), 1},
        {QStringLiteral("2 - Dollar Value"), 2},
        {QStringLiteral("3 - Other (from forms)"), 3},
        {QStringLiteral("4 - Other (not from forms)"), 4},
    };
    return items;
}

// =====================================================================================
// Names

std::vector<EditorMessage> CheckCostCenterName(double lineNum, const QString& name) {
    // The two tests are independent, so one name can bring up both boxes: a blank name also equals
    // another row's stored empty name. Rows whose name is NULL never match, since an SQL
    // comparison with NULL is not true. The row being edited is left out by its LineNum, so
    // keeping its own name is no duplicate.
    std::vector<EditorMessage> out;
    if (name.trimmed().isEmpty()) out.push_back({cctext::kBlankName, mb::Critical | mb::OkOnly, cctext::kEntryErrorTitle});
    const auto used = reportDb().scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum <> ? "
                                                "AND upper(trim(CCName)) = upper(trim(?))"),
                                 {CCRound(lineNum), name});
    if (used.toInt() > 0) out.push_back({cctext::kDuplicateName, mb::Critical | mb::OkOnly, cctext::kEntryErrorTitle});
    return out;
}

// Looks at hidden lines too, unlike FirstUnnamedShownCostCenter, so it can be above zero while the
// editor is still free to close.
int CountUnnamedCostCenters() {
    return static_cast<int>(
        reportDb().scalar(QStringLiteral("SELECT count(CCNum) FROM CostCenters WHERE CCName IS NULL OR trim(CCName) = ''"))
            .toInt());
}

// Takes the lowest number among the shown rows, so that the caller has one definite line to point
// the user to. A null result means that no shown row lacks a name.
std::optional<double> FirstUnnamedShownCostCenter() {
    const auto v = reportDb().scalar(QStringLiteral("SELECT CCNum FROM CostCenters WHERE %1 AND (CCName IS NULL OR trim(CCName) = '') "
                                             "ORDER BY CCNum LIMIT 1")
                                  .arg(QString::fromLatin1(kEditorRowCondition)));
    if (v.isNull()) return std::nullopt;
    return CCRound(v.toDouble());
}

// unnamedLine is written only when a missing name is the reason. After a refusal by the
// Administrative and General rule, or when closing is allowed, it keeps whatever the caller had
// put in it.
std::optional<EditorMessage> EditorCloseRefusal(std::optional<double>* unnamedLine) {
    QString rule;
    if (CheckAGCostCenters(rule) != 0)
        return EditorMessage{rule + QStringLiteral("\n\r") + cctext::kCloseAGAdvice, mb::OkOnly, kTitle};
    if (const auto line = FirstUnnamedShownCostCenter()) {
        if (unnamedLine) *unnamedLine = line;
        return EditorMessage{cctext::kAllNamesCompleted, mb::Exclamation | mb::OkOnly, QStringLiteral("Entry Error")};
    }
    return std::nullopt;
}

// =====================================================================================
// Statistics

bool SyncReconColumn(double ccNum, const Value& statLabel1, const Value& statLabel2) {
    // The loop does not stop at the first change: each follower with a labelled routine must see
    // the new labels, as more than one worksheet may depend on them. Settling waits until they
    // have all run, and is skipped when none changed.
    bool changed = false;
    for (const auto& [item, follower] : CostCenterFollowers())
        if (follower.labelled && follower.labelled(ccNum, statLabel1, statLabel2)) changed = true;
    // What the program keeps in memory of the tables follows them at once.
    if (changed) SettleFollowers(QStringLiteral("Changing the statistic"));
    return changed;
}

// =====================================================================================
// Add

bool LineIsFull(double lineNum) {
    // For 4.02 this looks for 4.99. The sum is rounded again so that it equals the stored
    // two-decimal number exactly.
    return reportDb().scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum = ?"), {CCRound(WholeLineOf(lineNum) + 0.99)})
               .toInt() > 0;
}

// Counts copies without checking whether their number is in use again. AddBackList drops such
// copies, so its list can be empty even after this returned true.
bool HasDeletedStandardLines() {
    return reportDb().scalar(QStringLiteral("SELECT count(*) FROM DeletedCCs")).toInt() > 0;
}

QStringList AddBackList() {
    auto& d = reportDb();
    QStringList items;
    // A list with no line back in the cost centers is only read, without the write lock.
    d.writeWhenDue([&] {
        // Starts from an empty list each time the block runs, so that a repeated run cannot leave
        // items from an earlier one.
        items.clear();
        for (const auto& r : d.query(QStringLiteral("SELECT LineNum, CCName FROM DeletedCCs ORDER BY LineNum"))) {
            const double n = CCRound(r[0].toDouble());
            // A copy whose number is taken again must not be offered: adding it back would push
            // the present cost center up by 0.01.
            if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum = ?"), {n}).toInt() > 0) {
                d.exec(QStringLiteral("DELETE FROM DeletedCCs WHERE LineNum = ?"), {n});
                continue;
            }
            items << FormatCCNum(n) + QLatin1Char(' ') + (r[1].isNull() ? QString() : r[1].toString());
        }
    });
    // A plain text sort gives number order because FormatCCNum right-aligns the number in six
    // characters and a blank sorts before a digit. Only items with the same number and the same
    // name count as duplicates.
    items.sort();
    items.removeDuplicates();
    return items;
}

// Skipping empty parts gets past the blanks that FormatCCNum puts in front. An empty item, or one
// that does not begin with a number, gives 0, which CarryInsertCostCenter refuses.
double AddBackNumber(const QString& item) {
    const QStringList parts = item.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return parts.isEmpty() ? 0 : CCRound(parts.first().toDouble());
}

// The steps depend on their order: make room at x, write the row, then tell the worksheets. The
// run starting at x must end before n.99, which LineIsFull tells, because a shift from n.99 would
// reach the next whole line.
void CarryInsertCostCenter(double xIn, bool componentizeAG) {
    const double x = CCRound(xIn);
    auto& d = reportDb();
    db::Transaction tx(d);
    if (componentizeAG) CarryComponentizeAG();
    if (x <= 0 || x >= 65)
        throw db::DbError(QStringLiteral("%1 is not a cost-center number.").arg(LineMessageText(lineKey(x))));

    // The rest of x's unbroken run moves up by 0.01.
    const double last = GetLastComponent(x, false);
    ShiftNumbers(d, NumberedRun("CostCenters", "CCNum").from(x).upTo(last).followedBy({"LineNum"})
                        .alsoSet("CCGroup = CCGroup + 1"),
                 0.01);

    // Should several copies of x exist, the one with the lowest rowid is restored and the DELETE
    // below clears them all, so none is left to be offered again.
    const auto stored = d.scalar(QStringLiteral("SELECT min(rowid) FROM DeletedCCs WHERE LineNum = ?"), {x});
    if (!stored.isNull()) {
        d.exec(QStringLiteral("INSERT INTO CostCenters (%1) SELECT %1 FROM DeletedCCs WHERE rowid = ?").arg(kFields), {stored});
        d.exec(QStringLiteral("DELETE FROM DeletedCCs WHERE LineNum = ?"), {x});
    } else {
        // The new row takes its type from the nearest shown row below it: 4.02 gets the "G" of
        // 4.01. Hidden lines are passed over, and the type stays NULL when no shown row lies
        // below.
        const Value type = d.scalar(QStringLiteral("SELECT CCType FROM CostCenters WHERE CCNum < ? AND %1 "
                                                   "ORDER BY CCNum DESC LIMIT 1")
                                        .arg(QString::fromLatin1(kEditorRowCondition)),
                                    {x});
        d.exec(QStringLiteral("INSERT INTO CostCenters (%1) VALUES (?, ?, NULL, ?, ?, 'U', 1, NULL, NULL, NULL, NULL, NULL, ?)")
                   .arg(kFields),
               {x, x, GetCCGroup(x), type, x < 16 ? Value(4) : Value()});
        // Below line 7 a component is labelled as its line is (the whole line, or its first
        // component where the line is split, as Administrative & General is), so that the
        // edit checks find its column label, statistic label and statistic code.
        if (x < kLabelledBelow)
            d.exec(QStringLiteral("UPDATE CostCenters SET (ColLabel1, ColLabel2, ColLabel3, StatLabel1, StatLabel2, "
                                  "StatCode) = (SELECT ColLabel1, ColLabel2, ColLabel3, StatLabel1, StatLabel2, StatCode "
                                  "FROM CostCenters WHERE LineNum >= ? AND LineNum < ? AND LineNum <> ? ORDER BY LineNum "
                                  "LIMIT 1) WHERE LineNum = ? AND EXISTS (SELECT 1 FROM CostCenters WHERE LineNum >= ? "
                                  "AND LineNum < ? AND LineNum <> ?)"),
                   {WholeLineOf(x), WholeLineOf(x) + 1, x, x, WholeLineOf(x), WholeLineOf(x) + 1, x});
    }
    // Has to follow the insertion, since the followers' added routine expects x in CostCenters and
    // the rest of its line already moved. Being inside the transaction, a failure here undoes the
    // list change as well.
    CarryAddedCostCenter(x);
    tx.commit();
}

bool InsertCostCenter(double x, bool componentizeAG) {
    // A true result means that the preparer cancelled; nothing has been written by then.
    if (CloseWorksheetForms(true)) return false;
    const ChangeFailure failure = TryChange([&] {
        // The transaction inside CarryInsertCostCenter joins this one, so the change becomes final
        // only with this commit.
        db::Transaction tx(reportDb());
        CarryInsertCostCenter(x, componentizeAG);
        tx.commit();
    });
    failure.tell([](const QString& why) {
        services().ui->messageBox(QStringLiteral("Adding the cost center could not be completed; ") +
                                      ReportLeftText(QStringLiteral("unchanged")) + QStringLiteral(".  ") + why,
                                  mb::Critical, QStringLiteral("Cost Center Error"));
    });
    if (failure) return false;
    // Runs only after a successful commit, so that what the program holds in memory follows
    // numbers that are really in the file.
    SettleFollowers(QStringLiteral("Adding the cost center"));
    return true;
}

// =====================================================================================
// Delete

std::optional<EditorMessage> DeleteRefusal(double xIn) {
    // The comparisons below are exact, so only the whole lines are refused: 4 is, while 4.01 and
    // 16.01 pass.
    const double x = CCRound(xIn);
    const QString title = QStringLiteral("Error: May Not Delete Selected Cost Center");
    if (x == 4 || x == 16)
        return EditorMessage{QStringLiteral("Federal regulations prohibit deleting this Cost Center from your Cost Report.  "
                                            "Your request has been aborted.  Select OK to proceed."),
                             mb::Critical | mb::OkOnly, title};
    if (x == 1 || x == 2 || x == 7 || x == 9 || x == 10)
        return EditorMessage{QStringLiteral("Unable to delete this Cost Center from your Cost Report.  Your request has "
                                            "been aborted.  Select OK to proceed."),
                             mb::Critical | mb::OkOnly, title};
    return std::nullopt;
}

bool StoreDeletedCopy(double xIn) {
    const double x = CCRound(xIn);
    auto& d = reportDb();
    const ChangeFailure failure = TryChange([&] {
        db::Transaction tx(d);
        // Done for components as well. CarryInsertCostCenter prefers a stored row to a new one, so
        // a leftover copy would otherwise come back with old contents when that number is next
        // added.
        d.exec(QStringLiteral("DELETE FROM DeletedCCs WHERE LineNum = ?"), {x});
        // The row is read from CostCenters, so this has to happen while x is still in the list. A
        // component is not kept and cannot be added back from DeletedCCs.
        if (!isComponent(x))
            d.exec(QStringLiteral("INSERT INTO DeletedCCs (%1) SELECT %1 FROM CostCenters WHERE LineNum = ?").arg(kFields),
                   {x});
        tx.commit();
    });
    // The deletion goes no further: the copy that Add puts back is the deletion's first write.
    failure.tell([x](const QString& why) { TellDeleteFailure(x, why); });
    return !failure;
}

bool HasFurtherAGComponent() {
    return reportDb().scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE CCNum > 4.01 AND CCNum < 5")).toInt() > 0;
}

}  // namespace brevane
