/*
 * Keeps the report's identity record, table Master, and its page-header lines in the database of
 * the working state. MAKE_Master writes the identity once, and LoadIdentityIntoWorkingState later
 * copies part of it into the fields the rest of the program reads. The cost-center counts in
 * Master are filled separately, from CostCenters. The header lines must be made before their texts
 * can be restored.
 */
#include "core/identity.h"

#include "core/catalogue.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"

#include <QRegularExpression>

namespace brevane {

using db::FieldSpec;
using db::Value;

db::TableSchema SchemaOfMaster() {
    db::TableSchema t;
    t.name = QStringLiteral("Master");
    t.fields = {FieldSpec::date(QStringLiteral("BuildDate")),
                FieldSpec::text(QStringLiteral("FormNum"), 8),
                FieldSpec::text(QStringLiteral("ProviderNumber"), 8),
                FieldSpec::date(QStringLiteral("FYStart")),
                FieldSpec::date(QStringLiteral("FYEnd")),
                FieldSpec::text(QStringLiteral("ProviderName"), kProviderNameWidth),
                FieldSpec::text(QStringLiteral("FacilityName"), 250),
                FieldSpec::integer(QStringLiteral("AllCCs")),
                FieldSpec::integer(QStringLiteral("GenSvcCCs")),
                FieldSpec::integer(QStringLiteral("CapitalCCs")),
                FieldSpec::integer(QStringLiteral("EmpBenCCs")),
                FieldSpec::memo(QStringLiteral("B1SubTot")),
                FieldSpec::memo(QStringLiteral("Bp1SubTot1")),
                FieldSpec::memo(QStringLiteral("Bp1SubTot2")),
                FieldSpec::memo(QStringLiteral("Bp2SubTot1")),
                FieldSpec::memo(QStringLiteral("Bp2SubTot2")),
                FieldSpec::integer(QStringLiteral("Extra_16"))};
    // The numbering goes on from Extra_16 with a gap: no field is made for 17 or 18. Extra_22 to
    // Extra_26 are short texts between integer fields.
    for (int i : {19, 20, 21}) t.fields.push_back(FieldSpec::integer(QStringLiteral("Extra_%1").arg(i)));
    for (int i : {22, 23, 24, 25, 26}) t.fields.push_back(FieldSpec::text(QStringLiteral("Extra_%1").arg(i), 5));
    for (int i : {27, 28, 29, 30}) t.fields.push_back(FieldSpec::integer(QStringLiteral("Extra_%1").arg(i)));
    return t;
}

// The table and its row are made in one transaction, so that a Master without its row is not
// committed.
void MAKE_Master(const ReportIdentity& id) {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(SchemaOfMaster());
    // The facility name goes into both name fields, so the narrower one, ProviderName, sets how
    // long it may be. Of the form number only the first four characters are kept. The count fields
    // are not written here; UpdateMasterCCCounts sets them.
    d.exec(QStringLiteral("INSERT INTO Master (BuildDate, FormNum, ProviderNumber, FYStart, FYEnd, ProviderName, "
                          "FacilityName) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {now(), id.formNumber.left(4), id.providerNumber, id.fiscalYearStart, id.fiscalYearEnd, id.facilityName,
            id.facilityName});
    tx.commit();
}

void UpdateMasterCCCounts() {
    auto& d = ws().db();
    // The condition is pasted into the SQL as it stands, so pass only fixed text, as the calls
    // below do.
    auto count = [&](const char* where) {
        return d.scalar(QStringLiteral("SELECT Count(LineNum) AS Cnt FROM CostCenters WHERE ") + QLatin1String(where))
            .toInt();
    };
    const auto all = count("CCType IS NOT NULL");
    const auto gen = count("CCType = 'G'");
    const auto capital = count("CCType = 'G' AND LineNum <= 2.99");
    const auto empBen = count("CCType = 'G' AND LineNum <= 3.99") - capital;
    d.exec(QStringLiteral("UPDATE Master SET AllCCs = ?, GenSvcCCs = ?, CapitalCCs = ?, EmpBenCCs = ?"),
           {Value(static_cast<long long>(all)), Value(static_cast<long long>(gen)),
            Value(static_cast<long long>(capital)), Value(static_cast<long long>(empBen))});
}

namespace {

// The fields of the page-header lines as they are made.
db::TableSchema schemaOfHeaderLines() {
    db::TableSchema t;
    t.name = QStringLiteral("HeaderLines");
    t.fields = {FieldSpec::integer(QStringLiteral("LineNum")), FieldSpec::text(QStringLiteral("LineText"), 140, true)};
    return t;
}

// Initialised for its effect: the catalogue is handed the schema function before MAKE_HeaderLines
// can run. Both use the same function, so the registered fields and the created ones agree.
const bool registered = WorksheetCatalogue::instance().setFields(QStringLiteral("HeaderLines"), schemaOfHeaderLines);

}  // namespace

void MAKE_HeaderLines() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfHeaderLines());
    for (int i = 1; i <= 3; ++i) d.exec(QStringLiteral("INSERT INTO HeaderLines (LineNum) VALUES (?)"), {i});
    // Stands before the commit, so that the registration is made while the new table's transaction
    // is still open.
    EditWorksheets(QStringLiteral("HeaderLines"), QStringLiteral("Make"), 999);
    tx.commit();
}

// Only updates: a line number that has no row in HeaderLines changes nothing, and its text is not
// kept.
void RestoreHeaderLines(const std::vector<std::pair<db::Value, db::Value>>& lines) {
    auto& d = ws().db();
    db::Transaction tx(d);
    for (const auto& [lineNum, text] : lines)
        d.exec(QStringLiteral("UPDATE HeaderLines SET LineText = ? WHERE LineNum = ?"), {text, lineNum});
    tx.commit();
}

void LoadIdentityIntoWorkingState() {
    auto& s = ws();
    const auto row = s.db().queryOne(
        QStringLiteral("SELECT FormNum, ProviderNumber, ProviderName, FYStart, FYEnd FROM Master"));
    // Thrown before the first assignment, so a failed load leaves the identity already in the
    // working state as it was. The indexes below follow the order of the SELECT.
    if (!row) throw db::DbError(QStringLiteral("The report file has no identity record (table Master is empty)."));
    s.FormNumber = (*row)[0].toString();
    s.ProviderNumber = (*row)[1].toString();
    s.ProviderName = (*row)[2].toString();
    s.FiscalYearStart = (*row)[3].toDate();
    s.FiscalYearEnd = (*row)[4].toDate();
}

// The pattern ends in \z because $ would also accept a newline after the last digit. No path
// separator can pass, which matters where the number becomes part of a file name.
bool IsStoredProviderNumber(const QString& number) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{2}-[0-9]{4}\\z"));
    return form.match(number).hasMatch();
}

}  // namespace brevane
