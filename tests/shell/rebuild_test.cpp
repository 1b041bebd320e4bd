/*
 * Checks rebuilding a worksheet through the make function registered for it: which worksheets are
 * offered, what a rebuild replaces and what a failed make leaves. The steps share one temporary
 * report and build on each other, so their order matters.
 */
#include "core/catalogue.h"
#include "core/registry.h"
#include "shell/rebuild.h"
#include "support/fixtures.h"
#include "support/worksheet_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brevane;

namespace {

void makeG() {
    auto& d = ws().db();
    d.exec("CREATE TABLE G (LineNum CURRENCY, Col_1 DOUBLE)");
    d.exec("INSERT INTO G VALUES (1, 0)");
    EditWorksheets("G", "Make", 8);
}

}  // namespace

TEST(Rebuild, FreshTableWithLiveRowAndNothingLostOnFailure) {
    test::TempReport r;
    test::CatalogueScope cat;
    MAKE_Worksheets();
    auto& c = WorksheetCatalogue::instance();
    c.setMake("G", makeG);
    c.setMake("A83p1", [] {
        ws().db().exec("CREATE TABLE A83p1 (LineNum CURRENCY)");
        EditWorksheets("A83p1", "Make", 0);
    });
    c.setCalc("C", [] {});  // calculated but not makeable: not offered
    // A83p1 comes before G although G was registered first, so the list does not follow
    // registration order.
    EXPECT_EQ(RebuildEntries(), QStringList({"Worksheet A83p1", "Worksheet G"}));
    EXPECT_EQ(ItemOfRebuildEntry("Worksheet A83p1"), QStringLiteral("A83p1"));

    makeG();
    r.db().exec("UPDATE G SET Col_1 = 500");
    r.scope.clock->advance(10);
    EditWorksheets("G", "Kill");
    ASSERT_TRUE(RebuildWorksheet("G"));
    // The 500 has given way to the 0 that makeG inserts, so the table was made anew.
    EXPECT_EQ(r.db().scalar("SELECT Col_1 FROM G").toDouble(), 0.0);
    // G has been through two Makes and a Kill by now, yet exactly one registry row may be live.
    EXPECT_EQ(r.db().scalar(QStringLiteral("SELECT count(*) FROM Worksheets WHERE Item = 'G' AND ") +
                            QLatin1String(kLiveRowCondition)).toInt(), 1);

    // A worksheet the file never had is made, with a registry row.
    ASSERT_TRUE(RebuildWorksheet("A83p1"));
    EXPECT_TRUE(r.db().tableExists("A83p1"));

    // A make that fails leaves the old table and its data.
    r.db().exec("UPDATE G SET Col_1 = 42");
    c.setMake("G", [] { throw std::runtime_error("disk full"); });
    QString why;
    EXPECT_FALSE(RebuildWorksheet("G", &why));
    EXPECT_EQ(why, QStringLiteral("disk full"));
    EXPECT_EQ(r.db().scalar("SELECT Col_1 FROM G").toDouble(), 42.0);
    EXPECT_FALSE(RebuildWorksheet("Statistics", &why));
}
