#include "worksheets/b/b_cost_center_changes.h"

#include "core/db/database.h"
#include "core/ports.h"
#include "core/progress.h"
#include "core/registry.h"
#include "core/renumber.h"
#include "core/working_state.h"
#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_center_followers.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/worksheet_b.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/b/b_columns.h"

#include <functional>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

db::Database& reportDb() { return ws().db(); }

void chng(const char* item) { EditWorksheets(QString::fromLatin1(item), QStringLiteral("Chng"), 0); }

// The worksheet a change works on now, on the status line: at the largest lists the
// allocation tables take a second or so.
void showWorkingOn(const QString& item) { ShowProgressStep(QStringLiteral("worksheet ") + WorksheetDisplayName(item)); }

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
    db::TableSchema s = reportDb().tableSchema(table);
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
    db::RowsMeetTheirChecks known(reportDb());
    reportDb().rebuildTable(s, sources, firstLines);
    return true;
}

QString withSuffix(const QString& name, int suffix) {
    return name.left(name.indexOf(QLatin1Char('_')) + 1) + QString::number(suffix);
}

bool hasField(const QString& table, const QString& field) {
    return reportDb().fieldNames(table).contains(field, Qt::CaseInsensitive);
}

// ---- reference tables of B-1 ----

// The statistics links and overrides follow their cost centers in x's line.
void shiftB1Refs(double lo, double hi, double delta) {
    if (reportDb().tableExists(QStringLiteral("B1X"))) {
        ShiftNumbers(reportDb(), NumberedRun("B1X", "RowCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
        ShiftNumbers(reportDb(), NumberedRun("B1X", "ColumnCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
    }
    if (reportDb().tableExists(QStringLiteral("StatLinks"))) {
        ShiftNumbers(reportDb(), NumberedRun("StatLinks", "FromCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
        ShiftNumbers(reportDb(), NumberedRun("StatLinks", "ToCCNum").from(lo).below(hi).withoutUniqueIndex(), delta);
    }
}

void repointB1Refs(double from, double to) {
    if (reportDb().tableExists(QStringLiteral("B1X"))) {
        RepointCostCenterNumber(QStringLiteral("B1X"), QStringLiteral("RowCCNum"), from, to);
        RepointCostCenterNumber(QStringLiteral("B1X"), QStringLiteral("ColumnCCNum"), from, to);
    }
    if (reportDb().tableExists(QStringLiteral("StatLinks"))) {
        RepointCostCenterNumber(QStringLiteral("StatLinks"), QStringLiteral("FromCCNum"), from, to);
        RepointCostCenterNumber(QStringLiteral("StatLinks"), QStringLiteral("ToCCNum"), from, to);
    }
}

// Overrides of x's row or column: removed without a target; with one, they move to t where
// B-1 has the cell. An override that lands on a cell t already overrides is joined with it;
// the cell then holds the merged statistic, which becomes the override's amount (an exclusion
// mark -1 is kept as it stands).
void mergeOverrides(double x, double t) {
    auto& d = reportDb();
    if (!d.tableExists(QStringLiteral("B1X"))) return;
    const auto rows = d.query(QStringLiteral("SELECT rowid, RowCCNum, ColumnCCNum, Amount FROM B1X "
                                             "WHERE RowCCNum = ? OR ColumnCCNum = ?"),
                              {CCRound(x), CCRound(x)});
    for (const auto& r : rows) {
        const auto id = r[0].toInt();
        auto drop = [&] { d.exec(QStringLiteral("DELETE FROM B1X WHERE rowid = ?"), {id}); };
        if (t <= 0) {
            drop();
            continue;
        }
        const double row = CCRound(r[1].toDouble()) == CCRound(x) ? CCRound(t) : CCRound(r[1].toDouble());
        const double col = CCRound(r[2].toDouble()) == CCRound(x) ? CCRound(t) : CCRound(r[2].toDouble());
        const QString colName = CCColumnName(col);
        if (!hasField(QStringLiteral("B1"), colName) ||
            d.scalar(QStringLiteral("SELECT count(*) FROM B1 WHERE LineNum = ?"), {row}).toInt() == 0) {
            drop();
            continue;
        }
        const Value cell = d.scalar(QStringLiteral("SELECT %1 FROM B1 WHERE LineNum = ?").arg(db::quoteIdent(colName)), {row});
        const bool exclusion = r[3].asNumber() && *r[3].asNumber() == -1;
        const auto other = d.queryOne(QStringLiteral("SELECT rowid, Amount FROM B1X WHERE RowCCNum = ? AND ColumnCCNum = ? "
                                                     "AND rowid <> ?"),
                                      {row, col, id});
        if (other) {
            const bool otherExclusion = (*other)[1].asNumber() && *(*other)[1].asNumber() == -1;
            if (!exclusion && !otherExclusion && !cell.isNull())
                d.exec(QStringLiteral("UPDATE B1X SET Amount = ? WHERE rowid = ?"), {cell.toDouble(), (*other)[0]});
            drop();
            continue;
        }
        d.exec(QStringLiteral("UPDATE B1X SET RowCCNum = ?, ColumnCCNum = ?, Amount = ? WHERE rowid = ?"),
               {row, col, exclusion || cell.isNull() ? r[3] : cell, id});
    }
}

// Links of x: removed without a target; with one, they name t, as long as the link still
// keeps the rules of the links (a source below its recipient, both with a column, one source
// per recipient, no accumulated-cost recipient). A recipient that already had a source keeps it.
void mergeLinks(double x, double t) {
    auto& d = reportDb();
    if (!d.tableExists(QStringLiteral("StatLinks"))) return;
    const auto rows = d.query(QStringLiteral("SELECT rowid, FromCCNum, ToCCNum FROM StatLinks WHERE FromCCNum = ? OR ToCCNum = ?"),
                              {CCRound(x), CCRound(x)});
    for (const auto& r : rows) {
        const auto id = r[0].toInt();
        auto drop = [&] { d.exec(QStringLiteral("DELETE FROM StatLinks WHERE rowid = ?"), {id}); };
        if (t <= 0) {
            drop();
            continue;
        }
        const double from = CCRound(r[1].toDouble()) == CCRound(x) ? CCRound(t) : CCRound(r[1].toDouble());
        const double to = CCRound(r[2].toDouble()) == CCRound(x) ? CCRound(t) : CCRound(r[2].toDouble());
        const bool ok = to > from && hasField(QStringLiteral("B1"), CCColumnName(to)) &&
                        !hasField(QStringLiteral("B1"), ReconColumnName(to)) &&
                        (from == 0 || hasField(QStringLiteral("B1"), CCColumnName(from))) &&
                        d.scalar(QStringLiteral("SELECT count(*) FROM StatLinks WHERE ToCCNum = ? AND rowid <> ?"), {to, id})
                                .toInt() == 0;
        if (!ok) {
            drop();
            continue;
        }
        d.exec(QStringLiteral("UPDATE StatLinks SET FromCCNum = ?, ToCCNum = ? WHERE rowid = ?"), {from, to, id});
    }
}

// ---- what B-1 and B do when the list changes ----

// A general-service cost center adds B-1 columns: refused before anything moves when B-1 has
// no room for them.
void refuseB1Columns(const db::Row& cc) {
    if (cc["CCType"].toString() != QLatin1String("G")) return;
    RefuseTooManyColumns(QStringLiteral("B-1"), reportDb().fieldNames(QStringLiteral("B1")).size() + 1 +
                                                    (IsAccumulatedCost(cc["StatLabel1"], cc["StatLabel2"]) ? 1 : 0));
}

// Line 4's row and columns move between 4 and 4.01, every reference with them.
void renumberB1(double from, double to) {
    auto& d = reportDb();
    showWorkingOn(QStringLiteral("B1"));
    const int fs = GetCCGroup(from), ts = GetCCGroup(to);
    ColumnPlan plan;
    plan.rename = [&](const QString& name, int k) { return k == fs ? withSuffix(name, ts) : name; };
    reshapeColumns(QStringLiteral("B1"), plan);
    d.exec(QStringLiteral("UPDATE B1 SET LineNum = ? WHERE LineNum = ?"), {to, from});
    d.exec(QStringLiteral("UPDATE B1 SET CCNum = ? WHERE CCNum = ?"), {to, from});
    repointB1Refs(from, to);
    chng("B1");
}

void deleteFromB1(double xIn, double tIn) {
    const double x = CCRound(xIn);
    const double t = tIn > 0 ? CCRound(tIn) : 0;
    const double lo = CCRound(x + 0.01), end = WholeLineOf(x) + 1;
    auto& d = reportDb();
    showWorkingOn(QStringLiteral("B1"));
    QStringList ccCols;
    for (const auto& f : d.fieldNames(QStringLiteral("B1")))
        if (f.startsWith(QLatin1String("CC_"), Qt::CaseInsensitive) && IsCostCenterColumnName(f)) ccCols << f;
    if (t > 0) {
        SumCostCenterRowInto(QStringLiteral("B1"), QStringLiteral("LineNum"), x, t, ccCols);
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

// B-1 keeps a "Recon_" column for every cost center whose statistic is accumulated cost.
bool syncReconColumn(double ccNum, const Value& statLabel1, const Value& statLabel2) {
    auto& d = reportDb();
    if (!d.tableExists(QStringLiteral("B1"))) return false;
    const int n = GetCCGroup(ccNum);
    const QString recon = QStringLiteral("Recon_%1").arg(n);
    const bool exists = d.fieldNames(QStringLiteral("B1")).contains(recon, Qt::CaseInsensitive);
    const bool accumulated = IsAccumulatedCost(statLabel1, statLabel2);
    if (accumulated == exists) return false;
    if (accumulated) AddReconColumn(QStringLiteral("B1"), n);
    else DropReconColumn(QStringLiteral("B1"), n);
    return d.fieldNames(QStringLiteral("B1")).contains(recon, Qt::CaseInsensitive) != exists;
}

// The B-1 calculation tells the columns by their kinds: the kinds follow the table.
void refreshB1ColumnKinds() {
    // None of the kinds of before is kept when the table cannot be read again, nor without B-1.
    ws().B1ColumnKinds.clear();
    if (reportDb().tableExists(QStringLiteral("B1"))) SetB1ColumnKinds();
}

void renameInTable(const char* table, double x, const QString& name) {
    reportDb().exec(QStringLiteral("UPDATE %1 SET CCName = ? WHERE LineNum = ?").arg(QLatin1String(table)),
                    {name, CCRound(x)});
}

// B holds a row per cost center and a column per general-service one: it is made again.
// B-1's rows, columns, overrides and links follow every change.
const bool registered =
    RegisterCostCenterFollower(QStringLiteral("B"), {.renamed = [](double x, const QString& name) { renameInTable("B", x, name); },
                                                     .remake = [] { RemakeWorksheetB(); }}) &&
    RegisterCostCenterFollower(QStringLiteral("B1"), {.refuseAdding = refuseB1Columns,
                                                      .added = AddCCToB1,
                                                      .renumbered = renumberB1,
                                                      .deleted = deleteFromB1,
                                                      .renamed = [](double x, const QString& name) { renameInTable("B1", x, name); },
                                                      .labelled = syncReconColumn,
                                                      .settle = refreshB1ColumnKinds});

}  // namespace

void AddCCToB1(double xIn) {
    const double x = CCRound(xIn);
    const double n = WholeLineOf(x);
    auto& d = reportDb();
    const ProgressShown progress(QStringLiteral("Adding the cost center"));
    showWorkingOn(QStringLiteral("B1"));
    db::Transaction tx(d);
    ShiftNumbers(d, NumberedRun("B1", "CCNum").from(x).below(n + 1).followedBy({"LineNum"}), 0.01);
    d.exec(QStringLiteral("INSERT INTO B1 (LineNum, CCNum, CCName, CCType, LineType) "
                          "SELECT LineNum, CCNum, CCName, CCType, LineType FROM CostCenters WHERE CCNum = ?"),
           {x});
    shiftB1Refs(x, n + 1, 0.01);

    const auto cc = CostCenterRow(x);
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
    showWorkingOn(QStringLiteral("B"));
    MAKE_B();
    tx.commit();
}

void AddReconColumn(const QString& table, int n) {
    auto& d = reportDb();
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
    reportDb().dropColumn(table, recon);
}

void RemakeWorksheetB(const QString& item) {
    auto& d = reportDb();
    // Part of the change that called it: a failure is the change's, which is rolled back whole
    // and told, so that B never keeps a cost center the list no longer has.
    db::Transaction tx(d);
    showWorkingOn(QStringLiteral("B"));
    d.dropTable(item);
    EditWorksheets(item, QStringLiteral("Kill"), 0);
    MAKE_B();
    tx.commit();
}

}  // namespace brevane
