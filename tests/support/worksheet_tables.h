#pragma once

// Small helpers for the tests of the worksheet tables: a new report as the new-report
// builder has it before it makes the worksheets, and readable texts of a table's fields, of
// a row and of an item's registry row, to compare with texts worked out by hand.

#include "core/catalogue.h"
#include "core/db/schema.h"
#include "core/identity.h"
#include "core/registry.h"
#include "costcenters/cost_centers.h"
#include "support/fixtures.h"

#include <QCryptographicHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>

namespace brevane::test {

// A new report file with the registry, the identity record (loaded into the working state)
// and the default cost-center list.
struct NewReport {
    TempReport r;
    explicit NewReport(const ReportIdentity& id = {"2088", "12-3456", QDate(2026, 1, 1), QDate(2026, 12, 31),
                                                   "Mercy Outpatient"}) {
        MAKE_Worksheets();
        MAKE_Master(id);
        LoadIdentityIntoWorkingState();
        MAKE_CostCenters();
    }
    db::Database& db() { return r.db(); }
};

// Runs an item's make routine as the catalogue holds it; false when the item has none.
inline bool runCatalogueMake(const QString& item) {
    const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
    if (!e || !e->make) return false;
    e->make();
    return true;
}

// "LineNum Currency, CCName Text40, Basis Text5z, ..." ("z": zero length allowed).
inline QString fieldsText(db::Database& d, const QString& table) {
    QStringList out;
    for (const auto& f : d.tableSchema(table).fields) {
        QString t;
        switch (f.type) {
        case db::FieldType::Boolean: t = QStringLiteral("Boolean"); break;
        case db::FieldType::Integer: t = QStringLiteral("Integer"); break;
        case db::FieldType::Long: t = QStringLiteral("Long"); break;
        case db::FieldType::Currency: t = QStringLiteral("Currency"); break;
        case db::FieldType::Double: t = QStringLiteral("Double"); break;
        case db::FieldType::Date: t = QStringLiteral("Date"); break;
        case db::FieldType::Text:
            t = QStringLiteral("Text%1%2").arg(f.size).arg(f.allowZeroLength ? QStringLiteral("z") : QString());
            break;
        case db::FieldType::Memo: t = QStringLiteral("Memo"); break;
        }
        out << f.name + QLatin1Char(' ') + t;
    }
    return out.join(QStringLiteral(", "));
}

// "ndxA unique (CCNum)" for each index of the table; empty when it has none.
inline QString indexesText(db::Database& d, const QString& table) {
    QStringList out;
    for (const auto& ix : d.tableSchema(table).indexes)
        out << QStringLiteral("%1 %2(%3)%4")
                   .arg(ix.name, ix.unique ? QStringLiteral("unique ") : QString(), ix.columns.join(QLatin1Char(',')),
                        ix.disallowNull ? QStringLiteral(" no Null") : QString());
    return out.join(QStringLiteral("; "));
}

// The cells of the first row of a query, "Null|0|\"TOTAL\""; "no row" when there is none.
inline QString rowText(db::Database& d, const QString& sql, const db::Params& params = {}) {
    const auto row = d.queryOne(sql, params);
    if (!row) return QStringLiteral("no row");
    QStringList out;
    for (const auto& v : row->values()) out << v.debugText();
    return out.join(QLatin1Char('|'));
}

// Every row of a query, each as rowText gives it, joined by "; ".
inline QString rowsText(db::Database& d, const QString& sql, const db::Params& params = {}) {
    QStringList out;
    for (const auto& r : d.query(sql, params)) {
        QStringList cells;
        for (const auto& v : r.values()) cells << v.debugText();
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QStringLiteral("; "));
}

// A digest of every table of a report, its fields and its rows, by table name; the tables
// that `leaveOut` names are not taken.
inline std::map<QString, QByteArray> tableDigests(db::Database& d,
                                                  const std::function<bool(const QString&)>& leaveOut = {}) {
    std::map<QString, QByteArray> out;
    for (const QString& t : d.tableNames()) {
        if (leaveOut && leaveOut(t)) continue;
        QCryptographicHash h(QCryptographicHash::Sha1);
        h.addData(d.fieldNames(t).join(QLatin1Char(',')).toUtf8());
        h.addData(rowsText(d, QStringLiteral("SELECT * FROM ") + db::quoteIdent(t) + QStringLiteral(" ORDER BY rowid"))
                      .toUtf8());
        out[t] = h.result().toHex();
    }
    return out;
}

// The cost-center columns of B-1 ("CC_" and "Recon_"), in their order, joined by blanks.
inline QString b1CostCenterColumns(db::Database& d) {
    QStringList out;
    for (const auto& f : d.fieldNames(QStringLiteral("B1")))
        if (f.startsWith(QLatin1String("CC_")) || f.startsWith(QLatin1String("Recon_"))) out << f;
    return out.join(QLatin1Char(' '));
}

// An item's registry row as "level 7, live, \"A\"" (level, live or dead, stored display name);
// "no row" when the item is not registered.
inline QString registryText(db::Database& d, const QString& item) {
    const auto row = d.queryOne(QStringLiteral("SELECT Calc_Lvl, %1, ItemName FROM Worksheets WHERE Item = ?")
                                    .arg(QString::fromLatin1(kLiveRowCondition)),
                                {item});
    if (!row) return QStringLiteral("no row");
    return QStringLiteral("level %1, %2, %3")
        .arg((*row)[0].debugText(), (*row)[1].toBool() ? QStringLiteral("live") : QStringLiteral("dead"),
             (*row)[2].debugText());
}

// Runs the catalogue's make of each item and checks that it made the table and registered it
// live at its level under its display name.
struct MadeItem {
    const char* item;
    int level;
    const char* name;
};
inline void expectMadeAndRegistered(db::Database& d, std::initializer_list<MadeItem> items) {
    for (const auto& c : items) {
        ASSERT_TRUE(runCatalogueMake(c.item)) << c.item;
        EXPECT_TRUE(d.tableExists(c.item)) << c.item;
        EXPECT_EQ(RegisteredCalcLevel(c.item), c.level) << c.item;
        EXPECT_EQ(registryText(d, c.item), QStringLiteral("level %1, live, \"%2\"").arg(c.level).arg(c.name))
            << c.item;
        EXPECT_TRUE(TableIsLive(c.item)) << c.item;
    }
}

// A catalogue holding just the worksheets a test gives it, put back afterwards.
struct CatalogueScope {
    std::map<QString, WorksheetEntry> saved = WorksheetCatalogue::instance().snapshot();
    CatalogueScope() { WorksheetCatalogue::instance().clear(); }
    ~CatalogueScope() { WorksheetCatalogue::instance().restore(saved); }
};

}  // namespace brevane::test
