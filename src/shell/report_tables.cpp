#include "shell/report_tables.h"

#include "core/catalogue.h"
#include "core/identity.h"
#include "core/line_key.h"
#include "core/line_text.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "worksheets/a/worksheet_a.h"
#include "worksheets/settlement/worksheet_c.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

namespace brevane {

QString MissingReportTables(db::Database& d) {
    const QString path = d.path();
    auto cannot = [](const QString& what) {
        return what + QStringLiteral(", so it cannot be opened as a cost report file; it is left as it is.");
    };
    // The first field of a table that the file lacks, or holds as another type, as a sentence
    // (ending with whose field it is); empty when it lacks none.
    // (Each field is looked up alone: B and B-1 have some 1,400 fields more than are wanted of them.)
    auto lacking = [&](const db::TableSchema& wanted, const QString& table, const QString& holds,
                       const QString& gives) -> QString {
        for (const db::FieldSpec& f : wanted.fields) {
            const std::optional<QString> declared = d.declaredType(table, f.name);
            if (!declared)
                return cannot(
                    QStringLiteral("Table %2 of the file %1 has no field %3, which %4").arg(path, table, f.name, holds));
            if (db::FieldSpec::fromDeclared(f.name, *declared, false).declaredType() != f.declaredType())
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
    // Every report keeps its text in UTF-8, and its header says so; a file whose header says
    // anything else cannot even be compacted into one of the program's own.
    const std::optional<std::uint32_t> encoding = d.textEncodingField();
    if (!encoding)
        return QStringLiteral("The header of the file %1 cannot be read, so the file is not opened; it is left as it "
                              "is.")
            .arg(path);
    if (*encoding != 1)
        return QStringLiteral("The header of the file %1 gives its text %2, which Brevane 2088 never writes (it keeps "
                              "every report's text in UTF-8, encoding 1), so another program must have made it; the "
                              "file is not opened, and is left as it is.")
            .arg(path, *encoding == 2   ? QStringLiteral("the encoding UTF-16le")
                       : *encoding == 3 ? QStringLiteral("the encoding UTF-16be")
                                        : QStringLiteral("the encoding number %1, which names none").arg(*encoding));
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

// The field over which the make routine of a table makes the table's key index, "ndx" and the
// table's name, unique; empty for a table it makes none for. Every part of A-8-3, A-8-4 and A-8-5,
// S Parts I, III and IV, S-1, A-3, A-8-2, D and G are keyed by their line; A-1 and A-3-1 part B by
// their sequence number; A, B, B-1 and C, whose rows follow the cost-center list, by the cost
// center's number; the registry by its item.
QString keyFieldOf(const QString& table) {
    static const std::map<QString, QString> keys = {
        {QStringLiteral("WORKSHEETS"), QStringLiteral("Item")}, {QStringLiteral("A"), QStringLiteral("CCNum")},
        {QStringLiteral("A1"), QStringLiteral("SeqNum")},       {QStringLiteral("A3"), QStringLiteral("LineNum")},
        {QStringLiteral("A31PB"), QStringLiteral("SeqNum")},    {QStringLiteral("A82"), QStringLiteral("LineNum")},
        {QStringLiteral("B"), QStringLiteral("CCNum")},         {QStringLiteral("B1"), QStringLiteral("CCNum")},
        {QStringLiteral("C"), QStringLiteral("CCNum")},         {QStringLiteral("D"), QStringLiteral("LineNum")},
        {QStringLiteral("G"), QStringLiteral("LineNum")},       {QStringLiteral("SP1"), QStringLiteral("LineNum")},
        {QStringLiteral("SP3"), QStringLiteral("LineNum")},     {QStringLiteral("SP4"), QStringLiteral("LineNum")},
        {QStringLiteral("S1"), QStringLiteral("LineNum")},
    };
    const QString upper = table.toUpper();
    if (const auto k = keys.find(upper); k != keys.end()) return k->second;
    static const QRegularExpression a8Part(QStringLiteral("\\AA8[345]P\\d[OPRS]?\\z"));
    if (a8Part.match(upper).hasMatch() && WorksheetCatalogue::instance().find(table)) return QStringLiteral("LineNum");
    return {};
}

// The tables of the file the program makes with a key index: each with its key field, and the
// name of the index the file holds under the program's name of it (empty when it holds none).
struct KeyedTable {
    QString table;
    QString key;
    QString index;
};

std::vector<KeyedTable> keyedTables(db::Database& d) {
    std::map<QString, QString> indexes;
    for (const auto& r : d.query(QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND "
                                                "name = 'ndx' || tbl_name COLLATE NOCASE")))
        indexes[r[0].toString().toUpper()] = r[1].toString();
    std::vector<KeyedTable> keyed;
    for (const QString& table : d.tableNames())
        if (const QString key = keyFieldOf(table); !key.isEmpty()) {
            const auto i = indexes.find(table.toUpper());
            keyed.push_back({table, key, i == indexes.end() ? QString() : i->second});
        }
    return keyed;
}

// A key that two rows of the table share, as a message shows it; empty when no two rows share
// one (Nulls, which a unique index lets stand together, share none).
QString keyHeldTwice(db::Database& d, const KeyedTable& t) {
    const QString key = db::quoteIdent(t.key);
    const auto twice = d.queryOne(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL GROUP BY %1 HAVING count(*) > 1 "
                                                 "ORDER BY %1 LIMIT 1")
                                      .arg(key, db::quoteIdent(t.table)));
    if (!twice) return {};
    return (*twice)[0].isNumber() ? NumberText((*twice)[0]) : QStringLiteral("\"%1\"").arg((*twice)[0].toString());
}

// What is wrong with an index the program makes unique over one field of the table, as another
// program made it again; empty when it is as the program makes it.
QString keyIndexFault(db::Database& d, const KeyedTable& t) {
    const auto listed = d.queryOne(
        QStringLiteral("SELECT \"unique\", partial FROM pragma_index_list(?) WHERE name = ?"), {t.table, t.index});
    if (!listed) return {};
    if ((*listed)[0].toInt() != 1) return QStringLiteral("it is not unique");
    if ((*listed)[1].toInt() != 0) return QStringLiteral("it covers only the rows that meet a condition");
    const db::Rows keys = d.query(
        QStringLiteral("SELECT cid, name, coll FROM pragma_index_xinfo(?) WHERE \"key\" = 1 ORDER BY seqno"), {t.index});
    QStringList fields;
    for (const auto& k : keys) {
        if (k[0].toInt() < 0) return QStringLiteral("it is over an expression, not a field");
        fields << k[1].toString();
    }
    if (fields.size() != 1)
        return QStringLiteral("it is over %1 fields (%2), not one")
            .arg(fields.size())
            .arg(fields.join(QStringLiteral(", ")));
    if (fields.front().compare(t.key, Qt::CaseInsensitive) != 0)
        return QStringLiteral("it is over %1, not %2").arg(fields.front(), t.key);
    // A text field is compared without regard to case, and so is its key.
    const QString declared = d.declaredType(t.table, fields.front()).value_or(QString());
    const db::FieldType type = db::FieldSpec::fromDeclared(fields.front(), declared, false).type;
    const bool text = type == db::FieldType::Text || type == db::FieldType::Memo;
    if (text && keys.front()[2].toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("it tells the texts of %1 apart by the case of their letters").arg(fields.front());
    return {};
}

// A worksheet whose rows follow the cost-center list, as its make routine makes them and the
// cost-center changes keep them: a row for each cost center whose number lies in its range (every
// cost center, or those from 15 to 43.99 on C), on the line of that number, and the lines the
// worksheet fixes below or between them, which no cost center takes (A's TOTAL line 65; lines 65
// to 67 of B-1, 65 and 66 of B; C's three TOTAL rows). A, B and B-1 hold a row for every cost
// center of the list, general service and components included; C for every one of its range but
// those on its TOTAL lines 28 and 39 and the components of lines 29 to 38, which it carries on
// their whole line's row (and may hold a row of, from a file made before it did).
struct ListWorksheet {
    const char* table;
    const char* line;  // the field that holds the row's line
    bool lineIsCostCenter;  // a cost center's row holds its number in CCNum as well as in line
    LineKey from, to;
    std::vector<LineKey> fixed;
    // Whether a listed cost center of the range must have a row of its own; every one where null.
    bool (*needsRow)(LineKey) = nullptr;
};

bool needsRowInC(LineKey key) {
    const LineKey line = key / 100;
    return line != 28 && line != 39 && !CarriedOnItsLine(lineOfKey(key));
}

const std::vector<ListWorksheet>& listWorksheets() {
    static const std::vector<ListWorksheet> sheets = {
        {"A", "LineNum", true, 0, 6499, {6500}},
        {"B", "LineNum", true, 0, 6499, {6500, 6600}},
        {"B1", "LineNum", true, 0, 6499, {6500, 6600, 6700}},
        {"C", "CCNum", false, 1500, 4399, {2800, 3900, 4400}, needsRowInC},
    };
    return sheets;
}

// The first row of a live worksheet whose rows follow the cost-center list that no cost center
// of the list and no line of the worksheet accounts for, as a sentence; empty when there is none.
// listed: the key of every cost center's number; seen gets the line of every row read.
QString rowOffTheList(db::Database& d, const ListWorksheet& sheet, const std::unordered_set<LineKey>& listed,
                      std::unordered_set<LineKey>& seen) {
    const QString table = QString::fromLatin1(sheet.table);
    const QString line = QString::fromLatin1(sheet.line);
    seen.reserve(listed.size() + sheet.fixed.size());
    QString off;
    d.forEachRow(QStringLiteral("SELECT %1, CCNum FROM %2 ORDER BY rowid").arg(db::quoteIdent(line), db::quoteIdent(table)),
                 {}, [&](const db::RowView& r) {
                     if (!off.isEmpty()) return;
                     if (r.isNull(0)) {
                         off = QStringLiteral("a row with no line number");
                         return;
                     }
                     if (!hasLineKey(r.toDouble(0))) {
                         off = QStringLiteral("a row on line %1, a line no worksheet has").arg(StoredLineText(r.toDouble(0)));
                         return;
                     }
                     const LineKey key = lineKey(r.toDouble(0));
                     const bool fixed = std::find(sheet.fixed.begin(), sheet.fixed.end(), key) != sheet.fixed.end();
                     if (!seen.insert(key).second)
                         off = QStringLiteral("two rows on line %1, where it holds one").arg(LineMessageText(key));
                     else if (!fixed && (key < sheet.from || key > sheet.to || !listed.count(key)))
                         off = QStringLiteral("a row on line %1, which is neither the line of a cost center of the "
                                              "list that the worksheet holds nor a line of its own")
                                   .arg(LineMessageText(key));
                     else if (!fixed && sheet.lineIsCostCenter && (r.isNull(1) || lineKey(r.toDouble(1)) != key))
                         off = r.isNull(1) ? QStringLiteral("a row on line %1 with no cost-center number")
                                                 .arg(LineMessageText(key))
                                           : QStringLiteral("a row on line %1 with the number of cost center %2")
                                                 .arg(LineMessageText(key), StoredLineText(r.toDouble(1)));
                 });
    return off;
}

// The lowest cost center of the list that the worksheet holds a row for but has none of, among the
// lines its rows were read on (rowOffTheList); none when it lacks none. listed as there; unlisted:
// lines that count as listed though the list lacks them (the upgrades put them back into the list
// and the worksheets together).
std::optional<LineKey> costCenterWithoutRow(const ListWorksheet& sheet, const std::unordered_set<LineKey>& listed,
                                            const std::vector<LineKey>& unlisted,
                                            const std::unordered_set<LineKey>& seen) {
    std::optional<LineKey> lowest;
    for (const LineKey key : listed) {
        if (key < sheet.from || key > sheet.to || seen.count(key) || (lowest && *lowest < key)) continue;
        if (sheet.needsRow && !sheet.needsRow(key)) continue;
        if (std::find(unlisted.begin(), unlisted.end(), key) != unlisted.end()) continue;
        lowest = key;
    }
    return lowest;
}

}  // namespace

QString BrokenReportContent(db::Database& d) {
    const QString path = d.path();
    const db::Rows master = d.query(QStringLiteral("SELECT FYEnd FROM Master ORDER BY rowid LIMIT 2"));
    if (master.size() > 1)
        return notOpened(QStringLiteral("The file %1 holds more than one identity record (table Master), where every "
                                        "cost report holds one, which every worksheet, print and ECR file reads.")
                             .arg(path));
    if (!master.empty() && master.front()[0].isNull())
        return notOpened(QStringLiteral("The identity record of the file %1 has no end of the fiscal year, which every "
                                        "cost report has and every worksheet and print reads.")
                             .arg(path));
    // Each cost center is the line of its number on the worksheets, which the prints and the ECR
    // file follow.
    std::unordered_set<LineKey> listed;
    bool twice = false;
    QString unlined;
    d.forEachRow(QStringLiteral("SELECT LineNum, CCNum FROM CostCenters ORDER BY rowid"), {}, [&](const db::RowView& r) {
        if (!r.isNull(1) && !listed.insert(lineKey(r.toDouble(1))).second) twice = true;
        if (!unlined.isEmpty()) return;
        // A number no key holds is no line's, and two such numbers are not one.
        if (!r.isNull(1) && !hasLineKey(r.toDouble(1)))
            unlined = QStringLiteral("cost center %1, a number no line of the worksheets has")
                          .arg(StoredLineText(r.toDouble(1)));
        else if (!r.isNull(0) && !hasLineKey(r.toDouble(0)))
            unlined = QStringLiteral("a cost center on line %1, a line no worksheet has").arg(StoredLineText(r.toDouble(0)));
        else if (r.isNull(1))
            unlined = r.isNull(0) ? QStringLiteral("a cost center with neither a number nor a line number")
                                  : QStringLiteral("a cost center on line %1 with no number")
                                        .arg(LineMessageText(lineKey(r.toDouble(0))));
        else if (r.isNull(0))
            unlined = QStringLiteral("cost center %1 with no line number").arg(LineMessageText(lineKey(r.toDouble(1))));
        else if (lineKey(r.toDouble(0)) != lineKey(r.toDouble(1)))
            unlined = QStringLiteral("cost center %1 on line %2")
                          .arg(LineMessageText(lineKey(r.toDouble(1))), LineMessageText(lineKey(r.toDouble(0))));
    });
    if (!unlined.isEmpty())
        return notOpened(QStringLiteral("The cost-center list of the file %1 holds %2.  Each cost center is the line "
                                        "of its number on the worksheets, the prints and the ECR file.")
                             .arg(path, unlined));
    if (const QStringList shared = twice ? sharedCostCenterNumbers(d) : QStringList(); !shared.isEmpty())
        return notOpened(QStringLiteral("The cost-center list of the file %1 gives one number to more than one cost "
                                        "center: %2.  Each cost center's rows on the worksheets, and its columns of "
                                        "worksheets B and B-1, are named after its number to two decimals, so the "
                                        "calculations could not tell those cost centers apart.")
                             .arg(path, shared.mid(0, 5).join(QStringLiteral("; "))));
    // The lines of an older file's list that the upgrades put back when it opens
    // (UpgradeCostCenters), which its worksheets may hold already, count as listed.
    std::vector<LineKey> unlisted;
    for (const int line : kLinesEveryListHolds)
        if (listed.insert(lineKey(line)).second) unlisted.push_back(lineKey(line));
    // The program names each table's key index "ndx" and the table's name; a file that lost one is
    // given it again when it opens, unless two of its rows share a key.
    for (const KeyedTable& t : keyedTables(d)) {
        if (t.index.isEmpty()) {
            if (const QString twice = keyHeldTwice(d, t); !twice.isEmpty())
                return notOpened(QStringLiteral("Table %2 of the file %1 has no index ndx%2, and two of its rows share "
                                                "the %3 %4.  Brevane 2088 keeps every %3 of the table to one row, by "
                                                "that index, and its calculations, prints and ECR file rely on it.")
                                     .arg(path, t.table, t.key, twice));
            continue;
        }
        if (const QString fault = keyIndexFault(d, t); !fault.isEmpty())
            return notOpened(QStringLiteral("The index %2 of table %3 in the file %1 was made again by another "
                                            "program: %4.  Brevane 2088 makes it unique over one field, so that no two "
                                            "rows of the table share a key, and its commands rely on that.")
                                 .arg(path, t.index, t.table, fault));
    }
    for (const ListWorksheet& sheet : listWorksheets()) {
        const QString table = QString::fromLatin1(sheet.table);
        const bool live = d.tableExists(table) &&
                          d.scalar(QStringLiteral("SELECT count(*) FROM Worksheets WHERE Item = ? AND ") +
                                       QString::fromLatin1(kLiveRowCondition),
                                   {table})
                                  .toInt() > 0;
        if (!live) continue;
        const QString worksheet = WorksheetDisplayName(table);
        std::unordered_set<LineKey> seen;
        if (const QString off = rowOffTheList(d, sheet, listed, seen); !off.isEmpty())
            return notOpened(QStringLiteral("Worksheet %2 (table %3) of the file %1 holds %4.  Its rows follow the "
                                            "cost-center list, a row for each cost center on the line of its number, "
                                            "and the calculations, the prints and the ECR file take every row it "
                                            "holds.")
                                 .arg(path, worksheet, table, off));
        if (const std::optional<LineKey> rowless = costCenterWithoutRow(sheet, listed, unlisted, seen))
            return notOpened(QStringLiteral("Worksheet %2 (table %3) of the file %1 has no row for cost center %4 of "
                                            "the cost-center list.  Its rows follow the cost-center list, a row for "
                                            "each cost center on the line of its number, and without that row the "
                                            "calculations, the prints and the ECR file would leave the cost center "
                                            "out or carry its amounts on another line.")
                                 .arg(path, worksheet, table, LineMessageText(*rowless)));
    }
    return {};
}

void MakeMissingKeyIndexes(db::Database& d) {
    db::Transaction tx(d);
    for (const KeyedTable& t : keyedTables(d))
        if (t.index.isEmpty() && keyHeldTwice(d, t).isEmpty())
            d.createIndex(t.table, {QStringLiteral("ndx") + t.table, {t.key}, true, false});
    tx.commit();
}

}  // namespace brevane
