/*
 * Creates table A1 with its total row, index and registry entry inside one transaction, and enters
 * MAKE_A1 in the worksheet catalogue under the table's name.
 */
#include "worksheets/a/W_A1.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_A1() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("A1");
    t.fields = {FieldSpec::integer("SeqNum"),        FieldSpec::integer("LineNum"), FieldSpec::text("Explanation", 240),
                FieldSpec::text("Code", 1),          FieldSpec::text("UpCCName", 240), FieldSpec::dbl("UpCCNum"),
                FieldSpec::dbl("UpAmount"),          FieldSpec::text("DnCCName", 240), FieldSpec::dbl("DnCCNum"),
                FieldSpec::dbl("DnAmount")};
    d.createTable(t);

    // The total row takes SeqNum 999 and both amounts start at 0; the code and the cost-center
    // columns are given no value here.
    d.exec(QStringLiteral("INSERT INTO A1 (SeqNum, LineNum, Explanation, UpAmount, DnAmount) VALUES (?, ?, ?, ?, ?)"),
           {999, 30, "TOTAL RECLASSIFICATIONS", 0, 0});
    d.createIndex(QStringLiteral("A1"), {QStringLiteral("ndxA1"), {QStringLiteral("SeqNum")}, true, false});

    EditWorksheets(QStringLiteral("A1"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
// The initialiser is there for its call to setMake, which runs during static initialisation,
// without any other code having to name MAKE_A1.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A1"), MAKE_A1);
}

}  // namespace brevane
