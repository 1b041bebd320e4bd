/*
 * Creates the table A31pC without rows and registers its maker and field list; there is no totals
 * row and no calculation is registered here.
 */
#include "worksheets/a31_a82/worksheet_a31_part_c.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

// The fields of A-3-1 Part C as it is made.
db::TableSchema schemaOfA31pC() {
    db::TableSchema t;
    t.name = QStringLiteral("A31pC");
    // Col_3 and Col_5 hold the two percentages as numbers; Symbol holds one letter, which the edit
    // window limits to A through G.
    t.fields = {FieldSpec::currency("SeqNum"),   FieldSpec::text("Symbol", 1), FieldSpec::text("Col_2", 128),
                FieldSpec::dbl("Col_3"),         FieldSpec::text("Col_4", 128), FieldSpec::dbl("Col_5"),
                FieldSpec::text("Col_6", 128)};
    return t;
}

}  // namespace

void MAKE_A31pC() {
    auto& d = ws().db();
    db::Transaction tx(d);

    d.createTable(schemaOfA31pC());

    // Recorded before the commit, so the entry and the table are saved together.
    EditWorksheets(QStringLiteral("A31pC"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A31pC"), MAKE_A31pC) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A31pC"), schemaOfA31pC);
}

}  // namespace brevane
