#include "worksheets/b/worksheet_b1.h"

#include "core/catalogue.h"
#include "core/helpers.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "costcenters/cost_centers.h"
#include "worksheets/b/b_columns.h"

#include <set>

namespace brevane {

using db::FieldSpec;
using db::Value;

namespace {

// The fields of B-1 before the columns of the general-service cost centers, which follow the
// cost-center list.
db::TableSchema leadingFieldsOfB1() {
    db::TableSchema t;
    t.name = QStringLiteral("B1");
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::currency(QStringLiteral("CCNum")),
                FieldSpec::text(QStringLiteral("CCName"), 40, true), FieldSpec::text(QStringLiteral("CCType"), 1, true),
                FieldSpec::text(QStringLiteral("LineType"), 1, true)};
    return t;
}

// The fields of the statistics overrides.
db::TableSchema schemaOfB1X() {
    db::TableSchema t;
    t.name = QStringLiteral("B1X");
    t.fields = {FieldSpec::currency(QStringLiteral("RowCCNum")), FieldSpec::currency(QStringLiteral("ColumnCCNum")),
                FieldSpec::dbl(QStringLiteral("Amount"))};
    return t;
}

// The fields of the statistics links.
db::TableSchema schemaOfStatLinks() {
    db::TableSchema t;
    t.name = QStringLiteral("StatLinks");
    t.fields = {FieldSpec::currency(QStringLiteral("FromCCNum")), FieldSpec::currency(QStringLiteral("ToCCNum"))};
    return t;
}

const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("B1"), MAKE_B1) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("B1"), leadingFieldsOfB1) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("B1X"), schemaOfB1X) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("StatLinks"), schemaOfStatLinks);

}  // namespace

void MAKE_B1X() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfB1X());
    EditWorksheets(QStringLiteral("B1X"), QStringLiteral("Make"), 999);
    tx.commit();
}

void MAKE_StatLinks() {
    auto& d = ws().db();
    db::Transaction tx(d);
    d.createTable(schemaOfStatLinks());
    EditWorksheets(QStringLiteral("StatLinks"), QStringLiteral("Make"), 999);
    tx.commit();
}

void MAKE_B1() {
    auto& d = ws().db();
    // One transaction: when B1 cannot be made, the links and overrides are not lost.
    db::Transaction tx(d);
    d.dropTable(QStringLiteral("B1X"));
    d.dropTable(QStringLiteral("StatLinks"));
    MAKE_B1X();
    MAKE_StatLinks();

    db::TableSchema t = leadingFieldsOfB1();
    const auto general = d.query(QStringLiteral(
        "SELECT CCNum, StatLabel1, StatLabel2 FROM CostCenters WHERE CCType = 'G' ORDER BY LineNum"));
    for (const auto& cc : general) {
        const double n = cc[0].toDouble();
        if (IsAccumulatedCost(cc[1], cc[2])) t.fields.push_back(FieldSpec::dbl(ReconColumnName(n)));
        t.fields.push_back(FieldSpec::dbl(CCColumnName(n)));
    }
    RefuseTooManyColumns(QStringLiteral("B-1"), static_cast<qsizetype>(t.fields.size()));
    d.createTable(t);

    // Every row is written once with the step-down pattern in place (ApplyStepDownPattern's:
    // Null above each column's own line, 0 from it down); the fixed rows 65 to 67 last.
    QStringList targets, sources;
    db::Params params;
    for (const auto& f : t.fields) {
        const QString q = db::quoteIdent(f.name);
        targets << q;
        if (const auto first = StepDownFirstLine(f.name)) {
            params.push_back(*first);
            sources << StepDownCellSql(QStringLiteral("NULL"), static_cast<qsizetype>(params.size()));
        } else {
            sources << q;
        }
    }
    const qsizetype names = static_cast<qsizetype>(params.size()) + 1;
    for (const char* name : {"Negative Cost Center", "Cost to be Allocated", "Unit Cost Multiplier"})
        params.push_back(Value(QString::fromLatin1(name)));
    {
        // The cells are 0 and Null, the texts copied from the cost-center list under the same rules.
        db::RowsMeetTheirChecks known(d);
        // The narrow rows are put in order first, so that the wide ones are never sorted.
        d.exec(QStringLiteral("INSERT INTO B1 (%1) WITH rows AS MATERIALIZED ("
                              "SELECT 0 AS k, LineNum, CCNum, CCName, CCType, LineType FROM CostCenters "
                              "UNION ALL SELECT 1, 65, 65.0, ?%3, 'S', 'N' "
                              "UNION ALL SELECT 2, 66, 66.0, ?%4, 'S', 'N' "
                              "UNION ALL SELECT 3, 67, 67.0, ?%5, 'S', 'N' ORDER BY k, LineNum) "
                              "SELECT %2 FROM rows")
                   .arg(targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")))
                   .arg(names)
                   .arg(names + 1)
                   .arg(names + 2),
               params);
    }
    d.createIndex(QStringLiteral("B1"), {QStringLiteral("ndxB1"), {QStringLiteral("CCNum")}, true, false});
    EditWorksheets(QStringLiteral("B1"), QStringLiteral("Make"), 8);
    tx.commit();
    SetB1ColumnKinds();
}

void SetB1ColumnKinds() {
    // Kinds of a table that could not be read are no longer known: none are kept.
    ws().B1ColumnKinds.clear();
    ws().B1ColumnFields.clear();
    auto& d = ws().db();
    const QStringList fields = d.fieldNames(QStringLiteral("B1"));
    if (fields.isEmpty()) throw db::DbError(QStringLiteral("Table B1 does not exist."));
    // Compared as whole-number suffixes, so 4.01 in a table and CC_401 always meet.
    std::set<int> overridden, sources, recipients;
    for (const auto& r : d.query(QStringLiteral("SELECT DISTINCT ColumnCCNum FROM B1X")))
        if (!r[0].isNull()) overridden.insert(GetCCGroup(r[0].toDouble()));
    for (const auto& r : d.query(QStringLiteral("SELECT FromCCNum, ToCCNum FROM StatLinks"))) {
        if (!r[0].isNull()) sources.insert(GetCCGroup(r[0].toDouble()));
        if (!r[1].isNull()) recipients.insert(GetCCGroup(r[1].toDouble()));
    }

    std::map<int, int> kinds;
    const int n = static_cast<int>(fields.size());
    for (int i = 5; i <= n - 1; ++i) {
        kinds[i] = kB1Typed;
        if (fields[i].startsWith(QLatin1String("Recon"), Qt::CaseInsensitive)) {
            kinds[i] = kB1Recon;
            if (i + 1 > n - 1) break;  // a Recon_ column always has its CC_ partner; nothing to pair with
            ++i;
            kinds[i] = kB1AccumulatedCost;
        } else if (const auto k = ColumnSuffixOf(fields[i])) {
            if (sources.count(*k)) kinds[i] += 1;
            if (recipients.count(*k)) kinds[i] += 2;
        }
        if (const auto k = ColumnSuffixOf(fields[i]); k && overridden.count(*k))
            kinds[i] = kinds[i] % 10 + kB1HasOverrides;
    }
    ws().B1ColumnKinds = std::move(kinds);
    ws().B1ColumnFields = fields;
}

QString CCColumnHeading(const db::Row& cc) {
    auto label = [&](const char* field) { return NzText(cc[field]).toString(); };
    const QString base = label("ColLabel1") + QLatin1Char(' ') + label("ColLabel2") + QLatin1Char(' ') + label("ColLabel3");
    if (IsAccumulatedCost(NzText(cc["StatLabel1"]), NzText(cc["StatLabel2"])))
        return base + QStringLiteral(" ACCUM COST");
    return base + QLatin1Char(' ') + label("StatLabel1") + QLatin1Char(' ') + label("StatLabel2");
}

}  // namespace brevane
