#include "costcenters/cost_center_changes.h"

#include "core/close_forms.h"
#include "core/db/database.h"
#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/progress.h"
#include "core/registry.h"
#include "core/renumber.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/W_B.h"
#include "worksheets/b/W_B1.h"
#include "worksheets/b/b_columns.h"

#include <cmath>
#include <functional>
#include <set>

namespace brevane {

using db::FieldSpec;
using db::Params;
using db::Value;

namespace {

const QString kAGName = QStringLiteral("Administrative & General");

db::Database& D() { return ws().db(); }

double R2(double v) { return CCRound(v); }
double wholeOf(double x) { return std::floor(R2(x)); }

// The live worksheets, by the registry's live-row rule; a live row whose table is missing
// is passed over like a dead one.
std::set<QString> liveItems() {
    std::set<QString> out;
    for (const auto& r : D().query(QStringLiteral("SELECT Item FROM Worksheets WHERE %1 AND Calc_Lvl < 999 ORDER BY Item")
                                       .arg(QString::fromLatin1(kLiveRowCondition))))
        if (D().tableExists(r[0].toString())) out.insert(r[0].toString().toUpper());
    return out;
}

bool has(const std::set<QString>& items, const char* item) { return items.count(QString::fromLatin1(item).toUpper()) > 0; }

void chng(const char* item) { EditWorksheets(QString::fromLatin1(item), QStringLiteral("Chng"), 0); }

// Sets every reference equal to from to the number to.
void repoint(const QString& table, const QString& column, double from, double to, const QString& extraWhere = {}) {
    const QString c = db::quoteIdent(column);
    D().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?%3")
                 .arg(db::quoteIdent(table), c, extraWhere.isEmpty() ? QString() : QStringLiteral(" AND ") + extraWhere),
             {R2(to), R2(from)});
}

// Adds the row keyed x into the row keyed t, field by field: where x's value is Null, t keeps
// its own; where t's is Null (a cell that does not apply to it), it stays Null. Nothing
// happens unless both rows exist.
void sumRowInto(const QString& table, const QString& key, double x, double t, const QStringList& fields) {
    if (fields.isEmpty()) return;
    QStringList cols;
    for (const auto& f : fields) cols << db::quoteIdent(f);
    const QString tq = db::quoteIdent(table), kq = db::quoteIdent(key);
    const auto src = D().queryOne(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols.join(", "), tq, kq), {R2(x)});
    if (!src || D().scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(tq, kq), {R2(t)}).toInt() == 0)
        return;
    QStringList sets;
    Params p;
    for (int i = 0; i < fields.size(); ++i) {
        const Value& v = (*src)[i];
        if (v.isNull()) continue;
        sets << QStringLiteral("%1 = CASE WHEN %1 IS NULL THEN NULL ELSE %1 + ? END").arg(cols[i]);
        p.push_back(v.toDouble());
    }
    if (sets.isEmpty()) return;
    p.push_back(R2(t));
    D().exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(tq, sets.join(", "), kq), p);
}

std::optional<db::Row> costCenter(double n) {
    return D().queryOne(QStringLiteral("SELECT LineNum, CCName, CCType, StatLabel1, StatLabel2 FROM CostCenters WHERE LineNum = ?"),
                        {R2(n)});
}

// ---- B-1 columns ----

// Reshapes the cost-center columns of a table through one schema-preserving rebuild: each
// existing "CC_"/"Recon_" column is kept, renamed or dropped as rename says (empty: dropped),
// and before each column insertBefore may place new, empty columns. Columns not placed before
// an existing one are appended at the end by appendAtEnd. The table's indexes are kept; B-1
// gets its unique index ndxB1 back if an earlier change lost it.
// With stepDown, the rebuild also gives every cost-center column the step-down pattern
// (ApplyStepDownPattern) as it copies the rows, so that the table is written once.
struct ColumnPlan {
    std::function<QString(const QString& name, int suffix)> rename;              // new name; empty drops it
    std::function<QStringList(const QString& name, int suffix)> insertBefore;    // new columns
    QStringList appendAtEnd;
    bool stepDown = false;
};

// True when the table was made again; false when the plan changed nothing.
bool reshapeColumns(const QString& table, const ColumnPlan& plan) {
    db::TableSchema s = D().tableSchema(table);
    std::vector<FieldSpec> fields;
    std::vector<std::pair<QString, QString>> sources;
    db::Params firstLines;
    bool changed = false;
    auto source = [&](const QString& name, const QString& from) {
        const auto first = plan.stepDown ? StepDownFirstLine(name) : std::nullopt;
        if (!first) {
            sources.emplace_back(name, from);
            return;
        }
        firstLines.push_back(*first);
        sources.emplace_back(name, StepDownCellSql(from, static_cast<qsizetype>(firstLines.size())));
    };
    auto addNew = [&](const QString& name) {
        if (!IsCostCenterColumnName(name)) throw db::DbError(QStringLiteral("%1 cannot name a worksheet column.").arg(name));
        fields.push_back(FieldSpec::dbl(name));
        source(name, QStringLiteral("NULL"));
        changed = true;
    };
    for (const auto& f : s.fields) {
        const auto k = ColumnSuffixOf(f.name);
        if (!k) {
            fields.push_back(f);
            continue;
        }
        if (plan.insertBefore)
            for (const auto& n : plan.insertBefore(f.name, *k)) addNew(n);
        const QString to = plan.rename ? plan.rename(f.name, *k) : f.name;
        if (to.isEmpty()) {
            changed = true;
            continue;
        }
        if (!IsCostCenterColumnName(to)) throw db::DbError(QStringLiteral("%1 cannot name a worksheet column.").arg(to));
        FieldSpec g = f;
        g.name = to;
        fields.push_back(g);
        source(to, db::quoteIdent(f.name));
        if (to != f.name) changed = true;
    }
    for (const auto& n : plan.appendAtEnd) addNew(n);
    if (!changed) return false;
    RefuseTooManyColumns(s.name.compare(QLatin1String("B1"), Qt::CaseInsensitive) == 0 ? QStringLiteral("B-1") : s.name,
                         static_cast<qsizetype>(fields.size()));
    s.fields = fields;
    if (s.name.compare(QLatin1String("B1"), Qt::CaseInsensitive) == 0 && s.indexes.empty())
        s.indexes.push_back({QStringLiteral("ndxB1"), {QStringLiteral("CCNum")}, true, false});
    // The rows are copied field for field under the same rules; new cells are 0 or Null.
    db::RowsMeetTheirChecks known(D());
    D().rebuildTable(s, sources, firstLines);
    return true;
}

QString withSuffix(const QString& name, int suffix) {
    return name.left(name.indexOf(QLatin1Char('_')) + 1) + QString::number(suffix);
}

bool hasField(const QString& table, const QString& field) {
    return D().fieldNames(table).contains(field, Qt::CaseInsensitive);
}

// ---- reference tables of B-1 ----

// The statistics links and overrides follow their cost centers in x's line.
void shiftB1Refs(double lo, double hi, double delta) {
    if (D().tableExists(QStringLiteral("B1X"))) {
        ShiftNumbers(D(), NumberedRun("B1X", "RowCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
        ShiftNumbers(D(), NumberedRun("B1X", "ColumnCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
    }
    if (D().tableExists(QStringLiteral("StatLinks"))) {
        ShiftNumbers(D(), NumberedRun("StatLinks", "FromCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
        ShiftNumbers(D(), NumberedRun("StatLinks", "ToCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
    }
}

void repointB1Refs(double from, double to) {
    if (D().tableExists(QStringLiteral("B1X"))) {
        repoint(QStringLiteral("B1X"), QStringLiteral("RowCCNum"), from, to);
        repoint(QStringLiteral("B1X"), QStringLiteral("ColumnCCNum"), from, to);
    }
    if (D().tableExists(QStringLiteral("StatLinks"))) {
        repoint(QStringLiteral("StatLinks"), QStringLiteral("FromCCNum"), from, to);
        repoint(QStringLiteral("StatLinks"), QStringLiteral("ToCCNum"), from, to);
    }
}

// Overrides of x's row or column: removed without a target; with one, they move to t where
// B-1 has the cell. An override that lands on a cell t already overrides is joined with it;
// the cell then holds the merged statistic, which becomes the override's amount (an exclusion
// mark -1 is kept as it stands).
void mergeOverrides(double x, double t) {
    if (!D().tableExists(QStringLiteral("B1X"))) return;
    const auto rows = D().query(QStringLiteral("SELECT rowid, RowCCNum, ColumnCCNum, Amount FROM B1X "
                                               "WHERE RowCCNum = ? OR ColumnCCNum = ?"),
                                {R2(x), R2(x)});
    for (const auto& r : rows) {
        const auto id = r[0].toInt();
        auto drop = [&] { D().exec(QStringLiteral("DELETE FROM B1X WHERE rowid = ?"), {id}); };
        if (t <= 0) {
            drop();
            continue;
        }
        const double row = R2(r[1].toDouble()) == R2(x) ? R2(t) : R2(r[1].toDouble());
        const double col = R2(r[2].toDouble()) == R2(x) ? R2(t) : R2(r[2].toDouble());
        const QString colName = CCColumnName(col);
        if (!hasField(QStringLiteral("B1"), colName) ||
            D().scalar(QStringLiteral("SELECT count(*) FROM B1 WHERE LineNum = ?"), {row}).toInt() == 0) {
            drop();
            continue;
        }
        const Value cell = D().scalar(QStringLiteral("SELECT %1 FROM B1 WHERE LineNum = ?").arg(db::quoteIdent(colName)), {row});
        const bool exclusion = r[3].asNumber() && *r[3].asNumber() == -1;
        const auto other = D().queryOne(QStringLiteral("SELECT rowid, Amount FROM B1X WHERE RowCCNum = ? AND ColumnCCNum = ? "
                                                       "AND rowid <> ?"),
                                        {row, col, id});
        if (other) {
            const bool otherExclusion = (*other)[1].asNumber() && *(*other)[1].asNumber() == -1;
            if (!exclusion && !otherExclusion && !cell.isNull())
                D().exec(QStringLiteral("UPDATE B1X SET Amount = ? WHERE rowid = ?"), {cell.toDouble(), (*other)[0]});
            drop();
            continue;
        }
        D().exec(QStringLiteral("UPDATE B1X SET RowCCNum = ?, ColumnCCNum = ?, Amount = ? WHERE rowid = ?"),
                 {row, col, exclusion || cell.isNull() ? r[3] : cell, id});
    }
}

// Links of x: removed without a target; with one, they name t, as long as the link still
// keeps the rules of the links (a source below its recipient, both with a column, one source
// per recipient, no accumulated-cost recipient). A recipient that already had a source keeps it.
void mergeLinks(double x, double t) {
    if (!D().tableExists(QStringLiteral("StatLinks"))) return;
    const auto rows = D().query(QStringLiteral("SELECT rowid, FromCCNum, ToCCNum FROM StatLinks WHERE FromCCNum = ? OR ToCCNum = ?"),
                                {R2(x), R2(x)});
    for (const auto& r : rows) {
        const auto id = r[0].toInt();
        auto drop = [&] { D().exec(QStringLiteral("DELETE FROM StatLinks WHERE rowid = ?"), {id}); };
        if (t <= 0) {
            drop();
            continue;
        }
        const double from = R2(r[1].toDouble()) == R2(x) ? R2(t) : R2(r[1].toDouble());
        const double to = R2(r[2].toDouble()) == R2(x) ? R2(t) : R2(r[2].toDouble());
        const bool ok = to > from && hasField(QStringLiteral("B1"), CCColumnName(to)) &&
                        !hasField(QStringLiteral("B1"), ReconColumnName(to)) &&
                        (from == 0 || hasField(QStringLiteral("B1"), CCColumnName(from))) &&
                        D().scalar(QStringLiteral("SELECT count(*) FROM StatLinks WHERE ToCCNum = ? AND rowid <> ?"), {to, id})
                                .toInt() == 0;
        if (!ok) {
            drop();
            continue;
        }
        D().exec(QStringLiteral("UPDATE StatLinks SET FromCCNum = ?, ToCCNum = ? WHERE rowid = ?"), {from, to, id});
    }
}

// ---- A-3-1 part B ----

// The entry rows take 1, 2, 3 and so on again in their order, so that the next line added and
// the print's line numbers follow on without a gap. Taken in ascending order, each row moves
// down onto a number no later row holds, so the unique index never sees two rows on one.
void closeA31pBGaps() {
    int k = 0;
    for (const auto& r : D().query(QStringLiteral("SELECT rowid, SeqNum FROM A31pB WHERE SeqNum < 998 ORDER BY SeqNum")))
        if (R2(r[1].toDouble()) != ++k) D().exec(QStringLiteral("UPDATE A31pB SET SeqNum = ? WHERE rowid = ?"), {k, r[0]});
}

// ---- C ----

bool hasCRow(double x) {
    const int n = static_cast<int>(wholeOf(x));
    return n >= 15 && n <= 43 && n != 28 && n != 39;
}

const QStringList kAAmounts = {"Salaries", "Other", "Total", "Reclasses", "ReclassTB", "Adjustments", "NetExpenses"};
const QStringList kCAmounts = {"Total_1", "Total_2", "Ratio", "Title18_1", "Title18_2", "Other_1",
                               "Other_2", "Charges", "Costs", "Reduction", "Net"};

// Tells a failure through the open log, or in a box when the log cannot take another row (a
// full disk, a read-only file): the preparer hears of it either way.
void tellFailure(const QString& text, const QString& title) {
    try {
        LogMessage(text, mb::Critical, title);
        return;
    } catch (const std::exception&) {
        ws().CurrentLogName.clear();
    }
    services().ui->messageBox(text, mb::Critical, title);
}

void tellDeleteFailure(double x, const QString& why) {
    tellFailure(QStringLiteral("Error: Cost center ") + FormatCCNum(x).trimmed() +
                    QStringLiteral(" could not be deleted; the report file is unchanged.\r\r") + why,
                QStringLiteral("Delete Cost Center Error"));
}

// The worksheet a change works on now, on the status line: at the largest lists the
// allocation tables take a second or so.
void showWorkingOn(const char* item) {
    ShowProgressStep(QStringLiteral("worksheet ") + WorksheetDisplayName(QString::fromLatin1(item)));
}

// B-1's column kinds follow the columns a change left; a failure to read them is not the
// change's.
void refreshB1ColumnKinds() {
    try {
        if (D().tableExists(QStringLiteral("B1"))) SetB1ColumnKinds();
    } catch (const std::exception&) {
    }
}

// Runs a command's work in one transaction after the close-all question. A failure is rolled
// back and reported in plain words.
bool runCommand(const QString& what, const std::function<void()>& work) {
    if (CloseWorksheetForms(true)) return false;
    try {
        db::Transaction tx(D());
        work();
        tx.commit();
    } catch (const std::exception& e) {
        tellFailure(what + QStringLiteral(" could not be completed; the report file is unchanged.  ") + PlainFailureText(e),
                    QStringLiteral("Cost Center Error"));
        return false;
    }
    refreshB1ColumnKinds();
    return true;
}

}  // namespace

// =====================================================================================
// Adding

void CarryAddedCostCenter(double xIn) {
    const double x = R2(xIn);
    const double end = wholeOf(x) + 1;
    auto& d = D();
    const ProgressShown progress(QStringLiteral("Adding the cost center"));
    db::Transaction tx(d);
    const auto cc = costCenter(x);
    if (!cc) throw db::DbError(QStringLiteral("Cost center %1 is not in the list.").arg(FormatCCNum(x).trimmed()));
    const auto items = liveItems();
    // A general-service cost center adds B-1 columns: refused before anything moves when B-1
    // has no room for them.
    if (has(items, "B1") && (*cc)["CCType"].toString() == QLatin1String("G"))
        RefuseTooManyColumns(QStringLiteral("B-1"), d.fieldNames(QStringLiteral("B1")).size() + 1 +
                                                        (IsAccumulatedCost((*cc)["StatLabel1"], (*cc)["StatLabel2"]) ? 1 : 0));
    if (has(items, "A")) {
        ShiftNumbers(d, NumberedRun("A", "LineNum").from(x).below(end), 0.01);
        ShiftNumbers(d, NumberedRun("A", "CCNum").from(x).below(end).alsoSet("CCGroup = CCGroup + 1"), 0.01);
        d.exec(QStringLiteral("INSERT INTO A (LineNum, CCNum, CCGroup, CCName, Salaries, Other, Total, Reclasses, ReclassTB, "
                              "Adjustments, NetExpenses) SELECT LineNum, CCNum, CCGroup, CCName, 0, 0, 0, 0, 0, 0, 0 "
                              "FROM CostCenters WHERE LineNum = ?"),
               {x});
        chng("A");
    }
    if (has(items, "A1")) {
        ShiftNumbers(d, NumberedRun("A1", "UpCCNum").from(x).below(end)
                            .where("LineNum < 30").withoutUniqueIndex(), 0.01);
        ShiftNumbers(d, NumberedRun("A1", "DnCCNum").from(x).below(end)
                            .where("LineNum < 30").withoutUniqueIndex(), 0.01);
        chng("A1");
    }
    if (has(items, "A3")) {
        ShiftNumbers(d, NumberedRun("A3", "CCNum").from(x).below(end).withoutUniqueIndex(), 0.01);
        chng("A3");
    }
    if (has(items, "A31pB")) {
        ShiftNumbers(d, NumberedRun("A31pB", "LineNum").from(x).below(end).where("SeqNum <> 999"), 0.01);
        chng("A31pB");
    }
    if (has(items, "A82")) {
        ShiftNumbers(d, NumberedRun("A82", "A_Line#").from(x).below(end)
                            .where("LineNum < 101").withoutUniqueIndex(), 0.01);
        chng("A82");
    }
    if (has(items, "B1")) AddCCToB1(x);
    if (has(items, "C") && hasCRow(x)) {
        ShiftNumbers(d, NumberedRun("C", "CCNum").from(x).below(end), 0.01);
        // The new row takes the pattern of the make: the entered and computed amounts 0, the
        // reduction Null in the groups that have none.
        const int n = static_cast<int>(wholeOf(x));
        const bool reduction = (n >= 15 && n <= 27) || (n >= 40 && n <= 42);
        d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName, Total_1, Total_2, Ratio, Title18_1, Title18_2, Other_1, Other_2, "
                              "Charges, Costs, Reduction, Net) SELECT CCNum, CCName, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0 "
                              "FROM CostCenters WHERE LineNum = ?"),
               {reduction ? Value(0) : Value(), x});
        chng("C");
    }
    tx.commit();
}

bool AddCCToWorksheets(double x) {
    return runCommand(QStringLiteral("Adding the cost center"), [&] { CarryAddedCostCenter(x); });
}

void AddCCToB1(double xIn) {
    const double x = R2(xIn);
    const double n = wholeOf(x);
    auto& d = D();
    const ProgressShown progress(QStringLiteral("Adding the cost center"));
    showWorkingOn("B1");
    db::Transaction tx(d);
    ShiftNumbers(d, NumberedRun("B1", "CCNum").from(x).below(n + 1).followedBy({"LineNum"}), 0.01);
    d.exec(QStringLiteral("INSERT INTO B1 (LineNum, CCNum, CCName, CCType, LineType) "
                          "SELECT LineNum, CCNum, CCName, CCType, LineType FROM CostCenters WHERE CCNum = ?"),
           {x});
    shiftB1Refs(x, n + 1, 0.01);

    const auto cc = costCenter(x);
    // General service is type "G": only those cost centers have columns.
    const bool general = cc && (*cc)["CCType"].toString() == QLatin1String("G");
    QStringList newCols;
    if (general) {
        if (IsAccumulatedCost((*cc)["StatLabel1"], (*cc)["StatLabel2"])) newCols << ReconColumnName(x);
        newCols << CCColumnName(x);
    }
    const int xs = GetCCGroup(x);
    bool placed = false;
    ColumnPlan plan;
    plan.insertBefore = [&](const QString&, int k) {
        if (placed || newCols.isEmpty() || k < xs) return QStringList{};
        placed = true;
        return newCols;
    };
    plan.rename = [&](const QString& name, int k) {
        if (k >= xs && k < GetCCGroup(n + 1)) return withSuffix(name, k + 1);
        return name;
    };
    // Decided before the rebuild: whether any column lies at or after x.
    bool anyLater = false;
    for (const auto& f : d.fieldNames(QStringLiteral("B1")))
        if (const auto k = ColumnSuffixOf(f); k && *k >= xs) anyLater = true;
    if (!anyLater) plan.appendAtEnd = newCols;
    plan.stepDown = true;
    if (!reshapeColumns(QStringLiteral("B1"), plan)) ApplyStepDownPattern(QStringLiteral("B1"));
    chng("B1");
    showWorkingOn("B");
    MAKE_B();
    tx.commit();
}

void AddReconColumn(const QString& table, int n) {
    auto& d = D();
    db::Transaction tx(d);
    const QString cc = QStringLiteral("CC_%1").arg(n), recon = QStringLiteral("Recon_%1").arg(n);
    if (!d.tableExists(table) || hasField(table, recon) || !hasField(table, cc)) return;
    ColumnPlan plan;
    plan.insertBefore = [&](const QString& name, int) {
        return name.compare(cc, Qt::CaseInsensitive) == 0 ? QStringList{recon} : QStringList{};
    };
    plan.stepDown = true;
    if (!reshapeColumns(table, plan)) ApplyStepDownPattern(table);
    tx.commit();
}

void DropReconColumn(const QString& table, int n) {
    if (!TableIsLive(table)) return;
    const QString recon = QStringLiteral("Recon_%1").arg(n);
    if (!hasField(table, recon)) return;
    D().dropColumn(table, recon);
}

// =====================================================================================
// Administrative and General

int CheckAGCostCenters(QString& message) {
    const auto r = D().queryOne(
        QStringLiteral("SELECT count(CCNum), max(CCNum) FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5"));
    const int count = static_cast<int>((*r)[0].toInt());
    if (count == 0) {
        message = QStringLiteral("There must be at least one Administrative And General cost center (4.xx).");
        return 1;
    }
    if (count == 1 && R2((*r)[1].toDouble()) != 4) {
        message = QStringLiteral("There is only one Administrative And General cost center and it must be numbered 4.00");
        return 2;
    }
    return 0;
}

namespace {

// Moves line 4's single row and every reference between 4 and 4.01 (componentize: from 4 to
// 4.01; revert: from 4.01 to 4), B-1's columns included.
void moveLine4(double from, double to, bool revert) {
    auto& d = D();
    const auto items = liveItems();
    if (has(items, "A")) {
        if (revert) {
            d.exec(QStringLiteral("UPDATE A SET CCNum = ? WHERE CCNum = ?"), {to, from});
            d.exec(QStringLiteral("UPDATE A SET CCName = ?, LineNum = ? WHERE LineNum = ?"), {kAGName, to, from});
        } else {
            d.exec(QStringLiteral("UPDATE A SET LineNum = ?, CCNum = ? WHERE LineNum = ?"), {to, to, from});
        }
        chng("A");
    }
    if (has(items, "A1")) {
        if (revert) {
            d.exec(QStringLiteral("UPDATE A1 SET UpCCNum = ?, UpCCName = ? WHERE UpCCNum = ? AND LineNum < 30"), {to, kAGName, from});
            d.exec(QStringLiteral("UPDATE A1 SET DnCCNum = ?, DnCCName = ? WHERE DnCCNum = ? AND LineNum < 30"), {to, kAGName, from});
        } else {
            repoint("A1", "UpCCNum", from, to, QStringLiteral("LineNum < 30"));
            repoint("A1", "DnCCNum", from, to, QStringLiteral("LineNum < 30"));
        }
        chng("A1");
    }
    if (has(items, "A3")) {
        if (revert)
            d.exec(QStringLiteral("UPDATE A3 SET CCNum = ?, CCName = ? WHERE CCNum = ?"), {to, kAGName, from});
        else
            repoint("A3", "CCNum", from, to);
        chng("A3");
    }
    if (has(items, "A31pB")) {
        repoint("A31pB", "LineNum", from, to);
        chng("A31pB");
    }
    if (has(items, "A82")) {
        repoint("A82", "A_Line#", from, to, QStringLiteral("LineNum < 101"));
        chng("A82");
    }
    if (has(items, "B1")) {
        showWorkingOn("B1");
        const int fs = GetCCGroup(from), ts = GetCCGroup(to);
        ColumnPlan plan;
        plan.rename = [&](const QString& name, int k) { return k == fs ? withSuffix(name, ts) : name; };
        reshapeColumns(QStringLiteral("B1"), plan);
        d.exec(QStringLiteral("UPDATE B1 SET LineNum = ? WHERE LineNum = ?"), {to, from});
        d.exec(QStringLiteral("UPDATE B1 SET CCNum = ? WHERE CCNum = ?"), {to, from});
        repointB1Refs(from, to);
        chng("B1");
    }
}

}  // namespace

void CarryComponentizeAG() {
    auto& d = D();
    const ProgressShown progress(QStringLiteral("Dividing Administrative and General into components"));
    db::Transaction tx(d);
    if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum = 4")).toInt() == 0)
        throw db::DbError(QStringLiteral("Line 4 is already divided into components."));
    moveLine4(4, 4.01, false);
    d.exec(QStringLiteral("UPDATE CostCenters SET LineNum = 4.01, CCNum = 4.01, LineType = 'U' WHERE LineNum = 4"));
    RemakeWorksheetB();
    tx.commit();
}

bool ComponentizeAG() {
    return runCommand(QStringLiteral("Dividing Administrative and General into components"), [] { CarryComponentizeAG(); });
}

void CarryRevertAGComponent() {
    auto& d = D();
    const ProgressShown progress(QStringLiteral("Restoring line 4"));
    db::Transaction tx(d);
    if (d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE CCNum >= 4 AND CCNum < 5")).toInt() != 1 ||
        d.scalar(QStringLiteral("SELECT count(*) FROM CostCenters WHERE LineNum = 4.01")).toInt() != 1)
        throw db::DbError(QStringLiteral("Line 4 can be restored only from its one remaining component 4.01."));
    moveLine4(4.01, 4, true);
    d.exec(QStringLiteral("UPDATE CostCenters SET LineNum = 4, CCNum = 4, CCName = ?, CCType = 'G', LineType = 'S', "
                          "ColLabel1 = 'Adminis-', ColLabel2 = 'trative', ColLabel3 = '& General', "
                          "StatLabel1 = '(Accumulated', StatLabel2 = 'Cost)' WHERE LineNum = 4.01"),
           {kAGName});
    CarryRenameCostCenter(4, kAGName);
    // The restored labels read accumulated cost, so B-1 holds the column the labels call for.
    if (liveItems().count(QStringLiteral("B1"))) AddReconColumn(QStringLiteral("B1"), 400);
    RemakeWorksheetB();
    tx.commit();
}

bool RevertAGComponent() {
    return runCommand(QStringLiteral("Restoring line 4"), [] { CarryRevertAGComponent(); });
}

// =====================================================================================
// Deleting and merging

void RemakeWorksheetB(const QString& item) {
    auto& d = D();
    try {
        db::Transaction tx(d);
        showWorkingOn("B");
        d.dropTable(item);
        EditWorksheets(item, QStringLiteral("Kill"), 0);
        MAKE_B();
        tx.commit();
    } catch (const db::DbError& e) {
        LogMessage(QStringLiteral("Error: The following error was returned when trying to rebuild table ") + item +
                       QStringLiteral("\r\r") + e.message(),
                   mb::Critical, QStringLiteral("Worksheet ") + item + QStringLiteral(" Error"));
    }
}

void DropB1Columns(const QString& table, int n) {
    if (!TableIsLive(table)) return;
    const QString cc = QStringLiteral("CC_%1").arg(n), recon = QStringLiteral("Recon_%1").arg(n);
    if (!hasField(table, cc)) return;
    ColumnPlan plan;
    plan.rename = [&](const QString& name, int) {
        return name.compare(cc, Qt::CaseInsensitive) == 0 || name.compare(recon, Qt::CaseInsensitive) == 0 ? QString() : name;
    };
    reshapeColumns(table, plan);
}

void CarryDeleteCostCenter(double xIn, double tIn) {
    const double x = R2(xIn);
    double t = tIn > 0 ? R2(tIn) : 0;
    const double n = wholeOf(x);
    const double lo = R2(x + 0.01), end = n + 1;
    auto& d = D();
    const ProgressShown progress(QStringLiteral("Deleting the cost center"));
    db::Transaction tx(d);
    if (!costCenter(x)) throw db::DbError(QStringLiteral("Cost center %1 is not in the list.").arg(FormatCCNum(x).trimmed()));
    const auto target = t > 0 ? costCenter(t) : std::nullopt;
    if (t > 0 && (!target || t == x))
        throw db::DbError(QStringLiteral("Cost center %1 is not one the deleted cost center can be merged into.")
                              .arg(FormatCCNum(t).trimmed()));
    const QString targetName = target ? (*target)["CCName"].toString() : QString();
    const auto items = liveItems();

    if (has(items, "A")) {
        if (t > 0) sumRowInto("A", "LineNum", x, t, kAAmounts);
        d.exec(QStringLiteral("DELETE FROM A WHERE LineNum = ?"), {x});
        // The code follows the number only where it still equals 100 times the line.
        ShiftNumbers(d, NumberedRun("A", "CCNum").chosenBy("LineNum").from(lo).below(end).where("CCNum = LineNum")
                            .alsoSet("CCGroup = CASE WHEN CCGroup = round(LineNum * 100) THEN CCGroup - 1 ELSE CCGroup END"),
                     -0.01);
        ShiftNumbers(d, NumberedRun("A", "LineNum").from(lo).below(end), -0.01);
        chng("A");
    }
    if (has(items, "A1")) {
        if (t <= 0) {
            d.exec(QStringLiteral("UPDATE A1 SET UpCCName = NULL, UpCCNum = NULL, UpAmount = NULL WHERE UpCCNum = ? AND LineNum < 30"), {x});
            d.exec(QStringLiteral("UPDATE A1 SET DnCCName = NULL, DnCCNum = NULL, DnAmount = NULL WHERE DnCCNum = ? AND LineNum < 30"), {x});
        } else {
            d.exec(QStringLiteral("UPDATE A1 SET UpCCName = ?, UpCCNum = ? WHERE UpCCNum = ? AND LineNum < 30"), {targetName, t, x});
            d.exec(QStringLiteral("UPDATE A1 SET DnCCName = ?, DnCCNum = ? WHERE DnCCNum = ? AND LineNum < 30"), {targetName, t, x});
        }
        ShiftNumbers(d, NumberedRun("A1", "UpCCNum").from(lo).below(end).withoutUniqueIndex(), -0.01);
        ShiftNumbers(d, NumberedRun("A1", "DnCCNum").from(lo).below(end).withoutUniqueIndex(), -0.01);
        d.exec(QStringLiteral("DELETE FROM A1 WHERE LineNum < 30 AND UpCCNum IS NULL AND DnCCNum IS NULL"));
        chng("A1");
    }
    if (has(items, "A3")) {
        // Every row that names x, whatever its line, so that none is left naming whatever
        // cost center later moves onto x's number.
        if (t <= 0)
            d.exec(QStringLiteral("UPDATE A3 SET CCName = NULL, CCNum = NULL, Amount = NULL WHERE CCNum = ?"), {x});
        else
            d.exec(QStringLiteral("UPDATE A3 SET CCName = ?, CCNum = ? WHERE CCNum = ?"), {targetName, t, x});
        ShiftNumbers(d, NumberedRun("A3", "CCNum").from(lo).below(end).withoutUniqueIndex(), -0.01);
        chng("A3");
    }
    if (has(items, "A31pB")) {
        if (t <= 0) {
            d.exec(QStringLiteral("DELETE FROM A31pB WHERE LineNum = ? AND SeqNum < 998"), {x});
            closeA31pBGaps();
        } else {
            d.exec(QStringLiteral("UPDATE A31pB SET Col_2 = ?, LineNum = ? WHERE LineNum = ? AND SeqNum < 998"), {targetName, t, x});
        }
        ShiftNumbers(d, NumberedRun("A31pB", "LineNum").from(lo).below(end).where("SeqNum <> 999"), -0.01);
        chng("A31pB");
    }
    if (has(items, "A82")) {
        // A physician line keeps its figures; without a target it names no cost center until
        // the preparer gives it one.
        if (t <= 0)
            d.exec(QStringLiteral("UPDATE A82 SET \"A_Line#\" = NULL WHERE \"A_Line#\" = ? AND LineNum < 101"), {x});
        else
            repoint("A82", "A_Line#", x, t, QStringLiteral("LineNum < 101"));
        ShiftNumbers(d, NumberedRun("A82", "A_Line#").from(lo).below(end)
                            .where("LineNum < 101").withoutUniqueIndex(), -0.01);
        chng("A82");
    }
    if (has(items, "B1")) {
        showWorkingOn("B1");
        QStringList ccCols;
        for (const auto& f : d.fieldNames(QStringLiteral("B1")))
            if (f.startsWith(QLatin1String("CC_"), Qt::CaseInsensitive) && IsCostCenterColumnName(f)) ccCols << f;
        if (t > 0) {
            sumRowInto("B1", "LineNum", x, t, ccCols);
            const QString cx = CCColumnName(x), ct = CCColumnName(t);
            if (hasField("B1", cx) && hasField("B1", ct))
                d.exec(QStringLiteral("UPDATE B1 SET %1 = coalesce(%1, 0) + coalesce(%2, 0)")
                           .arg(db::quoteIdent(ct), db::quoteIdent(cx)));
        }
        mergeOverrides(x, t);
        mergeLinks(x, t);
        d.exec(QStringLiteral("DELETE FROM B1 WHERE LineNum = ?"), {x});
        ShiftNumbers(d, NumberedRun("B1", "CCNum").chosenBy("LineNum").from(lo).below(end).where("CCNum = LineNum"), -0.01);
        ShiftNumbers(d, NumberedRun("B1", "LineNum").from(lo).below(end).withoutUniqueIndex(), -0.01);
        shiftB1Refs(lo, end, -0.01);
        // x's columns go, and the later columns of its line take the numbers their cost
        // centers are about to hold.
        const int xs = GetCCGroup(x), es = GetCCGroup(end);
        ColumnPlan plan;
        plan.rename = [&](const QString& name, int k) {
            if (k == xs) return QString();
            if (k > xs && k < es) return withSuffix(name, k - 1);
            return name;
        };
        plan.stepDown = true;
        if (!reshapeColumns(QStringLiteral("B1"), plan)) ApplyStepDownPattern(QStringLiteral("B1"));
        chng("B1");
    }
    if (has(items, "C") && n != 28 && n != 39 && n != 44) {
        if (t > 0) sumRowInto("C", "CCNum", x, t, kCAmounts);
        d.exec(QStringLiteral("DELETE FROM C WHERE CCNum = ?"), {x});
        ShiftNumbers(d, NumberedRun("C", "CCNum").from(lo).below(end), -0.01);
        chng("C");
    }

    d.exec(QStringLiteral("DELETE FROM CostCenters WHERE LineNum = ?"), {x});
    d.exec(QStringLiteral("UPDATE CostCenters SET "
                          "CCGroup = CASE WHEN CCGroup = round(LineNum * 100) THEN CCGroup - 1 ELSE CCGroup END, "
                          "LineNum = round(LineNum - 0.01, 2), CCNum = round(CCNum - 0.01, 2) "
                          "WHERE LineNum >= ? AND LineNum < ?"),
           {lo, end});
    RemakeWorksheetB();
    tx.commit();
}

bool DeleteCostCenter(double x, double t) {
    if (CloseWorksheetForms(true)) return false;
    const QString process = QStringLiteral("DeleteCC");
    QString failure;
    try {
        StartProcessLog(process);
        db::Transaction tx(D());
        CarryDeleteCostCenter(x, t);
        tx.commit();
    } catch (const std::exception& e) {
        failure = PlainFailureText(e);
    } catch (...) {
        failure = QStringLiteral("An unexpected failure occurred.");
    }
    // Written after the rollback, so that the report of the failure survives it.
    if (!failure.isEmpty()) tellDeleteFailure(x, failure);
    try {
        EndProcessLog(process, true);
    } catch (const std::exception&) {
        // The log could not be read back; what failed has been told already.
    }
    if (failure.isEmpty()) refreshB1ColumnKinds();
    return failure.isEmpty();
}

QString MergeIntoPrompt(double x) {
    const auto cc = costCenter(x);
    return QStringLiteral("You are in the process of deleting Cost Center \"") + FormatCCNum(x).trimmed() +
           QLatin1Char(' ') + (cc ? (*cc)["CCName"].toString() : QString()) +
           QStringLiteral("\". Do you wish to sum it's numbers into another cost center?");
}

std::vector<MergeChoice> MergeIntoChoices(double x) {
    std::vector<MergeChoice> out{{0, QStringLiteral("- No, Don't Merge -")}};
    for (const auto& r : D().query(QStringLiteral("SELECT LineNum, CCName FROM CostCenters WHERE LineNum <> ? ORDER BY LineNum"),
                                   {R2(x)})) {
        const double n = R2(r[0].toDouble());
        out.push_back({n, FormatCCNum(n) + QLatin1Char(' ') + r[1].toString()});
    }
    return out;
}

std::optional<double> MergeTargetOf(double x, const QString& chosenText) {
    for (const auto& c : MergeIntoChoices(x))
        if (c.text == chosenText) return c.ccNum;
    return std::nullopt;
}

bool ProceedMergeInto(double x, const QString& chosenText) {
    // Runs from the dialog's button: nothing may escape it.
    try {
        const auto t = MergeTargetOf(x, chosenText);
        if (!t) {
            services().ui->messageBox(
                QStringLiteral("Please select a Cost Center from the list, or \"- No, Don't Merge -\"."), mb::Exclamation,
                QStringLiteral("Merge Deleted Cost Center Into"));
            return false;
        }
        return DeleteCostCenter(x, *t);
    } catch (const std::exception& e) {
        tellDeleteFailure(x, PlainFailureText(e));
        return false;
    }
}

// =====================================================================================
// Renaming

void CarryRenameCostCenter(double xIn, const QString& name) {
    const double x = R2(xIn);
    auto& d = D();
    db::Transaction tx(d);
    d.exec(QStringLiteral("UPDATE CostCenters SET CCName = ? WHERE LineNum = ?"), {name, x});
    const auto items = liveItems();
    if (has(items, "A")) d.exec(QStringLiteral("UPDATE A SET CCName = ? WHERE LineNum = ?"), {name, x});
    if (has(items, "A1")) {
        d.exec(QStringLiteral("UPDATE A1 SET UpCCName = ? WHERE UpCCNum = ?"), {name, x});
        d.exec(QStringLiteral("UPDATE A1 SET DnCCName = ? WHERE DnCCNum = ?"), {name, x});
    }
    if (has(items, "A3")) d.exec(QStringLiteral("UPDATE A3 SET CCName = ? WHERE CCNum = ?"), {name, x});
    if (has(items, "A31pB"))
        d.exec(QStringLiteral("UPDATE A31pB SET Col_2 = ? WHERE LineNum = ? AND SeqNum <= 998"), {name, x});
    if (has(items, "B")) d.exec(QStringLiteral("UPDATE B SET CCName = ? WHERE LineNum = ?"), {name, x});
    if (has(items, "B1")) d.exec(QStringLiteral("UPDATE B1 SET CCName = ? WHERE LineNum = ?"), {name, x});
    if (has(items, "C") && hasCRow(x)) d.exec(QStringLiteral("UPDATE C SET CCName = ? WHERE CCNum = ?"), {name, x});
    tx.commit();
}

bool RenameCostCenter(double x, const QString& name) {
    return runCommand(QStringLiteral("Renaming the cost center"), [&] { CarryRenameCostCenter(x, name); });
}

}  // namespace brevane
