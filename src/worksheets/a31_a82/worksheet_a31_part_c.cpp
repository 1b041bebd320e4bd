#include "worksheets/a31_a82/worksheet_a31_part_c.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_A31pC() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("A31pC");
    t.fields = {FieldSpec::currency("SeqNum"),   FieldSpec::text("Symbol", 1), FieldSpec::text("Col_2", 128),
                FieldSpec::dbl("Col_3"),         FieldSpec::text("Col_4", 128), FieldSpec::dbl("Col_5"),
                FieldSpec::text("Col_6", 128)};
    d.createTable(t);

    EditWorksheets(QStringLiteral("A31pC"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A31pC"), MAKE_A31pC);
}

}  // namespace brevane
