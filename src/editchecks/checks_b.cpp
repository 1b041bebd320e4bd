// The checks of the cost-center list and of worksheets B and B-1.

#include "core/line_key.h"
#include "core/rounding.h"
#include "editchecks/edit_check_run.h"
#include "worksheets/b/b_columns.h"

#include <cmath>

namespace brevane {

namespace {

// A statistic column of B-1 ("CC_" and 100 times its cost center's number).
struct StatColumn {
    int index = 0;  // among the table's fields
    // The column's cost center as a line key: 650 stands for 6.5. It can be compared directly with
    // what exactLineKey returns.
    int suffix = 0;
    QString name;
};

// Gives the statistic columns in the table's field order. The index is good only for rows that
// carry all the fields of B1 in that order, so callers must not narrow the fields they select.
std::vector<StatColumn> statColumns(db::Database& d) {
    std::vector<StatColumn> out;
    const QStringList fields = d.fieldNames(QStringLiteral("B1"));
    for (int i = 5; i < fields.size(); ++i) {
        if (!fields[i].startsWith(QLatin1String("CC_"), Qt::CaseInsensitive)) continue;
        if (const auto suffix = ColumnSuffixOf(fields[i])) out.push_back({i, *suffix, fields[i]});
    }
    return out;
}

// A cell as the checks read it: Null as 0, to the nearest 0.0001.
double cell(const db::RowView& r, int i) { return RoundHalfAway(r.number(i).value_or(0), 4); }

// The word must be given in capitals, since only the value is converted.
bool containsUpper(const db::Value& v, const char* word) {
    return v.toString().toUpper().contains(QLatin1String(word));
}

// True when a -1 in the cost center's column is reported: its statistic is not accumulated cost
// by a label that says otherwise.
bool minusOneIsWrong(const CheckedCostCenter& cc) {
    // A Null label raises no objection. "SQUARE" over "FEET" makes a -1 wrong, "ACCUM." over
    // "COST" does not, and two Null labels do not either.
    return (!cc.statLabel1.isNull() && !containsUpper(cc.statLabel1, "ACCUM")) ||
           (!cc.statLabel2.isNull() && !containsUpper(cc.statLabel2, "COST"));
}

}  // namespace

void CheckB1Cells(EditCheckRun& run) {
    if (!run.has(QStringLiteral("B1"))) return;
    struct Column {
        StatColumn stat;
        // Null when the list has no such cost center; negative cells in that column are then not
        // reported.
        const CheckedCostCenter* cc = nullptr;
        double own = 0;
        bool line66 = false;
    };
    std::vector<Column> columns;
    for (const auto& s : statColumns(run.d)) columns.push_back({s, run.costCenterOfLine(lineOfKey(s.suffix))});

    run.d.forEachRowInOrder(QStringLiteral("B1"), {}, QStringLiteral("LineNum"), [&](const db::RowView& r) {
        const double lineNum = r.number(0).value_or(0);
        const long long line = exactLineKey(lineNum).value_or(-1);
        for (auto& c : columns) {
            // Most cells are Null, 0 or a statistic: only a negative one, the own line and the
            // lines 66 and 67 need the cell to the nearest 0.0001.
            if (lineNum < 66 && line != c.stat.suffix && r.toDouble(c.stat.index) >= 0) continue;
            // Rounding comes before the sign test: -0.00004 becomes 0 and passes, while -0.99996
            // becomes exactly -1 and is judged by the labels.
            const double v = cell(r, c.stat.index);
            if (lineNum < 66) {
                if (c.cc && v < 0 && (v != -1 || minusOneIsWrong(*c.cc)))
                    run.nonFatal(QStringLiteral("1000B"), QStringLiteral("Worksheet B1: there is a negative value in line ") +
                                                              SignColumnNumber(lineNum));
                if (line == c.stat.suffix) c.own = v;
            } else if (line == 6600) {
                c.line66 = v != 0;
            } else if (line == 6700) {
                if (c.own == 0 && (v != 0 || c.line66))
                    run.warning(QString(), QStringLiteral("Worksheet B1: There is a Cost to be Allocated for Cost Center ") +
                                               LineMessageText(c.stat.suffix) +
                                               QStringLiteral(" but there are not any statistics specified in that "
                                                              "column. Either enter statistics for that cost center, or "
                                                              "delete the cost center."));
            }
        }
    });
}

void CheckBTotal(EditCheckRun& run) {
    if (!run.has(QStringLiteral("B"))) return;
    const auto total = run.d.queryOne(QStringLiteral("SELECT Total FROM B WHERE LineNum = 66"));
    if (total && Cents((*total)[0]) > 0) return;
    run.nonFatal(QStringLiteral("1005B"),
                 QStringLiteral("Worksheet B Part I: line 66 of the Total column is not greater than zero"));
}

// Walks the cost-center list, worksheet A and worksheet B-1 in step: the third cost center is held
// against the third row of each. Rows are matched by position and then confirmed by cost center
// number, so all three must be in line order and cover the same lines below 16.
void CheckB1AgainstA(EditCheckRun& run) {
    if (!run.has(QStringLiteral("A")) || !run.has(QStringLiteral("B1"))) return;
    const auto aRows = run.d.query(
        QStringLiteral("SELECT LineNum, CCNum, NetExpenses FROM A WHERE LineNum < 16 ORDER BY LineNum"));
    const auto columns = statColumns(run.d);
    // Of each B-1 row only its line, its cost center and the cell of the column that A's row in
    // the same step names (the walk reads the two in step).
    struct B1Row {
        db::Value lineNum, ccNum;
        QString column;  // empty when A's cost center has no column (line 15)
        double cell = 0;
    };
    std::vector<B1Row> bRows;
    const auto readB1Row = [&](const db::RowView& r) {
        B1Row b;
        // Null is kept as Null, so that a missing number stays distinct from a 0.
        b.lineNum = r.isNull(0) ? db::Value() : db::Value(r.toDouble(0));
        b.ccNum = r.isNull(1) ? db::Value() : db::Value(r.toDouble(1));
        // The row about to be added has this index, which is also the index of its partner in
        // aRows; that is why A must be read first.
        const size_t step = bRows.size();
        if (step < aRows.size())
            if (const auto suffix = exactLineKey(aRows[step][1].toDouble()))
                for (const auto& c : columns)
                    if (c.suffix == *suffix) {
                        b.column = c.name;
                        b.cell = r.number(c.index).value_or(0);
                        break;
                    }
        bRows.push_back(std::move(b));
    };
    run.d.forEachRowInOrder(QStringLiteral("B1"), QStringLiteral("LineNum < 16"), QStringLiteral("LineNum"), readB1Row);

    const auto aMissing = [&run](const db::Value& ccNum) {
        run.nonFatal(QStringLiteral("1010B"), QStringLiteral("Internal error: This edit check could not be performed "
                                                             "because Worksheet A does not have the same cost center (") +
                                                  NumberText(ccNum) + QStringLiteral(") as the Cost Center table"));
    };
    const auto b1Missing = [&run](const db::Value& ccNum) {
        run.nonFatal(QStringLiteral("1010B"), QStringLiteral("Internal error: This edit check could not be performed "
                                                             "because Worksheet B1 does not have the same cost centers (") +
                                                  NumberText(ccNum) + QStringLiteral(") as the Cost Center table"));
    };

    size_t step = 0;
    for (const auto& cc : run.costCenters) {
        // The list is taken to be in line order, so the first line at 16 or beyond ends the walk.
        if (cc.lineNum.toDouble() >= 16) break;
        // A worksheet that runs out before the list ends the walk with one finding.
        if (step >= aRows.size()) return aMissing(cc.ccNum);
        if (step >= bRows.size()) return b1Missing(cc.ccNum);
        const auto& a = aRows[step];
        const auto& b = bRows[step];
        // Advanced before any continue, so that a skipped cost center still uses up its row in
        // both worksheets.
        ++step;
        if (IsAccumulatedCost(cc.statLabel1, cc.statLabel2)) continue;
        // This also vouches for b.cell, whose column was chosen by A's cost center number and not
        // by the list's.
        if (exactLineKey(a[1].toDouble()) != exactLineKey(cc.ccNum.toDouble())) {
            aMissing(a[1]);
            continue;
        }
        // Without net expenses there is nothing to allocate, so no statistic is needed.
        if (std::fabs(a[2].toDouble()) <= 0.0001) continue;
        if (exactLineKey(b.ccNum.toDouble()) != exactLineKey(cc.ccNum.toDouble())) {
            b1Missing(b.ccNum);
            continue;
        }
        // A cost center without a column of its own (line 15) has nothing to compare.
        if (!b.column.isEmpty() && b.cell <= 0)
            run.nonFatal(QStringLiteral("1010B"), QStringLiteral("Worksheet B1: the ") + b.column +
                                                      QStringLiteral(" value on line ") + SignColumnNumber(b.lineNum) +
                                                      QStringLiteral(" is zero when the corresponding Net Expense for "
                                                                     "Cost Allocation on line ") +
                                                      SignColumnNumber(a[0]) +
                                                      QStringLiteral(" of Worksheet A is greater than zero"));
    }
}

void CheckCostCenterLabels(EditCheckRun& run) {
    if (!run.has(QStringLiteral("CostCenters"))) return;
    // Covers the cost centers on lines below 7. A cost center lacking several of the three fields
    // still gets a single finding, and a Stat Code of 0 counts as empty.
    for (const auto& r : run.d.query(QStringLiteral(
             "SELECT LineNum, ColLabel1, StatLabel1, StatCode FROM CostCenters WHERE LineNum < 7 ORDER BY LineNum"))) {
        if (!IsBlank(r[1]) && !IsBlank(r[2]) && r[3].toDouble() != 0) continue;
        run.potential(QStringLiteral("2000B"), QStringLiteral("Worksheet Cost Centers: the Column Label, Stat Label or "
                                                              "Stat Code field is empty for cost center ") +
                                                   NumberText(r[0]));
    }
}

void CheckB1CostsWithoutStatistics(EditCheckRun& run) {
    if (!run.has(QStringLiteral("B1"))) return;
    const auto columns = statColumns(run.d);
    // Both start at 0, so a line absent from the table reads as a line of zeros.
    std::vector<double> line66(columns.size(), 0), line67(columns.size(), 0);
    run.d.forEachRow(QStringLiteral("SELECT * FROM B1 WHERE LineNum IN (66, 67)"), {}, [&](const db::RowView& r) {
        // The query lets through only these two lines, so whatever is not 66 is 67.
        auto& into = r.number(0).value_or(0) == 66 ? line66 : line67;
        for (size_t i = 0; i < columns.size(); ++i) into[i] = r.number(columns[i].index).value_or(0);
    });
    for (size_t i = 0; i < columns.size(); ++i)
        if (line66[i] > 0 && line67[i] == 0)
            run.nonFatal(QString(), QStringLiteral("Worksheet B-1: There are costs to be allocated but no statistics in ") +
                                        columns[i].name);
}

}  // namespace brevane
