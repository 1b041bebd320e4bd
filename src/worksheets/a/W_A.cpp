#include "worksheets/a/W_A.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_A() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("A");
    t.fields = {FieldSpec::currency("LineNum"),    FieldSpec::currency("CCNum"), FieldSpec::text("CCName", 40),
                FieldSpec::dbl("CCGroup"),         FieldSpec::dbl("Salaries"),   FieldSpec::dbl("Other"),
                FieldSpec::dbl("Total"),           FieldSpec::dbl("Reclasses"),  FieldSpec::dbl("ReclassTB"),
                FieldSpec::dbl("Adjustments"),     FieldSpec::dbl("NetExpenses")};
    d.createTable(t);

    // Every cost center, whatever its group. A cost center may carry an empty name, which
    // this table does not take: it becomes an empty (Null) cell instead.
    d.exec(QStringLiteral("INSERT INTO A (LineNum, CCNum, CCName, CCGroup) "
                          "SELECT LineNum, CCNum, NULLIF(CCName, ''), CCGroup FROM CostCenters"));
    d.exec(QStringLiteral("INSERT INTO A (LineNum, CCName) VALUES (?, ?)"), {65, "TOTAL"});
    // Nulls are allowed, so the TOTAL row (no cost-center number) is indexed too.
    d.createIndex(QStringLiteral("A"), {QStringLiteral("ndxA"), {QStringLiteral("CCNum")}, true, false});
    d.exec(QStringLiteral("UPDATE A SET Salaries = 0, Other = 0, Total = 0, Reclasses = 0, ReclassTB = 0, "
                          "Adjustments = 0, NetExpenses = 0"));

    EditWorksheets(QStringLiteral("A"), QStringLiteral("Make"), 7);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A"), MAKE_A);
}

}  // namespace brevane
