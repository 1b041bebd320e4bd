#pragma once

// A small report for the calculations and prints of worksheets A, A-1 and A-3: the registry,
// identity and cost centers of a new report with the tables A-1, A-3-1 part B, A-8-2, A-3 and A
// as they are made, and helpers to enter rows and read cells and the "Calc" log.

#include "core/logs.h"
#include "core/registry.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a/worksheet_a1.h"
#include "worksheets/a/worksheet_a3.h"
#include "worksheets/a31_a82/worksheet_a31_part_b.h"
#include "worksheets/a31_a82/worksheet_a82.h"

#include <functional>
#include <vector>

namespace brevane::test {

struct AReport {
    NewReport n;
    AReport() {
        MAKE_A1();
        MAKE_A31pB();
        MAKE_A82();
        MAKE_A3();
        MAKE_A();
        ws().ProviderType = 5;
    }
    db::Database& db() { return n.db(); }

    // An A-1 entry line (SeqNum = LineNum).
    void a1(int line, const db::Value& upCC, const db::Value& upAmount, const db::Value& dnCC,
            const db::Value& dnAmount, const db::Value& seq = db::Value()) {
        db().exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
                  "VALUES (?, ?, 'Entry', 'A', ?, ?, ?, ?)",
                  {seq.isNull() ? db::Value(line) : seq, line, upCC, upAmount, dnCC, dnAmount});
    }
    // An A-3 line: an existing line is changed, a new one (a sub-line) added.
    void a3(double line, const db::Value& amount, const db::Value& ccNum) {
        db().exec("INSERT INTO A3 (LineNum, Description) SELECT ?, 'Other Adjustment' "
                  "WHERE NOT EXISTS (SELECT 1 FROM A3 WHERE LineNum = ?)",
                  {line, line});
        db().exec("UPDATE A3 SET Amount = ?, CCNum = ? WHERE LineNum = ?", {amount, ccNum, line});
    }
    // An A-3-1 part B entry row adjusting a cost center.
    void a31pB(int seq, const db::Value& ccNum, const db::Value& adjustment) {
        // Cost of the related organization (col. 3) above the amount included (col. 4, nil):
        // the adjustment a part B calculation leaves in column 5.
        db().exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_3, Col_4, Col_5) VALUES (?, ?, 'Org', ?, 0, ?)",
                  {seq, ccNum, adjustment, adjustment});
    }
    // An A-8-2 physician line adjusting a worksheet A line.
    void a82(int line, const db::Value& aLine, const db::Value& adjustment) {
        db().exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID, Adjustment) VALUES (?, ?, 'Dr. X', ?)",
                  {line, aLine, adjustment});
    }

    db::Value cell(const QString& table, const QString& field, double line) {
        return db().scalar("SELECT " + db::quoteIdent(field) + " FROM " + db::quoteIdent(table) +
                           " WHERE LineNum = ?",
                           {line});
    }
    // The registry's error count of the last "Calc".
    db::Value calcErrors(const QString& item) {
        return db().scalar("SELECT CalcErrs FROM Worksheets WHERE Item = ?", {item});
    }

    // Runs a calculation under the "Calc" log, as the whole-report calculation does, and
    // returns the rows it logged.
    // Every registry error count is set to -1 first, so that a "Calc" with 0 shows.
    std::vector<LoggedRow> calc(const std::function<void()>& fn) {
        db().exec("UPDATE Worksheets SET CalcErrs = -1");
        StartProcessLog("Calc");
        fn();
        auto rows = logRows(ProcessLogTable("Calc"));
        EndProcessLog("Calc", false);
        return rows;
    }
};

// "E|CRF|text" for each logged row, to compare with rows worked out by hand.
inline std::vector<QString> logText(const std::vector<LoggedRow>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows) out.push_back(r.level + "|" + r.form + "|" + r.message);
    return out;
}

}  // namespace brevane::test
