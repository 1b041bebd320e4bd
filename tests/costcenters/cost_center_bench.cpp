// Adding and deleting one general-service component on a report of 150 cost centers whose
// worksheets hold entries: the cost of rewriting every live worksheet in one transaction.

#include "costcenters/cost_center_changes.h"
#include "costcenters/cost_centers.h"
#include "support/cost_centers_for_tests.h"
#include "support/worksheet_tables.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace brevane;

namespace {

// Writes only the list's row, with the number as both LineNum and CCNum; the worksheets learn of
// it from a later make or AddCCToWorksheets.
void addComponent(db::Database& d, double num, const char* type) {
    d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) VALUES (?, ?, ?, ?, ?, 'U', 1)",
           {num, num, QStringLiteral("Part %1").arg(num, 0, 'f', 2), GetCCGroup(num), type});
}

void AddAndDeleteComponent(benchmark::State& state) {
    test::NewReport n;
    auto& d = n.db();
    // 61 standard lines, 30 general-service components of line 13 and 59 of line 45: 150.
    for (int i = 1; i <= 30; ++i) addComponent(d, CCRound(13 + i / 100.0), "G");
    for (int i = 1; i <= 59; ++i) addComponent(d, CCRound(45 + i / 100.0), "N");
    // Made only after the components are listed, because the worksheets take their cost centers
    // from the list.
    for (const char* item : {"A", "A1", "A3", "A31pB", "A82", "B", "B1", "C"}) test::runCatalogueMake(item);
    d.exec("UPDATE A SET Salaries = 1000 + LineNum, Other = 10 WHERE LineNum < 65");
    for (int i = 1; i <= 40; ++i) {
        // Spreads the 40 entries over all 30 components: i = 1 gives 13.02, 29 gives 13.30, 30
        // wraps to 13.01 and 40 gives 13.11.
        const double up = CCRound(13 + (i % 30 + 1) / 100.0);
        d.exec("INSERT INTO A1 (SeqNum, LineNum, UpCCNum, UpAmount, DnCCNum, DnAmount) VALUES (?, ?, ?, 5, 20, 5)",
               {i, i, up});
        d.exec("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_4) VALUES (?, ?, 'x', 10)", {i, up});
        d.exec("INSERT INTO A82 (LineNum, \"A_Line#\", CC_Phys_ID) VALUES (?, ?, 'Dr.')", {i, up});
    }
    // The underscore in the prefix keeps CCNum, CCName and the Recon_ columns out, so only
    // statistics are filled.
    for (const auto& f : d.fieldNames("B1"))
        if (f.startsWith("CC_")) d.exec(QStringLiteral("UPDATE B1 SET %1 = 3 WHERE LineNum >= 15").arg(db::quoteIdent(f)));

    if (d.scalar("SELECT count(*) FROM CostCenters").toInt() != 150) state.SkipWithError("the report does not hold 150 cost centers");
    for (auto _ : state) {
        // Frees 13.01 before the insert: 13.01 to 13.30 become 13.02 to 13.31, rounded so that
        // binary fractions do not drift from two decimals.
        d.exec("UPDATE CostCenters SET LineNum = round(LineNum + 0.01, 2), CCNum = round(CCNum + 0.01, 2), "
               "CCGroup = CCGroup + 1 WHERE LineNum >= 13.01 AND LineNum < 14");
        addComponent(d, 13.01, "G");
        if (!AddCCToWorksheets(13.01)) state.SkipWithError("add failed");
        // Target 0 merges into nothing; closing the gap brings the components back to 13.01 to
        // 13.30, so the next pass starts from the same numbering.
        if (!DeleteCostCenter(13.01, 0)) state.SkipWithError("delete failed");
    }
}

}  // namespace

BENCHMARK(AddAndDeleteComponent)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
