#include "shell/report_tables.h"

#include "core/catalogue.h"
#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "worksheets/a/worksheet_a.h"

namespace brevane {

QString MissingReportTables(db::Database& d) {
    const QString path = d.path();
    auto cannot = [](const QString& what) {
        return what + QStringLiteral(", so it cannot be opened as a cost report file; it is left as it is.");
    };
    // The first field of a table that the file lacks, or holds as another type, as a sentence
    // (ending with whose field it is); empty when it lacks none.
    auto lacking = [&](const db::TableSchema& wanted, const QString& table, const QString& holds,
                       const QString& gives) -> QString {
        const db::TableSchema has = d.tableSchema(table);
        for (const db::FieldSpec& f : wanted.fields) {
            const db::FieldSpec* found = has.field(f.name);
            if (!found)
                return cannot(
                    QStringLiteral("Table %2 of the file %1 has no field %3, which %4").arg(path, table, f.name, holds));
            if (found->declaredType() != f.declaredType())
                return cannot(QStringLiteral("Field %3 of table %2 in the file %1 is not of the type %4")
                                  .arg(path, table, f.name, gives));
        }
        return {};
    };
    for (const db::TableSchema& wanted : {SchemaOfMaster(), SchemaOfWorksheets(), SchemaOfCostCenters(), SchemaOfA()}) {
        if (!d.tableExists(wanted.name))
            return cannot(QStringLiteral("The file %1 has no table %2, which every cost report file holds")
                              .arg(path, wanted.name));
        if (QString lacks = lacking(wanted, wanted.name, QStringLiteral("every cost report file holds"),
                                    QStringLiteral("every cost report file gives it"));
            !lacks.isEmpty())
            return lacks;
    }
    const WorksheetCatalogue& catalogue = WorksheetCatalogue::instance();
    for (const auto& r : d.query(QStringLiteral("SELECT Item FROM Worksheets WHERE ") +
                                 QString::fromLatin1(kLiveRowCondition) + QStringLiteral(" ORDER BY Item"))) {
        const QString item = r[0].toString();
        // An item this program does not know (from a later version, say) is no table it reads.
        if (!RegisteredCalcLevel(item)) continue;
        if (!d.tableExists(item))
            return cannot(QStringLiteral("The file %1 lists worksheet %2 as made but has no table %2").arg(path, item));
        // Every command that reads the table reads the fields its make routine gives it.
        if (const auto wanted = catalogue.fieldsOf(item))
            if (QString lacks = lacking(*wanted, item, QStringLiteral("Brevane 2088 gives that table"),
                                        QStringLiteral("Brevane 2088 gives it"));
                !lacks.isEmpty())
                return lacks;
    }
    return {};
}

QString BrokenFieldRules(db::Database& d, const db::Database::WholeCheck* checked) {
    const QString path = d.path();
    const QStringList changed = d.changedFieldRules();
    if (!changed.isEmpty())
        return QStringLiteral("The rules of fields in the file %1 are not those Brevane 2088 gives them: %2.  Another "
                              "program has changed them, and what they let through would reach the calculations, the "
                              "prints and the ECR file, so the file is not opened; it is left as it is.")
            .arg(path, changed.mid(0, 5).join(QStringLiteral("; ")) +
                           (changed.size() > 5 ? QStringLiteral("; and more") : QString()));
    // Every field rule of such a file is a CHECK constraint of its schema: where the engine's check
    // evaluated them for every row, what it vouched for is not read again.
    if (checked && checked->rulesChecked && checked->brokenRules.isEmpty()) return {};
    const auto mistyped = d.mistypedValues();
    auto holds = [&](const QString& what) {
        return QStringLiteral("The file %1 holds values that their fields do not take, which another program must have "
                              "written: %2.  The calculations, the prints and the ECR file would take them as they are, "
                              "so the file is not opened; it is left as it is.")
            .arg(path, what);
    };
    if (!mistyped.empty()) return holds(db::describeMistypedValues(mistyped));
    // A rule the values were not read against (a field that may not be empty left empty): the
    // engine's own words.
    if (checked && !checked->brokenRules.isEmpty()) return holds(db::describeIntegrityProblems(checked->brokenRules));
    return {};
}

}  // namespace brevane
