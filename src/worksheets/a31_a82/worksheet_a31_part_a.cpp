/*
 * Creates the one-row table A31pA and registers the maker together with the field list, both taken
 * from one schema function.
 */
#include "worksheets/a31_a82/worksheet_a31_part_a.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

// The fields of A-3-1 Part A as it is made.
db::TableSchema schemaOfA31pA() {
    db::TableSchema t;
    t.name = QStringLiteral("A31pA");
    // One character is enough for the answer, because the edit window cuts an entry to its first
    // letter.
    t.fields = {FieldSpec::text("Question", 128), FieldSpec::text("Answer", 1)};
    return t;
}

}  // namespace

void MAKE_A31pA() {
    auto& d = ws().db();
    // Table, row and "Make" entry belong to one transaction, completed by the commit at the end.
    db::Transaction tx(d);

    d.createTable(schemaOfA31pA());
    d.exec(QStringLiteral("INSERT INTO A31pA (Question, Answer) VALUES (?, ?)"),
           {"Are there any costs included in Worksheet A which resulted from transactions with related "
            "organizations?",
            "N"});

    EditWorksheets(QStringLiteral("A31pA"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A31pA"), MAKE_A31pA) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("A31pA"), schemaOfA31pA);
}

}  // namespace brevane
