/*
 * Creates the table of worksheet G and supplies the wording of its fixed lines. The make asks for
 * each text by line number, so stored descriptions and those given to other callers come from one
 * array. The make and the field list are registered with the catalogue during static
 * initialization.
 */
#include "worksheets/settlement/worksheet_g.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

// The fields of G as it is made.
db::TableSchema schemaOfG() {
    db::TableSchema t;
    t.name = QStringLiteral("G");
    // The description holds 40 characters, and the longest fixed text, "Investment income on
    // unrestricted funds", already takes 39; check the length before rewording a line.
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::text(QStringLiteral("Description"), 40),
                FieldSpec::dbl(QStringLiteral("Col_1"))};
    return t;
}

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("G"), MAKE_G) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("G"), schemaOfG);

// The texts as the form abbreviates them, its spelling included.
const char* const kFixedLines[32] = {
    "Total patient revenues",
    "Allowances and discounts ...",
    "Net patient revenues",
    "Total operating expenses",
    "Net income from service to patients",
    "Grants, gifts and income ...",
    "Payment received from specialists",
    "Investment income on unrestricted funds",
    "Trade, quantity, time and other ...",
    "Rebates and refunds of expenses",
    "Income from laundry & linen",
    "Income from cafeteria",
    "Sale of medical supplies to other ...",
    "Sale of workshp products or services",
    "Coffe shops & canteen",
    "Vending machines",
    "Rental of building or office ...",
    "Sale of scrap, waste, etc.",
    "Sale of medical records and abstracts",
    "Other",
    "Other",
    "Other",
    "Total other income (lines 6-22)",
    "Total",
    "Fund raising",
    "Gift, coffe shops, and canteen",
    "Investment property",
    "Other",
    "Other",
    "Other",
    "Total other expenses (lines 25-30)",
    "Net income (or loss) for the period",
};

}  // namespace

QString GFixedLineText(int line) {
    if (line < 1 || line > 32) return {};
    return QString::fromLatin1(kFixedLines[line - 1]);
}

void MAKE_G() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfG());
    for (int line = 1; line <= 32; ++line)
        d.exec(QStringLiteral("INSERT INTO G (LineNum, Description) VALUES (?, ?)"), {line, GFixedLineText(line)});
    // The INSERT leaves Col_1 out, so this gives all 32 rows their 0 at once; unlike in D, no
    // amount starts as Null.
    d.exec(QStringLiteral("UPDATE G SET Col_1 = 0"));
    d.createIndex(QStringLiteral("G"), {QStringLiteral("ndxG"), {QStringLiteral("LineNum")}, true, false});
    // Recorded before the commit, so that the table and the record of its make belong to the same
    // transaction.
    EditWorksheets(QStringLiteral("G"), QStringLiteral("Make"), 8);
    tx.commit();
}

}  // namespace brevane
