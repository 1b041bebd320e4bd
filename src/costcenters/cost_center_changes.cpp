/*
 * Changes the cost-center list and carries each change into the worksheets that registered to
 * follow it. A command closes the worksheet windows, runs a Carry worker inside a transaction,
 * reports a failure, and after the commit has the followers settle what they keep in memory. The
 * worker checks its preconditions, tells the live followers, and adjusts CostCenters itself where
 * the caller has not done so. Splitting, restoring and deleting end by having the followers made
 * again from the changed list. The workers throw when a precondition fails, so their callers must
 * be ready to roll back.
 */
#include "costcenters/cost_center_changes.h"

#include "core/close_forms.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/progress.h"
#include "core/registry.h"
#include "core/renumber.h"
#include "core/working_state.h"
#include "costcenters/cost_center_followers.h"
#include "costcenters/cost_centers.h"

#include <functional>
#include <set>

namespace brevane {

using db::Params;
using db::Value;

namespace {

const QString kAGName = QStringLiteral("Administrative & General");

// The open report file's database.
db::Database& reportDb() { return ws().db(); }

// The live worksheets, by the registry's live-row rule; a live row whose table is missing
// is passed over like a dead one.
std::set<QString> liveItems() {
    // Names are stored in upper case because tellLiveFollowers looks them up by exact match; a
    // follower registered under another spelling would be passed over.
    std::set<QString> out;
    for (const auto& r : reportDb().query(QStringLiteral("SELECT Item FROM Worksheets WHERE %1 AND Calc_Lvl < 999 ORDER BY Item")
                                       .arg(QString::fromLatin1(kLiveRowCondition))))
        if (reportDb().tableExists(r[0].toString())) out.insert(r[0].toString().toUpper());
    return out;
}

// Tells a failure through the open log, or in a box when the log cannot take another row (a
// full disk, a read-only file): the preparer hears of it either way.
void tellFailure(const QString& text, const QString& title) {
    try {
        LogMessage(text, mb::Critical, title);
        return;
    } catch (const std::exception&) {
        // Drops the log that refused the row as the current one, then goes on to the message box
        // below.
        ws().CurrentLogName.clear();
    }
    services().ui->messageBox(text, mb::Critical, title);
}

// The followers of the live items (cost_center_followers.h), in their order.
template <class Call>
void tellLiveFollowers(const std::set<QString>& items, const Call& call) {
    // Walks the registered followers rather than the items, so the order of registration decides
    // who is told first, and a live worksheet without a follower is skipped.
    for (const auto& [item, follower] : CostCenterFollowers())
        if (items.count(item)) call(follower);
}

// The list has changed under the followers: each is made again from it.
void remakeFollowers() {
    // Unlike tellLiveFollowers, this reaches followers whose worksheet is not live as well.
    for (const auto& [item, follower] : CostCenterFollowers())
        if (follower.remake) follower.remake();
}

}  // namespace

bool RunCostCenterCommand(const QString& what, const std::function<void()>& work, bool* heldUntold) {
    // Cleared before the question is asked, so that a cancelled command is not mistaken for a held
    // file.
    if (heldUntold) *heldUntold = false;
    if (CloseWorksheetForms(true)) return false;
    const ChangeFailure failure = TryChange([&] {
        db::Transaction tx(reportDb());
        // An exception from the work leaves before commit is reached, so nothing of the change is
        // kept.
        work();
        tx.commit();
    });
    // Only a caller that passed heldUntold is spared the message; without it, a held file is told
    // like any other failure.
    if (failure.held && heldUntold) {
        *heldUntold = true;
        return false;
    }
    failure.tell([&](const QString& why) {
        tellFailure(what + QStringLiteral(" could not be completed; ") + ReportLeftText(QStringLiteral("unchanged")) +
                        QStringLiteral(".  ") + why,
                    QStringLiteral("Cost Center Error"));
    });
    if (failure) return false;
    // Runs after the commit, so a follower that fails to settle is reported but the command still
    // answers true.
    SettleFollowers(what);
    return true;
}

// =====================================================================================
// For the worksheets that follow a change

void SettleFollowers(const QString& done, bool tellHeld) {
    std::exception_ptr failure;
    for (const auto& [item, follower] : CostCenterFollowers()) {
        try {
            if (follower.settle) follower.settle();
        } catch (...) {
            // Only the first failure is kept, and the loop goes on so that one follower's trouble
            // does not leave the others unsettled.
            if (!failure) failure = std::current_exception();
        }
    }
    if (!failure) return;
    const QString lead = QStringLiteral("%1 was completed, but the worksheets that follow the cost centers could not "
                                        "be read again afterwards; their windows read them again when they open.")
                             .arg(done);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (!tellHeld && IsHeldFile(e)) return;
        TellFailureAfterChange(e, lead, QStringLiteral("Cost Center Error"));
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to add, so the lead
        // sentence stands alone.
        services().ui->messageBox(lead, mb::Critical | mb::OkOnly, QStringLiteral("Cost Center Error"));
    }
}

NumberedRun RestOfLineFrom(const QString& table, const QString& column, double x) {
    // For x = 13.10 the run covers 13.10 up to, but not including, 14.
    return NumberedRun(table, column).from(CCRound(x)).below(WholeLineOf(x) + 1);
}

NumberedRun RestOfLineAfter(const QString& table, const QString& column, double x) {
    // Numbers on a line are 0.01 apart, so for x = 13.10 the run begins at 13.11 and again ends
    // below 14.
    return NumberedRun(table, column).from(CCRound(x + 0.01)).below(WholeLineOf(x) + 1);
}

// The new number is bound first and the old one second, both rounded so that the equality test
// meets numbers stored in rounded form. extraWhere goes into the statement as it stands, so it
// must be SQL of the program's own, never text that someone typed.
void RepointCostCenterNumber(const QString& table, const QString& column, double from, double to,
                             const QString& extraWhere) {
    const QString c = db::quoteIdent(column);
    reportDb().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?%3")
                 .arg(db::quoteIdent(table), c, extraWhere.isEmpty() ? QString() : QStringLiteral(" AND ") + extraWhere),
             {CCRound(to), CCRound(from)});
}

// Reads x's row first and adds it to t's in a single UPDATE, so it has to run while x's row still
// exists. With x holding 5 and t holding 7, t ends with 12; x's own row is left as it was.
void SumCostCenterRowInto(const QString& table, const QString& key, double x, double t, const QStringList& fields) {
    if (fields.isEmpty()) return;
    QStringList cols;
    for (const auto& f : fields) cols << db::quoteIdent(f);
    const QString tq = db::quoteIdent(table), kq = db::quoteIdent(key);
    const auto src = reportDb().queryOne(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(", "), tq, kq), {CCRound(x)});
    if (!src || reportDb().scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(tq, kq), {CCRound(t)}).toInt() == 0)
        return;
    QStringList sets;
    Params p;
    for (int i = 0; i < fields.size(); ++i) {
        const Value& v = (*src)[i];
        // A skipped field adds neither an assignment nor a parameter, which keeps the placeholders
        // in step with the values.
        if (v.isNull()) continue;
        sets << QStringLiteral("%1 = CASE WHEN %1 IS NULL THEN NULL ELSE %1 + ? END").arg(cols[i]);
        p.push_back(v.toDouble());
    }
    // With nothing to add, the UPDATE would have an empty SET list, which is not valid SQL.
    if (sets.isEmpty()) return;
    p.push_back(CCRound(t));
    reportDb().exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(tq, sets.join(", "), kq), p);
}

std::optional<db::Row> CostCenterRow(double n) {
    return reportDb().queryOne(QStringLiteral("SELECT LineNum, CCName, CCType, StatLabel1, StatLabel2 FROM CostCenters WHERE LineNum = ?"),
                        {CCRound(n)});
}


// =====================================================================================
// Adding

void CarryAddedCostCenter(double xIn) {
    const double x = CCRound(xIn);
    const ProgressShown progress(QStringLiteral("Adding the cost center"));
    db::Transaction tx(reportDb());
    // The caller must have written the row already; the followers are given this row to judge
    // whether they can take it.
    const auto cc = CostCenterRow(x);
    if (!cc) throw db::DbError(QStringLiteral("Cost center %1 is not in the list.").arg(LineMessageText(lineKey(x))));
    // Worked out once, so that the refusing pass and the adding pass go to the same worksheets.
    const auto items = liveItems();
    // Refused before anything moves when a worksheet cannot take the cost center.
    tellLiveFollowers(items, [&](const CostCenterFollower& f) {
        if (f.refuseAdding) f.refuseAdding(*cc);
    });
    tellLiveFollowers(items, [&](const CostCenterFollower& f) {
        if (f.added) f.added(x);
    });
    tx.commit();
}

// =====================================================================================
// Administrative and General

int CheckAGCostCenters(QString& message) {
    // An aggregate query without grouping returns one row even when nothing matches, so the result
    // can be read directly. The maximum is Null in that case, which is why the count is tested
    // first.
    const auto r = reportDb().queryOne(
        QStringLiteral("SELECT count(CCNum), max(CCNum) FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5"));
    const int count = static_cast<int>((*r)[0].toInt());
    if (count == 0) {
        message = QStringLiteral("There must be at least one Administrative And General cost center (4.xx).");
        return 1;
    }
    // With a single number the maximum is that number: 4.00 alone passes, 4.01 alone gives 2, and
    // 4.01 with 4.02 passes because the count is 2. The message is left untouched when the answer
    // is 0.
    if (count == 1 && CCRound((*r)[1].toDouble()) != 4) {
        message = QStringLiteral("There is only one Administrative And General cost center and it must be numbered 4.00");
        return 2;
    }
    return 0;
}

void CarryComponentizeAG() {
    auto& d = reportDb();
    const ProgressShown progress(QStringLiteral("Dividing Administrative and General into components"));
    db::Transaction tx(d);
    if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum = 4")).toInt() == 0)
        throw db::DbError(QStringLiteral("Line 4 is already divided into components."));
    // The followers renumber their rows while the list still says 4; they are made again only
    // after the list says 4.01.
    tellLiveFollowers(liveItems(), [](const CostCenterFollower& f) {
        if (f.renumbered) f.renumbered(4, 4.01);
    });
    d.exec(QStringLiteral("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, LineType = 'U' WHERE LineNum = 4"));
    remakeFollowers();
    tx.commit();
}

void CarryRevertAGComponent() {
    auto& d = reportDb();
    const ProgressShown progress(QStringLiteral("Restoring line 4"));
    db::Transaction tx(d);
    // Both counts are needed: the first shows that a single component is left, the second that it
    // is 4.01. With 4.01 and 4.02 present the first count is 2; with 4.02 alone the second is 0.
    if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5")).toInt() != 1 ||
        d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum = 4.01")).toInt() != 1)
        throw db::DbError(QStringLiteral("Line 4 can be restored only from its one remaining component 4.01."));
    tellLiveFollowers(liveItems(), [](const CostCenterFollower& f) {
        if (f.renumbered) f.renumbered(4.01, 4);
    });
    d.exec(QStringLiteral("UPDATE CostCenters SET LineNum = 4, CCNum = 4, CCName = ?, CCType = 'G', LineType = 'S', "
                          "ColLabel1 = 'Adminis-', ColLabel2 = 'trative', ColLabel3 = '& General', "
                          "StatLabel1 = '(Accumulated', StatLabel2 = 'Cost)' WHERE LineNum = 4.01"),
           {kAGName});
    // Has to follow the UPDATE above, since it finds the row by LineNum 4. The list already has
    // the name; this call is what brings it to the worksheets.
    CarryRenameCostCenter(4, kAGName);
    // The restored labels read accumulated cost: the worksheets keep what the labels call for.
    const auto restored = CostCenterRow(4);
    // The labels are read back from the row just written, which the checks at the start guarantee
    // is there.
    tellLiveFollowers(liveItems(), [&](const CostCenterFollower& f) {
        if (f.labelled) f.labelled(4, (*restored)["StatLabel1"], (*restored)["StatLabel2"]);
    });
    remakeFollowers();
    tx.commit();
}

bool RevertAGComponent() {
    // The worker's refusal, thrown when other components remain, reaches the preparer as this
    // command's failure message.
    return RunCostCenterCommand(QStringLiteral("Restoring line 4"), [] { CarryRevertAGComponent(); });
}

// =====================================================================================
// Deleting and merging

void CarryDeleteCostCenter(double xIn, double tIn) {
    const double x = CCRound(xIn);
    // Zero or a negative number means no merge, and the followers then receive 0 as the target.
    const double t = tIn > 0 ? CCRound(tIn) : 0;
    auto& d = reportDb();
    const ProgressShown progress(QStringLiteral("Deleting the cost center"));
    db::Transaction tx(d);
    if (!CostCenterRow(x))
        throw db::DbError(QStringLiteral("Cost center %1 is not in the list.").arg(LineMessageText(lineKey(x))));
    const auto target = t > 0 ? CostCenterRow(t) : std::nullopt;
    // The target must be in the list and differ from x, as a row cannot be summed into itself and
    // then removed.
    if (t > 0 && (!target || t == x))
        throw db::DbError(QStringLiteral("Cost center %1 is not one the deleted cost center can be merged into.")
                              .arg(LineMessageText(lineKey(t))));
    // Comes before the list changes, so x and t are both the old numbers. Merging 13.10 into 13.12
    // sums into the row that is numbered 13.11 once the gap is closed.
    tellLiveFollowers(liveItems(), [&](const CostCenterFollower& f) {
        if (f.deleted) f.deleted(x, t);
    });

    d.exec(QStringLiteral("DELETE FROM CostCenters WHERE LineNum = ?"), {x});
    // CCNum moves before LineNum because its rows are chosen by LineNum. In the reverse order the
    // old 13.11 would already read 13.10 and fall outside the run that starts at 13.11.
    ShiftNumbers(d, RestOfLineAfter("CostCenters", "CCNum", x).chosenBy("LineNum").withoutUniqueIndex(), -0.01);
    ShiftNumbers(d, RestOfLineAfter("CostCenters", "LineNum", x).withoutUniqueIndex().alsoSet(CodeFollowingLineDown()), -0.01);
    remakeFollowers();
    tx.commit();
}

// The text says that the report is unchanged, so call this only when the deletion did not start or
// has been rolled back.
void TellDeleteFailure(double x, const QString& why) {
    tellFailure(QStringLiteral("Error: Cost center ") + LineMessageText(lineKey(x)) +
                    QStringLiteral(" could not be deleted; ") + ReportLeftText(QStringLiteral("unchanged")) +
                    QStringLiteral(".\r\r") + why,
                QStringLiteral("Delete Cost Center Error"));
}

bool DeleteCostCenter(double x, double t) {
    if (CloseWorksheetForms(true)) return false;
    const QString process = QStringLiteral("DeleteCC");
    const ChangeFailure failure = TryChange([&] {
        // The log is started ahead of the transaction, so a rollback does not take it away, and
        // inside TryChange, so a log that cannot be started counts as a failed deletion.
        StartProcessLog(process);
        db::Transaction tx(reportDb());
        CarryDeleteCostCenter(x, t);
        tx.commit();
    });
    // Written after the rollback, so that the report of the failure survives it.
    failure.tell([&](const QString& why) { TellDeleteFailure(x, why); });
    bool heldTold = false;
    try {
        // Ends the log after a failed deletion too, once the failure has been written to it.
        EndProcessLog(process, true);
    } catch (const std::exception& e) {
        // What failed has been told already; a deletion made says that its messages are not shown.
        if (!failure) {
            TellFailureAfterChange(e,
                                   QStringLiteral("Cost center %1 was deleted, but the messages of the deletion could "
                                                  "not be read back from the report file to be shown.")
                                       .arg(LineMessageText(lineKey(x))),
                                   QStringLiteral("Delete Cost Center Error"));
            // Remembered so that settling the followers does not report the same held file a
            // second time.
            heldTold = IsHeldFile(e);
        }
    }
    // Checked only now, because the log had to be ended first; nothing was committed, so there is
    // nothing to settle.
    if (failure) return false;
    // This object must stay in scope across the call to SettleFollowers for its effect to cover
    // the reading there.
    if (heldTold) {
        // The file held a moment ago is neither waited for nor told again.
        const db::Database::HeldFileNotAwaited noWait;
        SettleFollowers(QStringLiteral("Deleting the cost center"), false);
    } else {
        SettleFollowers(QStringLiteral("Deleting the cost center"));
    }
    return true;
}

// When x is not in the list the question is still built, with the name left blank.
QString MergeIntoPrompt(double x) {
    const auto cc = CostCenterRow(x);
    // The number as the merge list beside it shows it, without the list's padding (13.10, 30).
    return QStringLiteral("You are in the process of deleting Cost Center \"") + FormatCCNum(x).trimmed() +
           QLatin1Char(' ') + (cc ? (*cc)["CCName"].toString() : QString()) +
           QStringLiteral("\". Do you wish to sum it's numbers into another cost center?");
}

// The first entry carries 0, the value that CarryDeleteCostCenter takes as no merge. x itself is
// left out, so the list cannot offer a merge into the row being deleted.
std::vector<MergeChoice> MergeIntoChoices(double x) {
    std::vector<MergeChoice> out{{0, QStringLiteral("- No, Don't Merge -")}};
    for (const auto& r : reportDb().query(QStringLiteral("SELECT LineNum, CCName FROM CostCenters WHERE LineNum <> ? ORDER BY LineNum"),
                                   {CCRound(x)})) {
        const double n = CCRound(r[0].toDouble());
        out.push_back({n, FormatCCNum(n) + QLatin1Char(' ') + r[1].toString()});
    }
    return out;
}

// The entries are built again from the database and compared as whole texts, so a cost center
// renamed since the list was shown no longer matches and gives no target.
std::optional<double> MergeTargetOf(double x, const QString& chosenText) {
    for (const auto& c : MergeIntoChoices(x))
        if (c.text == chosenText) return c.ccNum;
    return std::nullopt;
}

bool ProceedMergeInto(double x, const QString& chosenText) {
    // Runs from the dialog's button: nothing may escape it.
    try {
        const auto t = MergeTargetOf(x, chosenText);
        // Tests whether an entry was found, not whether its number is 0: choosing not to merge
        // yields 0 and goes on to the deletion.
        if (!t) {
            services().ui->messageBox(
                QStringLiteral("Please select a Cost Center from the list, or \"- No, Don't Merge -\"."), mb::Exclamation,
                QStringLiteral("Merge Deleted Cost Center Into"));
            return false;
        }
        return DeleteCostCenter(x, *t);
    } catch (const std::exception& e) {
        // Reached, for example, when the list cannot be read to look up the chosen text.
        TellFailure(e, [x](const QString& why) { TellDeleteFailure(x, why); });
        return false;
    }
}

// =====================================================================================
// Renaming

void CarryRenameCostCenter(double xIn, const QString& name) {
    // A number that is not in the list changes no row in CostCenters and raises no error here, yet
    // the followers are still told.
    const double x = CCRound(xIn);
    auto& d = reportDb();
    db::Transaction tx(d);
    d.exec(QStringLiteral("UPDATE CostCenters SET CCName = ? WHERE LineNum = ?"), {name, x});
    tellLiveFollowers(liveItems(), [&](const CostCenterFollower& f) {
        if (f.renamed) f.renamed(x, name);
    });
    tx.commit();
}

bool RenameCostCenter(double x, const QString& name, bool* heldUntold) {
    // Passing heldUntold through lets the caller tell a held file from a cancelled or failed
    // rename, as all three answer false.
    return RunCostCenterCommand(QStringLiteral("Renaming the cost center"), [&] { CarryRenameCostCenter(x, name); }, heldUntold);
}

}  // namespace brevane
