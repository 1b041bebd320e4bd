#include "shell/report_tables.h"

#include "core/catalogue.h"
#include "core/identity.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "worksheets/a/worksheet_a.h"

#include <map>
#include <vector>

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

namespace {

QString notOpened(const QString& what) {
    return what +
           QStringLiteral("  Another program must have written it; the file is not opened, and is left as it is.");
}

// Each number the cost-center list gives to more than one cost center, with the numbers as
// stored where they differ: "5 to 2 cost centers (stored as 5 and 5.004)".
QStringList sharedCostCenterNumbers(db::Database& d) {
    std::map<LineKey, std::vector<double>> byKey;
    for (const auto& r :
         d.query(QStringLiteral("SELECT CCNum FROM CostCenters WHERE CCNum IS NOT NULL ORDER BY CCNum")))
        byKey[lineKey(r[0].toDouble())].push_back(r[0].toDouble());
    QStringList shared;
    for (const auto& [key, stored] : byKey) {
        if (stored.size() < 2) continue;
        QString text = QStringLiteral("%1 to %2 cost centers").arg(LineMessageText(key)).arg(stored.size());
        if (stored.front() != stored.back()) {
            QStringList numbers;
            for (const double n : stored) numbers << NumberText(n);
            const QString last = numbers.takeLast();
            text += QStringLiteral(" (stored as %1 and %2)").arg(numbers.join(QStringLiteral(", ")), last);
        }
        shared << text;
    }
    return shared;
}

// What is wrong with an index the program makes unique over one field of the table, as another
// program made it again; empty when it is as the program makes it.
QString keyIndexFault(db::Database& d, const QString& table, const QString& index) {
    const auto listed = d.queryOne(
        QStringLiteral("SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ?"), {table, index});
    if (!listed) return {};
    if ((*listed)[0].toInt() != 1) return QStringLiteral("it is not unique");
    if ((*listed)[1].toInt() != 0) return QStringLiteral("it covers only the rows that meet a condition");
    const db::Rows keys = d.query(
        QStringLiteral("SELECT cid, name, coll FROM pragma_index_xinfo(?) WHERE \"key\" = 1 ORDER BY seqno"), {index});
    QStringList fields;
    for (const auto& k : keys) {
        if (k[0].toInt() < 0) return QStringLiteral("it is over an expression, not a field");
        fields << k[1].toString();
    }
    if (fields.size() != 1)
        return QStringLiteral("it is over %1 fields (%2), not one")
            .arg(fields.size())
            .arg(fields.join(QStringLiteral(", ")));
    // A text field is compared without regard to case, and so is its key.
    const QString declared = d.scalar(QStringLiteral("SELECT type FROM pragma_table_info(?) WHERE name = ?"),
                                      {table, fields.front()})
                                 .toString();
    const db::FieldType type = db::FieldSpec::fromDeclared(fields.front(), declared, false).type;
    const bool text = type == db::FieldType::Text || type == db::FieldType::Memo;
    if (text && keys.front()[2].toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("it tells the texts of %1 apart by the case of their letters").arg(fields.front());
    return {};
}

}  // namespace

QString BrokenReportContent(db::Database& d) {
    const QString path = d.path();
    const auto master = d.queryOne(QStringLiteral("SELECT FYEnd FROM Master ORDER BY rowid LIMIT 1"));
    if (master && (*master)[0].isNull())
        return notOpened(QStringLiteral("The identity record of the file %1 has no end of the fiscal year, which every "
                                        "cost report has and every worksheet and print reads.")
                             .arg(path));
    if (const QStringList shared = sharedCostCenterNumbers(d); !shared.isEmpty())
        return notOpened(QStringLiteral("The cost-center list of the file %1 gives one number to more than one cost "
                                        "center: %2.  Each cost center's rows on the worksheets, and its columns of "
                                        "worksheets B and B-1, are named after its number to two decimals, so the "
                                        "calculations could not tell those cost centers apart.")
                             .arg(path, shared.mid(0, 5).join(QStringLiteral("; "))));
    // The program names each table's key index "ndx" and the table's name.
    for (const auto& r : d.query(QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND "
                                                "name = 'ndx' || tbl_name COLLATE NOCASE ORDER BY tbl_name"))) {
        const QString table = r[0].toString(), index = r[1].toString();
        if (const QString fault = keyIndexFault(d, table, index); !fault.isEmpty())
            return notOpened(QStringLiteral("The index %2 of table %3 in the file %1 was made again by another "
                                            "program: %4.  Brevane 2088 makes it unique over one field, so that no two "
                                            "rows of the table share a key, and its commands rely on that.")
                                 .arg(path, index, table, fault));
    }
    return {};
}

}  // namespace brevane
