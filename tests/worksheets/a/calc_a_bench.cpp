// Time of the and A calculations on a report of 150 cost centers, 300 A-1 lines and
// 200 A-3 lines.

#include "core/logs.h"
#include "core/working_state.h"
#include "support/worksheet_tables.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/a/worksheet_a1.h"
#include "worksheets/a/worksheet_a3.h"
#include "worksheets/a31_a82/worksheet_a31_part_b.h"
#include "worksheets/a31_a82/worksheet_a82.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace brevane;

namespace {

// The cost centers have to be in place first, because their numbers are the pool from which the
// A-1 and A-3 entries draw; the worksheets are made next, and the entries go in last.
struct BigReport {
    test::NewReport n;
    std::vector<double> costCenters;

    BigReport() {
        auto& d = n.db();
        // 61 default cost centers and 89 sub-lines of the non-reimbursable lines 45 to 53.
        for (int i = 0; i < 89; ++i) {
            // i / 10 is a whole-number division: i = 0 gives 45.01, i = 9 gives 45.10, i = 10
            // gives 46.01 and i = 88 gives 53.09. For CCGroup the added 0.5 makes the cast round,
            // so 45.01 becomes 4501 even if the product falls just short of it.
            const double cc = 45 + i / 10 + (i % 10 + 1) / 100.0;
            d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType) VALUES (?, ?, ?, ?, 'N')",
                   {cc, cc, QString("Sub-line %1").arg(i + 1), static_cast<int>(cc * 100 + 0.5)});
        }
        for (const auto& r : d.query("SELECT CCNum FROM CostCenters ORDER BY LineNum")) costCenters.push_back(r[0].toDouble());
        MAKE_A1();
        MAKE_A31pB();
        MAKE_A82();
        MAKE_A3();
        MAKE_A();
        ws().ProviderType = 5;

        db::Transaction tx(d);
        // Hides the member n from here on; d was bound to its database above.
        const size_t n = costCenters.size();
        // The line numbers cycle through 1 to 29 because CALC_A does not post A-1 lines from 30.
        // Both sides of an entry have the same amount, 101 to 400.
        for (int i = 1; i <= 300; ++i)
            d.exec("INSERT INTO A1 (SeqNum, LineNum, Explanation, Code, UpCCNum, UpAmount, DnCCNum, DnAmount) "
                   "VALUES (?, ?, 'Entry', 'A', ?, ?, ?, ?)",
                   {i, (i - 1) % 29 + 1, costCenters[i % n], 100 + i, costCenters[(i * 7) % n], 100 + i});
        int k = 0;
        for (int group : {18, 19})
            for (int sub = 1; sub <= 99; ++sub, ++k)
                d.exec("INSERT INTO A3 (LineNum, Description, Amount, CCNum) VALUES (?, 'Other Adjustment', ?, ?)",
                       {group + sub / 100.0, -(k + 1) * 10, costCenters[(k * 3) % n]});
        d.exec("UPDATE A3 SET Amount = -50, CCNum = 4 WHERE LineNum IN (8, 9)");
        tx.commit();
        d.exec("UPDATE A SET Salaries = 1000, Other = 500 WHERE LineNum < 65");
    }
};

// Built on the first call and kept until the program ends, so the benchmarks share one report and
// its rows.
BigReport& report() {
    static auto r = std::make_unique<BigReport>();
    return *r;
}

void run(benchmark::State& state, void (*calc)()) {
    // Builds the report ahead of the timed loop, which keeps the setup out of the figure.
    report();
    // With a log open, messages are logged instead of being shown as boxes.
    StartProcessLog("Calc");
    for (auto _ : state) calc();
    // A calculation that found nothing to report: the figure is of the plain path.
    state.counters["logged"] = static_cast<double>(ws().db().scalar("SELECT count(*) FROM CalcErrLog").toInt());
    EndProcessLog("Calc", false);
}

void BM_CALC_A1(benchmark::State& state) { run(state, CALC_A1); }
void BM_CALC_A3(benchmark::State& state) { run(state, CALC_A3); }
void BM_CALC_A(benchmark::State& state) { run(state, CALC_A); }

}  // namespace

BENCHMARK(BM_CALC_A1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CALC_A3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CALC_A)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
