#include "worksheets/s/worksheet_s_part1.h"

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

// An invalid date becomes Null, just as an empty identity text does in cell. MM is the month in Qt
// patterns; mm would give minutes.
Value dateCell(const QDate& date) {
    return date.isValid() ? Value(date.toString(QStringLiteral("MM/dd/yyyy"))) : Value();
}

}  // namespace

namespace {

// The fields of S Part I as it is made.
db::TableSchema schemaOfSp1() {
    // The wider Col_3 has to hold the control type descriptions, the longest of which in
    // ControlTypeChoices has 31 characters.
    db::TableSchema t;
    t.name = QStringLiteral("Sp1");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("LineLabel", 250), FieldSpec::text("Col_1", 36),
                FieldSpec::text("Col_2", 16),   FieldSpec::text("Col_3", 36),      FieldSpec::text("Col_4", 16),
                FieldSpec::text("Col_5", 16)};
    return t;
}

}  // namespace

void MAKE_Sp1() {
    auto& s = ws();
    auto& d = s.db();
    db::Transaction tx(d);

    d.createTable(schemaOfSp1());

    for (const auto& l : kLines)
        d.exec(QStringLiteral("INSERT INTO Sp1 (LineNum, LineLabel) VALUES (?, ?)"), {l.line, l.label});
    d.createIndex(QStringLiteral("Sp1"), {QStringLiteral("ndxSp1"), {QStringLiteral("LineNum")}, true, false});

    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1"), {cell(s.ProviderName)});
    d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ?, Col_2 = ? WHERE LineNum = 1.03"),
           {dateCell(s.FiscalYearStart), dateCell(s.FiscalYearEnd)});
    // The code, its description and the provider type belong together: 4 must match entry 4 of
    // ControlTypeChoices, and 5 must match the ProviderType set at the end. Col_5, the
    // certification date, stays Null.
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

const std::vector<ControlTypeChoice>& ControlTypeChoices() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<ControlTypeChoice> choices = {
        {1, QStringLiteral("Voluntary Nonprofit, Church"), false},
        {2, QStringLiteral("Voluntary Nonprofit, Other"), true},
        {3, QStringLiteral("Proprietary, Individual"), false},
        {4, QStringLiteral("Proprietary, Corporation"), false},
        {5, QStringLiteral("Proprietary, Partnership"), false},
        {6, QStringLiteral("Proprietary, Other"), true},
        {7, QStringLiteral("Governmental, State"), false},
        {8, QStringLiteral("Governmental, Hospital District"), false},
        {9, QStringLiteral("Governmental, County"), false},
        {10, QStringLiteral("Governmental, City"), false},
        {11, QStringLiteral("Governmental, City-County"), false},
        {12, QStringLiteral("Governmental, Other"), true},
    };
    return choices;
}

bool ControlTypeIsOther(const QString& code) {
    bool ok = false;
    // The stored code is text, so it is trimmed and converted first: " 6 " and "02" are found as 6
    // and 2. Blank or non-numeric text gives false, and so does a number outside the list, such as
    // 13.
    const int n = code.trimmed().toInt(&ok);
    if (!ok) return false;
    for (const auto& c : ControlTypeChoices())
        if (c.code == n) return c.typedFreely;
    return false;
}

int ReloadProviderType() {
    auto& s = ws();
    const auto row = s.db().queryOne(QStringLiteral("SELECT Col_4 FROM Sp1 WHERE LineNum = 2"));
    bool ok = false;
    // ok stays false when the row is missing, and toInt clears it for a Null or non-numeric cell,
    // so these cases end as 0. A whole number is taken as it stands, with no check of its range.
    const int type = row ? (*row)[0].toString().trimmed().toInt(&ok) : 0;
    s.ProviderType = ok ? type : 0;
    return s.ProviderType;
}

std::optional<db::Value> CertificationDateCell() {
    const auto row = ws().db().queryOne(QStringLiteral("SELECT Col_5 FROM Sp1 WHERE LineNum = 2"));
    if (!row) return std::nullopt;
    // A Null cell comes back as a Null value inside the optional, so a caller has to tell it apart
    // from a missing line.
    return (*row)[0];
}

namespace {
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("Sp1"), MAKE_Sp1) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("Sp1"), schemaOfSp1);
}

}  // namespace brevane
