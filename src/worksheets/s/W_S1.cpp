/*
 * Builds table S1 from a constant list of lines and makes that routine known to the worksheet
 * catalogue. The static initializer at the end registers MAKE_S1 under "S1" when the program
 * loads, so nothing here has to call it. The table, its rows, the index and the "Make" record all
 * belong to one transaction, so a failure part-way leaves no half-made S1.
 */
#include "worksheets/s/W_S1.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

struct DefaultLine {
    double line;
    const char* description;
};

const DefaultLine kDefaultLines[] = {
    {1, "Total interim payments ..."},
    {2, "Interim payments payable ..."},
    {3.01, "Lump sums ... to Provider"},
    {3.02, "Lump sums ... to Provider"},
    {3.03, "Lump sums ... to Provider"},
    {3.04, "Lump sums ... to Provider"},
    {3.05, "Lump sums ... to Provider"},
    {3.5, "Lump sums ... to Program"},
    {3.51, "Lump sums ... to Program"},
    {3.52, "Lump sums ... to Program"},
    {3.53, "Lump sums ... to Program"},
    {3.54, "Lump sums ... to Program"},
    {3.99, "SUBTOTAL"},
    {4, "TOTAL INTERIM PAYMENTS"},
    {5, "Items Below for INTERMEDIARIES:"},
    {5.01, "Settlement ... to Provider"},
    {5.02, "Settlement ... to Provider"},
    {5.03, "Settlement ... to Provider"},
    {5.5, "Settlement ... to Program"},
    {5.51, "Settlement ... to Program"},
    {5.52, "Settlement ... to Program"},
    {5.99, "SUBTOTAL"},
    {6.01, "Net settlement ... to Provider"},
    {6.02, "Net settlement ... to Program"},
    {7, "TOTAL MEDICARE PROGRAM LIABILITY"},
    {8, ""},  // the intermediary's name, entered later
    {9, ""},  // the intermediary's number, entered later
};

}  // namespace

void MAKE_S1() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("S1");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("Description", 40, true), FieldSpec::date("Date"),
                FieldSpec::dbl("Amount")};
    d.createTable(t);

    for (const auto& l : kDefaultLines)
        d.exec(QStringLiteral("INSERT INTO S1 (LineNum, Description) VALUES (?, ?)"), {l.line, l.description});
    // Line 5 is a heading and line 8 holds a name: neither carries an amount.
    d.exec(QStringLiteral("UPDATE S1 SET Amount = 0 WHERE LineNum NOT IN (5, 8)"));
    d.createIndex(QStringLiteral("S1"), {QStringLiteral("ndxS1"), {QStringLiteral("LineNum")}, true, false});

    EditWorksheets(QStringLiteral("S1"), QStringLiteral("Make"), 0);
    tx.commit();
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("S1"), MAKE_S1);
}

}  // namespace brevane
