/*
 * Keeps the findings of an edit-check run in table Error and works out how severe they are.
 * MAKE_Error or ClearErrorTable empties the table, AddError appends rows, and ReadFindings returns
 * them in the order of writing for SeverityOf to judge. One schema function serves both the
 * catalogue and the table's creation, so the two cannot differ. The remaining functions test and
 * format single values.
 */
#include "editchecks/error_table.h"

#include "core/catalogue.h"
#include "core/registry.h"
#include "core/working_state.h"

#include <cmath>

namespace brevane {

using db::FieldSpec;

namespace {

// The fields of the edit checks' results as they are made.
db::TableSchema schemaOfError() {
    db::TableSchema t;
    t.name = QStringLiteral("Error");
    t.fields = {FieldSpec::text(QStringLiteral("Level"), 16, true), FieldSpec::text(QStringLiteral("Code"), 5, true),
                FieldSpec::memo(QStringLiteral("Message"))};
    return t;
}

const bool registered = WorksheetCatalogue::instance().setFields(QStringLiteral("Error"), schemaOfError);

}  // namespace

void MAKE_Error() {
    auto& d = ws().db();
    // The drop, the new table and the "Make" record belong to one transaction, so they are
    // committed together.
    db::Transaction tx(d);
    d.dropTable(QStringLiteral("Error"));
    d.createTable(schemaOfError());
    EditWorksheets(QStringLiteral("Error"), QStringLiteral("Make"), 999);
    tx.commit();
}

void ClearErrorTable() { ws().db().exec(QStringLiteral("DELETE FROM Error")); }

void AddError(const QString& level, const QString& code, const QString& message) {
    ws().db().exec(QStringLiteral("INSERT INTO Error (Level, Code, Message) VALUES (?, ?, ?)"), {level, code, message});
}

std::vector<Finding> ReadFindings() {
    std::vector<Finding> out;
    auto& d = ws().db();
    // Without this test the query below would fail on a file that has no table Error.
    if (!d.tableExists(QStringLiteral("Error"))) return out;
    for (const auto& r : d.query(QStringLiteral("SELECT Level, Code, Message FROM Error ORDER BY rowid")))
        out.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
    return out;
}

int SeverityOf(const std::vector<Finding>& findings) {
    // Starts at the lowest severity, so an empty list gives 0. A level that matches none of the
    // three texts exactly adds nothing. Warning, Potential Error, Warning gives 2.
    int s = NoFinding;
    for (const auto& f : findings) {
        if (f.level == QLatin1String(kNonFatalError)) s = std::max<int>(s, NonFatalErrorFound);
        else if (f.level == QLatin1String(kPotentialError)) s = std::max<int>(s, PotentialErrorFound);
        else if (f.level == QLatin1String(kWarning)) s = std::max<int>(s, WarningFound);
    }
    return s;
}

bool IsBlank(const db::Value& v) {
    if (v.isNull()) return true;
    if (!v.isText()) return false;
    return v.toString().trimmed().isEmpty();
}

bool IsZero(const db::Value& v) {
    if (v.isNull()) return true;
    if (v.isNumber()) return v.toDouble() == 0;
    const auto n = v.asNumber();
    return n && *n == 0;
}

QString SignColumnNumber(const db::Value& v) {
    if (v.isNull()) return {};
    const QString plain = NumberText(v);
    return plain.startsWith(QLatin1Char('-')) ? plain : QLatin1Char(' ') + plain;
}

}  // namespace brevane
