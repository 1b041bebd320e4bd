#include "editchecks/error_table.h"

#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_Error() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.dropTable(QStringLiteral("Error"));
    db::TableSchema t;
    t.name = QStringLiteral("Error");
    t.fields = {FieldSpec::text(QStringLiteral("Level"), 16, true), FieldSpec::text(QStringLiteral("Code"), 5, true),
                FieldSpec::memo(QStringLiteral("Message"))};
    d.createTable(t);
    EditWorksheets(QStringLiteral("Error"), QStringLiteral("Make"), 999);
    tx.commit();
}

}  // namespace brevane
