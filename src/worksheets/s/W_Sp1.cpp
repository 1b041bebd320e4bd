#include "worksheets/s/W_Sp1.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

struct Line {
    double line;
    const char* label;
};

// The label of line 2 holds two apostrophes in a row, as the form's own text does; the
// label of line 4 ends in a blank and three full stops.
const Line kLines[] = {
    {1, "Name:"},
    {1.01, "Street / P.O. Box:"},
    {1.02, "City / State / Zip:"},
    {1.03, "Cost Reporting Period (mm/dd/yyyy) / To:"},
    {2, "Prov. # / Cntrl Type # / Descr. / Prov. Type / Date Cert''d.:"},
    {3.01, "Malpractice Premiums"},
    {3.02, "Malpractice Paid Losses"},
    {3.03, "Malpractice Self Insurance"},
    {4, "Are malpractice premiums and/or paid losses reported in other than ..."},
};

// The table takes no empty text: an identity value that is not set leaves its cell empty.
Value cell(const QString& s) { return s.isEmpty() ? Value() : Value(s); }

Value dateCell(const QDate& date) {
    return date.isValid() ? Value(date.toString(QStringLiteral("MM/dd/yyyy"))) : Value();
}

}  // namespace

void MAKE_Sp1() {
    auto& s = ws();
    auto& d = s.db();
    db::Transaction tx(d);

    db::TableSchema t;
    t.name = QStringLiteral("Sp1");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("LineLabel", 250), FieldSpec::text("Col_1", 36),
                FieldSpec::text("Col_2", 16),   FieldSpec::text("Col_3", 36),      FieldSpec::text("Col_4", 16),
                FieldSpec::text("Col_5", 16)};
    d.createTable(t);

    for (const auto& l : kLines)
        d.exec(QStringLiteral("INSERT INTO Sp1 (LineNum, LineLabel) VALUES (?, ?)"), {l.line, l.label});
    d.createIndex(QStringLiteral("Sp1"), {QStringLiteral("ndxSp1"), {QStringLiteral("LineNum")}, true, false});

    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1"), {cell(s.ProviderName)});
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ?, Col_2 = ? WHERE LineNum = 1.03"),
           {dateCell(s.FiscalYearStart), dateCell(s.FiscalYearEnd)});
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ?, Col_2 = ?, Col_3 = ?, Col_4 = ? WHERE LineNum = 2"),
           {cell(s.ProviderNumber), "4", "Proprietary, Corporation", "5"});
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = '0' WHERE LineNum >= 3 AND LineNum < 4"));
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = 'N' WHERE LineNum >= 4 AND LineNum < 5"));

    EditWorksheets(QStringLiteral("Sp1"), QStringLiteral("Make"), 0);
    tx.commit();
    // Every new table is a community mental health center's; the working state follows it
    // only once the table is really there.
    s.ProviderType = 5;
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("Sp1"), MAKE_Sp1);
}

}  // namespace brevane
