#include "worksheets/a31_a82/worksheet_a31_part_a.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_A31pA() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("A31pA");
    t.fields = {FieldSpec::text("Question", 128), FieldSpec::text("Answer", 1)};
    d.createTable(t);
    d.exec(QStringLiteral("INSERT INTO A31pA (Question, Answer) VALUES (?, ?)"),
           {"Are there any costs included in Worksheet A which resulted from transactions with related "
            "organizations?",
            "N"});

    EditWorksheets(QStringLiteral("A31pA"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A31pA"), MAKE_A31pA);
}

}  // namespace brevane
