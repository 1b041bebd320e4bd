#pragma once

// A small report for the A-8 worksheets: a new report with the parts of the worksheets made
// through the catalogue, and helpers to enter cells, read them and run a calculation under
// the "Calc" log as the whole-report calculation does.

#include "core/logs.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "shell/new_report.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"

#include <QDate>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace brevane::test {

inline QStringList a83Parts() { return {"A83p1", "A83p2", "A83p3", "A83p4", "A83p5", "A83p6"}; }
inline QStringList a84Parts() { return {"A84p1", "A84p2", "A84p3", "A84p4", "A84p5"}; }

// Every row of a table in line order.
inline QString allRows(db::Database& d, const QString& table) {
    return rowsText(d, "SELECT * FROM " + db::quoteIdent(table) + " ORDER BY LineNum");
}

// A new report made by the builder, in the folder, for the fiscal year starting on the day given.
inline NewReportResult createReportStarting(const QTemporaryDir& dir, const QDate& start) {
    NewReportRequest req;
    req.path = dir.filePath(start.toString("'R'yyyyMMdd'.CRF'"));
    req.identity = {"2088", "12-3456", start, start.addYears(1).addDays(-1), "Mercy Outpatient"};
    return CreateNewCrf(req);
}

// A whole report made by the builder for the fiscal year starting on the day given, to be
// calculated whole: cells entered, A-3's amounts and the last box shown read back.
class WholeA8Report : public ::testing::Test {
protected:
    explicit WholeA8Report(const QDate& start) {
        const NewReportResult res = createReportStarting(dir, start);
        EXPECT_TRUE(res.created) << res.problem.toStdString();
    }
    ~WholeA8Report() override { ws().releaseReport(); }
    db::Database& db() { return ws().db(); }
    void set(const QString& table, double line, int column, const db::Value& v) {
        db().exec("UPDATE " + db::quoteIdent(table) + " SET " + db::quoteIdent(QString("Col_%1").arg(column)) +
                      " = ? WHERE LineNum = ?",
                  {v, line});
    }
    double a3(double line) { return db().scalar("SELECT Amount FROM A3 WHERE LineNum = ?", {line}).toDouble(); }
    const ScriptedUser::Box& lastBox() { return scope.user->boxes.back(); }

    ServicesScope scope;
    QTemporaryDir dir;
};

struct A8Report {
    NewReport n;
    explicit A8Report(const QStringList& parts) {
        for (const QString& p : parts) EXPECT_TRUE(runCatalogueMake(p)) << p.toStdString();
    }
    db::Database& db() { return n.db(); }

    // Sets cells of a line: {column, value}.
    void set(const QString& table, double line, std::vector<std::pair<int, db::Value>> cells) {
        for (const auto& [c, v] : cells)
            db().exec("UPDATE " + db::quoteIdent(table) + " SET " + db::quoteIdent(QString("Col_%1").arg(c)) +
                          " = ? WHERE LineNum = ?",
                      {v, line});
    }
    db::Value cell(const QString& table, double line, int column = 1) {
        return db().scalar("SELECT " + db::quoteIdent(QString("Col_%1").arg(column)) + " FROM " +
                               db::quoteIdent(table) + " WHERE LineNum = ?",
                           {line});
    }
    // The cells of a line from column 1 on, as "0|12.5|Null".
    QString line(const QString& table, double line, int columns) {
        QStringList out;
        for (int c = 1; c <= columns; ++c) out << cell(table, line, c).debugText();
        return out.join('|');
    }
    // Column 1 of a run of lines, as "3012|10222|...".
    QString lines(const QString& table, double from, double to) {
        return rowsText(db(), "SELECT Col_1 FROM " + db::quoteIdent(table) +
                                  " WHERE LineNum BETWEEN ? AND ? ORDER BY LineNum",
                        {from, to})
            .replace("; ", "|");
    }
    void remove(const QString& table, double line) {
        db().exec("DELETE FROM " + db::quoteIdent(table) + " WHERE LineNum = ?", {line});
    }
    int calcErrors(const QString& item) {
        return db().scalar("SELECT CalcErrs FROM Worksheets WHERE Item = ?", {item}).toInt();
    }
    // Runs the item's calculation under the "Calc" log and returns the messages it logged,
    // each as "level|form|text".
    std::vector<QString> calc(const QString& item) {
        db().exec("UPDATE Worksheets SET CalcErrs = -1");
        StartProcessLog("Calc");
        WorksheetCatalogue::instance().find(item)->calc();
        std::vector<QString> out;
        for (const auto& r : logRows(ProcessLogTable("Calc"))) out.push_back(r.level + "|" + r.form + "|" + r.message);
        EndProcessLog("Calc", false);
        return out;
    }
};

// One case of a kernel's table: a worksheet's tables made, cells entered, one part calculated,
// and what it should leave: cells of lines, the messages logged and the count recorded.
struct KernelExpect {
    double line;
    const char* cells;  // columns 1 .. n of the case, as A8Report::line gives them
};
struct KernelCase {
    const char* what;
    QStringList parts;  // the worksheet's tables
    const char* item;   // the part calculated
    int columns;
    std::function<void(A8Report&)> enter;
    std::vector<KernelExpect> expect;
    std::vector<QString> log;
    int errors;
};

// Calculates the item and checks the messages logged, the count recorded and the lines' cells.
inline void expectKernelCase(A8Report& r, const QString& item, int columns, const std::vector<KernelExpect>& expect,
                             const std::vector<QString>& log, int errors) {
    EXPECT_EQ(r.calc(item), log);
    EXPECT_EQ(r.calcErrors(item), errors);
    for (const auto& e : expect)
        EXPECT_EQ(r.line(item, e.line, columns), QString::fromLatin1(e.cells)) << "line " << e.line;
}

inline void runKernelCases(const std::vector<KernelCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        A8Report r(c.parts);
        c.enter(r);
        expectKernelCase(r, c.item, c.columns, c.expect, c.log, c.errors);
    }
}

}  // namespace brevane::test
