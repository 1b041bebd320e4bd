#include "worksheets/a31_a82/W_A31pB.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_A31pB() {
    auto& d = ws().db();
    db::Transaction tx(d);

    // SeqNum orders the entry rows (1, 2, 3, ...; 999 the TOTALS row); LineNum of an entry
    // row is the number of the cost center it adjusts.
    db::TableSchema t;
    t.name = QStringLiteral("A31pB");
    t.fields = {FieldSpec::currency("SeqNum"), FieldSpec::currency("LineNum"), FieldSpec::text("Col_2", 128),
                FieldSpec::dbl("Col_3"),       FieldSpec::dbl("Col_4"),        FieldSpec::dbl("Col_5")};
    d.createTable(t);

    d.exec(QStringLiteral("INSERT INTO A31pB (SeqNum, LineNum, Col_2, Col_4) VALUES (?, ?, ?, ?)"),
           {999, 5, "TOTALS", 0});
    d.exec(QStringLiteral("UPDATE A31pB SET Col_3 = 0, Col_4 = 0, Col_5 = 0"));
    d.createIndex(QStringLiteral("A31pB"), {QStringLiteral("ndxA31pB"), {QStringLiteral("SeqNum")}, true, false});

    EditWorksheets(QStringLiteral("A31pB"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A31pB"), MAKE_A31pB);
}

}  // namespace brevane
