/*
 * Builds the adjustments table A3 from a fixed list of lines and enters the builder in the
 * worksheet catalogue under "A3". The table, its rows, the index and the "Make" entry are all
 * written inside one transaction, committed as the last step. The list supplies the line numbers,
 * descriptions, bases and cost centers; the amounts are set to 0 in a separate step.
 */
#include "worksheets/a/W_A3.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

struct DefaultLine {
    double line;
    const char* description;
    const char* basis;
    const char* ccName;
    int ccNum;  // 0: the line adjusts no cost center
};

// Lines 13 to 17.3 are carried in from other worksheets by the calculation; 18 and 19 are
// blank lines for the preparer's own adjustments; 22 is the total.
const DefaultLine kDefaultLines[] = {
    {1, "Payments received ...", "B", nullptr, 0},
    {2, "Investment income", nullptr, nullptr, 0},
    {3, "Trade, quantity and time ...", "B", nullptr, 0},
    {4, "Refunds and rebates ...", "B", nullptr, 0},
    {5, "Laundry & linen service", nullptr, "Laundry & linen service", 7},
    {6, "Cafeteria--employees ...", "A", "Cafeteria", 9},
    {7, "Sale of medical and surgical ...", nullptr, "Central Services and Supply", 10},
    {8, "Sale of workshop products or ...", nullptr, nullptr, 0},
    {9, "Coffee shops & canteen", nullptr, nullptr, 0},
    {10, "Vending machines", nullptr, nullptr, 0},
    {11, "Rental of building or office ...", nullptr, nullptr, 0},
    {12, "Sale of scrap, waste, etc.", nullptr, nullptr, 0},
    {13, "Related organization transactions", "A-3-1", nullptr, 0},
    {14, "Provider-based physician adj.", "A-8-2", nullptr, 0},
    {15, "Respiratory therapy limit adj.", "A-8-4", nullptr, 0},
    {16, "Physical therapy limit adj.", "A-8-3", nullptr, 0},
    {17, "Respiratory therapy limit adj.", "A-8-5", nullptr, 0},
    {17.1, "Physical therapy limit adj.", "A-8-5", nullptr, 0},
    {17.2, "Occupational therapy limit adj.", "A-8-5", nullptr, 0},
    {17.3, "Speech pathology limit adj.", "A-8-5", nullptr, 0},
    {18, nullptr, nullptr, nullptr, 0},
    {19, nullptr, nullptr, nullptr, 0},
    {20, "Capital related costs-buildings", "A", "Capital related costs-buildings", 1},
    {21, "Capital related costs-equipment", "A", "Capital related costs-equipment", 2},
    {22, "TOTAL", nullptr, nullptr, 0},
};

// A null pointer becomes a Null value instead of an empty text, so a line without a basis or cost
// center has nothing stored there.
Value text(const char* s) { return s ? Value(QString::fromUtf8(s)) : Value(); }

}  // namespace

void MAKE_A3() {
    auto& d = ws().db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("A3");
    t.fields = {FieldSpec::currency("LineNum"),         FieldSpec::text("Description", 64, true),
                FieldSpec::text("Basis", 5, true),      FieldSpec::dbl("Amount"),
                FieldSpec::text("CCName", 40, true),    FieldSpec::currency("CCNum")};
    d.createTable(t);

    for (const auto& l : kDefaultLines)
        d.exec(QStringLiteral("INSERT INTO A3 (LineNum, Description, Basis, CCName, CCNum) VALUES (?, ?, ?, ?, ?)"),
               {l.line, text(l.description), text(l.basis), text(l.ccName), l.ccNum ? Value(l.ccNum) : Value()});
    d.createIndex(QStringLiteral("A3"), {QStringLiteral("ndxA3"), {QStringLiteral("LineNum")}, true, false});
    // The inserts leave Amount out, so this one statement gives every line its starting 0.
    d.exec(QStringLiteral("UPDATE A3 SET Amount = 0"));

    EditWorksheets(QStringLiteral("A3"), QStringLiteral("Make"), 6);
    tx.commit();
}

namespace {
// Initializing this constant is what makes the registration happen, as the program starts; the
// table itself is made only when MAKE_A3 is called.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("A3"), MAKE_A3);
}

}  // namespace brevane
