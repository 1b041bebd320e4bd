#pragma once

// A small report for the cost allocation: the default cost centers with worksheet A (and the
// tables it is calculated from), B-1 and B made, and helpers to enter net expenses, salaries,
// statistics, links and overrides and to read cells.

#include "worksheets/a/a_report.h"
#include "worksheets/b/worksheet_b.h"
#include "worksheets/b/worksheet_b1.h"
#include "worksheets/b/calc_b1.h"
#include "support/calc_b1_for_tests.h"

#include <cmath>
#include <optional>

namespace brevane::test {

// The default report with worksheets A (and its sources), B-1 and B made, nothing entered.
struct StepDownReport : test::AReport {
    // Without make, B-1 and B are left for the test to make after it changed the cost centers.
    explicit StepDownReport(bool make = true) {
        if (!make) return;
        MAKE_B1();
        MAKE_B();
    }
    void net(double line, double amount) {
        db().exec("UPDATE A SET NetExpenses = ? WHERE LineNum = ?", {amount, line});
    }
    void salary(double line, double amount) { db().exec("UPDATE A SET Salaries = ? WHERE LineNum = ?", {amount, line}); }
    void stat(const QString& column, double line, const db::Value& v) {
        db().exec("UPDATE B1 SET " + db::quoteIdent(column) + " = ? WHERE LineNum = ?", {v, line});
    }
    void link(double from, double to) { db().exec("INSERT INTO StatLinks (FromCCNum, ToCCNum) VALUES (?, ?)", {from, to}); }
    void override(double row, double column, double amount) {
        db().exec("INSERT INTO B1X (RowCCNum, ColumnCCNum, Amount) VALUES (?, ?, ?)", {row, column, amount});
    }
    std::optional<double> at(const QString& table, const QString& column, double line) {
        const auto r = db().queryOne("SELECT " + db::quoteIdent(column) + " FROM " + db::quoteIdent(table) +
                                         " WHERE LineNum = ?",
                                     {line});
        if (!r) {
            ADD_FAILURE() << table.toStdString() << " has no line " << line;
            return -999999;
        }
        if ((*r)[0].isNull()) return std::nullopt;
        return (*r)[0].toDouble();
    }
    // The cell as a number; an empty cell is not a number, so it equals nothing.
    double num(const QString& table, const QString& column, double line) {
        return at(table, column, line).value_or(std::nan(""));
    }
    std::vector<LoggedRow> run() { return calc(CALC_B1); }
    // Every cell of a table as text, to compare whole tables between runs.
    QString dump(const QString& table) {
        QString out;
        for (const auto& r : db().query("SELECT * FROM " + db::quoteIdent(table) + " ORDER BY LineNum")) {
            for (const auto& v : r.values()) out += v.debugText() + ",";
            out += "\n";
        }
        return out;
    }
};

}  // namespace brevane::test
