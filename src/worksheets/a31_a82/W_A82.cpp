#include "worksheets/a31_a82/W_A82.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

void MAKE_A82() {
    auto& d = ws().db();
    db::Transaction tx(d);

    // The field order is part of the format: the import copies rows field by field in it.
    db::TableSchema t;
    t.name = QStringLiteral("A82");
    // Names such as A_Line# and 5Pct_Raw_RCE are not plain SQL identifiers and must stand in
    // double quotes in every statement.
    t.fields = {FieldSpec::integer("LineNum"),      FieldSpec::currency("A_Line#"), FieldSpec::text("CC_Phys_ID", 40),
                FieldSpec::dbl("Remuneration"),     FieldSpec::dbl("Prof_Comp"),    FieldSpec::dbl("Prov_Comp"),
                FieldSpec::dbl("RCE_Amount"),       FieldSpec::dbl("Comp_Hours"),   FieldSpec::dbl("Raw_RCE_Limit"),
                FieldSpec::dbl("5Pct_Raw_RCE"),     FieldSpec::dbl("Cont_Educ"),    FieldSpec::dbl("Prov_Share_CE"),
                FieldSpec::dbl("Malprac_Ins"),      FieldSpec::dbl("Prov_Share_MI"), FieldSpec::dbl("Adj_RCE_Limit"),
                FieldSpec::dbl("RCE_Disallow"),     FieldSpec::dbl("Adjustment")};
    d.createTable(t);

    d.exec(QStringLiteral("INSERT INTO A82 (LineNum, CC_Phys_ID, Adjustment) VALUES (?, ?, ?)"), {101, "TOTAL", 0});
    // There is no WHERE because the total is the only row at this point. RCE_Amount is not in the
    // list and so stays Null.
    d.exec(QStringLiteral("UPDATE A82 SET \"A_Line#\" = 0, Remuneration = 0, Prof_Comp = 0, Prov_Comp = 0, "
                          "Comp_Hours = 0, Raw_RCE_Limit = 0, \"5Pct_Raw_RCE\" = 0, Cont_Educ = 0, "
                          "Prov_Share_CE = 0, Malprac_Ins = 0, Prov_Share_MI = 0, Adj_RCE_Limit = 0, "
                          "RCE_Disallow = 0, Adjustment = 0"));
    // Unique on LineNum, so a new physician line needs a number not yet in use.
    d.createIndex(QStringLiteral("A82"), {QStringLiteral("ndxA82"), {QStringLiteral("LineNum")}, true, false});

    EditWorksheets(QStringLiteral("A82"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
// Initializing this constant at program start is what registers MAKE_A82.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A82"), MAKE_A82);
}

}  // namespace brevane
