#include "worksheets/s/W_Sp3.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

void MAKE_Sp3() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("Sp3");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("LineLabel", 250), FieldSpec::dbl("Title18")};
    d.createTable(t);

    // Without S Part I there is no provider type to name. The label takes no empty text, so
    // a provider type without a title leaves the label empty (Null).
    const QString title = d.tableExists(QStringLiteral("Sp1")) ? ProviderTypeText(false) : QString();
    d.exec(QStringLiteral("INSERT INTO Sp3 (LineNum, LineLabel) VALUES (?, ?)"),
           {6, title.isEmpty() ? Value() : Value(title)});
    d.createIndex(QStringLiteral("Sp3"), {QStringLiteral("ndxSp3"), {QStringLiteral("LineNum")}, true, false});
    d.exec(QStringLiteral("UPDATE Sp3 SET Title18 = 0"));

    EditWorksheets(QStringLiteral("Sp3"), QStringLiteral("Make"), 11);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("Sp3"), MAKE_Sp3);
}

}  // namespace brevane
