#include "worksheets/s/worksheet_s_part3.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The label of the provider type on S Part I. The label takes no empty text, so a report
// without a provider type (or without S Part I) leaves it Null.
Value providerTypeLabel(db::Database& d) {
    const QString title = d.tableExists(QStringLiteral("Sp1")) ? ProviderTypeText(false) : QString();
    return title.isEmpty() ? Value() : Value(title);
}

const QString kBalanceDueTitle = QStringLiteral("Error: Worksheet Sp3 Balance Due Missing");

}  // namespace

namespace {

// The fields of S Part III as it is made.
db::TableSchema schemaOfSp3() {
    db::TableSchema t;
    t.name = QStringLiteral("Sp3");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("LineLabel", 250), FieldSpec::dbl("Title18")};
    return t;
}

}  // namespace

void MAKE_Sp3() {
    auto& d = ws().db();
    db::Transaction tx(d);

    d.createTable(schemaOfSp3());

    d.exec(QStringLiteral("INSERT INTO Sp3 (LineNum, LineLabel) VALUES (?, ?)"), {6, providerTypeLabel(d)});
    d.createIndex(QStringLiteral("Sp3"), {QStringLiteral("ndxSp3"), {QStringLiteral("LineNum")}, true, false});
    d.exec(QStringLiteral("UPDATE Sp3 SET Title18 = 0"));

    EditWorksheets(QStringLiteral("Sp3"), QStringLiteral("Make"), 11);
    tx.commit();
}

void CALC_Sp3() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;

    if (!d.queryOne(QStringLiteral("SELECT LineNum FROM Sp3 WHERE LineNum = 6"))) {
        LogMessage(QStringLiteral("CALC_Sp3: No record found with LineNum=6."), mb::OkOnly, QString());
        ++errors;
    } else {
        d.exec(QStringLiteral("UPDATE Sp3 SET LineLabel = ? WHERE LineNum = 6"), {providerTypeLabel(d)});
        // Without the balance due the old amount would pass for the settlement of this
        // report, so its absence is reported and counted.
        if (!d.tableExists(QStringLiteral("D"))) {
            LogMessage(QStringLiteral("CALC_Sp3: Worksheet D is missing, so the balance due of D line 19 could not "
                                      "be taken into S Part III line 6."),
                       mb::OkOnly, kBalanceDueTitle);
            ++errors;
        } else if (const auto row = d.queryOne(QStringLiteral("SELECT Col_1 FROM D WHERE LineNum = 19"))) {
            d.exec(QStringLiteral("UPDATE Sp3 SET Title18 = ? WHERE LineNum = 6"), {(*row)[0]});
        } else {
            LogMessage(QStringLiteral("CALC_Sp3: No D record found with LineNum=19, so the balance due could not be "
                                      "taken into S Part III line 6."),
                       mb::OkOnly, kBalanceDueTitle);
            ++errors;
        }
    }

    EditWorksheets(QStringLiteral("Sp3"), QStringLiteral("Calc"), errors);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("Sp3"), MAKE_Sp3) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("Sp3"), schemaOfSp3) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("Sp3"), CALC_Sp3);
}

}  // namespace brevane
