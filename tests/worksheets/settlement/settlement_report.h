#pragma once

// A small report for the settlement worksheets: worksheets A, B-1 and B as the cost
// allocation has them, with C, D, G and S-1 made, and helpers to enter and read their cells.

#include "worksheets/b/b_report.h"
#include "worksheets/s/worksheet_s1.h"
#include "worksheets/settlement/worksheet_c.h"
#include "worksheets/settlement/worksheet_d.h"
#include "worksheets/settlement/worksheet_g.h"

#include <cmath>

namespace brevane::test {

struct SettlementReport : StepDownReport {
    SettlementReport(int providerType, QDate start, QDate end) {
        MAKE_C();
        MAKE_D();
        MAKE_G();
        MAKE_S1();
        ws().ProviderType = providerType;
        ws().FiscalYearStart = start;
        ws().FiscalYearEnd = end;
        // A print reads the period from the identity record, as the file holds it.
        db().exec("UPDATE Master SET FYStart = ?, FYEnd = ?", {db::Value(start), db::Value(end)});
    }
    // One field of a row of C (by CCNum) or of D and G (by LineNum).
    void setC(double cc, const char* field, const db::Value& v) {
        db().exec("UPDATE C SET " + db::quoteIdent(field) + " = ? WHERE CCNum = ?", {v, cc});
    }
    db::Value c(double cc, const char* field) {
        return db().scalar("SELECT " + db::quoteIdent(field) + " FROM C WHERE CCNum = ?", {cc});
    }
    void setD(double line, const db::Value& col1, const db::Value& col101 = db::Value()) {
        db().exec("UPDATE D SET Col_1 = ?, Col_101 = coalesce(?, Col_101) WHERE LineNum = ?", {col1, col101, line});
    }
    db::Value d1(double line) { return db().scalar("SELECT Col_1 FROM D WHERE LineNum = ?", {line}); }
    db::Value d101(double line) { return db().scalar("SELECT Col_101 FROM D WHERE LineNum = ?", {line}); }
    void bTotal(double line, double v) { db().exec("UPDATE B SET Total = ? WHERE LineNum = ?", {v, line}); }
};

// A number cell as a double; an empty cell is not a number, so it equals nothing.
inline double num(const db::Value& v) { return v.isNull() ? std::nan("") : v.toDouble(); }

}  // namespace brevane::test
