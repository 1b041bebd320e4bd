#include "worksheets/settlement/worksheet_c.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("C"), MAKE_C);

}  // namespace

void MAKE_C() {
    auto& d = ws().db();
    db::Transaction tx(d);
    db::TableSchema t;
    t.name = QStringLiteral("C");
    t.fields = {FieldSpec::currency(QStringLiteral("CCNum")), FieldSpec::text(QStringLiteral("CCName"), 255, true)};
    for (const char* f : {"Total_1", "Total_2", "Ratio", "Title18_1", "Title18_2", "Other_1", "Other_2", "Charges",
                          "Costs", "Reduction", "Net"})
        t.fields.push_back(FieldSpec::dbl(QString::fromLatin1(f)));
    d.createTable(t);

    // The TOTAL lines belong to no cost center; the list never holds them, and C takes
    // them only as its own TOTAL rows.
    d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName) SELECT CCNum, CCName FROM CostCenters "
                          "WHERE CCNum BETWEEN 15 AND 43.99 AND CCNum NOT IN (28, 39, 44) ORDER BY CCNum"));
    for (int total : {28, 39, 44}) d.exec(QStringLiteral("INSERT INTO C (CCNum, CCName) VALUES (?, 'TOTAL')"), {total});
    d.createIndex(QStringLiteral("C"), {QStringLiteral("ndxC"), {QStringLiteral("CCNum")}, true, false});

    d.exec(QStringLiteral("UPDATE C SET Total_1 = 0, Total_2 = 0, Title18_1 = 0, Title18_2 = 0, Other_1 = 0, "
                          "Other_2 = 0, Net = 0"));
    d.exec(QStringLiteral("UPDATE C SET Ratio = 0, Charges = 0, Costs = 0 WHERE CCNum NOT IN (28, 39, 44)"));
    d.exec(QStringLiteral("UPDATE C SET Reduction = 0 WHERE Int(CCNum) BETWEEN 1 AND 28 "
                          "OR Int(CCNum) BETWEEN 40 AND 42 OR Int(CCNum) = 44"));

    EditWorksheets(QStringLiteral("C"), QStringLiteral("Make"), 9);
    tx.commit();
}

}  // namespace brevane
